#pragma once

// The settings of this build of the updater (a generated header per program):
// its own four-part version and the embedded public key of the manifests.

#include <string_view>

#include "updater/src/core/self_update/version.h"

namespace platform::self_update_windows {

core::self_update::ReleaseVersion own_version();
std::string_view own_version_text();
// 44 characters of base64 and a line feed; only the line feed when no key
// was set for this build.
std::string_view embedded_public_key();

}  // namespace platform::self_update_windows
