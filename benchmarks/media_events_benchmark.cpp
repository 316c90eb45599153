// The UI thread's status tick and the relayout thread's menus:
//  1. one status tick (250 ms timer) with the 14 overlay panels loaded and a
//     media playing on the fake libVLC, 1,000 ticks after 20 warm-up ticks;
//  2. a burst of ten client sizes toward 1920 x 1080 to the relayout thread,
//     from the last size to the relayout message with its generation, 20
//     bursts after 2 warm-up bursts.
// Prints "<tick median ms> <tick p90 ms> <tick max ms> <relayout median ms>
// <relayout max ms>".
//   media_events_benchmark <folder>
#include "benchmarks/bench_clock.h"
#include "benchmarks/overlay_roots.h"
#include "player/app/engine_callbacks.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_messages.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using player::platform::ExclusiveSrwLock;

namespace {

using overlay_benchmark::kRoots;
using overlay_benchmark::Root;

// Builds the text form with one rectangle per entry of kRoots, each named as the loader later asks
// for it. The two menus are 1280 wide bars with 12 buttons, the other panels 300 x 120 boxes with
// 2. Buttons start at 20 + i * 100 and are 90 wide, so the twelfth spans 1120 to 1210 and still
// fits the bar.
std::string Form() {
    std::string form = "object FormMain: TForm\n  ClientWidth = 1280\n  ClientHeight = 720\n";
    for (const Root& root : kRoots) {
        const bool menu = root.id == OverlayLayerId::TopMenu || root.id == OverlayLayerId::BottomMenu;
        form += std::string("  object ") + root.name + ": TRectangle\n";
        form += menu ? std::string("    Align = ") + (root.id == OverlayLayerId::TopMenu ? "Top" : "Bottom") +
                           "\n    Size.Width = 1280\n    Size.Height = 100\n    Fill.Color = xE0181818\n"
                     : "    Position.X = 200\n    Position.Y = 200\n    Size.Width = 300\n    Size.Height = 120\n";
        const int buttons = menu ? 12 : 2;
        for (int i = 0; i < buttons; ++i) {
            form += "    object " + std::string(root.name) + "Button" + std::to_string(i) + ": TButton\n      Text = 'B" +
                    std::to_string(i) + "'\n      Position.X = " + std::to_string(20 + i * 100) +
                    "\n      Position.Y = 30\n      Size.Width = 90\n      Size.Height = 40\n    end\n";
        }
        if (root.id == OverlayLayerId::OsdText)
            form += "    object OSDText: TText\n      Size.Width = 200\n      Size.Height = 30\n    end\n";
        if (root.id == OverlayLayerId::OsdTime)
            form += "    object OSDTime: TText\n      Size.Width = 100\n      Size.Height = 30\n    end\n"
                    "    object PanelOSDTimeSet: TRectangle\n      Size.Width = 29\n      Size.Height = 50\n    end\n";
        form += "  end\n";
    }
    return form + "end\n";
}

// Sorts its own copy and picks the element at fraction * size, rounded down, without
// interpolating; `values` must not be empty. With 1,000 ticks, 0.9 takes index 900; 1.0 would give
// 1000 and is held at 999, the slowest tick.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * double(values.size())));
    return values[index];
}

// Waits for the relayout message with `generation`; false after 2 s.
bool WaitForRelayout(HWND window, int32_t generation) {
    const double until = bench::NowMs() + 2000;
    while (bench::NowMs() < until) {
        MSG msg;
        // Messages of earlier generations are removed and dropped here, so a relayout for an
        // intermediate size of the burst does not end the wait.
        while (PeekMessageW(&msg, window, WM_PLAYER_OVERLAY_RELAYOUT, WM_PLAYER_OVERLAY_RELAYOUT, PM_REMOVE))
            if (static_cast<int32_t>(msg.wParam) == generation) return true;
        // Yields without a timed sleep, which would add the timer's granularity to the measured
        // latency.
        Sleep(0);
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: media_events_benchmark <folder>\n");
        return 2;
    }
    const std::wstring path = std::wstring(argv[1]) + L"\\media_events_benchmark.fmx";
    {
        // The inner block closes the stream, so the whole form is on disk before the panels are
        // loaded from it.
        std::ofstream file(path.c_str(), std::ios::binary);
        file << Form();
    }
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MediaEventsBenchmark";
    RegisterClassW(&window_class);
    const HWND window = CreateWindowW(L"MediaEventsBenchmark", L"", WS_POPUP, 0, 0, 1280, 720, nullptr, nullptr,
                                      window_class.hInstance, nullptr);
    static render_context context;
    context.main_hwnd.store(window);
    context.client_width = 1280;
    context.client_height = 720;
    context.overlay_window_functions = &kOsdWindowFunctions;
    for (const Root& root : kRoots) {
        LoadOverlayPanel(&context, root.id, path.c_str(), root.name,
                         context.overlay_layers[static_cast<size_t>(root.id)].panel, root.visible, nullptr, nullptr,
                         1.0f);
    }
    // Deleted ahead of the check, so a failed load leaves no form file behind.
    DeleteFileW(path.c_str());
    if (!context.overlay_layers[0].scene) {
        std::fprintf(stderr, "the form did not load\n");
        return 1;
    }

    // A media playing on the fake.
    context.vlc_instance = vlc_lib::CreateInstance();
    context.media_player = vlc_lib::CreatePlayer(context.vlc_instance);
    libvlc_media_t* media = libvlc_media_new_location("file:///C:/film.mkv");
    vlc_lib::SetCurrentMedia(context.media_player, media);
    libvlc_media_player_set_media(context.media_player, media);
    // The player holds its own reference after set_media, so the one from creation is given up.
    libvlc_media_release(media);
    fake_vlc::script().state = libvlc_Playing;
    // In microseconds: 61 s into a media of 5,400 s, or 90 minutes.
    fake_vlc::script().time_us = 61000000;
    fake_vlc::script().length_us = 5400000000;
    context.current_path = L"C:\\film.mkv";
    context.osd_time_mode = 2;

    std::vector<double> ticks;
    for (int i = 0; i < 1020; ++i) {
        // Cleared before the clock starts, so the clearing is not part of the tick's time.
        fake_vlc::ClearCalls();  // the fake's call record would grow
        const double start = bench::NowMs();
        // Called directly rather than through the timer, so only the tick's own work is timed.
        RunStatusTick(&context);
        const double elapsed = bench::NowMs() - start;
        if (i >= 20) ticks.push_back(elapsed);
    }

    // The relayout thread, its message to a message-only window.
    const HWND sink = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Switched before the thread starts. The sink belongs to this thread, so WaitForRelayout can
    // take its messages from this thread's queue.
    context.main_hwnd.store(sink);
    // The stop event is manual-reset and stays signalled once set. The wake event below is
    // auto-reset, so sets arriving while it is still signalled merge into one wake.
    context.relayout_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    context.relayout_wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, &OverlayRelayoutThread, &context, 0, nullptr);
    std::vector<double> relayouts;
    for (int burst = 0; burst < 22; ++burst) {
        int32_t generation = 0;
        for (int step = 0; step < 10; ++step) {
            {
                // Generation, width and height change under one lock, so a reader holding it
                // cannot pair a new generation with an old size.
                ExclusiveSrwLock lock(&context.relayout_lock);
                generation = ++context.relayout_request.generation;
                // An even burst grows from 1848 x 1044 at step 0 to 1920 x 1080 at step 9. Odd
                // bursts are one pixel narrower, so each burst ends at a different size from the
                // one before.
                context.relayout_request.width = 1920 - (9 - step) * 8 - (burst % 2);
                context.relayout_request.height = 1080 - (9 - step) * 4;
            }
            SetEvent(context.relayout_wake_event);
            // No pause follows the last step, so the clock starts right after its wake.
            if (step < 9) Sleep(2);
        }
        const double start = bench::NowMs();
        if (!WaitForRelayout(sink, generation)) {
            std::fprintf(stderr, "no relayout for generation %d\n", generation);
            return 1;
        }
        if (burst >= 2) relayouts.push_back(bench::NowMs() - start);
        // Sets the bursts apart, outside the measured time.
        Sleep(100);
    }
    // The thread works on `context`, so it is told to stop and given up to 2 s to end before the
    // player is released.
    SetEvent(context.relayout_stop_event);
    WaitForSingleObject(thread, 2000);
    CloseHandle(thread);

    std::printf("%.3f %.3f %.3f %.1f %.1f\n", Percentile(ticks, 0.5), Percentile(ticks, 0.9),
                Percentile(ticks, 1.0), Percentile(relayouts, 0.5), Percentile(relayouts, 1.0));
    // ExitProcess below skips the steps of a normal exit that flush stdio, so the buffered result
    // is written out here.
    std::fflush(stdout);
    // The player was created from the instance, so it is released first.
    vlc_lib::ReleasePlayer(context.media_player);
    vlc_lib::ReleaseInstance(context.vlc_instance);
    context.media_player = nullptr;
    context.vlc_instance = nullptr;
    ExitProcess(0);  // the state object is static; nothing else to wind down
}
