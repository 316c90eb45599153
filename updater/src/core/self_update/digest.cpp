/*
 * Writes digest bytes as hexadecimal text and checks or compares such text, using plain ASCII
 * ranges so that the locale plays no part.
 */
#include "updater/src/core/self_update/digest.h"

namespace core::self_update {

std::string to_lower_hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: 0xA7 becomes "a7".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

bool is_hex_digits(std::string_view text, size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

bool digest_equals_ignoring_case(std::string_view a, std::string_view b) {
    // Two empty texts do not match, so the empty digest of a failed hash cannot equal an empty
    // expected value.
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace core::self_update
