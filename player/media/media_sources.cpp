/*
 * Scans the CD drives for an audio disc on a background thread, resets the player when that disc
 * is gone, and opens playlist rows. StartAudioCdScan raises the running flag and hands a job with
 * its own libVLC reference to the thread. The thread collects the rows with ScanAudioCdDrives and
 * posts a heap-allocated result to the main window. The receiver of that message owns the result
 * and clears the flag, which until then keeps a second scan from starting.
 */
#include "player/media/media_sources.h"

#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_messages.h"
#include "player/app/windows_file_adapters.h"
#include "player/media/audio_cd.h"
#include "player/media/open_media.h"
#include "player/media/playlist_controller.h"
#include "player/platform/localized_text.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/player_state.h"
#include "player/state/render_context.h"
#include "player/voiceover/window_glue.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

using player::platform::ExclusiveSrwLock;

namespace {

constexpr unsigned kAudioCdNoticeMs = 2200;
// Passed to ListSubitems for each CD drive tried, so the waits of several drives can add up.
constexpr int kAudioCdListTimeoutMs = 10000;

// Set by tests on the UI thread before a scan starts; read there only.
player_core::AudioCdDrives* drives_for_testing = nullptr;

// Resolved when a scan starts. The thread keeps the pointer, so a test's drives must outlive the
// scan they were set for.
player_core::AudioCdDrives& ActiveAudioCdDrives() {
    return drives_for_testing != nullptr ? *drives_for_testing : WindowsAudioCdDrives();
}

// Owned and freed by the scan thread.
struct AudioCdScanJob {
    // Everything the thread needs is copied in here before it starts, so it never reads
    // render_context while the UI thread changes it.
    HWND notify_window = nullptr;
    libvlc_instance_t* instance = nullptr;  // retained for the thread, released by it
    std::wstring track_label;
    player_core::AudioCdDrives* drives = nullptr;
};

DWORD WINAPI AudioCdScanThread(LPVOID parameter) {
    // Taken over first, so the job is freed however the function ends.
    std::unique_ptr<AudioCdScanJob> job(static_cast<AudioCdScanJob*>(parameter));
    AudioCdScanResult* result = nullptr;
    try {
        result = new AudioCdScanResult(ScanAudioCdDrives(*job->drives, job->instance, job->track_label));
    } catch (...) {
        delete result;
        // An exception must not leave a thread function. The pointer is still null if the scan
        // threw, and the new object is a default one without rows. Should that allocation fail
        // too, the result stays null, so the message's receiver has to accept a null lParam.
        result = new (std::nothrow) AudioCdScanResult;
    }
    // Released before posting, so by the time the window sees the message this thread is done with
    // libVLC. If the post fails nobody else will own the result, and it is deleted here.
    libvlc_release(job->instance);
    // Posted even without a result (out of memory): the handler clears the
    // running flag.
    if (!PostMessageW(job->notify_window, WM_PLAYER_AUDIO_CD_TRACKS, 0, reinterpret_cast<LPARAM>(result))) delete result;
    return 0;
}

void ShowAudioCdText(render_context* context, const char* key, const wchar_t* polish) {
    ShowOsdText(context, LocalizedText(&context->settings, key, polish), kAudioCdNoticeMs);
}

}  // namespace

void SetAudioCdDrivesForTesting(player_core::AudioCdDrives* drives) { drives_for_testing = drives; }

// Tries the drives from A to Z and stops at the first that lists tracks. An empty result with
// drive_found set means there is a CD drive but nothing could be listed from it.
AudioCdScanResult ScanAudioCdDrives(player_core::AudioCdDrives& drives, libvlc_instance_t* instance,
                                    const std::wstring& track_label) {
    AudioCdScanResult result;
    const uint32_t mask = drives.LogicalDrives();
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        // Bit 0 is A, so D is tested with 1 << 3 = 8. Letters not present are skipped without
        // asking for their type.
        if ((mask & (1u << (letter - L'A'))) == 0) continue;
        if (!drives.IsCdDrive(std::wstring(1, letter) + L":\\")) continue;
        result.drive_found = true;
        const std::wstring mrl = std::wstring(L"cdda:///") + letter + L":";
        std::vector<vlc_lib::MediaItemInfo> items;
        // A failed listing and an empty one are treated alike: the next drive gets its turn.
        if (!vlc_lib::ListSubitems(instance, mrl, &items, kAudioCdListTimeoutMs) || items.empty()) continue;
        result.rows.reserve(items.size());
        for (const vlc_lib::MediaItemInfo& item : items) {
            player_core::PlaylistRow row;
            const uint32_t index = static_cast<uint32_t>(item.index);
            row.title = player_core::AudioCdTrackTitle(index, item.artist, item.title, track_label);
            row.path = mrl + L"@" + std::to_wstring(index);
            result.rows.push_back(std::move(row));
        }
        break;
    }
    return result;
}

// Returns true only when a thread is running. The checks come before the retain and the flag, so a
// refused call changes nothing and shows no text.
bool StartAudioCdScan(render_context* context) {
    if (context == nullptr || context->audio_cd_scan_running != 0 || context->vlc_instance == nullptr) return false;
    const HWND window = context->main_hwnd.load();
    if (window == nullptr) return false;
    auto job = std::make_unique<AudioCdScanJob>();
    job->notify_window = window;
    job->track_label = LocalizedText(&context->settings, "TrackLabel", L"Utwór");
    job->drives = &ActiveAudioCdDrives();
    job->instance = libvlc_retain(context->vlc_instance);
    if (job->instance == nullptr) return false;
    // Raised before the thread exists; set afterwards, it could overwrite the 0 written by the
    // handler of a very quick result and block all later scans.
    context->audio_cd_scan_running = 1;
    libvlc_instance_t* instance = job->instance;
    const HANDLE thread = CreateThread(nullptr, 0, &AudioCdScanThread, job.get(), 0, nullptr);
    if (thread == nullptr) {
        // Undoes the two steps above by hand. The job itself is still owned by the unique_ptr and
        // frees itself, but its destructor doesn't release the libVLC reference.
        context->audio_cd_scan_running = 0;
        libvlc_release(instance);
        return false;
    }
    // The thread may already have deleted the job by now. That is fine, as release() only drops
    // the pointer and doesn't read the object.
    job.release();  // the thread owns it now
    // Closing the handle doesn't stop the thread; its end is learned from the posted message, not
    // by waiting.
    CloseHandle(thread);
    ShowAudioCdText(context, "AudioCdReading", L"Odczytywanie płyty Audio CD...");
    return true;
}

bool IsAudioCdInDrive(const std::wstring& mrl) { return player_core::IsAudioCdInDrive(ActiveAudioCdDrives(), mrl); }

// Does nothing unless an audio CD is in use and its disc can no longer be found. The CD comes from
// the path now open or, failing that, from the first CD row of the playlist.
void HandleAudioCdRemoval(render_context* context) {
    if (context == nullptr) return;
    std::wstring mrl;
    if (player_core::IsAudioCdMrl(context->current_path)) {
        mrl = context->current_path;
    } else {
        for (const player_core::PlaylistRow& row : context->playlist) {
            if (player_core::IsAudioCdMrl(row.path)) {
                mrl = row.path;
                break;
            }
        }
    }
    if (mrl.empty() || IsAudioCdInDrive(mrl)) return;

    // Narration and playback are stopped first, while the paths still describe what was open; the
    // fields below then go back to "nothing loaded".
    vorizu_ai::StopNarration(context);
    vlc_lib::StopAsync(context->media_player);
    context->current_path_utf8.clear();
    context->current_path.clear();
    context->app_title.clear();
    context->audio_only = 0;
    context->playback_position = 0.0f;
    context->resume_pending = 0;
    context->paused = 1;
    context->playback_time_ms = 0;
    context->playback_length_ms = 0;
    context->resume_pause = 0;
    context->video_frame_available = 0;

    ResetMediaState(context);
    ResetSeekPreview(context);
    player_core::PlaylistController::Clear(*context);
    // Saved after the clearing, so the stored state doesn't bring back rows of a disc that is
    // gone.
    SavePlayerSettings(context);
    SavePlaylist(context);
    RefreshPlaylistPanel(context);
    {
        // Held only for this block. SRW locks can't be taken twice by one thread, so nothing
        // called inside may lock overlay_lock again, and the redraw calls below stay outside.
        ExclusiveSrwLock overlay(&context->overlay_lock);
        const OverlayLayer& layer = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
        if (layer.panel != nullptr && layer.panel->scene != nullptr) {
            SetOverlayLayerVisible(context, OverlayLayerId::Playlist, false);
            // Reset only if the playlist is the panel that is open; another open side panel is
            // left alone.
            if (context->open_side_panel == SidePanel::Playlist) context->open_side_panel = SidePanel::None;
        }
    }
    ShowAudioCdText(context, "AudioCdEjected", L"Płyta Audio CD została wyjęta");
    RefreshOverlay(context);
    RenderSwapchainFrame(context);
}

// The null check comes first because the services object is built from the context. A row past the
// end is turned down by OpenFileRow, which returns false.
bool PlayPlaylistRow(render_context* context, int row, bool add_to_history) {
    if (context == nullptr) return false;
    WindowsPlaylistOpenServices services(context);
    return player_core::PlaylistController::OpenFileRow(*context, row, add_to_history, services, nullptr);
}
