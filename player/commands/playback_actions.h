#pragma once

// The playback, video and snapshot actions as the shell calls them. UI
// thread.

struct render_context;

// Opens the next playlist row; with `from_playing_row` only the row after
// the one being played counts. True when a row was opened.
bool PlayNextPlaylistRow(render_context* context, bool from_playing_row);

// Placeholder: the window-side playback actions replace these (bodies in
// player/app/input_placeholders.cpp).
void StopAndRefresh(render_context* context);
void PanVideo(render_context* context, int dx, int dy);
void ZoomVideo(render_context* context, int step);
void CycleAspectRatio(render_context* context);
void TakeSnapshot(render_context* context);
void ToggleRepeatFragment(render_context* context);
// The new target time, or -1.
long long SeekRelativeMs(render_context* context, int delta_ms, long long base_ms);
double GetSkipSeconds(render_context* context);
void ChangeBrightness(render_context* context, double delta);
