// Benchmark of seek-bar previews through the libVLC stand-in under Wine: the
// preview worker with its Windows backend asks for pictures of new positions
// of a clip, in a shuffled order, and the time from each request to its
// picture is measured (target: within 300 ms). Each picture is checked for
// the requested size and, through the copying pair toward a second device,
// for the clip's content. For a clip whose grey level tells the time (grey
// per second given), each picture must show the requested position within
// 500 ms, so a picture left over from the previous position is caught.
//
//   preview_benchmark.exe <clip> <length ms> <width> <height> <grey per s or 0> [<clip> ...]
//
// Exit code: 0 targets met, 1 targets missed, 3 no picture arrived for a
// clip at all (or the benchmark could not start).

#include "benchmarks/bench_clock.h"
#include "player/playback/preview_worker.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/windows_preview_backend.h"
#include "test_support/d3d11_pixels.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kTargetMs = 300.0;
constexpr int kPositions = 10;
constexpr auto kAnswerWait = std::chrono::seconds(8);

struct Answers {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<player_core::PreviewFrame, double>> frames;  // with bench::NowMs at arrival

    static void Callback(void* user_data, const player_core::PreviewFrame* frame) {
        auto* self = static_cast<Answers*>(user_data);
        const double now = bench::NowMs();
        {
            std::lock_guard lock(self->mutex);
            self->frames.emplace_back(*frame, now);
        }
        self->arrived.notify_all();
    }

    // The answer to `id`, or false after the wait.
    bool WaitFor(int32_t id, player_core::PreviewFrame* frame, double* at_ms) {
        std::unique_lock lock(mutex);
        const bool found = arrived.wait_for(lock, kAnswerWait, [&] {
            return std::any_of(frames.begin(), frames.end(), [&](const auto& f) { return f.first.request_id == id; });
        });
        if (!found) return false;
        for (const auto& f : frames) {
            if (f.first.request_id == id) {
                *frame = f.first;
                *at_ms = f.second;
                break;
            }
        }
        return true;
    }
};

// The reader's copy of the picture, row by row; empty when it cannot be
// read.
std::vector<uint32_t> ReadPicture(player::platform::windows::PreviewBackend& backend,
                                  const test_support::TestDevice& reader) {
    ID3D11Texture2D* texture = nullptr;
    IDXGIKeyedMutex* mutex = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    if (!backend.GetReaderTexture(&texture, &mutex, &width, &height)) return pixels;
    if (mutex->AcquireSync(0, 1000) == S_OK) {
        pixels = test_support::ReadTexturePixels(reader.device, reader.context, texture);
        mutex->ReleaseSync(0);
    }
    texture->Release();
    mutex->Release();
    return pixels;
}

// Opaque colours other than black, on a 4 x 4 grid of the picture.
int DistinctColours(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return 0;
    std::set<uint32_t> colours;
    for (int gy = 0; gy < 4; ++gy) {
        for (int gx = 0; gx < 4; ++gx) {
            const uint32_t pixel = pixels[static_cast<size_t>((2 * gy + 1) * height / 8) * width +
                                          static_cast<size_t>((2 * gx + 1) * width / 8)];
            if ((pixel >> 24) != 0 && (pixel & 0x00FFFFFF) != 0) colours.insert(pixel);
        }
    }
    return static_cast<int>(colours.size());
}

struct ClipRun {
    double first_ms = -1;         // the first request: media open and first play
    std::vector<double> times;    // the new positions, with a picture
    int without_picture = 0;      // answered without a picture
    int unanswered = 0;           // no answer at all
    int wrong_size = 0;
    int blank = 0;                // no clip content in the picture
    int wrong_time = 0;           // picture time over 1500 ms from the target
    int wrong_position = 0;       // the content shows another position
};

// The grey level at the picture's centre, or -1.
int CentreGrey(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return -1;
    const uint32_t pixel = pixels[static_cast<size_t>(height / 2) * width + static_cast<size_t>(width / 2)];
    return static_cast<int>(((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) / 3);
}

ClipRun RunClip(libvlc_instance_t* instance, const std::wstring& path, int64_t length_ms, int32_t width,
                int32_t height, double grey_per_second) {
    ClipRun run;
    test_support::TestDevice reader;
    if (!reader.device) return run;
    auto backend = std::make_shared<player::platform::windows::PreviewBackend>();
    // Wine gives textures no NT handle: the picture reaches this device by copy.
    backend->SetReaderDevice(reader.device);
    Answers answers;
    player_core::PreviewWorker* worker =
        player_core::PreviewWorker::Create(instance, &Answers::Callback, &answers, backend);
    player_core::PreviewWorker::SetMedia(worker, path);
    player_core::PreviewWorker::SetActive(worker, true);

    int32_t id = 0;
    auto request = [&](double position, double* ms, player_core::PreviewFrame* frame) {
        ++id;
        const int64_t time_ms = static_cast<int64_t>(position * static_cast<double>(length_ms));
        const double start = bench::NowMs();
        player_core::PreviewWorker::RequestFrame(worker, time_ms, id, width, height, position);
        double at = 0;
        if (!answers.WaitFor(id, frame, &at)) return false;
        *ms = at - start;
        return true;
    };

    // The first request opens the media and starts the player: timed apart.
    player_core::PreviewFrame frame{};
    double ms = 0;
    if (request(0.5, &ms, &frame) && frame.has_frame) run.first_ms = ms;

    std::vector<double> positions;
    for (int i = 0; i < kPositions; ++i) positions.push_back((i + 0.25) / kPositions);
    std::shuffle(positions.begin(), positions.end(), std::mt19937(18));
    for (size_t i = 0; i < positions.size(); ++i) {
        frame = {};
        if (!request(positions[i], &ms, &frame)) {
            ++run.unanswered;
            continue;
        }
        if (!frame.has_frame) {
            ++run.without_picture;
            continue;
        }
        run.times.push_back(ms);
        if (frame.width != width || frame.height != height) ++run.wrong_size;
        const int64_t target = static_cast<int64_t>(positions[i] * static_cast<double>(length_ms));
        if (std::llabs(frame.time_ms - target) > 1500) ++run.wrong_time;
        // The player stays paused after a picture, so it holds still here.
        const std::vector<uint32_t> picture = ReadPicture(*backend, reader);
        if (grey_per_second > 0) {
            const int grey = CentreGrey(picture, frame.width, frame.height);
            const double shown_ms = grey * 1000.0 / grey_per_second;
            if (grey < 0 || std::abs(shown_ms - static_cast<double>(target)) > 500.0) ++run.wrong_position;
        } else if (DistinctColours(picture, frame.width, frame.height) < 2) {
            ++run.blank;
        }
    }
    player_core::PreviewWorker::Destroy(worker);
    return run;
}

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 4 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()),
                                      nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6 || (argc - 1) % 5 != 0) {
        std::fprintf(stderr, "usage: preview_benchmark <clip> <length ms> <width> <height> <grey per s> [...]\n");
        return 3;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    if (!instance) {
        std::printf("bench: preview: FAILED: libVLC did not start\n");
        return 3;
    }
    bool met = true;
    bool none_arrived = false;
    for (int a = 1; a + 4 < argc; a += 5) {
        const std::wstring path = argv[a];
        const int64_t length_ms = _wtoi64(argv[a + 1]);
        const int32_t width = _wtoi(argv[a + 2]);
        const int32_t height = _wtoi(argv[a + 3]);
        const double grey_per_second = _wtof(argv[a + 4]);
        std::string name = Utf8(path);
        name = name.substr(name.find_last_of("\\/") + 1);

        ClipRun run = RunClip(instance, path, length_ms, width, height, grey_per_second);
        std::vector<double> times = run.times;
        std::sort(times.begin(), times.end());
        const int missing = run.unanswered + run.without_picture;
        if (times.empty()) {
            none_arrived = true;
            std::printf("bench: preview %s: FAILED: no picture arrived (%d unanswered, %d without a picture)\n",
                        name.c_str(), run.unanswered, run.without_picture);
            met = false;
            continue;
        }
        const double median = times.size() % 2 ? times[times.size() / 2]
                                                : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
        const bool within = times.back() <= kTargetMs && missing == 0;
        met = met && within && run.wrong_size == 0 && run.blank == 0 && run.wrong_time == 0 && run.wrong_position == 0;
        std::printf("bench: preview %s %dx%d: first request %.0f ms; %zu of %d new positions: min %.0f, median "
                    "%.0f, max %.0f ms (target: each within %.0f ms)\n",
                    name.c_str(), width, height, run.first_ms, times.size(), kPositions, times.front(), median,
                    times.back(), kTargetMs);
        std::printf("bench: preview %s: %d unanswered, %d without a picture, %d of another size, %d blank, %d "
                    "over 1500 ms from the target, %d showing another position\n",
                    name.c_str(), run.unanswered, run.without_picture, run.wrong_size, run.blank, run.wrong_time,
                    run.wrong_position);
    }
    vlc_lib::ReleaseInstance(instance);
    std::printf("bench: preview: %s\n", met ? "targets met" : "targets NOT met");
    if (none_arrived) return 3;
    return met ? 0 : 1;
}
