#pragma once

// The AI voice-over as the shell reaches it: each call binds the one
// presenter to the player state and forwards. UI thread.

#include "ui/fmx/mouse_input.h"

#include <cstdint>
#include <string>

struct render_context;

namespace vorizu_ai {

using OpenNarratedMovieCallback = bool (*)(render_context* context, const std::wstring& path, int64_t time_ms);

void SetOpenNarratedMovieCallback(OpenNarratedMovieCallback callback);
void RefreshPanel(render_context* context);
void ApplyQueuedUpdates(render_context* context);
void Shutdown(render_context* context);
// The per-tick update for the movie; true: show the voice-over notice.
bool UpdateForMovie(render_context* context, bool subtitles_notice_shown);
void SeekNarrator(render_context* context, int64_t time_ms);
// After a seek to an unknown time.
void SyncNarratorToMovie(render_context* context);
// The narration player is playing or paused; it is muted.
bool IsNarratorActive();
bool IsNarratorMuted();
// The narration player's time in ms; -1 without one.
int64_t NarratorTimeMs();
// Stops the narration player.
void StopNarration(render_context* context);
// Writes the narration volume into the volume panel's "SliderVolumeAI".
// The caller (the overlay refresh) holds overlay_lock exclusively.
void ShowNarratorVolume(render_context* context);
// Re-applies the narration volume after the film volume changed.
void UpdateNarratorVolume(render_context* context);
// Pauses or resumes the narration with the film.
void SetNarratorPaused(render_context* context, bool paused);
// The settings window's voice-over tab: every form event, seen first.
void HandleSettingsEvent(render_context* context, const ui::fmx::InputEvent& event);
// The settings window's periodic refresh while shown (`visible`) or its end.
void TickSettings(render_context* context, bool visible);
// The narrator slider "SliderVolumeAI" of the volume panel moved.
void SetNarratorVolume(render_context* context, int slider_value);
// The voice-over notice was clicked; true: nothing to download, open the
// settings window on "TabDadoriZI".
bool DownloadOwnedNarration(render_context* context);
// The narrator menu item: mutes or unmutes the narrator, or downloads the
// owned narration; true when there is none, so the settings window opens on
// "TabDadoriZI".
bool ToggleNarrator(render_context* context);

}  // namespace vorizu_ai
