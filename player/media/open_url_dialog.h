#pragma once

// The Open-URL dialog as the open actions run it: a form-based modal tool
// window with its own message loop on the UI thread. The main window is
// disabled while it runs; a WM_QUIT the loop takes is posted again when the
// dialog ends.

#include "player/media/open_url_model.h"
#include "ui/fmx/scene.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct render_context;

struct OpenUrlDialogResult {
    int32_t action = 0;  // 0 cancel, 1 play, 2 add to the playlist
    std::wstring url;    // the cleaned-up location; empty on cancel
    bool history_changed = false;
};

// Runs the modal dialog over the URL history (changed in place); forwards to
// player_windows::open_url::RunOpenUrlDialog.
OpenUrlDialogResult RunOpenUrlDialog(render_context* context, std::vector<std::wstring>* history);

namespace player_windows::open_url {

inline constexpr wchar_t kOpenUrlWindowClass[] = L"DEVUrorovOpenUrlWindow";
inline constexpr float kOpenUrlDesignWidth = 600.0f;
inline constexpr float kOpenUrlDesignHeight = 268.0f;

// Cancel, without a message, when the player, the history, the main window,
// the form file or the window is missing.
OpenUrlDialogResult RunOpenUrlDialog(render_context* context, std::vector<std::wstring>* history);

// The checks against the system: libVLC's scheme test and fix-up, and the
// file attributes. No state.
class WindowsOpenUrlHost final : public player_core::OpenUrlHost {
public:
    bool HasUriScheme(const wchar_t* text, size_t length) override;
    bool IsFile(const wchar_t* text, size_t length) override;
    bool NormalizeUrl(const wchar_t* text, size_t length, std::wstring* out) override;
};

// GetDpiForWindow (looked up at run time) / 96; 1 when unavailable or 0.
float WindowDpiScale(HWND window);

// The scene of a running dialog's window; null for any other window.
ui::fmx::Scene* OpenUrlDialogScene(HWND window);

// The warning beep of bad input; null restores MessageBeep.
void SetMessageBeepForTesting(BOOL (*beep)(UINT type));

}  // namespace player_windows::open_url
