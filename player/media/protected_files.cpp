/*
 * Connects the portable password flows to Windows files, the password dialog and the player's
 * render_context. Each entry point copies the path and password of the unlocked file out of the
 * context, lets a player_core flow work on that copy, and writes it back when the outcome calls
 * for it. The working copy of the password is cleared before the entry point returns. Global
 * functions at the end forward to the namespaced ones.
 */
#include "player/media/protected_files.h"

#include "player/app/osd_window.h"
#include "player/playback/vlc_lib_media.h"
#include "player/settings_ui/settings_facade.h"
#include "player/state/render_context.h"

#include <atomic>

namespace player_windows::password {

namespace {

// ReadFile and WriteFile take a 32-bit byte count, so a larger request is refused before the cast
// could cut it short.
constexpr uint64_t kMaxTransfer = 0xFFFFFFFFull;
constexpr wchar_t kBoxTitle[] = L"DEVUrorov";
constexpr DWORD kStopPollMs = 10;

const PasswordSeams kRealSeams{&MessageBoxW, &MessageBeep, &Sleep};
// Holds a pointer, not a copy: a replacement table must outlive its use here.
std::atomic<const PasswordSeams*> g_seams{&kRealSeams};

// One open file. When the open had to clear FILE_ATTRIBUTE_READONLY, the
// attribute is put back once the handle is closed.
class WindowsPasswordFile final : public player_core::PasswordFile {
public:
    // Takes ownership of an open handle, which the destructor closes. Callers check for
    // INVALID_HANDLE_VALUE first.
    WindowsPasswordFile(HANDLE file, std::wstring readonly_path) : file_(file), readonly_path_(std::move(readonly_path)) {}
    ~WindowsPasswordFile() override {
        CloseHandle(file_);
        if (readonly_path_.empty()) return;
        // Reads the attributes afresh so that bits changed while the file was open are kept. If
        // the path has gone, nothing is restored.
        const DWORD attributes = GetFileAttributesW(readonly_path_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(readonly_path_.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }
    WindowsPasswordFile(const WindowsPasswordFile&) = delete;
    WindowsPasswordFile& operator=(const WindowsPasswordFile&) = delete;

    bool GetSize(uint64_t* size) override {
        LARGE_INTEGER value{};
        if (size == nullptr || !GetFileSizeEx(file_, &value)) return false;
        *size = static_cast<uint64_t>(value.QuadPart);
        return true;
    }
    // With `from_end` the offset counts from the end of the file, so -8 with a count of 8 reads
    // the last eight bytes. ReadFile succeeds with fewer bytes at the end of a file; comparing
    // `done` with `count` turns such a short read into a failure.
    bool ReadAt(int64_t offset, bool from_end, void* buffer, uint64_t count) override {
        if (count > kMaxTransfer || (buffer == nullptr && count != 0) || !Seek(offset, from_end)) return false;
        DWORD done = 0;
        return ReadFile(file_, buffer, static_cast<DWORD>(count), &done, nullptr) && done == count;
    }
    // A partial write returns false too, but the bytes already written stay in the file.
    bool WriteAt(int64_t offset, bool from_end, const void* data, uint64_t count) override {
        if (count > kMaxTransfer || (data == nullptr && count != 0) || !Seek(offset, from_end)) return false;
        DWORD done = 0;
        return WriteFile(file_, data, static_cast<DWORD>(count), &done, nullptr) && done == count;
    }
    // SetEndOfFile cuts at the current file pointer, so the seek must come first. A size beyond
    // the end makes the file longer.
    bool Truncate(int64_t size) override { return size >= 0 && Seek(size, false) && SetEndOfFile(file_); }
    bool Flush() override { return FlushFileBuffers(file_) != FALSE; }

private:
    // Reads, writes and truncation share the handle's one file pointer. Each of them seeks first,
    // so none depends on where the previous call left it. A target before the start of the file
    // fails.
    bool Seek(int64_t offset, bool from_end) {
        LARGE_INTEGER distance{};
        distance.QuadPart = offset;
        return SetFilePointerEx(file_, distance, nullptr, from_end ? FILE_END : FILE_BEGIN) != FALSE;
    }

    HANDLE file_;
    std::wstring readonly_path_;  // empty: the attribute was not touched
};

class WindowsPasswordFileServices final : public player_core::PasswordFileServices {
public:
    // Shares reading, writing and deleting, so the file can be inspected while another handle has
    // it open, provided that handle shares reading.
    std::unique_ptr<player_core::PasswordFile> OpenForRead(const std::wstring& path) override {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<WindowsPasswordFile>(file, std::wstring());
    }
    // Tries a plain open first and touches the attributes only when that fails on a read-only
    // file. The returned object then carries the path, which tells its destructor to set the
    // attribute again. If the second open fails as well, no object exists to do so and the old
    // attributes are put back here.
    std::unique_ptr<player_core::PasswordFile> OpenForWrite(const std::wstring& path) override {
        HANDLE file = OpenWrite(path);
        if (file != INVALID_HANDLE_VALUE) return std::make_unique<WindowsPasswordFile>(file, std::wstring());
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return nullptr;
        if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return nullptr;
        file = OpenWrite(path);
        if (file != INVALID_HANDLE_VALUE) return std::make_unique<WindowsPasswordFile>(file, path);
        SetFileAttributesW(path.c_str(), attributes);
        return nullptr;
    }
    bool IsFile(const std::wstring& path) override {
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing or
        // unreadable path gives false without a separate test.
        return (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

private:
    static HANDLE OpenWrite(const std::wstring& path) {
        // Shares only reading: the open fails while another handle has write access or does not
        // share writing.
        return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

class WindowsPasswordDialogHost final : public player_core::PasswordDialogHost {
public:
    explicit WindowsPasswordDialogHost(render_context* context) : context_(context) {}
    bool AskNewPassword(std::string* password) override {
        return RunPasswordDialog(context_, false, std::string(), password);
    }
    bool AskPassword(const std::string& stored_password) override {
        std::string typed;
        const bool accepted = RunPasswordDialog(context_, true, stored_password, &typed);
        // The dialog has already compared the passwords, so the typed text is cleared on
        // acceptance and on refusal alike and only the verdict leaves.
        player_core::SecureClear(&typed);
        return accepted;
    }

private:
    render_context* context_;
};

// Returns a copy; the context keeps its own path and password until StoreSession replaces them.
player_core::PasswordSession TakeSession(render_context* context) {
    player_core::PasswordSession session;
    session.path = context->unlocked_file_path;
    session.password = context->unlocked_file_password;
    return session;
}

// Clears the old password before assigning over it, because a plain assignment can leave old
// characters in the buffer. The session's password is cleared as well, so callers must read what
// they need from it beforehand.
void StoreSession(render_context* context, player_core::PasswordSession* session) {
    player_core::SecureClear(&context->unlocked_file_password);
    context->unlocked_file_path = session->path;
    context->unlocked_file_password = session->password;
    player_core::SecureClear(&session->password);
}

void ShowErrorBox(render_context* context, const char* key, const wchar_t* fallback) {
    g_seams.load()->message_box(context->main_hwnd.load(), LocalizedText(&context->settings, key, fallback),
                                kBoxTitle, MB_OK | MB_ICONERROR);
}

void ShowRelockError(render_context* context) {
    ShowErrorBox(context, "PasswordOpenError", L"Błąd otwarcia pliku - hasło nie zostało zapisane.");
}

}  // namespace

player_core::PasswordFileServices& FileServices() {
    static WindowsPasswordFileServices services;
    return services;
}

bool TogglePassword(render_context* context) {
    if (context == nullptr) return false;
    player_core::PasswordSession session = TakeSession(context);
    WindowsPasswordDialogHost host(context);
    const bool changed =
        player_core::SetFilePassword(FileServices(), host, context->current_path, context->audio_only != 0, &session);
    if (changed) {
        // Must be worked out before StoreSession, which empties `session.password`.
        const bool on = !session.password.empty();
        StoreSession(context, &session);
        ShowOsdText(context,
                    on ? LocalizedText(&context->settings, "PasswordOn", L"Hasło włączone")
                       : LocalizedText(&context->settings, "PasswordOff", L"Hasło wyłączone"),
                    2200);
    }
    player_core::SecureClear(&session.password);
    return changed;
}

int UnlockForPlayback(render_context* context, const std::wstring& path, const std::string& previous_password) {
    if (context == nullptr) return 2;
    player_core::PasswordSession session = TakeSession(context);
    WindowsPasswordDialogHost host(context);
    const player_core::UnlockResult result =
        player_core::UnlockFile(FileServices(), host, path, previous_password, &session);
    // On a refusal or failure the context keeps the session it had before the call.
    if (result.code == 0) StoreSession(context, &session);
    player_core::SecureClear(&session.password);
    // Of the failures, only detail 2 gets a box; the others are reported through the return code
    // alone.
    if (result.code == 2 && result.detail == 2) ShowErrorBox(context, "PasswordSaveError", L"Błąd zapisu hasła!");
    return result.code;
}

bool RelockAfterPlayback(render_context* context) {
    // The qualified name is needed: render_context is a global type, so an unqualified call would
    // also find the global HasUnlockedFile and be ambiguous.
    if (!player_windows::password::HasUnlockedFile(context)) return true;
    player_core::PasswordSession session = TakeSession(context);
    const bool locked = player_core::RelockFile(FileServices(), &session);
    // Stored on failure too: the flow empties the session either way, so a failed lock is not
    // tried again by a later call and the file stays readable.
    StoreSession(context, &session);
    if (!locked) ShowRelockError(context);
    return locked;
}

bool HasUnlockedFile(render_context* context) {
    return context != nullptr && !context->unlocked_file_path.empty() && !context->unlocked_file_password.empty();
}

bool StopAndRelock(render_context* context, DWORD stop_wait_ms, bool report) {
    if (!player_windows::password::HasUnlockedFile(context)) return true;
    // Fetched once, so the polling and the retry pause use the same table even if it is exchanged
    // meanwhile.
    const PasswordSeams& seams = *g_seams.load();
    if (libvlc_media_player_t* player = context->media_player) {
        // A stop that was already issued is not repeated; the loop below then just waits for it to
        // finish.
        if (context->stop_requested == 0) vlc_lib::StopAsync(player);
        // The state is read before each sleep, so a player that has already stopped costs no delay
        // and a bound of 0 gives a single look. With a bound of 100, ten sleeps of 10 ms pass
        // before the loop gives up. Locking is attempted after a timeout as well. `waited` adds up
        // the requested sleeps, not measured time.
        for (DWORD waited = 0;; waited += kStopPollMs) {
            const int state = vlc_lib::GetState(player);
            if (state == 4 || state == 6 || state == 0 || waited >= stop_wait_ms) break;
            seams.sleep(kStopPollMs);
        }
    }
    player_core::PasswordSession session = TakeSession(context);
    const bool locked =
        player_core::RelockFileWithRetry(FileServices(), &session, [&seams](uint32_t ms) { seams.sleep(ms); });
    StoreSession(context, &session);
    if (!locked && report) ShowRelockError(context);
    return locked;
}

void SetPasswordSeamsForTesting(const PasswordSeams* seams) { g_seams.store(seams != nullptr ? seams : &kRealSeams); }

const PasswordSeams& CurrentPasswordSeams() { return *g_seams.load(); }

}  // namespace player_windows::password

namespace password = player_windows::password;

bool TogglePasswordProtection(render_context* context) { return password::TogglePassword(context); }

int UnlockProtectedFile(render_context* context, const std::wstring& path, const std::string& previous_password) {
    return password::UnlockForPlayback(context, path, previous_password);
}

bool RelockProtectedFile(render_context* context) { return password::RelockAfterPlayback(context); }

bool HasUnlockedFile(render_context* context) { return password::HasUnlockedFile(context); }

void ClosePasswordDialog(render_context* context) { password::ClosePasswordDialog(context); }

bool StopAndRelockProtectedFile(render_context* context, DWORD stop_wait_ms, bool report) {
    return password::StopAndRelock(context, stop_wait_ms, report);
}
