#pragma once

// The settings form's controls and the options they show. UI thread only.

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

// The languages named by the form's flag list, by display name; the 22
// voice-over languages without flags when the scene is null, has no flag
// list or none of its names is a known language.
std::vector<SubtitleLanguageEntry> SubtitleLanguageEntries(platform::SettingsServices& services,
                                                           ui::fmx::Scene* setup);

// The codes of SubtitleLanguageEntries, in its order.
std::vector<std::wstring> SubtitleLanguageCodes(platform::SettingsServices& services, ui::fmx::Scene* setup);

// The code a language box text stands for: the code in parentheses, else
// the code of the voice-over label (ignoring case), else the text itself.
std::wstring LanguageCodeFromLabel(const std::wstring& label);

}  // namespace player::settings
