#pragma once

// The audio output options and actions as the shell calls them. UI thread.

struct render_context;

// AudioSPDIF is on and the output supports S/PDIF.
bool IsSpdifPassthroughActive(render_context* context);
// AudioHDMIPassthrough is on, the output supports HDMI and S/PDIF
// passthrough is not active.
bool IsHdmiPassthroughActive(render_context* context);
// The OSD text that names the active passthrough and says the volume
// cannot change.
void ShowNoVolumeControl(render_context* context);
// Placeholder: the audio output actions replace these (bodies in
// player/app/input_placeholders.cpp). Feedback 0 full screen, 1 windowed,
// 2 zoom in, 3 zoom out, 4 muted, 5 sound on.
void ToggleMute(render_context* context);
void ShowFeedback(render_context* context, int feedback);
