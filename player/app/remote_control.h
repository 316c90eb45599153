#pragma once

// Remote control by window messages, and the NapiProjekt program's messages.
// UI thread. Replies and pushes are sent with a time-out, so a controller
// that stopped pumping cannot stall the player; a controller that queries
// back while it handles a push is served inside that send.

#include <windows.h>

#include <string>

struct render_context;

// The codes other programs post as wParam of WM_PLAYER_REMOTE_COMMAND.
enum class RemoteCommand : WPARAM {
    TogglePause = 1,
    NextFile = 2,
    PreviousFile = 3,
    SkipForward = 4,
    SkipBackward = 5,
    ToggleMute = 6,
    ToggleFullScreen = 7,
    ToggleInfo = 10,
    WindowLarger = 12,
    WindowSmaller = 13,
    Stop = 15,
    VolumeUp = 25,
    VolumeDown = 26,
};

inline constexpr char kRemoteQueryPrefix[] = "GetFromDEVUrorov|";
inline constexpr UINT kRemoteSendTimeoutMs = 1000;
inline constexpr UINT kRemotePushIntervalMs = 500;

void HandleRemoteCommand(render_context* context, WPARAM code);
// True when the text begins with the query prefix (taken even when it
// cannot be served).
bool HandleRemoteQuery(render_context* context, const COPYDATASTRUCT* data);
// `sender`: the message's wParam.
bool HandleNapiProjektMessage(render_context* context, const COPYDATASTRUCT* data, WPARAM sender);
// Sends the state text to the controller when it changed (always when
// forced); forgets a controller whose window is gone.
void PushRemoteState(render_context* context, bool force);
// Sends the text to the controller, if any.
void SendRemoteReply(render_context* context, const std::string& text);
// Kills timer 1006, forgets the controller and its last state.
void StopRemotePush(render_context* context);
// The bottom menu's "LabelTime" text in the ANSI code page.
std::string CurrentTimeText(render_context* context);
// WideCharToMultiByte with the ANSI code page; empty on failure.
std::string ToAnsiText(const std::wstring& text);

// True when a message's sender is the NapiProjekt program: wParam a window
// of a process whose image is "napisy.exe", or wParam 0 while such a
// process runs. Tests replace it; null restores the real check.
using NapiProjektSenderCheck = bool (*)(WPARAM sender);
void SetNapiProjektSenderCheckForTesting(NapiProjektSenderCheck check);
