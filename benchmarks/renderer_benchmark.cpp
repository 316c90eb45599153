// Render-thread cost of one 1920 x 1080 frame with a video picture, driven
// by the test libVLC's video output, under the shell's top and bottom menus
// and OSD clock from the program's own form (drawn, unchanged, every frame):
//   renderer_benchmark  ->  "<frames> <p50 ms> <p90 ms> <p99 ms> <max ms> <cpu ms> <composition cpu ms>
//                            <baseline cpu ms> <ratio>"
// Each frame is one picture from the output followed by RenderSwapchainFrame;
// only RenderSwapchainFrame is timed. The percentiles are wall time (under
// Wine it includes the software rasteriser waiting in Present); the sixth
// figure is the calling thread's CPU time per frame, averaged. Then the same
// frames without a new picture (the composition alone: clear, the unchanged
// panels, Present) and as many bare clears and Presents of the same swap
// chain (the baseline); their CPU times per frame and the ratio of the two
// end the line.
#include "benchmarks/bench_clock.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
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
    wchar_t form[260];
    if (!FindMainFormFile(form, 260)) {
        std::fprintf(stderr, "the main form is not beside the program\n");
        return 1;
    }
    context->overlay_window_functions = &kOsdWindowFunctions;
    for (const OverlayLayerId id : {OverlayLayerId::TopMenu, OverlayLayerId::BottomMenu, OverlayLayerId::OsdTime}) {
        const char* root = id == OverlayLayerId::TopMenu      ? "PanelTopMenu"
                           : id == OverlayLayerId::BottomMenu ? "PanelBottomMenu"
                                                              : "PanelOSDTime";
        LoadOverlayPanel(context.get(), id, form, root, context->overlay_layers[static_cast<size_t>(id)].panel, true,
                         nullptr, nullptr, 1.0f);
        if (!context->overlay_layers[static_cast<size_t>(id)].scene) {
            std::fprintf(stderr, "the panel %s did not load\n", root);
            return 1;
        }
    }
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);
    vlc_lib::SetVideoOutputCallbacks(player, libvlc_video_engine_d3d11, OnVideoSetup, OnVideoCleanup, OnVideoWindow,
                                     UpdateOutput, OnVideoSwap, OnVideoMakeCurrent, nullptr, nullptr,
                                     OnVideoSelectPlane, context.get());
    if (!fake_vlc::StartVideoOutput(player, 1920, 1080)) return 1;

    std::vector<double> times;
    double cpu = 0.0;
    double baseline_cpu = 0.0;
    RenderDevice& device = context->render_device;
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
    // The composition alone: the same frames without a new picture (no wait
    // for the decoder's device), the panels unchanged.
    fake_vlc::StopVideoOutput(player);
    context->video_frame_available = 0;
    double composition_cpu = 0.0;
    for (int frame = 0; frame < kWarmUp + kFrames; ++frame) {
        const double cpu_start = ThreadCpuMs();
        RenderSwapchainFrame(context.get());
        if (frame >= kWarmUp) composition_cpu += ThreadCpuMs() - cpu_start;
    }
    // The baseline, after the frames, as many of them.
    for (int frame = 0; frame < kWarmUp + kFrames; ++frame) {
        const double bare_start = ThreadCpuMs();
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.context->OMSetRenderTargets(1, &device.back_buffer_view, nullptr);
        device.context->ClearRenderTargetView(device.back_buffer_view, black);
        device.swap_chain->Present(0, 0);
        if (frame >= kWarmUp) baseline_cpu += ThreadCpuMs() - bare_start;
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) { return times[std::min(times.size() - 1, size_t(share * times.size()))]; };
    const double frames = double(times.size());
    std::printf("%zu %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.2f\n", times.size(), at(0.5), at(0.9), at(0.99),
                times.back(), cpu / frames, composition_cpu / frames, baseline_cpu / frames,
                baseline_cpu > 0 ? composition_cpu / baseline_cpu : 0.0);
    ShutdownD3DRenderer(context.get());
    vlc_lib::ReleasePlayer(player);
    vlc_lib::ReleaseInstance(instance);
    DestroyWindow(hwnd);
    return 0;
}
