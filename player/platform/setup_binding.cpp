/*
 * Builds the subtitle language choices of the settings form and turns a language box text back
 * into a code. The choices come from the entry names of the form's flag list, looked up for a
 * display name through the settings services, with the voice-over table as the fallback. The list
 * is rebuilt on each call and nothing is kept, so names and codes match by position only while the
 * scene and the display names stay the same.
 */
#include "player/platform/setup_binding.h"

#include "player/platform/language_codes.h"
#include "player/platform/settings_services.h"
#include "ui/fmx/scene.h"

#include <algorithm>
#include <cwctype>

namespace player::settings {

namespace {

constexpr char kFlagList[] = "ImageFlag";

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

// Unit by unit after lower-casing; a prefix sorts first.
bool LessIgnoreCase(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(x) < std::towlower(y);
    });
}

// Entry names of the form's flag list; false when there is no such list.
bool FlagNames(ui::fmx::Scene* setup, std::vector<std::wstring>* names) {
    if (setup == nullptr) return false;
    const auto list = setup->image_lists.find(kFlagList);
    if (list == setup->image_lists.end()) return false;
    // Cleared only once the list is found. An empty list still returns true, and the caller then
    // falls back because it gets no entries.
    names->clear();
    for (const ui::fmx::ImageListEntry& entry : list->second) names->push_back(entry.name);
    return true;
}

std::vector<SubtitleLanguageEntry> VoiceoverEntries() {
    std::vector<SubtitleLanguageEntry> entries;
    for (const VoiceoverLanguageRow& row : VoiceoverLanguageTable()) entries.push_back({row.label, row.code, -1});
    return entries;
}

}  // namespace

std::vector<SubtitleLanguageEntry> SubtitleLanguageEntries(platform::SettingsServices& services,
                                                           ui::fmx::Scene* setup) {
    std::vector<std::wstring> flags;
    if (!FlagNames(setup, &flags)) return VoiceoverEntries();
    std::vector<SubtitleLanguageEntry> entries;
    for (size_t i = 0; i < flags.size(); ++i) {
        // An entry "ua" is stored as "uk", while "pb" stays the stored code and becomes "pt-BR"
        // only for the name lookup.
        const std::wstring code = flags[i] == L"ua" ? L"uk" : flags[i];
        std::wstring name = services.LocaleDisplayName(code == L"pb" ? L"pt-BR" : code);
        if (name.empty()) continue;
        // The index counts flag list entries, not results: if the second of three names is
        // skipped, the third still gets image_index 2.
        entries.push_back({std::move(name), code, static_cast<int32_t>(i)});
    }
    if (entries.empty()) return VoiceoverEntries();
    // The index moves with its entry, so sorting keeps the right flag; names equal but for case
    // stay in flag list order.
    std::stable_sort(entries.begin(), entries.end(), [](const SubtitleLanguageEntry& a, const SubtitleLanguageEntry& b) {
        return LessIgnoreCase(a.name, b.name);
    });
    return entries;
}

std::vector<std::wstring> SubtitleLanguageCodes(platform::SettingsServices& services, ui::fmx::Scene* setup) {
    std::vector<std::wstring> codes;
    for (SubtitleLanguageEntry& entry : SubtitleLanguageEntries(services, setup)) codes.push_back(std::move(entry.code));
    return codes;
}

std::wstring LanguageCodeFromLabel(const std::wstring& label) {
    std::wstring code = CodeInParentheses(label);
    if (!code.empty()) return code;
    for (const VoiceoverLanguageRow& row : VoiceoverLanguageTable()) {
        if (EqualsIgnoreCase(label, row.label)) return row.code;
    }
    return label;
}

}  // namespace player::settings
