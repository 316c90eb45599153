#pragma once

// Password-protected media files in the player window: the entry points the
// keys, OpenMedia and the shutdown call, the Windows file services and the
// password dialog. UI thread only; the dialog runs a nested message loop on
// it.

#include "player/media/password_flows.h"

#include <windows.h>

#include <string>

struct render_context;

// F10: asks for a new password for the current file; true when the session
// changed (shown as an OSD text).
bool TogglePasswordProtection(render_context* context);
// Before `path` opens: 0 it may be opened, 1 refused, 2 failed (a failed
// unlock write shows a box).
int UnlockProtectedFile(render_context* context, const std::wstring& path, const std::string& previous_password);
// Locks the unlocked file again; a failure shows a box. True when nothing
// stays unlocked.
bool RelockProtectedFile(render_context* context);
bool HasUnlockedFile(render_context* context);
// Cancels a password dialog that is open for this context.
void ClosePasswordDialog(render_context* context);
// With a file unlocked: stops playback (unless the shutdown's stop was
// issued), waits at most `stop_wait_ms` for libVLC to report stopped,
// error or nothing, and locks the file again, once more after 250 ms when
// it could not be opened for writing. `report` shows a box on failure.
// True when nothing stays unlocked.
bool StopAndRelockProtectedFile(render_context* context, DWORD stop_wait_ms, bool report);

namespace player_windows::password {

// The one process-wide Windows file services object.
player_core::PasswordFileServices& FileServices();

// The password dialog (mode 0 sets, unlock_mode asks for `stored_password`);
// true when accepted, with the password in `password`. False without a
// context, main window or form file.
bool RunPasswordDialog(render_context* context, bool unlock_mode, const std::string& stored_password,
                       std::string* password);

bool TogglePassword(render_context* context);
int UnlockForPlayback(render_context* context, const std::wstring& path, const std::string& previous_password);
bool RelockAfterPlayback(render_context* context);
bool HasUnlockedFile(render_context* context);
void ClosePasswordDialog(render_context* context);
bool StopAndRelock(render_context* context, DWORD stop_wait_ms, bool report);

// Seams of the calls that block or make a sound; null restores the real
// ones (MessageBoxW, MessageBeep, Sleep).
struct PasswordSeams {
    int (*message_box)(HWND owner, const wchar_t* text, const wchar_t* title, UINT type);
    BOOL (*message_beep)(UINT type);
    void (*sleep)(DWORD ms);
};
void SetPasswordSeamsForTesting(const PasswordSeams* seams);
const PasswordSeams& CurrentPasswordSeams();

}  // namespace player_windows::password
