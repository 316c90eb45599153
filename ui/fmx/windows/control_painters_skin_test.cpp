// The control painters with the atlases: which region each state draws.
// Nine-slice centres and plain regions are flat in the middle, so one pixel
// tells which region was drawn there.

#include "ui/fmx/windows/control_painters.h"

#include "test_support/fmx/paint_test_canvas.h"
#include "ui/fmx/windows/skin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace ui::fmx;
using namespace ui::fmx::windows;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::detail::Node;
using ui::fmx::windows::test::Canvas;
using ui::fmx::windows::test::grey;

using ui::fmx::windows::test::widget_atlas_centre;

// Fields other than kind and bounds keep the Node defaults, which the expected coordinates below
// rely on.
Node make(NodeKind kind, Rect bounds) {
    Node node;
    node.kind = kind;
    node.bounds = bounds;
    return node;
}

TEST(SkinnedPainters, EditAndSpinBoxDrawTheEditFrame) {
    // Without an atlas the painters would take their fallbacks, and the comparisons with atlas
    // colours would say nothing about the skin.
    ASSERT_TRUE(is_valid(wd::widget_atlas()));
    const uint32_t frame = widget_atlas_centre(skin::edit_frame.source);
    for (const bool focused : {false, true}) {
        Canvas canvas(120, 30);
        Node edit = make(NodeKind::Edit, {0, 0, 120, 30});
        edit.focused = focused;
        // An age of 700 ms lies in the hidden part of the blink, 600 to 999, which leaves 300 ms
        // for the paint before the caret returns.
        edit.caret_time = GetTickCount64() - 700;  // caret hidden
        wd::paint_edit(canvas.dc(), &edit);
        EXPECT_EQ(canvas.at(60, 15), frame);
    }

    Canvas canvas(120, 30);
    Node spin = make(NodeKind::SpinBox, {0, 0, 120, 30});
    wd::paint_spin_box(canvas.dc(), &spin);
    // x = 30 lies between the left button, which ends at 22, and the centred digit, so only the
    // frame shows here.
    EXPECT_EQ(canvas.at(30, 15), frame);
    // Transparent spin buttons still count as drawn: no grey fallback.
    EXPECT_EQ(canvas.at(12, 3), frame);
    // Both samples lie inside the buttons, 2 to 22 and 98 to 118, but near their top, away from
    // the arrow glyphs.
    EXPECT_EQ(canvas.at(108, 3), frame);
    // The arrow glyphs, fitted into the buttons.
    EXPECT_GT(canvas.rgb(12, 15) & 0xFF, 0xB0u);
    EXPECT_GT(canvas.rgb(107, 15) & 0xFF, 0xB0u);
}

TEST(SkinnedPainters, ComboBoxIsActiveWhenFocusedHoveredOrPressed) {
    const uint32_t normal = widget_atlas_centre(skin::combo_normal.source);
    const uint32_t active = widget_atlas_centre(skin::combo_active.source);
    // If both regions had the same centre colour, the cases below could not tell the states apart.
    ASSERT_NE(normal, active);
    struct Case {
        bool focused, hovered, captured;
        uint32_t expected;
    };
    uint32_t arrows[2] = {};
    for (const Case& c : {Case{false, false, false, normal}, Case{true, false, false, active},
                          Case{false, true, false, active}, Case{false, false, true, active}}) {
        Canvas canvas(150, 30);
        Node combo = make(NodeKind::ComboBox, {0, 0, 150, 30});
        combo.focused = c.focused;
        combo.hovered = c.hovered;
        combo.captured = c.captured;
        wd::paint_combo_box(canvas.dc(), &combo);
        EXPECT_EQ(canvas.at(40, 15), c.expected) << c.focused << c.hovered << c.captured;
        // (131, 4) lies in the arrow area, (130, 2) to (148, 28), which the fallback would fill
        // with grey 0x24.
        EXPECT_NE(canvas.rgb(131, 4), grey(0x24)) << "no fallback arrow area";
        // The comparison picks the slot: 0 for the normal look, 1 for the active one. The three
        // active cases write the same slot.
        arrows[c.expected == active] = canvas.at(139, 15);
    }
    EXPECT_NE(arrows[0], arrows[1]) << "the active arrow glyph differs";
}

TEST(SkinnedPainters, TrackBarThumbSitsAtTheValue) {
    const uint32_t knob = widget_atlas_centre(skin::knob);
    const uint32_t knob_active = widget_atlas_centre(skin::knob_active);
    {
        Canvas canvas(200, 40);
        Node bar = make(NodeKind::TrackBar, {0, 0, 200, 40});
        // With the default range, 25 is a quarter of the way: the thumb is centred at 50 of 200
        // and covers 44 to 56. The fill is sampled left of it and the bare track right of it.
        bar.value = 25;
        wd::paint_track_bar(canvas.dc(), &bar);
        EXPECT_EQ(canvas.at(50, 20), knob);
        EXPECT_EQ(canvas.at(20, 20), widget_atlas_centre(skin::track_horizontal_fill.source));
        EXPECT_EQ(canvas.at(150, 20), widget_atlas_centre(skin::track_horizontal.source));
        // The track is 8 pixels thick around y = 20, so y = 5 must still hold the canvas's initial
        // zero.
        EXPECT_EQ(canvas.at(150, 5), 0u) << "no fallback over the skin";
    }
    {
        Canvas canvas(40, 200);
        Node bar = make(NodeKind::TrackBar, {0, 0, 40, 200});
        bar.vertical = true;
        // A vertical bar fills upwards, so 75 puts the thumb at 200 - 150 = 50, with the fill
        // below it and the track above.
        bar.value = 75;
        bar.hovered = true;
        wd::paint_track_bar(canvas.dc(), &bar);
        EXPECT_EQ(canvas.at(20, 50), knob_active);
        EXPECT_EQ(canvas.at(20, 150), widget_atlas_centre(skin::track_vertical_fill.source));
        EXPECT_EQ(canvas.at(20, 20), widget_atlas_centre(skin::track_vertical.source));
    }
}

TEST(SkinnedPainters, ProgressBarTrackAndFill) {
    Canvas canvas(200, 24);
    Node bar = make(NodeKind::ProgressBar, {0, 0, 200, 24});
    // Half of the inner width of 198 ends the fill at x = 100, between the two samples.
    bar.value = 50;
    wd::paint_progress_bar(canvas.dc(), &bar);
    EXPECT_EQ(canvas.at(150, 12), widget_atlas_centre(skin::progress_track.source));
    EXPECT_EQ(canvas.at(50, 12), widget_atlas_centre(skin::progress_fill.source));
}

TEST(SkinnedPainters, GridCheckCellsHeaderAndScrollThumb) {
    // The height is the sum of a margin of 2, a header of 21, four rows of 24 and a margin of 2,
    // so exactly four rows fit.
    Node grid = make(NodeKind::StringGrid, {0, 0, 200, 2 + 21 + 4 * 24 + 2});
    auto check = std::make_unique<Node>(make(NodeKind::GridColumn, {}));
    check->class_name = "TCheckColumn";
    check->size.width = 40;
    grid.children.push_back(std::move(check));
    // More rows than the four with text, which forces the scroll bar.
    grid.row_count = 10;
    // One row for each check state, plus "true", which has to look like "0" because only "1"
    // counts as checked.
    grid.grid_rows = {{L"1"}, {L"0"}, {L""}, {L"true"}};
    for (const bool captured : {false, true}) {
        Canvas canvas(200, 121);
        grid.captured = captured;
        wd::paint_string_grid(canvas.dc(), &grid);
        canvas.dump(captured ? "grid_captured" : "grid");
        // Check boxes 16 x 16 centred in the cell content (6..38): x 14..30.
        const auto brightness = [&](int row) { return canvas.rgb(22, 23 + row * 24 + 12) & 0xFF; };
        EXPECT_GT(brightness(0), 0xC0u) << "checked: the white tick";
        EXPECT_LT(brightness(1), 0x40u) << "unchecked: an empty box";
        EXPECT_EQ(canvas.rgb(22, 23 + 2 * 24 + 12), grey(0x0B)) << "an empty cell draws nothing";
        EXPECT_NE(canvas.rgb(16, 23 + 1 * 24 + 12), grey(0x0B)) << "the unchecked box is there";
        EXPECT_LT(brightness(3), 0x40u);
        // The header: one column cell and the rest.
        EXPECT_EQ(canvas.at(120, 12), widget_atlas_centre(skin::grid_header_cell.source));
        // Ten rows in room for four: a scroll bar with its thumb at the top.
        const wd::GridLayout layout = wd::grid_layout(&grid);
        ASSERT_TRUE(layout.scroll_bar);
        // The thumb's centre is taken from the layout, so the sample follows the geometry that
        // grid_layout reports.
        const int thumb_y = static_cast<int>((layout.thumb.top + layout.thumb.bottom) / 2);
        const int thumb_x = static_cast<int>((layout.thumb.left + layout.thumb.right) / 2);
        EXPECT_EQ(canvas.at(thumb_x, thumb_y),
                  widget_atlas_centre(captured ? skin::scroll_thumb_pressed.source : skin::scroll_thumb.source));
        EXPECT_GT(canvas.rgb(thumb_x, static_cast<int>(layout.up_arrow.top + layout.up_arrow.bottom) / 2) & 0xFF, 0xB0u)
            << "the up arrow glyph";
    }
}

TEST(SkinnedPainters, ColourPanelHueMarker) {
    Canvas canvas(120, 100);
    Node panel = make(NodeKind::ColorPanel, {0, 0, 120, 100});
    // Hue 0.5 on a height of 100 centres the marker at y = 50. The square's own marker is
    // elsewhere, around x = 102, and does not reach this sample.
    panel.hsla = {0.5f, 1, 0.5f, 1};
    wd::paint_color_panel(canvas.dc(), &panel);
    canvas.dump("color_panel_skin");
    // The knob, 12 x 12 at (112.5, 50).
    EXPECT_EQ(canvas.at(112, 50), widget_atlas_centre(skin::knob));
    // The second paint goes onto the same canvas; the pressed knob has to cover the normal one.
    panel.captured = true;
    wd::paint_color_panel(canvas.dc(), &panel);
    EXPECT_EQ(canvas.at(112, 50), widget_atlas_centre(skin::knob_active));
}

}  // namespace
