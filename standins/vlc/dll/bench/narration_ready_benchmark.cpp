// From the voice-over service's ready answer to the narration handed to the
// narrator, through the stand-in: the job form is answered "OK-2" with the
// narration.mp3 of the folder given by a loopback fake service, the bytes
// are saved to a temporary file and its loudness measured. Prints one line:
// the narration's seconds, then seconds of the answer, of saving and
// measuring, and of the whole way (best of three runs).

#include <windows.h>

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_extensions.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/narration_job.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "player/voiceover/voiceover_service.h"
#include "player/voiceover/windows_worker_platform.h"
#include "test_support/fake_voiceover_service.h"

#include "player/voiceover/file_macros.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the path of the narration handed over, in place of the UI.
class HandOverPlatform : public player::platform::windows::DadoriZIWorkerPlatform {
public:
    // The folder must end in a backslash, as TempFilePath joins the name straight to it.
    HandOverPlatform(player_core::DadoriZIJob* job, std::wstring temp_folder)
        : DadoriZIWorkerPlatform(job, nullptr, nullptr), temp_folder_(std::move(temp_folder)) {}
    // Updates of other kinds are dropped. A later narration replaces an earlier one.
    void QueueUpdate(const player_core::DadoriZIRequest&, player_core::DadoriZIUpdate update) override {
        if (update.kind == player_core::DadoriZIUpdateKind::PlayNarration) handed = update;
    }
    std::wstring TempFilePath(const wchar_t* name) override { return temp_folder_ + name; }

    player_core::DadoriZIUpdate handed;

private:
    std::wstring temp_folder_;
};

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// Returns 2 when the set-up fails, 1 when a run fails and 0 after three good runs.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: narration_ready_benchmark <folder>\n");
        return 2;
    }
    std::wstring folder = argv[1];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    // Opened as binary so that the bytes stay as they are. A missing, unreadable or empty file all
    // leave the string empty and are refused together.
    std::ifstream narration_file(std::filesystem::path(folder + L"narration.mp3"), std::ios::binary);
    const std::string narration{std::istreambuf_iterator<char>(narration_file), {}};
    if (narration.empty()) {
        std::fprintf(stderr, "narration_ready_benchmark: no narration.mp3 in the folder\n");
        return 2;
    }

    test_support::FakeVoiceoverService service;
    test_support::ScopedBaseUrl base(player_core::VoiceoverServiceAddress(), service.server().BaseUrl());
    service.Script("CheckAI.php", "TrackAI", std::vector<std::string>{"OK-2|" + narration});
    // Started ahead of the timed loop, so the cost of starting the helper is in none of the
    // figures.
    libvlc_instance_t* instance = vlc_lib::CreateInstance();  // starts the stand-in's helper
    if (!base.ok() || instance == nullptr) {
        std::fprintf(stderr, "narration_ready_benchmark: set-up failed\n");
        return 2;
    }

    player_core::DadoriZIJob job;
    HandOverPlatform platform(&job, folder);
    // Holds a pointer to the platform, so it is declared after it: locals are destroyed in reverse
    // order.
    player_core::ScopedWorkerPlatform scope(&platform);
    player_core::DadoriZIRequest request;
    request.email = L"bench@example.com";
    request.code = L"bench";
    request.service_base_url = service.BaseUrl();
    request.voice_language_code = "en";
    request.play_beside_film = true;
    request.generation = job.Generation();

    // Larger than a real run could take, so the first run replaces them.
    double best_answer = 1e9, best_save = 1e9, best_total = 1e9;
    double narration_seconds = 0.0;
    for (int run = 0; run < 3; ++run) {
        // Cleared so that a run handing over nothing cannot pass with the previous run's
        // narration.
        platform.handed = {};
        const Clock::time_point start = Clock::now();
        Clock::time_point answered;
        try {
            // The clock is already running, so building the form counts toward the answer's time.
            std::optional<player_core::MultipartFormData> form =
                player_core::BuildJobForm(request, {}, "0123456789abcdef", false);
            player_core::HttpPostResult answer = player_core::HttpPostMultipart(request, "CheckAI.php", *form);
            answered = Clock::now();
            // The body is moved, which keeps a copy of the whole narration out of the measured
            // time. The hand-over must have happened when this returns, as the result is checked
            // right after.
            player_core::SaveNarrationFile(request, player_core::ReadyNarrationBytes(std::move(answer.body)));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "narration_ready_benchmark: %s\n", error.what());
            vlc_lib::ReleaseInstance(instance);
            return 1;
        }
        const Clock::time_point end = Clock::now();
        // A narration handed over without follow_loudness fails the run too.
        if (platform.handed.kind != player_core::DadoriZIUpdateKind::PlayNarration ||
            !platform.handed.follow_loudness) {
            std::fprintf(stderr, "narration_ready_benchmark: no narration was handed over\n");
            vlc_lib::ReleaseInstance(instance);
            return 1;
        }
        vlc_lib::AudioStreamInfo info;
        // Read after the clock has stopped. The duration is in microseconds: 83200000 gives 83.2
        // seconds, printed as 83.
        if (vlc_lib::GetAudioInfo(platform.handed.text, 0, &info)) narration_seconds = info.duration_us / 1e6;
        // The update's text is the path of the saved file, removed so that the next run writes it
        // anew.
        DeleteFileW(platform.handed.text.c_str());
        // Each minimum is taken on its own, so the total need not be the sum of the other two.
        // Runs of 0.30 + 0.10 and 0.20 + 0.30 seconds give 0.20, 0.10 and a total of 0.40.
        best_answer = std::min(best_answer, Seconds(start, answered));
        best_save = std::min(best_save, Seconds(answered, end));
        best_total = std::min(best_total, Seconds(start, end));
    }
    vlc_lib::ReleaseInstance(instance);
    std::printf("%.0f %.3f %.3f %.3f\n", narration_seconds, best_answer, best_save, best_total);
    return 0;
}
