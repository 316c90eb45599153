// Placeholder: the self-update helper, recovery and health modes replace
// this file with the real recover_at_startup, run_recovery_helper and
// run_apply_helper.
#include "updater/src/platform/self_update_windows/helper_modes.h"

namespace platform::self_update_windows {

core::Result<StartupRecovery> recover_at_startup() { return StartupRecovery::Continue; }

core::Status run_recovery_helper(std::string_view) { return core::Error("Self-update recovery is not available"); }

core::Status run_apply_helper(std::string_view, uint32_t) { return core::Error("Self-update is not available"); }

}  // namespace platform::self_update_windows
