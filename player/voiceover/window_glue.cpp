#include "player/voiceover/window_glue.h"

namespace vorizu_ai {

void SetOpenNarratedMovieCallback(OpenNarratedMovieCallback) {
    // Placeholder: the voice-over window glue replaces this.
}

void ShowNarratorVolume(render_context*) {
    // Placeholder: the voice-over window glue replaces this.
}

void RefreshPanel(render_context*) {
    // Placeholder: the voice-over window glue replaces this.
}

void ApplyQueuedUpdates(render_context*) {
    // Placeholder: the voice-over window glue replaces this.
}

void Shutdown(render_context*) {
    // Placeholder: the voice-over window glue replaces this.
}

bool UpdateForMovie(render_context*, bool) {
    // Placeholder: the voice-over window glue replaces this.
    return false;
}

void SeekNarrator(render_context*, int64_t) {
    // Placeholder: the voice-over window glue replaces this.
}

void SyncNarratorToMovie(render_context*) {
    // Placeholder: the voice-over window glue replaces this.
}

bool IsNarratorActive() {
    // Placeholder: the voice-over presenter's narration state replaces this.
    return false;
}

bool IsNarratorMuted() {
    // Placeholder: the voice-over presenter's narration state replaces this.
    return false;
}

void StopNarration(render_context*) {
    // Placeholder: the voice-over window glue replaces this.
}

void UpdateNarratorVolume(render_context*) {
    // Placeholder: the voice-over window glue replaces this.
}

void SetNarratorPaused(render_context*, bool) {
    // Placeholder: the voice-over window glue replaces this.
}

void HandleSettingsEvent(render_context*, const ui::fmx::InputEvent&) {
    // Placeholder: the voice-over settings tab replaces this.
}

void TickSettings(render_context*, bool) {
    // Placeholder: the voice-over settings tab replaces this.
}

}  // namespace vorizu_ai
