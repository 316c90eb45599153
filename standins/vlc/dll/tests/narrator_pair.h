#pragma once
// A film and its narrator through the libVLC stand-in: the film plays the
// generated film.mp4, the voice-over presenter plays a temporary copy of
// narration.mp3 beside it. The owner's thread stands in for the window: it
// hands the film's Seeked events to SeekNarrator and runs the narrator's
// 200 ms timer (SyncNarratorToMovie) while it waits.

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/voiceover/dadorizi_presenter.h"
#include "test_support/voiceover/presenter_fakes.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "player/voiceover/file_macros.h"  // last: after anything that includes <windows.h>

namespace narrator_standin {

inline std::wstring WindowsPath(const std::string& linux_path) {
    std::wstring out = L"Z:";
    for (char c : linux_path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return out;
}

// The fake host with the real clock, the players' real times and real files.
class StandinHost : public test_support::voiceover::FakePresenterHost {
public:
    bool FileExists(const std::wstring& path) override {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    bool DeleteFile(const std::wstring& path) override {
        deleted.push_back(path);
        return DeleteFileW(path.c_str()) != FALSE;
    }
    int64_t PlayerTimeMs(libvlc_media_player_t* player) override { return vlc_lib::GetTimeMs(player); }
    int64_t NowMs() override { return static_cast<int64_t>(GetTickCount64()); }
};

class NarratorPair {
public:
    static constexpr int kTimerMs = 200;

    // media_dir: the stand-in's generated media (a Linux path).
    bool Open(const std::string& media_dir) {
        instance_ = vlc_lib::CreateInstance();
        if (instance_ == nullptr) return false;
        film_ = vlc_lib::CreatePlayer(instance_);
        if (film_ == nullptr) return false;
        vlc_lib::SetEventCallback(film_, &NarratorPair::OnEvent, this);
        if (!vlc_lib::OpenAndPlay(film_, WindowsPath(media_dir + "/film.mp4"), nullptr, nullptr, false, false,
                                  nullptr))
            return false;
        if (!PumpUntil([this] { return vlc_lib::GetState(film_) == libvlc_Playing && vlc_lib::GetTimeMs(film_) > 0; },
                       15000))
            return false;

        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        narration_ = std::wstring(temp) + L"narration.mp3.partial-" + std::to_wstring(GetCurrentProcessId());
        if (!CopyFileW(WindowsPath(media_dir + "/narration.mp3").c_str(), narration_.c_str(), FALSE)) return false;

        context_.vlc_instance = instance_;
        context_.media_player = film_;
        context_.current_path = WindowsPath(media_dir + "/film.mp4");
        context_.settings.Volume = 100;
        context_.settings.AITrackVolumeDiv = 0;
        presenter_.Attach(&context_, nullptr, nullptr);
        if (!presenter_.StartNarrator(narration_, 100, true, false, -20.0)) return false;
        return PumpUntil([this] { return vlc_lib::GetState(presenter_.NarratorPlayer()) == libvlc_Playing; }, 15000);
    }

    void Close() {
        presenter_.Shutdown();
        if (film_ != nullptr) {
            vlc_lib::SetEventCallback(film_, nullptr, nullptr);
            vlc_lib::ReleasePlayer(film_);
            film_ = nullptr;
        }
        context_.media_player = nullptr;
        context_.vlc_instance = nullptr;
        if (instance_ != nullptr) vlc_lib::ReleaseInstance(instance_);
        instance_ = nullptr;
        if (!narration_.empty()) DeleteFileW(narration_.c_str());
    }

    // Milliseconds from a precise seek of the film until the narrator is
    // within `tolerance_ms` of it; -1 when that does not happen in `limit_ms`.
    int64_t SeekAndTimeKeepingStep(int64_t target_ms, int64_t tolerance_ms, int64_t limit_ms) {
        const int64_t start = Now();
        vlc_lib::SeekToTime(film_, target_ms, vlc_lib::SeekMode::Precise);
        // The stand-in reports the old time until libVLC took the seek in.
        if (!PumpUntil([&] { return std::llabs(vlc_lib::GetTimeMs(film_) - target_ms) < 500; }, limit_ms)) return -1;
        const bool kept = PumpUntil([&] { return Drift() <= tolerance_ms; }, limit_ms - (Now() - start));
        return kept ? Now() - start : -1;
    }

    int64_t Drift() const {
        return std::llabs(vlc_lib::GetTimeMs(film_) - vlc_lib::GetTimeMs(presenter_.NarratorPlayer()));
    }

    // Runs the window's part until `done` or `limit_ms` has passed.
    bool PumpUntil(const std::function<bool()>& done, int64_t limit_ms) {
        const int64_t end = Now() + limit_ms;
        for (;;) {
            HandleEvents();
            if (Now() >= next_tick_) {
                presenter_.SyncNarratorToMovie();
                next_tick_ = Now() + kTimerMs;
            }
            if (done()) return true;
            if (Now() >= end) return false;
            Sleep(10);
        }
    }

    libvlc_media_player_t* film() const { return film_; }
    const std::wstring& narration() const { return narration_; }
    player_core::DadoriZIPresenter& presenter() { return presenter_; }

private:
    static int64_t Now() { return static_cast<int64_t>(GetTickCount64()); }

    // libVLC's event thread; the window gets these as posted messages.
    static void OnEvent(void* self, const vlc_lib::PlayerEvent* event) {
        auto* pair = static_cast<NarratorPair*>(self);
        if (event->type != vlc_lib::PlayerEventType::Seeked) return;
        std::lock_guard lock(pair->mutex_);
        pair->seeks_.push_back(event->time_ms);
    }
    void HandleEvents() {
        std::deque<int64_t> seeks;
        {
            std::lock_guard lock(mutex_);
            seeks.swap(seeks_);
        }
        for (int64_t time_ms : seeks) {
            if (time_ms < 0)
                presenter_.SyncNarratorToMovie();
            else
                presenter_.SeekNarrator(time_ms);
        }
    }

    StandinHost host_;
    render_context context_;
    player_core::DadoriZIPresenter presenter_{&host_};
    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* film_ = nullptr;
    std::wstring narration_;
    int64_t next_tick_ = 0;
    std::mutex mutex_;  // guards seeks_; leaf lock, libVLC's event thread and the owner's
    std::deque<int64_t> seeks_;
};

}  // namespace narrator_standin
