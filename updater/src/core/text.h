#pragma once

// UTF-8 and UTF-16 conversions and small ASCII helpers.

#include <optional>
#include <string>
#include <string_view>

namespace core {

// Invalid sequences become U+FFFD.
std::wstring to_utf16(std::string_view text);
std::string to_utf8(std::wstring_view text);
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8_strict(std::wstring_view text);

bool equals_ascii_no_case(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);

}  // namespace core
