#pragma once

// The playlist kept between runs, the list panel, the radio loader and
// audio CDs, as the main window and the start-up call them. UI thread.

#include <string>

struct render_context;

// Reads the saved playlist into the state.
void RestorePlaylist(render_context* context);
// Brings the list panel in line with the rows.
void RefreshPlaylistPanel(render_context* context);
// Whether the disc of a "cdda:" location is in its drive.
bool IsAudioCdInDrive(const std::wstring& mrl);
// Every WM_DEVICECHANGE: an audio CD that went away.
void HandleAudioCdRemoval(render_context* context);

// The process-wide loader of the internet radio lists.
class RadioLoader {
public:
    // Sets the cancel flag and joins the worker.
    static void Cancel();
};
