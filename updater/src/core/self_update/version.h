#pragma once

// Four-part release versions ("10.0.4.0"): decimal parts 0-65535 written
// canonically, compared part by part from the left.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace core::self_update {

using ReleaseVersion = std::array<uint16_t, 4>;

Result<ReleaseVersion> parse_release_version(std::string_view text);
std::string format_release_version(const ReleaseVersion& version);
// True when `candidate` is strictly newer than `current`.
inline bool is_newer(const ReleaseVersion& candidate, const ReleaseVersion& current) {
    return candidate > current;
}

}  // namespace core::self_update
