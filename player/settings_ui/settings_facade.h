#pragma once

// The settings functions as the rest of the player calls them: each passes
// the one process-wide Windows settings services object and forwards the
// other arguments and the result unchanged. UI thread, like the functions
// they forward to.

#include "player/platform/localized_text.h"
#include "player/platform/player_settings.h"
#include "player/platform/resume_positions.h"
#include "player/platform/settings_services.h"
#include "player/settings_ui/settings_binding.h"
#include "player/settings_ui/setup_binding.h"
#include "player/settings_ui/ui_language.h"

#include <cstdint>
#include <string>
#include <vector>

#include "player/platform/windows_settings_services.h"  // SettingsServicesInstance

bool InitSettingsPaths(player::settings::PlayerSettings* settings);
bool LoadSettings(player::settings::PlayerSettings* settings, ui::fmx::Scene* top_panel, ui::fmx::Scene* bottom_panel,
                  ui::fmx::Scene* setup, ui::fmx::Scene* colour_panel, ui::fmx::Scene* playlist_panel,
                  ui::fmx::Scene* subtitles_found_panel);
bool SaveSettings(player::settings::PlayerSettings* settings, ui::fmx::Scene* setup, ui::fmx::Scene* colour_panel,
                  const wchar_t* media_path, int64_t position_ms, int64_t length_ms, bool playing);
bool GetResumePosition(const player::settings::PlayerSettings* settings, const wchar_t* media_path,
                       int64_t* position_ms);
bool SavePlaybackHistory(const player::settings::PlayerSettings* settings);
player::settings::UiLanguageChange PlanUiLanguageChange(const player::settings::PlayerSettings* settings,
                                                        const std::wstring& name, ui::fmx::Scene* setup);
void ApplyUiLanguage(player::settings::PlayerSettings* settings, ui::fmx::Scene* top_menu, ui::fmx::Scene* bottom_menu,
                     ui::fmx::Scene* setup, ui::fmx::Scene* colour_control, ui::fmx::Scene* playlist,
                     ui::fmx::Scene* subtitles_found);
bool TranslateScene(const player::settings::PlayerSettings* settings, ui::fmx::Scene* scene, const char* section);

// The same functions where no services are needed.
using player::settings::LocalizedFormat;
using player::settings::LocalizedText;
using player::settings::ReadGeneralOptions;
using player::settings::UseSingleInstance;

// The language menu's names: the ".ini" files of the language folder
// (directories skipped) in the order of OrderUiLanguageNames; "Polski" alone
// for null settings or a folder that cannot be listed.
std::vector<std::wstring> ListUiLanguages(const player::settings::PlayerSettings* settings);
