#pragma once

// render_context: the player's one state object. The program builds it once
// before anything else runs and never moves or copies it; the main and
// settings windows keep its address in GWLP_USERDATA. Window-module code
// takes render_context*; platform-free code takes its leading part,
// player_core::PlayerState, at the same address. The destructor runs
// ReleaseWindowState, then ~PlayerState; neither releases libVLC, COM or
// window objects, which the program releases explicitly.
//
// Threads: the UI thread owns every member that no lock or atomic below
// names. Locks, with what they guard and who takes them:
//   render_lock (SRW)     render device, swap chain, overlay textures,
//                         preview texture. Exclusive only: the render thread
//                         for each frame; the UI thread to resize, to set or
//                         clear the preview picture and for snapshots.
//   overlay_lock (SRW)    overlay panels and their scenes, the OSD text and
//                         the panel slides. Exclusive: the render thread
//                         while it animates, lays out and paints a panel,
//                         and the UI thread when it changes them; shared:
//                         either thread reading flags, rectangles and
//                         bounds.
//   video_frame_mutex     back_frame, front_frame and their flags. libVLC's
//                         output thread (update output, swap), the render
//                         thread (a try-lock per frame), snapshots.
//   renderer_mutex        the picture handshake on the decode side. libVLC's
//                         output thread from make-current enter to leave,
//                         update output, swap; ReleaseVideoFrames.
//   render_params.mutex   render_params: the UI thread publishes, libVLC's
//                         output thread copies.
//   output_size_lock (SRW) video_output_width/height, the client size as
//                         published to libVLC, output_window_report.
//                         Exclusive: the UI thread and libVLC's output thread.
//   relayout_lock (SRW)   relayout_request. Exclusive: the UI thread when it
//                         writes a request; shared: the relayout thread
//                         while it copies it (released before rendering).
//   preview_lock (SRW)    the result part of seek_preview_state. Exclusive:
//                         the preview worker's callback as it stores a
//                         result; released before the preview picture is set
//                         or cleared under render_lock.
// Nesting, outer first: render_lock before overlay_lock before
// preview_lock; render_lock before overlay_lock and before
// video_frame_mutex; renderer_mutex before video_frame_mutex and before
// render_params.mutex; output_size_lock before render_params.mutex. Never the
// other way. The two mutexes are recursive because update output, holding
// both, releases the frames through ReleaseVideoFrames, which takes both.

#include "player/playback/audio_visualization_tap.h"
#include "player/playback/audio_visualizer.h"
#include "player/playback/playback_diagnostics.h"
#include "player/state/osd_state.h"
#include "player/state/overlay_panel.h"
#include "player/state/overlay_window_functions.h"
#include "player/state/player_state.h"
#include "player/state/renderer_state.h"
#include "ui/fmx/loader.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct ID3D11ShaderResourceView;
struct ID3D11Texture2D;
struct IDXGIKeyedMutex;

namespace player::platform::windows {
class PreviewBackend;
}

namespace player_core {
class PreviewWorker;
}

// A client size asked of the relayout thread (relayout_lock).
struct RelayoutRequest {
    int32_t generation = 0;  // +1 per request; 0: none yet
    int32_t width = 0;
    int32_t height = 0;
};

struct render_context : player_core::PlayerState {
    render_context();
    ~render_context();  // ReleaseWindowState, then ~PlayerState

    player_core::BufferingNotice buffering_notice;
    AudioVisualizationTap audio_tap;           // feeds level_meter and the visualisations from media_player
    AudioVisualizer visualization_renderer;
    std::atomic<int32_t> visualization_kind{0};  // the running visualisation; 0: none
    PlaybackDiagnostics playback_diagnostics;  // fed by the log callback; its own lock

    // "WindowClass". libVLC's and Core Audio's threads read it from before
    // the window exists, so it is published atomically.
    std::atomic<HWND> main_hwnd{nullptr};
    HWND settings_hwnd = nullptr;  // null until the settings window exists
    HWND remote_hwnd = nullptr;    // window of the subscribed remote controller

    // --- Renderer
    DecodeDevice decode_device;
    std::recursive_mutex renderer_mutex;
    HANDLE frame_wake_event = nullptr;  // auto reset; the swap callback wakes the render thread
    RenderDevice render_device;
    VideoFrameTexture back_frame;       // the picture libVLC renders or just finished
    VideoFrameTexture front_frame;      // the newest finished picture, drawn by the render thread
    // The seek-preview picture as opened on the render device (render_lock).
    HANDLE preview_handle = nullptr;    // not owned: the preview backend closes it
    ID3D11Texture2D* preview_texture = nullptr;
    ID3D11ShaderResourceView* preview_view = nullptr;
    int32_t preview_width = 0;
    int32_t preview_height = 0;
    uint64_t preview_serial = 0;        // the backend's texture serial; a handle value can be reused
    // Without an NT handle: the backend's reader texture is preview_texture,
    // and drawing it takes key 0 of this mutex. Null otherwise.
    IDXGIKeyedMutex* preview_mutex = nullptr;
    // The ShowPreview setting as the render thread reads it; the UI thread
    // copies the setting at every seek-preview tick.
    std::atomic<uint8_t> show_preview{1};
    // The preview worker's backend, not owned: where textures have no NT
    // handle, the preview callback takes its reader texture. Set by the
    // start-up before the worker's first request; null in tests without one.
    std::atomic<player::platform::windows::PreviewBackend*> preview_backend{nullptr};

    // --- Overlay (overlay_lock)
    // Bottom menu first, then the top menu, then layers 2 to 13.
    std::array<OverlayPanel, kOverlayLayerCount> overlay_panels;
    std::array<OverlayLayer, kOverlayLayerCount> overlay_layers;  // by OverlayLayerId
    SidePanel open_side_panel = SidePanel::None;
    // The window module's steps of each overlay frame; set by the shell at
    // start-up, before the render thread starts. Null: none.
    const player_core::OverlayWindowFunctions* overlay_window_functions = nullptr;
    uint8_t cursor_hidden = 0;  // hidden by the auto-hide

    // --- Window size and swap chain
    // The user is moving or sizing the window; meanwhile the render thread
    // re-renders the overlay at most every 90 ms after a resize.
    std::atomic<uint8_t> interactive_sizing{0};
    uint8_t fit_window_pending = 1;         // fit the window when the next tracks refresh sees video
    uint8_t swap_chain_resize_pending = 0;  // the client size changed; the swap chain has not
    uint8_t present_restart_pending = 0;    // the next present passes the restart flag
    uint64_t last_resize_tick = 0;          // last swap-chain resize; base of the 90 ms throttle

    // Saved when entering full screen, restored when leaving it.
    RECT windowed_rect{};
    int32_t windowed_client_width = 0;
    int32_t windowed_client_height = 0;
    std::wstring windowed_media_path;  // current_path when that geometry was last fitted
    float windowed_video_aspect = 0.0f;  // 0: none
    // Where the picture is drawn in full screen, as offsets from the client
    // rectangle: (left, top) to (width + right, height + bottom). All 0: the
    // whole client area.
    int32_t video_zoom_rect[4] = {};

    // --- Touch gestures
    uint8_t gesture_allowed = 0;            // the gesture began on the bare video
    uint8_t zoom_active = 0;                // a pinch zoom runs
    uint8_t zoom_in_full_screen = 0;        // it started in full screen
    uint64_t zoom_start_distance = 0;       // finger distance at zoom start
    uint8_t touch_gesture_owns_pointer = 0; // mouse messages made from touch are ignored
    RECT zoom_start_window_rect{};
    RECT zoom_start_client_rect{};
    RECT zoom_work_area{};
    int32_t zoom_start_video_rect[4] = {};
    float zoom_start_dpi_scale = 1.0f;
    double zoom_start_client_aspect = 0.0;  // client width / height at zoom start
    uint8_t pan_moving_window = 0;          // a one-finger pan moves the window
    uint8_t pan_blocked = 0;                // pan ignored until the next gesture begins
    int32_t pan_start_x = 0;                // screen pixels
    int32_t pan_start_y = 0;
    RECT pan_start_window_rect{};

    // --- Relayout thread
    HANDLE relayout_thread = nullptr;
    HANDLE relayout_wake_event = nullptr;  // auto reset
    HANDLE relayout_stop_event = nullptr;  // manual reset
    SRWLOCK relayout_lock = SRWLOCK_INIT;
    RelayoutRequest relayout_request;
    int32_t relayout_done_generation = 0;  // the generation whose size the swap chain has

    ui::fmx::ScenePtr setup_scene;  // the settings form "frmSetup"

    // --- Render thread
    int32_t present_interval = 1;         // sync interval of the swap chain's present
    HANDLE render_thread = nullptr;
    HANDLE render_stop_event = nullptr;   // manual reset
    std::atomic<int32_t> video_ready_posted{0};    // WM_PLAYER_VIDEO_READY posted, not yet handled
    std::atomic<int32_t> frame_pending{0};         // the UI thread holds the render thread off
    std::atomic<int32_t> rendering{0};             // the render thread is inside a frame
    std::atomic<int32_t> preview_frame_posted{0};  // WM_PLAYER_PREVIEW_FRAME posted, not yet handled

    SRWLOCK output_size_lock = SRWLOCK_INIT;
    SRWLOCK render_lock = SRWLOCK_INIT;
    SRWLOCK overlay_lock = SRWLOCK_INIT;
    SRWLOCK preview_lock = SRWLOCK_INIT;

    std::atomic<int32_t> audio_passthrough_state{0};  // 0 unknown, 1 PCM seen, 2 S/PDIF passthrough seen
    uint8_t session_cleanup_done = 0;  // the end-of-session clean-up ran (UI thread)
    player_core::PreviewWorker* preview_worker = nullptr;  // owned; destroyed explicitly at shutdown
};

// Advances media_generation and clears the per-media state before a media
// opens: the seek acceleration, the video-output, tracks and frame flags,
// the video size, the window fit times, the track lists and the local subtitles (capacity kept), the
// pending subtitle file and the preferred-track choice. The paths, the
// playlist, the settings and the playback time stay. Null does nothing.
void ResetMediaState(render_context* context);

// Frees what the Windows part owns: the saved media path, the panel pixel
// buffers, the visualisation renderer and the audio tap. Safe to call more
// than once; the destructor calls it. Null does nothing.
void ReleaseWindowState(render_context* context) noexcept;
