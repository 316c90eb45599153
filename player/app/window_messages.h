#pragma once

// The main window's private messages, fallback menu commands and timers.
// Worker threads and libVLC's callbacks reach the UI thread only by posting
// these to main_hwnd. A message that carries a heap record in lParam hands
// it to the handler, which frees it in every case; when posting fails, the
// poster frees it.

#include <windows.h>

inline constexpr UINT WM_PLAYER_OVERLAY_RELAYOUT = WM_APP + 101;      // wParam: relayout generation
inline constexpr UINT WM_PLAYER_AUDIO_DEVICE_CHANGED = WM_APP + 103;  // a new default audio output
inline constexpr UINT WM_PLAYER_VIDEO_READY = WM_APP + 105;           // at most one queued (video_ready_posted)
inline constexpr UINT WM_PLAYER_PREVIEW_FRAME = WM_APP + 106;         // at most one queued (preview_frame_posted)
inline constexpr UINT WM_PLAYER_AUDIO_PASSTHROUGH = WM_APP + 108;     // wParam: 1 PCM, 2 S/PDIF passthrough
inline constexpr UINT WM_PLAYER_VOICEOVER_UPDATE = WM_APP + 109;
inline constexpr UINT WM_PLAYER_PLAYLIST_LOADED = WM_APP + 110;       // lParam: heap PlaylistLoadResult
inline constexpr UINT WM_PLAYER_NAPISY24_UPDATE = WM_APP + 111;
inline constexpr UINT WM_PLAYER_NAPIPROJEKT_UPDATE = WM_APP + 112;
inline constexpr UINT WM_PLAYER_OPENSUBTITLES_UPDATE = WM_APP + 113;
inline constexpr UINT WM_PLAYER_AUDIO_CD_TRACKS = WM_APP + 114;       // lParam: heap AudioCdScanResult
inline constexpr UINT WM_PLAYER_VLC_EVENT = WM_APP + 115;             // lParam: heap vlc_lib::PlayerEvent
inline constexpr UINT WM_PLAYER_RADIO_LIST = WM_APP + 116;            // the result waits in the radio loader

// A command from another program (code in wParam); both values alike.
inline constexpr UINT WM_PLAYER_REMOTE_COMMAND = 27279;
inline constexpr UINT WM_PLAYER_REMOTE_COMMAND_ALT = 45078;

// WM_COMMAND ids of the fallback context menu.
inline constexpr WORD kCommandToggleFullScreen = 5001;
inline constexpr WORD kCommandShowSettings = 5002;
inline constexpr WORD kCommandExit = 5003;
inline constexpr WORD kCommandGrowWindow = 5004;
inline constexpr WORD kCommandShrinkWindow = 5005;
inline constexpr WORD kCommandAspectDefault = 5006;
inline constexpr WORD kCommandAspect16x9 = 5007;
inline constexpr WORD kCommandAspect4x3 = 5008;
inline constexpr WORD kCommandAspectFill = 5009;

// Timers of the main window.
inline constexpr UINT_PTR TIMER_STATUS_TICK = 1002;   // 250 ms, from WM_CREATE
inline constexpr UINT_PTR TIMER_SEEK_PREVIEW = 1003;  // 50 ms, from WM_CREATE
inline constexpr UINT_PTR TIMER_REMOTE_STATE = 1006;  // the remote-state push
inline constexpr UINT_PTR TIMER_NARRATOR = 1007;      // the voice-over host's; runs the same push
// Timers of the settings window.
inline constexpr UINT_PTR TIMER_SETTINGS_FAST = 1004;  // 500 ms
inline constexpr UINT_PTR TIMER_SETTINGS_SLOW = 1005;  // 2000 ms

inline constexpr UINT kStatusTickMs = 250;
inline constexpr UINT kSeekPreviewTickMs = 50;
