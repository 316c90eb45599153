#pragma once

// The context-menu builder: completes a menu copied from a form right
// before it is shown. It removes the Polish-only services when they are
// off, refreshes the track and audio-output lists, adds the dynamic entries
// (subtitle files, OpenSubtitles results, tracks, outputs, recent files,
// languages, visualisations) and sets the fixed entries' flags from the
// player's state. Entries a menu lacks are skipped. UI thread only.
//
// Outlasting the menu: the refreshed track and device lists, FilterAudioOut
// set to the default output's name when no output id is saved, and the
// recent-file list without its dead entries.

#include "player/commands/audio_output_options.h"
#include "player/commands/menu_model.h"
#include "player/platform/player_settings.h"

#include <string>
#include <vector>

struct render_context;

// Completes `menu` in place; null leaves it unchanged.
void PrepareContextMenu(render_context* player, PopupMenu& menu);

// The check marks of the view, option and after-playback entries.
void ApplyMenuCheckMarks(std::vector<MenuItem>& items, const render_context& player);

// Passthrough and headphone entries: enabled by the output's capability,
// checked when the setting is also on.
void ApplyAudioCheckMarks(std::vector<MenuItem>& items, const player::settings::PlayerSettings& settings,
                          AudioOutputCapabilities capabilities);

// The texts of the entries a sound menu gets when it lacks them.
struct SoundMenuLabels {
    std::wstring visualizations;      // the "MVisPlugins" submenu
    std::wstring visualizations_off;  // its "MVisualPluginOff" entry
    std::wstring narrator;            // "MNarrator"
};

// The visualisation submenu and the narrator entry for the first top-level
// "MSoundMode" submenu and for the top level of "PopupMenuAudioTrack".
void EnsureSoundMenuExtras(std::vector<MenuItem>& items, const PopupMenu& menu, const SoundMenuLabels& labels);
// In the direct entries of `list`: "MVisPlugins" before "MNarrator" (or at
// the end) and "MNarrator" at the end, each when missing.
void EnsureVisualizationAndNarratorItems(const SoundMenuLabels& labels, std::vector<MenuItem>& list);

// The download link of the OpenSubtitles result the shown subtitle file
// came from; empty when subtitles are off or nothing is recorded.
std::wstring CurrentOpenSubtitlesLink(const render_context& player);
