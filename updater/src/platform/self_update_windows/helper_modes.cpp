/*
 * Replaces the installed updater from a separate helper process and repairs replacements that were
 * interrupted. The apply helper reports ready, waits for its parent to exit, swaps the executable,
 * starts the new one and watches for its health file, which confirm_self_update_health writes in
 * that new process. The journal moves through Prepared, Replacing, Installed and Committed, and is
 * saved at each change so that a later start or login can tell whether to clean up or restore. A
 * token ties the journal, the processes and the health files to one transaction, and a lock keeps
 * two processes from working on it together.
 */
#include <windows.h>

#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/version.h"
#include "updater/src/platform/self_update_windows/public_key.h"
#include "updater/src/platform/self_update_windows/clock.h"
#include "updater/src/platform/self_update_windows/helper_modes.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/self_update_windows/transaction_internal.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/file_io.h"
#include "updater/src/platform/self_update_windows/file_operations.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/log.h"
#include "updater/src/platform/windows/autostart.h"

namespace platform::self_update_windows {

namespace fs = std::filesystem;
namespace su = core::self_update;
using namespace std::chrono_literals;

namespace {

Status running_as(const fs::path& expected, const char* error) {
    auto self = running_executable_path();
    if (!self) return self.error();
    if (!same_path(*self, expected)) return Error(error);
    return {};
}

// Not elevated, the install folder prepared, and this process running as
// the staged "helper.exe".
Result<fs::path> helper_preconditions(const char* location_error) {
    if (auto bad = ensure_not_elevated(); !bad) return bad.error();
    auto install_folder = prepare_install_dir();
    if (!install_folder) return install_folder.error();
    if (auto bad = running_as(helper_path(*install_folder), location_error); !bad) return bad.error();
    return *install_folder;
}

// The process that starts the helper can still hold the lock, as recover_at_startup does while
// spawning, so a refusal is retried every 50 ms. The deadline is checked after an attempt, so
// there is at least one, and the last error is what the caller gets.
Result<TransactionLock> lock_with_retry(const fs::path& install_folder) {
    const Deadline deadline = deadline_after(12s);
    while (true) {
        auto lock = lock_transaction(install_folder);
        if (lock || deadline.passed()) return lock;
        pause_for(50ms);
    }
}

// Reads the manifest from disk again and verifies it against the embedded key, so the expected
// version and hash come from signed data and not from the journal.
Result<su::Release> staged_release(const fs::path& install_folder, const char* missing_error) {
    auto bytes = read_whole_file(staged_manifest_path(install_folder));
    if (!bytes) return bytes.error();
    auto manifest = su::verify_manifest(*bytes, embedded_public_key());
    if (!manifest) return manifest.error();
    auto release = su::release_for_arch(*manifest);
    if (!release) return Error(missing_error);
    return *release;
}

// A restart whose failure the caller decides on.
Status restart_installed(const fs::path& install_folder, const su::Journal& journal) {
    // Success means that the process started; nobody watches its health here.
    auto process = start_installed_updater(install_folder, journal, InstalledStart::Restart);
    if (!process) return process.error();
    return {};
}

// Failure record, restore, clean-up, then a restart of the installed updater.
Status roll_back(const fs::path& install_folder, const su::Journal& journal, const su::Release& release) {
    if (auto bad = fail_transaction(install_folder, journal.previous_sha256, release); !bad) return bad;
    return restart_installed(install_folder, journal);
}

// Does not return success: after a good rollback the caller gets the original error, otherwise the
// error of the rollback itself.
Status roll_back_or(const fs::path& install_folder, const su::Journal& journal, const su::Release& release, Error error) {
    if (auto bad = roll_back(install_folder, journal, release); !bad) return bad;
    return error;
}

// NotConfirmed covers both an early exit and a timeout; a failure of the watching itself travels
// as an error in the Result.
enum class Watch { Confirmed, NotConfirmed };

Result<Watch> watch_new_updater(const fs::path& install_folder, const StartedProcess& process, const su::Journal& journal) {
    const Deadline deadline = deadline_after(30s);
    while (!deadline.passed()) {
        const DWORD state = WaitForSingleObject(process.handle(), 0);
        if (state == WAIT_FAILED) return core::last_windows_error();
        // The exit is checked before the file, so an updater that wrote its health file and then
        // ended before this poll still counts as not confirmed.
        if (state == WAIT_OBJECT_0) return Watch::NotConfirmed;
        auto bytes = read_whole_file(healthy_path(install_folder));
        if (bytes) {
            // A missing or unreadable file just means another poll. Token and version must both
            // match, so a file left by another transaction confirms nothing.
            auto health = read_health(*bytes);
            if (health && health->token == journal.token && health->version == journal.version) return Watch::Confirmed;
        }
        pause_for(100ms);
    }
    return Watch::NotConfirmed;
}

// Does the whole replacement under the transaction lock. The lock sits in the caller's variable,
// so it is still held when this returns an error and the caller chooses when to give it up.
Status apply_body(const fs::path& install_folder, std::string_view token, DWORD parent_pid,
                  std::optional<TransactionLock>& lock) {
    if (auto bad = ensure_not_elevated(); !bad) return bad;
    if (auto bad = running_as(helper_path(install_folder), "Unexpected self-update helper location"); !bad) return bad;
    auto taken = lock_with_retry(install_folder);
    if (!taken) return taken.error();
    lock.emplace(std::move(*taken));

    auto read = read_journal(install_folder);
    if (!read) return read.error();
    su::Journal journal = *read;
    // The token must belong to the transaction on disk. A process that waited for its own exit
    // would only run into the timeout, so its own id is refused as well as 0.
    if (journal.token != token || parent_pid == 0 || parent_pid == GetCurrentProcessId()) {
        return Error("Unexpected update parent");
    }
    // Opened before the ready file is written: once the parent sees that file it may exit, and its
    // id could then pass to another process. The open handle keeps pointing to the right one.
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parent_pid);
    if (parent == nullptr) return Error::caused_by("Cannot wait for updater parent", core::last_windows_error());
    if (auto bad = write_health(ready_path(install_folder), {std::string(token), journal.version}); !bad) {
        CloseHandle(parent);
        return bad;
    }
    const Deadline parent_deadline = deadline_after(30000ms);
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT && !parent_deadline.passed()) waited = WaitForSingleObject(parent, 50);
    // The deadline can pass between two 50 ms waits, so one last check without waiting decides
    // whether the parent is gone. A failed wait also ends in the cancellation below.
    if (waited == WAIT_TIMEOUT) waited = WaitForSingleObject(parent, 0);
    CloseHandle(parent);
    if (waited != WAIT_OBJECT_0) return Error("Updater parent did not exit; replacement cancelled");

    auto release = staged_release(install_folder, "Missing helper release");
    if (!release) return release.error();
    if (release->version != journal.version) return Error("Transaction version changed");

    // A phase past Prepared means that an earlier run stopped midway. The executable may already
    // be swapped, so this run restores the old one and reports success instead of trying the
    // update again.
    if (journal.phase != su::Phase::Prepared) {
        if (auto bad = roll_back(install_folder, journal, *release); !bad) return bad;
        append_log(install_folder, "Restored previous updater after interrupted transaction");
        return {};
    }
    // From here to the swap, the files are checked again as they now are on disk, since time has
    // passed since they were prepared.
    if (auto bad = verify_updater_file(candidate_path(install_folder), *release); !bad) return bad;
    auto installed = read_whole_file(installed_executable_path(install_folder));
    if (!installed) return installed.error();
    // A rollback looks for the previous executable by this hash, so the file about to become the
    // backup must be the one the journal describes.
    if (su::sha256_hex(*installed) != journal.previous_sha256) return Error("Installed updater changed during download");
    auto installed_version = executable_version(installed_executable_path(install_folder));
    if (!installed_version) return installed_version.error();
    auto release_version = su::parse_release_version(release->version);
    if (!release_version) return release_version.error();
    if (!su::is_newer(*release_version, *installed_version)) return Error("Self-update is not newer");

    // An older backup must go before the phase changes; otherwise a crash before the swap could
    // leave it posing as the backup of this transaction.
    if (auto bad = remove_file_if_exists(previous_path(install_folder)); !bad) return bad;
    if (auto bad = backup_autostart(install_folder, token); !bad) return bad;
    // Saved before the swap. If the swap came first and the process died, the journal would still
    // say Prepared, and recover_at_startup would clean up and keep an executable that nobody
    // confirmed.
    journal.phase = su::Phase::Replacing;
    if (auto bad = write_journal(journal_path(install_folder), journal); !bad) return bad;
    if (auto bad = replace_file_with_retry(installed_executable_path(install_folder), candidate_path(install_folder),
                                           previous_path(install_folder));
        !bad) {
        return roll_back_or(install_folder, journal, *release, bad.error());
    }
    // Must be on disk before the new updater starts, because confirm_self_update_health accepts no
    // other phase.
    journal.phase = su::Phase::Installed;
    if (auto bad = write_journal(journal_path(install_folder), journal); !bad) return bad;
    if (auto bad = verify_updater_file(installed_executable_path(install_folder), *release); !bad) {
        return roll_back_or(install_folder, journal, *release, bad.error());
    }
    auto started = start_installed_updater(install_folder, journal, InstalledStart::HealthStart);
    if (!started) return roll_back_or(install_folder, journal, *release, started.error());

    auto watched = watch_new_updater(install_folder, *started, journal);
    if (!watched) return watched.error();
    if (*watched == Watch::NotConfirmed) {
        // TerminateProcess returns before the process has ended, so up to 5 s are given for it to
        // go and free its executable before the rollback replaces that file.
        TerminateProcess(started->handle(), 1);
        WaitForSingleObject(started->handle(), 5000);
        started->close();
        return roll_back_or(install_folder, journal, *release,
                            Error("New updater did not confirm startup; previous version restored"));
    }
    // Saved before the clean-up, so that a crash in between leads a later start to finish cleaning
    // and not to undo a confirmed update.
    journal.phase = su::Phase::Committed;
    if (auto bad = write_journal(journal_path(install_folder), journal); !bad) return bad;
    if (auto bad = cleanup_transaction(install_folder); !bad) return bad;
    if (auto bad = remove_file_if_exists(failure_path(install_folder)); !bad) return bad;
    append_log(install_folder, "Self-update " + journal.version + " committed");
    started->close();
    lock.reset();
    return {};
}

// After a failed body: the previous executable back when this transaction's
// journal is still open and not committed. Writes no failure record.
void handle_apply_failure(std::string_view token, const Error& error) {
    auto install_folder = prepare_install_dir();
    if (!install_folder) return;
    append_log(*install_folder, "Self-update helper failed: " + error.text());
    auto lock = lock_transaction(*install_folder);
    if (!lock) return;
    auto journal = read_journal(*install_folder);
    // Another token means that the journal belongs to a different transaction, which this helper
    // must not touch. After Committed the new version stays, even if the clean-up failed.
    if (!journal || journal->token != token || journal->phase == su::Phase::Committed) return;
    // If restoring fails, the clean-up is skipped, so the journal stays for another recovery.
    if (!restore_previous(*install_folder, journal->previous_sha256)) return;
    if (!cleanup_transaction(*install_folder)) return;
    (void)restart_installed(*install_folder, *journal);
}

}  // namespace

Status run_apply_helper(std::string_view token, uint32_t parent_pid) {
    auto install_folder = helper_preconditions("Unexpected helper location");
    if (!install_folder) return install_folder.error();
    std::optional<TransactionLock> lock;
    Status failed = apply_body(*install_folder, token, parent_pid, lock);
    // A Status that tests true means success, whatever this variable's name suggests.
    if (failed) return {};
    // handle_apply_failure takes the lock itself, so this run's hold on it ends first.
    lock.reset();
    handle_apply_failure(token, failed.error());
    return failed;
}

// Finishes or undoes an interrupted transaction without waiting for a parent process: Committed
// keeps the new executable, the other phases restore the previous one. Both ways end in a restart
// of the installed updater.
Status run_recovery_helper(std::string_view token) {
    auto install_folder = helper_preconditions("Unexpected recovery helper location");
    if (!install_folder) return install_folder.error();
    auto lock = lock_transaction(*install_folder);
    if (!lock) return lock.error();
    auto journal = read_journal(*install_folder);
    if (!journal) return journal.error();
    if (journal->token != token) return Error("Unexpected recovery transaction");
    if (journal->phase == su::Phase::Committed) {
        auto release = staged_release(*install_folder, "Missing recovered release");
        if (!release) return release.error();
        if (auto bad = verify_updater_file(installed_executable_path(*install_folder), *release); !bad) {
            return Error::caused_by("Committed updater failed verification at login", bad.error());
        }
        if (auto bad = cleanup_transaction(*install_folder); !bad) return bad;
    } else {
        // In Prepared the swap had not begun, so the release is not to blame and gets no failure
        // record.
        if (journal->phase != su::Phase::Prepared) {
            auto release = staged_release(*install_folder, "Missing recovered release");
            // An unreadable or different staged release costs just the record; the restore below
            // goes ahead.
            if (release && release->version == journal->version) {
                if (auto bad = write_failure(failure_path(*install_folder), {release->version, release->sha256}); !bad) return bad;
            }
        }
        if (auto bad = restore_previous(*install_folder, journal->previous_sha256); !bad) return bad;
        if (auto bad = cleanup_transaction(*install_folder); !bad) return bad;
        append_log(*install_folder, "Restored previous updater at login after interrupted replacement");
    }
    if (auto bad = restart_installed(*install_folder, *journal); !bad) return bad;
    return {};
}

// Continue lets this start go on as usual; Stop leaves the work to another process. Copies running
// from elsewhere than the installed path get Continue and leave the journal alone.
Result<StartupRecovery> recover_at_startup() {
    auto install_folder = prepare_install_dir();
    if (!install_folder) return install_folder.error();
    auto self = running_executable_path();
    if (!self || !same_path(*self, installed_executable_path(*install_folder))) return StartupRecovery::Continue;
    if (!is_existing_file(journal_path(*install_folder))) return StartupRecovery::Continue;
    auto lock = lock_transaction(*install_folder);
    // Failing to get the lock is treated as another process being at work, so this start gives way
    // without an error.
    if (!lock) return StartupRecovery::Stop;
    auto journal = read_journal(*install_folder);
    if (!journal) return journal.error();
    // In Prepared the installed file has not been swapped, and in Committed the new one is
    // confirmed, so both need no more than a clean-up.
    if (journal->phase == su::Phase::Prepared || journal->phase == su::Phase::Committed) {
        if (auto bad = cleanup_transaction(*install_folder); !bad) return bad.error();
        return StartupRecovery::Continue;
    }
    if (auto bad = spawn_apply_helper(*install_folder, journal->token); !bad) return bad.error();
    // The helper writes its ready file after taking the lock. Waiting for that file while still
    // holding the lock would leave both processes waiting until they time out.
    lock->release();
    auto ready = wait_for_ready(*install_folder, journal->token, std::nullopt);
    if (!ready) return ready.error();
    if (!*ready) return Error("Recovery helper did not become ready");
    return StartupRecovery::Stop;
}

// Runs in the newly installed updater and takes no lock, because the helper holds it while it
// watches.
Status confirm_self_update_health(std::string_view health_token) {
    if (auto bad = ensure_not_elevated(); !bad) return bad;
    auto install_folder = prepare_install_dir();
    if (!install_folder) return install_folder.error();
    if (auto bad = ensure_per_user_installation(*install_folder); !bad) return bad;
    auto journal = read_journal(*install_folder);
    if (!journal) return journal.error();
    // The version is compared with this build's own, so an old executable started with the right
    // token cannot confirm the new one.
    if (journal->token != health_token || journal->version != core::updater_version() ||
        journal->phase != su::Phase::Installed) {
        return Error("Unexpected self-update startup");
    }
    // watch_new_updater compares exactly this token and version with the journal.
    return write_health(healthy_path(*install_folder), {std::string(health_token), std::string(core::updater_version())});
}

}  // namespace platform::self_update_windows
