// The scene painter with the atlases: which skin region each control and
// state draws. Region centres are flat, so one pixel tells the region.

#include "ui/fmx/windows/scene_painter.h"

#include "test_support/fmx/paint_test_canvas.h"
#include "ui/fmx/windows/skin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ui::fmx;
using namespace ui::fmx::windows;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::detail::Node;

using ui::fmx::windows::test::widget_atlas_centre;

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

Node* add_root_child(Scene& scene, const char* name, const char* class_name) {
    auto node = ui::fmx::detail::make_node(name, class_name);
    node->bounds = scene.root->bounds;
    node->parent = scene.root.get();
    scene.root->children.push_back(std::move(node));
    return scene.root->children.back().get();
}

TEST(SkinnedScenePainter, ButtonRegionByState) {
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

}  // namespace
