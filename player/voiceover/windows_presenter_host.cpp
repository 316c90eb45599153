/*
 * Supplies the presenter with Windows dialogs, file checks, timers, window messages and the
 * overlay lock. Bind must run on the UI thread first, because most window services read the state
 * or the handles it stores and do nothing while these are null. UI calls take the window handles
 * from the bound state, while job threads work from the atomic copies that Bind refreshes. Dialogs
 * go through a replaceable table of functions, so tests can answer them without showing a window.
 */
#include "player/voiceover/windows_presenter_host.h"

#include "player/app/window_messages.h"
#include "player/platform/text.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/voiceover/dialog_seams.h"
#include "player/voiceover/windows_worker_platform.h"

#include <chrono>
#include <cwctype>

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace vorizu_ai {

namespace {

int RealMessageBox(HWND owner, const wchar_t* text, const wchar_t* title, UINT type) {
    return MessageBoxW(owner, text, title, type);
}

const DialogSeams kRealSeams = {&RealMessageBox, &GetOpenFileNameW};
// Counts OverlayLockHeld scopes per thread. A counter rather than a flag lets scopes nest: leaving
// an inner one takes 2 to 1, and the thread still counts as holding the lock.
thread_local int t_overlay_lock_depth = 0;
std::atomic<const DialogSeams*> g_seams{&kRealSeams};

}  // namespace

const DialogSeams& CurrentDialogSeams() { return *g_seams.load(); }
// Stores the pointer without copying the table, so it must outlive its use. Null restores the real
// dialogs.
void SetDialogSeamsForTesting(const DialogSeams* seams) { g_seams.store(seams != nullptr ? seams : &kRealSeams); }

// For "PL-pl" the first two bytes are "PL"; 'P' - 'A' + 'a' gives 'p', and the result is "pl". The
// length test counts UTF-8 bytes, and letters outside A to Z stay as they are.
std::string LanguageCodeFromLocaleName(const wchar_t* locale_name) {
    if (locale_name == nullptr) return "en";
    const std::string utf8 = player::platform::WideToUtf8(locale_name);
    if (utf8.size() < 2) return "en";
    std::string code = utf8.substr(0, 2);
    for (char& c : code)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return code;
}

void WindowsDadoriZIPresenterHost::Bind(render_context* context) {
    if (context == nullptr) return;
    render_context* expected = nullptr;
    // Succeeds only while state_ is null, so a later call with another context keeps the first
    // one. The handles below are therefore read from the bound state, not from the argument.
    state_.compare_exchange_strong(expected, context);
    render_context* state = state_.load();
    main_window_.store(state->main_hwnd.load());
    settings_window_.store(state->settings_hwnd);
}

// Prefers the settings window, so that a box opened while it exists belongs to it and not to the
// main window behind it. Null before Bind.
HWND WindowsDadoriZIPresenterHost::OwnerWindow() const {
    if (const render_context* state = state_.load()) {
        if (state->settings_hwnd != nullptr) return state->settings_hwnd;
        return state->main_hwnd.load();
    }
    return nullptr;
}

bool WindowsDadoriZIPresenterHost::FileExists(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The open shares reading only, so it fails while another handle has the file open for writing. On
// failure *out keeps its old value.
bool WindowsDadoriZIPresenterHost::GetFileSize(const std::wstring& path, uint64_t* out) {
    if (out == nullptr) return false;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= 0;
    CloseHandle(file);
    if (ok) *out = static_cast<uint64_t>(size.QuadPart);
    return ok;
}

bool WindowsDadoriZIPresenterHost::DeleteFile(const std::wstring& path) {
    return !path.empty() && DeleteFileW(path.c_str()) != FALSE;
}

std::string WindowsDadoriZIPresenterHost::WideToUtf8(const std::wstring& text) {
    return player::platform::WideToUtf8(text);
}

std::string WindowsDadoriZIPresenterHost::UserLanguageCode() {
    // 85 characters is the longest locale name Windows returns, terminator included.
    wchar_t name[85] = {};
    if (GetUserDefaultLocaleName(name, 85) == 0) return "en";
    return LanguageCodeFromLocaleName(name);
}

int WindowsDadoriZIPresenterHost::ShowMessage(const std::wstring& text, int kind) {
    const UINT icon = kind == player_core::kMessageWarning ? MB_ICONWARNING : MB_ICONINFORMATION;
    return CurrentDialogSeams().message_box(OwnerWindow(), text.c_str(), L"DEVUrorov", MB_OK | icon);
}

void WindowsDadoriZIPresenterHost::Beep() { MessageBeep(MB_ICONWARNING); }

bool WindowsDadoriZIPresenterHost::ConfirmOutputFolder(std::wstring& /*folder*/) { return true; }

void WindowsDadoriZIPresenterHost::ChooseVoiceSampleFile(const std::wstring& title,
                                                         const std::wstring& audio_files_label,
                                                         const std::wstring& all_files_label,
                                                         const std::function<void(const std::wstring&)>& on_chosen) {
    wchar_t file[260] = {};
    std::wstring filter;
    // Appends one label and pattern pair, each ended by a null, as the dialog's filter format
    // requires. The first call yields "WAV\0*.wav\0"; the extra null pushed after the last pair
    // ends the list.
    const auto add = [&filter](const std::wstring& label, const wchar_t* pattern) {
        filter += label;
        filter.push_back(L'\0');
        filter += pattern;
        filter.push_back(L'\0');
    };
    add(L"WAV", L"*.wav");
    add(audio_files_label, L"*.wav;*.mp3;*.m4a;*.aac;*.flac");
    add(all_files_label, L"*.*");
    filter.push_back(L'\0');
    OPENFILENAMEW record{};
    record.lStructSize = sizeof(record);
    record.hwndOwner = OwnerWindow();
    record.lpstrFilter = filter.c_str();
    record.lpstrFile = file;
    record.nMaxFile = 260;
    record.lpstrTitle = title.c_str();
    record.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    // Blocks until the dialog closes, so the local filter and file buffers outlive their use. A
    // cancelled or failed dialog reports an empty path, so on_chosen runs either way.
    const bool chosen = CurrentDialogSeams().get_open_file_name(&record) != FALSE;
    if (on_chosen) on_chosen(chosen ? std::wstring(file) : std::wstring());
}

// The platform keeps the handles as they were at the last Bind; a settings window created later is
// not picked up by a running job. Without a settings window the main window owns the job's
// questions.
std::unique_ptr<player_core::DadoriZIWorkerPlatform>
WindowsDadoriZIPresenterHost::CreateWorkerPlatform(player_core::DadoriZIJob& job) {
    const HWND main = main_window_.load();
    const HWND settings = settings_window_.load();
    return std::make_unique<player::platform::windows::DadoriZIWorkerPlatform>(&job, main,
                                                                               settings != nullptr ? settings : main);
}

// Posting does not wait for the UI thread, so a job thread can call this without blocking on it.
void WindowsDadoriZIPresenterHost::NotifyUpdatesPending() {
    if (state_.load() == nullptr) return;
    if (const HWND main = main_window_.load()) PostMessageW(main, WM_PLAYER_VOICEOVER_UPDATE, 0, 0);
}

void WindowsDadoriZIPresenterHost::InvalidateWindow() {
    if (const HWND owner = OwnerWindow()) InvalidateRect(owner, nullptr, FALSE);
}

void WindowsDadoriZIPresenterHost::RequestOverlayRedraw() {
    render_context* state = state_.load();
    if (state == nullptr) return;
    OverlayPanel& panel = state->overlay_panels[OverlayPanelIndex(OverlayLayerId::VolumeSlider)];
    if (panel.scene != nullptr) panel.dirty = 1;
}

OverlayLockHeld::OverlayLockHeld() { ++t_overlay_lock_depth; }
OverlayLockHeld::~OverlayLockHeld() { --t_overlay_lock_depth; }
bool OverlayLockHeld::HeldByThisThread() { return t_overlay_lock_depth > 0; }

// With no state there is no lock to take, and with the lock already held a second acquire would
// deadlock, so both cases call write directly.
void WindowsDadoriZIPresenterHost::WithOverlayLock(const std::function<void()>& write) {
    render_context* state = state_.load();
    if (state == nullptr || OverlayLockHeld::HeldByThisThread()) {
        write();
        return;
    }
    AcquireSRWLockExclusive(&state->overlay_lock);
    try {
        // Makes a nested WithOverlayLock inside write take the direct path. The scope ends before
        // either release, so the mark never outlasts the lock.
        const OverlayLockHeld held;
        write();
    } catch (...) {
        ReleaseSRWLockExclusive(&state->overlay_lock);
        throw;
    }
    ReleaseSRWLockExclusive(&state->overlay_lock);
}

void WindowsDadoriZIPresenterHost::StartTimer(int ms) {
    // Starting again with the same id replaces the running timer and its interval instead of
    // adding a second one.
    if (const render_context* state = state_.load())
        if (const HWND main = state->main_hwnd.load()) SetTimer(main, TIMER_NARRATOR, static_cast<UINT>(ms), nullptr);
}

void WindowsDadoriZIPresenterHost::StopTimer() {
    if (const render_context* state = state_.load())
        if (const HWND main = state->main_hwnd.load()) KillTimer(main, TIMER_NARRATOR);
}

// Passes the bound state to the callback, not the context argument. False without a callback or a
// state; otherwise the callback's own answer.
bool WindowsDadoriZIPresenterHost::OpenNarratedMovie(render_context* /*context*/, const std::wstring& path,
                                                     int64_t position_ms) {
    const OpenNarratedMovieCallback callback = callback_.load();
    render_context* state = state_.load();
    if (callback == nullptr || state == nullptr) return false;
    return callback(state, path, position_ms);
}

int64_t WindowsDadoriZIPresenterHost::PlayerTimeMs(libvlc_media_player_t* player) { return vlc_lib::GetTimeMs(player); }

// Whole milliseconds on a clock that never runs backwards: 1,999,999 ns gives 1. The starting
// point is arbitrary, so only differences between two readings mean anything.
int64_t WindowsDadoriZIPresenterHost::NowMs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           1000000;
}

}  // namespace vorizu_ai
