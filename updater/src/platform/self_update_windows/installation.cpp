/*
 * Installs the running updater for the current user and reads and writes the small JSON record
 * that goes with it. The installation checks its arguments, prepares and locks the folder, and
 * then puts the executable, the record, the player version and the autostart entry in place, in
 * that order. The first failing step ends it and earlier steps are not undone, so a repeated run
 * starts again over what is already there. In this code a Status tests true on success.
 */
#include "updater/src/platform/self_update_windows/installation.h"

#include <windows.h>

#include "updater/src/core/json.h"
#include "updater/src/core/text.h"
#include "updater/src/core/version.h"
#include "updater/src/platform/self_update_windows/file_operations.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/log.h"
#include "updater/src/platform/windows/autostart.h"

namespace platform::self_update_windows {

namespace {

using core::Error;
using core::Result;
using core::Status;

// Absolute: a drive and a root ("C:\...") or a UNC path.
bool is_absolute(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    // The length is tested before any index. "C:\a" passes, while "C:a" fails because it depends
    // on the current directory of the drive.
    if (text.size() >= 3 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/')) return true;
    return text.size() >= 3 && (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/');
}

bool older(const ExecutableVersion& a, const ExecutableVersion& b) { return a < b; }

// Opens or creates a key of HKEY_CURRENT_USER with full access and sets
// one string value.
Status set_user_string(const wchar_t* key_path, const wchar_t* name, std::wstring_view text, const char* what) {
    windows::RegistryKey key;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(),
                                  nullptr);
    if (status != ERROR_SUCCESS) return core::windows_failure(std::string("Cannot open ") + what, status);
    // The view may lack the terminating null that REG_SZ needs, so it is copied, and the byte
    // count below includes the null.
    std::wstring data(text);
    status = RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return core::windows_failure(std::string("Cannot write ") + what, status);
    return {};
}

// Puts the running executable in the folder unless the installed one is
// newer; run by the installed file itself, nothing is copied.
Status install_executable(const std::filesystem::path& folder) {
    Result<std::filesystem::path> running = running_executable_path();
    if (!running) return running.error();
    std::filesystem::path installed = installed_executable_path(folder);
    // Has to come before the copy, since the source and the final target would be the same file.
    if (same_path(*running, installed)) return {};
    Result<ExecutableVersion> own = executable_version(*running);
    if (!own) return own.error();
    bool present = path_exists(installed);
    if (present) {
        Result<ExecutableVersion> theirs = executable_version(installed);
        // An installed file whose version cannot be read stops the installation instead of being
        // overwritten.
        if (!theirs) return theirs.error();
        // Only a strictly newer installed file is kept; an equal version is replaced. Keeping it
        // still counts as success, so the record and the registry values are written all the same.
        if (older(*own, *theirs)) return {};
    }
    // The copy goes into the same folder, so the slow part is over before the installed name is
    // touched. FALSE lets it overwrite an "install.exe" left by an earlier run.
    std::filesystem::path copy = folder / L"install.exe";
    if (!CopyFileW(running->c_str(), copy.c_str(), FALSE)) {
        return core::windows_failure("Cannot copy updater executable", GetLastError());
    }
    // Replacing needs an existing target, so a first installation moves the copy into place
    // instead.
    if (present) return replace_file_with_retry(installed, copy, std::nullopt);
    return move_file_replacing(copy, installed);
}

}  // namespace

// Broken JSON and a missing `player` share one outer message; the cause tells them apart.
Result<Installation> parse_installation(std::string_view text) {
    Result<core::Json> value = core::parse_json(text);
    if (!value) return Error::caused_by("Invalid installation record", value.error());
    Result<std::string> player = core::json_string_field(*value, "player");
    if (!player) return Error::caused_by("Invalid installation record", player.error());
    return Installation{std::move(*player)};
}

std::string write_installation(const Installation& installation) {
    core::OrderedJson value = core::OrderedJson::object();
    value["player"] = installation.player;
    return core::write_json(value);
}

std::wstring autostart_command(const std::filesystem::path& install_folder) {
    // The quotes keep a path with blanks together as one argument.
    return L"\"" + installed_executable_path(install_folder).native() + L"\" \"sleep\"";
}

Status install_for_current_user(const std::filesystem::path& player_exe, std::string_view player_version) {
    // A relative path is refused even if the file exists, because the record is read later, when
    // the current directory may differ.
    if (!is_absolute(player_exe) || !is_existing_file(player_exe)) {
        return Error("Installed DEVUrorov executable is missing");
    }
    // The empty test must precede front(). "V1.2" passes, "1.2" does not, and 63 bytes is the
    // longest accepted text.
    if (player_version.empty() || player_version.size() > 63 || player_version.front() != 'V') {
        return Error("Invalid installed player version");
    }
    Result<std::filesystem::path> folder = prepare_install_dir();
    if (!folder) return folder.error();
    // Held until the function returns, so it covers the check for "pending.json" and every write
    // below.
    Result<TransactionLock> lock = lock_transaction(*folder);
    if (!lock) return lock.error();
    // Looked for only under the lock; checked earlier, another holder of the lock could still
    // create the file afterwards.
    if (path_exists(*folder / L"pending.json")) {
        return Error("Finish or recover the previous updater transaction before reinstalling");
    }
    // The executable comes first, so the record and the autostart entry are not written for a file
    // that failed to arrive.
    if (Status copied = install_executable(*folder); !copied) return copied;
    if (Status written = write_file_atomically(*folder / L"installation.json",
                                               write_installation({core::to_utf8(player_exe.native())}));
        !written) {
        return written;
    }
    if (Status version = set_user_string(L"Software\\DEVUrorov", L"Version", core::to_utf16(player_version),
                                         "HKCU\\Software\\DEVUrorov");
        !version) {
        return version;
    }
    windows::RegistryKey run;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, windows::kRunKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  run.receive(), nullptr);
    if (status != ERROR_SUCCESS) return core::windows_failure("Cannot open the per-user Run key", status);
    // The last change made: an earlier failure leaves the autostart entry as it was.
    status = windows::set_autostart(run.get(), autostart_command(*folder));
    if (status != ERROR_SUCCESS) return core::windows_failure("Cannot write the per-user autostart", status);
    append_log(*folder, "Installed " + std::string(core::updater_version()) + " for current user");
    return {};
}

}  // namespace platform::self_update_windows
