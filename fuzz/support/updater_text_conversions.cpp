// The updater's UTF-8 and UTF-16 conversions without Windows: the same
// results as the code-page calls for what the parsers pass (invalid UTF-8
// and unpaired surrogates become U+FFFD; the strict form refuses them).
// wchar_t holds one UTF-16 unit each, as on Windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "player/platform/text.h"
#include "updater/src/core/text.h"

namespace core {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from `text` at `i`, advancing `i`; U+FFFD for an invalid
// sequence (one byte consumed).
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (text.size() - i < length) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return value;
}

// UTF-16 units to UTF-8; nothing when `strict` and a surrogate is unpaired.
std::optional<std::string> FromUtf16(std::wstring_view text, bool strict) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = static_cast<char32_t>(text[i]) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                player::platform::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (strict) return std::nullopt;
            unit = kReplacement;
        }
        player::platform::AppendUtf8(out, unit);
    }
    return out;
}

}  // namespace

std::wstring to_utf16(std::string_view text) {
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const char32_t value = DecodeUtf8(text, i);
        if (value >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(value);
        }
    }
    return out;
}

std::string to_utf8(std::wstring_view text) { return *FromUtf16(text, false); }

std::optional<std::string> to_utf8_strict(std::wstring_view text) { return FromUtf16(text, true); }

}  // namespace core
