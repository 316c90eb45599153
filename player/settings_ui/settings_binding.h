#pragma once

// Loading and saving the settings with the forms: the model half
// (player_settings.h) composed with the form binding (setup_binding.h) and
// the user-interface language (ui_language.h). UI thread.

#include "player/platform/player_settings.h"

#include <cstdint>

namespace ui::fmx {
struct Scene;
}

namespace player::settings {

// Reads SettingsX.ini into the model and brings the given scenes (each may
// be null) in line with it, the user-interface language last. Without the
// file (first run) the UI, subtitle and voice-over languages come from the
// system locale, and the file is created when a setup scene is passed. A
// file that exists but cannot be read changes nothing and gives false. The
// secrets are unprotected with `secrets`, or DefaultSecretProtector when
// null.
bool LoadSettings(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* top_panel,
                  ui::fmx::Scene* bottom_panel, ui::fmx::Scene* setup, ui::fmx::Scene* colour_panel,
                  ui::fmx::Scene* playlist_panel, ui::fmx::Scene* subtitles_found_panel,
                  platform::SecretProtector* secrets = nullptr);

// Reads the setup and colour scenes (each may be null) into the model and
// writes it (WriteSettingsModel). True when SettingsX.ini was written.
bool SaveSettings(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* setup,
                  ui::fmx::Scene* colour_panel, const wchar_t* media_path, int64_t position_ms, int64_t length_ms,
                  bool playing, platform::SecretProtector* secrets = nullptr);

}  // namespace player::settings
