#pragma once

// The voice-over presenter's Windows host. The glue owns the one instance;
// tests make their own.

#include <windows.h>

#include "player/voiceover/dadorizi_presenter_host.h"
#include "player/voiceover/window_glue.h"

#include <atomic>
#include <string>

namespace vorizu_ai {

// Marks, for this thread, that its caller holds overlay_lock exclusively,
// so that WithOverlayLock does not take it again (SRW locks do not nest).
class OverlayLockHeld {
public:
    OverlayLockHeld();
    ~OverlayLockHeld();
    OverlayLockHeld(const OverlayLockHeld&) = delete;
    OverlayLockHeld& operator=(const OverlayLockHeld&) = delete;
    static bool HeldByThisThread();
};

// The first two characters of a locale name, lower-cased; "en" for null or
// a name shorter than 2 characters.
std::string LanguageCodeFromLocaleName(const wchar_t* locale_name);

class WindowsDadoriZIPresenterHost final : public player_core::DadoriZIPresenterHost {
public:
    constexpr WindowsDadoriZIPresenterHost() = default;

    // UI thread. Binds the player state when none is bound yet and copies
    // the window handles for the job threads.
    void Bind(render_context* context);
    render_context* State() const { return state_.load(); }
    void SetOpenNarratedMovieCallback(OpenNarratedMovieCallback callback) { callback_.store(callback); }

    bool FileExists(const std::wstring& path) override;
    bool GetFileSize(const std::wstring& path, uint64_t* out) override;
    bool DeleteFile(const std::wstring& path) override;
    std::string WideToUtf8(const std::wstring& text) override;
    std::string UserLanguageCode() override;
    int ShowMessage(const std::wstring& text, int kind) override;
    void Beep() override;
    bool ConfirmOutputFolder(std::wstring& folder) override;
    void ChooseVoiceSampleFile(const std::wstring& title, const std::wstring& audio_files_label,
                               const std::wstring& all_files_label,
                               const std::function<void(const std::wstring&)>& on_chosen) override;
    std::unique_ptr<player_core::DadoriZIWorkerPlatform> CreateWorkerPlatform(player_core::DadoriZIJob& job) override;
    void NotifyUpdatesPending() override;
    void InvalidateWindow() override;
    // The caller holds overlay_lock, as the overlay refresh and input do.
    void RequestOverlayRedraw() override;
    // Takes overlay_lock exclusively unless an OverlayLockHeld scope of this
    // thread says it is held already.
    void WithOverlayLock(const std::function<void()>& write) override;
    void StartTimer(int ms) override;
    void StopTimer() override;
    bool OpenNarratedMovie(render_context* context, const std::wstring& path, int64_t position_ms) override;
    int64_t PlayerTimeMs(libvlc_media_player_t* player) override;
    int NarratorResyncHoldMs() override { return 1000; }
    std::optional<int> NarratorFileCachingMs() override { return std::nullopt; }
    int64_t NowMs() override;

private:
    HWND OwnerWindow() const;

    // Written on the UI thread, read by job threads.
    std::atomic<render_context*> state_{nullptr};
    std::atomic<HWND> main_window_{nullptr};
    std::atomic<HWND> settings_window_{nullptr};
    std::atomic<OpenNarratedMovieCallback> callback_{nullptr};
};

}  // namespace vorizu_ai

#include "player/voiceover/file_macros.h"
