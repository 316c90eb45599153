// Benchmark of the libVLC stand-in under Wine: how soon the first picture
// reaches the player's render target after play (5 s clip), and whether a
// 1280x720 25 fps clip plays without dropped pictures, with the CPU time of
// the helper and of this process (the DLL's threads) over the playback.
//
//   vlc_standin_benchmark.exe <media folder as a Windows path>

#include "player/playback/libvlc4.h"

#include <windows.h>
#include <d3d11.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// One playback's render target and counters, passed as the opaque pointer to the player events and
// the video callbacks alike. The atomics are what Play polls while the callbacks write them.
struct Output {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    std::atomic<int> swaps{0};
    std::atomic<int64_t> first_swap_us{0};
    std::atomic<bool> ended{false};
};

Output* O(void* p) { return static_cast<Output*>(p); }

// Lends the context with a reference of its own, which Cleanup gives back; Play keeps and releases
// its own reference separately.
bool Setup(void** opaque, const libvlc_video_setup_device_cfg_t*, libvlc_video_setup_device_info_t* info) {
    O(*opaque)->context->AddRef();
    info->d3d11.device_context = O(*opaque)->context;
    info->d3d11.context_mutex = nullptr;
    return true;
}
void Cleanup(void* opaque) { O(opaque)->context->Release(); }
// There is no real window, so a fixed size is reported at once and both clips are drawn for
// 1280x720.
void Window(void*, libvlc_video_output_resize_cb report, libvlc_video_output_mouse_move_cb,
            libvlc_video_output_mouse_press_cb, libvlc_video_output_mouse_release_cb, void* report_opaque) {
    if (report) report(report_opaque, 1280, 720);
}
// Called for each new output size. View and texture are replaced as a pair; on the first call
// there is no view and nothing to release.
bool Update(void* opaque, const libvlc_video_render_cfg_t* cfg, libvlc_video_output_cfg_t* out) {
    auto* o = O(opaque);
    if (o->view) o->view->Release(), o->target->Release();
    D3D11_TEXTURE2D_DESC d{};
    d.Width = cfg->width;
    d.Height = cfg->height;
    d.MipLevels = d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (FAILED(o->device->CreateTexture2D(&d, nullptr, &o->target))) return false;
    o->device->CreateRenderTargetView(o->target, nullptr, &o->view);
    out->dxgi_format = libvlc_video_dxgi_format_R8G8B8A8_UNORM;
    return true;
}
bool MakeCurrent(void*, bool) { return true; }
// RGBA has a single plane, so only plane 0 has a view to draw into.
bool SelectPlane(void* opaque, size_t plane, void* output) {
    if (plane != 0) return false;
    *static_cast<ID3D11RenderTargetView**>(output) = O(opaque)->view;
    return true;
}
// There is no swap chain to present, so Flush submits the drawing. fetch_add returns the old
// count, so only the first picture stores its time, on the same clock Play reads for its start.
void Swap(void* opaque) {
    auto* o = O(opaque);
    o->context->Flush();
    if (o->swaps.fetch_add(1) == 0) o->first_swap_us.store(libvlc_clock());
}

const libvlc_media_player_cbs kCallbacks = [] {
    libvlc_media_player_cbs c{};
    c.on_media_stopping = [](void* o, libvlc_media_t*, libvlc_media_player_stopping_reason_t) { O(o)->ended = true; };
    return c;
}();

// CPU seconds of the helper, read through Wine's view of /proc.
double HelperCpuSeconds(const std::string& mark) {
    // Z: is Wine's mapping of the Unix root. The walk stops at the first process that passes both
    // checks below and yields its time; the result is -1 when none does.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    double seconds = -1;
    do {
        // /proc also holds entries that are not processes; process folders are named by number.
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        std::string dir = std::string("Z:\\proc\\") + found.cFileName + "\\";
        auto read = [](const std::string& path) {
            // One read of up to 64 KiB. A file that cannot be opened gives empty text, so its
            // process fails the checks and is passed over.
            std::string text(65536, '\0');
            HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            DWORD n = 0;
            if (f != INVALID_HANDLE_VALUE) {
                ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
                CloseHandle(f);
            }
            text.resize(n);
            return text;
        };
        // Child processes inherit the mark, which ties them to this run; the command line then
        // picks the helper among them.
        if (read(dir + "environ").find(mark) == std::string::npos) continue;
        if (read(dir + "cmdline").find("devurorov-vlc-helper") == std::string::npos) continue;
        std::string stat = read(dir + "stat");
        // The process name stands in parentheses and may itself contain spaces or a closing one,
        // so parsing starts after the last: in "42 (a) b) S 1" it begins at S.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Both are clock ticks, taken as 100 per second: 150 user and 50 system ticks make 2.0 s.
        unsigned long long utime = 0, stime = 0;
        // Fields after the name: state, then 10 numbers, then utime and stime.
        if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                        &stime) == 2)
            seconds = double(utime + stime) / 100.0;
    } while (seconds < 0 && FindNextFileA(search, &found));
    FindClose(search);
    return seconds;
}

double ProcessCpuSeconds() {
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    // FILETIME holds two 32-bit halves counting 100 ns units, hence 2^32 for the high half and 1e7
    // per second: a low half of 30,000,000 is 3 s.
    auto value = [](FILETIME t) { return (double(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7; };
    return value(k) + value(u);
}

struct Run {
    double first_picture_ms = -1;
    int pictures = 0;
    double seconds = 0;
    double helper_cpu = -1;
    double dll_cpu = 0;
};

// Plays one file to its end and measures it. Without a Direct3D device the defaults come back, and
// their -1 for the first picture fails the target in wmain.
Run Play(libvlc_instance_t* instance, const std::string& path, const std::string& mark) {
    Run run;
    Output out;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &out.device,
                      nullptr, &out.context);
    if (!out.device) return run;
    auto* player = libvlc_media_player_new(instance, &kCallbacks, &out);
    libvlc_video_set_output_callbacks(player, libvlc_video_engine_d3d11, Setup, Cleanup, Window, Update, Swap,
                                      MakeCurrent, nullptr, nullptr, SelectPlane, &out);
    auto* media = libvlc_media_new_path(path.c_str());
    libvlc_media_player_set_media(player, media);
    // Both counters are cumulative and the helper serves both clips, so only the differences over
    // this playback count.
    double helper_before = HelperCpuSeconds(mark);
    double dll_before = ProcessCpuSeconds();
    int64_t start = libvlc_clock();
    libvlc_media_player_play(player);
    // At most 3000 waits of 10 ms, about 30 s, so a clip that never reports its end cannot hang
    // the benchmark.
    for (int i = 0; i < 3000 && !out.ended.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int64_t end = libvlc_clock();
    // The end of the stream may be reported before its last picture is shown.
    for (int last = -1, i = 0; i < 50 && out.swaps.load() != last; ++i) {
        // Goes on until a 40 ms pause, one picture at 25 fps, brings no new swap, for at most 50
        // rounds or about 2 s.
        last = out.swaps.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    run.helper_cpu = HelperCpuSeconds(mark) - helper_before;
    run.dll_cpu = ProcessCpuSeconds() - dll_before;
    run.seconds = double(end - start) / 1e6;
    run.pictures = out.swaps.load();
    if (out.first_swap_us.load()) run.first_picture_ms = double(out.first_swap_us.load() - start) / 1000.0;
    // The player goes first because its callbacks use out and the context released below.
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    if (out.view) out.view->Release(), out.target->Release();
    out.context->Release();
    out.device->Release();
    return run;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vlc_standin_benchmark <media folder>\n");
        return 2;
    }
    char utf8[MAX_PATH * 4] = {};
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, utf8, sizeof utf8, nullptr, nullptr);
    std::string folder = utf8;
    std::string mark = std::to_string(GetTickCount64()) + "-" + std::to_string(GetCurrentProcessId());
    // A child process gets its environment when it is created, so the mark must be set before
    // libvlc_new can start the helper.
    SetEnvironmentVariableA("DEVUROROV_VLC_BENCH_MARK", mark.c_str());
    const char* args[] = {"--ignore-config", "--quiet"};
    auto* instance = libvlc_new(2, args);
    if (!instance) {
        std::printf("bench: the stand-in did not start\n");
        return 1;
    }
    // The first clip supplies only the time to the first picture; picture count and CPU load come
    // from the second.
    Run first = Play(instance, folder + "\\clip.mp4", mark);
    Run hd = Play(instance, folder + "\\hd.mp4", mark);
    libvlc_release(instance);

    // hd.mp4 has 250 pictures (10 s at 25 fps).
    double cores = hd.seconds > 0 ? (hd.helper_cpu + hd.dll_cpu) / hd.seconds : 0;
    std::printf("bench: first picture %.0f ms after play (target 1000 ms)\n", first.first_picture_ms);
    std::printf("bench: 720p25: %d of 250 pictures in %.1f s; CPU helper %.2f s + DLL process %.2f s = %.2f cores "
                "(target: all pictures, under 1 core)\n",
                hd.pictures, hd.seconds, hd.helper_cpu, hd.dll_cpu, cores);
    // The lower bound is needed because -1, no picture at all, would pass the 1000 ms limit. Cores
    // are CPU seconds per second played: 1.5 s and 3.0 s over 10 s give 0.45.
    bool ok = first.first_picture_ms >= 0 && first.first_picture_ms <= 1000 && hd.pictures >= 250 && cores < 1.0;
    std::printf("bench: %s\n", ok ? "targets met" : "targets NOT met");
    return ok ? 0 : 1;
}
