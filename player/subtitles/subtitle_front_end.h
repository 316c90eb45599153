#pragma once

// The subtitle operations the menus call. UI thread.
// Placeholders: the subtitle front end replaces every declaration here.

#include "player/subtitles/local_subtitle_candidate.h"

#include <cstddef>
#include <string>

struct render_context;

namespace player_core {
struct PlayerState;

// The window side of the subtitle front end. Placeholder: the subtitle host
// adapter gives it its operations.
class SubtitleHost {
public:
    virtual ~SubtitleHost() = default;
};

// Forgets the external subtitle file, keeps the track id and sets
// subtitles_off for "none". Placeholder.
void SetSubtitleTrackChoice(PlayerState& state, const std::string& track_id);
// The subtitle menu commands; each shows its own OSD texts. Placeholders.
void SearchOpenSubtitles(PlayerState& state, SubtitleHost& host);
void DownloadOpenSubtitlesResult(PlayerState& state, SubtitleHost& host, size_t index);
void DownloadNapiProjektSubtitles(PlayerState& state, SubtitleHost& host);
void UploadNapiProjektSubtitles(PlayerState& state, SubtitleHost& host, bool report);
}  // namespace player_core

// Makes a file of local_subtitles the active subtitle track. Placeholder.
bool SelectSubtitleFile(render_context* context, const player_core::LocalSubtitleCandidate& entry);
// The subtitle file dialog. Placeholder.
void ShowOpenSubtitleDialog(render_context* context);
