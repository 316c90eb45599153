#include "player/app/window_geometry.h"

#include "player/app/overlay_panels.h"
#include "player/state/render_context.h"
#include "player/playback/d3d11_renderer.h"
#include "player/platform/srw_lock_guard.h"

void HandleWindowSize(render_context* context, WPARAM wparam, LPARAM lparam) {
    // Placeholder: window geometry replaces this with the relayout
    // hand-shake; until then the swap chain follows the client at once.
    if (context == nullptr || wparam == SIZE_MINIMIZED) return;
    const uint32_t width = LOWORD(lparam);
    const uint32_t height = HIWORD(lparam);
    if (width == 0 || height == 0) return;
    context->frame_pending = 1;
    while (context->rendering != 0) Sleep(1);
    context->client_width = width;
    context->client_height = height;
    ResizeSwapChain(context);
    SetVideoWindowSize(context, width, height);
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        for (size_t id = 0; id < kOverlayLayerCount; ++id)
            LayoutOverlayLayer(context, static_cast<OverlayLayerId>(id));
    }
    context->frame_pending = 0;
    if (context->frame_wake_event != nullptr) SetEvent(context->frame_wake_event);
}

void HandleOverlayRelayout(render_context*, WPARAM) {
    // Placeholder: window geometry replaces this.
}

void ConstrainSizingToAspect(render_context*, WPARAM, RECT*) {
    // Placeholder: window geometry replaces this.
}

void SetFullScreen(render_context*, bool) {
    // Placeholder: window geometry replaces this.
}

void StepWindowSize(render_context*, bool) {
    // Placeholder: window geometry replaces this.
}

void SetAspectRatio(render_context*, const char*) {
    // Placeholder: window geometry replaces this.
}

void RequestOverlayRelayout(render_context*) {
    // Placeholder: window geometry replaces this.
}

void FitWindowToVideo(render_context*) {
    // Placeholder: window geometry replaces this.
}

void ResizeVideoAndRender(render_context* context) {
    // Placeholder: window geometry replaces this; until then the client size
    // is taken over as WM_SIZE does.
    const HWND window = context != nullptr ? context->main_hwnd.load() : nullptr;
    RECT client{};
    if (window == nullptr || !GetClientRect(window, &client)) return;
    HandleWindowSize(context, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

void WindowSizeForClient(HWND window, int client_w, int client_h, int* out_w, int* out_h) {
    // Placeholder: window geometry replaces this; until then the frame is
    // the window's current frame.
    RECT outer{};
    RECT client{};
    int frame_w = 0;
    int frame_h = 0;
    if (window != nullptr && GetWindowRect(window, &outer) && GetClientRect(window, &client)) {
        frame_w = (outer.right - outer.left) - (client.right - client.left);
        frame_h = (outer.bottom - outer.top) - (client.bottom - client.top);
    }
    if (out_w != nullptr) *out_w = client_w + frame_w;
    if (out_h != nullptr) *out_h = client_h + frame_h;
}
