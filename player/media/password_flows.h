#pragma once

// The protection flows: setting a file's password, unlocking a protected
// file for playback and locking it again when the player leaves it, and
// the judgement of the password dialog's entries. Platform-free: files
// through PasswordFileServices, the dialog through PasswordDialogHost.

#include "player/media/password_format.h"

#include <cstdint>
#include <functional>
#include <string>

namespace player_core {

// The file unlocked for playback and the password to lock it with again;
// active when both are non-empty.
struct PasswordSession {
    std::wstring path;
    std::string password;
    bool Active() const { return !path.empty() && !password.empty(); }
};

struct PasswordDialogRequest {
    int32_t mode = 0;             // 0 set a password, 1 unlock
    std::string stored_password;  // mode 1: the password to unlock with
};

struct PasswordDialogResult {
    int32_t code = 0;      // 1 accepted
    bool retry = false;    // clear both fields and ask again
    std::string password;  // the accepted password bytes
};

class PasswordDialogHost {
public:
    virtual ~PasswordDialogHost() = default;
    // Mode 0; true when accepted, with the new password (empty: remove the
    // protection).
    virtual bool AskNewPassword(std::string* password) = 0;
    // Mode 1; true when the typed password matches `stored_password`.
    virtual bool AskPassword(const std::string& stored_password) = 0;
};

struct UnlockResult {
    int32_t code = 0;    // 0 open it, 1 refused, 2 failed
    int32_t detail = 0;  // code 2: 1 cannot be examined, 2 the unlock failed
};

// F10: asks for a new password for `path` and puts it into the session
// (nothing is written yet). False for a null session, audio-only media, no
// path, a path that is no file, or a cancelled dialog.
bool SetFilePassword(PasswordFileServices& services, PasswordDialogHost& host, const std::wstring& path,
                     bool audio_only, PasswordSession* session);

// Unlocks a protected file on disk once its password is known (the
// previous session's password, or asked). A file locked with an empty
// password is unlocked without asking and keeps the session password of
// eight spaces, whose encoding is the same.
UnlockResult UnlockFile(PasswordFileServices& services, PasswordDialogHost& host, const std::wstring& path,
                        const std::string& previous_password, PasswordSession* session);

// Locks the session's file again and empties the session whatever the
// outcome; true when there was nothing to lock.
bool RelockFile(PasswordFileServices& services, PasswordSession* session);
// As RelockFile; when the file could not be opened for writing, calls
// `pause(250)` and tries once more.
bool RelockFileWithRetry(PasswordFileServices& services, PasswordSession* session,
                         const std::function<void(uint32_t ms)>& pause);

// Passwords are compared by their encoded form, so a password with
// trailing spaces can be typed back. Mode 0 refuses a non-empty password
// that encodes like the empty one (spaces only).
PasswordDialogResult EvaluatePasswordEntry(const PasswordDialogRequest& request, const std::wstring& password_text,
                                           const std::wstring& retype_text, const std::string& password_bytes);

}  // namespace player_core
