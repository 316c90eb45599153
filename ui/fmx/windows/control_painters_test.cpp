// The control painters without atlases: their rules, the state they keep in
// an edit, and their plain fallbacks.

#include "ui/fmx/windows/control_painters.h"

#include "test_support/fmx/paint_test_canvas.h"
#include "ui/fmx/windows/text_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace ui::fmx;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::detail::Node;
using ui::fmx::windows::test::Canvas;
using ui::fmx::windows::test::grey;
using ui::fmx::windows::test::solid_image;

// A quiet NaN for the range and text rules, where ordinary comparisons are false and a missing
// check would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bounds are given in pixels, and the expected positions below assume a scale unit of 1 for such a
// node.
Node make(NodeKind kind, Rect bounds) {
    Node node;
    node.kind = kind;
    node.bounds = bounds;
    return node;
}

// Leftmost column holding a pixel with alpha in rows top..bottom, or -1.
int first_ink_column(const Canvas& canvas, int left, int top, int right, int bottom) {
    // Columns form the outer loop, so the first hit is the leftmost one; right and bottom are
    // exclusive. Frames and fills drawn by plain GDI leave alpha at 0, so callers use a
    // translucent font colour to make the text the only ink.
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom; ++y) {
            if ((canvas.at(x, y) >> 24) != 0) return x;
        }
    }
    return -1;
}

bool any_pixel(const Canvas& canvas, int left, int top, int right, int bottom, uint32_t rgb) {
    // Canvas::all checks that no pixel has this colour, and the negation turns that into "at least
    // one has". Alpha is masked off, so pixels drawn by GDI and composed ones compare alike.
    return !canvas.all(left, top, right, bottom, [rgb](uint32_t p) { return (p & 0xFFFFFF) != rgb; });
}

// Measures with a font of the same node and quality as the edit painter uses, so expected scroll
// and selection positions agree with the painted ones on any machine.
int text_width(const Node& node, const std::wstring& text) {
    Canvas canvas(4, 4);
    const HFONT font = wd::create_node_font(&node, CLEARTYPE_QUALITY);
    const HGDIOBJ previous = SelectObject(canvas.dc(), font);
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc(), text.data(), static_cast<int>(text.size()), &size);
    // The earlier font has to be selected again first, because the created one should not be
    // deleted while the device context still uses it.
    SelectObject(canvas.dc(), previous);
    DeleteObject(font);
    return size.cx;
}

TEST(ControlRules, HslToArgb) {
    struct Case {
        float h, s, l;
        uint32_t expected;
    };
    // Covers grey, the pure hues and the ends of each range. The entry (-1, 2, 0.5) is clamped to
    // (0, 1, 0.5) and gives red; the last one has three different channels and so passes through
    // three branches of the curve.
    const Case cases[] = {
        {0, 0, 0.5f, 0xFF808080},   {0, 1, 0.5f, 0xFFFF0000},      {1.0f / 3, 1, 0.5f, 0xFF00FF00},
        {2.0f / 3, 1, 0.5f, 0xFF0000FF}, {1, 1, 0.5f, 0xFFFF0000},  // hue 1 wraps to red
        {0.5f, 1, 0.5f, 0xFF00FFFF}, {0, 0, 1, 0xFFFFFFFF},         {0, 1, 0, 0xFF000000},
        {-1, 2, 0.5f, 0xFFFF0000},   {0.25f, 0.5f, 0.75f, 0xFFBFDF9F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wd::hsl_to_argb(c.h, c.s, c.l), c.expected) << c.h << " " << c.s << " " << c.l;
    }
}

TEST(ControlRules, FractionSpinTextAndCaretBlink) {
    struct Fraction {
        double value, min, max, expected;
    };
    // The first three show the middle and both clamps. An empty range (5..5), a reversed one
    // (10..0) and a NaN limit all fail min < max and give 0, while a NaN value is caught after the
    // division.
    for (const Fraction& c : {Fraction{50, 0, 100, 0.5}, Fraction{150, 0, 100, 1}, Fraction{-5, 0, 100, 0},
                              Fraction{5, 5, 5, 0}, Fraction{5, 10, 0, 0}, Fraction{kNaN, 0, 1, 0},
                              Fraction{1, kNaN, 2, 0}}) {
        Node node;
        node.value = c.value;
        node.min = c.min;
        node.max = c.max;
        EXPECT_EQ(wd::control_fraction(&node), c.expected) << c.value << " in " << c.min << ".." << c.max;
    }

    EXPECT_EQ(wd::spin_box_text(-3.7), L"-3");
    EXPECT_EQ(wd::spin_box_text(3.7), L"3");
    // Truncation gives negative zero here, and the text must not show a minus sign.
    EXPECT_EQ(wd::spin_box_text(-0.5), L"0");
    EXPECT_EQ(wd::spin_box_text(42), L"42");
    // The value is limited to 9.0e18 before it is converted to an integer.
    EXPECT_EQ(wd::spin_box_text(1e300), L"9000000000000000000");
    EXPECT_EQ(wd::spin_box_text(kNaN), L"0");

    EXPECT_TRUE(wd::caret_visible(10000, 9900));
    EXPECT_TRUE(wd::caret_visible(10000, 9401));  // 599 ms in
    // 600 ms after the start is the first hidden moment; the line before it is the last visible
    // one.
    EXPECT_FALSE(wd::caret_visible(10000, 9400));
    EXPECT_FALSE(wd::caret_visible(10000, 9300));
    // 1050 ms have passed, and 1050 % 1000 = 50 is in the visible part again.
    EXPECT_TRUE(wd::caret_visible(10000, 8950));  // the next second
    EXPECT_TRUE(wd::caret_visible(10000, 0));     // counts from now
}

TEST(ControlRules, EditScrollKeepsTheCaretInView) {
    struct Case {
        float caret, full, visible, current, expected;
    };
    // Each case is one way through the function. (100, 100, 50, 10): the caret is past 10 + 50, so
    // the scroll becomes 50, which is also the largest allowed. (30, 40, 50, 25): the caret is in
    // view, but the text fits, so the clamp brings 25 down to 0.
    const Case cases[] = {
        {10, 100, 50, 0, 0},     // already visible
        {80, 100, 50, 0, 30},    // right of the view
        {20, 100, 50, 40, 20},   // left of the view
        {100, 100, 50, 10, 50},  // at the end
        {30, 40, 50, 25, 0},     // the text fits: no scroll
        {10, 100, 50, 90, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wd::edit_scroll(c.caret, c.full, c.visible, c.current), c.expected)
            << c.caret << " " << c.full << " " << c.visible << " " << c.current;
    }
}

TEST(ControlRules, GridCellTexts) {
    struct Glyph {
        const wchar_t* text;
        std::optional<size_t> index;
    };
    // The limits are 0 and 100000, and the last entry would overflow an integer if the limit were
    // checked only after the last digit. Blanks are accepted around a number but not inside it.
    const Glyph glyphs[] = {
        {L"3", 3},   {L" 3", 3},      {L"3 ", 3},         {L"\t12\r\n", 12}, {L"0", 0},
        {L"100000", 100000},          {L"3a", std::nullopt}, {L"-1", std::nullopt}, {L"+3", std::nullopt},
        {L"100001", std::nullopt},    {L"", std::nullopt},   {L" ", std::nullopt},  {L"3 4", std::nullopt},
        {L"99999999999999999999999", std::nullopt},
    };
    for (const Glyph& g : glyphs) EXPECT_EQ(wd::parse_glyph_index(g.text), g.index) << "'" << g.text << "'";

    EXPECT_EQ(wd::check_cell_state(L"1"), wd::CheckCell::Checked);
    // None of these is exactly "1": neither a longer text that begins with it nor one with a
    // leading blank is accepted.
    for (const wchar_t* text : {L"0", L"true", L"11", L" 1"}) {
        EXPECT_EQ(wd::check_cell_state(text), wd::CheckCell::Unchecked) << text;
    }
    EXPECT_EQ(wd::check_cell_state(L""), wd::CheckCell::None);
}

// The same node is painted again and again, because each paint starts from the scroll the previous
// one stored.
TEST(PaintEdit, StoresTheClampedCaretAndTheScrollThatShowsIt) {
    Canvas canvas(120, 40);
    Node edit = make(NodeKind::Edit, {0, 0, 100, 30});
    edit.text = L"abcd";
    // Both positions lie past the four characters and must come back as 4, the position behind the
    // last one.
    edit.caret_pos = 10;
    edit.selection_anchor = 9;
    wd::paint_edit(canvas.dc(), &edit);
    EXPECT_EQ(edit.caret_pos, 4u);
    EXPECT_EQ(edit.selection_anchor, 4u);
    EXPECT_EQ(edit.scroll_x, 0);

    // Visible width: the text area (100 - 2 x 6) less one unit.
    edit.text = L"The quick brown fox jumps over the lazy dog";
    edit.caret_pos = edit.text.size();
    wd::paint_edit(canvas.dc(), &edit);
    // With the caret at the end, its x equals the full text width, so the scroll is that width
    // less the 87 visible pixels.
    EXPECT_EQ(edit.scroll_x, static_cast<float>(text_width(edit, edit.text) - 87));
    // The caret now lies left of the view, which must move all the way back to the start.
    edit.caret_pos = 0;
    wd::paint_edit(canvas.dc(), &edit);
    EXPECT_EQ(edit.scroll_x, 0);

    // Without text there is nothing to scroll, so both stale values are expected to return to 0.
    edit.text.clear();
    edit.caret_pos = 3;
    edit.scroll_x = 12;
    wd::paint_edit(canvas.dc(), &edit);
    EXPECT_EQ(edit.caret_pos, 0u);
    EXPECT_EQ(edit.scroll_x, 0);
}

TEST(PaintEdit, APasswordScrollsByTheBullets) {
    Canvas canvas(60, 40);
    Node edit = make(NodeKind::Edit, {0, 0, 30, 30});
    edit.font_size = 20;
    edit.password = true;
    edit.text = L"WWWWW";
    edit.caret_pos = 5;
    wd::paint_edit(canvas.dc(), &edit);
    const int bullets = text_width(edit, std::wstring(5, L'\u25CF'));
    // If bullets and letters happened to be equally wide, the check below could not show which of
    // them was measured.
    ASSERT_NE(bullets, text_width(edit, edit.text));
    // 30 less two margins of 6 and one unit leaves 17 visible pixels. The max covers a font whose
    // bullets fit without scrolling.
    EXPECT_EQ(edit.scroll_x, static_cast<float>(std::max(bullets - 17, 0)));
}

TEST(PaintEdit, TheCaretBlinksAndTheSelectionIsFilled) {
    // The age is how long ago the caret's blink period started: 100 ms shows it and 700 ms hides
    // it.
    auto paint = [](uint64_t age, bool focused) {
        auto canvas = std::make_unique<Canvas>(120, 30);
        Node edit = make(NodeKind::Edit, {0, 0, 100, 30});
        edit.focused = focused;
        edit.caret_time = GetTickCount64() - age;
        wd::paint_edit(canvas->dc(), &edit);
        return canvas;
    };
    // An empty edit shows its caret at the text area's left edge.
    EXPECT_EQ(paint(100, true)->rgb(6, 15), grey(0xEB));
    // The caret is the only thing in this grey on an empty edit, so the whole canvas can be
    // searched for it.
    EXPECT_FALSE(any_pixel(*paint(700, true), 0, 0, 120, 30, grey(0xEB)));
    EXPECT_FALSE(any_pixel(*paint(100, false), 0, 0, 120, 30, grey(0xEB)));
    // The fallback frame: focused border, dark fill.
    EXPECT_EQ(paint(700, true)->rgb(0, 15), 0x78AADCu);
    EXPECT_EQ(paint(700, false)->rgb(0, 15), grey(0x52));
    EXPECT_EQ(paint(700, false)->rgb(50, 15), grey(0x18));

    Canvas canvas(120, 30);
    Node edit = make(NodeKind::Edit, {0, 0, 100, 30});
    edit.focused = true;
    edit.text = L"abcdef";
    // The caret stands before the anchor, so the painter has to order the two ends itself; "bcd"
    // is selected.
    edit.caret_pos = 1;
    edit.selection_anchor = 4;
    wd::paint_edit(canvas.dc(), &edit);
    // 6 is the text margin at scale 1. The text is short enough not to scroll, so the widths can
    // be added directly.
    const int start = 6 + text_width(edit, L"a");
    const int end = 6 + text_width(edit, L"abcd");
    EXPECT_EQ(canvas.rgb(start, 3), 0x315FA4u);
    EXPECT_EQ(canvas.rgb(end - 1, 3), 0x315FA4u);
    // The end is exclusive: end - 1 is the last filled column and end shows the background again.
    EXPECT_EQ(canvas.rgb(end, 3), grey(0x18));
    EXPECT_EQ(canvas.rgb(start, 1), grey(0x18)) << "the selection starts 2 units down";
}

TEST(PaintEdit, AnEmptyEditShowsItsPrompt) {
    Canvas with(120, 30);
    Canvas without(120, 30);
    // Not focused, so no caret is drawn and the prompt is the only difference between the two
    // canvases.
    Node edit = make(NodeKind::Edit, {0, 0, 100, 30});
    wd::paint_edit(without.dc(), &edit);
    edit.text_prompt = L"Search";
    wd::paint_edit(with.dc(), &edit);
    // Inside the frame's top and bottom border lines.
    EXPECT_TRUE(without.all(6, 1, 94, 29, [](uint32_t p) { return (p & 0xFFFFFF) == grey(0x18); }));
    EXPECT_FALSE(with.all(6, 1, 94, 29, [](uint32_t p) { return (p & 0xFFFFFF) == grey(0x18); }));
    // The prompt is grey 0x7A text: nothing brighter than that.
    EXPECT_TRUE(with.all(6, 0, 94, 30, [](uint32_t p) {
        // Smoothed edges mix the prompt grey with the darker background, so each channel stays at
        // or below 0x7A. Text in a brighter font colour would exceed it.
        return ((p >> 16) & 0xFF) <= 0x7A && ((p >> 8) & 0xFF) <= 0x7A && (p & 0xFF) <= 0x7A;
    }));
}

TEST(PaintComboBox, FallbackFrameArrowAndItemImage) {
    // A flat, opaque colour, so one pixel inside the scaled image is enough to identify it.
    const Image green = solid_image(16, 16, 0xFF00C000);
    auto paint = [&](size_t images, bool focused) {
        auto canvas = std::make_unique<Canvas>(160, 30);
        Node combo = make(NodeKind::ComboBox, {0, 0, 150, 30});
        combo.focused = focused;
        combo.items = {L"a", L"b", L"c"};
        combo.item_index = 2;
        // The node stores pointers, so the image has to outlive the combo box; it is declared
        // outside the lambda.
        for (size_t i = 0; i < images; ++i) combo.item_images.push_back(&green);
        wd::paint_combo_box(canvas->dc(), &combo);
        return canvas;
    };
    const auto plain = paint(0, false);
    // (40, 15) is in the text area, which stays empty because items are set but text is not.
    EXPECT_EQ(plain->rgb(40, 15), grey(0x18));
    EXPECT_EQ(plain->rgb(0, 15), grey(0x52));
    EXPECT_EQ(plain->rgb(131, 4), grey(0x24)) << "the arrow area";
    EXPECT_TRUE(any_pixel(*plain, 130, 2, 148, 28, grey(0xDC))) << "the chevron";
    EXPECT_EQ(paint(0, true)->rgb(0, 15), 0x78AADCu);

    // 14 x 14 at x = 7, centred: three images for three items show the third.
    EXPECT_EQ(paint(3, false)->at(14, 15), 0xFF00C000u);
    // Index 2 would be out of range for two images, and the counts differ as well, so the text
    // area keeps its plain fill.
    EXPECT_EQ(paint(2, false)->rgb(14, 15), grey(0x18)) << "two images for three items show none";
}

// The class name decides what the cells show: the tests use text, check and glyph columns.
Node column(const char* class_name, float width) {
    Node node = make(NodeKind::GridColumn, {});
    node.class_name = class_name;
    node.size.width = width;
    return node;
}

// A grid node owning its columns.
struct Grid {
    // The height is 2 + 21 + 20 x 24 + 2 = 505, room for exactly twenty rows under a header.
    Node node = make(NodeKind::StringGrid, {0, 0, 300, 505});
    // The child is moved to the heap and owned by the grid node.
    void add(Node child) { node.children.push_back(std::make_unique<Node>(std::move(child))); }
};

TEST(PaintStringGrid, LaysOutTheVisibleRowsAndTheScrollBar) {
    // 2 + 21 header + 20 rows of 24 + 2: rows from y = 23.
    Grid grid;
    // Only ten of the hundred rows have texts; the count must follow the larger number.
    grid.node.row_count = 100;
    grid.node.grid_rows.assign(10, {L"x"});
    wd::GridLayout layout = wd::grid_layout(&grid.node);
    EXPECT_EQ(layout.visible, 20);
    EXPECT_EQ(layout.first, 0);
    EXPECT_EQ(layout.count, 100);
    EXPECT_TRUE(layout.scroll_bar);
    EXPECT_EQ(layout.row_top, 23);
    // The inner right edge is 298, and the scroll bar takes 16 of it.
    EXPECT_EQ(layout.content_right, 282);
    // The row area is 480 high and the two arrows take 16 each, which leaves 448 for the track.
    EXPECT_FLOAT_EQ(layout.track.bottom - layout.track.top, 448);
    // The thumb's share of the track is the visible share of the rows, 20 of 100.
    EXPECT_FLOAT_EQ(layout.thumb.bottom - layout.thumb.top, 0.2f * 448);
    EXPECT_EQ(layout.thumb.top, layout.track.top);

    grid.node.top_row = 95;
    layout = wd::grid_layout(&grid.node);
    // Row 95 cannot be on top, as only five rows would follow. The last full page starts at 100 -
    // 20 = 80, which also puts the thumb at the end of its track.
    EXPECT_EQ(layout.first, 80);
    EXPECT_FLOAT_EQ(layout.thumb.bottom, layout.track.bottom);

    // A short grid: the thumb never outgrows its track.
    grid.node.bounds = {0, 0, 300, 60};
    layout = wd::grid_layout(&grid.node);
    // Between y = 23 and y = 58 there is room for a single whole row.
    EXPECT_EQ(layout.visible, 1);
    EXPECT_LE(layout.thumb.bottom - layout.thumb.top, layout.track.bottom - layout.track.top);
    EXPECT_GE(layout.thumb.top, layout.track.top);

    grid.node.row_count = 5;
    // The texts have to go too: the count is the larger of both numbers, and ten rows would
    // outweigh the 5.
    grid.node.grid_rows.clear();
    grid.node.bounds = {0, 0, 300, 505};
    layout = wd::grid_layout(&grid.node);
    EXPECT_FALSE(layout.scroll_bar);
    // Without a scroll bar the rows reach the inner right edge.
    EXPECT_EQ(layout.content_right, 298);

    grid.node.row_count = 0;
    EXPECT_FALSE(wd::grid_layout(&grid.node).has_rows);
    // An inset of 2 on each side leaves nothing of a 3 x 3 grid.
    grid.node.bounds = {0, 0, 3, 3};
    EXPECT_FALSE(wd::grid_layout(&grid.node).has_inner);
}

TEST(PaintStringGrid, HighlightsTheSelectedRowAmongTheVisibleOnes) {
    Grid grid;
    grid.node.row_count = 100;
    grid.node.grid_rows.assign(10, {L""});
    grid.node.grid_options.row_select = true;
    grid.node.grid_options.row_lines = true;
    grid.add(column("TStringColumn", 50));
    grid.node.grid_options.col_lines = true;
    const uint32_t highlight = 0x67A8D3;
    // Rows 3 and 15 are on the page of twenty; row 25 is not, so for it only the lines, the plain
    // row and the header are checked.
    for (const int row : {3, 15, 25}) {
        SCOPED_TRACE(row);
        Canvas canvas(300, 505);
        grid.node.row = row;
        wd::paint_string_grid(canvas.dc(), &grid.node);
        // The middle of the row, away from the line along its bottom edge.
        const int y = 23 + row * 24 + 12;
        if (row < 20) {
            EXPECT_EQ(canvas.rgb(100, y), highlight);
            // 281 is the last column of the rows, so the highlight reaches up to the scroll bar
            // and past the only column.
            EXPECT_EQ(canvas.rgb(281, y), highlight);
            EXPECT_EQ(canvas.rgb(285, y), grey(0x0B)) << "no skinned scroll bar, no fallback for it";
        }
        // The line takes the last pixel row of a row: row 0 covers 23 to 46.
        EXPECT_EQ(canvas.rgb(100, 23 + 24 - 1), 0x2A2A2Bu) << "row line";
        // The column covers 2 to 51, so its line is in its last pixel column. y = 200 falls into
        // row 7, which is selected in none of the rounds.
        EXPECT_EQ(canvas.rgb(51, 200), 0x2A2A2Bu) << "column line";
        EXPECT_EQ(canvas.rgb(100, 23 + 5 * 24 + 12), grey(0x0B));
        EXPECT_EQ(canvas.rgb(100, 12), grey(0x20)) << "the header cell fallback";
    }
}

TEST(PaintStringGrid, ExtraCellsTakeEightyUnitsAndTheLastTheRest) {
    Grid grid;
    grid.node.bounds = {0, 0, 400, 100};
    grid.node.font_color = 0xC0FFFFFF;  // composed text: its pixels carry alpha
    grid.node.grid_options.header = false;
    // The first two rows mark the fourth and the fifth cell, beyond the two declared columns, so
    // the position of the ink shows how wide the extra cells are. The third row marks an ordinary
    // cell.
    grid.node.grid_rows = {{L"", L"", L"", L"X", L""}, {L"", L"", L"", L"", L"X"}, {L"X", L"X"}};
    grid.node.grid_options.row_select = false;
    grid.add(column("TStringColumn", 50));
    grid.add(column("TStringColumn", 50));
    Canvas canvas(400, 100);
    wd::paint_string_grid(canvas.dc(), &grid.node);
    // Without a header the rows start at y = 2 and are 24 high, so each search covers one row.
    const int first = first_ink_column(canvas, 0, 2, 400, 26);
    const int second = first_ink_column(canvas, 0, 26, 400, 50);
    const int third = first_ink_column(canvas, 0, 50, 400, 74);
    // The third cell is the first extra one and takes 80, so the fourth starts at 2 + 50 + 50 + 80
    // = 182; its text begins 4 further in. Three pixels of tolerance allow for the blank space in
    // front of the glyph.
    EXPECT_GE(first, 2 + 50 + 50 + 80 + 4);
    EXPECT_LE(first, 2 + 50 + 50 + 80 + 4 + 3);
    EXPECT_GE(second, 2 + 50 + 50 + 80 + 80 + 4);
    EXPECT_LE(second, 2 + 50 + 50 + 80 + 80 + 4 + 3);
    EXPECT_GE(third, 6);
    EXPECT_LE(third, 9);
}

TEST(PaintStringGrid, GlyphCellsShowTheirImageAtItsOwnSize) {
    Grid grid;
    grid.node.bounds = {0, 0, 200, 2 + 8 * 24 + 2};
    grid.node.grid_options.header = false;
    grid.add(column("TGlyphColumn", 40));
    const Image blue = solid_image(16, 16, 0xFF0000C0);
    const Image other = solid_image(16, 16, 0xFF800000);
    // Only index 3 is blue, so an index that is off by one shows the other colour. With five
    // images, the text "7" parses but has no image.
    grid.node.grid_images = {&other, &other, &other, &blue, &other};
    const wchar_t* texts[] = {L"3", L" 3", L"3 ", L"3a", L"-1", L"100001", L"7", L""};
    for (const wchar_t* text : texts) grid.node.grid_rows.push_back({text});
    Canvas canvas(200, 200);
    wd::paint_string_grid(canvas.dc(), &grid.node);
    // The content of the cell is (6, row) to (38, row + 24): a 16 x 16 image
    // centred there starts at x = 14.
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(texts[row]);
        const int top = 2 + row * 24;
        // The first three texts are all 3 once blanks are ignored; the others have no valid index
        // or no image.
        if (row < 3) {
            // The image covers 14 to 29 across and 4 to 19 down the row. Its two opposite corners
            // and the pixels beside it prove that it was neither scaled nor shifted.
            EXPECT_EQ(canvas.at(14, top + 4), 0xFF0000C0u);
            EXPECT_EQ(canvas.at(29, top + 19), 0xFF0000C0u);
            EXPECT_EQ(canvas.rgb(13, top + 12), grey(0x0B));
            EXPECT_EQ(canvas.rgb(30, top + 12), grey(0x0B));
        } else {
            EXPECT_TRUE(canvas.all(6, top, 38, top + 24, [](uint32_t p) { return (p & 0xFFFFFF) == grey(0x0B); }));
        }
    }
}

TEST(PaintStringGrid, TheOnScreenGridIsTranslucent) {
    Grid grid;
    // Among the properties set here, the name is the one that the other grid tests leave alone.
    grid.node.name = "PlayListOSD";
    grid.node.bounds = {0, 0, 200, 100};
    grid.node.grid_options.header = false;
    grid.node.grid_options.row_select = true;
    grid.node.grid_rows = {{L""}, {L""}};
    grid.node.row = 1;
    Canvas canvas(200, 100);
    wd::paint_string_grid(canvas.dc(), &grid.node);
    const uint32_t inner = canvas.at(100, 80);
    // A range rather than one value: the inner area has to be mostly opaque, yet still
    // translucent.
    EXPECT_GT(inner >> 24, 0xC0u);
    EXPECT_LT(inner >> 24, 0xE0u);
    // The middle of row 1, the selected one, which is fully opaque even here.
    EXPECT_EQ(canvas.at(100, 2 + 24 + 12), 0xFF383E44u);
    EXPECT_EQ(canvas.at(100, 1) >> 24, 0x7Au) << "the outer band";
}

TEST(PaintTrackBar, FallbackTrackFillAndThumb) {
    struct Case {
        bool vertical;
        double value, min, max;
        int fill_x, fill_y, track_x, track_y, thumb_x, thumb_y;
    };
    // The fill and the track are sampled on opposite sides of the thumb. In the last two cases min
    // equals max, so the fraction is 0 and the thumb is centred on the bar's end, half outside the
    // canvas; 2 and 197 are still on its visible half. A fill_x of -1 means that no fill is
    // expected.
    const Case cases[] = {
        {false, 25, 0, 100, 20, 20, 150, 20, 50, 20},
        {true, 75, 0, 100, 20, 150, 20, 20, 20, 50},
        {false, 0, 0, 0, -1, -1, 10, 20, 2, 20},    // no fill, thumb at the left end
        {true, 5, 5, 5, -1, -1, 20, 150, 20, 197},  // no fill, thumb at the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
        const Rect bounds = c.vertical ? Rect{0, 0, 40, 200} : Rect{0, 0, 200, 40};
        Node bar = make(NodeKind::TrackBar, bounds);
        bar.vertical = c.vertical;
        bar.value = c.value;
        bar.min = c.min;
        bar.max = c.max;
        Canvas canvas(static_cast<int>(bounds.right), static_cast<int>(bounds.bottom));
        wd::paint_track_bar(canvas.dc(), &bar);
        if (c.fill_x >= 0) {
            EXPECT_EQ(canvas.rgb(c.fill_x, c.fill_y), 0x6EAADCu);
        }
        EXPECT_EQ(canvas.rgb(c.track_x, c.track_y), grey(0x3A));
        EXPECT_EQ(canvas.rgb(c.thumb_x, c.thumb_y), grey(0xE6));
        // Fails only when the fill colour appears in a case that expects none.
        EXPECT_FALSE(any_pixel(canvas, 0, 0, canvas.width(), canvas.height(), 0x6EAADC) && c.fill_x < 0);
    }
    Canvas canvas(200, 40);
    Node bar = make(NodeKind::TrackBar, {0, 0, 200, 40});
    bar.value = 50;
    wd::paint_track_bar(canvas.dc(), &bar);
    // The track covers y = 16 to 23, so 16 is its top border line.
    EXPECT_EQ(canvas.rgb(150, 16), grey(0x52)) << "the track border";
    EXPECT_EQ(canvas.at(150, 5), 0u);
}

TEST(PaintProgressBar, FallbackTrackWithTheFillOnTop) {
    Canvas canvas(200, 20);
    Node bar = make(NodeKind::ProgressBar, {0, 0, 200, 20});
    bar.value = 50;
    wd::paint_progress_bar(canvas.dc(), &bar);
    EXPECT_EQ(canvas.rgb(150, 10), grey(0x22));
    EXPECT_EQ(canvas.rgb(0, 10), grey(0x4A));
    EXPECT_EQ(canvas.rgb(199, 10), grey(0x4A));
    // (1, 1) to (1 + 0.5 x 198, 19).
    EXPECT_EQ(canvas.rgb(1, 10), 0x6EB9DCu);
    // 99 is the last filled column, since the fill ends before x = 100.
    EXPECT_EQ(canvas.rgb(99, 10), 0x6EB9DCu);
    EXPECT_EQ(canvas.rgb(100, 10), grey(0x22));

    Canvas empty(200, 20);
    // At 0 the fill's left and right edges coincide and the painter returns before drawing it.
    bar.value = 0;
    wd::paint_progress_bar(empty.dc(), &bar);
    EXPECT_FALSE(any_pixel(empty, 0, 0, 200, 20, 0x6EB9DC));
}

TEST(PaintColorPanel, SquareAndHueStripFollowTheColourModel) {
    Canvas canvas(120, 100);
    Node panel = make(NodeKind::ColorPanel, {0, 0, 120, 100});
    // Saturation and lightness of 0.5 put the square's marker at its centre, away from every
    // sampled pixel.
    panel.hsla = {0.6f, 0.5f, 0.5f, 1};
    wd::paint_color_panel(canvas.dc(), &panel);
    canvas.dump("color_panel");
    // Square (5, 5) to (102, 97): 97 x 92 pixels, steps 96 and 91.
    struct Sample {
        int j, i;
    };
    // Both bottom corners and three inner points. A swapped axis or a division by 97 instead of 96
    // would change the inner colours.
    for (const Sample s : {Sample{0, 91}, Sample{96, 91}, Sample{90, 10}, Sample{20, 80}, Sample{70, 30}}) {
        const uint32_t expected = wd::hsl_to_argb(0.6f, s.j / 96.0f, 1 - s.i / 91.0f) & 0xFFFFFF;
        EXPECT_EQ(canvas.rgb(5 + s.j, 5 + s.i), expected) << s.j << "," << s.i;
    }
    // The square covers columns 5 to 101, so 4 and 102 are the frame's lines on either side.
    EXPECT_EQ(canvas.rgb(4, 50), grey(0x48)) << "the frame";
    EXPECT_EQ(canvas.rgb(102, 50), grey(0x48));
    // The hue bar is 8 wide around x = 112.5; its strip (110, 2), 6 x 96.
    for (const int i : {0, 30, 95}) {
        // The strip has 96 rows and 95 steps, so row 95 is back at hue 1, the same red as row 0.
        // Without the skin no knob is drawn over it.
        EXPECT_EQ(canvas.rgb(112, 2 + i), wd::hsl_to_argb(i / 95.0f, 0.9f, 0.5f) & 0xFFFFFF) << i;
    }
    // The marker at (53.5, 51): black and white rings.
    EXPECT_TRUE(any_pixel(canvas, 46, 44, 62, 58, 0x000000));
    // Both ring colours have to appear near the marker; one alone would be lost on some
    // backgrounds.
    EXPECT_TRUE(any_pixel(canvas, 46, 44, 62, 58, 0xFFFFFF));
}

TEST(PaintSpinBox, TheValueIsCentredWhateverTheAlignment) {
    // Two opposite alignments: if the painter followed either of them, the text would move to one
    // side.
    for (const TextAlign align : {TextAlign::Leading, TextAlign::Trailing}) {
        Canvas canvas(120, 30);
        Node spin = make(NodeKind::SpinBox, {0, 0, 120, 30});
        spin.horz_align = align;
        // Drawn as "-3", which also shows that the value and not the node's text is painted.
        spin.value = -3.7;
        spin.font_size = 20;
        spin.font_color = 0xC0FFFFFF;
        wd::paint_spin_box(canvas.dc(), &spin);
        // The text area is (26, 0) to (94, 30); the frame and buttons carry no alpha.
        const int left = first_ink_column(canvas, 26, 0, 94, 30);
        int right = -1;
        // Scans from the right towards the left; right ends up one past the last column with ink,
        // so it matches the exclusive edges used elsewhere.
        for (int x = 93; x >= 26 && right < 0; --x) {
            for (int y = 0; y < 30; ++y) {
                if ((canvas.at(x, y) >> 24) != 0) right = x + 1;
            }
        }
        ASSERT_GE(left, 0);
        // For text centred in 120 pixels, left + right is 120. A shift counts twice in the sum, so
        // 4 allows two pixels.
        EXPECT_LE(std::abs(left + right - 120), 4) << left << ".." << right;
        EXPECT_GT(right - left, 6) << "two characters";
        // Fallback buttons with chevrons.
        EXPECT_EQ(canvas.rgb(12, 5), grey(0x22));
        // x = 2 is the left button's border, while (12, 5) above is its fill.
        EXPECT_EQ(canvas.rgb(2, 15), grey(0x48));
        EXPECT_TRUE(any_pixel(canvas, 2, 2, 22, 28, grey(0xDC)));
        // The right button mirrors the left one: 98 to 118.
        EXPECT_TRUE(any_pixel(canvas, 98, 2, 118, 28, grey(0xDC)));
    }
}

// Broken rectangles must not crash a painter; a null node or canvas
// paints nothing.
TEST(ControlPainters, BrokenGeometryPaintsWithoutFailing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Canvas canvas(50, 50);
    const auto blank = [&canvas] { return canvas.all(0, 0, 50, 50, [](uint32_t pixel) { return pixel == 0; }); };
    // An empty rectangle, a reversed one, NaN edges, and two huge ones. The huge sizes reach the
    // colour panel's pixel limit, so it must skip its bitmaps rather than allocate them.
    for (const Rect bounds : {Rect{}, Rect{10, 10, 0, 0}, Rect{nan, nan, nan, nan}, Rect{-1e9f, -1e9f, 1e9f, 1e9f},
                              Rect{0, 0, 1e7f, 1e7f}}) {
        for (const NodeKind kind : {NodeKind::Edit, NodeKind::ComboBox, NodeKind::StringGrid, NodeKind::TrackBar,
                                    NodeKind::ColorPanel, NodeKind::ProgressBar, NodeKind::SpinBox}) {
            // Every kind gets the same full state, so painters do not leave early for lack of
            // text, focus, rows or a value.
            Node node = make(kind, bounds);
            node.text = L"text";
            node.caret_pos = 2;
            node.focused = true;
            node.row_count = 1000;
            node.value = 50;
            switch (kind) {
            case NodeKind::Edit: wd::paint_edit(canvas.dc(), &node); break;
            case NodeKind::ComboBox: wd::paint_combo_box(canvas.dc(), &node); break;
            case NodeKind::StringGrid: wd::paint_string_grid(canvas.dc(), &node); break;
            case NodeKind::TrackBar: wd::paint_track_bar(canvas.dc(), &node); break;
            case NodeKind::ColorPanel: wd::paint_color_panel(canvas.dc(), &node); break;
            case NodeKind::ProgressBar: wd::paint_progress_bar(canvas.dc(), &node); break;
            default: wd::paint_spin_box(canvas.dc(), &node); break;
            }
        }
    }
    // Wipes what the loop has drawn, so that the final check speaks only about the calls with
    // null.
    canvas.fill(0);
    wd::paint_edit(canvas.dc(), nullptr);
    wd::paint_string_grid(nullptr, nullptr);
    EXPECT_TRUE(blank());
}

}  // namespace
