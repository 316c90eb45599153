#include "player/commands/audio_output_actions.h"

// Placeholder: the audio output actions replace these three.
bool IsSpdifPassthroughActive(render_context*) { return false; }
bool IsHdmiPassthroughActive(render_context*) { return false; }
void ShowNoVolumeControl(render_context*) {}
