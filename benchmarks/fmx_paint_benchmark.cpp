// Paints a 1920 x 1080 form of 300 skinned controls into a 32-bit DIB with
// the built-in skin: the tiled background, then buttons, edits, combo boxes,
// track bars, progress bars, spin boxes, check boxes and two string grids
// with their texts. Prints the best of 20 paints (after one warm-up paint
// that loads the atlases):
//   fmx_paint_benchmark  ->  "<paint ms> <controls>"
#include "benchmarks/fmx_paint_scene.h"
#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/skin.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ui::fmx::detail::Node;
namespace wd = ui::fmx::windows::detail;

using paint_benchmark::kHeight;
using paint_benchmark::kWidth;
using paint_benchmark::make_controls;

double milliseconds(LARGE_INTEGER start, LARGE_INTEGER stop, LARGE_INTEGER frequency) {
    return 1000.0 * double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain() {
    wd::DibSurface surface(nullptr, kWidth, kHeight);
    if (!surface.ok()) {
        std::fprintf(stderr, "no DIB section\n");
        return 1;
    }
    std::vector<std::unique_ptr<Node>> controls = make_controls();
    paint_benchmark::paint_controls(surface.dc(), controls);
    if (!is_valid(wd::widget_atlas()) || !is_valid(wd::background_atlas())) {
        std::fprintf(stderr, "the atlases are not in this program\n");
        return 1;
    }
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    double best = 1e9;
    for (int round = 0; round < 20; ++round) {
        QueryPerformanceCounter(&start);
        paint_benchmark::paint_controls(surface.dc(), controls);
        GdiFlush();
        QueryPerformanceCounter(&stop);
        best = std::min(best, milliseconds(start, stop, frequency));
    }
    std::printf("%.3f %zu\n", best, controls.size());
    return 0;
}
