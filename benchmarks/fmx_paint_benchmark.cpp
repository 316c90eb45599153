// Paints a 1920 x 1080 form of 300 skinned controls into a 32-bit DIB with
// the built-in skin: the tiled background, then buttons, edits, combo boxes,
// track bars, progress bars, spin boxes, check boxes and two string grids
// with their texts. Prints the best of 20 paints (after one warm-up paint
// that loads the atlases):
//   fmx_paint_benchmark  ->  "<paint ms> <controls>"
#include "benchmarks/fmx_paint_scene.h"
#include "ui/fmx/windows/control_painters.h"
#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/skin.h"
#include "ui/fmx/windows/text_draw.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ui::fmx::NodeKind;
using ui::fmx::Rect;
using ui::fmx::detail::Node;
namespace wd = ui::fmx::windows::detail;
namespace skin = ui::fmx::windows::skin;

using paint_benchmark::kHeight;
using paint_benchmark::kWidth;
using paint_benchmark::make_controls;

void paint(HDC dc, std::vector<std::unique_ptr<Node>>& controls) {
    const Rect form{0, 0, kWidth, kHeight};
    wd::tile_skin_background(dc, &form, 1);
    for (auto& node : controls) {
        switch (node->kind) {
        case NodeKind::Button:
            ui::fmx::windows::draw_nine_slice(dc, node->hovered ? &skin::button_hovered : &skin::button_normal,
                                              node->bounds.left, node->bounds.top, node->bounds.right,
                                              node->bounds.bottom);
            wd::draw_node_text(dc, node.get(), node->text, node->font_color, &node->bounds);
            break;
        case NodeKind::Edit: wd::paint_edit(dc, node.get()); break;
        case NodeKind::ComboBox: wd::paint_combo_box(dc, node.get()); break;
        case NodeKind::TrackBar: wd::paint_track_bar(dc, node.get()); break;
        case NodeKind::ProgressBar: wd::paint_progress_bar(dc, node.get()); break;
        case NodeKind::SpinBox: wd::paint_spin_box(dc, node.get()); break;
        case NodeKind::StringGrid: wd::paint_string_grid(dc, node.get()); break;
        default: {
            const Rect box{node->bounds.left, node->bounds.top + 6, node->bounds.left + 16, node->bounds.top + 22};
            wd::draw_skin_rect(dc, node->hovered ? &skin::check_checked_hovered : &skin::check_unchecked, &box);
            const Rect caption{node->bounds.left + 22, node->bounds.top, node->bounds.right, node->bounds.bottom};
            wd::draw_node_text(dc, node.get(), node->text, node->font_color, &caption);
            break;
        }
        }
    }
}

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
    paint(surface.dc(), controls);
    if (!is_valid(wd::widget_atlas()) || !is_valid(wd::background_atlas())) {
        std::fprintf(stderr, "the atlases are not in this program\n");
        return 1;
    }
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    double best = 1e9;
    for (int round = 0; round < 20; ++round) {
        QueryPerformanceCounter(&start);
        paint(surface.dc(), controls);
        GdiFlush();
        QueryPerformanceCounter(&stop);
        best = std::min(best, milliseconds(start, stop, frequency));
    }
    std::printf("%.3f %zu\n", best, controls.size());
    return 0;
}
