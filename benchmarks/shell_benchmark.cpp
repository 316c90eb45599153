// The whole player in this process (RunPlayer with the shipped forms, the
// real renderer and window, the fake libVLC "playing" a file), driven from a
// thread of the benchmark through posted steps that run on the UI thread and
// a before-present hook that stamps frames:
//  1. RefreshOverlay on the UI thread, in full screen (the display's size:
//     1280 x 1024 under the test harness's Xvfb);
//  2. ShowOsdText until the bubble's pixels are ready for upload;
//  3. the settings window's first show with the shipped form;
//  4. a full-screen switch from a 960 x 540 window to the first presented
//     frame at screen size;
//  5. a key press to the first presented frame in which the hidden menus
//     begin to slide in;
//  6. a "state" query answered to another process (a second copy of this
//     program as the remote-control client);
//  7. F12 to the snapshot of a 1280 x 720 picture written as a JPEG beside
//     the media;
//  8. a switch of the interface language (the question answered No at
//     once), which translates and lays out every panel.
// The player's settings files are put back as they were afterwards.
// Prints "<refresh median ms> <osd text median ms> <settings first show ms>
// <full-screen median ms> <key to slide median ms> <state query median ms>
// <snapshot median ms> <language switch median ms>".
//   shell_benchmark <folder>
// It runs itself again as the player (`shell_benchmark <folder>\film.mkv`)
// and once more as the client of step 6
// (`shell_benchmark --remote-client <player window>`).
#include "benchmarks/bench_clock.h"
#include "player/app/main_window.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/program_hooks.h"
#include "player/app/remote_control.h"
#include "player/app/run_player.h"
#include "player/app/window_geometry.h"
#include "player/commands/menu_dispatcher.h"
#include "player/playback/d3d11_renderer.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <windows.h>
#include <d3d11.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// --- The remote-control client (a second process) ---------------------------

std::atomic<int> g_replies{0};

LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        ++g_replies;
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int RunRemoteClient(HWND player) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = ClientProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ShellBenchmarkClient";
    RegisterClassW(&window_class);
    HWND window = CreateWindowW(L"ShellBenchmarkClient", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                window_class.hInstance, nullptr);
    if (window == nullptr) return 1;
    const std::string query = std::string(kRemoteQueryPrefix) +
                              std::to_string(reinterpret_cast<uintptr_t>(window)) + "|state";
    std::vector<double> times;
    for (int round = 0; round < 21; ++round) {
        const int before = g_replies.load();
        COPYDATASTRUCT data{};
        data.cbData = static_cast<DWORD>(query.size());
        data.lpData = const_cast<char*>(query.data());
        const double start = bench::NowMs();
        DWORD_PTR result = 0;
        // The reply arrives as a sent message while this send waits.
        SendMessageTimeoutW(player, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG, 2000, &result);
        const double stop = bench::NowMs();
        if (g_replies.load() == before) return 2;
        if (round > 0) times.push_back(stop - start);
    }
    std::printf("%.3f\n", Median(times));
    DestroyWindow(window);
    return 0;
}

// --- The player side ---------------------------------------------------------

render_context* g_context = nullptr;
HWND g_window = nullptr;
WNDPROC g_main_procedure = nullptr;
UINT g_step_message = 0;

enum Step : WPARAM {
    Refresh = 1,
    OsdText,
    SettingsShow,
    SettingsClose,
    FullScreenOn,
    FullScreenOff,
    Key,
    Remote,
    Snapshot,
    Language
};

int AnswerNo(HWND, const wchar_t*, const wchar_t*, UINT) { return IDNO; }

// The media on the command line ("<folder>\film.mkv"); the fake plays it
// without opening it, so the snapshot step makes it the current path.
std::wstring g_media;

// The file F12 writes for it.
std::wstring SnapshotFile() {
    const size_t slash = g_media.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : g_media.substr(0, slash + 1)) + L"film_snapshot1.jpg";
}

// Written on the UI thread, read by the driver (after the step's reply).
double g_step_ms = 0;
std::atomic<double> g_osd_start{0};
std::atomic<double> g_switch_start{0};
std::atomic<double> g_key_start{0};

// Stamped by the render thread before each present.
std::atomic<double> g_osd_ready{0};
std::atomic<double> g_full_screen_frame{0};
std::atomic<double> g_slide_frame{0};
std::atomic<float> g_top_offset{0};
std::atomic<uint64_t> g_frames{0};

void BeforePresent(render_context* context, void*) {
    const double now = bench::NowMs();
    ++g_frames;
    RenderDevice& device = context->render_device;
    if (g_switch_start.load() != 0 && g_full_screen_frame.load() == 0 &&
        device.backbuffer_width == static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)) &&
        device.backbuffer_height == static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN))) {
        g_full_screen_frame = now;
    }
    const float offset = TopPanelSlideOffset(context);
    if (g_key_start.load() != 0 && g_slide_frame.load() == 0 && offset > g_top_offset.load()) g_slide_frame = now;
    if (g_key_start.load() == 0) g_top_offset = offset;
    if (g_osd_start.load() != 0 && g_osd_ready.load() == 0) {
        const OverlayPanel* panel = context->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdText)].panel;
        if (panel != nullptr && !panel->dirty && panel->drawn_rect.right > panel->drawn_rect.left) g_osd_ready = now;
    }
}

void RunStep(WPARAM step) {
    render_context* context = g_context;
    switch (step) {
    case Refresh: {
        std::vector<double> times;
        for (int round = 0; round < 51; ++round) {
            const double start = bench::NowMs();
            RefreshOverlay(context);
            if (round > 0) times.push_back(bench::NowMs() - start);
        }
        g_step_ms = Median(times);
        break;
    }
    case OsdText:
        g_osd_ready = 0;
        g_osd_start = bench::NowMs();
        ShowOsdText(context, L"Benchmark: one line of OSD text", 3000);
        break;
    case SettingsShow: {
        const double start = bench::NowMs();
        ShowSettingsWindow(context, nullptr);
        if (context->settings_hwnd) UpdateWindow(context->settings_hwnd);
        g_step_ms = context->settings_hwnd ? bench::NowMs() - start : -1;
        break;
    }
    case SettingsClose:
        if (context->settings_hwnd) SendMessageW(context->settings_hwnd, WM_CLOSE, 0, 0);
        break;
    case FullScreenOn:
        g_full_screen_frame = 0;
        g_switch_start = bench::NowMs();
        SetFullScreen(context, true);
        break;
    case FullScreenOff:
        SetFullScreen(context, false);
        g_switch_start = 0;
        break;
    case Key:
        g_slide_frame = 0;
        g_key_start = bench::NowMs();
        SendMessageW(g_window, WM_KEYDOWN, VK_UP, 1);
        break;
    case Remote:
        context->settings.RemoteOn = true;
        break;
    case Snapshot: {
        context->settings.SnapShotDest = true;
        context->audio_only = 0;
        const std::wstring kept_path = context->current_path;
        context->current_path = g_media;
        const std::wstring file = SnapshotFile();
        DeleteFileW(file.c_str());
        const double start = bench::NowMs();
        SendMessageW(g_window, WM_KEYDOWN, VK_F12, 1);
        g_step_ms = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES ? bench::NowMs() - start : -1;
        DeleteFileW(file.c_str());
        context->current_path = kept_path;
        break;
    }
    case Language: {
        // Any language but English and Polish, so the switch re-translates.
        context->settings.SelLang = L"Benchmark";
        const ShellSeams real = CurrentShellSeams();
        const ShellSeams answer_no{real.begin_window_drag, &AnswerNo};
        SetShellSeamsForTesting(&answer_no);
        const double start = bench::NowMs();
        RunMenuCommand(context, "__language:English");
        g_step_ms = context->settings.SelLang == L"English" ? bench::NowMs() - start : -1;
        SetShellSeamsForTesting(nullptr);
        break;
    }
    default: break;
    }
}

LRESULT CALLBACK BenchmarkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == g_step_message && g_step_message != 0) {
        RunStep(wparam);
        return 1;
    }
    return CallWindowProcW(g_main_procedure, window, message, wparam, lparam);
}

// Runs one step on the UI thread and waits for it.
void Do(Step step) { SendMessageW(g_window, g_step_message, step, 0); }

// Waits until `done` or `timeout_ms`; false on the time-out.
template <class Done>
bool WaitFor(Done done, double timeout_ms) {
    const double until = bench::NowMs() + timeout_ms;
    while (!done()) {
        if (bench::NowMs() > until) return false;
        Sleep(1);
    }
    return true;
}

double RemoteQueryMedian() {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(module) + L"\" --remote-client " +
                           std::to_wstring(reinterpret_cast<uintptr_t>(g_window));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return -1;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(write);
    if (!started) {
        CloseHandle(read);
        return -1;
    }
    std::string output;
    char buffer[256];
    DWORD count = 0;
    while (ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count > 0) output.append(buffer, count);
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(read);
    return code == 0 ? std::atof(output.c_str()) : -1;
}

DWORD WINAPI Driver(LPVOID) {
    // The first frames and the panels' first render.
    WaitFor([] { return g_frames.load() > 30; }, 30000);
    Sleep(500);

    std::vector<double> osd;
    for (int round = 0; round < kRounds; ++round) {
        Do(OsdText);
        if (WaitFor([] { return g_osd_ready.load() != 0; }, 2000)) osd.push_back(g_osd_ready - g_osd_start);
        g_osd_start = 0;
        Sleep(100);
    }

    Do(SettingsShow);
    const double settings = g_step_ms;
    Do(SettingsClose);
    Sleep(300);

    std::vector<double> switches;
    double refresh = -1;
    for (int round = 0; round < kRounds; ++round) {
        Do(FullScreenOn);
        if (WaitFor([] { return g_full_screen_frame.load() != 0; }, 3000))
            switches.push_back(g_full_screen_frame - g_switch_start);
        Sleep(200);
        if (round == kRounds - 1) {
            Do(Refresh);
            refresh = g_step_ms;
        }
        Do(FullScreenOff);
        Sleep(300);
    }

    std::vector<double> slides;
    for (int round = 0; round < kRounds; ++round) {
        // The menus slide out after a few seconds of playing without input.
        if (!WaitFor([] { return g_top_offset.load() < -1.0f && g_frames.load() > 0; }, 10000)) break;
        Sleep(300);
        Do(Key);
        if (WaitFor([] { return g_slide_frame.load() != 0; }, 2000)) slides.push_back(g_slide_frame - g_key_start);
        g_key_start = 0;
        Sleep(200);
    }

    Do(Remote);
    const double remote = RemoteQueryMedian();

    // A 1280 x 720 picture from the fake's video output.
    std::vector<double> snapshots;
    libvlc_media_player_t* player = g_context->media_player;
    if (fake_vlc::StartVideoOutput(player, 1280, 720) &&
        fake_vlc::RenderVideoPicture(player, [](void* device_context, void* target) {
            const float colour[4] = {0.2f, 0.6f, 0.9f, 1.0f};
            static_cast<ID3D11DeviceContext*>(device_context)
                ->ClearRenderTargetView(static_cast<ID3D11RenderTargetView*>(target), colour);
        })) {
        Sleep(300);
        for (int round = 0; round < kRounds; ++round) {
            Do(Snapshot);
            if (g_step_ms >= 0) snapshots.push_back(g_step_ms);
            Sleep(100);
        }
    }

    std::vector<double> languages;
    for (int round = 0; round < kRounds; ++round) {
        Do(Language);
        if (g_step_ms >= 0) languages.push_back(g_step_ms);
        Sleep(100);
    }

    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", refresh, Median(osd), settings, Median(switches),
                Median(slides), remote, Median(snapshots), Median(languages));
    std::fflush(stdout);
    PostMessageW(g_window, WM_CLOSE, 0, 0);
    return 0;
}

// The player's own settings files, put back as they were after the run (or
// removed when there were none), so the benchmark leaves no trace.
class SettingsFilesKept {
public:
    SettingsFilesKept() {
        wchar_t common[MAX_PATH];
        if (!SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE)) return;
        for (const wchar_t* name : {L"SettingsX.ini", L"Autoresume.ini", L"PlayList.pls"}) {
            Kept kept;
            kept.path = std::wstring(common) + L"\\DEVUrorov\\" + name;
            kept.existed = Read(kept.path, &kept.bytes);
            files_.push_back(std::move(kept));
        }
    }
    ~SettingsFilesKept() {
        for (const Kept& kept : files_) {
            if (!kept.existed) {
                DeleteFileW(kept.path.c_str());
                continue;
            }
            HANDLE file = CreateFileW(kept.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE) continue;
            DWORD written = 0;
            WriteFile(file, kept.bytes.data(), static_cast<DWORD>(kept.bytes.size()), &written, nullptr);
            CloseHandle(file);
        }
    }

private:
    struct Kept {
        std::wstring path;
        std::string bytes;
        bool existed = false;
    };
    static bool Read(const std::wstring& path, std::string* bytes) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0) bytes->append(buffer, count);
        CloseHandle(file);
        return true;
    }
    std::vector<Kept> files_;
};

}  // namespace

// The hooks of this program's RunPlayer.
void player_windows::InstallProgramHooks(render_context* context) {
    g_context = context;
    fake_vlc::script().state = libvlc_Playing;
    fake_vlc::script().time_us = 61000000;
    fake_vlc::script().length_us = 3600000000;
}

void player_windows::OnProgramWindowCreated(render_context* context, HWND window) {
    g_window = window;
    g_step_message = RegisterWindowMessageW(L"DEVUrorovShellBenchmarkStep");
    g_main_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BenchmarkProc)));
    SetBeforePresentHook(&BeforePresent, nullptr);
    ShowWindow(window, SW_SHOW);
    // Smaller than the screen, so that full screen changes the size.
    MoveWindow(window, 40, 40, 960, 540, TRUE);
    if (HANDLE driver = CreateThread(nullptr, 0, Driver, nullptr, 0, nullptr)) CloseHandle(driver);
    (void)context;
}

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wcscmp(argv[1], L"--remote-client") == 0) {
        return RunRemoteClient(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))));
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: shell_benchmark <folder>\n");
        return 2;
    }
    const DWORD attributes = GetFileAttributesW(argv[1]);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // The player: its command line names the media, which the fake plays.
        g_media = argv[1];
        const SettingsFilesKept kept;
        return RunPlayer(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW);
    }
    // A file of the folder stands for the media; this program runs again
    // as the player with that file on its command line.
    const std::wstring media = std::wstring(argv[1]) + L"\\film.mkv";
    HANDLE file = CreateFileW(media.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(file);
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(module) + L"\" \"" + media + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    DeleteFileW(media.c_str());
    return static_cast<int>(code);
}
