/*
 * Runs the mode that the command line selects. run_main parses the arguments, shows a parse
 * failure in a message and otherwise passes the command to run_command, which branches on the
 * variant's type. The install and helper modes log a failure and give exit code 1. A normal start
 * passes its gates in order: install folder, stale installation, startup recovery, single
 * instance. A gate that stops it gives 0; after the gates it fills an AppState with the real
 * platform, clients and self-update callbacks and hands it to app::run.
 */
#include "updater/src/app/entry.h"

#include <windows.h>

#include <memory>
#include <type_traits>

#include "updater/src/app/command_line.h"
#include "updater/src/app/installer.h"
#include "updater/src/app/shell.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/file_operations.h"
#include "updater/src/platform/self_update_windows/helper_modes.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/installation.h"
#include "updater/src/platform/self_update_windows/log.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/windows/autostart.h"
#include "updater/src/platform/windows/message.h"
#include "updater/src/platform/windows/windows_platform.h"

namespace app {

namespace {

namespace su = platform::self_update_windows;

// End makes normal_start return at once. Continue comes back only when the recorded player file
// still exists.
enum class StaleCheck { Continue, End };

// The installed updater ends when the player it was installed with is gone,
// and removes its autostart when the Run value is still its own command.
StaleCheck check_stale_installation(const std::filesystem::path& folder) {
    // A record that cannot be read or parsed also ends the updater, but leaves the autostart
    // alone, because it does not show that the player is gone.
    core::Result<std::string> text = su::read_small_file(folder / L"installation.json");
    if (!text) {
        su::log_event(text.error());
        return StaleCheck::End;
    }
    core::Result<su::Installation> installation = su::parse_installation(*text);
    if (!installation) {
        su::log_event(installation.error());
        return StaleCheck::End;
    }
    if (su::is_existing_file(std::filesystem::path(core::to_utf16(installation->player)))) return StaleCheck::Continue;

    platform::windows::RegistryKey run;
    // Both rights are requested in one open because the value is first read and compared, then
    // deleted through the same key.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::windows::kRunKeyPath, 0, KEY_READ | KEY_WRITE, run.receive()) ==
        ERROR_SUCCESS) {
        // A value that cannot be read becomes an empty string, so the comparison needs no separate
        // case for it.
        std::wstring value = platform::windows::read_autostart(run.get()).value_or(std::wstring());
        if (value == su::autostart_command(folder)) {
            LONG status = platform::windows::delete_autostart(run.get());
            if (status != ERROR_SUCCESS) {
                su::log_event(core::windows_failure("Cannot remove stale per-user autostart", status));
                return StaleCheck::End;
            }
        }
    }
    su::append_log(folder, "Player executable is absent; removed stale per-user autostart");
    return StaleCheck::End;
}

// Held for the life of the process, never closed.
bool claim_single_instance() {
    // The name has no "Global\" prefix, so Windows keeps it per logon session and another session
    // can run its own updater.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"DEVUrorovUpdate");
    if (!mutex) return false;
    // CreateMutexW also returns a valid handle when the name already exists; only the last error
    // tells the two apart, so no other call may come between them.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The named mutex lives as long as any handle to it, so the losing process drops its own
        // and does not prolong the name.
        CloseHandle(mutex);
        return false;
    }
    static const HANDLE held = mutex;
    (void)held;
    return true;
}

// The mutex is claimed after the other gates, so a process that one of them ends never holds it
// and cannot block another start.
int normal_start(const Run& run) {
    core::Result<std::filesystem::path> folder = su::prepare_install_dir();
    if (!folder) {
        su::log_event(folder.error());
        return 0;
    }
    core::Result<std::filesystem::path> running = su::running_executable_path();
    // The stale check can delete the autostart, so short-circuiting matters: it runs only when
    // this process is the installed copy. If the running path cannot be found, the check is
    // skipped and the start goes on.
    if (running && su::same_path(*running, su::installed_executable_path(*folder)) &&
        check_stale_installation(*folder) == StaleCheck::End) {
        return 0;
    }
    // A start with a health token skips recovery; setup confirms that token later, before the
    // update task begins.
    if (!run.health_token) {
        core::Result<su::StartupRecovery> recovery = su::recover_at_startup();
        if (!recovery) {
            su::log_event(recovery.error());
            return 0;
        }
        if (*recovery == su::StartupRecovery::Stop) return 0;
    }
    if (!claim_single_instance()) return 0;

    auto state = std::make_shared<AppState>();
    state->endpoints = default_endpoints();
    core::Result<core::net::UpdateClients> clients = core::net::build_clients();
    if (!clients) return 0;
    state->clients = std::move(*clients);
    state->health_token = run.health_token;
    state->sleep = run.sleep;
    state->platform = std::make_shared<platform::windows::WindowsPlatform>();
    state->clock = system_clock();
    state->check_installer = default_installer_check();
    // The self-update functions enter the state as callbacks, so code such as setup can use them
    // without naming the platform namespace.
    state->self_update.confirm_health = [](std::string_view token) { return su::confirm_self_update_health(token); };
    state->self_update.start = [](bool sleep) -> core::Result<SelfUpdateOutcome> {
        core::Result<su::StartOutcome> outcome = su::start_self_update(sleep);
        if (!outcome) return outcome.error();
        // Every outcome other than HelperReady counts as NoUpdate, so a value added to
        // StartOutcome would be folded in here without a compile error.
        return *outcome == su::StartOutcome::HelperReady ? SelfUpdateOutcome::HelperReady : SelfUpdateOutcome::NoUpdate;
    };
    state->self_update.log_failure = [](const core::Error& error) { su::log_event(error); };
    app::run(std::move(state));
}

int run_command(const Command& command) {
    return std::visit(
        [](const auto& mode) -> int {
            using Mode = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<Mode, ShowHelp>) {
                platform::windows::show_message(help_text(), false);
                return 0;
            } else if constexpr (std::is_same_v<Mode, ShowVersion>) {
                platform::windows::show_message(version_text(), false);
                return 0;
            } else if constexpr (std::is_same_v<Mode, InstallUser>) {
                core::Status installed = su::install_for_current_user(mode.player_exe, mode.version);
                if (installed) return 0;
                su::log_event(installed.error());
                return 1;
            } else if constexpr (std::is_same_v<Mode, RecoverSelfUpdate>) {
                core::Status recovered = su::run_recovery_helper(mode.token);
                if (recovered) return 0;
                su::log_event(recovered.error());
                return 1;
            } else if constexpr (std::is_same_v<Mode, ApplySelfUpdate>) {
                core::Status applied = su::run_apply_helper(mode.token, mode.parent_pid);
                if (applied) return 0;
                su::log_event(applied.error());
                return 1;
            } else {
                // Only Run reaches this branch. Another alternative added to Command would fail to
                // compile here, because normal_start takes a Run.
                return normal_start(mode);
            }
        },
        command);
}

}  // namespace

int run_main(const std::vector<std::wstring>& arguments) {
    core::Result<Command> command = parse_command_line(arguments);
    if (!command) {
        platform::windows::show_message(command.error().message, true);
        return 1;
    }
    return run_command(*command);
}

}  // namespace app
