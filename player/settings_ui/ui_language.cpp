/*
 * Translates the player's windows from ini files and handles the switch to another UI language.
 * SelLang names a file in the language folder; its sections give texts for controls and menu
 * items, dialog titles and a table of runtime texts kept in the settings. A switch takes three
 * steps: PlanUiLanguageChange works out the new codes without changing anything,
 * ApplyUiLanguageChange stores them, and ApplyUiLanguage then loads the texts, which depends on
 * SelLang being stored already. OrderUiLanguageNames turns the names of the files into the list of
 * languages to choose from.
 */
#include "player/settings_ui/ui_language.h"

#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/language_codes.h"
#include "player/platform/player_settings.h"
#include "player/platform/settings_services.h"
#include "player/platform/text.h"
#include "player/settings_ui/setup_binding.h"
#include "ui/fmx/node_access.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace player::settings {

namespace {

using ui::fmx::detail::equals_ignoring_case;

// Longest full path accepted, ".ini" included, so folder and name together may take up to 255
// characters.
constexpr size_t kMaxPath = 259;

// Appended to a base name, so "Setup" is looked up as "Setup_Button", "Setup_Label" and so on.
// They are applied in this order; a control named in two sections ends up with the text of the
// later one.
constexpr const char* kControlSuffixes[] = {"_Button", "_Label", "_Text", "_CheckBox", "_GroupBox", "_TabSheet"};

// An ini value fits on one line, so the files write a line break as "|": "One|Two" becomes two
// lines. Menu texts do not pass through here and keep the character.
std::wstring WithLineBreaks(std::wstring text) {
    std::replace(text.begin(), text.end(), L'|', L'\n');
    return text;
}

// A name that would reach outside the language folder.
bool LeavesFolder(const std::wstring& name) {
    // A separator or colon would make the name a path of its own, as in "..\x" or "C:x". Dots
    // within a name, as in "a.b", are allowed.
    return name.find_first_of(L"\\/:") != std::wstring::npos || name == L"..";
}

// False when SelLang gives no usable path or, with `check_exists`, when there is no such file.
// Without that check a missing file is left to ReadIniFile.
bool ReadLanguageFile(platform::SettingsServices& services, const PlayerSettings& settings, bool check_exists,
                      IniDocument* document) {
    std::wstring path;
    if (!LanguageFilePath(&settings, &path)) return false;
    if (check_exists && !services.IsFile(path)) return false;
    return ReadIniFile(services, path.c_str(), document);
}

void TakeTitles(const IniDocument& document, PlayerSettings& settings) {
    // The current title is the default for a missing key. An empty result is dropped, so these two
    // titles are never blanked by a language file.
    const auto non_empty = [&](const char* section, const char* key, std::wstring& title) {
        std::wstring text = document.GetString(section, key, title.c_str());
        if (!text.empty()) title = std::move(text);
    };
    // Stores the result even when it is empty, unlike non_empty.
    const auto always = [&](const char* section, const char* key, std::wstring& title) {
        title = document.GetString(section, key, title.c_str());
    };
    non_empty("Setup_Label", "title", settings.setup_title);
    non_empty("Screen_Open_Dialog", "OpenMovie", settings.open_media_title);
    always("Screen_Open_Dialog", "OpenTXT", settings.choose_subtitles_title);
    always("Screen_Save_Dialog", "SaveSnapShotDialog", settings.snapshot_title);
    always("OpenFile", "Media", settings.media_filter_name);
    always("OpenFile", "Video", settings.video_filter_name);
    always("OpenFile", "Audio", settings.audio_filter_name);
    always("OpenFile", "Subtitle", settings.subtitle_filter_name);
    always("OpenFile", "all", settings.all_files_filter_name);
}

}  // namespace

bool IsBuiltInLanguage(const std::wstring& name) { return equals_ignoring_case(name, kBuiltInLanguage); }

// The name is put directly after the folder, so language_folder has to end with its separator.
// `path` is written only on success.
bool LanguageFilePath(const PlayerSettings* settings, std::wstring* path) {
    if (settings == nullptr || path == nullptr) return false;
    if (LeavesFolder(settings->SelLang)) return false;
    const std::wstring& folder = settings->language_folder;
    // Checked before the strings are joined. With a folder of 240 characters, a name of 15 gives
    // 255 and fits with ".ini" at 259; a name of 16 does not.
    if (folder.size() > kMaxPath || folder.size() + settings->SelLang.size() > kMaxPath) return false;
    std::wstring text = folder + settings->SelLang;
    if (text.size() + 4 > kMaxPath) return false;  // no room for ".ini"
    *path = text + L".ini";
    return true;
}

// The keys of the section are control names. The result of each set_node_text is ignored, so one
// key that fails does not stop the rest.
void ApplyTranslatedText(ui::fmx::Scene* scene, const IniDocument& document, const char* section) {
    const IniSection* keys = document.FindSection(section);
    if (keys == nullptr) return;
    for (const auto& [name, text] : *keys) ui::fmx::set_node_text(scene, name.c_str(), WithLineBreaks(text));
}

// A null scene is skipped, which lets LoadUiLanguage pass on windows that do not exist.
void ApplyTranslationSection(ui::fmx::Scene* scene, const char* section, const IniDocument& document) {
    if (scene == nullptr || section == nullptr) return;
    for (const char* suffix : kControlSuffixes) {
        ApplyTranslatedText(scene, document, (std::string(section) + suffix).c_str());
    }
    if (const IniSection* items = document.FindSection((std::string(section) + "_Menu").c_str())) {
        for (const auto& [name, text] : *items) ui::fmx::set_menu_item_text(scene, name.c_str(), text.c_str());
    }
}

// Stores the default name when SelLang is empty, so the settings name a language afterwards.
// Control texts are not reset; only those named in the file change.
void LoadUiLanguage(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* top_menu,
                    ui::fmx::Scene* bottom_menu, ui::fmx::Scene* setup, ui::fmx::Scene* colour_control,
                    ui::fmx::Scene* playlist, ui::fmx::Scene* subtitles_found) {
    if (settings == nullptr) return;
    if (settings->SelLang.empty()) settings->SelLang = services.DefaultLanguageName();
    // Titles and translations are cleared before the early returns. Otherwise the built-in
    // language, or one whose file cannot be read, would keep texts of the previous language.
    ResetLocalizedTitles(*settings);
    settings->translations.clear();
    if (IsBuiltInLanguage(settings->SelLang)) return;

    IniDocument document;
    if (!ReadLanguageFile(services, *settings, true, &document)) return;

    if (const IniSection* runtime = document.FindSection("Runtime")) {
        for (const auto& [key, text] : *runtime) settings->translations[key] = WithLineBreaks(text);
    }
    if (const IniSection* menu = document.FindSection("Screen_Menu")) {
        // The prefix keeps menu texts apart from Runtime texts with the same key, as both share
        // one map.
        for (const auto& [key, text] : *menu) settings->translations["Screen_Menu." + key] = text;
    }
    // These windows share the "Screen" sections, so a control name found in several of them gets
    // the same text in each.
    for (ui::fmx::Scene* scene : {top_menu, bottom_menu, colour_control, playlist, subtitles_found}) {
        ApplyTranslationSection(scene, "Screen", document);
    }
    ApplyTranslationSection(setup, "Setup", document);
    TakeTitles(document, *settings);
}

void ApplyUiLanguage(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* top_menu,
                     ui::fmx::Scene* bottom_menu, ui::fmx::Scene* setup, ui::fmx::Scene* colour_control,
                     ui::fmx::Scene* playlist, ui::fmx::Scene* subtitles_found) {
    LoadUiLanguage(services, settings, top_menu, bottom_menu, setup, colour_control, playlist, subtitles_found);
}

// Translates a single window and leaves the settings alone. True means the file was read, not that
// a text was found for this window.
bool TranslateScene(platform::SettingsServices& services, const PlayerSettings* settings, ui::fmx::Scene* scene,
                    const char* section) {
    if (settings == nullptr || scene == nullptr || section == nullptr) return false;
    if (IsBuiltInLanguage(settings->SelLang)) return false;
    IniDocument document;
    if (!ReadLanguageFile(services, *settings, false, &document)) return false;
    ApplyTranslationSection(scene, section, document);
    return true;
}

// Null settings count as a change. When the name equals SelLang apart from case, `changed` stays
// false and the codes stay empty.
UiLanguageChange PlanUiLanguageChange(platform::SettingsServices& services, const PlayerSettings* settings,
                                      const std::wstring& name, ui::fmx::Scene* setup) {
    UiLanguageChange change;
    change.name = name;
    if (settings != nullptr && equals_ignoring_case(name, settings->SelLang)) return change;
    change.changed = true;
    const std::wstring code = UiLanguageCode(name);
    change.subtitle_code = MatchLanguageCode(code, SubtitleLanguageCodes(services, setup));
    change.voiceover_code = MatchLanguageCode(code, VoiceoverLanguageCodes());
    return change;
}

// Stores the choice but loads no texts. An empty code means that no offered language matched, and
// the current one is kept.
void ApplyUiLanguageChange(PlayerSettings* settings, ui::fmx::Scene* setup, const UiLanguageChange& change,
                           bool also_content_languages) {
    if (settings == nullptr || !change.changed) return;
    settings->SelLang = change.name;
    if (!also_content_languages) return;
    if (!change.subtitle_code.empty()) {
        settings->CSubLang = change.subtitle_code;
        // The box has to follow the setting, because the next ReadServiceOptions takes the code
        // from the box and would bring the old one back.
        ui::fmx::select_combo_value(setup, "CSubLang", change.subtitle_code.c_str());
    }
    if (!change.voiceover_code.empty()) {
        settings->cVorizuLang = change.voiceover_code;
        ui::fmx::select_combo_value(setup, "cVorizuLang", change.voiceover_code.c_str());
    }
}

std::vector<std::wstring> OrderUiLanguageNames(const std::vector<std::wstring>& file_names) {
    // Seeded so that "polski.ini", in any letter case, adds no entry of its own.
    std::vector<std::wstring> seen = {L"polski"};
    std::vector<std::wstring> names;
    for (const std::wstring& file : file_names) {
        const size_t dot = file.rfind(L'.');
        // Wants a non-empty stem and an extension of exactly four characters with its dot:
        // "English.ini" has length 11 and its dot at 7. The last dot counts, so "a.b.ini" gives
        // "a.b".
        if (dot == std::wstring::npos || dot == 0 || file.size() - dot != 4) continue;
        if (!equals_ignoring_case(std::wstring_view(file).substr(dot), L".ini")) continue;
        std::wstring stem = file.substr(0, dot);
        std::wstring lower = platform::LowerCase(stem);
        // Names that differ only in case are one language, and the first spelling is kept.
        if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
        seen.push_back(std::move(lower));
        names.push_back(std::move(stem));
    }
    // Compares in lower case, so "english" stands between "Deutsch" and "French" instead of after
    // all capitalised names.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring la = platform::LowerCase(a);
        const std::wstring lb = platform::LowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    // Inserted after the sort so that it stays first; with no usable files it is the only entry.
    names.insert(names.begin(), kBuiltInLanguage);
    return names;
}

}  // namespace player::settings
