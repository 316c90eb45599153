#pragma once

// player_core::PlayerState: the platform-free leading part of the player's
// state object render_context (player/state/render_context.h). Platform-free
// code takes a PlayerState& at the same address as the render_context*.
//
// The UI thread owns every member unless its comment says otherwise. The
// members that other threads write or read outside a lock are atomics.
// Members without an initial value start zero, empty or null.

#include "player/media/playlist_row.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/player_settings.h"
#include "player/playback/libvlc4.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/osd_state.h"
#include "player/subtitles/local_subtitle_candidate.h"
#include "player/subtitles/subtitle_service_state.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player_core {

class PcmLevelMeter;

// What the UI thread publishes for the render thread and libVLC's subtitle
// composition.
struct CompositionParams {
    uint8_t full_screen = 0;
    float video_window_width = 0.0f;  // video output size last reported to libVLC
    float video_window_height = 0.0f;
    float zoom_rect[4] = {};          // full-screen zoom rectangle: left, top, right, bottom
    int32_t subtitle_position = 90;   // vertical position, percent
};

// The published values with their lock. libVLC's make-current callback
// copies them into composition_params under `mutex` at every frame.
struct RenderParams : CompositionParams {
    std::mutex mutex;
};

// libVLC's window reports, stored by its output-window callback; guarded by
// output_size_lock.
struct OutputWindowReport {
    libvlc_video_output_resize_cb report_size = nullptr;
    libvlc_video_output_mouse_move_cb report_mouse_move = nullptr;
    libvlc_video_output_mouse_press_cb report_mouse_pressed = nullptr;
    libvlc_video_output_mouse_release_cb report_mouse_released = nullptr;
    void* report_opaque = nullptr;
};

// Mapped at start-up to a libVLC transform.
struct VideoTransform {
    uint8_t flip_horizontal = 0;
    uint8_t flip_vertical = 0;
    uint8_t rotate_90 = 0;
};

// Seek acceleration while an arrow key is held.
struct SeekAccel {
    uint8_t active = 0;
    int32_t direction = 0;
    int64_t target_ms = 0;  // -1 once a media was reset: no target
};

// The seek-bar hint and its preview picture. frame_cleared, frame_time_ms,
// frame_width and frame_height are the worker's result, written under
// preview_lock; the rest belongs to the UI thread. The render thread reads
// `shown`, the preview worker's callback `generation`.
struct SeekPreviewState {
    std::atomic<uint8_t> shown{0};
    uint8_t frame_cleared = 0;
    uint8_t armed = 0;                    // set and cleared with `shown`
    std::atomic<int32_t> generation{0};   // results of other generations are dropped
    int64_t hover_time_ms = 0;            // media time under the pointer
    int64_t frame_time_ms = 0;            // time of the picture shown; 0: none
    uint64_t last_request_tick = 0;       // 0: none sent yet
    uint8_t request_pending = 0;          // held back by the 50 ms throttle
    int64_t pending_time_ms = 0;
    int32_t frame_width = 0;              // picture shown; 0: none
    int32_t frame_height = 0;
    // Whether current_path names a file system entry, asked once per media
    // (a network share can stall the query).
    uint8_t source_checked = 0;
    uint8_t source_is_entry = 0;
    uint32_t source_generation = 0;       // media_generation when asked
};

struct PlayerState {
    PlayerState();
    ~PlayerState();  // wipes unlocked_file_password
    PlayerState(const PlayerState&) = delete;
    PlayerState& operator=(const PlayerState&) = delete;

    // --- Pointer and panel auto-hide (tick values are GetTickCount64 ms)
    uint64_t last_mouse_move_tick = 0;  // cursor and panels hide 1000 ms after it
    uint8_t mouse_leave_armed = 0;      // a pointer-leave notice is requested
    int32_t pointer_x = 0;              // last pointer position, client pixels
    int32_t pointer_y = 0;
    uint8_t mouse_in_window = 0;
    uint64_t top_panel_until = 0;       // keep the panel shown up to this tick
    uint64_t bottom_panel_until = 0;
    uint64_t speed_panel_until = 0;
    uint8_t speed_panel_forced = 0;     // the last force flag of the speed panel logic
    PanelSlide panel_slides[kOsdPanelCount] = {{0, 0.0f, 1}, {0, 0.0f, 1}, {0, 0.0f, 0}};  // by OsdPanelId
    uint64_t osd_text_until = 0;        // the OSD text hides after this tick; 0: no deadline
    uint8_t osd_text_setup_open = 0;
    uint8_t osd_text_hovered = 0;       // the text stays while the pointer is on it
    uint8_t osd_text_dragging = 0;
    int32_t osd_text_grab_x = 0;
    int32_t osd_text_grab_y = 0;
    uint8_t osd_time_setup_open = 0;
    uint8_t osd_time_hovered = 0;
    uint8_t osd_time_dragging = 0;
    int32_t osd_time_grab_x = 0;
    int32_t osd_time_grab_y = 0;
    uint64_t refresh_hold_until = 0;    // the status tick skips its periodic refresh before this
    int32_t time_label_mode = 0;        // 0..2: which text the bottom time label shows
    int32_t osd_time_mode = 0;          // 0 off, 1 clock, 2 playback time, 3 remaining time

    // --- Engine handles
    // Loudness of the playing audio, shared with the audio tap and read by
    // the voice-over. Created with the state.
    std::shared_ptr<PcmLevelMeter> level_meter;
    libvlc_instance_t* vlc_instance = nullptr;    // released last, explicitly
    libvlc_media_player_t* media_player = nullptr;  // the main player

    // --- Video frame exchange (the renderer and libVLC's output thread)
    std::recursive_mutex video_frame_mutex;  // the shared frame textures and their ready flags
    uint8_t frame_keyed_mutex_held = 0;      // libVLC's drawing holds the back frame's keyed mutex
    uint8_t frame_ready = 0;                 // libVLC finished a picture in the back frame
    RenderParams render_params;
    CompositionParams composition_params;    // libVLC's output thread only

    // --- Current media
    std::wstring app_title;          // shown in the top panel
    std::wstring osd_text;           // the text most recently shown as OSD text
    std::string current_path_utf8;   // the location libVLC got at the last successful open
    std::wstring current_path;       // empty: nothing is open
    // +1 at every ResetMediaState; an open menu drops its entries that name
    // the media it was built for when this changed.
    uint32_t media_generation = 0;
    std::string remote_last_state;   // last state text pushed to the remote controller
    // A password-protected file open after its password was given, and that
    // password (ANSI bytes), kept only to protect the file again when another
    // file opens and at exit. Never logged or stored; wipe it with
    // SecureClear as soon as the file is protected again.
    std::wstring unlocked_file_path;
    std::string unlocked_file_password;
    std::wstring subtitle_file;          // external subtitle file of the current media
    std::string subtitle_track_name;     // id of the subtitle track chosen in the menu
    uint8_t subtitle_file_pending = 0;   // its track still has to be selected
    uint8_t subtitles_off = 0;
    uint8_t audio_only = 0;
    uint8_t is_radio_station = 0;
    uint8_t is_network_source = 0;
    uint8_t video_output_seen = 0;        // buffering complete was reported for this media
    uint8_t tracks_known = 0;             // the tracks refresh has decided audio_only
    uint8_t previous_media_had_video = 0;
    uint8_t full_screen_start_pending = 0;  // FullScreenStart, copied at each open
    std::atomic<uint64_t> media_open_tick{0};
    const char* aspect_ratio = nullptr;   // forced ratio ("16:9", "fill" ...); null: the video's own
    float video_aspect = 0.0f;            // 0: unknown
    uint32_t video_width = 0;
    uint32_t video_height = 0;
    VideoTransform video_transform;
    std::atomic<uint8_t> video_frame_available{0};  // set by libVLC's swap callback; snapshots need it
    uint64_t window_fit_tick = 0;         // last automatic window fit
    uint64_t window_fit_hold_until = 0;
    uint32_t video_output_width = 0;      // last size reported to libVLC; output_size_lock
    uint32_t video_output_height = 0;
    uint8_t full_screen = 0;
    uint8_t always_on_top = 0;
    std::vector<vlc_lib::TrackInfo> video_tracks;
    std::vector<vlc_lib::TrackInfo> audio_tracks;
    std::vector<vlc_lib::TrackInfo> subtitle_tracks;
    std::vector<LocalSubtitleCandidate> local_subtitles;
    SubtitleServiceState subtitle_service_state;

    // --- Playlist and radio
    std::vector<PlaylistRow> playlist;
    std::vector<PlaylistRow> radio_stations;
    int32_t playlist_current = -1;      // selected row
    int32_t radio_current = -1;
    int32_t playlist_playing = -1;      // row being played
    uint8_t playlist_collapsed = 0;     // folded to its source header row
    int32_t list_panel_mode = 0;        // 0 the playlist, 1 the radio list
    uint8_t reopening_current = 0;      // opening a row keeps playlist_playing
    uint8_t audio_cd_scan_running = 0;
    uint8_t tracks_auto_selected = 0;   // the preferred-language choice ran for this media

    // --- Audio outputs, window size and settings
    std::vector<player::platform::AudioOutputDevice> audio_devices;
    std::vector<std::wstring> system_audio_devices;
    std::string audio_device_id;  // libVLC's current output (UTF-8)
    // Client area in pixels, also written on libVLC's output thread.
    std::atomic<uint32_t> client_width{0};
    std::atomic<uint32_t> client_height{0};
    // The main window's DPI scale (1 = 96 dpi): written by the UI thread on
    // WM_DPICHANGED, asked of the window once by the render thread while 0.
    std::atomic<float> window_dpi_scale{0.0f};
    OutputWindowReport output_window_report;
    player::settings::PlayerSettings settings;
    uint8_t stop_requested = 0;          // the shutdown's asynchronous stop was issued
    int32_t after_playback_action = 0;
    uint64_t after_playback_deadline = 0;
    int32_t after_playback_seconds = 0;  // last shown; -1: no countdown

    // --- Playback position and commands
    uint8_t resume_pending = 0;          // a resume seek waits for playback to start
    int64_t resume_time_ms = 0;
    float resume_position = 0.0f;        // 0..1
    uint8_t resume_pause = 0;
    uint64_t passthrough_notice_until = 0;
    int64_t playback_time_ms = 0;
    int64_t playback_length_ms = 0;
    float playback_position = 0.0f;      // 0..1
    uint8_t paused = 0;
    uint8_t playback_failed = 0;         // the network media failed or ended
    SeekAccel seek_accel;
    int64_t repeat_a_ms = -1;            // A-B points; -1: unset
    int64_t repeat_b_ms = -1;
    SeekPreviewState seek_preview_state;
};

// Overwrites the string's whole buffer with zeros, then empties it.
void SecureClear(std::string* text);

}  // namespace player_core
