#pragma once

// The running updater's own version. Each program links the definitions
// made from its own generated version header; libraries and tests get the
// production version from `updater_version`.

#include <array>
#include <cstdint>
#include <string_view>

namespace core {

std::string_view updater_version();        // "10.0.4.0"
std::string_view updater_short_version();  // "10.0.4"
std::array<uint16_t, 4> updater_version_parts();

}  // namespace core
