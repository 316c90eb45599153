/*
 * Translates between language tags, UI language file names and voice-over labels by folding the
 * input to one lower-case form and searching fixed tables from top to bottom. NormalizeLanguageTag
 * is the common first step for tags and file names; lookups try the full tag before its primary
 * subtag, so a regional row wins over the general one. The tables never change after they are
 * built. Only VoiceoverLanguageLabel needs the settings services, and only when its input is
 * empty.
 */
#include "player/platform/language_codes.h"

#include "player/platform/settings_services.h"
#include "player/platform/text.h"

#include <cwctype>

namespace {

// Leaves everything outside A to Z alone, so the result does not depend on the process locale.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

std::wstring AsciiLowered(std::wstring text) {
    for (wchar_t& c : text) c = AsciiLower(c);
    return text;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    // Starting rfind at 0 allows a match only at the front, without searching the rest of the
    // text.
    return text.rfind(prefix, 0) == 0;
}

using player::platform::EqualsIgnoreCase;

}  // namespace

std::wstring NormalizeLanguageTag(std::wstring tag) {
    for (wchar_t& c : tag) c = (c == L'_') ? L'-' : AsciiLower(c);
    // The cut must come before the alias checks. "nb_NO.UTF-8" goes to "nb-no.utf-8", then
    // "nb-no", then "no"; an uncut "nb.utf-8" would match neither "nb" nor "nb-".
    const size_t cut = tag.find_first_of(L".@");
    if (cut != std::wstring::npos) tag.resize(cut);
    // The region is dropped together with the alias. The dash in the prefix keeps longer codes
    // such as "nbx" out.
    if (tag == L"nb" || tag == L"nn" || StartsWith(tag, L"nb-") || StartsWith(tag, L"nn-")) return L"no";
    if (tag == L"iw") return L"he";
    return tag;
}

std::wstring PrimaryLanguageSubtag(const std::wstring& tag) {
    // Normalising first guarantees that the separator is a dash, so "pt_BR" also gives "pt".
    std::wstring normalized = NormalizeLanguageTag(tag);
    const size_t dash = normalized.find(L'-');
    if (dash != std::wstring::npos) normalized.resize(dash);
    return normalized;
}

bool IsPolishLanguageName(const wchar_t* text, size_t length) {
    if (text == nullptr) return false;
    // The length rules, not a terminating zero, so text must hold at least that many characters.
    std::wstring part = AsciiLowered(std::wstring(text, length));
    if (!part.empty() && part.back() == L')') {
        const size_t open = part.rfind(L'(');
        // Takes what lies between the last "(" and the final ")". For "x (POL)" the size is 7 and
        // open is 2, so 3 characters from index 3 give "pol".
        if (open != std::wstring::npos) part = part.substr(open + 1, part.size() - open - 2);
    }
    // Whole words or a "pl" prefix with a separator are required, so "polszczyzna" does not count.
    // Both separators are listed because this text has not been through NormalizeLanguageTag.
    return part == L"pl" || part == L"pol" || part == L"polski" || part == L"polish" || StartsWith(part, L"pl-") ||
           StartsWith(part, L"pl_");
}

namespace player::settings {

const std::vector<UiLanguageRow>& UiLanguageTable() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference and the row pointers.
    static const std::vector<UiLanguageRow> table = {
        {L"pl", L"Polski"},       {L"en", L"english"},     {L"ar", L"arabic"},
        {L"bg", L"bulgarian"},    {L"cs", L"cesky"},       {L"zh", L"chinese"},
        {L"zh-hant", L"chinese-traditional"},              {L"hr", L"croatian"},
        {L"da", L"danish"},       {L"nl", L"dutch"},       {L"es", L"espanol"},
        {L"fi", L"finnish"},      {L"fr", L"french"},      {L"de", L"german"},
        {L"el", L"greek"},        {L"he", L"hebrew"},      {L"hi", L"hindi"},
        {L"hu", L"hungarian"},    {L"id", L"indonesian"},  {L"it", L"italian"},
        {L"ja", L"japanese"},     {L"ko", L"korean"},      {L"no", L"norwegian"},
        {L"fa", L"persian"},      {L"pt", L"portugues"},   {L"pt-br", L"portugues-br"},
        {L"ro", L"romanian"},     {L"ru", L"russian"},     {L"sr", L"serbian"},
        {L"sk", L"slovak"},       {L"sl", L"slovenian"},   {L"sv", L"swedish"},
        {L"th", L"thai"},         {L"tr", L"turkish"},     {L"uk", L"ukrainian"},
        {L"vi", L"vietnamese"},
    };
    return table;
}

const std::vector<VoiceoverLanguageRow>& VoiceoverLanguageTable() {
    // The flag is a column of its own because it can differ from the code, as in the "sw" row.
    static const std::vector<VoiceoverLanguageRow> table = {
        {L"ar", L"Arabic (ar)", L"ar"},     {L"da", L"Danish (da)", L"da"},
        {L"de", L"German (de)", L"de"},     {L"el", L"Greek (el)", L"el"},
        {L"en", L"English (en)", L"en"},    {L"es", L"Spanish (es)", L"es"},
        {L"fi", L"Finnish (fi)", L"fi"},    {L"fr", L"French (fr)", L"fr"},
        {L"he", L"Hebrew (he)", L"he"},     {L"hi", L"Hindi (hi)", L"hi"},
        {L"it", L"Italian (it)", L"it"},    {L"ja", L"Japanese (ja)", L"ja"},
        {L"ko", L"Korean (ko)", L"ko"},     {L"ms", L"Malay (ms)", L"ms"},
        {L"nl", L"Dutch (nl)", L"nl"},      {L"no", L"Norwegian (no)", L"no"},
        {L"pl", L"Polish (pl)", L"pl"},     {L"pt", L"Portuguese (pt)", L"pt"},
        {L"sv", L"Swedish (sv)", L"sv"},    {L"sw", L"Swahili (sw)", L"tz"},
        {L"tr", L"Turkish (tr)", L"tr"},    {L"zh", L"Chinese (zh)", L"zh"},
    };
    return table;
}

std::wstring UiLanguageForLocale(const std::wstring& locale) {
    std::wstring n = NormalizeLanguageTag(locale);
    // Must run before the searches: "zh-tw" has no row, and its primary subtag "zh" would pick
    // "chinese" instead of the traditional file.
    if (n == L"zh-tw" || n == L"zh-hk" || n == L"zh-mo" || StartsWith(n, L"zh-hant")) n = L"zh-hant";
    for (const UiLanguageRow& row : UiLanguageTable()) {
        if (n == row.code) return row.file_name;
    }
    // Reached only when no row has the full tag: "pt-br" has returned by now, while "en-gb" goes
    // on as "en".
    const std::wstring primary = PrimaryLanguageSubtag(n);
    for (const UiLanguageRow& row : UiLanguageTable()) {
        if (primary == row.code) return row.file_name;
    }
    return L"english";
}

std::wstring UiLanguageCode(const std::wstring& name) {
    const std::wstring n = NormalizeLanguageTag(name);
    for (const UiLanguageRow& row : UiLanguageTable()) {
        // Both sides are normalised because the table holds "Polski" with a capital letter.
        if (n == NormalizeLanguageTag(row.file_name)) return row.code;
    }
    return {};
}

std::wstring MatchLanguageCode(const std::wstring& tag, const std::vector<std::wstring>& codes) {
    // Returns a pointer into codes, so the result keeps the list's own spelling; null means no
    // entry.
    const auto find = [&codes](const std::wstring& wanted) -> const std::wstring* {
        for (const std::wstring& code : codes) {
            if (EqualsIgnoreCase(code, wanted)) return &code;
        }
        return nullptr;
    };
    const std::wstring n = NormalizeLanguageTag(tag);
    if (const std::wstring* code = find(n)) return *code;
    // Has to precede the primary subtag, or a list with both "pb" and "pt" would give "pt" for
    // Brazilian Portuguese.
    if (n == L"pt-br") {
        if (const std::wstring* code = find(L"pb")) return *code;
    }
    if (const std::wstring* code = find(PrimaryLanguageSubtag(n))) return *code;
    return {};
}

std::vector<std::wstring> VoiceoverLanguageCodes() {
    std::vector<std::wstring> codes;
    for (const VoiceoverLanguageRow& row : VoiceoverLanguageTable()) codes.emplace_back(row.code);
    return codes;
}

std::wstring CodeInParentheses(const std::wstring& text) {
    const size_t open = text.find(L'(');
    // An unclosed pair and an empty one both give an empty string, which VoiceoverLanguageLabel
    // treats as no code at all.
    if (open == std::wstring::npos) return {};
    const size_t close = text.find(L')', open + 1);
    if (close == std::wstring::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

std::wstring VoiceoverLanguageLabel(player::platform::SettingsServices& services, const std::wstring& input) {
    std::wstring code = CodeInParentheses(input);
    // The code comes from the parentheses, else from the whole input, else from the system, so
    // "SW" and "Swahili (sw)" reach the same row.
    if (code.empty()) code = input;
    if (code.empty()) code = services.UiLanguageCode();
    for (const VoiceoverLanguageRow& row : VoiceoverLanguageTable()) {
        if (EqualsIgnoreCase(code, row.code) || EqualsIgnoreCase(input, row.label)) return row.label;
    }
    // Only an empty input whose system language has no row gets as far as the English default.
    if (!input.empty()) return input;
    return L"English (en)";
}

}  // namespace player::settings
