/*
 * Finds the node under a point by walking the tree depth first. hit_test_node and hit_children
 * call each other, so a node is tested only after its whole subtree has missed, and its own area
 * then comes from drag_area_hit. Tab controls leave this path for hit_tab_control, which limits
 * the search to headers and one page. The tree is only read, and the rectangles must already have
 * been laid out.
 */
#include "ui/fmx/hit_test.h"

#include <algorithm>

namespace ui::fmx::detail {

namespace {

float scale_of(const Node& node) { return node.scale > 0 ? node.scale : 1; }

// Half the thumb of a track bar or colour panel.
float half_thumb(const Node& node) { return std::max(12 * scale_of(node), 12.0f) / 2; }

bool hittable(const Node& node) { return node.hit_test && node.enabled; }

Node* hit_children(Node& node, float x, float y) {
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
        if (Node* hit = hit_test_node(child->get(), x, y)) return hit;
    }
    return nullptr;
}

// Headers are tried before the page. An item's own rectangle covers just its header, so for the
// page only the item's children are searched.
Node* hit_tab_control(Node& control, float x, float y) {
    if (!rect_contains(control.bounds, x, y)) return nullptr;
    Node* first_item = nullptr;
    Node* selected = nullptr;
    for (const auto& child : control.children) {
        if (child->kind != NodeKind::TabItem) continue;
        if (first_item == nullptr) first_item = child.get();
        if (selected == nullptr && child->is_selected) selected = child.get();
    }
    for (auto child = control.children.rbegin(); child != control.children.rend(); ++child) {
        const Node& item = **child;
        if (item.kind == NodeKind::TabItem && item.visible && rect_contains(item.bounds, x, y) && hittable(item)) {
            return child->get();
        }
    }
    if (Node* page = selected != nullptr ? selected : first_item) {
        if (Node* hit = hit_children(*page, x, y)) return hit;
    }
    return hittable(control) ? &control : nullptr;
}

}  // namespace

bool rect_contains(const Rect& rect, float x, float y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

Node* hit_test_node(Node* node, float x, float y) {
    if (node == nullptr || !node->visible) return nullptr;
    if (node->kind == NodeKind::TabControl) return hit_tab_control(*node, x, y);
    if (Node* hit = hit_children(*node, x, y)) return hit;
    return hittable(*node) && drag_area_hit(*node, x, y) ? node : nullptr;
}

bool drag_area_hit(const Node& node, float x, float y) {
    if (node.kind == NodeKind::ColorPanel) {
        return rect_contains(node.bounds, x, y) || color_panel_in_hue_bar(node, x, y);
    }
    // A miss on the thumb falls through to the slider's own test below; the thumb can stick out
    // past either end of the slider.
    if (node.name == "SliderPos") {
        for (const auto& child : node.children) {
            if (child->name == "Thumb" && child->visible && rect_contains(child->bounds, x, y)) return true;
        }
    }
    if (node.kind == NodeKind::TrackBar) return rect_contains(track_hit_rect(node), x, y);
    return rect_contains(node.bounds, x, y);
}

// At scale 1 half a thumb is 6, so a horizontal track from y 10 to 14 answers from 6 to 18.
Rect track_hit_rect(const Node& node) {
    const Rect& r = node.bounds;
    const float hs = half_thumb(node);
    if (node.vertical) {
        const float cx = (r.left + r.right) / 2;
        return {std::min(cx - hs, r.left), r.top - hs, std::max(cx + hs, r.right), r.bottom + hs};
    }
    const float cy = (r.top + r.bottom) / 2;
    return {r.left - hs, std::min(cy - hs, r.top), r.right + hs, std::max(cy + hs, r.bottom)};
}

bool color_panel_in_hue_bar(const Node& node, float x, float y) {
    const Rect& r = node.bounds;
    const float bar_width = std::max(15 * scale_of(node), 12.0f);
    // A panel narrower than the bar is all bar: with width 8 and bar width 15, min gives 8 and the
    // bar starts at the left edge.
    const float bar_left = std::max(r.left, r.right - std::min(bar_width, r.right - r.left));
    const float m = half_thumb(node);
    return x >= bar_left && x < r.right && y >= r.top - m && y < r.bottom + m;
}

}  // namespace ui::fmx::detail
