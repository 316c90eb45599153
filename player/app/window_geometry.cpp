/*
 * Keeps the window's outer rectangle, the video's aspect ratio and the swap chain in step through
 * drags, full-screen switches, zoom steps and ratio changes. A size message ends in
 * HandleWindowSize, which either resizes the swap chain at once or records the size under
 * relayout_lock with a new generation number and signals relayout_wake_event.
 * HandleOverlayRelayout takes such a generation, drops it if it is stale, and then either accepts
 * the client size or corrects the window, which brings a fresh size message. The command paths
 * skip that round trip and go through ResizeVideoAndRender. While full screen is on, the shape to
 * return to lives in the windowed_* fields, and refits edit those instead of the window.
 */
#include "player/app/window_geometry.h"

#include "player/app/input_commands.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_helpers.h"
#include "player/commands/audio_output_options.h"
#include "player/platform/localized_text.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/voiceover/window_glue.h"

#include <algorithm>
#include <cmath>
#include <string>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;

namespace {

// SetFullScreen restores this style and WindowSizeForClient measures the frame with it, so both
// must use the same value or computed outer sizes would not match the real border.
constexpr DWORD kWindowedStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr unsigned kFeedbackMs = 2200;

HWND MainWindow(render_context* context) { return context != nullptr ? context->main_hwnd.load() : nullptr; }

int MinimumWidth(HWND window) { return MinClientWidth(GetDpiScale(window)); }

// The effective aspect with a portrait video shown 16:9 when no ratio is forced.
float FittedAspect(render_context* context) {
    return FitAspect(EffectiveVideoAspect(context), context->aspect_ratio != nullptr);
}

// On failure the outputs are left untouched, so callers set them to zero first and either test the
// result or rely on that zero.
bool ClientSizeOf(HWND window, int* w, int* h) {
    RECT client{};
    if (window == nullptr || !GetClientRect(window, &client)) return false;
    *w = client.right - client.left;
    *h = client.bottom - client.top;
    return true;
}

// Holds the render thread off, then resizes the swap chain and draws a
// frame. No lock is held while waiting for the render thread.
void ResizeSwapChainNow(render_context* context, bool relayout_overlay) {
    // The flag goes up before the wait. Waiting first would let a new frame begin between the end
    // of the wait and the resize.
    context->frame_pending.exchange(1);
    while (context->rendering.load() != 0) Sleep(1);
    ResizeSwapChain(context);
    {
        // Callers must not hold overlay_lock already, because an SRW lock cannot be taken twice by
        // one thread. It is released again before the frame is drawn.
        ExclusiveSrwLock overlay(&context->overlay_lock);
        if (relayout_overlay) RelayoutVisibleOverlay(context);
        UpdatePanelAutoHide(context);
    }
    RenderSwapchainFrame(context);
    context->frame_pending.exchange(0);
}

// Publishes the parameters before invalidating, so the repaint finds the new values. FALSE keeps
// Windows from erasing the background first.
void Redraw(render_context* context, HWND window) {
    PublishRenderParams(context);
    if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
}

// The outer rectangle of `size` centred on `around` (halves toward zero).
RECT CentredOn(const RECT& around, int outer_w, int outer_h) {
    // With around spanning 100 to 500 and outer_w 301, the centre is 300, half the width is 150,
    // and the result runs from 150 to 451.
    const int left = (around.left + around.right) / 2 - outer_w / 2;
    const int top = (around.top + around.bottom) / 2 - outer_h / 2;
    return RECT{left, top, left + outer_w, top + outer_h};
}

// The client size fitted to `aspect` from the height `base_h`, at least the minimum.
void FitClientToAspect(float aspect, int base_h, int min_w, int* w, int* h) {
    *h = std::max(base_h, kWindowMinClientHeight);
    *w = static_cast<int>(std::lround(aspect * static_cast<float>(*h)));
    // Too narrow, so the width is pinned and the height recomputed from it, which can only make
    // the window taller. With aspect 0.5, height 600 and min_w 400, the first width is 300, so the
    // result becomes 400 by 800. The aspect must be positive because it divides here.
    if (*w < min_w) {
        *w = min_w;
        *h = std::max(static_cast<int>(std::lround(static_cast<float>(min_w) / aspect)), kWindowMinClientHeight);
    }
}

void PauseAfterMinimise(render_context* context) {
    if (!context->settings.StopAfterMin || context->audio_only != 0 || context->media_player == nullptr) return;
    // A player that is already paused or stopped is left alone, so no pause text appears for it.
    // Otherwise the narrator is paused together with the video to keep the two in step.
    if (!vlc_lib::IsPlaying(context->media_player)) return;
    vlc_lib::SetPause(context->media_player, true);
    vorizu_ai::SetNarratorPaused(context, true);
    context->paused = 1;
    ShowOsdText(context, player::settings::LocalizedText(&context->settings, "Paused", L"Pauza"), kFeedbackMs);
    RefreshOverlay(context);
}

// The time panel is laid out after its layer, and only when that layer is visible. One hold of
// overlay_lock covers all of it, so no other holder sees the layers half moved.
void LayoutOsdLayers(render_context* context) {
    ExclusiveSrwLock overlay(&context->overlay_lock);
    LayoutOverlayLayer(context, OverlayLayerId::OsdText);
    LayoutOverlayLayer(context, OverlayLayerId::OsdTime);
    const OverlayLayer& time_layer = context->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdTime)];
    if (time_layer.visible) LayoutOsdTimePanel(context);
}

}  // namespace

// w and h are both input and output: the caller passes the current client size and gets back the
// one that suits the video.
void ClientSizeForAspect(render_context* context, int* w, int* h) {
    if (context == nullptr) return;
    ClientSizeForAspectValues(w, h, MinimumWidth(MainWindow(context)), FittedAspect(context));
}

void HandleWindowSize(render_context* context, WPARAM wparam, LPARAM lparam) {
    if (context == nullptr) return;
    const HWND window = MainWindow(context);
    // A minimised window reports an empty client area, so this returns before any size is recorded
    // or passed on, and the last real size stays in force.
    if (wparam == SIZE_MINIMIZED) {
        ResetGestureState(context);
        PauseAfterMinimise(context);
        return;
    }
    const bool maximised = wparam == SIZE_MAXIMIZED;
    // During a drag or while zoom_active is set, only the overlay follows the window. Neither
    // libVLC nor the swap chain is touched and no generation is recorded. Full screen and
    // maximising always take the full path.
    const bool light = (context->interactive_sizing.load() != 0 || context->zoom_active != 0) &&
                       context->full_screen == 0 && !maximised;
    const uint32_t width = LOWORD(lparam);
    const uint32_t height = HIWORD(lparam);
    // libVLC hears of the size before relayout_lock is taken.
    if (width != 0 && height != 0 && !light) SetVideoWindowSize(context, width, height);
    if (light) {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        RelayoutVisibleOverlay(context);
    } else {
        bool changed = false;
        int32_t generation = 0;
        {
            ExclusiveSrwLock relayout(&context->relayout_lock);
            RelayoutRequest& request = context->relayout_request;
            // Only a real change gets a new generation. If 1280x720 arrives twice at generation 7,
            // the first makes it 8 and the second leaves it at 8 and wakes nobody.
            if (request.width != static_cast<int32_t>(width) || request.height != static_cast<int32_t>(height)) {
                ++request.generation;
                request.width = static_cast<int32_t>(width);
                request.height = static_cast<int32_t>(height);
                changed = true;
            }
            generation = request.generation;
        }
        if (changed) {
            // These cases resize on the calling thread instead of waiting for the relayout.
            // relayout_lock has been released by now, since the resize waits for the render
            // thread. Marking the generation done makes HandleOverlayRelayout ignore it later.
            if (context->swap_chain_resize_pending != 0 || context->full_screen != 0) {
                ResizeSwapChainNow(context, false);
                context->relayout_done_generation = generation;
            } else if (context->relayout_wake_event != nullptr) {
                SetEvent(context->relayout_wake_event);
            }
        }
    }
    (void)window;
    InvalidateOverlayPanels(context);
    RefreshOverlay(context);
}

// Settles one recorded size. The generation must still be the newest and not yet applied, so a
// burst of size changes costs one swap chain resize rather than one for each.
void HandleOverlayRelayout(render_context* context, WPARAM generation) {
    if (context == nullptr || context->interactive_sizing.load() != 0 || context->zoom_active != 0) return;
    const HWND window = MainWindow(context);
    int w = 0;
    int h = 0;
    if (!ClientSizeOf(window, &w, &h)) return;
    int32_t current = 0;
    {
        SharedSrwLock relayout(&context->relayout_lock);
        current = context->relayout_request.generation;
    }
    const auto applied = static_cast<int32_t>(generation);
    if (applied != current || applied == context->relayout_done_generation) return;
    int w2 = std::max(w, 0);
    int h2 = std::max(h, 0);
    // Full screen keeps the monitor's shape, so only a windowed client area is fitted to the
    // video.
    if (context->full_screen == 0) ClientSizeForAspect(context, &w2, &h2);
    // The generation counts as done only when the size needs no correction. Otherwise the
    // SetWindowPos below leads to a new size message and a new generation, which is checked here
    // again. This settles only if ClientSizeForAspect leaves its own result unchanged.
    if (context->full_screen != 0 || (w2 == w && h2 == h)) {
        ResizeSwapChainNow(context, false);
        context->relayout_done_generation = applied;
        return;
    }
    RECT outer{};
    if (!GetWindowRect(window, &outer)) return;
    // Swaps the client part and keeps the frame: an outer width of 816 around a client width of
    // 800, with 1000 wanted, gives 1016.
    const int outer_w = (outer.right - outer.left) - w + w2;
    const int outer_h = (outer.bottom - outer.top) - h + h2;
    SetWindowPos(window, nullptr, 0, 0, outer_w, outer_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Edits the proposed drag rectangle in place while the user sizes the window. With no known aspect
// the rectangle stays as Windows proposed it, so the drag is free.
void ConstrainSizingToAspect(render_context* context, WPARAM edge, RECT* drag_rect) {
    if (context == nullptr || drag_rect == nullptr) return;
    const HWND window = MainWindow(context);
    const float aspect = EffectiveVideoAspect(context);
    // Written as a negated test so that NaN is rejected along with zero and negative values.
    if (!(aspect > 0.0f)) return;
    RECT outer{};
    RECT client{};
    if (window == nullptr || !GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return;
    // drag_rect is an outer rectangle while the aspect applies to the client area, so the frame is
    // measured from the live window and passed along: 1016 outside and 1000 inside gives 16.
    const int frame_w = (outer.right - outer.left) - (client.right - client.left);
    const int frame_h = (outer.bottom - outer.top) - (client.bottom - client.top);
    ConstrainSizingRect(drag_rect, SizingEdgeCode(edge), frame_w, frame_h,
                        static_cast<int>(context->client_width.load()), static_cast<int>(context->client_height.load()),
                        MinimumWidth(window), FitAspect(aspect, context->aspect_ratio != nullptr));
}

// Asking for the state already in force does nothing, which also protects the saved windowed
// rectangle from being overwritten with the full-screen one.
void SetFullScreen(render_context* context, bool on) {
    const HWND window = MainWindow(context);
    if (window == nullptr || (context->full_screen != 0) == on) return;
    if (on) {
        // Must be read before the style and position change, or leaving full screen would restore
        // the monitor's rectangle.
        GetWindowRect(window, &context->windowed_rect);
        int w = 0;
        int h = 0;
        if (ClientSizeOf(window, &w, &h)) {
            context->windowed_client_width = w;
            context->windowed_client_height = h;
        }
        context->windowed_media_path = context->current_path;
        // Together with the path, this lets FitWindowToVideo tell whether the saved rectangle
        // still suits the playing video. Zero means the aspect was unknown and forces a refit.
        context->windowed_video_aspect = context->video_aspect > 0.0f ? EffectiveVideoAspect(context) : 0.0f;
        // Both flags are set before SetWindowPos because it delivers the size message before it
        // returns, and HandleWindowSize reads them to choose the immediate resize.
        context->swap_chain_resize_pending = 1;
        context->full_screen = 1;
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
            // rcMonitor covers the whole screen, taskbar included, unlike the work area used in
            // StepWindowSize.
            const RECT& area = monitor.rcMonitor;
            SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                         SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        }
        Redraw(context, window);
    } else {
        // Cleared before the window moves so that the resulting size message is handled as a
        // windowed one. The pending flag still makes it resize at once.
        context->full_screen = 0;
        context->fit_window_pending = 0;
        context->swap_chain_resize_pending = 1;
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(kWindowedStyle));
        const RECT& back = context->windowed_rect;
        // This style has no WS_VISIBLE, so SWP_SHOWWINDOW is what keeps the window shown, and
        // SWP_FRAMECHANGED makes the new border take effect. The rectangle may differ from the one
        // saved on entry if a refit changed it meanwhile.
        SetWindowPos(window, context->always_on_top != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, back.left, back.top,
                     back.right - back.left, back.bottom - back.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        // Unlike the resize made by HandleWindowSize, this one also lays out the visible overlay
        // for the smaller client area.
        ResizeVideoAndRender(context);
        Redraw(context, window);
        context->windowed_media_path.clear();
        context->windowed_video_aspect = 0.0f;
    }
    LayoutOsdLayers(context);
    ShowFeedback(context, on ? kFeedbackFullScreen : kFeedbackWindowed);
}

// Keeps the client height, derives the width from the aspect, and holds the window's centre in
// place. At height 720, an aspect of 4:3 gives a width of 960 if the minimum width allows it.
void ResizeWindowToAspect(render_context* context, float aspect) {
    const HWND window = MainWindow(context);
    if (window == nullptr || !(aspect > 0.0f)) return;
    int client_w = 0;
    int client_h = 0;
    // The result is not tested: a failed read leaves the height at zero, which FitClientToAspect
    // raises to the minimum.
    ClientSizeOf(window, &client_w, &client_h);
    int w = 0;
    int h = 0;
    FitClientToAspect(aspect, client_h, MinimumWidth(window), &w, &h);
    int outer_w = 0;
    int outer_h = 0;
    WindowSizeForClient(window, w, h, &outer_w, &outer_h);
    RECT outer{};
    if (!GetWindowRect(window, &outer)) return;
    const RECT target = CentredOn(outer, outer_w, outer_h);
    SetWindowPos(window, nullptr, target.left, target.top, outer_w, outer_h, SWP_NOZORDER | SWP_NOACTIVATE);
    ResizeVideoAndRender(context);
}

// Reshapes only the saved windowed state. Nothing moves on screen until SetFullScreen(false)
// restores the rectangle.
void RefitWindowedRect(render_context* context, bool portrait, float aspect) {
    if (context == nullptr || !(aspect > 0.0f)) return;
    const HWND window = MainWindow(context);
    const int min_w = MinimumWidth(window);
    int w = 0;
    int h = 0;
    if (portrait) {
        // The portrait flag describes the source, while aspect is already the fitted shape, so the
        // height is kept and the width follows. A saved height of 720 at 16:9 gives 1280x720; the
        // height grows only when the minimum width forces the width up.
        const int h0 = std::max(context->windowed_client_height, kWindowMinClientHeight);
        w = std::max(static_cast<int>(std::lround(aspect * static_cast<float>(h0))), min_w);
        h = std::max(static_cast<int>(std::lround(static_cast<float>(w) / aspect)), h0);
    } else {
        // Other videos keep the saved width instead: 1280 at 4:3 gives a height of 960. If the
        // height falls below the minimum, it is pinned there and the width is derived from it.
        w = std::max(min_w, context->windowed_client_width);
        h = static_cast<int>(std::lround(static_cast<float>(w) / aspect));
        if (h < kWindowMinClientHeight) {
            w = std::max(static_cast<int>(std::lround(aspect * kWindowMinClientHeight)), min_w);
            h = kWindowMinClientHeight;
        }
    }
    int outer_w = 0;
    int outer_h = 0;
    WindowSizeForClient(window, w, h, &outer_w, &outer_h);
    context->windowed_client_width = w;
    context->windowed_client_height = h;
    // Centring on the previous saved rectangle lets repeated refits change the size without the
    // window drifting, apart from rounding.
    context->windowed_rect = CentredOn(context->windowed_rect, outer_w, outer_h);
}

// In full screen a step zooms the picture inside the fixed window; otherwise it resizes the window
// itself. When no step is possible, it returns without showing feedback.
void StepWindowSize(render_context* context, bool grow) {
    const HWND window = MainWindow(context);
    if (window == nullptr) return;
    if (context->full_screen != 0) {
        // The result goes to a separate array and is copied only on success, so a refused step
        // leaves the current zoom intact.
        int out[4] = {};
        if (!ZoomVideoRect(static_cast<int>(context->client_width.load()), static_cast<int>(context->client_height.load()),
                           context->video_zoom_rect, grow, out))
            return;
        std::copy(out, out + 4, context->video_zoom_rect);
        Redraw(context, window);
    } else {
        double aspect = EffectiveVideoAspect(context);
        const uint32_t client_h = context->client_height.load();
        // The aspect falls back from the video to the present client shape, and then to
        // kWideAspect when the client height or width is zero.
        if (aspect <= 0.0 && client_h != 0) aspect = static_cast<double>(context->client_width.load()) / client_h;
        RECT outer{};
        RECT client{};
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client) ||
            !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        if (aspect <= 0.0) aspect = kWideAspect;
        aspect = FitAspect(static_cast<float>(aspect), context->aspect_ratio != nullptr);
        RECT target{};
        if (!StepVideoWindowSize(outer, SIZE{client.right - client.left, client.bottom - client.top},
                                 SIZE{MinimumWidth(window), kWindowMinClientHeight}, grow, monitor.rcWork, &target,
                                 aspect))
            return;
        SetWindowPos(window, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ResizeVideoAndRender(context);
    }
    ShowFeedback(context, grow ? kFeedbackZoomIn : kFeedbackZoomOut);
}

// A null ratio means no forced ratio. The pointer itself is stored, not the text, so the string
// must stay valid for as long as the context refers to it.
void SetAspectRatio(render_context* context, const char* ratio) {
    if (context == nullptr) return;
    const HWND window = MainWindow(context);
    context->aspect_ratio = ratio;
    vlc_lib::SetAspectRatio(context->media_player, ratio);
    if (ratio != nullptr && ratio[0] != '\0') context->fit_window_pending = 0;
    // Drops any full-screen zoom, since that rectangle was worked out for the previous ratio.
    std::fill(context->video_zoom_rect, context->video_zoom_rect + 4, 0);
    if (window != nullptr) Redraw(context, window);
    const float raw = EffectiveVideoAspect(context);
    // A 1080x1920 video has a raw aspect of 0.5625 and counts as portrait here, but only while no
    // ratio is forced.
    const bool portrait = ratio == nullptr && raw > 0.0f && raw < 1.0f;
    const float aspect = FitAspect(raw, ratio != nullptr);
    if (aspect > 0.0f) {
        if (context->full_screen != 0) {
            RefitWindowedRect(context, portrait, aspect);
        } else {
            ResizeWindowToAspect(context, aspect);
        }
    }
    const TextLookup lookup = [context](const char* key, const wchar_t* fallback) {
        return std::wstring(player::settings::LocalizedText(&context->settings, key, fallback));
    };
    ShowOsdText(context, AspectFeedbackText(ratio, lookup).c_str(), kFeedbackMs);
}

// Follows the same bookkeeping as HandleWindowSize, but resizes and signals the event even when
// the size is unchanged. Full-screen and maximised windows skip the request update.
void RequestOverlayRelayout(render_context* context) {
    const HWND window = MainWindow(context);
    if (window == nullptr) return;
    int w = 0;
    int h = 0;
    if (context->full_screen == 0 && !IsZoomed(window) && ClientSizeOf(window, &w, &h) && w > 0 && h > 0) {
        SetVideoWindowSize(context, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        // Taken after SetVideoWindowSize and released before ResizeVideoAndRender, so the lock is
        // held neither during the libVLC call nor during the wait for the render thread.
        ExclusiveSrwLock relayout(&context->relayout_lock);
        RelayoutRequest& request = context->relayout_request;
        if (request.width != w || request.height != h) {
            ++request.generation;
            request.width = w;
            request.height = h;
        }
    }
    ResizeVideoAndRender(context);
    if (context->relayout_wake_event != nullptr) SetEvent(context->relayout_wake_event);
    InvalidateOverlayPanels(context);
    RefreshOverlay(context);
}

// A maximised window keeps its size, and audio has no picture to fit. In full screen the saved
// rectangle is refitted instead of the live window.
void FitWindowToVideo(render_context* context) {
    const HWND window = MainWindow(context);
    if (window == nullptr || context->media_player == nullptr || context->audio_only != 0 || IsZoomed(window)) return;
    float aspect = EffectiveVideoAspect(context);
    // The track's own aspect is the fallback when no effective one is available yet.
    if (!(aspect > 0.0f)) aspect = VideoTrackAspect(context);
    if (!(aspect > 0.0f)) return;
    const bool portrait = context->aspect_ratio == nullptr && aspect < 1.0f;
    const float fitted = portrait ? kWideAspect : aspect;
    if (context->full_screen == 0) {
        ResizeWindowToAspect(context, fitted);
        return;
    }
    // The saved rectangle is kept for the same file with nearly the same aspect: 1.778 against
    // 1.777 passes, 1.778 against 2.39 does not. The unfitted aspect is compared and stored, so a
    // portrait video is matched by its real shape.
    if (context->windowed_video_aspect <= 0.0f || context->current_path != context->windowed_media_path ||
        std::fabs(context->windowed_video_aspect - aspect) > 0.01f) {
        RefitWindowedRect(context, portrait, fitted);
        context->windowed_media_path = context->current_path;
        context->windowed_video_aspect = aspect;
    }
    int w = 0;
    int h = 0;
    if (ClientSizeOf(window, &w, &h) && w > 0 && h > 0)
        SetVideoWindowSize(context, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

// Passes the size to the video side first, then resizes the swap chain, lays out the overlay and
// draws. An empty client area skips the first step only. The caller must hold neither overlay_lock
// nor anything the render thread needs, as this waits for it.
void ResizeVideoAndRender(render_context* context) {
    const HWND window = MainWindow(context);
    if (window == nullptr) return;
    int w = 0;
    int h = 0;
    if (ClientSizeOf(window, &w, &h) && w > 0 && h > 0)
        SetVideoWindowSize(context, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    ResizeSwapChainNow(context, true);
}

void WindowSizeForClient(HWND window, int client_w, int client_h, int* out_w, int* out_h) {
    RECT rect{0, 0, client_w, client_h};
    bool adjusted = false;
    if (window != nullptr) {
        // Both functions are looked up at run time because older Windows lacks them, and a direct
        // import would stop the program from loading there.
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
        using DpiForWindow = UINT(WINAPI*)(HWND);
        const auto adjust = user32 != nullptr ? reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
                                                    GetProcAddress(user32, "AdjustWindowRectExForDpi")))
                                              : nullptr;
        const auto dpi = user32 != nullptr ? reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
                                                 GetProcAddress(user32, "GetDpiForWindow")))
                                           : nullptr;
        if (adjust != nullptr && dpi != nullptr) adjusted = adjust(&rect, kWindowedStyle, FALSE, WS_EX_APPWINDOW, dpi(window)) != FALSE;
    }
    if (!adjusted) {
        // Starts again from the client size in case the failed call altered the rectangle. This
        // fallback does not take the window's own DPI into account.
        rect = RECT{0, 0, client_w, client_h};
        AdjustWindowRectEx(&rect, kWindowedStyle, FALSE, WS_EX_APPWINDOW);
    }
    // The adjusted rectangle usually starts below zero, so the size is a difference: a client
    // width of 1280 with 8 pixels on each side runs from -8 to 1288, which is 1296.
    if (out_w != nullptr) *out_w = rect.right - rect.left;
    if (out_h != nullptr) *out_h = rect.bottom - rect.top;
}
