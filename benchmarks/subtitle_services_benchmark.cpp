// Times the subtitle services against the loopback fakes and the scan for
// subtitle files beside a movie:
//   - an OpenSubtitles search from its start to its results (target 250 ms)
//     and a result's download to its subtitle bytes (target 100 ms);
//   - the status tick that starts an automatic search to the found-subtitles
//     notice (target 500 ms);
//   - opening a movie in a folder of 10,000 files, 200 of them .txt: the
//     scan and the choice (target 150 ms).
// Argument: a folder for the files. Prints one line per figure; exit code 1
// when a run fails.

#include "bench_clock.h"

#include "player/app/shell_clock.h"
#include "player/app/windows_file_adapters.h"
#include "player/app/windows_subtitle_host.h"
#include "player/app/window_messages.h"
#include "player/state/render_context.h"
#include "player/subtitles/local_subtitles.h"
#include "player/subtitles/opensubtitles_client.h"
#include "player/subtitles/opensubtitles_service.h"
#include "player/subtitles/subtitle_queues.h"
#include "player/subtitles/subtitle_workers.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/subtitle_jobs.h"
#include "test_support/zip_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using player_windows::ShellNowMs;

namespace {

namespace services = player::core::subtitle_services;
namespace fs = std::filesystem;

// An odd count gives the median a single middle value.
constexpr int kRuns = 9;

double Median(std::vector<double> values) {
    // The vector is a copy, so the caller's order is kept. It must not be empty: the index below
    // would then be out of range. With nine values the index is 4, the fifth smallest.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void WriteFile(const fs::path& path, size_t size, char fill) {
    // Binary mode writes the bytes unchanged, so the file has exactly the requested size.
    std::ofstream out(path, std::ios::binary);
    const std::string bytes(size, fill);
    out << bytes;
}

// Waits for the window's message of the service, then hands it on.
bool WaitForMessage(HWND window, UINT wanted, render_context* context) {
    // Ten seconds at most, so a message that never comes fails the run instead of hanging it.
    const double end = bench::NowMs() + 10000;
    while (bench::NowMs() < end) {
        MSG message;
        // Messages in this range other than the wanted one are removed and dropped; those outside
        // it stay in the queue.
        while (PeekMessageW(&message, window, WM_APP, WM_APP + 200, PM_REMOVE)) {
            if (message.message != wanted) continue;
            // The updates are applied before returning, so the caller can check the context at
            // once. With a null context the function only waits.
            if (context != nullptr) ApplySubtitleServiceUpdates(context, wanted);
            return true;
        }
        // Sleeps until a message is posted or 5 ms pass, which keeps the loop from spinning and
        // lets it check the deadline again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_POSTMESSAGE);
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: subtitle_services_benchmark <folder>\n");
        return 1;
    }
    const fs::path folder(argv[1]);
    std::error_code ignored;
    // Clears what a run that stopped early left behind, since the failure returns below skip the
    // cleanup at the end. Errors are ignored here, while the create_directories calls throw if a
    // folder can't be made.
    fs::remove_all(folder / L"services", ignored);
    fs::remove_all(folder / L"scan", ignored);
    fs::create_directories(folder / L"services");
    fs::create_directories(folder / L"scan");

    test_support::FakeOpenSubtitles fake;
    // Declared after the fake and therefore destroyed before it, so the address never outlives the
    // server it points to.
    test_support::ScopedBaseUrl address(services::OpenSubtitlesXmlRpcAddress(), fake.BaseUrl());
    test_support::FakeOpenSubtitlesResult offered;
    offered.iso639 = "en";
    // The link leads back to the fake, so the download is served by the route set below and stays
    // on the loopback.
    offered.zip_link = fake.BaseUrl() + "/sub.zip";
    fake.SetResults({offered});
    const std::string cue = "1\r\n00:00:01,000 --> 00:00:02,000\r\nA line\r\n";
    fake.server().Route("GET", "/sub.zip",
                        {test_support::HttpScriptedResponse::Body(200, test_support::BuildZip({{"movie.srt", cue}}))},
                        test_support::FakeRouteOptions{});
    const fs::path movie = folder / L"services" / L"Movie.mkv";
    // 1 MiB of filler. The OpenSubtitles movie hash reads the first and last 64 KiB, which fit
    // here without overlapping.
    WriteFile(movie, 1 << 20, 'm');

    const auto platform = services::GetSubtitlePlatform();
    services::OpenSubtitlesInput input;
    input.media_path = movie.wstring();
    input.language = "en";
    std::vector<double> search_ms, download_ms;
    opensubtitles::Result result;
    for (int run = 0; run < kRuns; ++run) {
        double start = bench::NowMs();
        // Waiting for the queue to go idle comes before draining it, so the updates read below are
        // those of a finished job.
        if (!services::StartOpenSubtitlesSearch(input, false, false, platform, {}) ||
            !test_support::WaitForIdle(services::OpenSubtitlesQueue()))
            return 1;
        search_ms.push_back(bench::NowMs() - start);
        // Draining is outside the timed part. It also empties the queue before the download, whose
        // check looks at updates[0] and would otherwise meet the search's update.
        auto updates = test_support::DrainUpdates(services::OpenSubtitlesQueue());
        if (updates.empty() || updates[0].results.empty()) return 1;
        result = updates[0].results[0];
        start = bench::NowMs();
        if (!services::StartOpenSubtitlesDownload(input, result, platform, {}) ||
            !test_support::WaitForIdle(services::OpenSubtitlesQueue()))
            return 1;
        download_ms.push_back(bench::NowMs() - start);
        updates = test_support::DrainUpdates(services::OpenSubtitlesQueue());
        // The job must end in Downloaded; another type of first update fails the run.
        if (updates.empty() || updates[0].type != opensubtitles::UpdateType::Downloaded) return 1;
    }
    // Missing a target changes only the word printed; the exit code depends on runs that fail.
    std::printf("bench: OpenSubtitles search against the loopback fake: median %.1f ms (%s the 250 ms target)\n",
                Median(search_ms), Median(search_ms) < 250 ? "within" : "over");
    std::printf("bench: OpenSubtitles download of a result: median %.1f ms (%s the 100 ms target)\n",
                Median(download_ms), Median(download_ms) < 100 ? "within" : "over");

    // The status tick that starts the automatic search, to the notice.
    WNDCLASSW window_class{};
    // The default procedure is enough, because WaitForMessage takes posted messages from the queue
    // itself and doesn't dispatch them.
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = L"SubtitleServicesBenchmark";
    RegisterClassW(&window_class);
    // A message-only window is never shown but has a handle that messages can be posted to. All
    // runs share it.
    const HWND window = CreateWindowW(window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                      nullptr);
    std::vector<double> notice_ms;
    for (int run = 0; run < kRuns; ++run) {
        // A new context for each run, so an offer found earlier can't end the wait below at once.
        render_context context;
        context.main_hwnd = window;
        context.current_path = movie.wstring();
        context.tracks_known = 1;
        // 5,400,000 ms is a 90-minute movie.
        context.playback_length_ms = 5'400'000;
        context.settings.CSubLang = L"en";
        context.settings.SelLang = L"English";
        // Makes the movie look as if it was opened three seconds ago, so that time isn't part of
        // the measurement.
        context.media_open_tick = ShellNowMs() - 3000;
        const double start = bench::NowMs();
        RunAutomaticSubtitleServices(&context);
        // The search posts its results, then the offer.
        for (int i = 0; i < 2 && context.subtitle_service_state.offer_kind == player_core::SubtitleOfferKind::None; ++i)
            if (!WaitForMessage(window, WM_PLAYER_OPENSUBTITLES_UPDATE, &context)) return 1;
        if (context.subtitle_service_state.offer_kind != player_core::SubtitleOfferKind::OpenSubtitlesResult) return 1;
        notice_ms.push_back(bench::NowMs() - start);
        // Lets the job finish, then discards its updates and the window's messages. Anything left
        // over could satisfy the next run's wait too early and shorten its time.
        test_support::WaitForIdle(services::OpenSubtitlesQueue());
        test_support::DrainUpdates(services::OpenSubtitlesQueue());
        MSG message;
        while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
        }
    }
    DestroyWindow(window);
    std::printf("bench: status tick of an automatic search to the found-subtitles notice: median %.1f ms (%s the "
                "500 ms target)\n",
                Median(notice_ms), Median(notice_ms) < 500 ? "within" : "over");

    // A folder of 10,000 files, 200 of them .txt (half of them MicroDVD).
    const fs::path scan = folder / L"scan";
    // Files 0 to 199 are .txt and the even ones hold MicroDVD lines: notes0004.txt does,
    // notes0005.txt is plain text. The movie and its .srt come on top of the 10,000.
    for (int i = 0; i < 10'000; ++i) {
        wchar_t name[32];
        if (i < 200)
            std::swprintf(name, 32, L"notes%04d.txt", i);
        else
            std::swprintf(name, 32, L"file%05d.dat", i);
        std::ofstream out(scan / name, std::ios::binary);
        out << (i < 200 && i % 2 == 0 ? "{1}{2}a\n{3}{4}b\n{5}{6}c\n{7}{8}d\n" : "plain text\n");
    }
    WriteFile(scan / L"Movie.mkv", 1000, 'm');
    // Shares the movie's name, which makes it the expected choice over the 100 MicroDVD files.
    WriteFile(scan / L"Movie.srt", 100, 's');
    std::vector<double> scan_ms;
    auto& files = WindowsLocalSubtitleServicesInstance();
    const std::wstring scanned_movie = (scan / L"Movie.mkv").wstring();
    size_t found = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh list for each run, so the printed count is that of one scan and not a sum.
        std::vector<player_core::LocalSubtitleCandidate> candidates;
        const double start = bench::NowMs();
        player_core::FindLocalSubtitles(scanned_movie, files, &candidates);
        // Choosing is timed together with the scan, as both are needed before a subtitle can be
        // opened.
        const std::wstring chosen = player_core::ChooseLocalSubtitle(scanned_movie, candidates, files);
        scan_ms.push_back(bench::NowMs() - start);
        found = candidates.size();
        // Checked after the clock stops. A wrong choice ends the benchmark, so no median is
        // printed for a scan that picked another file.
        if (chosen != (scan / L"Movie.srt").wstring()) return 1;
    }
    std::printf("bench: subtitle files beside a movie in a folder of 10,000 files (200 .txt): %zu candidates, "
                "median %.1f ms (%s the 150 ms target)\n",
                found, Median(scan_ms), Median(scan_ms) < 150 ? "within" : "over");
    fs::remove_all(folder / L"scan", ignored);
    fs::remove_all(folder / L"services", ignored);
    return 0;
}
