#pragma once

// User-interface languages. The built-in language "Polski" has no file;
// every other language is a translation file "<name>.ini" in the language
// folder, read into the translations and the titles of the settings and
// applied to the open scenes by control name. UI thread only; the language
// change runs under the overlay lock, taken by the caller.

#include <string>
#include <vector>

namespace player::platform {
class SettingsServices;
}

namespace ui::fmx {
struct Scene;
}

namespace player::settings {

struct IniDocument;
struct PlayerSettings;

inline constexpr wchar_t kBuiltInLanguage[] = L"Polski";

// What choosing a language would change.
struct UiLanguageChange {
    std::wstring name;            // the language chosen
    std::wstring subtitle_code;   // matching subtitle language; empty: none
    std::wstring voiceover_code;  // matching voice-over language; empty: none
    bool changed = false;         // the name differs from SelLang
};

// "Polski" in any letter case.
bool IsBuiltInLanguage(const std::wstring& name);

// Makes SelLang (the system's default language when empty) the active
// language: the titles become Polish and the translations empty, then, for
// a language with a readable file, the file's runtime texts, menu texts and
// titles are taken and its "Screen" sections applied to the top menu,
// bottom menu, colour control, playlist and subtitles-found scenes and its
// "Setup" sections to the settings form. Null scenes are skipped; null
// settings do nothing.
void LoadUiLanguage(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* top_menu,
                    ui::fmx::Scene* bottom_menu, ui::fmx::Scene* setup, ui::fmx::Scene* colour_control,
                    ui::fmx::Scene* playlist, ui::fmx::Scene* subtitles_found);

// The same, under the name the language change uses.
void ApplyUiLanguage(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* top_menu,
                     ui::fmx::Scene* bottom_menu, ui::fmx::Scene* setup, ui::fmx::Scene* colour_control,
                     ui::fmx::Scene* playlist, ui::fmx::Scene* subtitles_found);

// Applies the sections of scene section `section` ("Screen", "OpenURL",
// "Password") of the active language file, read anew, to one scene. True
// when a file was read and applied; false for null arguments, the built-in
// language or a file that cannot be read.
bool TranslateScene(platform::SettingsServices& services, const PlayerSettings* settings, ui::fmx::Scene* scene,
                    const char* section);

// language_folder + SelLang + ".ini", at most 259 characters. False when it
// does not fit, and for a SelLang that could leave the folder (one holding
// "\", "/", ":" or being ".."), which therefore has no file.
bool LanguageFilePath(const PlayerSettings* settings, std::wstring* path);

// The control sections S_Button, S_Label, S_Text, S_CheckBox, S_GroupBox and
// S_TabSheet, in this order, then the menu items of S_Menu.
void ApplyTranslationSection(ui::fmx::Scene* scene, const char* section, const IniDocument& document);

// Every key of the section as a control name, its value (with "|" as line
// breaks) as the control's text.
void ApplyTranslatedText(ui::fmx::Scene* scene, const IniDocument& document, const char* section);

// The change to `name`: unchanged when it equals SelLang ignoring case;
// otherwise with the subtitle language that the settings form offers and
// the voice-over language that match the language's code.
UiLanguageChange PlanUiLanguageChange(platform::SettingsServices& services, const PlayerSettings* settings,
                                      const std::wstring& name, ui::fmx::Scene* setup);

// Makes a planned change: SelLang, and with `also_content_languages` the
// non-empty codes into CSubLang and cVorizuLang and the settings form's
// boxes of the same names.
void ApplyUiLanguageChange(PlayerSettings* settings, ui::fmx::Scene* setup, const UiLanguageChange& change,
                           bool also_content_languages);

// The language menu's entries from the file names of the language folder:
// "Polski", then the stems of the ".ini" files (extension in any letter
// case), one per name ignoring case and none for Polski, sorted ignoring
// case.
std::vector<std::wstring> OrderUiLanguageNames(const std::vector<std::wstring>& file_names);

}  // namespace player::settings
