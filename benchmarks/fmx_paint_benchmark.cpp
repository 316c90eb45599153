// Paints a 1920 x 1080 form of 300 skinned controls into a 32-bit DIB with
// the built-in skin: the tiled background, then buttons, edits, combo boxes,
// track bars, progress bars, spin boxes, check boxes and two string grids
// with their texts. Prints the best of 20 paints (after one warm-up paint
// that loads the atlases):
//   fmx_paint_benchmark  ->  "<paint ms> <controls>"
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

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kColumns = 10;
constexpr int kRows = 30;  // 300 controls in cells of 192 x 36

std::vector<std::unique_ptr<Node>> make_controls() {
    std::vector<std::unique_ptr<Node>> controls;
    for (int i = 0; i < kColumns * kRows - 2; ++i) {
        const float x = static_cast<float>(i % kColumns) * 192 + 6;
        const float y = static_cast<float>(i / kColumns) * 36 + 4;
        auto node = std::make_unique<Node>();
        node->bounds = {x, y, x + 180, y + 28};
        node->text = L"Control " + std::to_wstring(i);
        node->value = i % 100;
        static constexpr NodeKind kKinds[] = {NodeKind::Button,   NodeKind::Edit,        NodeKind::ComboBox,
                                              NodeKind::TrackBar, NodeKind::ProgressBar, NodeKind::SpinBox,
                                              NodeKind::CheckBox};
        node->kind = kKinds[i % 7];
        node->hovered = i % 11 == 0;
        controls.push_back(std::move(node));
    }
    // Two grids with columns and rows over the last cells of the form.
    for (int g = 0; g < 2; ++g) {
        auto grid = std::make_unique<Node>();
        grid->kind = NodeKind::StringGrid;
        const float x = 1920 - 2 * 192 + static_cast<float>(g) * 192 + 6;
        grid->bounds = {x, 1080 - 36 * 8, x + 180, 1076};
        for (const float width : {40.0f, 140.0f}) {
            auto column = std::make_unique<Node>();
            column->kind = NodeKind::GridColumn;
            column->class_name = "TStringColumn";
            column->size.width = width;
            column->text = L"Header";
            grid->children.push_back(std::move(column));
        }
        for (int r = 0; r < 40; ++r) grid->grid_rows.push_back({std::to_wstring(r + 1), L"Row " + std::to_wstring(r)});
        grid->grid_options.row_select = true;
        grid->row = 3;
        controls.push_back(std::move(grid));
    }
    return controls;
}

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
