// The scene painter without the atlases: the pixel buffer, the kind
// dispatch, fills, named nodes and the plain fallbacks.

#include "ui/fmx/windows/scene_painter.h"

#include "test_support/fmx/fake_services.h"
#include "test_support/fmx/paint_test_canvas.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/windows/draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui::fmx;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::detail::Node;
using ui::fmx::windows::render_scene_to_pixels;
using ui::fmx::windows::test::grey;
using ui::fmx::windows::test::solid_image;

// Checks the painter's own drawing where no skin atlas is used: the buffer contract, fills,
// painting order, nodes drawn by name and the plain fallbacks. Most tests hang nodes with add
// below the root of empty_scene, set their state, call render and read pixels in scene
// coordinates. Bounds are absolute, so a child's rectangle is not relative to its parent. The
// parent owns the node, and the returned pointer ends with it. The last tests load a form of many
// controls from text, lay it out and paint it into a buffer and into a real window.
Node* add(Node* parent, const char* name, const char* class_name, Rect bounds) {
    auto node = ui::fmx::detail::make_node(name, class_name);
    node->bounds = bounds;
    node->parent = parent;
    parent->children.push_back(std::move(node));
    return parent->children.back().get();
}

// A non-form scene with a root covering width x height and nothing drawn.
std::unique_ptr<Scene> empty_scene(float width, float height) {
    auto scene = std::make_unique<Scene>();
    // A bare TLayout paints nothing itself, so a pixel that is not zero comes from a node the test
    // added or from the form's own parts.
    scene->root = ui::fmx::detail::make_node("Root", "TLayout");
    scene->root->bounds = {0, 0, width, height};
    return scene;
}

// A rendered picture with its row length. The bytes lie as B, G, R, A, so four of them read as one
// little-endian number give 0xAARRGGBB, the form of the expected values. at() does not check its
// range: x and y must lie inside the picture, and the buffer must not be empty.
struct Pixels {
    std::vector<uint8_t> bytes;
    int32_t stride = -1;
    uint32_t width = 0;
    uint32_t at(int x, int y) const {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
        return value;
    }
};

// Passes both outputs, so bytes and stride always come back set by the renderer. A render that
// fails gives an empty buffer and stride 0. The width is kept for searches across columns.
Pixels render(Scene* scene, int x, int y, uint32_t width, uint32_t height) {
    Pixels out;
    out.width = width;
    render_scene_to_pixels(scene, x, y, width, height, &out.bytes, &out.stride);
    return out;
}

// Right and bottom are exclusive. Only alpha counts, and the search ends at the first pixel whose
// alpha is not 0; an empty rectangle gives false.
bool any_alpha(const Pixels& pixels, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if ((pixels.at(x, y) >> 24) != 0) return true;
        }
    }
    return false;
}

TEST(RenderSceneToPixels, BufferContract) {
    auto scene = empty_scene(40, 30);
    Node* fill = add(scene->root.get(), "Fill", "TRectangle", {0, 0, 10, 10});
    fill->has_fill_color = true;
    fill->fill_color = 0xFF404040;

    // Seven bytes and a stride of 99 are values no render here would produce, so they show whether
    // a call with one null output left the other alone.
    std::vector<uint8_t> bytes(7, 1);
    int32_t stride = 99;
    render_scene_to_pixels(scene.get(), 0, 0, 4, 4, nullptr, &stride);
    EXPECT_EQ(stride, 99);
    render_scene_to_pixels(scene.get(), 0, 0, 4, 4, &bytes, nullptr);
    EXPECT_EQ(bytes.size(), 7u);

    // Either side being zero is enough for an empty result. Stride is set to 99 again in each
    // round so that the 0 must come from this call.
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{0, 4}, {4, 0}}) {
        stride = 99;
        render_scene_to_pixels(scene.get(), 0, 0, w, h, &bytes, &stride);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(stride, 0);
    }
    // The buffer is filled again before each failing call; otherwise it would already be empty and
    // the check would prove nothing.
    bytes.assign(3, 1);
    render_scene_to_pixels(nullptr, 0, 0, 4, 4, &bytes, &stride);
    EXPECT_TRUE(bytes.empty());
    Scene rootless;
    bytes.assign(3, 1);
    render_scene_to_pixels(&rootless, 0, 0, 4, 4, &bytes, &stride);
    EXPECT_TRUE(bytes.empty());

    // A region outside the scene: fully transparent, of the requested size.
    const Pixels outside = render(scene.get(), 500, 500, 6, 5);
    ASSERT_EQ(outside.bytes.size(), 6u * 5 * 4);
    EXPECT_EQ(outside.stride, 24);
    EXPECT_FALSE(any_alpha(outside, 0, 0, 6, 5));

    // A plain GDI fill gets alpha 255; the origin moves with x and y.
    const Pixels shifted = render(scene.get(), 5, 5, 10, 10);
    // The fill covers scene pixels 0 to 9 and the region starts at 5, so it reaches output pixels
    // 0 to 4, and (5, 5) is the first one past it.
    EXPECT_EQ(shifted.at(0, 0), 0xFF404040u);
    EXPECT_EQ(shifted.at(4, 4), 0xFF404040u);
    EXPECT_EQ(shifted.at(5, 5), 0u);

    // Pure black drawn by GDI stays transparent.
    fill->fill_color = 0xFF000000;
    // A zero colour with alpha 0 looks the same as a pixel nobody drew, so it cannot be raised to
    // opaque.
    EXPECT_EQ(render(scene.get(), 0, 0, 10, 10).at(3, 3), 0u);
}

TEST(ScenePainter, ColourFillByOpacityAndRadii) {
    // Here centre is the expected pixel in the middle of the square. At opacity 0.5 the alpha 0xFF
    // becomes 0x7F and each channel 0x20 becomes 0x10, giving 0x7F101010. The colour 0x80402010
    // keeps its channels, which are not multiplied by its alpha once more.
    struct Case {
        uint32_t colour;
        float opacity;
        float radius;
        uint32_t centre;
    };
    const Case cases[] = {
        {0xFF202020, 1, 0, 0xFF202020},   // plain brush
        {0xFF202020, 0.5f, 0, 0x7F101010},  // through the ARGB fill
        {0xFF202020, 0, 0, 0},
        {0x80402010, 1, 0, 0x80402010},   // already premultiplied, kept as written
        {0xFF202020, 1, 4, 0xFF202020},   // rounded: corner left out
    };
    for (const Case& c : cases) {
        auto scene = empty_scene(20, 20);
        Node* fill = add(scene->root.get(), "Fill", "TRectangle", {0, 0, 20, 20});
        fill->has_fill_color = true;
        fill->fill_color = c.colour;
        fill->opacity = c.opacity;
        fill->x_radius = fill->y_radius = c.radius;
        const Pixels pixels = render(scene.get(), 0, 0, 20, 20);
        EXPECT_EQ(pixels.at(10, 10), c.centre) << std::hex << c.colour << " " << c.opacity;
        // Compares two truths: the corner must be clear exactly when the square is rounded or
        // nothing was drawn at all. With radius 4 the centre is filled and the corner is not.
        EXPECT_EQ(pixels.at(0, 0) == 0, c.radius > 0 || c.centre == 0) << c.radius;
    }
    // "None" fill kind draws no colour.
    auto scene = empty_scene(20, 20);
    Node* fill = add(scene->root.get(), "Fill", "TRectangle", {0, 0, 20, 20});
    fill->has_fill_color = true;
    fill->fill_color = 0xFF202020;
    fill->fill_none = true;
    // The colour is still set and flagged as present, so the clear pixel shows that fill_none
    // overrides both.
    EXPECT_EQ(render(scene.get(), 0, 0, 20, 20).at(10, 10), 0u);
}

TEST(ScenePainter, InvisibleSubtreesAndSiblingOrder) {
    auto scene = empty_scene(40, 20);
    Node* hidden = add(scene->root.get(), "Hidden", "TLayout", {0, 0, 20, 20});
    hidden->visible = false;
    // This node is visible itself; only its parent is hidden. A painter that tested each node
    // alone would still draw it.
    Node* inside = add(hidden, "Inside", "TRectangle", {0, 0, 20, 20});
    inside->has_fill_color = true;
    inside->fill_color = 0xFF808080;
    Node* first = add(scene->root.get(), "First", "TRectangle", {20, 0, 40, 20});
    first->has_fill_color = true;
    first->fill_color = 0xFF300000;
    Node* second = add(scene->root.get(), "Second", "TRectangle", {30, 0, 40, 20});
    second->has_fill_color = true;
    second->fill_color = 0xFF003000;
    // A child lies over its parent and is not clipped to it.
    Node* child = add(first, "Child", "TRectangle", {25, 5, 35, 10});
    child->has_fill_color = true;
    child->fill_color = 0xFF000030;

    const Pixels pixels = render(scene.get(), 0, 0, 40, 20);
    EXPECT_FALSE(any_alpha(pixels, 0, 0, 20, 20));
    EXPECT_EQ(pixels.at(22, 2), 0xFF300000u);
    EXPECT_EQ(pixels.at(27, 7), 0xFF000030u);
    EXPECT_EQ(pixels.at(33, 2), 0xFF003000u);  // the later sibling on top
    EXPECT_EQ(pixels.at(33, 7), 0xFF003000u);  // also over the earlier sibling's child
}

TEST(ScenePainter, FillBitmapWinsOverTheColour) {
    auto scene = empty_scene(20, 20);
    Node* node = add(scene->root.get(), "Pic", "TRectangle", {0, 0, 20, 20});
    node->has_fill_color = true;
    node->fill_color = 0xFF202020;
    node->tile_original = true;
    node->fill_bitmap = true;
    // The picture is only 2 x 2, so finding its colour at (18, 18) as well shows that it fills the
    // node and is not drawn just once at the corner.
    node->bitmaps[kFillBitmap] = solid_image(2, 2, 0xFF0000C0);
    const Pixels pixels = render(scene.get(), 0, 0, 20, 20);
    EXPECT_EQ(pixels.at(1, 1), 0xFF0000C0u);
    EXPECT_EQ(pixels.at(18, 18), 0xFF0000C0u);
    // An invalid bitmap falls back to the colour.
    node->bitmaps[kFillBitmap] = Image{};
    // The fill_bitmap flag is still set here; an image that is not valid is enough to bring the
    // colour back.
    EXPECT_EQ(render(scene.get(), 0, 0, 20, 20).at(10, 10), 0xFF202020u);
}

TEST(ScenePainter, FormBackgroundSheenAndFrameWithoutAtlas) {
    auto scene = empty_scene(60, 40);
    scene->is_form = true;
    const Pixels pixels = render(scene.get(), 0, 0, 60, 40);
    // The frame is read from the outside in: 0x05 at the edge, 0x1F one pixel in and 0x3A two
    // pixels in. The far corner (59, 39) is the last pixel of the 60 x 40 form.
    EXPECT_EQ(pixels.at(0, 0), 0xFF050505u);
    EXPECT_EQ(pixels.at(59, 39), 0xFF050505u);
    EXPECT_EQ(pixels.at(2, 20), 0xFF3A3A3Au);  // inset by 2 at scale 1
    EXPECT_EQ(pixels.at(1, 20), 0xFF1F1F1Fu);
    // The sheen brightens the middle column above the edges.
    EXPECT_GT(pixels.at(30, 20) & 0xFF, pixels.at(5, 20) & 0xFF);

    // The level is 0 at both ends and 20 in the middle, but the rise is not a straight line: that
    // would give 20 * 15 / 50 = 6 at pixel 15, not 2.
    EXPECT_EQ(wd::sheen_level(0, 101), 0);
    EXPECT_EQ(wd::sheen_level(50, 101), 20);
    EXPECT_EQ(wd::sheen_level(15, 101), 2);
    EXPECT_EQ(wd::sheen_level(100, 101), 0);
    EXPECT_EQ(wd::sheen_level(0, 1), 20);  // one pixel wide: the middle level

    // At scale 3 the inner frame sits 6 pixels in.
    scene->scale = 3;
    EXPECT_EQ(render(scene.get(), 0, 0, 60, 40).at(6, 20), 0xFF3A3A3Au);
}

// The sheen blended straight into the pixel buffer gives the pixels of the
// platform's AlphaBlend, which paints it where the DC maps pixels otherwise
// (here an advanced graphics mode), also at an offset and a clipped edge.
TEST(ScenePainter, SheenInPlaceMatchesTheAlphaBlendPath) {
    auto scene = empty_scene(257, 90);
    scene->is_form = true;
    Node* fill = add(scene->root.get(), "Fill", "TRectangle", {20, 10, 200, 60});
    fill->has_fill_color = true;
    fill->fill_color = 0xFF9A4C21;
    // The second region covers x 13 to 213 and y 7 to 57, so it cuts the 257 x 90 form on all four
    // sides, and the sheen must still be placed by the whole form's width.
    for (const auto& [x, y, width, height] : {std::array<int, 4>{0, 0, 257, 90}, {13, 7, 200, 50}}) {
        SCOPED_TRACE(x);
        const Pixels fast = render(scene.get(), x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        const wd::DibSurface surface(nullptr, width, height);
        ASSERT_TRUE(surface.ok());
        SetGraphicsMode(surface.dc(), GM_ADVANCED);
        // Moves scene point (x, y) to pixel (0, 0), the same shift the renderer gives its region.
        // Without it the second round would compare different parts of the form.
        SetViewportOrgEx(surface.dc(), -x, -y, nullptr);
        ui::fmx::windows::paint_scene(scene.get(), surface.dc());
        GdiFlush();
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                uint32_t slow = surface.pixels()[row * width + column];
                // The direct paint leaves GDI's alpha of 0 in place, so coloured pixels are made
                // opaque here before they are compared with the buffer, where that is already
                // done.
                if ((slow >> 24) == 0 && (slow & 0xFFFFFF) != 0) slow |= 0xFF000000;
                ASSERT_EQ(fast.at(column, row), slow) << column << "," << row;
            }
        }
    }
}

// A kept pixel surface starts each render cleared and at its own offset.
TEST(RenderSceneToPixels, ARenderAfterAnotherOfTheSameSizeStartsClear) {
    auto form = empty_scene(30, 20);
    form->is_form = true;
    // Makes sure that the first render really left something behind; without that, the clear
    // pixels checked below would say nothing.
    ASSERT_TRUE(any_alpha(render(form.get(), 0, 0, 30, 20), 0, 0, 30, 20));
    auto panel = empty_scene(30, 20);
    Node* fill = add(panel->root.get(), "Fill", "TRectangle", {0, 0, 10, 10});
    fill->has_fill_color = true;
    fill->fill_color = 0xFF404040;
    // Same size as the form's render but another origin. The 10 x 10 fill is seen from (5, 5) on,
    // so only its last 5 x 5 pixels show, and everything to the lower right must be clear.
    const Pixels pixels = render(panel.get(), 5, 5, 30, 20);
    EXPECT_EQ(pixels.at(0, 0), 0xFF404040u);
    EXPECT_EQ(pixels.at(4, 4), 0xFF404040u);
    EXPECT_FALSE(any_alpha(pixels, 5, 5, 30, 20));
}

TEST(ScenePainter, TabControlDrawsHeadersAndOnlyTheSelectedPage) {
    auto scene = empty_scene(100, 60);
    Node* tabs = add(scene->root.get(), "Tabs", "TTabControl", {0, 0, 100, 60});
    Node* first = add(tabs, "First", "TTabItem", {0, 0, 50, 20});
    Node* second = add(tabs, "Second", "TTabItem", {50, 0, 100, 20});
    second->is_selected = true;
    // Selection alone decides which page is shown. The selected page is hidden here, yet its
    // header and child are still expected.
    second->visible = false;  // not consulted
    Node* stray = add(tabs, "Stray", "TRectangle", {0, 40, 20, 60});
    stray->has_fill_color = true;
    stray->fill_color = 0xFF0000FF;
    Node* on_first = add(first, "OnFirst", "TRectangle", {0, 25, 20, 35});
    on_first->has_fill_color = true;
    on_first->fill_color = 0xFFFF0000;
    // The child lies below its header, which ends at y 20. Page contents have their own scene
    // bounds and are not held inside the tab item's rectangle.
    Node* on_second = add(second, "OnSecond", "TRectangle", {60, 25, 80, 35});
    on_second->has_fill_color = true;
    on_second->fill_color = 0xFF00FF00;

    const Pixels pixels = render(scene.get(), 0, 0, 100, 60);
    EXPECT_EQ(pixels.at(2, 2), 0xFF1C1C1Cu);   // normal header fallback
    EXPECT_EQ(pixels.at(52, 2), 0xFF282828u);  // selected header fallback
    EXPECT_EQ(pixels.at(50, 0), 0xFF585858u);
    EXPECT_EQ(pixels.at(70, 30), 0xFF00FF00u);
    // The first page's child and the stray rectangle would show in strong colours at these two
    // points; the frame's plain grey proves that neither was painted.
    EXPECT_EQ(pixels.at(10, 30), 0xFF141414u);  // the first page's child is not drawn
    EXPECT_EQ(pixels.at(10, 50), 0xFF141414u);  // nor a child that is no tab item
}

TEST(ScenePainter, ImageButtonSlotByState) {
    // One state of the button with the images it holds. The slot shown depends on both, since a
    // missing image makes the choice fall back to another slot or to nothing.
    struct Case {
        bool enabled, hovered, pressed, pressed2;
        std::vector<int> slots;  // slots that hold an image
        int expected;            // slot shown, or -1 for none
    };
    // Disabled comes before hover. Under the pointer, a missing pressed-and-over image falls back
    // to kImageOver, not to the plain pressed one: with kImageUp, kImageDown2 and kImageOver held,
    // kImageOver is shown. Away from the pointer, kImageDown2 goes before kImageDown when both
    // flags are set. With neither a matching image nor kImageUp, nothing is drawn.
    const Case cases[] = {
        {true, true, true, false, {kImageUp}, kImageUp},
        {false, false, false, false, {kImageUp, kImageOver}, kImageUp},
        {false, true, false, false, {kImageUp, kImageDisabled}, kImageDisabled},
        {true, true, true, true, {kImageUp, kImageDown, kImageDown2Over, kImageDownOver}, kImageDown2Over},
        {true, true, true, true, {kImageUp, kImageDown2, kImageOver}, kImageOver},
        {true, true, true, false, {kImageUp, kImageDown, kImageOver}, kImageOver},
        {true, true, false, false, {kImageUp, kImageDown}, kImageUp},
        {true, false, true, true, {kImageUp, kImageDown, kImageDown2}, kImageDown2},
        {true, false, true, false, {kImageUp, kImageDown, kImageDown2}, kImageDown},
        {true, false, false, false, {kImageDown, kImageOver}, -1},
        {true, false, true, false, {kImageOver}, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto scene = empty_scene(20, 20);
        Node* button = add(scene->root.get(), "Btn", "TQXFMXButton", {0, 0, 20, 20});
        button->enabled = c.enabled;
        button->hovered = c.hovered;
        button->is_pressed = c.pressed;
        button->is_pressed2 = c.pressed2;
        // Leaves the picture 2 to 18 of the 20 x 20 button, so (10, 10) lies in it and (1, 1) must
        // stay clear.
        button->image_margins = 2;
        // Gives each slot its own colour. The unsigned product wraps: slot 0 gives 0xFF000010 and
        // slot 1 gives 0xFE000020, so alpha changes too. The expected value uses the same formula
        // and stays comparable.
        for (const int slot : c.slots) button->bitmaps[slot] = solid_image(2, 2, 0xFF000010u * (slot + 1));
        const uint32_t expected = c.expected < 0 ? 0 : 0xFF000010u * (c.expected + 1);
        const Pixels pixels = render(scene.get(), 0, 0, 20, 20);
        EXPECT_EQ(pixels.at(10, 10), expected) << "case " << i;
        EXPECT_EQ(pixels.at(1, 1), 0u) << "the margins stay clear, case " << i;
    }
}

TEST(ScenePainter, SkinnedButtonFallbackByState) {
    struct Case {
        bool hovered, captured, enabled;
        uint32_t fill, border;
    };
    // The two parts of the button follow different flags. Hover alone lightens the fill from 0x2C
    // to 0x3A, and capture alone lightens the border from 0x52 to 0x78. A button captured while
    // the pointer is elsewhere thus keeps the dark fill with the bright border. A disabled button
    // at rest looks like an enabled one.
    const Case cases[] = {
        {false, false, true, 0x2C, 0x52}, {true, false, true, 0x3A, 0x52}, {true, true, true, 0x3A, 0x78},
        {false, true, true, 0x2C, 0x78},  {false, false, false, 0x2C, 0x52},
    };
    for (const char* kind : {"TButton", "TSpeedButton"}) {
        for (const Case& c : cases) {
            auto scene = empty_scene(30, 20);
            Node* button = add(scene->root.get(), "Btn", kind, {0, 0, 30, 20});
            button->hovered = c.hovered;
            button->captured = c.captured;
            button->enabled = c.enabled;
            const Pixels pixels = render(scene.get(), 0, 0, 30, 20);
            EXPECT_EQ(pixels.at(15, 10), 0xFF000000u | grey(c.fill)) << kind;
            EXPECT_EQ(pixels.at(0, 0), 0xFF000000u | grey(c.border)) << kind;
        }
    }
}

// Finds the leftmost column with a pixel that differs from the background, going column by column.
// The first and last columns are left out, and callers choose top and bottom so that the border
// rows are too, since the border would count as ink. Gives -1 if there is none.
int first_ink_column(const Pixels& pixels, uint32_t background, int top, int bottom) {
    for (int x = 1; x + 1 < static_cast<int>(pixels.width); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (pixels.at(x, y) != background) return x;
        }
    }
    return -1;
}

TEST(ScenePainter, ButtonTextIsCentredSpeedButtonTextFollowsItsAlignment) {
    auto left_of_text = [](const char* kind, TextAlign align) {
        auto scene = empty_scene(200, 24);
        Node* button = add(scene->root.get(), "Btn", kind, {0, 0, 200, 24});
        button->text = L"Wide";
        button->horz_align = align;
        // The button is at rest, so its fill is 0x2C; rows 3 to 20 keep clear of the border at top
        // and bottom.
        return first_ink_column(render(scene.get(), 0, 0, 200, 24), 0xFF2C2C2C, 3, 21);
    };
    const int button = left_of_text("TButton", TextAlign::Leading);
    const int speed = left_of_text("TSpeedButton", TextAlign::Leading);
    const int speed_centred = left_of_text("TSpeedButton", TextAlign::Center);
    // Both kinds ask for leading text, but only the speed button obeys: its text starts 6 to 11
    // pixels in, while the plain button's starts beyond 60 and matches the centred speed button to
    // within a pixel.
    EXPECT_GT(button, 60);
    EXPECT_GE(speed, 6);
    EXPECT_LT(speed, 12);
    EXPECT_NEAR(button, speed_centred, 1);
}

TEST(ScenePainter, ListImageOfAButtonMovesItsText) {
    auto scene = empty_scene(100, 30);
    Node* button = add(scene->root.get(), "Btn", "TSpeedButton", {0, 0, 100, 30});
    const Image image = solid_image(4, 4, 0xFF00C000);
    // The node keeps only a pointer, so the image must live until the render is done.
    button->list_image = &image;
    const Pixels pixels = render(scene.get(), 0, 0, 100, 30);
    // k = min(25 / 4, 18 / 4): an 18 x 18 picture at (6, 6).
    EXPECT_EQ(pixels.at(7, 15), 0xFF00C000u);
    // The factor is 4.5 and the picture covers 6 to 24 both ways. x 23 is its last column, x 25 is
    // back on the button's fill, and y 5 is just above it.
    EXPECT_EQ(pixels.at(23, 15), 0xFF00C000u);
    EXPECT_EQ(pixels.at(25, 15), 0xFF2C2C2Cu);
    EXPECT_EQ(pixels.at(15, 5), 0xFF2C2C2Cu);
}

TEST(ScenePainter, VolumeLevelAndOutline) {
    auto scene = empty_scene(240, 60);
    Node* track = add(scene->root.get(), "Track", "TLayout", {0, 0, 230, 60});
    // The node has no fill colour, so whatever appears is drawn because of its name. Its right
    // edge measured against the parent's width is the level: 230 of 230 is full.
    Node* level = add(track, "OSDVolumeV", "TRectangle", {0, 20, 230, 40});
    Pixels pixels = render(scene.get(), 0, 0, 240, 60);
    // The last 0.087 of the width, near the vertical centre.
    EXPECT_EQ(pixels.at(225, 30), 0xE7D85232u);
    EXPECT_EQ(pixels.at(100, 30), 0xD8F3F3F3u);
    EXPECT_EQ(pixels.at(100, 2), 0u);  // outside the wedge
    EXPECT_EQ(pixels.at(235, 30), 0u);

    // At 115 of 230 the level is 0.5. The differently coloured end part starts at 0.913 of the
    // width, x 210, so it is not reached, and everything past x 115 stays clear.
    level->bounds.right = 115;  // half
    pixels = render(scene.get(), 0, 0, 240, 60);
    EXPECT_EQ(pixels.at(100, 30), 0xD8F3F3F3u);
    EXPECT_EQ(pixels.at(150, 30), 0u);

    level->bounds.right = 0;  // at the parent's left edge: nothing
    EXPECT_FALSE(any_alpha(render(scene.get(), 0, 0, 240, 60), 0, 0, 240, 60));

    auto lone = empty_scene(40, 20);
    // The level is a share of the parent's width, so a root has nothing to be measured against.
    lone->root->name = "OSDVolumeV";  // no parent: nothing
    EXPECT_FALSE(any_alpha(render(lone.get(), 0, 0, 40, 20), 0, 0, 40, 20));

    // The outline: the whole wedge translucent, its edges in grey 0x8C.
    track->name = "OSDVolume";
    // Destroys the level node, so its pointer must not be used from here on. Only the outline is
    // left to paint.
    track->children.clear();
    pixels = render(scene.get(), 0, 0, 240, 60);
    EXPECT_EQ(pixels.at(150, 30), 0x9AB8B8B8u);
    EXPECT_EQ(pixels.at(230, 30), 0xFF8C8C8Cu);
    EXPECT_EQ(pixels.at(0, 30), 0xFF8C8C8Cu);
    EXPECT_EQ(pixels.at(100, 2), 0u);
}

TEST(ScenePainter, CalloutBodyAndPointer) {
    auto scene = empty_scene(60, 60);
    Node* callout = add(scene->root.get(), "Hint", "TCalloutRectangle", {0, 0, 60, 40});
    callout->has_fill_color = true;
    callout->fill_color = 0xFF406080;
    // Without a pointer the body takes the full height, and its fill includes row 40, so row 41 is
    // the first clear one.
    callout->callout_length = 0;
    Pixels pixels = render(scene.get(), 0, 0, 60, 60);
    EXPECT_EQ(pixels.at(30, 40), 0xFF406080u);  // body down to bottom + 1
    EXPECT_EQ(pixels.at(30, 41), 0u);

    callout->callout_length = 10;
    callout->callout_width = 20;
    // The pointer is 20 wide and starts 10 from the left, so its tip is at x 20. The body gives up
    // 10 rows and ends at 40 - 10 + 1 = 31. At y 35 the pointer has already narrowed away from x
    // 30, which is therefore clear.
    callout->callout_offset = 10;
    pixels = render(scene.get(), 0, 0, 60, 60);
    EXPECT_EQ(pixels.at(30, 25), 0xFF406080u);
    EXPECT_EQ(pixels.at(30, 35), 0u);           // the body ends at 31
    EXPECT_EQ(pixels.at(20, 34), 0xFF406080u);  // pointer from x 10 to 30, tip at (20, 40)
    EXPECT_EQ(pixels.at(45, 34), 0u);
}

TEST(ScenePainter, ListPanelsAndIconButtons) {
    auto scene = empty_scene(200, 100);
    // Neither panel is given a fill colour, so what they show comes from their names alone.
    add(scene->root.get(), "PanelList", "TRectangle", {0, 0, 100, 100});
    add(scene->root.get(), "PlaylistToolbar", "TRectangle", {100, 0, 200, 40});
    Node* play = add(scene->root.get(), "PlaylistPlay", "TButton", {120, 50, 150, 80});
    // The two icon buttons have different classes, yet both get an icon in place of the usual
    // button box.
    Node* add_button = add(scene->root.get(), "PlaylistAdd", "TSpeedButton", {160, 50, 190, 80});
    add_button->enabled = false;
    play->hovered = true;
    const Pixels pixels = render(scene.get(), 0, 0, 200, 100);
    EXPECT_EQ(pixels.at(0, 0), 0u);  // rounded corner
    EXPECT_NE(pixels.at(50, 50) >> 24, 0u);
    EXPECT_NE(pixels.at(150, 20) >> 24, 0u);
    // The button spans 120 to 150 and 50 to 80, so this is next to its centre, where the icon lies
    // over the highlight.
    EXPECT_EQ(pixels.at(134, 65), 0xFFFFFFFFu);  // hovered icon in white
    EXPECT_EQ(pixels.at(121, 51) >> 24, 0u);     // highlight inset by s
    EXPECT_EQ(pixels.at(123, 53), 0x9A164B78u);  // hover highlight
    EXPECT_EQ(pixels.at(175, 65), 0xFF5B6064u);  // disabled icon colour
    EXPECT_EQ(pixels.at(163, 53), 0u);           // no highlight when disabled
}

TEST(ScenePainter, CheckBoxAndRadioButtonFallbacks) {
    auto scene = empty_scene(100, 40);
    Node* check = add(scene->root.get(), "Check", "TCheckBox", {0, 0, 50, 40});
    Node* radio = add(scene->root.get(), "Radio", "TRadioButton", {50, 0, 100, 40});
    Pixels pixels = render(scene.get(), 0, 0, 100, 40);
    EXPECT_EQ(pixels.at(0, 12), 0xFF606060u);  // box top at (40 - 16) / 2
    // The box is 16 wide, so (8, 20) is its middle. The radio button starts at x 50 and has its
    // middle at 58, and both are dark while unchecked.
    EXPECT_EQ(pixels.at(8, 20), 0xFF1A1A1Au);
    EXPECT_EQ(pixels.at(58, 20), 0xFF1A1A1Au);
    check->is_checked = radio->is_checked = true;
    pixels = render(scene.get(), 0, 0, 100, 40);
    EXPECT_EQ(pixels.at(58, 20), 0xFFDCDCDCu);  // inner ellipse
    bool tick = false;
    // The exact pixels of the tick depend on how the line is rounded, so this walks a band two
    // pixels high falling one row every two columns, from (3, 20) to (12, 25). One pixel of the
    // tick's colour is enough.
    for (int x = 3; x < 13; ++x) tick = tick || pixels.at(x, 20 + (x - 3) / 2) == 0xFFDCDCDCu ||
                                             pixels.at(x, 21 + (x - 3) / 2) == 0xFFDCDCDCu;
    EXPECT_TRUE(tick);
}

// One form of every kind, loaded and laid out like the player's forms.
const char kEveryKind[] = R"(object Form: TForm
  ClientHeight = 240
  ClientWidth = 320
  object Panel: TRectangle
    Fill.Color = xFF304050
    Position.X = 4
    Position.Y = 4
    Size.Width = 150
    Size.Height = 100
    object Caption: TLabel
      Text = 'Label'
      Size.Width = 80
      Size.Height = 20
    end
    object Note: TText
      Text = 'Text'
      Position.Y = 20
      Size.Width = 80
      Size.Height = 20
    end
    object Hidden: TRectangle
      Visible = False
      Fill.Color = xFFFF00FF
      Position.Y = 40
      Size.Width = 150
      Size.Height = 60
    end
  end
  object Layout1: TLayout
    Position.X = 160
    Size.Width = 160
    Size.Height = 240
    object Button1: TButton
      Text = 'OK'
      Size.Width = 70
      Size.Height = 22
    end
    object Speed1: TSpeedButton
      Text = 'Go'
      Position.X = 80
      Size.Width = 70
      Size.Height = 22
    end
    object Image1: TQXFMXButton
      Position.Y = 24
      Size.Width = 22
      Size.Height = 22
    end
    object Edit1: TEdit
      Text = 'Edit'
      Position.Y = 50
      Size.Width = 100
      Size.Height = 22
    end
    object Combo1: TComboBox
      Position.Y = 74
      Size.Width = 100
      Size.Height = 22
    end
    object Check1: TCheckBox
      Text = 'Check'
      Position.Y = 98
      Size.Width = 100
      Size.Height = 20
    end
    object Radio1: TRadioButton
      Text = 'Radio'
      Position.Y = 120
      Size.Width = 100
      Size.Height = 20
    end
    object Track1: TTrackBar
      Position.Y = 142
      Size.Width = 100
      Size.Height = 20
    end
    object Progress1: TProgressBar
      Position.Y = 164
      Size.Width = 100
      Size.Height = 10
    end
    object Spin1: TSpinBox
      Position.Y = 176
      Size.Width = 100
      Size.Height = 22
    end
    object Colour1: TColorPanel
      Position.X = 110
      Position.Y = 24
      Size.Width = 48
      Size.Height = 48
    end
  end
  object Group1: TGroupBox
    Text = 'Group'
    Position.X = 4
    Position.Y = 110
    Size.Width = 150
    Size.Height = 50
  end
  object Tabs1: TTabControl
    Position.X = 4
    Position.Y = 164
    Size.Width = 150
    Size.Height = 72
    object Tab1: TTabItem
      Text = 'One'
    end
    object Tab2: TTabItem
      Text = 'Two'
    end
  end
  object Grid1: TStringGrid
    Position.X = 230
    Position.Y = 180
    Size.Width = 80
    Size.Height = 50
    object Column1: TStringColumn
    end
  end
  object Callout1: TCalloutRectangle
    Fill.Color = xFF806040
    CalloutLength = 6
    CalloutWidth = 10
    Position.X = 270
    Position.Y = 100
    Size.Width = 40
    Size.Height = 30
  end
end
)";

// Loading shared by the two fixtures below. It does not derive from testing::Test, so that it can
// be joined with either kind of test base without bringing in a second one.
class EveryKindForm {
protected:
    // The text must be stored before the load, which finds it under the same path. The scene is
    // loaded at 320 x 240 and then laid out for the scaled viewport, 480 x 360 at 1.5. Called from
    // SetUp, a failed assertion here keeps the test body from running, so tests may use scene_
    // without a null check.
    void LoadAt(float scale) {
        services_.files[L"C:\\forms\\Every.fmx"] = kEveryKind;
        scene_ = load_scene(&services_, L"C:\\forms\\Every.fmx", "Form", 320, 240);
        ASSERT_NE(scene_, nullptr);
        ASSERT_TRUE(scene_->is_form);
        set_scene_viewport(scene_.get(), 320 * scale, 240 * scale, scale);
    }
    // Declared before scene_, so it is destroyed after the scene that was loaded through it.
    test_support::fmx::FakeServices services_;
    ScenePtr scene_;
};

class EveryKind : public testing::TestWithParam<float>, public EveryKindForm {
protected:
    void SetUp() override { LoadAt(GetParam()); }
};

// Fixed at scale 1, so the form is exactly as large as the 320 x 240 window it is compared in.
class WindowPaint : public testing::Test, public EveryKindForm {
protected:
    void SetUp() override { LoadAt(1); }
};

TEST_P(EveryKind, PaintsEveryKindOpaqueAndScaled) {
    const float s = GetParam();
    const auto width = static_cast<uint32_t>(320 * s);
    const auto height = static_cast<uint32_t>(240 * s);
    const Pixels pixels = render(scene_.get(), 0, 0, width, height);
    ASSERT_EQ(pixels.bytes.size(), size_t{width} * height * 4);
    // Every pixel of a form is painted (without the atlas the sheen is
    // blended onto the plain grey background, which GDI left at alpha 0),
    // but where the colour panel's square is black.
    const Rect colour = ui::fmx::detail::find_node(scene_->root.get(), "Colour1")->bounds;
    // Samples every seventh pixel both ways, which at scale 1 makes 46 x 35 points. The colour
    // panel's bounds are already in scaled pixels, so they can be compared with x and y directly.
    for (uint32_t y = 0; y < height; y += 7) {
        for (uint32_t x = 0; x < width; x += 7) {
            if (x >= colour.left && x < colour.right && y >= colour.top && y < colour.bottom) continue;
            ASSERT_NE(pixels.at(x, y) >> 24, 0u) << x << "," << y;
        }
    }
    const Node* panel = ui::fmx::detail::find_node(scene_->root.get(), "Panel");
    // This point lies 100 across and 70 down in the panel, inside the hidden child, which covers
    // rows 40 to 100. If that were painted, its own colour would show.
    EXPECT_EQ(pixels.at(static_cast<int>(panel->bounds.left) + 100 * s, static_cast<int>(panel->bounds.top) + 70 * s),
              0xFF304050u);  // the hidden child is not drawn
    const Node* callout = ui::fmx::detail::find_node(scene_->root.get(), "Callout1");
    // The layout must have scaled the position: 270 becomes 405 at 1.5. Half a pixel is allowed
    // for rounding.
    EXPECT_NEAR(callout->bounds.left, 270 * s, 0.5);
    const Node* edit = ui::fmx::detail::find_node(scene_->root.get(), "Edit1");
    // Painting may change an edit's caret bookkeeping. The caret may stand after the last
    // character but not beyond it.
    EXPECT_LE(edit->caret_pos, edit->text.size());
}

INSTANTIATE_TEST_SUITE_P(Scales, EveryKind, testing::Values(1.0f, 1.5f));

LRESULT CALLBACK plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(WindowPaint, EqualsThePixelBuffer) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = plain_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ScenePainterTest";
    RegisterClassW(&window_class);
    // A popup has no border or title, so its client area is exactly 320 x 240. It is topmost and
    // visible because its pixels are read back from the window itself.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"ScenePainterTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                                  nullptr, nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);
    // Messages already waiting are handled before the scene is painted, so their default handling
    // cannot draw over it later.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);

    HDC window_dc = GetDC(window);
    ui::fmx::windows::paint_scene(scene_.get(), window_dc);
    // The drawing must have reached the window before it is copied.
    GdiFlush();
    ui::fmx::windows::test::Canvas copy(320, 240);
    ASSERT_TRUE(copy.ok());
    // The copy has to be taken while the window and its device context still exist; both are given
    // up just below.
    BitBlt(copy.dc(), 0, 0, 320, 240, window_dc, 0, 0, SRCCOPY);
    copy.dump("scene_window");
    ReleaseDC(window, window_dc);
    DestroyWindow(window);

    const Pixels pixels = render(scene_.get(), 0, 0, 320, 240);
    int differing = 0;
    for (int y = 0; y < 240; ++y) {
        // A window has no alpha to compare, so the buffer's is masked off. Black that stayed
        // transparent in the buffer then equals black in the window. Each differing pixel adds
        // one, and the total is checked once at the end.
        for (int x = 0; x < 320; ++x) differing += copy.rgb(x, y) != (pixels.at(x, y) & 0xFFFFFF);
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
