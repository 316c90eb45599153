#pragma once

// libVLC's and the preview worker's callbacks into the shell, and the
// overlay relayout thread. The callbacks copy their data and post to the
// main window; they never touch scenes or windows.

#include "player/playback/libvlc4.h"
#include "player/playback/preview_worker.h"
#include "player/playback/vlc_lib.h"

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <string>

struct render_context;

// libVLC thread: posts a heap copy of the event as WM_PLAYER_VLC_EVENT.
void OnVlcEvent(render_context* context, const vlc_lib::PlayerEvent* event);
// Any libVLC thread.
void OnVlcLogMessage(render_context* context, int level, const libvlc_log_t* log_context, const char* format,
                     va_list arguments);
// The preview worker's thread.
void OnPreviewFrameReady(render_context* context, const player_core::PreviewFrame* frame);
// The voice-over presenter opens a finished film at a position.
bool OnVoiceFileDownloaded(render_context* context, const std::wstring& path, int64_t time_ms);
// Thread procedure; the parameter is the render_context*. Returns 0 once
// relayout_stop_event is set.
DWORD WINAPI OverlayRelayoutThread(LPVOID parameter);
