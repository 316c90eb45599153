// Stand-ins for calls into code the menu commands need from other parts of
// the player, each marked with what replaces it.

#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_geometry.h"
#include "player/commands/audio_output_options.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/platform/localized_text.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_front_end.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/voiceover/window_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Placeholder: the side panels replace this.
void ToggleSidePanel(render_context* /*context*/, SidePanel /*panel*/) {}

// Placeholder: the side panels replace this.
void SyncPlaylistPanel(render_context* /*context*/) {}

namespace vorizu_ai {
// Placeholder: the voice-over window glue replaces this; no narration
// starts yet.
bool ToggleNarrator(render_context* /*context*/) { return true; }
}  // namespace vorizu_ai

// Placeholder: the audio CD replaces this.
bool StartAudioCdScan(render_context* /*context*/) { return false; }

namespace player_core {
// Placeholder: the subtitle front end replaces this.
void SetSubtitleTrackChoice(PlayerState& state, const std::string& track_id) {
    state.subtitle_file.clear();
    state.subtitle_track_name = track_id;
    if (track_id == "none") state.subtitles_off = 1;
}
// Placeholders: the subtitle front end replaces these.
void SearchOpenSubtitles(PlayerState& /*state*/, SubtitleHost& /*host*/) {}
void DownloadOpenSubtitlesResult(PlayerState& /*state*/, SubtitleHost& /*host*/, size_t /*index*/) {}
void DownloadNapiProjektSubtitles(PlayerState& /*state*/, SubtitleHost& /*host*/) {}
void UploadNapiProjektSubtitles(PlayerState& /*state*/, SubtitleHost& /*host*/, bool /*report*/) {}

}  // namespace player_core

// Placeholder: the subtitle front end replaces this.
void ShowOpenSubtitleDialog(render_context* /*context*/) {}
