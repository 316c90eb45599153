#pragma once

// The Windows side of the self-update transaction: the parent's start, the
// record files, the check of an updater executable, the autostart backup,
// rollback and clean-up, and the helper, recovery and health modes.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/self_update/manifest.h"
#include "updater/src/core/self_update/records.h"

namespace platform::self_update_windows {

using core::Error;
using core::Result;
using core::Status;

// --- Files and records -------------------------------------------------

std::filesystem::path journal_path(const std::filesystem::path& install_folder);   // pending.json
std::filesystem::path ready_path(const std::filesystem::path& install_folder);     // ready.json
std::filesystem::path healthy_path(const std::filesystem::path& install_folder);   // healthy.json
std::filesystem::path failure_path(const std::filesystem::path& install_folder);   // failed.json
std::filesystem::path previous_path(const std::filesystem::path& install_folder);  // previous.exe
std::filesystem::path autostart_backup_path(const std::filesystem::path& install_folder);

Status write_journal(const std::filesystem::path& path, const core::self_update::Journal& journal);
Result<core::self_update::Journal> read_journal(const std::filesystem::path& install_folder);
Status write_health(const std::filesystem::path& path, const core::self_update::Health& health);
Result<core::self_update::Health> read_health(std::string_view bytes);
Status write_failure(const std::filesystem::path& path, const core::self_update::Failure& failure);

// The ten checks of an updater executable against its release, in order.
Status verify_updater_file(const std::filesystem::path& path, const core::self_update::Release& release);

// 16 random bytes as 32 lower-case hexadecimal digits.
Result<std::string> generate_transaction_id();

// --- The parent's start ------------------------------------------------

enum class StartOutcome { HelperReady, NoUpdate };

// Runs one self-update attempt of the installed updater. HelperReady: the
// caller ends the process (exit code 0) so that the helper can replace it.
Result<StartOutcome> start_self_update(bool sleep);

Status spawn_apply_helper(const std::filesystem::path& install_folder, std::string_view token);

// Test support: the manifest address (production: the update server's).
void set_manifest_url_for_testing(std::optional<std::string> url);

// --- Rollback, autostart backup and clean-up ----------------------------

// "<helper.exe>" "--recover-self-update" "<token>"
std::wstring recovery_command(const std::filesystem::path& install_folder, std::string_view token);

Status backup_autostart(const std::filesystem::path& install_folder, std::string_view token);
Status restore_previous(const std::filesystem::path& install_folder, std::string_view previous_sha256);
Status fail_transaction(const std::filesystem::path& install_folder, std::string_view previous_sha256,
                        const core::self_update::Release& release);
Status cleanup_transaction(const std::filesystem::path& install_folder);

// A started updater process; closes its handles when it goes.
class StartedProcess {
public:
    StartedProcess() = default;
    StartedProcess(HANDLE process, DWORD id) : process_(process), id_(id) {}
    StartedProcess(StartedProcess&& other) noexcept : process_(other.process_), id_(other.id_) { other.process_ = nullptr; }
    StartedProcess& operator=(StartedProcess&& other) noexcept;
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;
    ~StartedProcess() { close(); }
    HANDLE handle() const { return process_; }
    DWORD id() const { return id_; }
    void close();

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

enum class InstalledStart { HealthStart, Restart };

// The command line of a health start or a restart, program first.
std::wstring installed_updater_command_line(const std::filesystem::path& install_folder,
                                            const core::self_update::Journal& journal, InstalledStart kind);
Result<StartedProcess> start_installed_updater(const std::filesystem::path& install_folder,
                                               const core::self_update::Journal& journal, InstalledStart kind);

}  // namespace platform::self_update_windows

namespace platform::windows {

core::Status flush_key(HKEY key);

}  // namespace platform::windows
