/*
 * Carries a password from the dialog into a session and from the session onto the disk.
 * SetFilePassword fills the session without touching the file; UnlockFile restores the file's
 * plain form first and then records path and password; a relock writes the locked form back from
 * that record and empties it. A new unlock or a new password overwrites the record, so the caller
 * must relock before using the session for another file.
 */
#include "player/media/password_flows.h"

#include "player/state/player_state.h"

namespace player_core {

namespace {

bool SameEncoding(const std::string& left, const std::string& right) {
    return EncodePassword(left) == EncodePassword(right);
}

void EmptySession(PasswordSession* session) {
    SecureClear(&session->password);
    session->path.clear();
}

// The session's password for a file locked with an empty one: eight
// spaces encode to the same bytes, and make the session active.
constexpr char kBlankPassword[] = "        ";

}  // namespace

bool SetFilePassword(PasswordFileServices& services, PasswordDialogHost& host, const std::wstring& path,
                     bool audio_only, PasswordSession* session) {
    // IsFile comes last, so the services are asked just for a non-empty path of media that is not
    // audio-only, and each refusal falls before the dialog opens.
    if (session == nullptr || audio_only || path.empty() || !services.IsFile(path)) return false;
    std::string password;
    if (!host.AskNewPassword(&password)) {
        SecureClear(&password);
        return false;
    }
    if (password.empty()) {
        EmptySession(session);
    } else {
        SecureClear(&session->password);
        session->path = path;
        session->password = password;
    }
    SecureClear(&password);
    return true;
}

UnlockResult UnlockFile(PasswordFileServices& services, PasswordDialogHost& host, const std::wstring& path,
                        const std::string& previous_password, PasswordSession* session) {
    if (session == nullptr) return {2, 1};
    PasswordFileState state;
    if (!ReadPasswordState(services, path, &state)) return {2, 1};
    if (!state.locked) return {0, 0};
    const bool blank = state.password.empty();
    // The operands run in order and stop at the first success: a blank stored password or a
    // matching previous one keeps the dialog closed.
    const bool accepted = blank || (!previous_password.empty() && SameEncoding(previous_password, state.password)) ||
                          host.AskPassword(state.password);
    if (!accepted) {
        SecureClear(&state.password);
        return {1, 0};
    }
    // The session is written after this step, so a refused or failed unlock leaves what it held
    // before.
    if (!UnprotectFile(services, path, state.avi_form)) {
        SecureClear(&state.password);
        return {2, 2};
    }
    SecureClear(&session->password);
    session->path = path;
    session->password = blank ? std::string(kBlankPassword) : state.password;
    SecureClear(&state.password);
    return {0, 0};
}

bool RelockFileWithRetry(PasswordFileServices& services, PasswordSession* session,
                         const std::function<void(uint32_t ms)>& pause) {
    if (session == nullptr || !session->Active()) return true;
    ProtectOutcome outcome = TryProtectFile(services, session->path, session->password);
    // A failed write is not repeated, since TryProtectFile has then already tried to undo it; a
    // null `pause` turns the retry off, which is how RelockFile works.
    if (outcome == ProtectOutcome::OpenFailed && pause) {
        pause(250);
        outcome = TryProtectFile(services, session->path, session->password);
    }
    EmptySession(session);
    return outcome == ProtectOutcome::Protected;
}

bool RelockFile(PasswordFileServices& services, PasswordSession* session) {
    return RelockFileWithRetry(services, session, nullptr);
}

PasswordDialogResult EvaluatePasswordEntry(const PasswordDialogRequest& request, const std::wstring& password_text,
                                           const std::wstring& retype_text, const std::string& password_bytes) {
    PasswordDialogResult result;
    if (request.mode == 1) {
        if (SameEncoding(password_bytes, request.stored_password)) {
            result.code = 1;
            result.password = password_bytes;
        } else {
            result.retry = true;
        }
        return result;
    }
    if (password_text.empty() && retype_text.empty()) {
        result.code = 1;
        return result;
    }
    // Text decides emptiness and the match, bytes decide the encoding: eight spaces and an x can
    // arrive with bytes of eight spaces, which encode like an empty password and are refused.
    if (!password_text.empty() && password_text == retype_text && !SameEncoding(password_bytes, std::string())) {
        result.code = 1;
        result.password = password_bytes;
        return result;
    }
    result.retry = true;
    return result;
}

}  // namespace player_core
