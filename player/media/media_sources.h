#pragma once

#include <string>
#include <vector>

// The playlist kept between runs, the list panel, the radio loader and
// audio CDs, as the main window and the start-up call them. UI thread.

#include "player/media/playlist_controller.h"
#include "player/media/playlist_row.h"
#include "player/media/radio_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct render_context;
struct libvlc_instance_t;

namespace player_core {
class AudioCdDrives;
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


using RadioResult = player_core::RadioResult;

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
// picks a station ("list|station" or "station").
void OpenRadio(render_context* context, const std::wstring& selection);

// The process-wide loader of the internet radio lists: one worker at a
// time. Start, TakeResult and Cancel run on the UI thread, Run on the
// worker; Shutdown at process exit.
class RadioLoader {
public:
    // False while a load runs or when the thread cannot be created.
    static bool Start(player_core::RadioRequest request, std::function<void()> done);
    // Sets the cancel flag and joins the worker.
    static void Cancel();
    // Cancel, and frees the stored result.
    static void Shutdown();
    // Moves the waiting result out; false when there is none.
    static bool TakeResult(RadioResult* out);
    // The worker's last step: the result waits for TakeResult.
    static void PublishResult(RadioResult result);
    // Tests: the services the worker loads with (null: the Windows ones).
    static void SetServicesForTesting(player_core::RadioServices* services);
};

// Creates the process-wide loader on first use.
void EnsureRadioListState();

// Starts the audio-CD scan on a thread of its own, which posts an
// AudioCdScanResult to the main window; false when it did not start (or one
// runs). UI thread.
bool StartAudioCdScan(render_context* context);
// The scan's work: the tracks of the first CD drive whose disc libVLC lists.
AudioCdScanResult ScanAudioCdDrives(player_core::AudioCdDrives& drives, libvlc_instance_t* instance,
                                    const std::wstring& track_label);
// Tests: the drives the scan and the disc test look at (null: the system's).
void SetAudioCdDrivesForTesting(player_core::AudioCdDrives* drives);
// Requests started, process-wide; a result of another serial is stale.
extern int64_t radio_list_serial;
