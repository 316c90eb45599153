/*
 * Turns four-part version text into an array of 16-bit numbers and back. Parsing splits at the
 * dots first and then checks each part by itself. It accepts just the strings that formatting can
 * produce, so parsing a text and formatting the result gives the same text again.
 */
#include "updater/src/core/self_update/version.h"

#include <charconv>
#include <system_error>
#include <vector>

namespace core::self_update {

Result<ReleaseVersion> parse_release_version(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        // Empty pieces are kept: "1..2.3" has four parts and fails below as empty, while
        // "1.2.3.4." has five and fails the count.
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 4) return Error("Release version must have four numeric parts");
    ReleaseVersion version{};
    for (size_t i = 0; i < 4; ++i) {
        const std::string_view part = parts[i];
        if (part.empty()) return Error("Invalid release version");
        for (char c : part) {
            if (c < '0' || c > '9') return Error("Invalid release version");
        }
        uint16_t value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec == std::errc::result_out_of_range) {
            return Error::caused_by("Release version is out of range", Error("number too large to fit in target type"));
        }
        if (ec != std::errc() || end != part.data() + part.size()) return Error("Invalid release version");
        // Refuses leading zeros: "01" parses to 1, and "1" differs from the part.
        if (std::to_string(value) != part) return Error("Release version is not canonical");
        version[i] = value;
    }
    return version;
}

std::string format_release_version(const ReleaseVersion& version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

}  // namespace core::self_update
