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
