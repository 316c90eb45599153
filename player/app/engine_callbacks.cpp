#include "player/app/engine_callbacks.h"

#include "player/state/render_context.h"
#include "player/app/window_messages.h"

#include <new>

void OnVlcEvent(render_context* context, const vlc_lib::PlayerEvent* event) {
    // Placeholder: the engine callbacks replace this (the handler's filters
    // and coalescing); it only hands a copy to the window.
    if (context == nullptr || event == nullptr) return;
    const HWND window = context->main_hwnd.load();
    if (window == nullptr) return;
    auto* copy = new (std::nothrow) vlc_lib::PlayerEvent(*event);
    if (copy == nullptr) return;
    if (!PostMessageW(window, WM_PLAYER_VLC_EVENT, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

void OnVlcLogMessage(render_context*, int, const libvlc_log_t*, const char*, va_list) {
    // Placeholder: the engine callbacks replace this (diagnostics and the
    // passthrough report).
}

void OnPreviewFrameReady(render_context*, const player_core::PreviewFrame*) {
    // Placeholder: the engine callbacks replace this (the preview result and
    // WM_PLAYER_PREVIEW_FRAME).
}

bool OnVoiceFileDownloaded(render_context*, const std::wstring&, int64_t) {
    // Placeholder: the engine callbacks replace this (opening the narrated film).
    return false;
}

DWORD WINAPI OverlayRelayoutThread(LPVOID parameter) {
    // Placeholder: the engine callbacks replace this with the relayout of the
    // two menus; until then the thread only waits to be stopped.
    auto* context = static_cast<render_context*>(parameter);
    if (context == nullptr || context->relayout_stop_event == nullptr) return 0;
    WaitForSingleObject(context->relayout_stop_event, INFINITE);
    return 0;
}
