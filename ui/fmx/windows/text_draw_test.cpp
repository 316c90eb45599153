/*
 * Checks node text drawing at two levels. The helpers that only compute, such as the path choice,
 * format flags, glow geometry and blur, are compared with exact values in case tables. Vertical
 * placement is compared with what GDI measures for the font selected into the DC. Painted text
 * goes through draw_node_text onto an off-screen Canvas, whose pixels are then judged mostly by
 * their alpha byte. Where glyph shapes decide the outcome, the checks allow a few pixels of
 * tolerance.
 */
#include "ui/fmx/windows/text_draw.h"

#include "test_support/fmx/paint_test_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using namespace ui::fmx;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::detail::Node;
using ui::fmx::windows::test::Canvas;

// Everything not set here keeps the Node defaults, and a test then changes just the fields it is
// about. The large bold default gives strokes thick enough to hold fully covered pixels, which the
// alpha checks depend on.
Node label(float font_size = 24, bool bold = true) {
    Node node;
    node.kind = NodeKind::Label;
    node.font_size = font_size;
    node.font_bold = bold;
    return node;
}

// The columns and rows that hold a pixel with alpha, as a rectangle.
RECT ink(const Canvas& canvas) {
    // The box starts inside out, so the first inked pixel sets all four sides. A blank canvas
    // leaves right at -1 and left at the canvas width, which callers recognise by right not being
    // greater than left.
    RECT box{canvas.width(), canvas.height(), -1, -1};
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if ((canvas.at(x, y) >> 24) == 0) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            // Right and bottom are exclusive, as in GDI rectangles: a single inked pixel at (3, 5)
            // gives {3, 5, 4, 6}.
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

TEST(TextPath, OpaqueTextWithoutGlowIsDrawnDirectly) {
    struct Case {
        uint32_t argb;
        float opacity;
        bool glow;
        float glow_opacity;
        wd::TextPath expected;
    };
    // The 0.999 and 0.998 rows pin the threshold from which opacity counts as full. In the last
    // row a glow that is switched on but has zero opacity needs no glow pass, yet the text still
    // leaves the direct path.
    const Case cases[] = {
        {0xFFFFFFFF, 1.0f, false, 0.9f, wd::TextPath::Direct},
        {0xFFFFFFFF, 0.999f, false, 0.9f, wd::TextPath::Direct},
        {0xFFFFFFFF, 0.998f, false, 0.9f, wd::TextPath::Composed},
        {0x80FFFFFF, 1.0f, false, 0.9f, wd::TextPath::Composed},
        {0xFFFFFFFF, 1.0f, true, 0.9f, wd::TextPath::ComposedWithGlow},
        {0xFFFFFFFF, 1.0f, true, 0.0f, wd::TextPath::Composed},
    };
    for (const Case& c : cases) {
        Node node = label();
        node.opacity = c.opacity;
        node.has_glow = c.glow;
        node.glow_opacity = c.glow_opacity;
        EXPECT_EQ(wd::choose_text_path(&node, c.argb), c.expected) << std::hex << c.argb << " " << c.opacity;
    }
}

TEST(TextFormat, FlagsFollowLineBreaksWrappingAndAlignment) {
    struct Case {
        NodeKind kind;
        TextAlign align;
        bool wrap;
        const wchar_t* text;
        UINT expected;
    };
    // GDI honours DT_VCENTER only together with DT_SINGLELINE, so the multi-line set has to do
    // without it and relies on place_text_vertically. DT_NOPREFIX keeps an ampersand as a
    // character instead of turning it into an underline.
    const UINT single = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    const UINT multi = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
    // Either line break character alone is enough for the multi-line set, even with wrapping off.
    // The spin box rows show its value centred whatever the node's own alignment says.
    const Case cases[] = {
        {NodeKind::Label, TextAlign::Leading, false, L"one line", single},
        {NodeKind::Label, TextAlign::Leading, false, L"two\nlines", multi},
        {NodeKind::Label, TextAlign::Leading, false, L"two\rlines", multi},
        {NodeKind::Label, TextAlign::Leading, true, L"wrapped", multi},
        {NodeKind::Label, TextAlign::Center, false, L"x", single | DT_CENTER},
        {NodeKind::Label, TextAlign::Trailing, false, L"x", single | DT_RIGHT},
        {NodeKind::SpinBox, TextAlign::Leading, false, L"-3", single | DT_CENTER},
        {NodeKind::SpinBox, TextAlign::Trailing, false, L"-3", single | DT_CENTER},
    };
    for (const Case& c : cases) {
        Node node;
        node.kind = c.kind;
        node.horz_align = c.align;
        node.word_wrap = c.wrap;
        EXPECT_EQ(wd::text_format_flags(&node, c.text), c.expected) << static_cast<int>(c.kind) << " " << c.text;
    }
    // An alignment given by the caller replaces the node's, a spin box's too.
    Node node;
    node.horz_align = TextAlign::Leading;
    EXPECT_EQ(wd::text_format_flags(&node, L"x", TextAlign::Center), single | DT_CENTER);
    // DT_LEFT is zero, so an override to Leading can be seen only by the absence of DT_RIGHT.
    node.horz_align = TextAlign::Trailing;
    EXPECT_EQ(wd::text_format_flags(&node, L"x", TextAlign::Leading), single);
    node.kind = NodeKind::SpinBox;
    EXPECT_EQ(wd::text_format_flags(&node, L"x", TextAlign::Trailing), single | DT_RIGHT);
}

TEST(TextFont, HeightAndGlowGeometryFollowTheScale) {
    Node node = label(12);
    node.scale = 1.25f;
    // 12 x 1.25 = 15. The minus sign makes GDI take the number as the character height rather than
    // the cell height, which would include internal leading.
    EXPECT_EQ(wd::node_font_height(&node), -15);
    node.scale = 0;
    EXPECT_EQ(wd::node_font_height(&node), -12);
    node.font_size = 10.9f;
    node.scale = 1;
    // Truncation, not rounding: 10.9 becomes 10.
    EXPECT_EQ(wd::node_font_height(&node), -10);

    struct Case {
        float softness, scale;
        int margin, blur;
    };
    // Doubling the scale doubles the margin from 13 to 26 but takes the blur from 3 to 7, not 6,
    // so the scale has to enter before the blur is cut to whole pixels.
    const Case cases[] = {
        {0.4f, 1, 13, 3},
        {0.4f, 2, 26, 7},
        {0.4f, 0, 13, 3},   // unscaled
        {0, 0.5f, 2, 1},    // a margin below 3 becomes 2
        {-1, 1, 2, 1},      // the blur is at least 1
    };
    for (const Case& c : cases) {
        // One node serves all the rows, so both fields are set each time; otherwise a row would
        // inherit the values of the one before.
        node.glow_softness = c.softness;
        node.scale = c.scale;
        const wd::GlowGeometry geometry = wd::glow_geometry(&node);
        EXPECT_EQ(geometry.margin, c.margin) << c.softness << " at " << c.scale;
        EXPECT_EQ(geometry.blur, c.blur) << c.softness << " at " << c.scale;
    }
}

TEST(BoxBlur, AveragesAWindowWithClampedEdges) {
    struct Case {
        std::vector<uint8_t> source;
        int width, height, radius;
        bool horizontal;
        std::vector<uint8_t> expected;
    };
    // With radius 1 the window holds three samples and the edge sample is repeated: (0 + 0 + 30) /
    // 3 = 10 at the start and (60 + 90 + 90) / 3 = 80 at the end. With radius 5 over {0, 255} it
    // holds eleven: five of them are 255 for the first pixel, 1275 / 11 = 115, and six for the
    // second, 1530 / 11 = 139.
    const Case cases[] = {
        {{0, 30, 60, 90}, 4, 1, 1, true, {10, 30, 60, 80}},
        {{0, 30, 60, 90}, 1, 4, 1, false, {10, 30, 60, 80}},
        {{0, 30, 60, 90}, 4, 1, 1, false, {0, 30, 60, 90}},   // a vertical pass over one row
        {{1, 1, 0}, 3, 1, 1, true, {1, 0, 0}},                 // integer division
        {{0, 255}, 2, 1, 5, true, {115, 139}},                 // a window wider than the line
        {{0, 255, 7}, 3, 1, 0, true, {0, 255, 7}},             // radius 0 copies
        {{0, 255, 7}, 0, 1, 2, true, {0, 255, 7}},             // so does an empty plane
        {{0, 255, 7}, 4, 4, 2, true, {0, 255, 7}},             // and a short source
        {{10, 20, 30, 40, 50, 60}, 3, 2, 1, false, {20, 30, 40, 30, 40, 50}},
    };
    for (const Case& c : cases) {
        // The target starts longer than any expected result and full of nines, so the comparison
        // also proves that box_blur sets the size and leaves no old value behind, in the copying
        // cases too.
        std::vector<uint8_t> target = {9, 9, 9, 9, 9, 9, 9, 9, 9};
        wd::box_blur(c.source, &target, c.width, c.height, c.radius, c.horizontal);
        EXPECT_EQ(target, c.expected) << c.width << "x" << c.height << " radius " << c.radius;
    }
}

TEST(PlaceTextVertically, PlacesShorterTextByVertAlign) {
    Canvas canvas(10, 10);
    Node node = label(16, false);
    const HFONT font = wd::create_node_font(&node, ANTIALIASED_QUALITY);
    ASSERT_NE(font, nullptr);
    // The placement measures with whatever font the DC holds, so the node's font must be selected
    // before the first call.
    const HGDIOBJ previous = SelectObject(canvas.dc(), font);
    const std::wstring text = L"first\nsecond";
    // The top is 10 rather than 0, so a placement that forgets to add the rectangle's own offset
    // fails.
    const RECT tall{0, 10, 200, 210};

    node.vert_align = TextAlign::Leading;
    const RECT top = wd::place_text_vertically(canvas.dc(), &node, text, tall);
    const LONG height = top.bottom - top.top;
    // Two lines of a 16 pixel font must exceed 16, and staying below 200 leaves room in which the
    // alignments can differ.
    EXPECT_GT(height, 16);
    EXPECT_LT(height, 200);
    EXPECT_EQ(top.top, 10);
    EXPECT_EQ(top.left, 0);
    EXPECT_EQ(top.right, 200);

    node.vert_align = TextAlign::Center;
    const RECT middle = wd::place_text_vertically(canvas.dc(), &node, text, tall);
    // A measured height of 42, for example, would give 10 + 158 / 2 = 89 for the top and 131 for
    // the bottom.
    EXPECT_EQ(middle.top, 10 + (200 - height) / 2);
    EXPECT_EQ(middle.bottom, middle.top + height);

    node.vert_align = TextAlign::Trailing;
    const RECT bottom = wd::place_text_vertically(canvas.dc(), &node, text, tall);
    EXPECT_EQ(bottom.top, 210 - height);
    EXPECT_EQ(bottom.bottom, 210);

    // The node is still bottom aligned here. Two lines do not fit into 12 pixels, and aligning
    // them anyway would put the top above the rectangle; the rectangle comes back unchanged
    // instead.
    const RECT short_rect{0, 0, 200, 12};
    const RECT same = wd::place_text_vertically(canvas.dc(), &node, text, short_rect);
    EXPECT_EQ(same.top, 0);
    EXPECT_EQ(same.bottom, 12);
    // Empty text has no height to place, so the whole rectangle is returned despite the Trailing
    // alignment.
    const RECT empty = wd::place_text_vertically(canvas.dc(), &node, L"", tall);
    EXPECT_EQ(empty.top, 10);
    EXPECT_EQ(empty.bottom, 210);

    // GDI does not delete a font that is still selected into a DC, so the old one goes back first.
    SelectObject(canvas.dc(), previous);
    DeleteObject(font);
}

// Measured heights are kept per font, format, width and text: each
// combination, asked twice in turn, places the text as DrawTextW measures it.
TEST(PlaceTextVertically, KeptMeasurementsFollowFontFormatWidthAndText) {
    Canvas canvas(10, 10);
    struct Case {
        float size;
        bool bold;
        bool wrap;
        LONG width;
        const wchar_t* text;
    };
    // The first three rows differ only in size or weight, the last three only in width or text. A
    // kept height looked up without one of these would be handed to the wrong row.
    const Case cases[] = {
        {12, false, false, 300, L"one line"},   {30, false, false, 300, L"one line"},
        {30, true, false, 300, L"one line"},    {12, false, true, 300, L"a few words that wrap"},
        {12, false, true, 40, L"a few words that wrap"}, {12, false, true, 40, L"a few more words that wrap here"},
    };
    // The second pass repeats each question after the other rows have been asked, when a kept
    // answer can be used.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.size << " " << c.width << " " << c.text);
            Node node = label(c.size, c.bold);
            node.word_wrap = c.wrap;
            node.vert_align = TextAlign::Leading;
            // The font is made and deleted anew for each row, and GDI may give a freed handle
            // value to a later font, so the handle value alone does not identify a style.
            const HFONT font = wd::create_node_font(&node, ANTIALIASED_QUALITY);
            ASSERT_NE(font, nullptr);
            const HGDIOBJ previous = SelectObject(canvas.dc(), font);
            const std::wstring text = c.text;
            // The height of 500 is far more than these texts need, so the result is the measured
            // height and not the fallback to the whole rectangle.
            const RECT rect{0, 0, c.width, 500};
            RECT measured = rect;
            // DT_CALCRECT only adjusts the rectangle and paints nothing, which gives an
            // independent reference for the placement below.
            DrawTextW(canvas.dc(), text.c_str(), -1, &measured, wd::text_format_flags(&node, text) | DT_CALCRECT);
            const RECT placed = wd::place_text_vertically(canvas.dc(), &node, text, rect);
            EXPECT_EQ(placed.bottom - placed.top, measured.bottom - measured.top);
            SelectObject(canvas.dc(), previous);
            DeleteObject(font);
        }
    }
}

TEST(DrawNodeText, TranslucentTextKeepsItsAlpha) {
    Canvas canvas(200, 60);
    const Node node = label(24, true);
    const Rect rect{0, 0, 200, 60};
    wd::draw_node_text(canvas.dc(), &node, L"HWM", 0x80FFFFFF, &rect);
    uint32_t strongest = 0;
    bool premultiplied = true;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            const uint32_t p = canvas.at(x, y);
            strongest = std::max(strongest, p >> 24);
            // In premultiplied pixels no colour channel may exceed alpha; red and blue are
            // compared with it here.
            premultiplied = premultiplied && ((p >> 16) & 0xFF) <= (p >> 24) && (p & 0xFF) <= (p >> 24);
        }
    }
    // A fully covered pixel must carry exactly the colour's alpha, 0x80 = 128; more would mean the
    // text was blended twice or drawn opaque.
    EXPECT_EQ(strongest, 128u);
    EXPECT_TRUE(premultiplied);

    // Node opacity scales the alpha too.
    Canvas faded(200, 60);
    Node half = label(24, true);
    half.opacity = 0.5f;
    wd::draw_node_text(faded.dc(), &half, L"HWM", 0xFFFFFFFF, &rect);
    uint32_t faded_strongest = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) faded_strongest = std::max(faded_strongest, faded.at(x, y) >> 24);
    }
    // 255 x 0.5 = 127.5, cut to 127.
    EXPECT_EQ(faded_strongest, 127u);
}

TEST(DrawNodeText, AlignmentAndWidthShowInThePaintedText) {
    const Rect rect{10, 0, 290, 50};
    auto painted = [&](const wchar_t* text, TextAlign align) {
        Canvas canvas(300, 50);
        Node node = label(20, false);
        node.horz_align = align;
        // The 0xC0 alpha sends the text down the composed path, which writes the alpha that ink()
        // looks for.
        wd::draw_node_text(canvas.dc(), &node, text, 0xC0FFFFFF, &rect);
        return ink(canvas);
    };
    const RECT narrow = painted(L"iii", TextAlign::Leading);
    const RECT wide = painted(L"WWWWWW", TextAlign::Leading);
    EXPECT_LT(narrow.right - narrow.left, wide.right - wide.left);
    EXPECT_LE(std::abs(narrow.left - 10), 3);

    const RECT centred = painted(L"WWWWWW", TextAlign::Center);
    // The rectangle runs from 10 to 290, so its middle is 150 and the two ink edges should add up
    // to 300. The tolerance covers the blank space glyphs carry at their sides.
    EXPECT_LE(std::abs((centred.left + centred.right) - 300), 3) << centred.left << ".." << centred.right;
    const RECT right = painted(L"WWWWWW", TextAlign::Trailing);
    EXPECT_LE(std::abs(right.right - 290), 3);
    // Single-line text is centred vertically.
    EXPECT_LE(std::abs((centred.top + centred.bottom) - 50), 6) << centred.top << ".." << centred.bottom;

    Canvas untouched(20, 20);
    const Node node = label();
    wd::draw_node_text(untouched.dc(), &node, L"", 0xFFFFFFFF, &rect);
    EXPECT_TRUE(untouched.all_zero());
}

TEST(DrawNodeText, ManyFontStylesAllDraw) {
    // More styles than the font cache keeps, drawn from two threads.
    auto draw_all = [] {
        int drawn = 0;
        for (int round = 0; round < 2; ++round) {
            // Forty sizes, each with one weight, make forty styles. The second round asks again
            // for styles that the later ones have since pushed out of the cache.
            for (int size = 8; size < 48; ++size) {
                Canvas canvas(120, 60);
                Node node = label(static_cast<float>(size), size % 2 == 0);
                const Rect rect{0, 0, 120, 60};
                wd::draw_node_text(canvas.dc(), &node, L"Ab", 0xC0FFFFFF, &rect);
                const RECT box = ink(canvas);
                // A style whose font could not be made would leave the canvas blank and its box
                // inside out, so it would not be counted. Two rounds of forty give 80.
                if (box.right > box.left) ++drawn;
            }
        }
        return drawn;
    };
    int other = 0;
    // Both threads have their own canvases and nodes, so they meet only in what the drawing code
    // itself shares. The variable other is read after join(), which makes the write in the second
    // thread visible.
    std::thread second([&] { other = draw_all(); });
    EXPECT_EQ(draw_all(), 80);
    second.join();
    EXPECT_EQ(other, 80);
}

TEST(DrawNodeText, AGlowReachesOutOfTheRectangleByItsMarginAtMost) {
    const Rect rect{50, 50, 150, 90};
    Node node = label(24, true);
    node.has_glow = true;
    node.glow_softness = 0.4f;  // margin 13
    node.glow_color = 0xFFFFD700;
    Canvas glowing(200, 140);
    wd::draw_node_text(glowing.dc(), &node, L"Glow", 0xFFFFFFFF, &rect);
    const RECT box = ink(glowing);
    EXPECT_TRUE(box.left < 50 || box.top < 50 || box.right > 150 || box.bottom > 90) << "the glow shows outside";
    // The limits are the rectangle widened by the margin of 13: 50 - 13 = 37 on the left and top,
    // 150 + 13 = 163 on the right, 90 + 13 = 103 at the bottom.
    EXPECT_GE(box.left, 37);
    EXPECT_GE(box.top, 37);
    EXPECT_LE(box.right, 163);
    EXPECT_LE(box.bottom, 103);
    glowing.dump("glow");

    // With the glow's opacity at zero the margin must vanish too: the same text has to stay inside
    // its own rectangle.
    node.glow_opacity = 0;
    Canvas plain(200, 140);
    wd::draw_node_text(plain.dc(), &node, L"Glow", 0xFFFFFFFF, &rect);
    const RECT text = ink(plain);
    EXPECT_GT(text.right, text.left) << "still drawn, with alpha";
    EXPECT_GE(text.left, 50);
    EXPECT_GE(text.top, 50);
    EXPECT_LE(text.right, 150);
    EXPECT_LE(text.bottom, 90);
}

}  // namespace
