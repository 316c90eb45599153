// The playlist of 10,000 files in the list panel of the shipped main form:
//  1. a .pls naming 10,000 existing files, from the loader thread's start
//     through the main window's handler (rows replaced, the playlist saved,
//     the panel refreshed) to the unfolded list refreshed and painted, best
//     and median of 5 runs;
//  2. RefreshPlaylistPanel with 10,000 rows on the UI thread, median and
//     slowest of 50 after 5 warm-ups;
//  3. painting the list panel (1280 x 720) with 20 rows and with 10,000
//     rows, median of 200 each, in alternating blocks.
// The list keeps 9,999 rows (the .pls numbering ends there).
// Prints "<load best ms> <load median ms> <refresh median ms> <refresh max ms>
// <paint 20 rows ms> <paint 10000 rows ms>".
//   playlist_benchmark <folder>
#include "benchmarks/bench_clock.h"
#include "benchmarks/list_panel_bench.h"
#include "player/app/media_events.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_messages.h"
#include "player/media/media_sources.h"
#include "player/media/playlist_loader.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;

constexpr int kFiles = 10000;
// A .pls numbers its entries from 1 to 9999; File10000 is not read.
constexpr size_t kReadableEntries = 9999;

// The files (made once) and the list naming them.
bool MakeList(const std::wstring& folder, std::wstring* list) {
    const std::wstring files = folder + L"files\\";
    CreateDirectoryW(files.c_str(), nullptr);
    std::string text = "[playlist]\r\n";
    for (int i = 0; i < kFiles; ++i) {
        wchar_t name[32];
        std::swprintf(name, 32, L"track%05d.mp3", i);
        const std::wstring path = files + name;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && !bench::WriteBytes(path, "x")) return false;
        const std::string n = std::to_string(i + 1);
        text += "File" + n + "=" + WideToUtf8(path) + "\r\nTitle" + n + "=Track " + n + "\r\n";
    }
    text += "NumberOfEntries=" + std::to_string(kFiles) + "\r\nVersion=2\r\n";
    *list = folder + L"list.pls";
    return bench::WriteBytes(*list, text);
}

class Canvas {
public:
    Canvas() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = 1280;
        info.bmiHeader.biHeight = -720;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Pixels that are not black.
    size_t Painted() const {
        return bits_ == nullptr ? 0 : 1280 * 720 - static_cast<size_t>(std::count(bits_, bits_ + 1280 * 720, 0u));
    }

private:
    uint32_t* bits_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// From the loader's start to the list painted.
double LoadAndShow(render_context* context, const std::wstring& list, const Canvas& canvas) {
    ui::fmx::Scene* scene = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)].scene.get();
    const double start = bench::NowMs();
    std::vector<std::wstring> paths = {list};
    if (!StartPlaylistLoader(context, paths, false, 2)) return -1;
    const HWND window = context->main_hwnd.load();
    MSG message{};
    for (;;) {
        if (PeekMessageW(&message, window, WM_PLAYER_PLAYLIST_LOADED, WM_PLAYER_PLAYLIST_LOADED, PM_REMOVE)) break;
        if (bench::NowMs() - start > 60000) return -1;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_POSTMESSAGE);
    }
    HandleWorkerMessage(context, message.message, message.wParam, message.lParam);
    context->playlist_collapsed = 0;
    RefreshPlaylistPanel(context);
    bridge::paint_scene(scene, canvas.dc());
    return context->playlist.size() == kReadableEntries ? bench::NowMs() - start : -1;
}

// Paints with the full list and with its first 20 rows in turns, 10 blocks
// of 20 paints each, so drift on a busy machine hits both alike.
void PaintMedians(render_context* context, const Canvas& canvas, double* small, double* full) {
    ui::fmx::Scene* scene = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)].scene.get();
    const std::vector<player_core::PlaylistRow> rows = context->playlist;
    const std::vector<player_core::PlaylistRow> first(rows.begin(), rows.begin() + 20);
    std::vector<double> times[2];
    for (int block = 0; block < 20; ++block) {
        const int kind = block % 2;
        context->playlist = kind == 0 ? first : rows;
        RefreshPlaylistPanel(context);
        for (int i = 0; i < 20; ++i) {
            const double start = bench::NowMs();
            bridge::paint_scene(scene, canvas.dc());
            times[kind].push_back(bench::NowMs() - start);
        }
    }
    *small = bench::Median(times[0]);
    *full = bench::Median(times[1]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: playlist_benchmark <folder>\n");
        return 2;
    }
    std::wstring folder = argv[1];
    if (folder.back() != L'\\') folder += L'\\';
    std::wstring list;
    if (!MakeList(folder, &list)) {
        std::fprintf(stderr, "playlist_benchmark: cannot write the files\n");
        return 1;
    }
    wchar_t form[MAX_PATH] = {};
    if (!FindMainFormFile(form, MAX_PATH)) {
        std::fprintf(stderr, "playlist_benchmark: no main form beside the program\n");
        return 1;
    }

    auto context = std::make_unique<render_context>();
    context->client_width = 1280;
    context->client_height = 720;
    context->settings.settings_folder = folder;
    context->settings.settings_file = folder + L"SettingsX.ini";
    context->settings.playlist_file = folder + L"PlayList.pls";
    // A hidden 1280 x 720 window: the refresh reads its client size.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1280, 720, nullptr, nullptr, nullptr, nullptr);
    context->main_hwnd = window;
    if (!bench::LoadListPanels(context.get(), form, "playlist_benchmark")) return 1;
    const Canvas canvas;

    std::vector<double> loads;
    for (int i = 0; i < 5; ++i) {
        const double ms = LoadAndShow(context.get(), list, canvas);
        if (ms < 0) {
            std::fprintf(stderr, "playlist_benchmark: the list did not load\n");
            return 1;
        }
        loads.push_back(ms);
    }

    context->playlist_collapsed = 0;
    context->playlist_current = -1;
    std::vector<double> refreshes;
    for (int i = 0; i < 55; ++i) {
        const double start = bench::NowMs();
        RefreshPlaylistPanel(context.get());
        if (i >= 5) refreshes.push_back(bench::NowMs() - start);
    }
    double paint_small = 0;
    double paint_full = 0;
    PaintMedians(context.get(), canvas, &paint_small, &paint_full);
    if (canvas.Painted() < 100000) {
        std::fprintf(stderr, "playlist_benchmark: the list panel was not painted\n");
        return 1;
    }

    std::printf("%.2f %.2f %.3f %.3f %.3f %.3f\n", *std::min_element(loads.begin(), loads.end()), bench::Median(loads),
                bench::Median(refreshes), *std::max_element(refreshes.begin(), refreshes.end()), paint_small, paint_full);
    context->main_hwnd = nullptr;
    DestroyWindow(window);
    return 0;
}
