/*
 * Builds the nodes by hand, with final bounds in form pixels, so no loader or layout is needed
 * before painting. make_controls hands over a vector that owns them, and paint_controls sends each
 * node to the painter for its kind, in vector order. That order matters: the two grids come last
 * and cover controls that were drawn before them. Nothing is kept between calls, so one set of
 * nodes can be painted again and again, also after it has become the children of a scene root.
 */
#pragma once

// The benchmark form of the painters: 1920 x 1080 of 300 skinned controls
// (buttons, edits, combo boxes, track bars, progress bars, spin boxes, check
// boxes and two string grids with their texts) and its painting by the
// painters alone, shared by the paint and the scene benchmarks.

#include "ui/fmx/scene.h"
#include "ui/fmx/windows/control_painters.h"
#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/skin.h"
#include "ui/fmx/windows/text_draw.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace paint_benchmark {

using ui::fmx::NodeKind;
using ui::fmx::detail::Node;

// Ten columns of 192 fill the width of 1920, and thirty rows of 36 the height of 1080.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kColumns = 10;
constexpr int kRows = 30;  // 300 controls in cells of 192 x 36

inline std::vector<std::unique_ptr<Node>> make_controls() {
    std::vector<std::unique_ptr<Node>> controls;
    // Two fewer than the cells, as the grids bring the count back to 300. Control 13 sits in
    // column 3, row 1: x is 3 * 192 + 6 = 582, y is 36 + 4 = 40, and its bounds end at 762 and 68.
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
        // 11 and 7 share no factor, so the hovered controls pass through all seven kinds: 28 of
        // the 298, four of each.
        node->hovered = i % 11 == 0;
        controls.push_back(std::move(node));
    }
    // Two grids with columns and rows over the last cells of the form.
    for (int g = 0; g < 2; ++g) {
        // The grids stand in the last two columns from y 792 to 1076, eight rows high. They cover
        // the fourteen controls of the upper seven rows there; the two cells of the last row were
        // left empty.
        auto grid = std::make_unique<Node>();
        grid->kind = NodeKind::StringGrid;
        const float x = 1920 - 2 * 192 + static_cast<float>(g) * 192 + 6;
        grid->bounds = {x, 1080 - 36 * 8, x + 180, 1076};
        // The two columns together are 180 wide, the width of the grid.
        for (const float width : {40.0f, 140.0f}) {
            auto column = std::make_unique<Node>();
            column->kind = NodeKind::GridColumn;
            column->class_name = "TStringColumn";
            column->size.width = width;
            column->text = L"Header";
            grid->children.push_back(std::move(column));
        }
        // Each row has one text per column; the first is "1" and "Row 0".
        for (int r = 0; r < 40; ++r) grid->grid_rows.push_back({std::to_wstring(r + 1), L"Row " + std::to_wstring(r)});
        grid->grid_options.row_select = true;
        grid->row = 3;
        controls.push_back(std::move(grid));
    }
    return controls;
}

// The painters alone over the controls, as a form paints them: the tiled
// background, then each control.
inline void paint_controls(HDC dc, std::vector<std::unique_ptr<Node>>& controls) {
    const ui::fmx::Rect form{0, 0, kWidth, kHeight};
    // Covers the whole form first, so a repeated paint does not build on the pixels of the one
    // before.
    ui::fmx::windows::detail::tile_skin_background(dc, &form, 1);
    for (auto& node : controls) {
        // Buttons and check boxes are put together here from a skin image and a text; the other
        // kinds have a painter that draws them whole.
        switch (node->kind) {
        case NodeKind::Button:
            ui::fmx::windows::draw_nine_slice(dc, node->hovered ? &ui::fmx::windows::skin::button_hovered : &ui::fmx::windows::skin::button_normal,
                                              node->bounds.left, node->bounds.top, node->bounds.right,
                                              node->bounds.bottom);
            ui::fmx::windows::detail::draw_node_text(dc, node.get(), node->text, node->font_color, &node->bounds);
            break;
        case NodeKind::Edit: ui::fmx::windows::detail::paint_edit(dc, node.get()); break;
        case NodeKind::ComboBox: ui::fmx::windows::detail::paint_combo_box(dc, node.get()); break;
        case NodeKind::TrackBar: ui::fmx::windows::detail::paint_track_bar(dc, node.get()); break;
        case NodeKind::ProgressBar: ui::fmx::windows::detail::paint_progress_bar(dc, node.get()); break;
        case NodeKind::SpinBox: ui::fmx::windows::detail::paint_spin_box(dc, node.get()); break;
        case NodeKind::StringGrid: ui::fmx::windows::detail::paint_string_grid(dc, node.get()); break;
        // Of the kinds from make_controls only check boxes arrive here. Hovered ones are drawn
        // checked and the rest unchecked, so both images are used.
        default: {
            // A 16 x 16 box with 6 above and 6 below it in the 28 high control; the caption starts
            // at 22, which leaves a gap of 6.
            const ui::fmx::Rect box{node->bounds.left, node->bounds.top + 6, node->bounds.left + 16, node->bounds.top + 22};
            ui::fmx::windows::detail::draw_skin_rect(dc, node->hovered ? &ui::fmx::windows::skin::check_checked_hovered : &ui::fmx::windows::skin::check_unchecked, &box);
            const ui::fmx::Rect caption{node->bounds.left + 22, node->bounds.top, node->bounds.right, node->bounds.bottom};
            ui::fmx::windows::detail::draw_node_text(dc, node.get(), node->text, node->font_color, &caption);
            break;
        }
        }
    }
}

}  // namespace paint_benchmark
