// Renders a full-HD form scene into premultiplied pixels, as the overlay
// panels are rendered: the painters' benchmark form of 300 skinned controls
// under a form root (tiled background, sheen, frame). In the same run, the
// painters alone paint the same controls into a kept DIB (the baseline),
// each render followed by one such paint. Prints the best and the median of
// 20 of each after one warm-up that loads the atlases, and the ratio of the
// medians:
//   fmx_scene_benchmark  ->  "<best ms> <median ms> <controls> <baseline best ms> <baseline median ms> <ratio>"
#include "benchmarks/fmx_paint_scene.h"
#include "ui/fmx/windows/scene_painter.h"
#include "ui/fmx/windows/skin.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double milliseconds(LARGE_INTEGER start, LARGE_INTEGER stop, LARGE_INTEGER frequency) {
    return 1000.0 * double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain() {
    using paint_benchmark::kHeight;
    using paint_benchmark::kWidth;
    ui::fmx::Scene scene;
    scene.is_form = true;
    scene.root = ui::fmx::detail::make_node("UnitMain", "TForm");
    scene.root->bounds = {0, 0, kWidth, kHeight};
    scene.root->children = paint_benchmark::make_controls();
    for (auto& child : scene.root->children) child->parent = scene.root.get();

    std::vector<uint8_t> pixels;
    int32_t stride = 0;
    ui::fmx::windows::render_scene_to_pixels(&scene, 0, 0, kWidth, kHeight, &pixels, &stride);
    if (stride != kWidth * 4) {
        std::fprintf(stderr, "the scene did not render\n");
        return 1;
    }
    if (!is_valid(ui::fmx::windows::detail::widget_atlas()) ||
        !is_valid(ui::fmx::windows::detail::background_atlas())) {
        std::fprintf(stderr, "the atlases are not in this program\n");
        return 1;
    }
    ui::fmx::windows::detail::DibSurface kept(nullptr, kWidth, kHeight);
    if (!kept.ok()) {
        std::fprintf(stderr, "no DIB section\n");
        return 1;
    }
    paint_benchmark::paint_controls(kept.dc(), scene.root->children);
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times, baseline;
    for (int round = 0; round < 20; ++round) {
        QueryPerformanceCounter(&start);
        ui::fmx::windows::render_scene_to_pixels(&scene, 0, 0, kWidth, kHeight, &pixels, &stride);
        QueryPerformanceCounter(&stop);
        times.push_back(milliseconds(start, stop, frequency));
        QueryPerformanceCounter(&start);
        paint_benchmark::paint_controls(kept.dc(), scene.root->children);
        GdiFlush();
        QueryPerformanceCounter(&stop);
        baseline.push_back(milliseconds(start, stop, frequency));
    }
    std::sort(times.begin(), times.end());
    std::sort(baseline.begin(), baseline.end());
    const double median = times[times.size() / 2];
    const double baseline_median = baseline[baseline.size() / 2];
    std::printf("%.3f %.3f %zu %.3f %.3f %.2f\n", times.front(), median, scene.root->children.size(), baseline.front(),
                baseline_median, median / baseline_median);
    return 0;
}
