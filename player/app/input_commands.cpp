/*
 * Turns keys, application commands, wheel turns and touch gestures into playback, window and
 * overlay actions on one shared render_context. A key press or command is mapped to an action
 * first; None returns false with nothing changed, otherwise the action runs and the panels are
 * revealed and refreshed. Wheel turns go to the first taker among playlist, OSD, preview hint and
 * volume. Touch depends on call order: ConfigureGestures decides at first contact whether a
 * gesture may start, HandleGesture feeds each record to the pan or zoom code, and EndGesture
 * clears the state both share.
 */
#include "player/app/input_commands.h"

#include "player/app/input_tables.h"
#include "player/app/media_events.h"
#include "player/app/osd_panels.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/process_exit.h"
#include "player/app/shell_clock.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_geometry.h"
#include "player/app/windows_playback_adapters.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/playback_actions.h"
#include "player/commands/playback_commands.h"
#include "player/commands/playback_flow.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/media/playlist_panel_view.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "ui/fmx/mouse_input.h"
#include "ui/fmx/node_access.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;
using player_windows::ShellNowMs;

namespace {

// Keys, media keys and the wheel share this step. A wheel message uses only the sign of its delta
// for the volume, so deltas of 120 and 360 both add 8.
constexpr int kVolumeStep = 8;
constexpr int kPanStep = 10;
constexpr int kStretchStep = 10;
constexpr float kRateStep = 0.1f;
constexpr double kBrightnessStep = 0.2;
constexpr int kFeedbackMuted = 4;
constexpr int kFeedbackSoundOn = 5;
// Bit 30 of a key message's lParam says the key was already down, which marks the message as
// auto-repeat.
constexpr unsigned kRepeatBit = 1u << 30;
constexpr DWORD kPanWant = 7;     // GC_PAN with single-finger panning both ways
constexpr DWORD kPanBlock = 24;   // the gutter and inertia
constexpr float kWidePreviewAspect = 1.7777778f;

GestureApi g_test_gestures;
// A separate flag, because an installed table may itself hold null pointers; the callers test each
// pointer before using it.
bool g_gestures_replaced = false;

// Looked up at each use rather than cached, so a replacement takes effect with the next gesture
// message.
GestureApi SystemGestures() {
    if (g_gestures_replaced) return g_test_gestures;
    GestureApi api;
    api.get_info = &GetGestureInfo;
    api.close_handle = &CloseGestureInfoHandle;
    api.set_config = &SetGestureConfig;
    return api;
}

HWND MainWindow(render_context* context) { return context != nullptr ? context->main_hwnd.load() : nullptr; }

// Runs after the action, so that the media state and the overlay are refreshed from its result.
void RevealAndRefresh(render_context* context) {
    RevealPanels(context, true, true);
    // The menus start sliding in with the next frame, not the next tick.
    UpdatePanelAutoHide(context);
    RefreshMediaState(context, true);
    RefreshOverlay(context);
}

// Seeks one skip step and remembers the target, so that a held key adds its steps to the last
// target instead of to a playback time that may not have caught up. With a 5 s skip and a first
// target of 65000 ms, the next repeat asks for 70000. HandleKeyMessage clears the memory when an
// arrow key is released.
void AcceleratedSeek(render_context* context, bool forward) {
    const int direction = forward ? 1 : -1;
    player_core::SeekAccel& accel = context->seek_accel;
    // A stored direction of 0 matches either way; a change from forward to backward does not
    // continue, and the seek starts afresh.
    const bool continues = accel.active != 0 && (accel.direction == direction || accel.direction == 0);
    // A base of -1 stands for the current playback time.
    const long long base = continues ? accel.target_ms : -1;
    // Rounding after the conversion keeps fractions of a second: 2.5 s becomes 2500 ms.
    long step = std::lround(GetSkipSeconds(context) * 1000.0);
    if (!forward) step = -step;
    const long long target = SeekRelativeMs(context, static_cast<int>(step), base);
    // A negative result leaves the chain inactive, so the next press starts from the current time.
    // A target of exactly 0, the start of the file, still counts as active.
    accel.active = target >= 0 ? 1 : 0;
    accel.direction = direction;
    accel.target_ms = target;
}

// Needs a media player; HandleAppCommand checks for one before calling.
void ToggleMuteWithFeedback(render_context* context) {
    // With the sound passed through over S/PDIF or HDMI, the mute state is left alone and the user
    // is told that there is no volume control.
    if (IsSpdifPassthroughActive(context) || IsHdmiPassthroughActive(context)) {
        ShowNoVolumeControl(context);
        return;
    }
    vlc_lib::ToggleMute(context->media_player);
    // The state is read back after the toggle, so the feedback follows what the player reports.
    ShowFeedback(context, vlc_lib::IsMuted(context->media_player) ? kFeedbackMuted : kFeedbackSoundOn);
}

// The skip step of the media keys: the settings form's value, else the setting.
double MediaKeySkipSeconds(render_context* context) {
    if (context->setup_scene) {
        double value = 0.0;
        // A missing node, or a value of zero or less, falls through to the stored setting, so an
        // unusable form entry does not replace it.
        if (ui::fmx::get_node_value(context->setup_scene.get(), "ButtonSkipBack", &value) && value > 0.0)
            return value;
    }
    return context->settings.SkipBackTime;
}

// Carries out an action that FilterKeyRepeat has already let through. It neither reveals panels
// nor refreshes the overlay on behalf of all actions; HandleKeyMessage does that afterwards.
void RunKeyAction(render_context* context, KeyAction action) {
    WindowsPlaybackHost host(context);
    switch (action) {
    case KeyAction::TogglePause: player_core::TogglePause(context, host); break;
    case KeyAction::Stop: StopAndRefresh(context); break;
    case KeyAction::WindowLarger: StepWindowSize(context, true); break;
    case KeyAction::WindowSmaller: StepWindowSize(context, false); break;
    // Offsets are in screen directions, with y growing downwards, so up is negative.
    case KeyAction::VideoMoveUp: PanVideo(context, 0, -kPanStep); break;
    case KeyAction::VideoMoveDown: PanVideo(context, 0, kPanStep); break;
    case KeyAction::VideoMoveRight: PanVideo(context, kPanStep, 0); break;
    case KeyAction::VideoMoveLeft: PanVideo(context, -kPanStep, 0); break;
    case KeyAction::VideoStretchLess: ZoomVideo(context, -kStretchStep); break;
    case KeyAction::VideoStretchMore: ZoomVideo(context, kStretchStep); break;
    case KeyAction::VolumeUp: player_core::ChangeVolume(*context, host, kVolumeStep); break;
    case KeyAction::VolumeDown: player_core::ChangeVolume(*context, host, -kVolumeStep); break;
    case KeyAction::SeekForward: AcceleratedSeek(context, true); break;
    case KeyAction::SeekBackward: AcceleratedSeek(context, false); break;
    case KeyAction::ToggleMute: ToggleMute(context); break;
    case KeyAction::PreviousFile: PlayPreviousFile(context); break;
    case KeyAction::NextFile: {
        WindowsPlaybackFlowServices flow(context);
        player_core::AdvanceToNextMedia(context, true, flow);
        break;
    }
    case KeyAction::Minimize: ShowWindow(MainWindow(context), SW_MINIMIZE); break;
    case KeyAction::OpenFile: ShowOpenMediaDialog(context, 2); break;
    case KeyAction::Aspect4x3: SetAspectRatio(context, "4:3"); break;
    case KeyAction::Aspect16x9: SetAspectRatio(context, "16:9"); break;
    // A null ratio removes the forced one and returns to the aspect of the video itself.
    case KeyAction::AspectOriginal: SetAspectRatio(context, nullptr); break;
    case KeyAction::CycleAspect: CycleAspectRatio(context); break;
    case KeyAction::NextFrame:
        if (context->media_player != nullptr) vlc_lib::NextFrame(context->media_player);
        break;
    case KeyAction::ToggleFullScreen: SetFullScreen(context, context->full_screen == 0); break;
    case KeyAction::ToggleInfo: ShowMediaInfo(context); break;
    case KeyAction::LeaveFullScreen: SetFullScreen(context, false); break;
    case KeyAction::TogglePassword: TogglePasswordProtection(context); break;
    case KeyAction::Snapshot: TakeSnapshot(context); break;
    case KeyAction::RateDown: player_core::ChangePlaybackRate(*context, host, -kRateStep); break;
    case KeyAction::ToggleRepeatFragment: ToggleRepeatFragment(context); break;
    case KeyAction::RateUp: player_core::ChangePlaybackRate(*context, host, kRateStep); break;
    case KeyAction::SubtitleDelayPlus: player_core::ChangeSubtitleDelay(*context, host, 1); break;
    case KeyAction::SubtitleDelayMinus: player_core::ChangeSubtitleDelay(*context, host, -1); break;
    case KeyAction::BrightnessUp: ChangeBrightness(context, kBrightnessStep); break;
    case KeyAction::BrightnessDown: ChangeBrightness(context, -kBrightnessStep); break;
    case KeyAction::None: break;
    }
}

// Converts in place: the screen point is copied first because ScreenToClient overwrites its
// argument. False means there is no window or the conversion failed, and then the output must not
// be used as a client point.
bool ClientPointOf(HWND window, POINT screen, POINT* client) {
    *client = screen;
    return window != nullptr && ScreenToClient(window, client);
}

// Clears the gesture state; a windowed zoom that ran ends in a relayout.
void EndGesture(render_context* context) {
    // Read before the flags are cleared, because the relayout decision below depends on it.
    const bool zoom_was_active = context->zoom_active != 0;
    // With permission gone, later pan records are refused and a zoom cannot begin until
    // ConfigureGestures runs for a new touch.
    context->gesture_allowed = 0;
    context->zoom_active = 0;
    context->pan_moving_window = 0;
    context->pan_blocked = 0;
    context->pan_start_x = 0;
    context->pan_start_y = 0;
    context->pan_start_window_rect = RECT{};
    const HWND window = MainWindow(context);
    // The relayout is for a window the pinch has resized. A zoom that began in full screen changed
    // only the picture, and a window that is now full screen or minimised has no windowed layout
    // to settle.
    if (zoom_was_active && context->zoom_in_full_screen == 0 && context->full_screen == 0 && window != nullptr &&
        !IsIconic(window))
        RequestOverlayRelayout(context);
}

// Takes the overlay lock itself, so the caller must not hold it: SRW locks are not recursive.
void HidePreviewHint(render_context* context) {
    ExclusiveSrwLock overlay(&context->overlay_lock);
    SetOverlayLayerVisible(context, OverlayLayerId::PositionHint, false);
}

// Moves the window with a one-finger pan. The start record stores the finger and window positions,
// and later records move the window by the finger's distance from there. Once pan_blocked is set,
// nothing here clears it; only EndGesture does, so a second finger that is lifted again does not
// turn the gesture into a window move.
void HandlePan(render_context* context, HWND window, const GESTUREINFO& info) {
    const POINT point{info.ptsLocation.x, info.ptsLocation.y};
    RevealPanelsOnTouch(context, point);
    // Only the low 32 bits hold the distance between the fingers. The high half can carry the
    // inertia vector, which must not pass for a second finger.
    const bool two_fingers = static_cast<uint32_t>(info.ullArguments) != 0;
    if (two_fingers || (info.dwFlags & GF_INERTIA) != 0 || context->zoom_active != 0 || context->full_screen != 0 ||
        IsZoomed(window)) {
        context->pan_moving_window = 0;
        context->pan_blocked = 1;
    } else if ((info.dwFlags & GF_BEGIN) != 0 && context->pan_blocked == 0 && IsBareVideoPoint(context, point)) {
        context->pan_start_x = point.x;
        context->pan_start_y = point.y;
        const bool read = GetWindowRect(window, &context->pan_start_window_rect) != FALSE;
        // If the rectangle could not be read, there is no start to measure from, so later records
        // leave the window where it is.
        context->pan_moving_window = read ? 1 : 0;
        if (read) {
            context->touch_gesture_owns_pointer = 1;
            HidePreviewHint(context);
        }
    } else if (context->pan_moving_window != 0) {
        const RECT& start = context->pan_start_window_rect;
        // Measuring from the start keeps rounding and skipped records from adding up. With the
        // window's left edge at 100 and the finger going from x 420 to 450, the new left edge is
        // 450 + 100 - 420 = 130.
        SetWindowPos(window, nullptr, point.x + start.left - context->pan_start_x,
                     point.y + start.top - context->pan_start_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Comes after the branches, so the position in the end record is still applied.
    if ((info.dwFlags & GF_END) != 0) context->pan_moving_window = 0;
}

// Stores everything a pinch is measured against: window, client area, work area, DPI scale, finger
// distance and picture rectangle. The caller has made sure that the distance is not zero, since
// UpdateZoom divides by it.
void StartZoom(render_context* context, HWND window, const GESTUREINFO& info, POINT point) {
    // The mode and the DPI scale are kept so that HandleZoom can end the pinch if either changes,
    // which would make the stored rectangles useless.
    context->zoom_in_full_screen = context->full_screen;
    context->zoom_start_dpi_scale = GetDpiScale(window);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless cbSize is filled in.
    monitor.cbSize = sizeof(monitor);
    const bool read = GetWindowRect(window, &context->zoom_start_window_rect) &&
                      GetClientRect(window, &context->zoom_start_client_rect) &&
                      GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    (void)point;
    // Without all three readings the zoom does not become active.
    if (!read) return;
    context->zoom_work_area = monitor.rcWork;
    context->zoom_start_distance = info.ullArguments;
    const RECT& client = context->zoom_start_client_rect;
    const int cw = client.right - client.left;
    const int ch = client.bottom - client.top;
    // An empty client area, as in a minimised window, gives nothing to scale, so the zoom stays
    // inactive.
    const uint8_t active = (cw > 0 && ch > 0) ? 1 : 0;
    context->zoom_active = active;
    context->touch_gesture_owns_pointer = active;
    std::copy(context->video_zoom_rect, context->video_zoom_rect + 4, context->zoom_start_video_rect);
    // The divisor is at least 1, so an empty client area does not divide by zero. A 640 by 360
    // client gives 1.78.
    context->zoom_start_client_aspect = static_cast<double>(cw) / static_cast<double>(ch < 2 ? 1 : ch);
    HidePreviewHint(context);
}

void UpdateZoom(render_context* context, HWND window, uint64_t distance) {
    const RECT& client = context->zoom_start_client_rect;
    const SIZE start_client{client.right - client.left, client.bottom - client.top};
    // The ratio to the starting distance, not to the last record: 100 at the start and 144 now
    // give 1.44, whatever came between.
    const double scale = static_cast<double>(distance) / static_cast<double>(context->zoom_start_distance);
    // Full screen scales the picture inside a fixed window; otherwise the window itself is
    // resized. If either calculation fails, the last size stays.
    if (context->full_screen != 0) {
        int out[4] = {};
        if (!ScaleVideoZoomRect(start_client, context->zoom_start_video_rect, out, scale)) return;
        std::copy(out, out + 4, context->video_zoom_rect);
        // The new rectangle has to be published before the repaint is requested, so that the frame
        // is drawn with it.
        PublishRenderParams(context);
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    const float dpi = context->zoom_start_dpi_scale;
    // The minimum is scaled by the DPI at the start, which HandleZoom has just found unchanged.
    const SIZE minimum{MinClientWidth(dpi), static_cast<LONG>(std::ceil(kWindowMinClientHeight * dpi))};
    RECT out{};
    if (!WindowSizeForVideo(context->zoom_start_window_rect, start_client, minimum, context->zoom_work_area, &out,
                            context->zoom_start_client_aspect, scale))
        return;
    SetWindowPos(window, nullptr, out.left, out.top, out.right - out.left, out.bottom - out.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void HandleZoom(render_context* context, HWND window, const GESTUREINFO& info) {
    // A pinch takes over from a pan and blocks it until the gesture ends, so the finger left on
    // the screen after a pinch does not drag the window.
    context->pan_moving_window = 0;
    context->pan_blocked = 1;
    const POINT point{info.ptsLocation.x, info.ptsLocation.y};
    const uint64_t distance = info.ullArguments;
    // The permission is checked only here, at the beginning. Later records rely on zoom_active,
    // which EndGesture clears, so an update without its begin does nothing.
    if ((info.dwFlags & GF_BEGIN) != 0 && context->gesture_allowed != 0 && distance != 0 &&
        IsBareVideoPoint(context, point)) {
        StartZoom(context, window, info, point);
    } else if (context->zoom_active != 0 && distance != 0 && context->zoom_start_distance != 0) {
        const bool same_mode = (context->full_screen != 0) == (context->zoom_in_full_screen != 0);
        const bool same_dpi = GetDpiScale(window) == context->zoom_start_dpi_scale;
        if (same_mode && same_dpi) {
            UpdateZoom(context, window, distance);
        } else {
            // EndGesture has already done the work of the end record, hence the early return.
            EndGesture(context);
            return;
        }
    }
    if ((info.dwFlags & GF_END) != 0) EndGesture(context);
}

}  // namespace

// Copies the table, so the caller's object may go out of scope after the call.
void SetGestureApiForTesting(const GestureApi* api) {
    g_gestures_replaced = api != nullptr;
    g_test_gestures = api != nullptr ? *api : GestureApi{};
}

// Releasing Left or Right ends a chain of accelerated seeks; the other key releases are not
// handled. A press is translated, filtered for auto-repeat and run. False leaves the message to
// the caller, with no action taken.
bool HandleKeyMessage(render_context* context, UINT message, WPARAM wparam, LPARAM lparam) {
    if (context == nullptr) return false;
    if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        if (wparam != VK_LEFT && wparam != VK_RIGHT) return false;
        // Back to inactive, no direction and no target, so the next press seeks from the current
        // time.
        context->seek_accel = player_core::SeekAccel{0, 0, -1};
        RefreshOverlay(context);
        return true;
    }
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
    const bool repeat = (static_cast<unsigned>(lparam) & kRepeatBit) != 0;
    const KeyAction action = FilterKeyRepeat(KeyActionForKey(static_cast<unsigned>(wparam)), repeat);
    if (action == KeyAction::None) return false;
    // Outside full screen the key has nothing to leave, so it is reported as unhandled instead of
    // being swallowed.
    if (action == KeyAction::LeaveFullScreen && context->full_screen == 0) return false;
    RunKeyAction(context, action);
    RevealAndRefresh(context);
    return true;
}

// The result says whether the command is in the table, not whether it changed anything: Play
// during playback returns true and does nothing more than reveal the panels.
bool HandleAppCommand(render_context* context, LPARAM lparam) {
    if (context == nullptr) return false;
    const AppCommandAction action = AppCommandActionFor(GET_APPCOMMAND_LPARAM(lparam));
    if (action == AppCommandAction::None) return false;
    const bool has_player = context->media_player != nullptr;
    // Sampled once before the switch. Play and Pause both go through the same toggle, so this
    // value keeps Play from pausing and Pause from starting.
    const bool playing = has_player && vlc_lib::IsPlaying(context->media_player);
    WindowsPlaybackHost host(context);
    switch (action) {
    case AppCommandAction::Play:
        if (has_player && !playing) player_core::TogglePause(context, host);
        break;
    case AppCommandAction::Pause:
        if (playing) player_core::TogglePause(context, host);
        break;
    case AppCommandAction::PlayPause: player_core::TogglePause(context, host); break;
    case AppCommandAction::Stop:
        player_core::StopPlayback(context, host);
        UpdateVisualizationState(context);
        break;
    case AppCommandAction::NextTrack: {
        WindowsPlaybackFlowServices flow(context);
        player_core::AdvanceToNextMedia(context, true, flow);
        break;
    }
    case AppCommandAction::PreviousTrack: PlayPreviousFile(context); break;
    case AppCommandAction::VolumeUp: player_core::ChangeVolume(*context, host, kVolumeStep); break;
    case AppCommandAction::VolumeDown: player_core::ChangeVolume(*context, host, -kVolumeStep); break;
    case AppCommandAction::Mute:
        if (has_player) ToggleMuteWithFeedback(context);
        break;
    case AppCommandAction::FastForward:
    case AppCommandAction::Rewind: {
        long step = std::lround(MediaKeySkipSeconds(context) * 1000.0);
        if (action == AppCommandAction::Rewind) step = -step;
        // The base of -1 makes each command seek from the current time; unlike the arrow keys,
        // repeated commands do not build on an earlier target.
        player_core::SeekPlaybackRelative(*context, host, static_cast<int>(step), SeekCallback(context), -1);
        break;
    }
    case AppCommandAction::Open: ShowOpenMediaDialog(context, 2); break;
    case AppCommandAction::Close: RequestExit(MainWindow(context)); break;
    case AppCommandAction::None: break;
    }
    RevealAndRefresh(context);
    return true;
}

void HandleMouseWheel(render_context* context, WPARAM wparam, LPARAM lparam) {
    if (context == nullptr) return;
    const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
    if (delta == 0) return;
    POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // Wheel messages carry screen coordinates, while the scenes are hit-tested in client
    // coordinates.
    ScreenToClient(MainWindow(context), &point);
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    bool over_playlist = false;
    {
        // The lock covers the scene and its dirty flag, and is released before the wheel goes on
        // to the later takers, which take it again.
        ExclusiveSrwLock overlay(&context->overlay_lock);
        OverlayLayer& playlist = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
        if (playlist.visible != 0 && playlist.scene) {
            // A delta smaller than one notch still counts as one: 240 gives 2, 60 gives 1 and -30
            // gives -1.
            const int notches = delta / WHEEL_DELTA != 0 ? delta / WHEEL_DELTA : (delta > 0 ? 1 : -1);
            if (ui::fmx::on_mouse_wheel(playlist.scene.get(), notches, x, y)) {
                if (playlist.panel != nullptr) playlist.panel->dirty = 1;
                return;
            }
            // Remembered for the case where the pointer is over the panel but the scene did not
            // use the wheel; the turn then skips the OSD time.
            over_playlist = player_core::IsInPlaylistPanel(playlist.scene.get(), true, x, y);
        }
    }
    if (OsdTextWheel(context, delta)) return;
    if (!over_playlist && OsdTimeWheel(context, delta)) return;
    bool hint_shown = false;
    {
        // The shared lock must end with this block, because the exclusive lock taken further down
        // would wait for it forever on the same thread.
        SharedSrwLock overlay(&context->overlay_lock);
        const OverlayLayer& hint = context->overlay_layers[static_cast<size_t>(OverlayLayerId::PositionHint)];
        hint_shown = hint.visible != 0 && hint.scene;
    }
    if (hint_shown) {
        float aspect = EffectiveVideoAspect(context);
        // Written as a negated comparison so that NaN is also rejected. The order is effective
        // aspect, then the track's own, then 16:9.
        if (!(aspect > 0.0f)) aspect = VideoTrackAspect(context);
        if (!(aspect > 0.0f)) aspect = kWidePreviewAspect;
        context->settings.ShowPreviewHeight = StepPreviewHeight(context->settings.ShowPreviewHeight, delta, aspect);
        ExclusiveSrwLock overlay(&context->overlay_lock);
        PlacePreviewInHint(context);
        return;
    }
    WindowsPlaybackHost host(context);
    player_core::ChangeVolume(*context, host, delta > 0 ? kVolumeStep : -kVolumeStep);
}

// Ignores touches outside the client area. A null context gives a null window and ends at the
// first check.
void RevealPanelsOnTouch(render_context* context, POINT screen_point) {
    const HWND window = MainWindow(context);
    POINT point{};
    RECT client{};
    if (!ClientPointOf(window, screen_point, &point) || !GetClientRect(window, &client) || !PtInRect(&client, point))
        return;
    {
        // The lock is dropped before the panels are invalidated.
        ExclusiveSrwLock overlay(&context->overlay_lock);
        player_core::RevealAllPanels(*context, ShellNowMs());
    }
    InvalidateOverlayPanels(context);
}

// Starts a touch: clears what the last one left, then enables pan and zoom only if the finger is
// on bare video. Elsewhere both are blocked, so the touch can serve the controls.
void ConfigureGestures(render_context* context, HWND window, const GESTURENOTIFYSTRUCT* notify) {
    if (context == nullptr || notify == nullptr) return;
    // Has to come before gesture_allowed is set, because the reset clears it.
    ResetGestureState(context);
    // EndGesture leaves this flag alone, so it outlasts the gesture and is dropped only when the
    // next touch begins.
    context->touch_gesture_owns_pointer = 0;
    const POINT point{notify->ptsLocation.x, notify->ptsLocation.y};
    const bool allowed = IsBareVideoPoint(context, point);
    context->gesture_allowed = allowed ? 1 : 0;
    GESTURECONFIG config[2] = {
        {GID_ZOOM, allowed ? static_cast<DWORD>(GC_ZOOM) : 0u, allowed ? 0u : static_cast<DWORD>(GC_ZOOM)},
        {GID_PAN, allowed ? kPanWant : 0u, allowed ? kPanBlock : static_cast<DWORD>(GC_PAN)},
    };
    const GestureApi api = SystemGestures();
    if (api.set_config == nullptr || !api.set_config(window, 0, 2, config, sizeof(GESTURECONFIG)))
        context->gesture_allowed = 0;
    RevealPanelsOnTouch(context, point);
}

// Reads the record and sends it to the pan or zoom code. The handle is closed only on the path
// that returns true; on false it stays open for the caller to pass on.
bool HandleGesture(render_context* context, HGESTUREINFO gesture) {
    if (context == nullptr) return false;
    const GestureApi api = SystemGestures();
    GESTUREINFO info{};
    info.cbSize = sizeof(info);
    if (api.get_info == nullptr || !api.get_info(gesture, &info)) return false;
    const HWND window = MainWindow(context);
    switch (info.dwID) {
    // Ends the whole interaction and still returns false, so the message continues to the default
    // handling.
    case GID_END: EndGesture(context); return false;
    case GID_PAN:
        if (context->gesture_allowed == 0) return false;
        HandlePan(context, window, info);
        break;
    case GID_ZOOM: HandleZoom(context, window, info); break;
    default: return false;
    }
    if (api.close_handle != nullptr) api.close_handle(gesture);
    return true;
}

// Lets other code abandon a gesture in progress; records that follow it are ignored until the next
// touch.
void ResetGestureState(render_context* context) {
    if (context == nullptr) return;
    EndGesture(context);
}
