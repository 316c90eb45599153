#pragma once

// The playback, video and snapshot actions as the shell calls them. UI
// thread.

struct render_context;

// Opens the next playlist row; with `from_playing_row` only the row after
// the one being played counts. True when a row was opened.
bool PlayNextPlaylistRow(render_context* context, bool from_playing_row);
