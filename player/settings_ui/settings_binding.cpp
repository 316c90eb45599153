/*
 * Moves the settings between the ini-backed model and the dialogs. Loading reads the model, fills
 * the forms from it and applies the language; a first run then ends in a save, which reads the
 * filled forms back and creates the file. Saving runs the other way, from the forms into the model
 * and then to disk.
 */
#include "player/settings_ui/settings_binding.h"

#include "player/settings_ui/setup_binding.h"
#include "player/settings_ui/ui_language.h"

namespace player::settings {

bool LoadSettings(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* top_panel,
                  ui::fmx::Scene* bottom_panel, ui::fmx::Scene* setup, ui::fmx::Scene* colour_panel,
                  ui::fmx::Scene* playlist_panel, ui::fmx::Scene* subtitles_found_panel,
                  platform::SecretProtector* secrets) {
    const SettingsFileRead read = ReadSettingsModel(services, settings, secrets);
    if (read == SettingsFileRead::Failed) return false;
    if (read == SettingsFileRead::Missing) {
        // Has to come before the dialog is filled, which would otherwise show the languages from
        // before the derivation.
        DeriveFirstRunLanguages(services, *settings, SubtitleLanguageCodes(services, setup));
    }

    FillSetupDialog(services, settings, setup);
    if (read == SettingsFileRead::Read) FillColourSliders(settings, colour_panel);
    FillRepeatButton(settings, bottom_panel);
    // The user-interface language last, into all six scenes.
    LoadUiLanguage(services, settings, top_panel, bottom_panel, setup, colour_panel, playlist_panel,
                   subtitles_found_panel);
    // Failed has already returned above, so this gives true for a file that was read.
    if (read != SettingsFileRead::Missing) return read == SettingsFileRead::Read;
    if (setup == nullptr) return true;
    return SaveSettings(services, settings, setup, colour_panel, nullptr, 0, 0, false, secrets);
}

bool SaveSettings(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* setup,
                  ui::fmx::Scene* colour_panel, const wchar_t* media_path, int64_t position_ms, int64_t length_ms,
                  bool playing, platform::SecretProtector* secrets) {
    if (settings == nullptr) return false;
    // Paths already set are kept; only an empty settings_file triggers the setup.
    if (settings->settings_file.empty() && !InitSettingsPaths(services, settings)) return false;
    ReadSetupDialog(services, settings, setup);
    ReadColourSliders(settings, colour_panel);
    return WriteSettingsModel(services, settings, media_path, position_ms, length_ms, playing, secrets);
}

}  // namespace player::settings
