#pragma once

// The window side of the after-playback countdown.

struct render_context;

// Every status tick: the countdown's event at the shell clock's time,
// whatever its kind, goes to the window's PlaybackFlowServices. Null does
// nothing. UI thread.
void TickAfterPlaybackAction(render_context* context);
