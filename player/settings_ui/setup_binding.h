#pragma once

// The settings form's controls and the options they show. A null scene, or a
// control that is missing or of another kind, leaves the option or the
// control as it is. UI thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace player::platform {
class SettingsServices;
}

namespace ui::fmx {
struct Scene;
}

namespace player::settings {

struct PlayerSettings;

// One subtitle language the settings form offers.
struct SubtitleLanguageEntry {
    std::wstring name;          // display name
    std::wstring code;          // stored in CSubLang
    int32_t image_index = -1;   // its flag in the image list "ImageFlag", or -1
};

// Fills every control of the settings form from the settings.
void FillSetupDialog(platform::SettingsServices& services, const PlayerSettings* settings, ui::fmx::Scene* setup);

// Reads the general check boxes, the snapshot place and the seek step;
// returns SkipBackTime (0 for null settings).
int32_t ReadGeneralOptions(PlayerSettings* settings, ui::fmx::Scene* setup);

// Reads the subtitle service switches, the OpenSubtitles account and the two
// language boxes (as codes, also without a scene), and shows or hides the
// Polish-only service groups.
void ReadServiceOptions(PlayerSettings* settings, ui::fmx::Scene* setup, bool polish);

// Everything the settings save takes from the form, in its order: the
// general and service options, then the remaining controls.
void ReadSetupDialog(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* setup);

// The colour panel's sliders from and into Brightness, Contrast, Saturation.
void FillColourSliders(const PlayerSettings* settings, ui::fmx::Scene* colour_panel);
void ReadColourSliders(PlayerSettings* settings, ui::fmx::Scene* colour_panel);

// The bottom panel's repeat button shows repeat1 and repeat2.
void FillRepeatButton(const PlayerSettings* settings, ui::fmx::Scene* bottom_panel);

// What a language box stands for: its value or text when not empty;
// otherwise the control's text when the control exists, else `fallback`.
std::wstring ReadComboText(ui::fmx::Scene* scene, const char* name, const std::wstring& fallback);

// The code a language box text stands for: the code in parentheses, else
// the code of the voice-over label (ignoring case), else the text itself.
std::wstring LanguageCodeFromLabel(const std::wstring& label);

// "GSubNapisy24" and "GSubNapi" are shown when `polish` is set or SelLang,
// CSubLang or cVorizuLang is Polish; hidden otherwise.
void UpdatePolishServiceGroups(const PlayerSettings* settings, ui::fmx::Scene* scene, bool polish);

// The languages named by the form's flag list, by display name; the 22
// voice-over languages without flags when the scene is null, has no flag
// list or none of its names is a known language.
std::vector<SubtitleLanguageEntry> SubtitleLanguageEntries(platform::SettingsServices& services,
                                                           ui::fmx::Scene* setup);

// The codes of SubtitleLanguageEntries, in its order.
std::vector<std::wstring> SubtitleLanguageCodes(platform::SettingsServices& services, ui::fmx::Scene* setup);

}  // namespace player::settings
