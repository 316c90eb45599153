/*
 * Points the per-user autostart value at a recovery command during a self-update, undoes a failed
 * update and starts updater processes. backup_autostart saves the old Run value and replaces it;
 * fail_transaction records the failed release, puts the previous executable back and ends in
 * cleanup_transaction, which returns the Run value and removes the transaction's files. The state
 * is kept in the install folder and the registry, not in memory, so a later process can carry on
 * from it. The order of writes therefore matters: a record is written before the change it covers,
 * and the journal is deleted last.
 */
#include <windows.h>

#include <vector>

#include "updater/src/core/self_update/digest.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/self_update_windows/transaction_internal.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/file_io.h"
#include "updater/src/platform/self_update_windows/file_operations.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/log.h"
#include "updater/src/platform/windows/autostart.h"

namespace platform::windows {

// Windows writes registry changes to disk lazily; RegFlushKey returns only after they are there. A
// changed autostart value is thus on disk before the next step relies on it.
core::Status flush_key(HKEY key) {
    const LSTATUS status = RegFlushKey(key);
    if (status != ERROR_SUCCESS) return core::windows_error(static_cast<DWORD>(status));
    return {};
}

}  // namespace platform::windows

namespace platform::self_update_windows {

namespace fs = std::filesystem;
namespace su = core::self_update;

namespace {

// Creates the key when it is missing, so a user without a Run key is not an error.
Status open_run_key(platform::windows::RegistryKey& out) {
    const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, platform::windows::kRunKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           out.receive(), nullptr);
    if (status != ERROR_SUCCESS) return core::windows_error(static_cast<DWORD>(status));
    return {};
}

// The autostart value; none when it does not exist, an error when it cannot
// be read.
Result<std::optional<std::wstring>> read_autostart_or_error(HKEY key) {
    // The first call only asks for the size, in bytes and with the terminator; it is also the one
    // that tells a missing value from a failed read.
    DWORD bytes = 0;
    LSTATUS status = RegGetValueW(key, nullptr, L"RUZUpdate", RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>();
    if (status != ERROR_SUCCESS) return core::windows_error(static_cast<DWORD>(status));
    // One element more than reported: "abc" takes 8 bytes with its terminator, so the buffer gets
    // 8 / 2 + 1 = 5 elements.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1);
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegGetValueW(key, nullptr, L"RUZUpdate", RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
    if (status != ERROR_SUCCESS) return core::windows_error(static_cast<DWORD>(status));
    // Built from the pointer, the string ends at the first null, so the spare elements do not
    // become part of it.
    return std::optional<std::wstring>(std::wstring(buffer.data()));
}

Status autostart_error(LSTATUS status) {
    if (status == ERROR_SUCCESS) return {};
    return core::windows_error(static_cast<DWORD>(status));
}

// Reads `path` when it is a regular file: its digest, or none when missing.
Result<std::optional<std::string>> digest_of_regular_file(const fs::path& path) {
    if (!is_existing_file(path)) return std::optional<std::string>();
    auto bytes = read_whole_file(path);
    if (!bytes) return bytes.error();
    return std::optional<std::string>(su::sha256_hex(*bytes));
}

}  // namespace

// The quotes keep a path with spaces one argument. backup_autostart stores this exact text, and
// cleanup_transaction later compares the Run value with the stored copy.
std::wstring recovery_command(const fs::path& install_folder, std::string_view token) {
    return L"\"" + helper_path(install_folder).wstring() + L"\" \"--recover-self-update\" \"" + core::to_utf16(token) + L"\"";
}

Status backup_autostart(const fs::path& install_folder, std::string_view token) {
    platform::windows::RegistryKey run;
    if (auto bad = open_run_key(run); !bad) return bad;
    auto previous = read_autostart_or_error(run.get());
    if (!previous) return previous.error();
    const std::wstring recovery = recovery_command(install_folder, token);
    su::AutostartBackup backup;
    // Left empty when there was no value, which the clean-up takes as an order to delete the value
    // rather than to set an empty one.
    if (*previous) backup.previous = core::to_utf8(**previous);
    backup.recovery = core::to_utf8(recovery);
    // The backup must be on disk before the value changes. After a crash between the two steps the
    // value still differs from the recovery command, so the clean-up leaves it alone.
    if (auto bad = write_file_atomically(autostart_backup_path(install_folder), su::serialize_autostart_backup(backup)); !bad) {
        return bad;
    }
    if (auto bad = autostart_error(platform::windows::set_autostart(run.get(), recovery)); !bad) return bad;
    return platform::windows::flush_key(run.get());
}

// Goes by digests, not by file names, and can be run again: if an earlier run already moved the
// previous version into place, the second check finds it there and succeeds.
Status restore_previous(const fs::path& install_folder, std::string_view previous_sha256) {
    const fs::path previous = previous_path(install_folder);
    const fs::path installed = installed_executable_path(install_folder);
    auto previous_digest = digest_of_regular_file(previous);
    if (!previous_digest) return previous_digest.error();
    if (*previous_digest && **previous_digest == previous_sha256) {
        // A replacement needs a file to replace; when the installed one is missing, the previous
        // one is simply moved there.
        if (is_existing_file(installed)) return replace_file_with_retry(installed, previous, std::nullopt);
        return move_file_replacing(previous, installed);
    }
    auto installed_digest = digest_of_regular_file(installed);
    if (!installed_digest) return installed_digest.error();
    if (*installed_digest && **installed_digest == previous_sha256) return {};
    return Error("No verified previous updater to restore");
}

// The failure record comes first: start_self_update hands it to the choice of a release, so
// without it nothing is rolled back. An error at any step returns before the clean-up and leaves
// the journal in place.
Status fail_transaction(const fs::path& install_folder, std::string_view previous_sha256, const su::Release& release) {
    if (auto bad = write_failure(failure_path(install_folder), {release.version, release.sha256}); !bad) return bad;
    if (auto bad = restore_previous(install_folder, previous_sha256); !bad) return bad;
    return cleanup_transaction(install_folder);
}

Status cleanup_transaction(const fs::path& install_folder) {
    const fs::path backup_file = autostart_backup_path(install_folder);
    if (is_existing_file(backup_file)) {
        auto bytes = read_whole_file(backup_file);
        if (!bytes) return bytes.error();
        // A backup that cannot be parsed stops the clean-up before anything is deleted, so the
        // journal and the backup both stay.
        auto backup = su::parse_autostart_backup(*bytes);
        if (!backup) return backup.error();
        platform::windows::RegistryKey run;
        if (auto bad = open_run_key(run); !bad) return bad;
        const auto value = platform::windows::read_autostart(run.get());
        // Only a value that is still our recovery command is put back. If the user or another
        // program changed or removed it meanwhile, that choice stands.
        if (value && core::to_utf8(*value) == backup->recovery) {
            const LSTATUS status = backup->previous
                                       ? platform::windows::set_autostart(run.get(), core::to_utf16(*backup->previous))
                                       : platform::windows::delete_autostart(run.get());
            if (auto bad = autostart_error(status); !bad) return bad;
            if (auto bad = platform::windows::flush_key(run.get()); !bad) return bad;
        }
        // Removed only after the old value is flushed; a crash before this line lets the next
        // clean-up repeat the step.
        if (auto bad = remove_file_if_exists(backup_file); !bad) return bad;
    }
    for (const fs::path& file : {candidate_path(install_folder), staged_manifest_path(install_folder),
                                 ready_path(install_folder), healthy_path(install_folder)}) {
        if (auto bad = remove_file_if_exists(file); !bad) return bad;
    }
    // The journal goes last, so a clean-up that stops halfway still shows as an unfinished
    // transaction and can be run again. The helper, the previous executable and the failure record
    // are kept.
    return remove_file_if_exists(journal_path(install_folder));
}

// Closes the handle it held before taking the other one, and clears the source so that only one
// object closes it. The check for self-assignment keeps it from closing its own handle.
StartedProcess& StartedProcess::operator=(StartedProcess&& other) noexcept {
    if (this != &other) {
        close();
        process_ = other.process_;
        id_ = other.id_;
        other.process_ = nullptr;
    }
    return *this;
}

// May be called repeatedly, as the destructor calls it too. Closing the handle does not end the
// process.
void StartedProcess::close() {
    if (process_ != nullptr) CloseHandle(process_);
    process_ = nullptr;
}

Result<StartedProcess> start_process(const fs::path& program, const std::wstring& command_line) {
    // CreateProcessW may write into its command line, so it gets a modifiable copy with its own
    // terminator.
    std::vector<wchar_t> command(command_line.begin(), command_line.end());
    command.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        return core::last_windows_error();
    }
    // The thread handle is not needed; the process handle passes to the returned object.
    CloseHandle(info.hThread);
    return StartedProcess(info.hProcess, info.dwProcessId);
}

std::wstring installed_updater_command_line(const fs::path& install_folder, const su::Journal& journal, InstalledStart kind) {
    std::wstring command = L"\"" + installed_executable_path(install_folder).wstring() + L"\"";
    // A health start names its mode either way, a restart only when it is sleep. With token T and
    // sleep off, the health start ends in "--self-update-health T normal" and the restart is the
    // quoted program alone.
    if (kind == InstalledStart::HealthStart) {
        command += L" --self-update-health " + core::to_utf16(journal.token) + (journal.sleep ? L" sleep" : L" normal");
    } else if (journal.sleep) {
        command += L" sleep";
    }
    return command;
}

Result<StartedProcess> start_installed_updater(const fs::path& install_folder, const su::Journal& journal,
                                               InstalledStart kind) {
    return start_process(installed_executable_path(install_folder), installed_updater_command_line(install_folder, journal, kind));
}

}  // namespace platform::self_update_windows
