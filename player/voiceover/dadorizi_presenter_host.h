#pragma once

// The voice-over presenter's window services. UI thread, except
// NotifyUpdatesPending and CreateWorkerPlatform (job threads).

#include "player/playback/libvlc4.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct render_context;

#include "player/voiceover/file_macros.h"  // last: after anything that includes <windows.h>

namespace player_core {

class DadoriZIJob;
class DadoriZIWorkerPlatform;

inline constexpr int kMessageInformation = 0;
inline constexpr int kMessageWarning = 1;

class DadoriZIPresenterHost {
public:
    virtual ~DadoriZIPresenterHost() = default;
    DadoriZIPresenterHost() = default;
    DadoriZIPresenterHost(const DadoriZIPresenterHost&) = delete;
    DadoriZIPresenterHost& operator=(const DadoriZIPresenterHost&) = delete;

    virtual bool FileExists(const std::wstring& path) = 0;
    virtual bool GetFileSize(const std::wstring& path, uint64_t* out) = 0;
    virtual bool DeleteFile(const std::wstring& path) = 0;
    virtual std::string WideToUtf8(const std::wstring& text) = 0;
    virtual std::string UserLanguageCode() = 0;
    // kind: kMessageWarning or kMessageInformation; the box's result.
    virtual int ShowMessage(const std::wstring& text, int kind) = 0;
    virtual void Beep() = 0;
    virtual bool ConfirmOutputFolder(std::wstring& folder) = 0;
    // on_chosen runs before the call returns, with "" on cancel.
    virtual void ChooseVoiceSampleFile(const std::wstring& title, const std::wstring& audio_files_label,
                                       const std::wstring& all_files_label,
                                       const std::function<void(const std::wstring&)>& on_chosen) = 0;
    virtual std::unique_ptr<DadoriZIWorkerPlatform> CreateWorkerPlatform(DadoriZIJob& job) = 0;
    virtual void NotifyUpdatesPending() = 0;
    virtual void InvalidateWindow() = 0;
    virtual void RequestOverlayRedraw() = 0;
    // Runs `write` (a change of the volume-slider panel's scene) under the
    // overlay lock, taking it only when this thread does not hold it yet.
    virtual void WithOverlayLock(const std::function<void()>& write) { write(); }
    virtual void StartTimer(int ms) = 0;
    virtual void StopTimer() = 0;
    virtual bool OpenNarratedMovie(render_context* context, const std::wstring& path, int64_t position_ms) = 0;
    virtual int64_t PlayerTimeMs(libvlc_media_player_t* player) = 0;
    virtual int NarratorResyncHoldMs() = 0;
    virtual std::optional<int> NarratorFileCachingMs() = 0;
    virtual int64_t NowMs() = 0;
};

}  // namespace player_core
