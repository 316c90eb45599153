/*
 * Prepares a self-update in the running updater and hands it over to a helper process.
 * start_self_update checks the conditions and takes the transaction lock; start_locked then
 * fetches and verifies the manifest, downloads and checks the candidate, stages the manifest and a
 * helper copy, writes the journal and starts the helper. The journal comes after the staged files
 * and before the helper, so a journal on disk means that everything it needs was prepared. The
 * helper answers through the ready file, matched by the token, and only then does the caller learn
 * that it may end. The record readers and writers here are shared with the rollback.
 */
#include <windows.h>
#include <bcrypt.h>

#include <mutex>

#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/self_update/download.h"
#include "updater/src/core/self_update/update_server.h"
#include "updater/src/core/self_update/arch.h"
#include "updater/src/core/version.h"
#include "updater/src/platform/self_update_windows/public_key.h"
#include "updater/src/platform/self_update_windows/clock.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/self_update_windows/transaction_internal.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/file_io.h"
#include "updater/src/platform/self_update_windows/file_operations.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/log.h"
#include "updater/src/platform/windows/autostart.h"
#include "updater/src/platform/self_update_windows/windows_http_client.h"

namespace platform::self_update_windows {

namespace fs = std::filesystem;
namespace su = core::self_update;
using namespace std::chrono_literals;

fs::path journal_path(const fs::path& d) { return d / L"pending.json"; }
fs::path ready_path(const fs::path& d) { return d / L"ready.json"; }
fs::path healthy_path(const fs::path& d) { return d / L"healthy.json"; }
fs::path failure_path(const fs::path& d) { return d / L"failed.json"; }
fs::path previous_path(const fs::path& d) { return d / L"previous.exe"; }
fs::path autostart_backup_path(const fs::path& d) { return d / L"autostart-before.json"; }

// Written atomically, so a crash leaves the old journal or the new one, not half of one.
Status write_journal(const fs::path& path, const su::Journal& journal) {
    return write_file_atomically(path, su::serialize_journal(journal));
}

Result<su::Journal> read_journal(const fs::path& install_folder) {
    auto bytes = read_whole_file(journal_path(install_folder));
    if (!bytes) return bytes.error();
    return su::parse_journal(*bytes);
}

Status write_health(const fs::path& path, const su::Health& health) {
    return write_file_atomically(path, su::serialize_health(health));
}

Result<su::Health> read_health(std::string_view bytes) { return su::parse_health(bytes); }

Status write_failure(const fs::path& path, const su::Failure& failure) {
    return write_file_atomically(path, su::serialize_failure(failure));
}

// Runs the cheap checks first and returns at the first failure. The PE fields are read only after
// size and digest match the release, yet each read still checks its bounds.
Status verify_updater_file(const fs::path& path, const su::Release& release) {
    if (auto bad = ensure_not_reparse_point(path); !bad) return bad;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return core::last_windows_error();
    // Windows gives the size in two 32-bit halves: a high part of 1 and a low part of 0 make
    // 4294967296 bytes. The cast comes before the shift, which would not fit in 32 bits.
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Checked from the attributes, before the file is read into memory.
    if (size > su::kMaxUpdaterBytes) return Error("Updater file is too large");
    auto bytes = read_whole_file(path);
    if (!bytes) return bytes.error();
    if (bytes->size() != release.size) return Error("Downloaded updater has the wrong size");
    if (!su::digest_equals_ignoring_case(su::sha256_hex(*bytes), release.sha256)) {
        return Error("Downloaded updater SHA-256 does not match");
    }
    const std::string& b = *bytes;
    if (b.size() < 2 || b[0] != 'M' || b[1] != 'Z') return Error("Updater is not a PE executable");
    // The offset of the PE header is in bytes 60 to 63, so 64 bytes must be there before it is
    // read.
    if (b.size() < 64) return Error("Truncated PE header");
    // Goes through unsigned char because char may be signed: 0x86 would otherwise become a
    // negative number and spoil the combined value.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
    // Little-endian: the bytes 80 00 00 00 in hexadecimal give offset 128. The file must then have
    // at least 134 bytes, four for the signature and two for the machine type. The 64-bit type
    // keeps the addition from wrapping around.
    const uint64_t offset = byte(60) | (byte(61) << 8) | (byte(62) << 16) | (byte(63) << 24);
    if (b.size() < offset + 6) return Error("Truncated PE signature");
    // The length is given because a string built from the literal alone would stop at the first
    // null and hold only "PE".
    if (b.compare(offset, 4, std::string("PE\0\0", 4)) != 0) return Error("Invalid PE signature");
    // Also little-endian: the bytes 64 86 give 0x8664.
    const uint16_t machine = static_cast<uint16_t>(byte(offset + 4) | (byte(offset + 5) << 8));
    if (machine != su::kPeMachine) return Error("Updater PE architecture does not match this process");
    auto version = executable_version(path);
    if (!version) return version.error();
    auto expected = su::parse_release_version(release.version);
    // Compares parsed versions, not text; a release version that cannot be parsed fails here too.
    if (!expected || *version != *expected) return Error("Executable version differs from signed manifest");
    return {};
}

Result<std::string> generate_transaction_id() {
    // Sixteen bytes give 32 hexadecimal digits. The token ties the journal, the helper's command
    // line and the ready file to the same transaction.
    uint8_t bytes[16];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return Error("Cannot generate transaction ID");
    }
    return su::to_lower_hex(bytes, sizeof bytes);
}

namespace {

std::mutex g_manifest_url_mutex;  // guards g_manifest_url; any thread
std::optional<std::string> g_manifest_url;

std::string manifest_url() {
    std::lock_guard lock(g_manifest_url_mutex);
    // Returns a copy, so the caller does not use the shared string after the lock is gone.
    return g_manifest_url ? *g_manifest_url : std::string(su::kManifestUrl);
}

// Copies the installed updater to "helper.exe", then flushes the copy to disk.
Status stage_helper_copy(const fs::path& install_folder) {
    const fs::path helper = helper_path(install_folder);
    // FALSE lets the copy overwrite a helper left by an earlier update.
    if (!CopyFileW(installed_executable_path(install_folder).c_str(), helper.c_str(), FALSE)) return core::last_windows_error();
    // FlushFileBuffers needs a handle with write access, so the finished copy is opened again.
    HANDLE h = CreateFileW(helper.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return core::last_windows_error();
    const BOOL flushed = FlushFileBuffers(h);
    // Kept before CloseHandle, which may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!flushed) return core::windows_error(error);
    return {};
}

// The caller must hold the lock. Errors before the journal is written leave no transaction behind,
// so a later start can try again.
Result<StartOutcome> start_locked(const fs::path& install_folder, TransactionLock& lock, bool sleep) {
    // A journal means that an earlier transaction was not cleaned up; starting over would
    // overwrite the files it still needs.
    if (is_existing_file(journal_path(install_folder))) return Error("Unfinished self-update transaction");
    auto client = WindowsSelfUpdateHttpClient::create();
    if (!client) return client.error();
    auto bytes = su::fetch_manifest(**client, manifest_url());
    if (!bytes) return bytes.error();
    auto manifest = su::verify_manifest(*bytes, embedded_public_key());
    if (!manifest) return manifest.error();
    std::optional<std::string> failed_record;
    if (is_existing_file(failure_path(install_folder))) {
        auto failed = read_whole_file(failure_path(install_folder));
        if (failed) failed_record = *failed;
    }
    auto decision = su::decide_release(*manifest, core::updater_version_parts(), failed_record);
    if (!decision) return decision.error();
    // Three results are possible: an error, no release to install, or a release. No release is a
    // normal outcome, not a failure.
    if (!decision->has_value()) return StartOutcome::NoUpdate;
    const su::Release& release = **decision;

    {
        // The block closes the candidate before verify_updater_file opens it by path.
        WindowsCandidateFile candidate(candidate_path(install_folder));  // closed at the end of the block
        if (auto bad = su::download_candidate(**client, release, candidate); !bad) return bad.error();
    }
    if (auto bad = verify_updater_file(candidate_path(install_folder), release); !bad) return bad.error();
    // Stores the bytes as fetched, the same ones whose signature was verified, not a rewritten
    // form of the parsed manifest.
    if (auto bad = write_file_atomically(staged_manifest_path(install_folder), *bytes); !bad) return bad.error();
    if (auto bad = stage_helper_copy(install_folder); !bad) return bad.error();
    auto token = generate_transaction_id();
    if (!token) return token.error();
    // The digest of the executable installed now goes into the journal, so the old version can be
    // recognised after the replacement.
    auto installed = read_whole_file(installed_executable_path(install_folder));
    if (!installed) return installed.error();
    const su::Journal journal{*token, release.version, su::sha256_hex(*installed), su::Phase::Prepared, sleep};
    if (auto bad = write_journal(journal_path(install_folder), journal); !bad) return bad.error();
    if (auto bad = spawn_apply_helper(install_folder, journal.token); !bad) return bad.error();
    // Given up before the wait, so the lock is free during the up to ten seconds in which this
    // process still runs.
    lock.release();
    auto ready = wait_for_ready(install_folder, journal.token, journal.version);
    if (!ready) return ready.error();
    // No answer in time is an error, so the caller does not get HelperReady and keeps running.
    if (!*ready) return Error("Self-update helper did not become ready; keeping the current process running");
    return StartOutcome::HelperReady;
}

}  // namespace

// Polls every 50 ms for up to ten seconds. A file that cannot be read yet is tried again, but one
// that is read and does not parse ends the wait with its error.
Result<bool> wait_for_ready(const fs::path& install_folder, std::string_view token,
                            const std::optional<std::string>& version) {
    const Deadline deadline = deadline_after(10s);
    while (!deadline.passed()) {
        auto bytes = read_whole_file(ready_path(install_folder));
        if (bytes) {
            auto health = read_health(*bytes);
            if (!health) return health.error();
            // A record with another token or version does not end the wait. Without a version, the
            // token alone decides.
            if (health->token == token && (!version || health->version == *version)) return true;
        }
        pause_for(50ms);
    }
    return false;
}

void set_manifest_url_for_testing(std::optional<std::string> url) {
    std::lock_guard lock(g_manifest_url_mutex);
    g_manifest_url = std::move(url);
}

// The order matters: the folder must exist before the installation check and the lock can use it,
// and start_locked runs only with the lock held. The lock object lives here, so an early error
// return does not outlast it.
Result<StartOutcome> start_self_update(bool sleep) {
    if (auto bad = ensure_not_elevated(); !bad) return bad.error();
    auto install_folder = prepare_install_dir();
    if (!install_folder) return install_folder.error();
    if (auto bad = ensure_per_user_installation(*install_folder); !bad) return bad.error();
    auto lock = lock_transaction(*install_folder);
    if (!lock) return lock.error();
    return start_locked(*install_folder, *lock, sleep);
}

Status spawn_apply_helper(const fs::path& install_folder, std::string_view token) {
    // Removes an answer left from an earlier transaction before the new helper can write its own.
    if (auto bad = remove_file_if_exists(ready_path(install_folder)); !bad) return bad;
    const fs::path helper = helper_path(install_folder);
    // With token T and process id 1234 the arguments are "--apply-self-update T 1234". The id is
    // that of this process, the one the helper is to replace.
    std::wstring command = L"\"" + helper.wstring() + L"\" --apply-self-update " + core::to_utf16(token) + L" " +
                           std::to_wstring(GetCurrentProcessId());
    auto process = start_process(helper, command);
    if (!process) return process.error();
    // The process object goes out of scope here, which closes the handle while the helper runs on.
    return {};
}

}  // namespace platform::self_update_windows
