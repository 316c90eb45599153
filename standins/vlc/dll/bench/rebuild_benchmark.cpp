// The film rebuild through the stand-in: a film and a narration in the
// folder given (film.mkv, narration.mp3) rebuilt with the narration track,
// on the core count given (the thread choice's seam). Prints one line:
// cores, the analysis and mix threads, then seconds of extraction, film
// analysis, voice analysis, mix, mux and the whole rebuild.

#include <windows.h>

#include "player/playback/vlc_lib.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/movie_rebuild.h"
#include "player/voiceover/windows_worker_platform.h"

#include "player/voiceover/file_macros.h"

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

unsigned g_cores = 4;
// The seam takes a plain function pointer, which can carry no state, so the count sits in a global
// that wmain fills in before installing this.
unsigned Cores() { return g_cores; }

// Records when each status text is shown: the stages' boundaries.
class TimingPlatform : public player::platform::windows::DadoriZIWorkerPlatform {
public:
    TimingPlatform(player_core::DadoriZIJob* job, std::wstring temp_folder)
        : DadoriZIWorkerPlatform(job, nullptr, nullptr), temp_folder_(std::move(temp_folder)) {}
    // Only text updates for the status control are stamped; every update, stamped or not, then
    // goes on to the base class. The stamp is taken before forwarding, so the base's handling
    // counts toward the stage that is starting.
    void QueueUpdate(const player_core::DadoriZIRequest& request, player_core::DadoriZIUpdate update) override {
        if (update.kind == player_core::DadoriZIUpdateKind::SetText && update.control == "LDadoriZIStatus") {
            std::lock_guard lock(mutex_);  // leaf lock, job thread
            stages.push_back(Clock::now());
        }
        DadoriZIWorkerPlatform::QueueUpdate(request, std::move(update));
    }
    // Joins without a separator, so the folder must already end in a backslash; wmain sees to
    // that.
    std::wstring TempFilePath(const wchar_t* name) override { return temp_folder_ + name; }

    // Entry i starts stage i and ends stage i - 1. wmain reads it only after the rebuild has
    // returned.
    std::vector<Clock::time_point> stages;

private:
    std::mutex mutex_;
    std::wstring temp_folder_;
};

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rebuild_benchmark <folder> [cores]\n");
        return 2;
    }
    std::wstring folder = argv[1];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    if (argc > 2) g_cores = static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10));
    // Has to precede ChooseAnalysisThreadCount below, or the printed thread count would not belong
    // to the printed core count.
    player_core::SetProcessorCountSourceForTesting(&Cores);

    // A file that cannot be opened yields no bytes, so a missing and an empty narration both end
    // at the check below.
    std::ifstream narration_file(std::filesystem::path(folder + L"narration.mp3"), std::ios::binary);
    const std::vector<uint8_t> narration{std::istreambuf_iterator<char>(narration_file), {}};
    if (narration.empty()) {
        std::fprintf(stderr, "rebuild_benchmark: no narration.mp3 in the folder\n");
        return 2;
    }
    // Clears the results of an earlier run. A failure is ignored, since on a first run there is
    // nothing to delete.
    DeleteFileW((folder + L"film_TTS.mkv").c_str());
    DeleteFileW((folder + L"film_DEVUrorovAIVoice.mp3").c_str());

    libvlc_instance_t* instance = vlc_lib::CreateInstance();  // starts the stand-in's helper
    if (instance == nullptr) {
        std::fprintf(stderr, "rebuild_benchmark: no libVLC instance\n");
        return 2;
    }
    player_core::DadoriZIJob job;
    TimingPlatform platform(&job, folder);
    // Declared after the job and the platform, so it is destroyed before them and the installed
    // pointer does not outlive its target.
    player_core::ScopedWorkerPlatform scope(&platform);
    player_core::DadoriZIRequest request;
    request.movie_path = folder + L"film.mkv";
    request.voice_language_code = "en";
    request.generation = job.Generation();

    vlc_lib::AudioStreamInfo info;
    // Checks that the film is readable and supplies the duration for the thread choice, both
    // before the clock starts.
    if (!vlc_lib::GetAudioInfo(request.movie_path, 0, &info)) {
        std::fprintf(stderr, "rebuild_benchmark: the film cannot be read\n");
        return 2;
    }
    const int threads = player_core::ChooseAnalysisThreadCount(info.duration_us);

    const Clock::time_point start = Clock::now();
    bool done = false;
    // An exception leaves done false, so it takes the same exit as a failed rebuild, after the
    // instance has been released.
    try {
        done = player_core::RebuildMovieWithNarration(request, narration, folder + L"film_DEVUrorovAIVoice.mp3",
                                                      folder + L"film_TTS.mkv", false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rebuild_benchmark: %s\n", error.what());
    }
    const Clock::time_point end = Clock::now();
    vlc_lib::ReleaseInstance(instance);
    // Statuses: extract, film analysis, voice analysis, mix, mux, ready.
    if (!done || platform.stages.size() != 6) {
        std::fprintf(stderr, "rebuild_benchmark: the rebuild did not finish\n");
        return 1;
    }
    // Six stamps bound five stages: s[0] to s[1] is extraction, s[4] to s[5] is the mux. The size
    // check above keeps these indexes valid. The last figure runs from start to end, so it also
    // holds the time before the first status and after the last, and can exceed the sum of the
    // five.
    const std::vector<Clock::time_point>& s = platform.stages;
    std::printf("%u %d %.2f %.2f %.2f %.2f %.2f %.2f\n", g_cores, threads, Seconds(s[0], s[1]),
                Seconds(s[1], s[2]), Seconds(s[2], s[3]), Seconds(s[3], s[4]), Seconds(s[4], s[5]),
                Seconds(start, end));
    return 0;
}
