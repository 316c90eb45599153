#pragma once

// The status tick, the seek-preview tick, the handlers of the results that
// libVLC's callbacks and the worker threads post to the main window, and
// the operations they share with the rest of the shell. UI thread only.
//
// Locks: overlay_lock is taken exclusively for overlay changes only and is
// never held across ShowOsdText, RefreshOverlay or RenderSwapchainFrame.
// SetOverlayLayerVisible, ShowOsdTimePanel and RefreshOsdTimeText run under
// it (their callers hold it); the others take it themselves where needed.

#include "player/state/overlay_panel.h"

#include <windows.h>

#include <cstdint>
#include <string>

struct render_context;

// Refreshes tracks and, once per media, fits the window to the video; at
// most every 5000 ms and not before window_fit_hold_until, unless forced.
void RefreshMediaState(render_context* context, bool force);
// Re-reads the track lists and decides audio-only versus video. Nothing
// without a player or before the video output was seen.
void RefreshTracks(render_context* context);
// Re-reads the output device lists.
void RefreshAudioOutputs(render_context* context);
// A resume point waiting for playback to start.
void ApplyPendingResumeSeek(render_context* context);
// The OSD text for a failed network stream.
void ShowRemotePlaybackFailure(render_context* context);
// After a seek: the narrator follows and the remote-state push comes in
// 200 ms. A negative time: the target is not known.
void OnSeeked(render_context* context, long long time_ms);

// TIMER_STATUS_TICK, every 250 ms.
void RunStatusTick(render_context* context);
// TIMER_SEEK_PREVIEW, every 50 ms.
void RunSeekPreviewTick(render_context* context);
// WM_PLAYER_VIDEO_READY, _PREVIEW_FRAME, _AUDIO_PASSTHROUGH, _PLAYLIST_LOADED,
// _AUDIO_CD_TRACKS, _VLC_EVENT and _RADIO_LIST; frees the heap record the
// message carries in every case.
void HandleWorkerMessage(render_context* context, UINT message, WPARAM wparam, LPARAM lparam);

// Ends every mouse capture of the window and its overlay scenes; takes
// overlay_lock.
void CancelOverlayCapture(render_context* context);
// Marks every loaded overlay panel dirty; takes overlay_lock.
void InvalidateOverlayPanels(render_context* context);
// The SubtitlesFound notice, for 6000 ms when shown; takes overlay_lock for
// the layer, then refreshes and renders outside it.
void ShowSubtitlesFoundNotice(render_context* context, bool show);
// Caller holds overlay_lock. Nothing without the OsdTime scene.
void ShowOsdTimePanel(render_context* context, bool with_settings, float opacity);
void RefreshOsdTimeText(render_context* context);
// The local time as "hh:mm:ss".
std::wstring LocalTimeText();
