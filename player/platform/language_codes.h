#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace player::platform {
class SettingsServices;
}

// Lower-cases ASCII, turns "_" into "-", cuts at "." or "@", maps nb/nn to
// "no" and exactly "iw" to "he".
std::wstring NormalizeLanguageTag(std::wstring tag);

// The normalised tag up to its first "-".
std::wstring PrimaryLanguageSubtag(const std::wstring& tag);

// "Polish (pl)", "pl-PL", "pol", "polski", "polish" count as Polish.
bool IsPolishLanguageName(const wchar_t* text, size_t length);

namespace player::settings {

struct UiLanguageRow {
    const wchar_t* code;
    const wchar_t* file_name;
};

struct VoiceoverLanguageRow {
    const wchar_t* code;
    const wchar_t* label;
    const wchar_t* flag;
};

// Locale codes and UI language-file names, in table order (36 rows).
const std::vector<UiLanguageRow>& UiLanguageTable();
// Voice-over languages with their labels and flag image names (22 rows).
const std::vector<VoiceoverLanguageRow>& VoiceoverLanguageTable();

// The UI language file name for a system locale; "english" when none fits.
std::wstring UiLanguageForLocale(const std::wstring& locale);

// The code of a UI language file name, or empty.
std::wstring UiLanguageCode(const std::wstring& name);

// The entry of `codes` for a language tag (exact, then pt-br as "pb", then
// the primary subtag), spelled as in the list; empty when none.
std::wstring MatchLanguageCode(const std::wstring& tag, const std::vector<std::wstring>& codes);

std::vector<std::wstring> VoiceoverLanguageCodes();

// The text between the first "(" and the first ")" after it.
std::wstring CodeInParentheses(const std::wstring& text);

// The voice-over label for a code or label; the system's UI language for an
// empty input; unknown input comes back unchanged.
std::wstring VoiceoverLanguageLabel(player::platform::SettingsServices& services, const std::wstring& input);

}  // namespace player::settings
