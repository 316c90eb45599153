#pragma once

#include <string>
#include <vector>

// The playlist kept between runs, the list panel, the radio loader and
// audio CDs, as the main window and the start-up call them. UI thread.

#include "player/media/playlist_controller.h"
#include "player/media/playlist_row.h"

#include <cstdint>
#include <string>
#include <vector>

struct render_context;

namespace player_core {
struct PlayerState;
}

// What the playlist loader thread posts with WM_PLAYER_PLAYLIST_LOADED.
struct PlaylistLoadResult {
    std::vector<player_core::PlaylistRow> rows;
    bool failed = false;       // a playlist file or URL could not be read
    int32_t mode = 0;          // 2 replace, 1 open one item, else append
    std::wstring single_path;  // modes 1 and 2: the job's one path
};

// What the audio-CD scan posts with WM_PLAYER_AUDIO_CD_TRACKS.
struct AudioCdScanResult {
    std::vector<player_core::PlaylistRow> rows;  // one per track
    bool drive_found = false;
};

// Writes the playlist as the default playlist file.
bool SavePlaylist(render_context* context);
// Opens a playlist row (skip_resume set).
bool PlayPlaylistRow(render_context* context, int row, bool add_to_history);


// A radio list load's result.
struct RadioResult {
    bool used_stale_cache = false;  // the download failed; the cached list was used
    int32_t status = 1;             // 0 ready, 3 main list download failed, 7 cancelled, ...
    std::vector<player_core::PlaylistRow> rows;
    std::wstring list_name;
    int32_t station = 0;
    int32_t last_update_day = -1;
    int64_t serial = 0;
};

// Reads the saved playlist into the state.
void RestorePlaylist(render_context* context);
// Brings the list panel in line with the rows.
void RefreshPlaylistPanel(render_context* context);
// Whether the disc of a "cdda:" location is in its drive.
bool IsAudioCdInDrive(const std::wstring& mrl);
// Every WM_DEVICECHANGE: an audio CD that went away.
void HandleAudioCdRemoval(render_context* context);
// Opens the file before the current one (the playlist or the folder).
void PlayPreviousFile(render_context* context);
// Loads the radio list named by RadioStationList and shows it; `selection`
// picks a station. Placeholder: the internet radio list replaces this.
void OpenRadio(render_context* context, const std::wstring& selection);

// The process-wide loader of the internet radio lists.
class RadioLoader {
public:
    // Sets the cancel flag and joins the worker.
    static void Cancel();
    // Moves the waiting result out; false when there is none.
    static bool TakeResult(RadioResult* out);
    // The worker's last step: the result waits for TakeResult.
    static void PublishResult(RadioResult result);
};

// Starts the audio-CD scan; false when it did not start. Placeholder: the
// audio CD replaces this.
bool StartAudioCdScan(render_context* context);
// Requests started, process-wide; a result of another serial is stale.
extern int64_t radio_list_serial;
