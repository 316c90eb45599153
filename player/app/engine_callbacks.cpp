/*
 * Carries what libVLC and the preview worker report on their own threads over to the UI thread.
 * Player events travel as heap copies whose ownership passes with the message. Log lines are
 * reduced to an audio output state, and preview frames are left in the context with one message to
 * announce them; both post only when there is something new to tell. The relayout thread works the
 * other way round: it is woken by requests stored in the context, renders the two menus and posts
 * the generation it has finished.
 */
#include "player/app/engine_callbacks.h"

#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_messages.h"
#include "player/media/open_media.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/overlay_compositing.h"
#include "player/playback/snapshot.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/windows_preview_backend.h"
#include "player/settings_ui/settings_facade.h"
#include "player/state/render_context.h"

#include <d3d11.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;

namespace {

std::atomic<int> live_event_copies{0};

// Longer log lines are cut to 1023 bytes and the terminator.
constexpr size_t kLogLineBytes = 1024;
constexpr DWORD kRelayoutSettleMs = 33;

void PostPassthrough(render_context* context, int32_t state) {
    const HWND window = context->main_hwnd.load();
    // The null check matters: PostMessageW with a null window posts to the calling thread's own
    // queue instead of failing.
    if (window != nullptr) PostMessageW(window, WM_PLAYER_AUDIO_PASSTHROUGH, static_cast<WPARAM>(state), 0);
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// True when the event was set; resets it (auto reset) without waiting.
bool TakeEvent(HANDLE event) { return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// The same zero wait as TakeEvent. The event stays set afterwards only if it is a manual-reset
// one, which is what the stop event has to be to be seen at each check.
bool IsSet(HANDLE event) { return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Where textures have no NT handle: the backend's reader texture, drawn
// under its keyed mutex.
void SetReaderPreviewImage(render_context* context) {
    player::platform::windows::PreviewBackend* backend = context->preview_backend.load();
    if (backend == nullptr) return;
    ID3D11Texture2D* texture = nullptr;
    IDXGIKeyedMutex* mutex = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // The pointers start as null, so a call that fills nothing leaves nothing to release. The
    // references obtained here end below whether or not the image was set.
    if (backend->GetReaderTexture(&texture, &mutex, &width, &height))
        SetPreviewImage(context, texture, mutex, width, height);
    if (texture != nullptr) texture->Release();
    if (mutex != nullptr) mutex->Release();
}

}  // namespace

vlc_lib::PlayerEvent* CopyVlcEvent(const vlc_lib::PlayerEvent& event) noexcept {
    try {
        // Copying the event can throw for its text as well as for the object itself; both end as
        // null.
        auto* copy = new vlc_lib::PlayerEvent(event);
        // Counted only after the copy exists, so a failed one never shifts the balance that
        // FreeVlcEvent keeps.
        live_event_copies.fetch_add(1);
        return copy;
    } catch (...) {
        return nullptr;
    }
}

void FreeVlcEvent(vlc_lib::PlayerEvent* event) noexcept {
    if (event == nullptr) return;
    delete event;
    live_event_copies.fetch_sub(1);
}

int LiveVlcEventCopies() noexcept { return live_event_copies.load(); }

void OnVlcEvent(render_context* context, const vlc_lib::PlayerEvent* event) {
    if (context == nullptr || event == nullptr) return;
    const HWND window = context->main_hwnd.load();
    // Without a window no copy is made, because a post to null could succeed with no handler to
    // free it.
    if (window == nullptr) return;
    vlc_lib::PlayerEvent* copy = CopyVlcEvent(*event);
    if (copy == nullptr) return;
    // After a successful post the copy belongs to the handler and may already be freed, so it must
    // not be touched here again.
    if (!PostMessageW(window, WM_PLAYER_VLC_EVENT, 0, reinterpret_cast<LPARAM>(copy))) FreeVlcEvent(copy);
}

namespace {

void AnalyzeLogMessage(render_context* context, const libvlc_log_t* log_context, const char* format,
                       va_list arguments) {
    char message[kLogLineBytes];
    const int written = std::vsnprintf(message, sizeof message, format, arguments);
    // A negative result is a formatting error. A result beyond the buffer only means the line was
    // cut, so the length is measured again below instead of taken from it.
    if (written < 0) return;
    message[sizeof message - 1] = '\0';
    const char* module = nullptr;
    if (log_context != nullptr) {
        const char* file = nullptr;
        unsigned line = 0;
        libvlc_log_get_context(log_context, &module, &file, &line);
    }
    if (module == nullptr) module = "";
    const size_t message_length = std::strlen(message);
    context->playback_diagnostics.AnalyzeLogLine(module, std::strlen(module), message, message_length);

    // The length is checked first so that memcmp does not read bytes a short message never wrote.
    if (message_length >= 8 && std::memcmp(message, "output '", 8) == 0) {
        // State 2 stands for an output line with the quoted 'spdi' format, 1 for an output line
        // with another format.
        const int32_t state = Contains(message, "'spdi'") ? 2 : 1;
        // exchange returns the previous state, so only a change is posted: an 'f32l' line, the
        // same again and then 'spdi' give 1, nothing, 2.
        if (context->audio_passthrough_state.exchange(state) != state) PostPassthrough(context, state);
    }
    // This line can only raise the state to 2. A pass-through line without "spdi" changes nothing,
    // and the way back to 1 is the next output line.
    if (Contains(message, "pass-through:") && Contains(message, "spdi")) {
        if (context->audio_passthrough_state.exchange(2) != 2) PostPassthrough(context, 2);
    }
}

}  // namespace

void OnVlcLogMessage(render_context* context, int, const libvlc_log_t* log_context, const char* format,
                     va_list arguments) {
    if (context == nullptr || format == nullptr) return;
    try {
        AnalyzeLogMessage(context, log_context, format, arguments);
    } catch (...) {
        // A log line is not worth more than itself.
    }
}

namespace {

void StorePreviewFrame(render_context* context, const player_core::PreviewFrame* frame) {
    player_core::SeekPreviewState& preview = context->seek_preview_state;
    // A result for an earlier request is dropped whole: with generation 5, a frame with id 4
    // changes no state and posts nothing.
    if (frame->request_id != preview.generation.load()) return;

    void* handle = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t serial = 0;
    if (frame->has_frame != 0 && context->preview_worker != nullptr)
        player_core::PreviewWorker::GetFrame(context->preview_worker, &handle, &width, &height, &serial);
    // The worker's size is preferred, as it belongs to the handle just fetched; the size in the
    // frame serves when the worker gave none.
    if (width <= 0 || height <= 0) {
        width = frame->width;
        height = frame->height;
    }
    {
        ExclusiveSrwLock lock(&context->preview_lock);
        preview.frame_cleared = frame->cleared;
        // A result with neither a frame nor the cleared flag keeps the last size and time.
        if (frame->has_frame != 0) {
            preview.frame_width = width;
            preview.frame_height = height;
            preview.frame_time_ms = frame->time_ms;
        } else if (frame->cleared != 0) {
            preview.frame_width = 0;
            preview.frame_height = 0;
            preview.frame_time_ms = 0;
        }
    }
    if (frame->has_frame != 0 && width > 0 && height > 0) {
        if (handle != nullptr) {
            SetPreviewImage(context, static_cast<HANDLE>(handle), width, height, serial);
        } else {
            // No handle from the worker means the picture has to come through the backend's reader
            // texture.
            SetReaderPreviewImage(context);
        }
    } else if (frame->cleared != 0) {
        ClearPreviewImage(context);
    }
    int32_t expected = 0;
    // At most one message is outstanding: the flag goes from 0 to 1 here and the window's handler
    // sets it back. Frames arriving in between only replace the stored values, which the handler
    // then finds at their newest.
    if (context->preview_frame_posted.compare_exchange_strong(expected, 1)) {
        const HWND window = context->main_hwnd.load();
        // A post that fails gives the flag back; otherwise no later frame would be announced.
        if (window == nullptr || !PostMessageW(window, WM_PLAYER_PREVIEW_FRAME, 0, 0))
            context->preview_frame_posted.store(0);
    }
}

}  // namespace

void OnPreviewFrameReady(render_context* context, const player_core::PreviewFrame* frame) {
    if (context == nullptr || frame == nullptr) return;
    try {
        StorePreviewFrame(context, frame);
    } catch (...) {
        // The frame is dropped; the next request brings another.
    }
}

bool OnVoiceFileDownloaded(render_context* context, const std::wstring& path, int64_t time_ms) {
    if (context == nullptr || path.empty()) return false;
    if (!OpenMedia(context, path, true, true)) return false;
    // Zero or a negative time means no seek, and the film stays where OpenMedia left it.
    if (context->media_player != nullptr && time_ms > 0)
        vlc_lib::SeekToTime(context->media_player, time_ms, vlc_lib::SeekMode::Precise);
    ShowOsdText(context, LocalizedText(&context->settings, "AiVoiceDownloaded", L"Plik Dadoriz AI pobrany"), 2200);
    RefreshOverlay(context);
    return true;
}

namespace {

// One pass is wait, settle, read the request, render, post. The variable woken carries a wake that
// came during a pass into the next one, and handled is the last generation rendered.
void RunRelayoutLoop(render_context* context) {
    const HANDLE stop = context->relayout_stop_event;
    const HANDLE wake = context->relayout_wake_event;
    int32_t handled = 0;
    bool woken = false;
    for (;;) {
        if (!woken) {
            // Stop comes first because the wait reports the lowest signalled index, so it wins
            // when both events are set.
            const HANDLE events[2] = {stop, wake};
            const DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            if (result == WAIT_OBJECT_0) return;
            if (result != WAIT_OBJECT_0 + 1) continue;
        }
        // A burst of size changes is handled once.
        do {
            // Checked before each pause, so a long run of wakes cannot keep the thread from
            // ending.
            if (IsSet(stop)) return;
            Sleep(kRelayoutSettleMs);
        } while (TakeEvent(wake));
        RelayoutRequest request;
        {
            SharedSrwLock lock(&context->relayout_lock);
            request = context->relayout_request;
        }
        woken = false;
        // Generation 0 means nothing was requested yet, and a wake for a generation already
        // rendered has nothing to add. Both go back to the wait.
        if (request.generation == 0 || request.generation == handled) continue;
        const HWND window = context->main_hwnd.load();
        const float scale = GetDpiScale(window);
        // A negative size becomes 0 before the cast, which would otherwise turn it into a huge
        // unsigned number.
        const uint32_t width = request.width > 0 ? static_cast<uint32_t>(request.width) : 0;
        const uint32_t height = request.height > 0 ? static_cast<uint32_t>(request.height) : 0;
        RenderOverlayLayer(context, OverlayLayerId::TopMenu, width, height, scale);
        RenderOverlayLayer(context, OverlayLayerId::BottomMenu, width, height, scale);
        // Posted after both menus are rendered, with the generation, so the receiver can tell
        // which request the pictures belong to.
        if (window != nullptr)
            PostMessageW(window, WM_PLAYER_OVERLAY_RELAYOUT, static_cast<WPARAM>(request.generation), 0);
        Sleep(kRelayoutSettleMs);
        handled = request.generation;
        // A wake during the render or the pause is consumed here, and the next pass then starts at
        // the settling step.
        woken = TakeEvent(wake);
    }
}

}  // namespace

DWORD WINAPI OverlayRelayoutThread(LPVOID parameter) {
    auto* context = static_cast<render_context*>(parameter);
    if (context == nullptr || context->relayout_stop_event == nullptr || context->relayout_wake_event == nullptr)
        return 0;
    // A normal return ends the thread. After an exception the loop starts afresh with handled at
    // 0, so the generation that failed is not taken for done and the next wake can render it.
    for (;;) {
        try {
            RunRelayoutLoop(context);
            return 0;
        } catch (...) {
            // A failed pass: the menus keep their last picture; wait again.
        }
    }
}
