#pragma once

#include <string>
#include <vector>

// The playlist kept between runs, the list panel, the radio loader and
// audio CDs, as the main window and the start-up call them. UI thread.

struct render_context;

// Reads the saved playlist into the state.
void RestorePlaylist(render_context* context);
// Brings the list panel in line with the rows.
void RefreshPlaylistPanel(render_context* context);
// Every WM_DEVICECHANGE: an audio CD that went away.
void HandleAudioCdRemoval(render_context* context);

// The process-wide loader of the internet radio lists.
class RadioLoader {
public:
    // Sets the cancel flag and joins the worker.
    static void Cancel();
};

// Starts the playlist loader thread (mode 0 append, 1 open one item); false
// when it did not start. Placeholder: the playlist loader replaces this.
bool StartPlaylistLoader(render_context* context, const std::vector<std::wstring>& paths, bool recursive, int mode);
// Starts the audio-CD scan; false when it did not start. Placeholder: the
// audio CD replaces this.
bool StartAudioCdScan(render_context* context);
