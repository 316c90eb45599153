#pragma once

// The subtitle operations the menus call. UI thread.
// Placeholders: the subtitle front end replaces every declaration here.

#include "player/subtitles/subtitle_host.h"

#include <cstddef>
#include <string>

struct render_context;

namespace player_core {
struct PlayerState;

// Forgets the external subtitle file, keeps the track id and sets
// subtitles_off for "none". Placeholder.
void SetSubtitleTrackChoice(PlayerState& state, const std::string& track_id);
// The subtitle menu commands; each shows its own OSD texts. Placeholders.
void SearchOpenSubtitles(PlayerState& state, SubtitleHost& host);
void DownloadOpenSubtitlesResult(PlayerState& state, SubtitleHost& host, size_t index);
void DownloadNapiProjektSubtitles(PlayerState& state, SubtitleHost& host);
void UploadNapiProjektSubtitles(PlayerState& state, SubtitleHost& host, bool report);
// The click on the subtitles-found notice: downloads, or saves and loads,
// the offered subtitles. Placeholder (body in menu_placeholders.cpp).
void AcceptFoundSubtitles(PlayerState& state, SubtitleHost& host);
}  // namespace player_core

// The subtitle file dialog. Placeholder.
void ShowOpenSubtitleDialog(render_context* context);
