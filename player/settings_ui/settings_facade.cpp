/*
 * Callers get the settings functions here without holding a services object: the wrappers fetch it
 * with SettingsServicesInstance() on each call, cache nothing and do not check their pointers
 * themselves. ListUiLanguages works differently, as it reads the language folder directly through
 * Win32 and leaves filtering and ordering to settings::OrderUiLanguageNames. It relies on the
 * language_folder field, which InitSettingsPaths sets up, so that call belongs first.
 */
#include "player/settings_ui/settings_facade.h"

#include "player/platform/windows_settings_services.h"

#include <windows.h>

namespace {

namespace settings = player::settings;
using player::platform::SettingsServicesInstance;

}  // namespace

bool InitSettingsPaths(settings::PlayerSettings* settings) {
    // Name lookup before :: considers only namespaces and types, so this is the namespace alias
    // even though the parameter has the same name.
    return settings::InitSettingsPaths(SettingsServicesInstance(), settings);
}

bool LoadSettings(settings::PlayerSettings* settings, ui::fmx::Scene* top_panel, ui::fmx::Scene* bottom_panel,
                  ui::fmx::Scene* setup, ui::fmx::Scene* colour_panel, ui::fmx::Scene* playlist_panel,
                  ui::fmx::Scene* subtitles_found_panel) {
    return settings::LoadSettings(SettingsServicesInstance(), settings, top_panel, bottom_panel, setup, colour_panel,
                                  playlist_panel, subtitles_found_panel);
}

bool SaveSettings(settings::PlayerSettings* settings, ui::fmx::Scene* setup, ui::fmx::Scene* colour_panel,
                  const wchar_t* media_path, int64_t position_ms, int64_t length_ms, bool playing) {
    return settings::SaveSettings(SettingsServicesInstance(), settings, setup, colour_panel, media_path, position_ms,
                                  length_ms, playing);
}

bool GetResumePosition(const settings::PlayerSettings* settings, const wchar_t* media_path, int64_t* position_ms) {
    return settings::GetResumePosition(SettingsServicesInstance(), settings, media_path, position_ms);
}

bool SavePlaybackHistory(const settings::PlayerSettings* settings) {
    return settings::SavePlaybackHistory(SettingsServicesInstance(), settings);
}

settings::UiLanguageChange PlanUiLanguageChange(const settings::PlayerSettings* settings, const std::wstring& name,
                                                ui::fmx::Scene* setup) {
    return settings::PlanUiLanguageChange(SettingsServicesInstance(), settings, name, setup);
}

void ApplyUiLanguage(settings::PlayerSettings* settings, ui::fmx::Scene* top_menu, ui::fmx::Scene* bottom_menu,
                     ui::fmx::Scene* setup, ui::fmx::Scene* colour_control, ui::fmx::Scene* playlist,
                     ui::fmx::Scene* subtitles_found) {
    settings::ApplyUiLanguage(SettingsServicesInstance(), settings, top_menu, bottom_menu, setup, colour_control,
                              playlist, subtitles_found);
}

bool TranslateScene(const settings::PlayerSettings* settings, ui::fmx::Scene* scene, const char* section) {
    return settings::TranslateScene(SettingsServicesInstance(), settings, scene, section);
}

std::vector<std::wstring> ListUiLanguages(const settings::PlayerSettings* settings) {
    std::vector<std::wstring> files;
    // An empty folder must be skipped, because the pattern would then be a bare "*" and list the
    // current directory.
    if (settings != nullptr && !settings->language_folder.empty()) {
        WIN32_FIND_DATAW found;
        // The folder has to end in a separator, since none is added: "C:\lang\" gives "C:\lang\*",
        // while "C:\lang" would match its siblings whose names begin with "lang".
        HANDLE search = FindFirstFileExW((settings->language_folder + L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
        if (search != INVALID_HANDLE_VALUE) {
            // The first entry is already in found when the search opens, so it is handled before
            // FindNextFileW overwrites it.
            do {
                // OrderUiLanguageNames keeps only the ".ini" files.
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files.push_back(found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    // Null settings, an empty folder and a failed search all arrive here with an empty list.
    return settings::OrderUiLanguageNames(files);
}
