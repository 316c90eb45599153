// The network sources' windows with the shipped forms:
//  1. a cached radio list of 2,000 stations (a new day not yet due, so no
//     download): from OpenRadio through the loader thread's parse and
//     filter and the main window's handler to the list panel refreshed and
//     painted, median and slowest of 20 after 3 warm-ups;
//  2. the Open-URL dialog with ten history entries: from its call to the
//     window shown and painted (its loop's first dispatch comes after the
//     synchronous first paint), median and slowest of 20 after 3 warm-ups.
// Prints "<radio median ms> <radio max ms> <dialog median ms> <dialog max ms>".
//   network_sources_benchmark <folder>
#include "benchmarks/bench_clock.h"
#include "benchmarks/list_panel_bench.h"
#include "player/app/media_events.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_messages.h"
#include "player/media/media_sources.h"
#include "player/media/open_url_dialog.h"
#include "player/media/radio_endpoints.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;

constexpr int kStations = 2000;
constexpr int kWarmUps = 3;
constexpr int kRuns = 20;
constexpr UINT kDialogShown = WM_APP + 40;

// Radio\RUZRadio.pls of the settings folder: 2,000 loopback stations.
bool WriteStationCache(const std::wstring& folder) {
    const std::wstring radio = folder + L"Radio";
    CreateDirectoryW(radio.c_str(), nullptr);
    std::string text = "[playlist]\r\n";
    for (int i = 1; i <= kStations; ++i) {
        const std::string n = std::to_string(i);
        text += "File" + n + "=http://127.0.0.1:9/station" + n + "\r\nTitle" + n + "=Station " + n + "\r\n";
    }
    text += "NumberOfEntries=" + std::to_string(kStations) + "\r\nVersion=2\r\n";
    return bench::WriteBytes(radio + L"\\RUZRadio.pls", text);
}

// From the request to the list painted; -1 when the list did not come.
double OpenAndShowRadio(render_context* context, HDC canvas) {
    ui::fmx::Scene* scene = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)].scene.get();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    context->settings.LastUpdate = now.wDay;
    context->radio_stations.clear();
    const double start = bench::NowMs();
    OpenRadio(context, L"");
    const HWND window = context->main_hwnd.load();
    MSG message{};
    for (;;) {
        if (PeekMessageW(&message, window, WM_PLAYER_RADIO_LIST, WM_PLAYER_RADIO_LIST, PM_REMOVE)) break;
        if (bench::NowMs() - start > 30000) return -1;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_POSTMESSAGE);
    }
    HandleWorkerMessage(context, message.message, message.wParam, message.lParam);
    bridge::paint_scene(scene, canvas);
    return context->radio_stations.size() == kStations + 1 ? bench::NowMs() - start : -1;
}

// The owner's window procedure: the dialog's loop dispatches the posted
// message once the dialog is shown and painted.
double g_dialog_start = 0;
double g_dialog_shown = -1;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kDialogShown) return DefWindowProcW(window, message, wparam, lparam);
    HWND dialog = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM out) {
            wchar_t name[64] = {};
            if (GetClassNameW(candidate, name, 64) == 0 ||
                std::wstring(name) != player_windows::open_url::kOpenUrlWindowClass)
                return TRUE;
            *reinterpret_cast<HWND*>(out) = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    if (dialog != nullptr && IsWindowVisible(dialog)) g_dialog_shown = bench::NowMs() - g_dialog_start;
    if (dialog != nullptr) PostMessageW(dialog, WM_CLOSE, 0, 0);
    return 0;
}

double ShowDialog(render_context* context, std::vector<std::wstring>* history) {
    g_dialog_shown = -1;
    g_dialog_start = bench::NowMs();
    PostMessageW(context->main_hwnd.load(), kDialogShown, 0, 0);
    RunOpenUrlDialog(context, history);
    return g_dialog_shown;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: network_sources_benchmark <folder>\n");
        return 2;
    }
    std::wstring folder = argv[1];
    if (folder.back() != L'\\') folder += L'\\';
    if (!WriteStationCache(folder)) {
        std::fprintf(stderr, "network_sources_benchmark: cannot write the station list\n");
        return 1;
    }
    wchar_t form[MAX_PATH] = {};
    if (!FindMainFormFile(form, MAX_PATH)) {
        std::fprintf(stderr, "network_sources_benchmark: no main form beside the program\n");
        return 1;
    }
    // Never online: the list is due from the cache only.
    player_core::RadioServiceAddress().SetBaseUrlForTesting("http://127.0.0.1:9");

    WNDCLASSW owner_class{};
    owner_class.lpfnWndProc = OwnerProc;
    owner_class.hInstance = GetModuleHandleW(nullptr);
    owner_class.lpszClassName = L"NetworkSourcesBenchmarkOwner";
    RegisterClassW(&owner_class);
    // A hidden 1280 x 720 window: the refresh reads its client size.
    const HWND window = CreateWindowExW(0, owner_class.lpszClassName, L"", WS_POPUP, 0, 0, 1280, 720, nullptr,
                                        nullptr, owner_class.hInstance, nullptr);
    auto context = std::make_unique<render_context>();
    context->client_width = 1280;
    context->client_height = 720;
    context->settings.settings_folder = folder;
    context->main_hwnd = window;
    if (!bench::LoadListPanels(context.get(), form, "network_sources_benchmark")) return 1;
    context->list_panel_mode = 1;
    const HDC canvas = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 1280, 720);
    const HGDIOBJ previous = SelectObject(canvas, bitmap);

    std::vector<double> radio;
    for (int i = 0; i < kWarmUps + kRuns; ++i) {
        const double ms = OpenAndShowRadio(context.get(), canvas);
        if (ms < 0) {
            std::fprintf(stderr, "network_sources_benchmark: the radio list did not show\n");
            return 1;
        }
        if (i >= kWarmUps) radio.push_back(ms);
    }
    RadioLoader::Shutdown();

    std::vector<std::wstring> history;
    for (int i = 0; i < 10; ++i) history.push_back(L"http://127.0.0.1:9/stream" + std::to_wstring(i));
    std::vector<double> dialog;
    for (int i = 0; i < kWarmUps + kRuns; ++i) {
        const double ms = ShowDialog(context.get(), &history);
        if (ms < 0) {
            std::fprintf(stderr, "network_sources_benchmark: the Open-URL dialog did not show\n");
            return 1;
        }
        if (i >= kWarmUps) dialog.push_back(ms);
    }

    std::printf("%.2f %.2f %.2f %.2f\n", bench::Median(radio), *std::max_element(radio.begin(), radio.end()), bench::Median(dialog),
                *std::max_element(dialog.begin(), dialog.end()));
    SelectObject(canvas, previous);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    context->main_hwnd = nullptr;
    DestroyWindow(window);
    return 0;
}
