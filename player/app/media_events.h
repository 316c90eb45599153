#pragma once

// The status tick, the seek-preview tick and the handlers of the results
// that libVLC's callbacks and the worker threads post to the main window.
// UI thread.

#include <windows.h>

struct render_context;

// Refreshes tracks and, once, fits the window to the video; at most every
// 5000 ms unless forced.
void RefreshMediaState(render_context* context, bool force);
// Shows (for 6000 ms) or hides the found-subtitles notice panel.
void ShowSubtitlesFoundNotice(render_context* context, bool show);
// Re-reads the output device lists.
void RefreshAudioOutputs(render_context* context);
// TIMER_STATUS_TICK, every 250 ms.
void RunStatusTick(render_context* context);
// TIMER_SEEK_PREVIEW, every 50 ms.
void RunSeekPreviewTick(render_context* context);
// WM_PLAYER_VIDEO_READY, _PREVIEW_FRAME, _AUDIO_PASSTHROUGH, _PLAYLIST_LOADED,
// _AUDIO_CD_TRACKS, _VLC_EVENT and _RADIO_LIST; frees the heap record the
// message carries in every case.
void HandleWorkerMessage(render_context* context, UINT message, WPARAM wparam, LPARAM lparam);
// Marks every loaded overlay panel dirty; takes overlay_lock.
void InvalidateOverlayPanels(render_context* context);

// Shows the OSD time panel. Placeholder: the status tick replaces this.
void ShowOsdTimePanel(render_context* context, bool with_settings, float opacity);
