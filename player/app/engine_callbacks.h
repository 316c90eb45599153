#pragma once

// libVLC's and the preview worker's callbacks into the shell, and the
// overlay relayout thread. The callbacks copy their data and post to the
// main window (read through the main_hwnd atomic; before it is set, posts
// go nowhere); they never touch scenes or windows. No exception leaves
// any of them.
//
// Locks: OnPreviewFrameReady takes preview_lock exclusively and releases it
// before SetPreviewImage or ClearPreviewImage take render_lock. The relayout
// thread takes relayout_lock shared only to read the request and holds no
// lock while it renders (RenderOverlayLayer takes overlay_lock itself).
// Order wherever two are held: render_lock -> overlay_lock -> preview_lock.

#include "player/playback/libvlc4.h"
#include "player/playback/preview_worker.h"
#include "player/playback/vlc_lib.h"

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <string>

struct render_context;

// libVLC thread: posts a heap copy of the event as WM_PLAYER_VLC_EVENT
// (wParam 0); a copy that cannot be made or posted is dropped.
void OnVlcEvent(render_context* context, const vlc_lib::PlayerEvent* event);
// Any libVLC thread: the diagnostics and the audio output report.
void OnVlcLogMessage(render_context* context, int level, const libvlc_log_t* log_context, const char* format,
                     va_list arguments);
// The preview worker's thread.
void OnPreviewFrameReady(render_context* context, const player_core::PreviewFrame* frame);
// UI thread: the voice-over presenter opens a finished film at a position.
bool OnVoiceFileDownloaded(render_context* context, const std::wstring& path, int64_t time_ms);
// Thread procedure; the parameter is the render_context*. Returns 0 once
// relayout_stop_event is set.
DWORD WINAPI OverlayRelayoutThread(LPVOID parameter);

// The heap copies WM_PLAYER_VLC_EVENT carries: made without throwing (null
// when memory runs out), freed by their handler or the poster.
vlc_lib::PlayerEvent* CopyVlcEvent(const vlc_lib::PlayerEvent& event) noexcept;
void FreeVlcEvent(vlc_lib::PlayerEvent* event) noexcept;
// Copies made and not yet freed, process-wide.
int LiveVlcEventCopies() noexcept;
