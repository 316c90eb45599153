#pragma once

// The helper, recovery and health modes and the start-up recovery of a
// self-update transaction.

#include <cstdint>
#include <string_view>

#include "updater/src/core/error.h"

namespace platform::self_update_windows {

enum class StartupRecovery { Continue, Stop };

// Before the single-instance lock of a normal start.
core::Result<StartupRecovery> recover_at_startup();
// "--recover-self-update <token>".
core::Status run_recovery_helper(std::string_view token);
// "--apply-self-update <token> <parent pid>", with its own failure handling.
core::Status run_apply_helper(std::string_view token, uint32_t parent_pid);

}  // namespace platform::self_update_windows
