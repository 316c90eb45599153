/*
 * Looks up interface texts by key and guards those used as printf formats. LocalizedText returns
 * the stored translation or the caller's default. LocalizedFormat builds on it and keeps a
 * translation only if Conversions finds the same list of argument types in both strings, because a
 * mismatch would make printf read its arguments wrongly. Results are borrowed pointers, either
 * into the settings or to the caller's default.
 */
#include "player/platform/localized_text.h"

#include "player/platform/player_settings.h"

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player::settings {

namespace {

constexpr wchar_t kEmpty[] = L"";

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The length modifier and conversion of every conversion in `format`, in
// order; nullopt for a format the player never passes on: "%n", "*" widths
// or precisions, positional arguments, unknown or unfinished conversions.
std::optional<std::vector<std::wstring>> Conversions(std::wstring_view format) {
    std::vector<std::wstring> found;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i++] != L'%') continue;
        // "%%" prints a percent sign and takes no argument, so it does not count as a conversion.
        if (i < format.size() && format[i] == L'%') {
            ++i;
            continue;
        }
        while (i < format.size() && std::wstring_view(L"-+ #0'").find(format[i]) != std::wstring_view::npos) ++i;
        while (i < format.size() && IsDigit(format[i])) ++i;
        // "*" takes an extra argument, and "$" after digits picks one by position; either would
        // break the one-to-one match between list and arguments.
        if (i < format.size() && (format[i] == L'*' || format[i] == L'$')) return std::nullopt;
        if (i < format.size() && format[i] == L'.') {
            ++i;
            while (i < format.size() && IsDigit(format[i])) ++i;
            if (i < format.size() && (format[i] == L'*' || format[i] == L'$')) return std::nullopt;
        }
        std::wstring conversion;
        // Longer modifiers stand before their own beginnings. With "l" ahead of "ll", "%lld" would
        // stop at the second "l", which is no conversion letter.
        for (const std::wstring_view length : {L"hh", L"ll", L"I64", L"I32", L"h", L"l", L"L", L"j", L"z", L"t",
                                               L"I", L"w"}) {
            if (format.substr(i, length.size()) == length) {
                conversion = length;
                i += length.size();
                break;
            }
        }
        // The letter "n" is missing from this set, so "%n" is refused here, as is a "%" at the end
        // of the text.
        if (i >= format.size() || std::wstring_view(L"diouxXeEfFgGaAcCsSp").find(format[i]) == std::wstring_view::npos) {
            return std::nullopt;
        }
        // Flags, width and precision have been skipped without being stored, so "%5u" and "%u"
        // both yield "u".
        conversion += format[i++];
        found.push_back(std::move(conversion));
    }
    return found;
}

}  // namespace

const wchar_t* LocalizedText(const PlayerSettings* settings, const char* key, const wchar_t* default_text) {
    if (settings != nullptr && key != nullptr) {
        const auto found = settings->translations.find(key);
        // Uses find and not the index operator, so a missing key adds no empty entry.
        if (found != settings->translations.end()) return found->second.c_str();
    }
    return default_text != nullptr ? default_text : kEmpty;
}

bool HasSameConversions(const wchar_t* format, const wchar_t* expected) {
    if (format == nullptr || expected == nullptr) return false;
    const auto have = Conversions(format);
    const auto want = Conversions(expected);
    // Two refused formats do not count as equal, even when their texts are identical.
    return have && want && *have == *want;
}

const wchar_t* LocalizedFormat(const PlayerSettings* settings, const char* key, const wchar_t* default_format) {
    const wchar_t* fallback = default_format != nullptr ? default_format : kEmpty;
    const wchar_t* text = LocalizedText(settings, key, fallback);
    // Equal pointers mean that there was no translation, so the default is returned without being
    // checked itself.
    return text == fallback || HasSameConversions(text, fallback) ? text : fallback;
}

}  // namespace player::settings
