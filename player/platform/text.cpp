/*
 * Converts UTF-16 to UTF-8, compares text blind to case and writes bytes as hexadecimal or percent
 * escapes, unit by unit and without shared state. WideToUtf8 hands its text to AppendWideAsUtf8,
 * which joins surrogate pairs and passes each non-ASCII code point to AppendUtf8 for the byte
 * layout. AppendUtf8 checks nothing itself, so its caller settles surrogates first.
 */
#include "player/platform/text.h"

#include <cwctype>

namespace player::platform {

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

constexpr uint32_t kReplacementCharacter = 0xFFFD;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Expects at most 0x10FFFF and no surrogate; a surrogate would come out as three bytes. U+20AC
// takes the third branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((code_point >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    AppendWideAsUtf8(out, text);
    return out;
}

void AssignBytesAsUnits(std::wstring& out, const void* bytes, size_t count) {
    out.resize(count);
    const auto* in = static_cast<const unsigned char*>(bytes);
    // Read as unsigned, so 0xE9 becomes U+00E9 and is not sign-extended.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<wchar_t>(in[i]);
}

void AppendWideAsUtf8(std::string& out, std::wstring_view text) {
    // One byte per unit is the least the text can take; other than ASCII it grows further.
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t unit = static_cast<uint16_t>(text[i]);
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // Zero stands in past the end; it is no low surrogate, so a high surrogate in last place
        // is replaced.
        const uint32_t next = i + 1 < text.size() ? static_cast<uint16_t>(text[i + 1]) : 0;
        if (IsHighSurrogate(unit) && IsLowSurrogate(next)) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, IsSurrogate(unit) ? kReplacementCharacter : unit);
        }
    }
}

std::wstring LowerCase(std::wstring_view text) {
    std::wstring lower(text);
    // One unit in, one unit out: the length stays, and surrogate halves are looked up separately.
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A-Z are folded, so the result does not depend on the C locale.
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string LowerHex(const void* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* data = static_cast<const uint8_t*>(bytes);
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[data[i] >> 4]);
        hex.push_back(kDigits[data[i] & 0x0F]);
    }
    return hex;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes from 0x80 up as
        // well.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace player::platform
