// The scene painter with the atlases: which skin region each control and
// state draws. Region centres are flat, so one pixel tells the region.

#include "ui/fmx/windows/scene_painter.h"

#include "test_support/fmx/paint_test_canvas.h"
#include "ui/fmx/windows/skin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ui::fmx;
using namespace ui::fmx::windows;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::detail::Node;

using ui::fmx::windows::test::widget_atlas_centre;

// Checks which atlas region the painter picks for a control and its state, and that repeated
// renders keep their pixels. Each small test builds a scene by hand, renders it through the pixel
// buffer and compares single pixels with the centre of the expected region. Because regions are
// flat in the middle, one pixel at half width and half height is enough: for 120 x 60 that is (60,
// 30), byte 30 * 480 + 60 * 4. The last test compares whole pictures, against each other and
// against a direct paint into a device context.
uint32_t centre_pixel(Node* (*build)(Scene&), int width, int height) {
    Scene scene;
    scene.root = ui::fmx::detail::make_node("Root", "TLayout");
    scene.root->bounds = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    build(scene);
    std::vector<uint8_t> pixels;
    int32_t stride = 0;
    render_scene_to_pixels(&scene, 0, 0, width, height, &pixels, &stride);
    uint32_t value = 0;
    std::memcpy(&value, pixels.data() + static_cast<size_t>(height / 2) * stride + (width / 2) * 4, 4);
    return value;
}

// The node takes the root's bounds, so it fills the picture and the sampled centre is the centre
// of its region. The root must exist first; it owns the node, and the returned pointer lasts only
// while the node stays among the root's children.
Node* add_root_child(Scene& scene, const char* name, const char* class_name) {
    auto node = ui::fmx::detail::make_node(name, class_name);
    node->bounds = scene.root->bounds;
    node->parent = scene.root.get();
    scene.root->children.push_back(std::move(node));
    return scene.root->children.back().get();
}

TEST(SkinnedScenePainter, ButtonRegionByState) {
    // With no valid atlas there is no region to compare with, so the test stops here.
    ASSERT_TRUE(is_valid(wd::widget_atlas()));
    const uint32_t normal = centre_pixel([](Scene& s) { return add_root_child(s, "B", "TButton"); }, 120, 60);
    const uint32_t hovered = centre_pixel(
        [](Scene& s) {
            Node* b = add_root_child(s, "B", "TButton");
            b->hovered = true;
            return b;
        },
        120, 60);
    const uint32_t pressed = centre_pixel(
        [](Scene& s) {
            // The pressed region is asked of the other button class, which also holds TSpeedButton
            // to the same atlas entries as TButton.
            Node* b = add_root_child(s, "B", "TSpeedButton");
            b->hovered = true;
            b->captured = true;
            return b;
        },
        120, 60);
    EXPECT_EQ(normal, widget_atlas_centre(skin::button_normal.source));
    EXPECT_EQ(hovered, widget_atlas_centre(skin::button_hovered.source));
    EXPECT_EQ(pressed, widget_atlas_centre(skin::button_pressed.source));
}

TEST(SkinnedScenePainter, TabControlFrameAndHeaders) {
    Scene scene;
    scene.root = ui::fmx::detail::make_node("Root", "TLayout");
    scene.root->bounds = {0, 0, 300, 200};
    Node* tabs = add_root_child(scene, "Tabs", "TTabControl");
    for (int i = 0; i < 2; ++i) {
        auto item = ui::fmx::detail::make_node(i ? "Second" : "First", "TTabItem");
        // The headers span x 0 to 100 and 100 to 200, both 60 high, so (50, 30) and (150, 30) are
        // their centres and (200, 140) lies in the frame below them.
        item->bounds = {i * 100.0f, 0, i * 100.0f + 100, 60};
        item->is_selected = i == 1;
        item->parent = tabs;
        tabs->children.push_back(std::move(item));
    }
    std::vector<uint8_t> pixels;
    int32_t stride = 0;
    render_scene_to_pixels(&scene, 0, 0, 300, 200, &pixels, &stride);
    auto at = [&](int x, int y) {
        uint32_t value = 0;
        std::memcpy(&value, pixels.data() + static_cast<size_t>(y) * stride + x * 4, 4);
        return value;
    };
    EXPECT_EQ(at(200, 140), widget_atlas_centre(skin::tab_control_frame.source));
    EXPECT_EQ(at(50, 30), widget_atlas_centre(skin::tab_normal.source));
    EXPECT_EQ(at(150, 30), widget_atlas_centre(skin::tab_selected.source));
}

// A skinned form of stretched skin cells gives the same pixels on every
// render (cells stretched at first, copied once kept), in a region at an
// offset, after a render at another scale, and as painted where neither the
// background copy nor the sheen in place applies (an advanced graphics mode).
TEST(SkinnedScenePainter, RepeatedRendersAndRegionsKeepTheirPixels) {
    constexpr int kWidth = 331;
    constexpr int kHeight = 213;
    Scene scene;
    scene.is_form = true;
    scene.root = ui::fmx::detail::make_node("Form", "TForm");
    scene.root->bounds = {0, 0, kWidth, kHeight};
    const char* kinds[] = {"TButton", "TProgressBar", "TTrackBar", "TCheckBox"};
    // Nodes i and i + 4 share a class but differ in height, 31 against 24.5, so one region is
    // stretched to two sizes. The fractional origins put edges between pixels. Node 5, the hovered
    // one, starts at (167.5, 105.25).
    for (int i = 0; i < 8; ++i) {
        Node* node = add_root_child(scene, "C", kinds[i % 4]);
        const float x = 7.5f + static_cast<float>(i % 2) * 160;
        const float y = 9.25f + static_cast<float>(i / 2) * 48;
        node->bounds = {x, y, x + 141.5f, y + (i < 4 ? 31.0f : 24.5f)};
        node->value = 40;
        node->hovered = i == 5;
    }
    auto render = [&](int x, int y, int width, int height) {
        std::vector<uint8_t> pixels;
        int32_t stride = 0;
        render_scene_to_pixels(&scene, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height), &pixels,
                               &stride);
        EXPECT_EQ(stride, width * 4);
        return pixels;
    };
    const std::vector<uint8_t> first = render(0, 0, kWidth, kHeight);
    ASSERT_EQ(first.size(), size_t{kWidth} * kHeight * 4);
    EXPECT_EQ(render(0, 0, kWidth, kHeight), first);
    EXPECT_EQ(render(0, 0, kWidth, kHeight), first);

    // A region equals the matching part of the whole.
    const std::vector<uint8_t> region = render(45, 30, 200, 150);
    // The strides differ, 800 bytes against 1324, so rows are compared one at a time. Row 0 of the
    // region starts at byte (30 * 331 + 45) * 4 = 39900 of the whole.
    for (int row = 0; row < 150; ++row) {
        ASSERT_EQ(std::memcmp(region.data() + row * 200 * 4, first.data() + ((row + 30) * kWidth + 45) * 4, 200 * 4), 0)
            << row;
    }

    // Only the scale changes, the bounds stay. Going back to 1 must give the first picture again,
    // so nothing kept from scale 1.5 may leak into it.
    scene.scale = 1.5f;
    EXPECT_NE(render(0, 0, kWidth, kHeight), first);
    scene.scale = 1;
    EXPECT_EQ(render(0, 0, kWidth, kHeight), first);

    const wd::DibSurface surface(nullptr, kWidth, kHeight);
    ASSERT_TRUE(surface.ok());
    SetGraphicsMode(surface.dc(), GM_ADVANCED);
    paint_scene(&scene, surface.dc());
    // GDI may batch its calls, so they must be flushed before the surface's memory is read
    // directly.
    GdiFlush();
    for (int i = 0; i < kWidth * kHeight; ++i) {
        uint32_t slow = surface.pixels()[i];
        // Plain GDI drawing leaves alpha 0. A coloured pixel is raised to opaque as in the pixel
        // buffer, 0x00404040 to 0xFF404040, while a zero pixel stays clear.
        if ((slow >> 24) == 0 && (slow & 0xFFFFFF) != 0) slow |= 0xFF000000;
        uint32_t fast = 0;
        std::memcpy(&fast, first.data() + static_cast<size_t>(i) * 4, 4);
        ASSERT_EQ(fast, slow) << i % kWidth << "," << i / kWidth;
    }

    // A panel of the same size after the form starts from clear pixels.
    scene.is_form = false;
    // With no children and no form parts nothing is drawn, so a byte other than zero could only be
    // left over from an earlier render.
    scene.root->children.clear();
    const std::vector<uint8_t> panel = render(0, 0, kWidth, kHeight);
    EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](uint8_t byte) { return byte == 0; }));
}

}  // namespace
