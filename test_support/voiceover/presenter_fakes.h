/*
 * Supplies the presenter's surroundings without windows, timers or real files. The host answers
 * from public fields that a test sets beforehand and records the calls it gets. When asked for a
 * worker platform, it hands out a fake that posts into the given job, and each notify from there
 * raises the host's counter. The UI-thread records are plain fields, while those touched from job
 * threads are atomic or guarded by a mutex.
 */
#pragma once

// Fakes for the voice-over presenter's tests: a host that records what it
// is asked, a worker platform that queues into its job slot, and a small
// settings form holding the voice-over tab's controls.

#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_presenter_host.h"
#include "player/voiceover/dadorizi_worker_platform.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace test_support::voiceover {

// Form text in Delphi's syntax. A name added to kVoiceoverTabControls needs an object here too,
// but not the reverse: LDadoriZIMovieName, btnOnline and btnDadoriZITest appear only here.
inline constexpr char kVoiceoverTabForm[] = R"(object frmSetup: TForm
  ClientHeight = 480
  ClientWidth = 640
  object TabDadoriZI: TTabItem
    Text = 'Dadoriz AI'
    object SpeechAIVolume: TSpinBox
      Min = 0.000000000000000000
      Max = 200.000000000000000000
      Value = 110.000000000000000000
    end
    object cVorizuLang: TComboBox
    end
    object chkVorizuInsertAudioTrack: TCheckBox
    end
    object eDadoriZIUserEmail: TEdit
    end
    object eDadoriZIUserCode: TEdit
    end
    object btnDadoriZICheck: TButton
    end
    object chkVorizuVoiceSample: TCheckBox
    end
    object eVorizuVoiceSample: TEdit
    end
    object btnDadoriZIMyVoice: TButton
    end
    object chkVorizuRebuild: TCheckBox
    end
    object btnDadoriZIGet: TButton
    end
    object LDadoriZIStatus: TLabel
      Text = ''
    end
    object ProgressBarDadoriZI: TProgressBar
      Min = 0.000000000000000000
      Max = 100.000000000000000000
    end
    object LProgressAI: TLabel
      Text = ''
    end
    object LDadoriZIMovieName: TLabel
      Text = ''
    end
    object btnOnline: TButton
    end
    object btnDadoriZITest: TButton
    end
  end
end
)";

// The controls the tests read; the fixture must hold each one.
inline constexpr const char* kVoiceoverTabControls[] = {
    "SpeechAIVolume", "cVorizuLang",    "chkVorizuInsertAudioTrack", "eDadoriZIUserEmail", "eDadoriZIUserCode",
    "btnDadoriZICheck", "chkVorizuVoiceSample", "eVorizuVoiceSample", "btnDadoriZIMyVoice", "chkVorizuRebuild",
    "btnDadoriZIGet", "LDadoriZIStatus", "ProgressBarDadoriZI", "LProgressAI"};

// Queues into the job slot with a notify that counts; the rest is unused.
class FakeWorkerPlatform : public player_core::DadoriZIWorkerPlatform {
public:
    // The job is borrowed, so it must outlive this platform.
    FakeWorkerPlatform(player_core::DadoriZIJob* job, std::function<void()> notify)
        : job_(job), notify_(std::move(notify)) {}
    bool IsCancelled(uint64_t generation) override { return job_->IsCancelled(generation); }
    // Path and generation come from the request, not from the job's present state, so an update
    // keeps the identity of the run that made it.
    void QueueUpdate(const player_core::DadoriZIRequest& request, player_core::DadoriZIUpdate update) override {
        job_->PostUpdate(request.movie_path, request.generation, std::move(update), notify_);
    }
    void QueueProgress(const player_core::DadoriZIRequest& request, int percent) override {
        job_->PostProgress(request.movie_path, request.generation, percent, notify_);
    }
    // From here on the file questions report failure or emptiness, so a worker that relies on them
    // takes its failure paths.
    bool FileExists(const std::wstring&) override { return false; }
    bool DeleteFile(const std::wstring&) override { return false; }
    bool CopyFile(const std::wstring&, const std::wstring&) override { return false; }
    bool ReadWholeFile(const std::wstring&, std::vector<uint8_t>*) override { return false; }
    std::unique_ptr<player_core::DadoriZIFileReader> OpenFileReader(const std::wstring&) override { return nullptr; }
    bool WriteWholeFile(const std::wstring&, const std::vector<uint8_t>&) override { return false; }
    uint64_t FileSize(const std::wstring&) override { return 0; }
    uint64_t FreeDiskSpace(const std::wstring&) override { return 0; }
    bool AvailablePhysicalMemory(uint64_t*) override { return false; }
    std::wstring ExeFolder() override { return {}; }
    // Gives a bare name without a folder; null selects the default name.
    std::wstring TempFilePath(const wchar_t* name) override { return name != nullptr ? name : L"ZELtemp.tmp"; }
    // Converts one character to one byte, which equals UTF-8 for ASCII only: U+00E9 would become
    // the single byte E9 instead of C3 A9. Keep test texts ASCII.
    std::string WideToUtf8(const std::wstring& text) override { return std::string(text.begin(), text.end()); }
    std::wstring Utf8ToWide(const std::string& text) override { return std::wstring(text.begin(), text.end()); }
    std::string WideToAnsi(const std::wstring& text) override { return WideToUtf8(text); }
    std::wstring AnsiToWide(const std::vector<uint8_t>& bytes) override {
        return std::wstring(bytes.begin(), bytes.end());
    }
    // Returns at once, so waits cost a test no time.
    void Sleep(int) override {}
    bool AskYesNo(const std::wstring&) override { return false; }

private:
    player_core::DadoriZIJob* job_;
    std::function<void()> notify_;
};

struct Message {
    std::wstring text;
    int kind = 0;
};

// Stands in for the presenter's host. It must outlive the worker platforms it creates and their
// notify callbacks, because those capture this object.
class FakePresenterHost : public player_core::DadoriZIPresenterHost {
public:
    // UI-thread records.
    std::set<std::wstring> existing_files;
    // Paths in call order, including those for which delete_succeeds made the call fail.
    std::vector<std::wstring> deleted;
    std::vector<Message> messages;
    std::function<void(const Message&)> on_message;  // runs inside ShowMessage, like a modal box
    std::vector<int> timers_started;
    int timers_stopped = 0;
    int invalidations = 0;
    // The clock stands still until a test moves it, so elapsed time is exactly what the test adds.
    int64_t now_ms = 100000;
    int64_t player_time_ms = 0;
    std::map<libvlc_media_player_t*, int64_t> player_times_ms;  // in place of player_time_ms
    int hold_ms = 1000;
    bool delete_succeeds = true;
    int overlay_redraws = 0;
    int overlay_writes = 0;
    std::map<std::wstring, uint64_t> file_sizes;  // GetFileSize answers
    std::wstring dialog_choice;                   // what the voice-sample dialog gives
    int dialogs = 0;
    int beeps = 0;
    std::string user_language = "en";
    bool confirm_output_folder = true;
    // False makes CreateWorkerPlatform return null, for the path where no platform can be had.
    bool give_platform = true;
    // Job-thread records.
    std::atomic<int> notifications{0};
    // Counts requests, including those answered with null.
    std::atomic<int> platforms_created{0};
    std::mutex jobs_mutex;  // guards platform_jobs; leaf lock, any thread
    std::vector<player_core::DadoriZIJob*> platform_jobs;

    // Looks only at existing_files. DeleteFile does not remove entries, so a deleted path still
    // exists here unless the test erases it.
    bool FileExists(const std::wstring& path) override { return existing_files.count(path) != 0; }
    // Separate from existing_files: a path listed there but not in file_sizes exists and yet has
    // no size. On failure *out is left untouched.
    bool GetFileSize(const std::wstring& path, uint64_t* out) override {
        const auto found = file_sizes.find(path);
        if (found == file_sizes.end()) return false;
        *out = found->second;
        return true;
    }
    bool DeleteFile(const std::wstring& path) override {
        deleted.push_back(path);
        return delete_succeeds;
    }
    std::string WideToUtf8(const std::wstring& text) override { return std::string(text.begin(), text.end()); }
    std::string UserLanguageCode() override { return user_language; }
    // The message is stored before the callback runs, so the callback finds it in messages. The
    // reference it receives holds only until another message is added.
    int ShowMessage(const std::wstring& text, int kind) override {
        messages.push_back({text, kind});
        if (on_message) on_message(messages.back());
        return 1;
    }
    void Beep() override { ++beeps; }
    bool ConfirmOutputFolder(std::wstring&) override { return confirm_output_folder; }
    // Calls back before returning, unlike a dialog that waits for the user. The default empty
    // dialog_choice is passed on as well.
    void ChooseVoiceSampleFile(const std::wstring&, const std::wstring&, const std::wstring&,
                               const std::function<void(const std::wstring&)>& on_chosen) override {
        ++dialogs;
        on_chosen(dialog_choice);
    }
    std::unique_ptr<player_core::DadoriZIWorkerPlatform> CreateWorkerPlatform(player_core::DadoriZIJob& job) override {
        ++platforms_created;
        {
            // Locked because this may run on a job thread while a test reads the list. The stored
            // pointers own nothing.
            std::lock_guard<std::mutex> lock(jobs_mutex);
            platform_jobs.push_back(&job);
        }
        if (!give_platform) return nullptr;
        return std::make_unique<FakeWorkerPlatform>(&job, [this]() { ++notifications; });
    }
    // Shares its counter with the platforms' notify, so notifications alone cannot tell the two
    // sources apart.
    void NotifyUpdatesPending() override { ++notifications; }
    void InvalidateWindow() override { ++invalidations; }
    void RequestOverlayRedraw() override { ++overlay_redraws; }
    // Takes no real lock; it runs the write on the calling thread and counts it.
    void WithOverlayLock(const std::function<void()>& write) override {
        ++overlay_writes;
        write();
    }
    // Only records the interval. No tick follows, so a test has to drive the timer's work itself.
    void StartTimer(int ms) override { timers_started.push_back(ms); }
    void StopTimer() override { ++timers_stopped; }
    std::function<void(const std::wstring&)> on_open_narrated;  // runs inside OpenNarratedMovie
    // Without a callback the open fails; with one it succeeds once the callback returns.
    bool OpenNarratedMovie(render_context*, const std::wstring& path, int64_t) override {
        if (!on_open_narrated) return false;
        on_open_narrated(path);
        return true;
    }
    // A player's own entry wins over the shared time: with {a: 500} and player_time_ms 20, a gives
    // 500 and another player 20.
    int64_t PlayerTimeMs(libvlc_media_player_t* player) override {
        const auto found = player_times_ms.find(player);
        return found != player_times_ms.end() ? found->second : player_time_ms;
    }
    int NarratorResyncHoldMs() override { return hold_ms; }
    std::optional<int> NarratorFileCachingMs() override { return std::nullopt; }
    int64_t NowMs() override { return now_ms; }
};

}  // namespace test_support::voiceover
