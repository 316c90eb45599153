// Render-thread cost of one 1920 x 1080 frame with a video picture, driven
// by the test libVLC's video output:
//   renderer_benchmark  ->  "<frames> <p50 ms> <p90 ms> <p99 ms> <max ms> <cpu ms>"
// Each frame is one picture from the output followed by RenderSwapchainFrame;
// only RenderSwapchainFrame is timed. The percentiles are wall time (under
// Wine it includes the software rasteriser waiting in Present); the last
// figure is the calling thread's CPU time per frame, averaged.
#include "benchmarks/bench_clock.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <d3d11.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kWarmUp = 20;

double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& time) {
        return double((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

}  // namespace

int wmain() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"RendererBenchmark";
    RegisterClassW(&window_class);
    HWND hwnd = CreateWindowW(L"RendererBenchmark", L"renderer", WS_POPUP, 0, 0, 1920, 1080, nullptr, nullptr,
                              window_class.hInstance, nullptr);
    if (hwnd == nullptr) return 1;
    auto context = std::make_unique<render_context>();
    context->main_hwnd = hwnd;
    context->client_width = 1920;
    context->client_height = 1080;
    try {
        InitializeD3DRenderer(context.get());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);
    vlc_lib::SetVideoOutputCallbacks(player, libvlc_video_engine_d3d11, OnVideoSetup, OnVideoCleanup, OnVideoWindow,
                                     UpdateOutput, OnVideoSwap, OnVideoMakeCurrent, nullptr, nullptr,
                                     OnVideoSelectPlane, context.get());
    if (!fake_vlc::StartVideoOutput(player, 1920, 1080)) return 1;

    std::vector<double> times;
    double cpu = 0.0;
    for (int frame = 0; frame < kWarmUp + kFrames; ++frame) {
        const float shade = float(frame % 64) / 64.0f;
        fake_vlc::RenderVideoPicture(player, [&](void* device_context, void* target) {
            const float colour[4] = {shade, 0.5f, 1.0f - shade, 1.0f};
            static_cast<ID3D11DeviceContext*>(device_context)
                ->ClearRenderTargetView(static_cast<ID3D11RenderTargetView*>(target), colour);
        });
        const double cpu_start = ThreadCpuMs();
        const double start = bench::NowMs();
        RenderSwapchainFrame(context.get());
        if (frame >= kWarmUp) {
            times.push_back(bench::NowMs() - start);
            cpu += ThreadCpuMs() - cpu_start;
        }
    }
    fake_vlc::StopVideoOutput(player);
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) { return times[std::min(times.size() - 1, size_t(share * times.size()))]; };
    std::printf("%zu %.3f %.3f %.3f %.3f %.3f\n", times.size(), at(0.5), at(0.9), at(0.99), times.back(),
                cpu / double(times.size()));
    ShutdownD3DRenderer(context.get());
    vlc_lib::ReleasePlayer(player);
    vlc_lib::ReleaseInstance(instance);
    DestroyWindow(hwnd);
    return 0;
}
