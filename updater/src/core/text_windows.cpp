// UTF-8 and UTF-16 conversions through the system's code-page calls.
#include "updater/src/core/text.h"

#include <windows.h>

#include <climits>

namespace core {

std::wstring to_utf16(std::string_view text) {
    // The system call takes an int length and fails on zero, so empty and overlong text both give
    // an empty string.
    if (text.empty() || text.size() > INT_MAX) return {};
    int size = static_cast<int>(text.size());
    // The first call only measures, the second writes. With an explicit size no terminator is
    // counted.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

namespace {

std::string convert_to_utf8(std::wstring_view text, DWORD flags) {
    int size = static_cast<int>(text.size());
    int length = WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    // Zero means failure, such as an unpaired surrogate under WC_ERR_INVALID_CHARS; the callers
    // have already dealt with empty input.
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

std::string to_utf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    return convert_to_utf8(text, 0);
}

std::optional<std::string> to_utf8_strict(std::wstring_view text) {
    if (text.empty()) return std::string();
    if (text.size() > INT_MAX) return std::nullopt;
    std::string out = convert_to_utf8(text, WC_ERR_INVALID_CHARS);
    // Text that converts gives at least one byte, so an empty result can only mean a failed
    // conversion.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace core
