/*
 * Turns mouse input into changes of scene nodes and at most one InputEvent per call. A press
 * captures the node under the point, or the edit, combo or spin box around it, and later moves and
 * the release act on that captured node even when the pointer has left it. Sliders and colour
 * panels follow the pointer from the press on, while clicks, toggles and spin steps wait for the
 * release. Hover, focus and capture are raw pointers in the scene, with flags in the nodes that
 * have to agree with them. Positions are worked out from each node's bounds and scale at the time
 * of the call, so the layout must be current.
 */
#include "ui/fmx/mouse_input.h"

#include "ui/fmx/hit_test.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/node_access.h"
#include "ui/fmx/services.h"
#include "ui/fmx/text_editing.h"

#include <algorithm>
#include <cmath>

namespace ui::fmx {

namespace {

using detail::Node;

// This node is recognised by its name and not by its kind, and the handlers test for it before
// they look at most kinds.
constexpr std::string_view kSeekSlider = "SliderPos";

// A scale of zero, a negative one or NaN counts as 1, so that the sizes derived from it do not
// collapse.
float scale_of(const Node& node) { return node.scale > 0 ? node.scale : 1; }

// The public functions below test this first, so the helpers can take a reference and rely on a
// root being there.
bool usable(const Scene* scene) { return scene != nullptr && scene->root != nullptr; }

bool is_button(const Node& node) {
    return node.kind == NodeKind::QXFMXButton || node.kind == NodeKind::Button || node.kind == NodeKind::SpeedButton;
}

// These kinds receive the focus on a press. A press on one of their inner parts is moved up to
// them.
bool takes_keys(const Node& node) {
    return node.kind == NodeKind::Edit || node.kind == NodeKind::ComboBox || node.kind == NodeKind::SpinBox;
}

Node* hit(Scene& scene, float x, float y) { return detail::hit_test_node(scene.root.get(), x, y); }

// The edit box a point of it or of its inner parts belongs to: the walk up
// stops at a combo or spin box, which own their inner parts too.
Node* owning_edit(Node* node) {
    for (; node != nullptr; node = node->parent) {
        if (node->kind == NodeKind::Edit) return node;
        if (node->kind == NodeKind::ComboBox || node->kind == NodeKind::SpinBox) return nullptr;
    }
    return nullptr;
}

Node* nearest_of_kind(Node* node, NodeKind kind) {
    for (; node != nullptr; node = node->parent) {
        if (node->kind == kind) return node;
    }
    return nullptr;
}

// The stored pointer is dereferenced here to clear the old flag, so a node that goes away must be
// taken out of the scene first.
void set_hover(Scene& scene, Node* node) {
    if (scene.hovered == node) return;
    if (scene.hovered != nullptr) scene.hovered->hovered = false;
    scene.hovered = node;
    if (node != nullptr) node->hovered = true;
}

void set_focus(Scene& scene, Node* node) {
    // Pressing inside the box that already has the focus leaves caret_time alone; it restarts only
    // when the focus moves.
    if (scene.focused == node) return;
    if (scene.focused != nullptr) scene.focused->focused = false;
    scene.focused = node;
    if (node != nullptr) {
        node->focused = true;
        node->caret_time = scene.services != nullptr ? scene.services->tick_count() : 0;
    }
}

// Clears the scene's side only. The captured flag of a button or grid is cleared by release,
// on_mouse_move or release_mouse_capture.
void drop_capture(Scene& scene) {
    scene.captured = nullptr;
    scene.color_bar_drag = false;
    scene.grid_scroll_drag = false;
}

InputEvent seek_to(Scene& scene, const Node& slider, float x) {
    const float width = slider.bounds.right - slider.bounds.left;
    double fraction = 0;
    // A slider from 100 to 300 pressed at 150 gives 50 / 200 = 0.25. Positions beyond the ends
    // give 0 or 1, and a slider without width stays at 0.
    if (width > 0) fraction = std::clamp(static_cast<double>(x - slider.bounds.left) / width, 0.0, 1.0);
    // Must be stored before the thumb is placed, since place_seek_thumb gets nothing but the scene
    // to read it from.
    scene.seek_fraction = fraction;
    detail::place_seek_thumb(scene);
    InputEvent event;
    event.kind = InputEvent::SeekChanged;
    event.name = std::string(kSeekSlider);
    event.value = fraction;
    return event;
}

// A StaysPressed button steps off -> pressed -> pressed-2 -> off; the
// second pressed state needs an ImageDown2 picture to show.
void press_button(Node& button) {
    button.captured = true;
    // An ordinary button looks pressed only while it is held. The branches below keep their state
    // after the release.
    if (!button.stays_pressed) {
        button.is_pressed = true;
        button.is_pressed2 = false;
    } else if (!button.is_pressed) {
        button.is_pressed = true;
    } else if (!button.is_pressed2 && is_valid(button.bitmaps[kImageDown2])) {
        button.is_pressed2 = true;
    } else {
        // Reached from the second pressed state, or from the first when there is no picture for a
        // second: such a button just goes on and off.
        button.is_pressed = false;
        button.is_pressed2 = false;
    }
}

InputEvent click_when(bool inside, const Node& node) { return inside ? detail::make_click_event(node) : InputEvent{}; }

// The scene has already dropped its capture when this runs, so the two drag flags come in as
// copies made before that.
InputEvent release(Scene& scene, Node& node, bool bar_drag, bool scroll_drag, float x, float y) {
    const bool inside = detail::rect_contains(node.bounds, x, y);
    switch (node.kind) {
    case NodeKind::Rectangle:
    case NodeKind::CalloutRectangle:
        // A rectangle acts as clickable only when it shows the hand cursor.
        return node.cursor_hand ? click_when(inside, node) : InputEvent{};
    case NodeKind::Label:
    case NodeKind::Text:
        return click_when(inside, node);
    case NodeKind::ComboBox:
        // A combo box without items asks for no popup.
        return inside && !node.items.empty() ? detail::make_popup_event(detail::combo_popup_name(node)) : InputEvent{};
    case NodeKind::TabItem:
        if (inside) detail::select_tab_item(scene, node);
        return {};
    case NodeKind::CheckBox:
        if (inside) node.is_checked = !node.is_checked;
        return click_when(inside, node);
    case NodeKind::RadioButton:
        if (inside) detail::check_radio_button(node);
        return click_when(inside, node);
    case NodeKind::TrackBar:
        // A release away from the track keeps the value of the last drag step. The event is sent
        // in either case, so the final value is reported.
        if (detail::rect_contains(detail::track_hit_rect(node), x, y)) node.value = detail::track_value_at(node, x, y);
        return detail::make_value_event(node);
    case NodeKind::ColorPanel:
        if (bar_drag || detail::drag_area_hit(node, x, y)) detail::color_panel_pick(node, bar_drag, x, y);
        return detail::make_value_event(node);
    case NodeKind::SpinBox: {
        const int32_t step = node.spin_step;
        // Cleared before the early return, so a cancelled press leaves no step behind.
        node.spin_step = 0;
        // The release has to be on the same half as the press: pressing the left one and letting
        // go on the right one changes nothing.
        if (step == 0 || detail::spin_half_at(node, x, y) != step) return {};
        node.value += step * node.frequency;
        // With value 9, frequency 5 and maximum 10 a step up gives 14 and is cut to 10. Unlike
        // std::clamp, these comparisons are also defined when min is above max.
        if (node.value < node.min) {
            node.value = node.min;
        } else if (node.value > node.max) {
            node.value = node.max;
        }
        return detail::make_value_event(node);
    }
    case NodeKind::StringGrid: {
        node.captured = false;
        // Ending a drag of the scroll bar must not select the row the pointer happens to be over.
        if (scroll_drag) return {};
        const int32_t row = detail::grid_row_at(node, x, y);
        if (row < 0) return {};
        node.row = row;
        InputEvent event = detail::make_click_event(node);
        event.value = row;
        event.index = detail::grid_column_at(node, x, y);
        return event;
    }
    case NodeKind::QXFMXButton:
    case NodeKind::Button:
    case NodeKind::SpeedButton:
        node.captured = false;
        // An ordinary button pops up on any release. One that stays pressed keeps its new state
        // only if the release is inside; outside it goes to off, whatever state it had before the
        // press.
        if (!inside || !node.stays_pressed) {
            node.is_pressed = false;
            node.is_pressed2 = false;
        }
        if (!inside) return {};
        return node.popup_menu.empty() ? detail::make_click_event(node) : detail::make_popup_event(node.popup_menu);
    default:
        return {};
    }
}

// String grid geometry at the grid's scale.
struct GridGeometry {
    Rect area;             // the rows, inside the border and below the header
    float row_height = 1;
    int64_t visible = 0;   // rows that fit
    int64_t count = 0;     // rows
    bool bar = false;      // a scroll bar is shown
    float bar_width = 0;
    float arrow = 0;       // length of each arrow of the bar

    float height() const { return area.bottom - area.top; }
    // The largest first row that still fills the area; 0 when all rows fit.
    int64_t max_top() const { return std::max<int64_t>(count - visible, 0); }
    float bar_left() const { return area.right - bar_width; }
};

// At scale 1 a grid with a header and bounds 200 wide and 169 high has rows from 23 to 167, which
// is 144 / 24 = 6 visible rows. With 10 rows there is a bar 16 wide, and the first row can be at
// most 4.
GridGeometry grid_geometry(const Node& grid) {
    const float s = scale_of(grid);
    GridGeometry g;
    g.area = {grid.bounds.left + 2 * s, grid.bounds.top + 2 * s, grid.bounds.right - 2 * s,
              grid.bounds.bottom - 2 * s};
    // The header takes no more than the height there is, so the top never passes the bottom.
    if (grid.grid_options.header) g.area.top += std::min(21 * s, g.area.bottom - g.area.top);
    g.row_height = std::max(24 * s, 1.0f);
    const float height = g.height();
    // A grid with any height at all shows at least one row, even one that is cut off.
    if (height > 0) g.visible = std::max<int64_t>(1, static_cast<int64_t>(std::floor(height / g.row_height)));
    // The declared number of rows may be larger than the rows stored, and the larger one counts.
    g.count = std::max<int64_t>(static_cast<int64_t>(grid.grid_rows.size()), grid.row_count);
    g.bar = g.visible < g.count;
    if (g.bar) {
        g.bar_width = std::max(16 * s, 8.0f);
        // Half the height at most, so the two arrows cannot overlap in a low grid.
        g.arrow = std::min(g.bar_width, height / 2);
    }
    return g;
}

bool in_row_area(const GridGeometry& g, float x, float y) {
    if (!detail::rect_contains(g.area, x, y)) return false;
    return !(g.bar && x >= g.bar_left());
}

}  // namespace

namespace detail {

double track_value_at(const Node& node, float x, float y) {
    const Rect& r = node.bounds;
    // A vertical track grows upwards: with edges at 100 and 300, y = 250 gives 50 / 200 = 0.25,
    // which is 25 in a range from 0 to 100. The lower bound of 1 avoids a division by zero.
    const double f = node.vertical ? static_cast<double>(r.bottom - y) / std::max(r.bottom - r.top, 1.0f)
                                   : static_cast<double>(x - r.left) / std::max(r.right - r.left, 1.0f);
    return node.min + std::clamp(f, 0.0, 1.0) * (node.max - node.min);
}

uint32_t hsla_to_color(const Hsla& hsla, bool use_alpha) {
    const double s = std::clamp(static_cast<double>(hsla.saturation), 0.0, 1.0);
    const double l = std::clamp(static_cast<double>(hsla.lightness), 0.0, 1.0);
    // Hue is a fraction of the full circle, not degrees, and is not clamped since it wraps around
    // below.
    const double h = hsla.hue;
    double rgb[3] = {l, l, l};
    if (s > 0) {
        // Hue 0, saturation 1 and lightness 0.5 give q = 1 and p = 0. Red then has t = 1/3 and
        // gets q, while green and blue come out as 0: opaque red.
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        // Red is read a third of the circle ahead of the hue and blue a third behind it.
        const double shifts[3] = {1.0 / 3, 0, -1.0 / 3};
        for (int i = 0; i < 3; ++i) {
            double t = h + shifts[i];
            t -= std::floor(t);  // into 0..1
            if (t < 1.0 / 6) {
                rgb[i] = p + (q - p) * 6 * t;
            } else if (t < 0.5) {
                rgb[i] = q;
            } else if (t < 2.0 / 3) {
                rgb[i] = p + (q - p) * (2.0 / 3 - t) * 6;
            } else {
                rgb[i] = p;
            }
        }
    }
    const auto channel = [](double c) {
        const double clamped = c > 0 ? std::min(c, 1.0) : 0.0;  // NaN counts as 0
        return static_cast<uint32_t>(std::round(clamped * 255));
    };
    const uint32_t alpha = channel(use_alpha ? hsla.alpha : 1.0);
    return alpha << 24 | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

void color_panel_pick(Node& node, bool in_bar, float x, float y) {
    if (node.kind != NodeKind::ColorPanel) return;
    const Rect& r = node.bounds;
    const float s = scale_of(node);
    // A drag that began in the bar stays with the hue even when the pointer wanders into the
    // square, because in_bar wins over the position.
    if (in_bar || color_panel_in_hue_bar(node, x, y)) {
        node.hsla.hue = std::clamp((y - r.top) / std::max(r.bottom - r.top, 1.0f), 0.0f, 1.0f);
    } else {
        const float bar_width = std::max(15 * s, 12.0f);
        // In a panel narrower than the bar, the bar starts at the left edge and leaves nothing for
        // the square.
        const float bar_left = std::max(r.left, r.right - std::min(bar_width, r.right - r.left));
        const float inset = 5 * s;
        const float gap = 3 * s;
        const float square_right = std::max(r.left, bar_left - gap);
        // In a panel 200 wide and 100 high at scale 1 the square runs from 5 to 182 across and
        // from 5 to 97 down. The point 93.5, 51 gives 0.5 for both; lightness is 1 at the top.
        node.hsla.saturation =
            std::clamp((x - (r.left + inset)) / std::max(square_right - (r.left + inset), 1.0f), 0.0f, 1.0f);
        node.hsla.lightness = std::clamp(
            1 - (y - (r.top + inset)) / std::max(r.bottom - gap - (r.top + inset), 1.0f), 0.0f, 1.0f);
    }
    // The colour is derived from hsla and has to be renewed after each change to it.
    node.color = hsla_to_color(node.hsla, node.use_alpha);
}

int32_t spin_half_at(const Node& node, float x, float y) {
    const Rect& r = node.bounds;
    if (!rect_contains(r, x, y)) return 0;
    const float s = scale_of(node);
    // A box 100 wide at scale 1 has 35 cut to 20, plus 2: x up to 22 is the left button and x from
    // 78 on the right one. Where the two overlap in a very narrow box, the left one wins.
    const float button = 2 * s + std::min(std::max(0.35f * (r.right - r.left), 0.0f), 20 * s);
    if (x <= r.left + button) return -1;
    if (x >= r.right - button) return 1;
    return 0;
}

bool grid_scrollbar_hit(const Node& grid, float x, float y) {
    const GridGeometry g = grid_geometry(grid);
    return g.bar && x >= g.bar_left() && x < g.area.right && y >= g.area.top && y < g.area.bottom;
}

int32_t grid_top_row_at(const Node& grid, float y) {
    const GridGeometry g = grid_geometry(grid);
    const float track = g.height() - 2 * g.arrow;
    if (!g.bar || track <= 1) return 0;
    if (y < g.area.top + g.arrow) return static_cast<int32_t>(std::max<int64_t>(grid.top_row - int64_t{1}, 0));
    // The sum is made in 64 bits, so the largest possible top_row cannot overflow.
    if (y > g.area.bottom - g.arrow) return static_cast<int32_t>(std::min(grid.top_row + int64_t{1}, g.max_top()));
    const double f = std::clamp(static_cast<double>((y - (g.area.top + g.arrow)) / track), 0.0, 1.0);
    // The position between the arrows maps onto 0 to max_top. In the grid of the example above,
    // the track is 144 - 32 = 112 long, so its middle gives 0.5 * 4 = row 2.
    return static_cast<int32_t>(std::round(f * static_cast<double>(g.max_top())));
}

int32_t grid_row_at(const Node& grid, float x, float y) {
    const GridGeometry g = grid_geometry(grid);
    if (!rect_contains(grid.bounds, x, y) || !in_row_area(g, x, y)) return -1;
    // top_row may lie beyond the end when rows have been removed, so it is limited here before
    // use.
    const int64_t top = std::clamp<int64_t>(grid.top_row, 0, g.max_top());
    const int64_t row = top + static_cast<int64_t>((y - g.area.top) / g.row_height);
    // The empty space below the last row is no row. With first row 3 and a point 50 below the top
    // at row height 24, the result is 3 + 2 = 5.
    return row < g.count ? static_cast<int32_t>(row) : -1;
}

int32_t grid_column_at(const Node& grid, float x, float y) {
    const GridGeometry g = grid_geometry(grid);
    if (!in_row_area(g, x, y)) return -1;
    int32_t index = -1;
    float left = g.area.left;
    for (const auto& child : grid.children) {
        // Hidden columns and other children are not counted, so the result is a position among the
        // visible columns and not an index into children. Without any visible column it stays -1.
        if (child->kind != NodeKind::GridColumn || !child->visible) continue;
        ++index;
        left += std::max(child->size.width * scale_of(*child), 1.0f);
        if (x < left) return index;
    }
    return index;  // right of the last column: the last one
}

std::string combo_popup_name(const Node& node) {
    // Without a name no popup could be traced back to its box; the empty result makes
    // make_popup_event return an event that asks for nothing.
    if (node.kind != NodeKind::ComboBox || node.name.empty()) return {};
    return "__combo:" + node.name;
}

InputEvent make_click_event(const Node& node) {
    InputEvent event;
    event.kind = InputEvent::Click;
    event.name = node.name;
    return event;
}

InputEvent make_popup_event(std::string_view menu_name) {
    InputEvent event;
    if (menu_name.empty()) return event;
    event.kind = InputEvent::PopupRequest;
    event.name = std::string(menu_name);
    return event;
}

InputEvent make_value_event(const Node& node) {
    InputEvent event;
    event.kind = InputEvent::ValueChanged;
    event.name = node.name;
    // A double holds each 32-bit colour exactly, so the receiver can convert it back without loss.
    event.value = node.kind == NodeKind::ColorPanel ? static_cast<double>(node.color) : node.value;
    return event;
}

}  // namespace detail

InputEvent on_mouse_down(Scene* scene, bool shift, float x, float y) {
    if (!usable(scene)) return {};
    Node* hit_node = hit(*scene, x, y);
    Node* key_target = hit_node;
    while (key_target != nullptr && !takes_keys(*key_target)) key_target = key_target->parent;
    // A press inside a combo, spin or edit box acts on that box and not on the inner part that was
    // hit.
    Node* target = key_target != nullptr ? key_target : hit_node;

    set_hover(*scene, target);
    scene->captured = target;
    scene->color_bar_drag = false;
    scene->grid_scroll_drag = false;
    // Also runs with null, so a press on anything that takes no keys removes the focus.
    set_focus(*scene, key_target);
    if (target == nullptr) return {};

    Node& node = *target;
    if (node.kind == NodeKind::Edit) {
        detail::edit_place_caret(*scene, node, shift, x);
        return {};
    }
    if (node.name == kSeekSlider) return seek_to(*scene, node, x);
    switch (node.kind) {
    case NodeKind::TrackBar:
        node.value = detail::track_value_at(node, x, y);
        return detail::make_value_event(node);
    case NodeKind::ColorPanel:
        // Remembers where the press began, so that later moves go on changing either the hue or
        // the square.
        scene->color_bar_drag = detail::color_panel_in_hue_bar(node, x, y);
        detail::color_panel_pick(node, scene->color_bar_drag, x, y);
        return detail::make_value_event(node);
    case NodeKind::SpinBox:
        // Only noted here; the value changes in release, if the pointer is still on the same half.
        node.spin_step = detail::spin_half_at(node, x, y);
        return {};
    case NodeKind::StringGrid:
        // A press on a row does nothing yet, as rows are selected on release.
        if (detail::grid_scrollbar_hit(node, x, y)) {
            scene->grid_scroll_drag = true;
            node.captured = true;
            node.top_row = detail::grid_top_row_at(node, y);
        }
        return {};
    case NodeKind::QXFMXButton:
    case NodeKind::Button:
    case NodeKind::SpeedButton:
        press_button(node);
        return {};
    default:
        return {};
    }
}

InputEvent on_mouse_move(Scene* scene, bool left_down, float x, float y) {
    if (!usable(scene)) return {};
    Node* captured = scene->captured;
    if (captured == nullptr) {
        set_hover(*scene, hit(*scene, x, y));
        return {};
    }
    Node& node = *captured;
    if (node.kind == NodeKind::Edit && left_down) {
        set_hover(*scene, &node);
        // Passes true for shift, so dragging extends the selection from where the press put the
        // caret.
        detail::edit_place_caret(*scene, node, true, x);
        return {};
    }
    if (node.name == kSeekSlider) {
        if (left_down) {
            set_hover(*scene, &node);
            return seek_to(*scene, node, x);
        }
        // The button is up although the node is still captured, so the release went unnoticed: the
        // drag ends here without an event.
        scene->captured = nullptr;
        scene->color_bar_drag = false;
        set_hover(*scene, hit(*scene, x, y));
        return {};
    }
    if (node.kind == NodeKind::TrackBar && left_down) {
        set_hover(*scene, &node);
        node.value = detail::track_value_at(node, x, y);
        return detail::make_value_event(node);
    }
    if (node.kind == NodeKind::ColorPanel && left_down) {
        set_hover(*scene, &node);
        detail::color_panel_pick(node, scene->color_bar_drag, x, y);
        return detail::make_value_event(node);
    }
    if (node.kind == NodeKind::StringGrid && scene->grid_scroll_drag) {
        if (left_down) {
            set_hover(*scene, &node);
            node.top_row = detail::grid_top_row_at(node, y);
            return {};
        }
        // The same for the scroll bar, where the grid's own flag has to be cleared as well.
        node.captured = false;
        scene->captured = nullptr;
        scene->grid_scroll_drag = false;
        set_hover(*scene, hit(*scene, x, y));
        return {};
    }
    set_hover(*scene, hit(*scene, x, y));
    if (left_down && is_button(node) && !node.stays_pressed) {
        // Dragging off a held button lets it pop up, and coming back presses it again; the release
        // then decides whether it was a click.
        node.is_pressed = detail::rect_contains(node.bounds, x, y);
        if (!node.is_pressed) node.is_pressed2 = false;
    }
    return {};
}

InputEvent on_mouse_up(Scene* scene, float x, float y) {
    if (!usable(scene)) return {};
    Node* captured = scene->captured;
    // Both flags are read before drop_capture resets them.
    const bool bar_drag = scene->color_bar_drag;
    const bool scroll_drag = scene->grid_scroll_drag;
    drop_capture(*scene);
    // The seek slider has already reported its position on the press and on each move, so its
    // release is silent.
    if (captured == nullptr || captured->name == kSeekSlider) return {};
    return release(*scene, *captured, bar_drag, scroll_drag, x, y);
}

InputEvent on_mouse_leave(Scene* scene) {
    // Only the hover ends. The capture stays, so a drag can go on outside the window.
    if (usable(scene)) set_hover(*scene, nullptr);
    return {};
}

bool on_mouse_wheel(Scene* scene, int32_t notches, float x, float y) {
    if (!usable(scene) || notches == 0) return false;
    Node* grid = nearest_of_kind(hit(*scene, x, y), NodeKind::StringGrid);
    if (grid == nullptr) return false;
    const GridGeometry g = grid_geometry(*grid);
    // Each notch scrolls three rows, and positive notches go up: from row 10, two notches lead to
    // row 4. The 64-bit arithmetic keeps a huge count from overflowing before the clamp.
    const int64_t top = int64_t{grid->top_row} - 3 * int64_t{notches};
    grid->top_row = static_cast<int32_t>(std::clamp<int64_t>(top, 0, g.max_top()));
    // True means that a grid was under the pointer, even if it was already at its end and did not
    // move.
    return true;
}

InputEvent on_double_click(Scene* scene, float x, float y) {
    if (!usable(scene)) return {};
    Node* hit_node = hit(*scene, x, y);
    if (hit_node == nullptr) return {};
    if (Node* edit = owning_edit(hit_node)) {
        set_focus(*scene, edit);
        detail::select_all(*scene, *edit);
        return {};
    }
    Node* grid = nearest_of_kind(hit_node, NodeKind::StringGrid);
    if (grid == nullptr) return {};
    const int32_t row = detail::grid_row_at(*grid, x, y);
    // The header, the scroll bar and the space below the last row are no rows, so a double click
    // there gives no event.
    if (row < 0) return {};
    grid->row = row;
    InputEvent event;
    event.kind = InputEvent::GridDoubleClick;
    event.name = grid->name;
    event.value = row;
    event.index = detail::grid_column_at(*grid, x, y);
    return event;
}

bool has_mouse_capture(const Scene* scene) { return usable(scene) && scene->captured != nullptr; }

bool is_capture_node(const Scene* scene, const char* name) {
    if (!usable(scene) || name == nullptr || scene->captured == nullptr) return false;
    return scene->captured->name == name;
}

// Cancels a press without click or value event. An ordinary button pops up, while one that stays
// pressed keeps the state the press gave it.
void release_mouse_capture(Scene* scene) {
    if (!usable(scene)) return;
    Node* captured = scene->captured;
    drop_capture(*scene);
    if (captured == nullptr) return;
    captured->captured = false;
    if (is_button(*captured) && !captured->stays_pressed) {
        captured->is_pressed = false;
        captured->is_pressed2 = false;
    }
}

bool hit_test(Scene* scene, float x, float y) { return usable(scene) && hit(*scene, x, y) != nullptr; }

int32_t cursor_at(Scene* scene, float x, float y) {
    if (!usable(scene)) return kCursorArrow;
    Node* node = hit(*scene, x, y);
    if (node == nullptr) return kCursorArrow;
    // Comes before the flags, so an edit box shows the text cursor whatever they say. Among the
    // flags the first one that is set wins.
    if (owning_edit(node) != nullptr) return kCursorIBeam;
    if (node->cursor_size_we) return kCursorSizeWestEast;
    if (node->cursor_size_all) return kCursorSizeAll;
    if (node->cursor_hand) return kCursorHand;
    return kCursorArrow;
}

}  // namespace ui::fmx
