// Re-renders one changed 1280 x 120 overlay panel (a bottom bar of a dozen
// buttons and a label) and uploads it into its texture on a Direct3D 11
// device, as the render thread does for a dirty panel. Prints the best and
// the median of 50 rounds after one warm-up round, then the medians of the
// two halves (layout and painting; copy and upload). In the same run, each
// round also paints the same panel alone into a kept DIB (the baseline);
// its median and the ratio of the medians end the line:
//   overlay_benchmark <folder>  ->  "<best ms> <median ms> <render ms> <upload ms> <baseline ms> <ratio>"
#include "player/playback/overlay_compositing.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <windows.h>
#include <d3d11.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string PanelForm() {
    std::string form =
        "object FormMain: TForm\n  ClientWidth = 1280\n  ClientHeight = 720\n"
        "  object PanelBottomMenu: TRectangle\n    Position.Y = 600\n    Size.Width = 1280\n"
        "    Size.Height = 120\n    Fill.Color = xE0181818\n";
    for (int i = 0; i < 12; ++i) {
        form += "    object Button" + std::to_string(i) + ": TButton\n      Text = 'Button " + std::to_string(i) +
                "'\n      Position.X = " + std::to_string(20 + i * 100) +
                "\n      Position.Y = 40\n      Size.Width = 90\n      Size.Height = 40\n    end\n";
    }
    form += "    object LabelTime: TLabel\n      Text = '00:12:34 / 01:45:00'\n      Position.X = 20\n"
            "      Position.Y = 5\n      Size.Width = 300\n      Size.Height = 24\n    end\n  end\nend\n";
    return form;
}

double Milliseconds(LARGE_INTEGER start, LARGE_INTEGER stop, LARGE_INTEGER frequency) {
    return 1000.0 * double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: overlay_benchmark <folder>\n");
        return 2;
    }
    const std::wstring path = std::wstring(argv[1]) + L"\\overlay_benchmark.fmx";
    {
        std::ofstream file(path.c_str(), std::ios::binary);
        file << PanelForm();
    }
    ui::fmx::Scene* scene = player_windows::fmx_bridge::load_form_scene(path.c_str(), "PanelBottomMenu", 1280, 720);
    DeleteFileW(path.c_str());
    if (!scene) {
        std::fprintf(stderr, "the panel form did not load\n");
        return 1;
    }
    static render_context context;
    context.client_width = 1280;
    context.client_height = 720;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                 &context.render_device.device, nullptr, &context.render_device.context))) {
        std::fprintf(stderr, "no Direct3D 11 device\n");
        return 1;
    }
    OverlayPanel& panel = *context.overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].panel;
    panel.scene = scene;
    panel.visible = 1;

    // The baseline: the panel's painting alone, into a DIB kept for it.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1280;
    info.bmiHeader.biHeight = -120;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC kept_dc = CreateCompatibleDC(nullptr);
    HBITMAP kept = CreateDIBSection(kept_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!kept_dc || !kept) {
        std::fprintf(stderr, "no DIB section\n");
        return 1;
    }
    SelectObject(kept_dc, kept);
    SetViewportOrgEx(kept_dc, 0, -600, nullptr);

    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times, render_times, upload_times, baseline_times;
    for (int round = 0; round < 51; ++round) {
        QueryPerformanceCounter(&start);
        panel.dirty = 1;
        RenderOverlayLayer(&context, OverlayLayerId::BottomMenu, 1280, 720, 1.0f);
        LARGE_INTEGER rendered;
        QueryPerformanceCounter(&rendered);
        UploadOverlayLayer(&context, OverlayLayerId::BottomMenu, &kOverlayTextureCallbacks);
        QueryPerformanceCounter(&stop);
        if (panel.upload_pending || panel.texture_width != 1280 || panel.texture_height != 120) {
            std::fprintf(stderr, "the panel was not uploaded (%d x %d)\n", int(panel.texture_width),
                         int(panel.texture_height));
            return 1;
        }
        LARGE_INTEGER painted;
        QueryPerformanceCounter(&painted);
        player_windows::fmx_bridge::paint_scene(scene, kept_dc);
        GdiFlush();
        LARGE_INTEGER painted_end;
        QueryPerformanceCounter(&painted_end);
        if (round > 0) {
            baseline_times.push_back(Milliseconds(painted, painted_end, frequency));
            times.push_back(Milliseconds(start, stop, frequency));
            render_times.push_back(Milliseconds(start, rendered, frequency));
            upload_times.push_back(Milliseconds(rendered, stop, frequency));
        }
    }
    for (auto* list : {&times, &render_times, &upload_times, &baseline_times}) std::sort(list->begin(), list->end());
    const size_t middle = times.size() / 2;
    std::printf("%.3f %.3f %.3f %.3f %.3f %.2f\n", times.front(), times[middle], render_times[middle],
                upload_times[middle], baseline_times[middle], times[middle] / baseline_times[middle]);
    return 0;
}
