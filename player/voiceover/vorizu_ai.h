#pragma once

// The AI voice-over's window glue.

namespace vorizu_ai {

// The narration player is playing or paused; it is muted. UI thread.
// Placeholders: false; replaced by the presenter's narration state.
bool IsNarratorActive();
bool IsNarratorMuted();

}  // namespace vorizu_ai
