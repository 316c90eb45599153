#pragma once

// The AI voice-over as the shell reaches it. UI thread.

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
// Stops the narration player.
void StopNarration(render_context* context);
// Writes the narration volume into the volume panel's "SliderVolumeAI".
void ShowNarratorVolume(render_context* context);
// Re-applies the narration volume after the film volume changed.
void UpdateNarratorVolume(render_context* context);
// Pauses or resumes the narration with the film.
void SetNarratorPaused(render_context* context, bool paused);
// The settings window's voice-over tab: every form event, seen first.
void HandleSettingsEvent(render_context* context, const ui::fmx::InputEvent& event);
// The settings window's periodic refresh while shown (`visible`) or its end.
void TickSettings(render_context* context, bool visible);

}  // namespace vorizu_ai

namespace vorizu_ai {
// Toggles the narration's mute or starts it; true when none can start.
// Placeholder: the voice-over window glue replaces this.
bool ToggleNarrator(render_context* context);
// Starts fetching the narration the service holds for the open film; true
// when there is none. Placeholder: the voice-over window glue replaces this.
bool DownloadOwnedNarration(render_context* context);
// The narration volume from the volume panel's slider (0..200).
// Placeholder: the voice-over window glue replaces this.
void SetNarratorVolume(render_context* context, int slider);
}  // namespace vorizu_ai
