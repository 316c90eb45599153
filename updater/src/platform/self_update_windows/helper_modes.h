#pragma once

// The helper, recovery and health modes and the start-up recovery of a
// self-update transaction.

#include <cstdint>
#include <string_view>

#include "updater/src/core/error.h"

namespace platform::self_update_windows {

enum class StartupRecovery { Continue, Stop };

// Every normal start of the installed updater, before the single-instance
// lock: finishes or rolls back a transaction left open. Stop: end quietly.
core::Result<StartupRecovery> recover_at_startup();
// "--recover-self-update <token>", the command of the Run value during a
// transaction.
core::Status run_recovery_helper(std::string_view token);
// "--apply-self-update <token> <parent pid>", with its own failure handling.
core::Status run_apply_helper(std::string_view token, uint32_t parent_pid);
// The health confirmation of a start with "--self-update-health": writes
// "healthy.json" when this process is the transaction's new version.
core::Status confirm_self_update_health(std::string_view health_token);

}  // namespace platform::self_update_windows
