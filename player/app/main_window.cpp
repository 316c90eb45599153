/*
 * Runs the main window: a message enters at MainWindowProc, passes the early steps of
 * HandleMessage and, if none of them ends it, reaches Dispatch, where a return means handled and a
 * break hands it to DefWindowProcW. The render_context stored at WM_CREATE carries the state
 * between messages. Mouse moves and presses are offered to the overlay panels before they act on
 * the video or the window. Overlay state read here is guarded by overlay_lock, which is released
 * before menus open or clicks are acted on. WM_CLOSE leads on to WM_DESTROY, where OnDestroy winds
 * playback and workers down.
 */
#include "player/app/main_window.h"
#include "player/app/engine_callbacks.h"

#include "player/windows/fmx_bridge.h"
#include "player/app/input_commands.h"
#include "player/app/media_events.h"
#include "player/app/osd_panels.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/process_exit.h"
#include "player/app/remote_control.h"
#include "player/state/render_context.h"
#include "player/app/settings_window.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_geometry.h"
#include "player/app/window_messages.h"
#include "player/commands/context_menu_builder.h"
#include "player/commands/win32_menus.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/platform/http.h"
#include "player/platform/playback_inhibition.h"
#include "player/settings_ui/settings_facade.h"
#include "player/platform/single_instance.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/app/windows_subtitle_host.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/voiceover/window_glue.h"

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cmath>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;

namespace bridge = player_windows::fmx_bridge;

namespace {

// Zero means no handoff message is set. HandleMessage tests for that, since otherwise WM_NULL,
// whose number is 0, would count as a handoff.
std::atomic<UINT> g_handoff_message{0};

// Starts the system's own move loop by pretending the title bar was pressed. The capture has to go
// first, or the loop would not get the mouse. SendMessageW returns only when the move has ended.
void DragWindow(HWND window) {
    ReleaseCapture();
    SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

const ShellSeams kRealSeams{&DragWindow, &MessageBoxW};
std::atomic<const ShellSeams*> g_seams{&kRealSeams};

// Gives null until WM_CREATE has stored the pointer. Windows sends some messages before that, such
// as WM_GETMINMAXINFO, so callers must allow for null.
render_context* ContextOf(HWND window) {
    return reinterpret_cast<render_context*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

OverlayLayer& Layer(render_context* context, OverlayLayerId id) {
    return context->overlay_layers[static_cast<size_t>(id)];
}

// Takes no lock; the callers here hold overlay_lock while they test the layer and use its scene.
bool LayerShown(const OverlayLayer& layer) {
    return layer.scene && layer.panel != nullptr && layer.panel->visible != 0;
}

// The exit step of WM_CLOSE and WM_DESTROY.
void ExitStep() {
    SignalExit(0);
    player::platform::AbortAllHttpRequests();
}

// The range takes in buttons and both wheels but not WM_MOUSELEAVE, which has a higher number and
// so skips the touch filter in HandleMessage.
bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL; }

// The macros keep the sign, which matters when a captured mouse leaves the window: a low word of
// 0xFFFB is -5, where LOWORD would give 65531.
POINT ClientPoint(LPARAM lparam) { return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; }

// libVLC's mouse reports, under output_size_lock.
void ReportMouseMove(render_context* context, int x, int y) {
    // The lock is held through the callback, so the function and its opaque pointer stay a
    // matching pair. SRW locks are not recursive, so a callback that took this lock again would
    // deadlock.
    ExclusiveSrwLock lock(&context->output_size_lock);
    const player_core::OutputWindowReport& report = context->output_window_report;
    if (report.report_mouse_move != nullptr) report.report_mouse_move(report.report_opaque, x, y);
}

void ReportMouseButton(render_context* context, libvlc_video_output_mouse_button_t button, bool pressed) {
    ExclusiveSrwLock lock(&context->output_size_lock);
    const player_core::OutputWindowReport& report = context->output_window_report;
    if (pressed && report.report_mouse_pressed != nullptr) report.report_mouse_pressed(report.report_opaque, button);
    if (!pressed && report.report_mouse_released != nullptr)
        report.report_mouse_released(report.report_opaque, button);
}

// A filtered peek also takes a pending WM_QUIT, which is posted again.
void DrainVlcEvents(HWND window) {
    MSG message;
    while (PeekMessageW(&message, window, WM_PLAYER_VLC_EVENT, WM_PLAYER_VLC_EVENT, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The function must return after posting WM_QUIT again, because the next peek would
            // fetch it once more and the loop would never end.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        // Each queued event owns a heap object through lParam. Windows discards the messages of a
        // destroyed window without freeing such payloads, so they are released here.
        if (message.message == WM_PLAYER_VLC_EVENT) FreeVlcEvent(reinterpret_cast<vlc_lib::PlayerEvent*>(message.lParam));
    }
}

// Winds the window down while its context is still usable. Workers are only signalled and playback
// is stopped asynchronously; nothing in this function joins a thread.
void OnDestroy(render_context* context, HWND window) {
    RunEndOfSessionCleanup(context);
    StopRemotePush(context);
    // The callback is removed before the drain; in the other order, an event posted between the
    // two steps would stay in the queue with its payload unfreed.
    vlc_lib::SetEventCallback(context->media_player, nullptr, nullptr);
    DrainVlcEvents(window);
    KillTimer(window, TIMER_STATUS_TICK);
    KillTimer(window, TIMER_SEEK_PREVIEW);
    KillTimer(window, TIMER_REMOTE_STATE);
    KillTimer(window, TIMER_NARRATOR);
    RadioLoader::Cancel();
    // When RunEndOfSessionCleanup has just stopped the player, stop_requested is already 1 and
    // this block is skipped, so one stop is not asked for twice.
    if (context->media_player != nullptr && context->stop_requested == 0) {
        vlc_lib::StopAsync(context->media_player);
        context->stop_requested = 1;
    }
    for (HANDLE event : {context->render_stop_event, context->relayout_stop_event, context->relayout_wake_event})
        if (event != nullptr) SetEvent(event);
    if (context->settings_hwnd != nullptr) {
        DestroyWindow(context->settings_hwnd);
        context->settings_hwnd = nullptr;
    }
    PostQuitMessage(0);
}

void OnHandoff(render_context* context, HWND window) {
    std::wstring path;
    TakeHandedOffFile(&context->settings, &path);
    // An empty path means no file to open, but the window is still brought to the front below.
    if (!path.empty()) OpenMedia(context, path, false, true);
    // SW_SHOW alone leaves a minimized window minimized, so it is restored first.
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}

void OnSetCursor(render_context* context, HWND window) {
    if (context->cursor_hidden != 0) {
        SetCursor(nullptr);
        return;
    }
    POINT point{};
    // WM_SETCURSOR carries no coordinates, so the position is asked for and turned into client
    // coordinates.
    GetCursorPos(&point);
    ScreenToClient(window, &point);
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    int32_t grip = 0;
    {
        SharedSrwLock overlay(&context->overlay_lock);
        const OverlayLayer& list = Layer(context, OverlayLayerId::Playlist);
        // Grip 1 is the width edge, 2 the corner and 0 neither. During a resize the layer's own
        // state decides, not the hit test, so the cursor keeps its shape when the pointer runs
        // ahead of the edge.
        grip = list.resizing ? (list.resize_corner ? 2 : 1) : PlaylistGripAt(context, x, y);
    }
    HCURSOR cursor = nullptr;
    if (grip == 1)
        cursor = LoadCursorW(nullptr, IDC_SIZEWE);
    else if (grip == 2)
        cursor = LoadCursorW(nullptr, IDC_SIZENESW);
    else
        cursor = OverlayCursorAt(context, x, y);
    SetCursor(cursor);
}

LRESULT OnMouseMove(render_context* context, HWND window, WPARAM wparam, LPARAM lparam) {
    const POINT point = ClientPoint(lparam);
    // TME_LEAVE is good for one WM_MOUSELEAVE only. OnMouseLeave clears the flag, so the next move
    // arms it again.
    if (context->mouse_leave_armed == 0) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        context->mouse_leave_armed = 1;
    }
    // Windows also sends WM_MOUSEMOVE when the pointer has not moved, for example when windows
    // change beneath it. Without this test such a message would bring back a hidden cursor and
    // count as user activity. The mouse_in_window part makes coming back at the same point count
    // as a move.
    const bool still = context->mouse_in_window != 0 && point.x == context->pointer_x && point.y == context->pointer_y;
    if (!still) {
        context->mouse_in_window = 1;
        context->cursor_hidden = 0;
        context->pointer_x = point.x;
        context->pointer_y = point.y;
        const uint64_t now = GetTickCount64();
        context->last_mouse_move_tick = now;
        ExclusiveSrwLock overlay(&context->overlay_lock);
        player_core::ArmPanelsForPointer(*context, now, static_cast<float>(point.y),
                                         static_cast<float>(context->client_height.load()));
    }
    // The lock above ended with its block. A move taken by a panel stops here and is not reported
    // to libVLC.
    if (HandleOverlayMouseMove(context, point.x, point.y, wparam)) return 0;
    ReportMouseMove(context, point.x, point.y);
    SetCursor(context->cursor_hidden != 0 ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
    return DefWindowProcW(window, WM_MOUSEMOVE, wparam, lparam);
}

void OnLeftButtonDown(render_context* context, HWND window, LPARAM lparam) {
    const POINT point = ClientPoint(lparam);
    if (HandleOverlayButtonDown(context, point.x, point.y)) return;
    // A full-screen or maximized window has no free position to drag it from.
    if (context->full_screen != 0 || IsZoomed(window)) return;
    // Presses made from touch start no window drag.
    if (IsTouchSynthesized(static_cast<LPARAM>(GetMessageExtraInfo()))) return;
    CurrentShellSeams().begin_window_drag(window);
}

LRESULT OnDoubleClick(render_context* context, HWND window, WPARAM wparam, LPARAM lparam) {
    const POINT point = ClientPoint(lparam);
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    ui::fmx::InputEvent playlist_event{};
    bool playlist_took = false;
    bool over_layer = false;
    {
        // The playlist event is captured under the lock and acted on after it is released.
        // HandleOverlayClick must not be called inside this block, since anything in it that took
        // overlay_lock again would deadlock.
        ExclusiveSrwLock overlay(&context->overlay_lock);
        OverlayLayer& list = Layer(context, OverlayLayerId::Playlist);
        if (LayerShown(list)) {
            playlist_event = bridge::mouse_double_click(list.scene.get(), x, y);
            if (playlist_event.kind != ui::fmx::InputEvent::None) {
                playlist_took = true;
                list.panel->dirty = 1;
            }
        }
        OverlayLayerId unused{};
        over_layer = OverlayLayerAt(context, x, y, &unused);
    }
    if (playlist_took) {
        HandleOverlayClick(context, playlist_event);
        return 0;
    }
    // A double click on a panel must not toggle full screen, even when the panel had no use for
    // it; without a player there is nothing to toggle for.
    if (over_layer || context->media_player == nullptr) return DefWindowProcW(window, WM_LBUTTONDBLCLK, wparam, lparam);
    SetFullScreen(context, context->full_screen == 0);
    RevealPanels(context, true, true);
    RefreshOverlay(context);
    return 0;
}

void OnContextMenu(render_context* context, HWND window, LPARAM lparam) {
    POINT point = ClientPoint(lparam);
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    PopupMenu menu;
    bool found = false;
    {
        SharedSrwLock overlay(&context->overlay_lock);
        OverlayLayer& top = Layer(context, OverlayLayerId::TopMenu);
        // The scene is laid out at its resting place, so the slide is taken off the pointer: with
        // an offset of -40, a click at y = 10 is tested at y = 50. The top panel wins if both
        // match.
        if (LayerShown(top)) found = bridge::popup_menu_at(top.scene.get(), &menu, x, y - TopPanelSlideOffset(context));
        OverlayLayer& bottom = Layer(context, OverlayLayerId::BottomMenu);
        if (!found && LayerShown(bottom))
            found = bridge::popup_menu_at(bottom.scene.get(), &menu, x, y - BottomPanelSlideOffset(context));
    }
    // The hit tests above need client coordinates and the menus screen coordinates, so the
    // conversion has to come between them.
    ClientToScreen(window, &point);
    if (found) {
        PrepareContextMenu(context, menu);
        ShowPopupMenu(context, &menu, point.x, point.y, nullptr);
    } else {
        ShowContextMenu(context, point.x, point.y);
    }
}

void OnMouseLeave(render_context* context) {
    context->mouse_leave_armed = 0;
    context->mouse_in_window = 0;
    context->cursor_hidden = 0;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    HandleOverlayMouseLeave(context);
}

// Returns false for an unknown id, which Dispatch passes on to DefWindowProcW.
bool OnCommand(render_context* context, HWND window, WORD id) {
    switch (id) {
    case kCommandToggleFullScreen: SetFullScreen(context, context->full_screen == 0); return true;
    case kCommandShowSettings: ShowSettingsWindow(context, nullptr); return true;
    case kCommandExit: RequestExit(window); return true;
    case kCommandGrowWindow: StepWindowSize(context, true); return true;
    case kCommandShrinkWindow: StepWindowSize(context, false); return true;
    case kCommandAspectDefault: SetAspectRatio(context, nullptr); return true;
    case kCommandAspect16x9: SetAspectRatio(context, "16:9"); return true;
    case kCommandAspect4x3: SetAspectRatio(context, "4:3"); return true;
    case kCommandAspectFill: SetAspectRatio(context, "fill"); return true;
    default: return false;
    }
}

LRESULT Dispatch(render_context* context, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        OnDestroy(context, window);
        return 0;
    // The exit step has already run in HandleMessage. DefWindowProcW now destroys the window,
    // which brings WM_DESTROY and OnDestroy.
    case WM_CLOSE:
        break;
    case WM_ENDSESSION:
        // FALSE means the session end was called off. With TRUE, Windows may end the process as
        // soon as this returns, so cleanup cannot wait for WM_DESTROY.
        if (wparam != FALSE) RunEndOfSessionCleanup(context);
        return 0;
    case WM_SIZE:
        HandleWindowSize(context, wparam, lparam);
        return 0;
    case WM_SIZING:
        if (context->full_screen == 0 && !IsZoomed(window))
            ConstrainSizingToAspect(context, wparam, reinterpret_cast<RECT*>(lparam));
        // The RECT is changed in place, and TRUE tells Windows that it was processed.
        return TRUE;
    case WM_ENTERSIZEMOVE:
        context->interactive_sizing = 1;
        return 0;
    case WM_EXITSIZEMOVE:
        context->interactive_sizing = 0;
        RequestOverlayRelayout(context);
        return 0;
    case WM_DPICHANGED:
        ResetGestureState(context);
        // The scale is relative to 96 DPI, so 144 gives 1.5. The lower bound of 1 keeps it above
        // zero.
        context->window_dpi_scale = static_cast<float>(std::max<UINT>(LOWORD(wparam), 1)) / 96.0f;
        if (const auto* suggested = reinterpret_cast<const RECT*>(lparam))
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateOverlayPanels(context);
        return 0;
    case WM_ACTIVATEAPP:
        if (wparam == FALSE) ResetGestureState(context);
        break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        ResetGestureState(context);
        break;
    case WM_SETCURSOR:
        // Over borders and child windows the default handling must run, or the sizing arrows would
        // be lost.
        if (LOWORD(lparam) != HTCLIENT || reinterpret_cast<HWND>(wparam) != window) break;
        OnSetCursor(context, window);
        return TRUE;
    case WM_ERASEBKGND:
        // Claiming the background is erased keeps Windows from painting it over the picture, which
        // would flicker.
        return TRUE;
    case WM_DRAWITEM:
        if (DrawOwnerDrawMenuItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam))) return TRUE;
        break;
    case WM_MEASUREITEM:
        if (MeasureOwnerDrawMenuItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) return TRUE;
        break;
    case WM_INITMENUPOPUP:
        HandleMenuInitPopup(context, reinterpret_cast<HMENU>(wparam));
        break;
    case WM_MENUCHAR: {
        LRESULT result = 0;
        if (HandleMenuChar(context, wparam, lparam, &result)) return result;
        break;
    }
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        // The remote query is tried first, and the second handler runs only if it declines. The
        // data pointer is valid only during this call.
        if (HandleRemoteQuery(context, data) || HandleNapiProjektMessage(context, data, wparam)) return TRUE;
        break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (HandleKeyMessage(context, message, wparam, lparam)) return 0;
        break;
    case WM_COMMAND:
        if (OnCommand(context, window, LOWORD(wparam))) return 0;
        break;
    case WM_TIMER:
        switch (wparam) {
        case TIMER_STATUS_TICK: RunStatusTick(context); return 0;
        case TIMER_SEEK_PREVIEW: RunSeekPreviewTick(context); return 0;
        case TIMER_REMOTE_STATE: PushRemoteState(context, false); return 0;
        case TIMER_NARRATOR:
            vorizu_ai::SyncNarratorToMovie(context);
            PushRemoteState(context, false);
            return 0;
        default: break;
        }
        break;
    case WM_GESTURENOTIFY:
        ConfigureGestures(context, window, reinterpret_cast<const GESTURENOTIFYSTRUCT*>(lparam));
        // WM_GESTURENOTIFY has to reach DefWindowProcW even after it was used here.
        break;
    case WM_GESTURE:
        if (HandleGesture(context, reinterpret_cast<HGESTUREINFO>(lparam))) return 0;
        break;
    case WM_MOUSEMOVE:
        return OnMouseMove(context, window, wparam, lparam);
    case WM_LBUTTONDOWN:
        // A press that cancels a countdown is used up by that and neither clicks a panel nor
        // starts a drag.
        if (!CancelCountdownOnPress(context)) OnLeftButtonDown(context, window, lparam);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (CancelCountdownOnPress(context)) return 0;
        ReportMouseButton(context,
                          message == WM_MBUTTONDOWN ? libvlc_video_output_mouse_button_middle
                                                    : libvlc_video_output_mouse_button_right,
                          true);
        break;
    case WM_LBUTTONUP: {
        const POINT point = ClientPoint(lparam);
        HandleOverlayButtonUp(context, point.x, point.y);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        return OnDoubleClick(context, window, wparam, lparam);
    case WM_RBUTTONUP:
        OnContextMenu(context, window, lparam);
        return 0;
    case WM_MBUTTONUP:
        ReportMouseButton(context, libvlc_video_output_mouse_button_middle, false);
        break;
    case WM_MOUSEWHEEL:
        HandleMouseWheel(context, wparam, lparam);
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave(context);
        return 0;
    case WM_DEVICECHANGE:
        HandleAudioCdRemoval(context);
        RefreshAudioOutputs(context);
        return 0;
    case WM_DROPFILES:
        HandleDroppedFiles(context, reinterpret_cast<HDROP>(wparam));
        // Frees the memory Windows allocated for the drop, so the handle must not be kept or used
        // after this.
        DragFinish(reinterpret_cast<HDROP>(wparam));
        return 0;
    case WM_APPCOMMAND:
        if (HandleAppCommand(context, lparam)) return TRUE;
        break;
    case WM_PLAYER_REMOTE_COMMAND:
    case WM_PLAYER_REMOTE_COMMAND_ALT:
        HandleRemoteCommand(context, wparam);
        return 0;
    case WM_PLAYER_OVERLAY_RELAYOUT:
        HandleOverlayRelayout(context, wparam);
        return 0;
    case WM_PLAYER_AUDIO_DEVICE_CHANGED:
        RefreshAudioOutputs(context);
        return 0;
    case WM_PLAYER_VOICEOVER_UPDATE:
        vorizu_ai::ApplyQueuedUpdates(context);
        return 0;
    case WM_PLAYER_NAPISY24_UPDATE:
    case WM_PLAYER_NAPIPROJEKT_UPDATE:
    case WM_PLAYER_OPENSUBTITLES_UPDATE:
        ApplySubtitleServiceUpdates(context, message);
        return 0;
    case WM_PLAYER_VIDEO_READY:
    case WM_PLAYER_PREVIEW_FRAME:
    case WM_PLAYER_AUDIO_PASSTHROUGH:
    case WM_PLAYER_PLAYLIST_LOADED:
    case WM_PLAYER_AUDIO_CD_TRACKS:
    case WM_PLAYER_VLC_EVENT:
    case WM_PLAYER_RADIO_LIST:
        HandleWorkerMessage(context, message, wparam, lparam);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Runs before the context lookup, so it also applies while no context is set.
    if (player::platform::ShouldSwallowPowerCommand(message, wparam, lparam)) return 0;
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        // Every later lookup through ContextOf depends on this store. The context must outlive the
        // window, since only the pointer is kept.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        SetTimer(window, TIMER_STATUS_TICK, kStatusTickMs, nullptr);
        SetTimer(window, TIMER_SEEK_PREVIEW, kSeekPreviewTickMs, nullptr);
        return 0;
    }
    // Placed before the null test so that the exit is signalled even without a context. A normal
    // close passes here twice, once for each message.
    if (message == WM_CLOSE || message == WM_DESTROY) ExitStep();
    render_context* context = ContextOf(window);
    if (context == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (IsMouseMessage(message) && IsTouchSynthesized(static_cast<LPARAM>(GetMessageExtraInfo()))) {
        // A plain hover does not reveal panels; a move counts only while the left button is down.
        const bool left_move = message == WM_MOUSEMOVE && (wparam & MK_LBUTTON) != 0;
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_LBUTTONUP || left_move) {
            POINT point = ClientPoint(lparam);
            ClientToScreen(window, &point);
            RevealPanelsOnTouch(context, point);
        }
        // While a gesture owns the pointer, the mouse messages Windows makes from the same touch
        // are dropped, or one touch would act twice.
        if (context->touch_gesture_owns_pointer != 0) return 0;
    }
    const UINT handoff = g_handoff_message.load();
    if (handoff != 0 && message == handoff) {
        OnHandoff(context, window);
        return 0;
    }
    return Dispatch(context, window, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A C++ exception must not pass through the system code that calls a window procedure. A
    // message whose handler threw gets the default handling, except WM_DESTROY, which returns 0.
    try {
        return HandleMessage(window, message, wparam, lparam);
    } catch (...) {
        return message == WM_DESTROY ? 0 : DefWindowProcW(window, message, wparam, lparam);
    }
}

// Shows the settings window, reusing one that exists. A null tab_name leaves the current tab
// alone. Without a setup_scene no window is created.
void ShowSettingsWindow(render_context* context, const char* tab_name) {
    if (context == nullptr) return;
    const HWND main_window = context->main_hwnd.load();
    if (context->settings_hwnd != nullptr) {
        if (tab_name != nullptr && context->setup_scene) bridge::select_tab(context->setup_scene.get(), tab_name);
        vorizu_ai::RefreshPanel(context);
        UseDarkTitleBar(context->settings_hwnd);
        SetWindowTextW(context->settings_hwnd, context->settings.setup_title.c_str());
        ShowWindow(context->settings_hwnd, SW_SHOWNORMAL);
        SetForegroundWindow(context->settings_hwnd);
        InvalidateRect(context->settings_hwnd, nullptr, FALSE);
        return;
    }
    if (!context->setup_scene) return;
    if (tab_name != nullptr) bridge::select_tab(context->setup_scene.get(), tab_name);
    vorizu_ai::RefreshPanel(context);
    const float scale = GetDpiScale(main_window);
    // The 640 by 480 client area is scaled first, giving 960 by 720 at 1.5, then grown by the
    // frame. That makes left and top negative, hence the subtractions in the size passed below.
    RECT frame{0, 0, static_cast<LONG>(std::lround(640 * scale)), static_cast<LONG>(std::lround(480 * scale))};
    AdjustWindowRectEx(&frame, WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOOLWINDOW);
    const wchar_t* title = context->settings.setup_title.c_str();
    // Messages sent during creation arrive while settings_hwnd is still null. A failed creation
    // leaves it null, so a later call tries again.
    context->settings_hwnd =
        CreateWindowExW(WS_EX_TOOLWINDOW, kSettingsWindowClass, title, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                        CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, main_window, nullptr,
                        GetModuleHandleW(nullptr), context);
    const HWND settings = context->settings_hwnd;
    if (settings == nullptr) return;
    SetWindowTextW(settings, title);
    RECT client{};
    GetClientRect(settings, &client);
    // The viewport is set from the real client size and the new window's own scale, which can
    // differ from the main window's on another monitor. It comes before ShowWindow so that the
    // first paint has the right layout.
    bridge::set_scene_viewport(context->setup_scene.get(), static_cast<float>(client.right),
                               static_cast<float>(client.bottom), GetDpiScale(settings));
    UseDarkTitleBar(settings);
    ShowWindow(settings, SW_SHOWNORMAL);
    UpdateWindow(settings);
    SetWindowTextW(settings, title);
    SetForegroundWindow(settings);
}

void RunEndOfSessionCleanup(render_context* context) {
    // WM_ENDSESSION and OnDestroy can both call this. The flag is set before the work, so a second
    // or nested call does nothing.
    if (context == nullptr || context->session_cleanup_done != 0) return;
    context->session_cleanup_done = 1;
    // Settings are saved first, so a slow or failing stop below cannot cost them.
    SavePlayerSettings(context);
    StopAndRelockProtectedFile(context, 1000, false);
    if (context->media_player != nullptr && context->stop_requested == 0) {
        vlc_lib::StopAsync(context->media_player);
        context->stop_requested = 1;
    }
    // Cleared last, because the relock call above runs while the password is still held.
    player_core::SecureClear(&context->unlocked_file_password);
}

void SetInstanceHandoffMessage(UINT message) { g_handoff_message.store(message); }

bool IsTouchSynthesized(LPARAM extra_info) {
    // The low seven bits vary and are masked off, while bit 0x80 tells touch from pen: 0xFF515783
    // passes and 0xFF515703 does not. The cast drops the upper half of a 64-bit value, so sign
    // extension has no effect.
    return (static_cast<uint32_t>(extra_info) & 0xFFFFFF80u) == 0xFF515780u;
}

// Finds the first layer in kOverlayHitOrder under the point, so that order settles overlaps. It
// takes no lock; OnDoubleClick calls it with overlay_lock held. On a miss, *layer is left
// unchanged.
bool OverlayLayerAt(render_context* context, float x, float y, OverlayLayerId* layer) {
    if (context == nullptr) return false;
    for (OverlayLayerId id : kOverlayHitOrder) {
        const OverlayLayer& candidate = Layer(context, id);
        float px = x;
        float py = y;
        // The offsets move the pointer into the panel's resting position; this panel slides
        // sideways, the two menus vertically.
        if (id == OverlayLayerId::SpeedSize) px -= SpeedPanelSlideOffset(context);
        if (id == OverlayLayerId::TopMenu) py -= TopPanelSlideOffset(context);
        if (id == OverlayLayerId::BottomMenu) py -= BottomPanelSlideOffset(context);
        if (OverlayPanelHitTest(candidate.panel, px, py)) {
            if (layer != nullptr) *layer = id;
            return true;
        }
    }
    return false;
}

const ShellSeams& CurrentShellSeams() { return *g_seams.load(); }

// Only the pointer is stored, so the given seams must live until they are replaced. Null brings
// the real ones back.
void SetShellSeamsForTesting(const ShellSeams* seams) { g_seams.store(seams != nullptr ? seams : &kRealSeams); }
