/*
 * Turns the macros of the generated settings header into typed values, so that callers need the
 * functions and not the macros.
 */
#include "updater/src/platform/self_update_windows/build_settings.h"

#include "updater_build_settings.h"

namespace platform::self_update_windows {

core::self_update::ReleaseVersion own_version() { return {DEVUROROV_UPDATER_VERSION_PARTS}; }
std::string_view own_version_text() { return DEVUROROV_UPDATER_VERSION_TEXT; }
std::string_view embedded_public_key() { return DEVUROROV_UPDATER_PUBLIC_KEY_TEXT; }

}  // namespace platform::self_update_windows
