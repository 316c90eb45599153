/*
 * Computes pixel rectangles top down: layout_node places a node in the content rectangle it is
 * given, then hands its children either a tab page or the space their siblings have left.
 * set_scene_viewport drives this, and it must spread the scale first because every design value is
 * multiplied by the node's own scale. A layout is repeated only when the viewport, the scale or
 * the scene's layout generation has changed. The seek thumb is placed last, since it overrides the
 * rectangle that layout gave it.
 */
#include "ui/fmx/layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui::fmx {

namespace {

using detail::Node;

// Design value to pixels by the node's own scale.
float scaled(const Node& node, float value) { return node.scale > 0 ? value * node.scale : value; }

// std::round rounds halves away from zero: 0.5 -> 1, -0.5 -> -1.
Rect rounded(float left, float top, float right, float bottom) {
    return {std::round(left), std::round(top), std::round(right), std::round(bottom)};
}

// Covers the whole tree, including pages of unselected tabs that layout does not visit.
void spread_scale(Node& node, float scale) {
    node.scale = scale;
    for (const auto& child : node.children) spread_scale(*child, scale);
}

struct Span {
    float start;
    float end;
};

// One axis of an anchored node inside [low, high]: both anchors stretch it,
// the far anchor alone keeps the far distance, otherwise the near one counts.
Span anchored_span(bool near_anchor, bool far_anchor, float low, float high, float near, float far, float size) {
    // With both anchors the size is ignored: low 0, high 300, near 10 and far 90 give 10 to 210.
    // With the far one alone, size 20 and far 30 give 250 to 270.
    if (near_anchor && far_anchor) return {low + near, high - far};
    if (far_anchor) return {high - far - size, high - far};
    return {low + near, low + near + size};
}

Rect aligned_rect(const Node& node, const Rect& content) {
    const float L = content.left;
    const float T = content.top;
    const float R = content.right;
    const float B = content.bottom;
    const float W = R - L;
    const float H = B - T;
    const float x = scaled(node, node.position.x);
    const float y = scaled(node, node.position.y);
    const float w = scaled(node, node.size.width);
    const float h = scaled(node, node.size.height);
    const float ml = scaled(node, node.margins.left);
    const float mt = scaled(node, node.margins.top);
    const float mr = scaled(node, node.margins.right);
    const float mb = scaled(node, node.margins.bottom);

    // Top, Bottom, Left and Right take only their thickness from the size; the other axis spans
    // the content less the margins.
    switch (node.align) {
    case Align::Top: {
        const float top = T + mt;
        return {L + ml, top, R - mr, top + h};
    }
    case Align::Bottom: {
        const float bottom = B - mb;
        return {L + ml, bottom - h, R - mr, bottom};
    }
    case Align::Left: {
        const float left = L + ml;
        return {left, T + mt, left + w, B - mb};
    }
    case Align::Right: {
        const float right = R - mr;
        return {right - w, T + mt, right, B - mb};
    }
    case Align::Client:
        return {L + ml, T + mt, R - mr, B - mb};
    case Align::HorzCenter: {
        // Keeps the design offset from the parent's centre.
        const float pw = scaled(node, node.anchor_parent_size.x);
        // The first part centres the node, the second adds how far it was off centre in the
        // design. With design parent width 200, x 85 and w 50 that is 85 - 75 = 10, so in a
        // content width of 400 the left edge is 175 + 10 = 185.
        const float left = L + (W - w) / 2 + (x - (pw - w) / 2);
        // A top margin other than 0 replaces Y instead of adding to it.
        const float top = node.margins.top != 0 ? T + mt : T + y;
        return {left, top, left + w, top + h};
    }
    case Align::Scale: {
        // The parent's design box scaled uniformly to fit, centred.
        const float pw = scaled(node, node.anchor_parent_size.x);
        const float ph = scaled(node, node.anchor_parent_size.y);
        // A parent design size that is not above 0 falls back to the content size, which makes
        // that axis's factor 1.
        const float box_w = pw > 0 ? pw : W;
        const float box_h = ph > 0 ? ph : H;
        // The smaller factor wins so that the box fits both ways: a 200 x 100 box in 400 x 100
        // gives min(1, 2) = 1 and leaves 100 free on each side.
        const float k = std::min(box_h > 0 ? H / box_h : 1.0f, box_w > 0 ? W / box_w : 1.0f);
        const float left = L + (W - box_w * k) / 2 + x * k;
        const float top = T + (H - box_h * k) / 2 + y * k;
        return {left, top, left + w * k, top + h * k};
    }
    case Align::None:
    default:
        break;
    }

    // Anchors: Position is not read, the recorded distances take its place.
    const Span x_span = anchored_span((node.anchors & akLeft) != 0, (node.anchors & akRight) != 0, L, R,
                                      scaled(node, node.anchor_near.x), scaled(node, node.anchor_far.x), w);
    const Span y_span = anchored_span((node.anchors & akTop) != 0, (node.anchors & akBottom) != 0, T, B,
                                      scaled(node, node.anchor_near.y), scaled(node, node.anchor_far.y), h);
    return {x_span.start, y_span.start, x_span.end, y_span.end};
}

void layout_tab_control(Node& control) {
    const Rect& box = control.bounds;
    // The header strip is as tall as the tallest tab item, but at least 24 design units.
    float header = control.scale > 0 ? 24 * control.scale : 24;
    for (const auto& child : control.children) {
        if (child->kind == NodeKind::TabItem) header = std::max(header, scaled(*child, child->size.height));
    }
    const Rect page{box.left, std::round(box.top + header), box.right, box.bottom};

    float x = box.left;
    for (const auto& child : control.children) {
        if (child->kind != NodeKind::TabItem) continue;
        const float width = std::max(scaled(*child, child->size.width), 1.0f);
        child->bounds = rounded(x, box.top, x + width, box.top + header);
        // The next header starts at the rounded right edge of this one, so rounding leaves neither
        // a gap nor an overlap between them.
        x = child->bounds.right;
    }
    // Each child of a selected page sees the whole page; children of other
    // pages and non-tab children keep their old rectangles.
    for (const auto& item : control.children) {
        if (item->kind != NodeKind::TabItem || !item->is_selected) continue;
        for (const auto& child : item->children) detail::layout_node(child.get(), page);
    }
}

// Placement order of stacked children: the Align groups Top, Bottom, Left,
// Right, Client, HorzCenter, Scale, then None in file order.
int align_group(Align align) {
    switch (align) {
    case Align::Top: return 0;
    case Align::Bottom: return 1;
    case Align::Left: return 2;
    case Align::Right: return 3;
    case Align::Client: return 4;
    case Align::HorzCenter: return 5;
    case Align::Scale: return 6;
    default: return 7;
    }
}

struct StackEntry {
    Node* node;
    int group;
    float key;  // design Y for Top and Bottom, X otherwise; negated where the group runs descending
};

void layout_stacked_children(Node& node) {
    std::vector<StackEntry> order;
    order.reserve(node.children.size());
    for (const auto& child : node.children) {
        const int group = align_group(child->align);
        const bool by_y = child->align == Align::Top || child->align == Align::Bottom;
        float key = by_y ? child->position.y : child->position.x;
        if (std::isnan(key)) key = 0;  // keeps the ordering strict
        // Bottom and Right run descending because the child nearest the far edge must be placed
        // first: Y 90 takes the bottom edge before Y 10.
        if (child->align == Align::Bottom || child->align == Align::Right) key = -key;
        // Equal keys leave the order of this group to the stable sort, which keeps file order.
        if (group == 7) key = 0;
        order.push_back({child.get(), group, key});
    }
    std::stable_sort(order.begin(), order.end(), [](const StackEntry& a, const StackEntry& b) {
        return a.group != b.group ? a.group < b.group : a.key < b.key;
    });

    Rect remaining = node.bounds;
    for (const StackEntry& entry : order) {
        Node& child = *entry.node;
        // Each child is placed in what the earlier ones left, so its bounds must be final before
        // the remainder shrinks.
        detail::layout_node(&child, remaining);
        switch (child.align) {
        // aligned_rect has already applied the margin on the docked side; the opposite one is
        // taken off here, so the next sibling keeps that distance.
        case Align::Top: remaining.top = child.bounds.bottom + scaled(child, child.margins.bottom); break;
        case Align::Bottom: remaining.bottom = child.bounds.top - scaled(child, child.margins.top); break;
        case Align::Left: remaining.left = child.bounds.right + scaled(child, child.margins.right); break;
        case Align::Right: remaining.right = child.bounds.left - scaled(child, child.margins.left); break;
        // Later children, a second Client one included, are placed inside this child's rectangle,
        // margins already removed.
        case Align::Client: remaining = child.bounds; break;
        default: break;
        }
    }
}

void widen(Rect& total, const Rect& rect) {
    total.left = std::min(total.left, rect.left);
    total.top = std::min(total.top, rect.top);
    total.right = std::max(total.right, rect.right);
    total.bottom = std::max(total.bottom, rect.bottom);
}

}  // namespace

namespace detail {

void layout_node(Node* node, const Rect& content) {
    if (node == nullptr) return;
    const Rect rect = aligned_rect(*node, content);
    // Each edge is rounded by itself, so a width can differ by a pixel from the rounded design
    // width. Children are then laid out from the rounded rectangle.
    node->bounds = rounded(rect.left, rect.top, rect.right, rect.bottom);
    if (node->kind == NodeKind::TabControl) {
        layout_tab_control(*node);
    } else if (!node->children.empty()) {
        layout_stacked_children(*node);
    }
}

void place_seek_thumb(Scene& scene) {
    const Node* slider = find_node(scene.root.get(), "SliderPos");
    Node* thumb = find_node(scene.root.get(), "Thumb");
    if (slider == nullptr || thumb == nullptr) return;
    const float thumb_width = thumb->bounds.right - thumb->bounds.left;
    const auto offset =
        static_cast<float>(scene.seek_fraction * static_cast<double>(slider->bounds.right - slider->bounds.left));
    // Computed from the slider's edge and not from the thumb's last place, so repeated calls do
    // not add up. For a slider from 100 to 300, fraction 1 and a thumb 10 wide, the left edge is
    // 100 + 200 - 5 = 295.
    thumb->bounds.left = slider->bounds.left + offset - thumb_width / 2;
    thumb->bounds.right = thumb->bounds.left + thumb_width;
}

}  // namespace detail

void set_scene_viewport(Scene* scene, float width, float height, float scale) {
    if (scene == nullptr || !scene->root) return;
    if (!(scale > 0)) scale = 1;  // NaN fails the test too
    if (scene->laid_out && scene->laid_out_generation == scene->layout_generation && scene->viewport_width == width &&
        scene->viewport_height == height && scene->scale == scale) {
        // The seek fraction is not part of the test above, so the thumb is placed even when the
        // layout is skipped.
        detail::place_seek_thumb(*scene);
        return;
    }
    scene->viewport_width = width;
    scene->viewport_height = height;
    scene->scale = scale;
    Node& root = *scene->root;
    spread_scale(root, scene->scale);

    const Rect viewport{0, 0, width, height};
    if (root.size.width <= 0 || root.size.height <= 0) {
        // A sizeless root is the viewport itself, and each child sees all of it.
        root.bounds = viewport;
        for (const auto& child : root.children) detail::layout_node(child.get(), viewport);
    } else {
        detail::layout_node(&root, viewport);
    }
    scene->laid_out = true;
    // Remembers which generation these rectangles belong to; a later change of layout_generation
    // makes the next call lay out again.
    scene->laid_out_generation = scene->layout_generation;
    detail::place_seek_thumb(*scene);
}

float get_scene_scale(const Scene* scene) {
    if (scene == nullptr || !(scene->scale > 0)) return 1;
    return scene->scale;
}

bool get_scene_bounds(const Scene* scene, float* left, float* top, float* right, float* bottom) {
    if (scene == nullptr || !scene->root) return false;
    Rect total;
    bool any = false;
    // The lambda receives itself as an argument because it cannot name itself in its own body.
    const auto walk = [&total, &any](const auto& self, const Node& node) -> void {
        if (!node.visible) return;
        // The first visible node sets the union outright; starting from an empty rectangle would
        // wrongly draw the origin into it.
        if (any) {
            widen(total, node.bounds);
        } else {
            total = node.bounds;
            any = true;
        }
        for (const auto& child : node.children) self(self, *child);
    };
    walk(walk, *scene->root);
    if (!any) return false;
    if (left) *left = total.left;
    if (top) *top = total.top;
    if (right) *right = total.right;
    if (bottom) *bottom = total.bottom;
    return true;
}

}  // namespace ui::fmx
