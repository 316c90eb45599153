// One mouse move over the bottom menu's seek bar on the UI thread, with the
// shipped main form's panels loaded at 1920 x 1080 and a local media on the
// fake libVLC: the twelve layer hit tests, the hover steps and the seek-bar
// hint. 2,000 moves after 50 warm-up moves.
// Prints "<median ms> <p90 ms> <max ms>".
//   overlay_input_benchmark <folder>
#include "benchmarks/bench_clock.h"
#include "benchmarks/overlay_roots.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/playback/vlc_lib.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using overlay_benchmark::kRoots;
using overlay_benchmark::Root;

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * double(values.size())));
    return values[index];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: overlay_input_benchmark <folder>\n");
        return 2;
    }
    // The shipped form, where the build puts it beside the player.
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring form(module);
    form.resize(form.rfind(L'\\'));
    form.resize(form.rfind(L'\\'));
    form += L"\\player\\app\\fmx\\UnitMain.fmx";
    const std::wstring media = std::wstring(argv[1]) + L"\\film.mkv";
    std::ofstream(media.c_str(), std::ios::binary) << "x";

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OverlayInputBenchmark";
    RegisterClassW(&window_class);
    const HWND window = CreateWindowW(L"OverlayInputBenchmark", L"", WS_POPUP, 0, 0, 1920, 1080, nullptr, nullptr,
                                      window_class.hInstance, nullptr);
    static render_context context;
    context.main_hwnd.store(window);
    context.client_width = 1920;
    context.client_height = 1080;
    context.overlay_window_functions = &kOsdWindowFunctions;
    for (const Root& root : kRoots)
        LoadOverlayPanel(&context, root.id, form.c_str(), root.name,
                         context.overlay_layers[static_cast<size_t>(root.id)].panel, root.visible, nullptr, nullptr,
                         1.0f);
    ui::fmx::Scene* bottom = context.overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].scene.get();
    float left = 0, top = 0, right = 0, lower = 0;
    if (bottom == nullptr ||
        !player_windows::fmx_bridge::get_node_bounds(bottom, "SliderPos", &left, &top, &right, &lower)) {
        std::fprintf(stderr, "the form did not load\n");
        return 1;
    }
    context.vlc_instance = vlc_lib::CreateInstance();
    context.media_player = vlc_lib::CreatePlayer(context.vlc_instance);
    fake_vlc::script().state = libvlc_Playing;
    fake_vlc::script().length_us = 5400000000;
    context.current_path = media;

    std::vector<double> moves;
    const int y = static_cast<int>((top + lower) / 2);
    for (int i = 0; i < 2050; ++i) {
        fake_vlc::ClearCalls();  // the fake's call record would grow
        const int x = static_cast<int>(left) + 1 + (i * 7) % std::max(static_cast<int>(right - left) - 2, 1);
        const double start = bench::NowMs();
        HandleOverlayMouseMove(&context, x, y, 0);
        const double elapsed = bench::NowMs() - start;
        if (i >= 50) moves.push_back(elapsed);
    }
    std::printf("%.3f %.3f %.3f\n", Percentile(moves, 0.5), Percentile(moves, 0.9), Percentile(moves, 1.0));
    std::fflush(stdout);
    DeleteFileW(media.c_str());
    vlc_lib::ReleasePlayer(context.media_player);
    vlc_lib::ReleaseInstance(context.vlc_instance);
    context.media_player = nullptr;
    context.vlc_instance = nullptr;
    ExitProcess(0);  // the state object is static; nothing else to wind down
}
