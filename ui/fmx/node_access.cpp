/*
 * Reads and changes the nodes of a scene by name, for callers that hold only a Scene pointer and a
 * string. A call looks its node up, checks the kind where only some kinds make sense, then reads
 * or writes fields directly; a name that finds no suitable node makes a setter do nothing and a
 * getter return false. Nodes hold two geometries that must agree: pixel bounds, and design-unit
 * position, size and anchor distances, linked by the node's scale. Setters for geometry, font size
 * and font family raise scene.layout_generation before they write. Text measuring, image release
 * and caret times go through scene.services, which may be null.
 */
#include "ui/fmx/node_access.h"

#include "ui/fmx/layout.h"
#include "ui/fmx/properties.h"
#include "ui/fmx/services.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <initializer_list>
#include <limits>
#include <new>

namespace ui::fmx {

namespace {

using detail::Node;

// AnyName lets an empty string go on to the tree search; NonEmpty turns it away first, so a node
// that has no name can't be picked by passing "".
enum class NameRule { AnyName, NonEmpty };

// A non-null result also proves that scene and scene->root are non-null. Callers rely on this:
// they test only the node and then dereference scene.
Node* lookup(Scene* scene, const char* name, NameRule rule = NameRule::AnyName) {
    if (scene == nullptr || !scene->root || name == nullptr) return nullptr;
    if (rule == NameRule::NonEmpty && *name == '\0') return nullptr;
    return detail::find_node(scene->root.get(), name);
}

// The kind is tested after the search has settled on one node. If the name leads to a node of
// another kind, the result is null and the search does not go on to a later node of the same name.
Node* lookup_kind(Scene* scene, const char* name, NameRule rule, std::initializer_list<NodeKind> kinds) {
    Node* node = lookup(scene, name, rule);
    if (node == nullptr || std::find(kinds.begin(), kinds.end(), node->kind) == kinds.end()) return nullptr;
    return node;
}

Node* lookup_combo(Scene* scene, const char* name) {
    return lookup_kind(scene, name, NameRule::NonEmpty, {NodeKind::ComboBox});
}

// An initializer_list only points at its elements. At namespace scope the array behind it lives as
// long as the program, so the list can be passed by value to lookup_kind.
constexpr std::initializer_list<NodeKind> kButtonKinds = {NodeKind::QXFMXButton, NodeKind::Button,
                                                          NodeKind::SpeedButton};
constexpr std::initializer_list<NodeKind> kValueKinds = {NodeKind::TrackBar, NodeKind::ProgressBar,
                                                         NodeKind::SpinBox};

// The node's scale for pixel-to-design conversions.
float scale_of(const Node& node) { return node.scale > 0 ? node.scale : 1; }

float width_of(const Rect& rect) { return rect.right - rect.left; }
float height_of(const Rect& rect) { return rect.bottom - rect.top; }

// The parent's pixel rectangle; the viewport for the root.
Rect parent_rect(const Scene& scene, const Node& node) {
    if (node.parent != nullptr) return node.parent->bounds;
    return {0, 0, scene.viewport_width, scene.viewport_height};
}

// Gives a size in pixels, because the font is scaled first: font_size 12 at scale 1.5 is measured
// as 18. Callers divide by the scale to get back to design units. Without services the result is a
// zero size, which callers must tell apart from real empty text themselves.
TextSize measure(const Scene& scene, const Node& node, std::wstring_view text, float wrap_width, bool word_wrap) {
    if (scene.services == nullptr) return {};
    Font font;
    font.family = node.font_family;
    font.size = node.scale > 0 ? node.font_size * node.scale : node.font_size;
    font.bold = node.font_bold;
    font.wrap_width = wrap_width;
    font.word_wrap = word_wrap;
    return scene.services->measure_text(font, text);
}

// Measured as the node shows it: wrapped at its current pixel width.
TextSize measure_in_place(const Scene& scene, const Node& node, std::wstring_view text) {
    return measure(scene, node, text, width_of(node.bounds), node.word_wrap);
}

// Keeps item_index and text in step. The index is not checked here, so it must already be below
// items.size().
void select_item(Node& combo, size_t index) {
    combo.item_index = static_cast<int32_t>(index);
    combo.text = combo.items[index];
}

// Selects the first item equal to `text`; false when none is.
bool select_item_by_text(Node& combo, std::wstring_view text) {
    // The lowest index wins among duplicates. The combo takes over the item's own spelling: asking
    // for "red" in a list holding "Red" leaves the text as "Red".
    for (size_t i = 0; i < combo.items.size(); ++i) {
        if (detail::equals_ignoring_case(combo.items[i], text)) {
            select_item(combo, i);
            return true;
        }
    }
    return false;
}

// Item i may be paired with value i only when this holds. An empty value list counts as not
// parallel, even beside an empty item list.
bool values_parallel(const Node& combo) {
    return !combo.item_values.empty() && combo.item_values.size() == combo.items.size();
}

// A list that left no item selected: an empty text picks the first item.
void select_first_for_empty_text(Node& combo) {
    // Text that is not empty but matches no item stays as it is, with item_index at -1.
    if (combo.item_index < 0 && combo.text.empty() && !combo.items.empty()) select_item(combo, 0);
}

// Before any change that can move or size a node.
void layout_changed(Scene& scene) { ++scene.layout_generation; }

// Passes the scene its own current viewport and scale, so nothing but the layout is asked to
// change. A root without a positive pixel width and height is skipped.
void lay_out_again(Scene& scene) {
    const Rect& root = scene.root->bounds;
    if (width_of(root) > 0 && height_of(root) > 0) {
        set_scene_viewport(&scene, scene.viewport_width, scene.viewport_height, scene.scale);
    }
}

// Shared body of both set_node_text overloads. After storing the text it brings the state that
// depends on it up to date: caret, selected item, or size, according to the kind.
void set_text(Scene* scene, const char* name, std::wstring_view text) {
    Node* node = lookup(scene, name);
    if (node == nullptr) return;
    const float s = scale_of(*node);
    // The room a tab has beyond its caption, in design units, and at least 16. It must be taken
    // before the text is replaced, since it compares the old caption with the old width. With
    // width 80 and an old caption of 75 pixels at scale 1.5, the caption is 50 and the spare room
    // 30.
    float spare = 0;
    if (node->kind == NodeKind::TabItem) {
        spare = std::max(node->size.width - measure_in_place(*scene, *node, node->text).width / s, 16.0f);
    }
    node->text.assign(text);

    switch (node->kind) {
    case NodeKind::Edit:
        // Caret and anchor both go to the end, so no selection survives that could point past the
        // new text. The scroll offset belonged to the old text and starts again from 0.
        node->caret_pos = node->text.size();
        node->selection_anchor = node->text.size();
        node->caret_leading = false;
        node->anchor_leading = false;
        node->scroll_x = 0;
        if (scene->services) node->caret_time = scene->services->tick_count();
        break;
    case NodeKind::ComboBox:
        // Cleared first, so that text matching no item stays in the combo with nothing selected,
        // not with the previous index.
        node->item_index = -1;
        select_item_by_text(*node, text);
        break;
    case NodeKind::Label:
    case NodeKind::Text:
        if (node->auto_size) {
            layout_changed(*scene);
            // The measurement wraps at the width the node has now, so it must be taken before the
            // bounds are rewritten below.
            const TextSize size = measure_in_place(*scene, *node, node->text);
            if (size.width > 0) node->size.width = size.width / s;
            if (size.height > 0) node->size.height = size.height / s;
            node->bounds.right = node->bounds.left + size.width;
            node->bounds.bottom = node->bounds.top + size.height;
            // The distance from the node's far edges to the parent's, in design units, has to
            // follow the new size. With a parent width of 400, position 100 and new width 60, the
            // right distance becomes 240.
            node->anchor_far = {node->anchor_parent_size.x - (node->position.x + node->size.width),
                                node->anchor_parent_size.y - (node->position.y + node->size.height)};
        }
        break;
    case NodeKind::TabItem:
        layout_changed(*scene);
        // Continuing the example above, a new caption of 90 pixels at scale 1.5 is 60, and with 30
        // spare the tab becomes 90 wide. Without services both measurements are 0, so a tab of
        // width 80 has 80 spare and keeps its width.
        node->size.width = spare + measure_in_place(*scene, *node, node->text).width / s;
        node->anchor_far.x = node->anchor_parent_size.x - (node->position.x + node->size.width);
        // Only design values were written for the tab; its pixel bounds are left to this layout
        // pass, unlike a label, whose bounds are set directly.
        lay_out_again(*scene);
        break;
    default:
        break;
    }
}

// Moves pixel rectangles only. Position, size and anchors keep their design values throughout the
// subtree.
void shift_subtree(Node& node, float dx, float dy) {
    node.bounds.left += dx;
    node.bounds.right += dx;
    node.bounds.top += dy;
    node.bounds.bottom += dy;
    for (const auto& child : node.children) shift_subtree(*child, dx, dy);
}

// One axis of set_node_size: holds the far edge when anchored only there.
struct Axis {
    // The two edges point into the node's bounds and are in pixels.
    float* near_edge;
    float* far_edge;
    // Position and both anchor distances point into the node and are in design units.
    float* position;
    float* anchor_near;
    float* anchor_far;
    // The new size in design units, already divided by the scale, while resize_axis gets the same
    // size in pixels as a separate argument.
    float design_size;
    // Pixel origin and size of the parent on this axis; resize_axis divides them by the scale
    // where it needs design units.
    float parent_origin;
    float parent_size;
};

// Changes one edge and recomputes the design values that depend on it. When the far edge moves,
// position and anchor_near stay valid and are not written; when it is held, both change.
void resize_axis(const Axis& axis, bool hold_far_edge, float pixels, float s) {
    if (hold_far_edge) {
        // Read before the near edge is rewritten. Take a parent at 0 with 400 pixels, scale 2, far
        // edge 360 and new size 100 pixels: near becomes 260, anchor_far is 200 - 180 = 20, and
        // position is 200 - 20 - 50 = 130, which is 260 / 2. Position is derived from anchor_far,
        // so that order matters.
        const float far = *axis.far_edge;
        *axis.near_edge = far - pixels;
        *axis.anchor_far = axis.parent_size / s - (far - axis.parent_origin) / s;
        *axis.position = axis.parent_size / s - *axis.anchor_far - axis.design_size;
        *axis.anchor_near = *axis.position;
    } else {
        *axis.far_edge = *axis.near_edge + pixels;
        *axis.anchor_far = axis.parent_size / s - (*axis.position + axis.design_size);
    }
}

// Depth first: an item is tested before its children, and its whole subtree before the next
// sibling. Names must match exactly, including case, and the first of several equal names wins.
// The pointer is only borrowed; the unique_ptr in the menu keeps ownership.
MenuNode* find_menu_node(const std::vector<std::unique_ptr<MenuNode>>& items, std::string_view name) {
    for (const auto& item : items) {
        if (item->name == name) return item.get();
        if (MenuNode* found = find_menu_node(item->children, name)) return found;
    }
    return nullptr;
}

// Needs the slot's old id, so it must run before the slot is overwritten. It does not clear the
// slot; callers assign a new Image right after. An id of 0 means there is nothing to release.
void release_slot(Scene& scene, Image& slot) {
    if (scene.services != nullptr && slot.id != 0) scene.services->release_image(slot.id);
}

}  // namespace

namespace detail {

// Strings of different length are never equal, because std::equal is given both ends. Characters
// are folded one at a time by towlower, which follows the current C locale.
bool equals_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

// Checks the node and clears its rivals in one pass over the parent's direct children. A radio
// button without a parent is left unchanged.
void check_radio_button(Node& node) {
    if (node.kind != NodeKind::RadioButton || node.parent == nullptr) return;
    for (const auto& sibling : node.parent->children) {
        if (sibling->kind != NodeKind::RadioButton) continue;
        // The group test applies only if the node being checked has a group. Checking a button of
        // group "a" leaves buttons of group "b" and ungrouped ones alone; checking an ungrouped
        // button clears every other radio button under the same parent, grouped or not.
        if (!node.group_name.empty() && sibling->group_name != node.group_name) continue;
        sibling->is_checked = sibling.get() == &node;
    }
}

void select_tab_item(Scene& scene, Node& node) {
    if (node.kind != NodeKind::TabItem || node.parent == nullptr || node.parent->kind != NodeKind::TabControl) return;
    // One assignment both selects the new tab and deselects the rest, so exactly one child of the
    // tab control ends up selected.
    for (const auto& item : node.parent->children) item->is_selected = item.get() == &node;
    layout_changed(scene);
    // This function takes a scene directly and not through lookup, so the root is tested here;
    // lay_out_again dereferences it.
    if (scene.root) lay_out_again(scene);
}

}  // namespace detail

// State flags and focus.

namespace {

// The member pointer lets visible and enabled share one body. Only the flag is written: focus and
// layout_generation stay as they were.
void set_flag(Scene* scene, const char* name, bool Node::*flag, bool value) {
    if (Node* node = lookup(scene, name)) node->*flag = value;
}

bool get_flag(Scene* scene, const char* name, bool Node::*flag, bool* value) {
    Node* node = lookup(scene, name);
    if (node == nullptr || value == nullptr) return false;
    *value = node->*flag;
    return true;
}

}  // namespace

void set_node_visible(Scene* scene, const char* name, bool visible) {
    set_flag(scene, name, &Node::visible, visible);
}

bool get_node_visible(Scene* scene, const char* name, bool* visible) {
    return get_flag(scene, name, &Node::visible, visible);
}

void set_node_enabled(Scene* scene, const char* name, bool enabled) {
    set_flag(scene, name, &Node::enabled, enabled);
}

bool get_node_enabled(Scene* scene, const char* name, bool* enabled) {
    return get_flag(scene, name, &Node::enabled, enabled);
}

// A check box takes either value. For a radio button, false is ignored: it is cleared by checking
// another one in its group, so this call can't leave a group with nothing checked.
void set_node_checked(Scene* scene, const char* name, bool checked) {
    Node* node = lookup_kind(scene, name, NameRule::AnyName, {NodeKind::CheckBox, NodeKind::RadioButton});
    if (node == nullptr) return;
    if (node->kind == NodeKind::CheckBox) {
        node->is_checked = checked;
    } else if (checked) {
        detail::check_radio_button(*node);
    }
}

bool get_node_checked(Scene* scene, const char* name, bool* checked) {
    Node* node = lookup_kind(scene, name, NameRule::AnyName, {NodeKind::CheckBox, NodeKind::RadioButton});
    if (node == nullptr || checked == nullptr) return false;
    *checked = node->is_checked;
    return true;
}

void set_button_pressed(Scene* scene, const char* name, bool pressed, bool pressed2) {
    Node* node = lookup_kind(scene, name, NameRule::AnyName, kButtonKinds);
    if (node == nullptr) return;
    node->is_pressed = pressed;
    // The second flag is kept only together with the first, so passing false and true stores false
    // for both.
    node->is_pressed2 = pressed && pressed2;
}

// The first output is required and the second optional; a null pressed2 is skipped and the call
// still succeeds.
bool get_button_pressed(Scene* scene, const char* name, bool* pressed, bool* pressed2) {
    Node* node = lookup_kind(scene, name, NameRule::AnyName, kButtonKinds);
    if (node == nullptr || pressed == nullptr) return false;
    *pressed = node->is_pressed;
    if (pressed2) *pressed2 = node->is_pressed2;
    return true;
}

bool is_focused_node(Scene* scene, const char* name) {
    if (scene == nullptr || !scene->root || name == nullptr || scene->focused == nullptr) return false;
    // Compares names, not nodes, so it holds for whatever node has focus under that name.
    return scene->focused->name == name;
}

// Only a visible, enabled edit can take focus; the flags tested are its own, not those of its
// parents. On refusal the previous focus stays.
bool focus_node(Scene* scene, const char* name) {
    Node* edit = lookup_kind(scene, name, NameRule::AnyName, {NodeKind::Edit});
    if (edit == nullptr || !edit->visible || !edit->enabled) return false;
    // Focusing the same edit again succeeds without touching caret_time, so repeated calls don't
    // restart the caret's timing.
    if (scene->focused == edit) return true;
    // The old node's flag must be cleared while scene->focused still points at it; otherwise two
    // nodes would be marked as focused.
    if (scene->focused != nullptr) scene->focused->focused = false;
    scene->focused = edit;
    edit->focused = true;
    if (scene->services) edit->caret_time = scene->services->tick_count();
    return true;
}

// Text.

void set_node_text(Scene* scene, const char* name, const wchar_t* text) {
    // Building a wstring_view from a null pointer is undefined behaviour, so null is turned into
    // empty text here.
    set_text(scene, name, text != nullptr ? std::wstring_view(text) : std::wstring_view());
}

void set_node_text(Scene* scene, const char* name, const std::wstring& text) { set_text(scene, name, text); }

bool get_node_text(Scene* scene, const char* name, std::wstring* text) {
    Node* node = lookup(scene, name);
    if (node == nullptr || text == nullptr) return false;
    *text = node->text;
    return true;
}

namespace {

// The constant true lets the measuring functions return this call directly. Either output may be
// null.
bool write_measure(const TextSize& size, float* width, float* height) {
    if (width) *width = size.width;
    if (height) *height = size.height;
    return true;
}

}  // namespace

// Measures the text on one line, with no wrap width, whatever the node's own word_wrap says.
// Missing services give false, so that a caller doesn't take the zero size from measure for a real
// result.
bool measure_node_text(Scene* scene, const char* name, float* width, float* height) {
    Node* node = lookup(scene, name);
    if (node == nullptr || scene->services == nullptr) return false;
    return write_measure(measure(*scene, *node, node->text, 0, false), width, height);
}

// Uses the node's present pixel width and its own word_wrap setting, so the answer can change
// after a resize or a layout.
bool measure_node_text_wrapped(Scene* scene, const char* name, float* width, float* height) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr || scene->services == nullptr) return false;
    return write_measure(measure_in_place(*scene, *node, node->text), width, height);
}

void set_node_value(Scene* scene, const char* name, double value) {
    Node* node = lookup_kind(scene, name, NameRule::AnyName, kValueKinds);
    if (node == nullptr) return;
    // The range counts only when min is below max, which also meets std::clamp's need for ordered
    // limits. With 0 to 100, a value of 150 becomes 100; with both limits at 0 it is stored as
    // 150.
    node->value = node->min < node->max ? std::clamp(value, node->min, node->max) : value;
}

bool get_node_value(Scene* scene, const char* name, double* value) {
    Node* node = lookup_kind(scene, name, NameRule::AnyName, kValueKinds);
    if (node == nullptr || value == nullptr) return false;
    *value = node->value;
    return true;
}

// Combo lists.

void set_combo_items(Scene* scene, const char* name, const std::vector<std::wstring>& items) {
    Node* combo = lookup_combo(scene, name);
    if (combo == nullptr) return;
    // The old text is what carries the selection over to the new list, by name and not by
    // position.
    const std::wstring old_text = combo->text;
    combo->items = items;
    // Values and images belong to items by index, so they can't outlive the list they were made
    // for.
    combo->item_values.clear();
    combo->item_image_indexes.clear();
    combo->item_images.clear();
    combo->item_index = -1;
    // Old text "Red" with new items "Blue" and "red" selects index 1. If nothing matches, the old
    // text stays with index -1, unless it is empty, in which case the first item is chosen.
    if (!select_item_by_text(*combo, old_text)) select_first_for_empty_text(*combo);
}

void set_combo_items_with_values(Scene* scene, const char* name, const std::vector<std::wstring>& items,
                                 const std::vector<std::wstring>& values) {
    Node* combo = lookup_combo(scene, name);
    if (combo == nullptr) return;
    const std::wstring old_text = combo->text;
    std::wstring old_value;
    // The value list may be empty or shorter than the index, so the old value is read only when
    // the index lies inside it.
    if (combo->item_index >= 0 && static_cast<size_t>(combo->item_index) < combo->item_values.size()) {
        old_value = combo->item_values[static_cast<size_t>(combo->item_index)];
    }
    combo->items = items;
    combo->item_values = values;
    // A value list of the wrong length is dropped whole; the items then work as if they had been
    // set without values.
    if (combo->item_values.size() != combo->items.size()) combo->item_values.clear();
    combo->item_image_indexes.clear();
    combo->item_images.clear();
    combo->item_index = -1;

    const bool test_values = !old_value.empty() && values_parallel(*combo);
    // Each item is tried by value and by text before the next one, so the lowest matching index
    // wins, whichever way it matched. An empty old value is not compared, as it would match the
    // first item with an empty value.
    for (size_t i = 0; i < combo->items.size(); ++i) {
        if ((test_values && detail::equals_ignoring_case(combo->item_values[i], old_value)) ||
            detail::equals_ignoring_case(combo->items[i], old_text)) {
            select_item(*combo, i);
            return;
        }
    }
    select_first_for_empty_text(*combo);
}

void set_combo_item_images(Scene* scene, const char* name, const char* list_name,
                           const std::vector<int32_t>& indexes) {
    Node* combo = lookup_combo(scene, name);
    if (combo == nullptr || list_name == nullptr || *list_name == '\0') return;
    combo->images = list_name;
    combo->item_image_indexes = indexes;
    combo->item_images.clear();
    // Images are paired with items by index, so a list of another length leaves the combo without
    // item images. The items must therefore be set first; setting them later clears the images
    // again.
    if (indexes.size() != combo->items.size()) {
        combo->item_image_indexes.clear();
        return;
    }
    combo->item_images.reserve(indexes.size());
    for (const int32_t index : indexes) combo->item_images.push_back(detail::list_image_at(*scene, combo->images, index));
}

// An index outside the list, including -1, is refused and changes nothing, so this call can't be
// used to clear the selection.
bool set_combo_index(Scene* scene, const char* name, int32_t index) {
    Node* combo = lookup_combo(scene, name);
    if (combo == nullptr || index < 0 || static_cast<size_t>(index) >= combo->items.size()) return false;
    select_item(*combo, static_cast<size_t>(index));
    return true;
}

bool get_combo_index(Scene* scene, const char* name, int32_t* index) {
    Node* combo = lookup_combo(scene, name);
    if (combo == nullptr || index == nullptr) return false;
    *index = combo->item_index;
    return true;
}

bool select_combo_value(Scene* scene, const char* name, const wchar_t* value) {
    Node* combo = lookup_combo(scene, name);
    // Equal lengths guarantee that an index found among the values is also valid in items, which
    // select_item reads without checking.
    if (combo == nullptr || value == nullptr || !values_parallel(*combo)) return false;
    for (size_t i = 0; i < combo->item_values.size(); ++i) {
        if (detail::equals_ignoring_case(combo->item_values[i], value)) {
            select_item(*combo, i);
            return true;
        }
    }
    return false;
}

// Tries three sources in turn: the value of the selected item, then the item's text if there are
// no parallel values, then the combo's own text if no item is selected.
bool get_combo_value(Scene* scene, const char* name, std::wstring* value) {
    Node* combo = lookup_combo(scene, name);
    if (combo == nullptr || value == nullptr) return false;
    if (combo->item_index >= 0) {
        const auto index = static_cast<size_t>(combo->item_index);
        if (index < combo->item_values.size() && values_parallel(*combo)) {
            *value = combo->item_values[index];
            return true;
        }
        if (index < combo->items.size()) {
            *value = combo->items[index];
            return true;
        }
    }
    *value = combo->text;
    // The output is written even when the text is empty; false then tells the caller that the
    // combo holds nothing.
    return !value->empty();
}

// Grids and menus.

void set_grid_rows(Scene* scene, const char* name, const std::vector<std::vector<std::wstring>>& rows,
                   int32_t selected) {
    Node* grid = lookup_kind(scene, name, NameRule::NonEmpty, {NodeKind::StringGrid});
    if (grid == nullptr) return;
    grid->grid_rows = rows;
    // row_count is an int32_t, so a longer list is capped at its maximum and can't turn negative
    // in the conversion.
    grid->row_count = static_cast<int32_t>(std::min<size_t>(rows.size(), std::numeric_limits<int32_t>::max()));
    if (selected < 0 || selected >= grid->row_count) {
        grid->row = -1;
        grid->top_row = 0;
    } else {
        grid->row = selected;
        // Scrolls up if needed, never down: with top_row 10, selecting row 4 moves it to 4, while
        // selecting row 25 leaves it at 10. Since top_row can't exceed the selected row, it also
        // stays inside a list that has become shorter.
        grid->top_row = std::max(0, std::min(selected, grid->top_row));
    }
}

bool get_grid_row(Scene* scene, const char* name, int32_t* row) {
    Node* grid = lookup_kind(scene, name, NameRule::NonEmpty, {NodeKind::StringGrid});
    if (grid == nullptr || row == nullptr) return false;
    *row = grid->row;
    return true;
}

void set_menu_item_text(Scene* scene, const char* item_name, const wchar_t* text) {
    if (scene == nullptr || !scene->root || item_name == nullptr || *item_name == '\0') return;
    // Menu items live outside the node tree, so lookup can't find them. The menus are searched in
    // order and only the first item with the name is changed.
    for (const auto& menu : scene->popup_menus) {
        if (MenuNode* item = find_menu_node(menu->items, item_name)) {
            item->text = text != nullptr ? text : L"";
            return;
        }
    }
}

// Geometry.

bool get_node_bounds(Scene* scene, const char* name, float* left, float* top, float* right, float* bottom) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return false;
    if (left) *left = node->bounds.left;
    if (top) *top = node->bounds.top;
    if (right) *right = node->bounds.right;
    if (bottom) *bottom = node->bounds.bottom;
    return true;
}

namespace {

// Puts the node at a design position with its pixel top-left corner at
// (x, y), keeping its pixel size; the anchor distances follow.
void place_node(const Rect& parent, Node& node, Point design, float x, float y) {
    // Only this node's rectangle is moved; its children keep their pixel bounds, unlike in
    // shift_subtree. With a parent 400 pixels wide, scale 2, design x 30 and design width 50, the
    // far distance is 200 - 30 - 50 = 120.
    const float s = scale_of(node);
    const float width = width_of(node.bounds);
    const float height = height_of(node.bounds);
    node.bounds = {x, y, x + width, y + height};
    node.position = design;
    node.anchor_near = design;
    node.anchor_far = {width_of(parent) / s - design.x - node.size.width,
                       height_of(parent) / s - design.y - node.size.height};
}

}  // namespace

void set_node_pixel_position(Scene* scene, const char* name, float x, float y) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    const Rect parent = parent_rect(*scene, *node);
    const float s = scale_of(*node);
    layout_changed(*scene);
    // Goes from pixels to design units relative to the parent: with the parent's left edge at 100
    // and scale 2, pixel x 160 gives design x 30.
    place_node(parent, *node, {(x - parent.left) / s, (y - parent.top) / s}, x, y);
}

void set_node_position(Scene* scene, const char* name, float x, float y) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    const Rect parent = parent_rect(*scene, *node);
    const float s = scale_of(*node);
    layout_changed(*scene);
    // The reverse of set_node_pixel_position: design x 30 at scale 2 under a parent at 100 lands
    // on pixel 160.
    place_node(parent, *node, {x, y}, parent.left + x * s, parent.top + y * s);
}

void set_node_runtime_position(Scene* scene, const char* name, float x, float y) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    // Until the next layout, which puts the node back at its design place.
    layout_changed(*scene);
    // The arguments are absolute pixels, so the shift is their distance from the current corner.
    // Children move along, and no design value changes.
    shift_subtree(*node, x - node->bounds.left, y - node->bounds.top);
}

// Takes pixels and stores design units, then lets resize_axis settle each axis separately, because
// the anchors may hold the right edge but not the bottom one.
void set_node_size(Scene* scene, const char* name, float width, float height) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    const Rect parent = parent_rect(*scene, *node);
    const float s = scale_of(*node);
    // A negative size is no size: the rectangle never turns inside out.
    width = std::max(width, 0.0f);
    height = std::max(height, 0.0f);
    layout_changed(*scene);
    node->size = {width / s, height / s};
    // The far edge is held only when it is anchored alone. With both sides anchored, or neither,
    // the near edge stays and the far edge moves.
    const bool hold_right = (node->anchors & akRight) != 0 && (node->anchors & akLeft) == 0;
    const bool hold_bottom = (node->anchors & akBottom) != 0 && (node->anchors & akTop) == 0;
    resize_axis({&node->bounds.left, &node->bounds.right, &node->position.x, &node->anchor_near.x,
                 &node->anchor_far.x, node->size.width, parent.left, width_of(parent)},
                hold_right, width, s);
    resize_axis({&node->bounds.top, &node->bounds.bottom, &node->position.y, &node->anchor_near.y,
                 &node->anchor_far.y, node->size.height, parent.top, height_of(parent)},
                hold_bottom, height, s);
}

void set_node_align(Scene* scene, const char* name, const char* align) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr || align == nullptr) return;
    layout_changed(*scene);
    // Only the alignment is stored; the pixel bounds are not touched here.
    node->align = detail::parse_align(align);
}

void set_node_margins(Scene* scene, const char* name, float left, float top, float right, float bottom) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    const float s = scale_of(*node);
    layout_changed(*scene);
    // Margins arrive in pixels and are kept in design units: 12 pixels at scale 1.5 are stored as
    // 8.
    node->margins = {left / s, top / s, right / s, bottom / s};
}

void set_callout_offset(Scene* scene, const char* name, float offset) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    layout_changed(*scene);
    // Converted from pixels to design units; a negative offset becomes 0.
    node->callout_offset = std::max(offset / scale_of(*node), 0.0f);
}

void set_callout_size(Scene* scene, const char* name, float width, float length) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    const float s = scale_of(*node);
    layout_changed(*scene);
    node->callout_width = std::max(width / s, 0.0f);
    node->callout_length = std::max(length / s, 0.0f);
}

// Fonts, colours, opacity.

void set_node_font_size(Scene* scene, const char* name, float size) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    layout_changed(*scene);
    // The lower limit of 1 applies after the conversion, in design units. At scale 2, 10 pixels
    // are stored as 5, but 1 pixel would be 0.5 and is raised to 1, which get_node_font_size then
    // reports as 2.
    node->font_size = std::max(size / scale_of(*node), 1.0f);
}

bool get_node_font_size(Scene* scene, const char* name, float* size) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return false;
    if (size) *size = node->scale > 0 ? node->font_size * node->scale : node->font_size;
    return true;
}

void set_node_font_family(Scene* scene, const char* name, const wchar_t* family) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr || family == nullptr) return;
    layout_changed(*scene);
    node->font_family = family;
}

void set_node_font_color(Scene* scene, const char* name, uint32_t argb) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    node->font_color = argb;
    // Marks the colour as set explicitly, since no colour value, not even 0, could say so by
    // itself.
    node->has_font_color = true;
}

bool get_node_font_color(Scene* scene, const char* name, uint32_t* argb) {
    Node* node = lookup(scene, name);
    if (node == nullptr || argb == nullptr) return false;
    *argb = node->font_color;
    return true;
}

void set_node_opacity(Scene* scene, const char* name, float opacity) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    node->opacity = std::clamp(opacity, 0.0f, 1.0f);
}

void set_color_panel_color(Scene* scene, const char* name, uint32_t argb) {
    Node* panel = lookup_kind(scene, name, NameRule::NonEmpty, {NodeKind::ColorPanel});
    if (panel == nullptr) return;
    const Hsla hsla = detail::color_to_hsla(argb);
    panel->color = argb;
    panel->hsla.saturation = hsla.saturation;
    panel->hsla.lightness = hsla.lightness;
    // A grey has no hue of its own, so the panel keeps the one it had. Setting 0xFF808080 changes
    // saturation and lightness, and a later return to a saturated colour can start from the old
    // hue.
    if (hsla.saturation > 0.00001f) panel->hsla.hue = hsla.hue;
    // Without use_alpha the panel works as fully opaque, although color above keeps the alpha it
    // was given.
    panel->hsla.alpha = panel->use_alpha ? hsla.alpha : 1.0f;
}

bool get_color_panel_color(Scene* scene, const char* name, uint32_t* argb) {
    Node* panel = lookup_kind(scene, name, NameRule::AnyName, {NodeKind::ColorPanel});
    if (panel == nullptr || argb == nullptr) return false;
    *argb = panel->color;
    return true;
}

// Images.

void set_node_image_index(Scene* scene, const char* name, int32_t index) {
    Node* node = lookup(scene, name);
    if (node == nullptr) return;
    node->image_index = index;
    // The cached image must be fetched again whenever the index changes; it comes from the list
    // named in the node's own images field.
    node->list_image = detail::list_image_at(*scene, node->images, index);
}

bool get_image_list_names(Scene* scene, const char* list_name, std::vector<std::wstring>* names) {
    if (scene == nullptr || !scene->root || list_name == nullptr || *list_name == '\0' || names == nullptr) {
        return false;
    }
    const auto list = scene->image_lists.find(list_name);
    if (list == scene->image_lists.end()) return false;
    // Cleared only once the list is known to exist, so a failed call leaves the caller's vector as
    // it was.
    names->clear();
    names->reserve(list->second.size());
    for (const ImageListEntry& entry : list->second) names->push_back(entry.name);
    return true;
}

bool find_list_image(Scene* scene, const char* list_name, const wchar_t* entry_name, uint64_t* id, int32_t* width,
                     int32_t* height) {
    if (scene == nullptr || !scene->root || list_name == nullptr || *list_name == '\0' || entry_name == nullptr ||
        *entry_name == L'\0' || id == nullptr) {
        return false;
    }
    const auto list = scene->image_lists.find(detail::normalize_image_list_name(list_name));
    if (list == scene->image_lists.end()) return false;
    for (const ImageListEntry& entry : list->second) {
        // An entry without a valid image is passed over even if its name matches, so a later entry
        // of the same name can still be found.
        if (!is_valid(entry.image) || !detail::equals_ignoring_case(entry.name, entry_name)) continue;
        *id = entry.image.id;
        if (width) *width = entry.image.width;
        if (height) *height = entry.image.height;
        return true;
    }
    return false;
}

// Copies the caller's pixels, four bytes each, into an image the node owns, so the source buffer
// may be freed afterwards. The node is changed only after the copy is complete; a failure leaves
// its old bitmap in place.
bool set_node_bitmap(Scene* scene, const char* name, const void* pixels, int32_t width, int32_t height,
                     int32_t stride) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    // Computed in 64 bits because width * 4 can overflow an int32_t. The result must still fit
    // one, since it becomes the image's stride.
    const int64_t row_bytes = int64_t{width} * 4;
    if (int64_t{stride} < row_bytes || row_bytes > std::numeric_limits<int32_t>::max()) return false;
    const uint64_t total = static_cast<uint64_t>(row_bytes) * static_cast<uint64_t>(height);
    // Matters where size_t has 32 bits: a product beyond its range would be cut down to a buffer
    // too small for the rows.
    if (total > std::numeric_limits<size_t>::max()) return false;

    Image image;
    try {
        image.pixels.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    const auto* source = static_cast<const uint8_t*>(pixels);
    // Rows are packed without the source's padding. With width 3 and stride 16, row_bytes is 12,
    // so row 1 is read at offset 16 and written at offset 12.
    for (int32_t k = 0; k < height; ++k) {
        std::memcpy(image.pixels.data() + static_cast<size_t>(k) * static_cast<size_t>(row_bytes),
                    source + static_cast<size_t>(k) * static_cast<size_t>(stride), static_cast<size_t>(row_bytes));
    }
    image.id = detail::next_image_id();
    image.width = width;
    image.height = height;
    image.stride = static_cast<int32_t>(row_bytes);

    Image& slot = node->bitmaps[kFillBitmap];
    // Must come before the assignment, which overwrites the only copy of the old id held in the
    // slot.
    release_slot(*scene, slot);
    slot = std::move(image);
    node->fill_none = false;
    node->fill_bitmap = true;
    return true;
}

void clear_node_bitmap(Scene* scene, const char* name) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    if (node == nullptr) return;
    Image& slot = node->bitmaps[kFillBitmap];
    release_slot(*scene, slot);
    slot = Image{};
    node->fill_bitmap = false;
}

// Looks only at the fill flag, whereas is_node_bitmap_valid also requires the image in the slot to
// be valid.
bool node_has_bitmap(Scene* scene, const char* name) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    return node != nullptr && node->fill_bitmap;
}

bool is_node_bitmap_valid(Scene* scene, const char* name) {
    Node* node = lookup(scene, name, NameRule::NonEmpty);
    return node != nullptr && node->fill_bitmap && is_valid(node->bitmaps[kFillBitmap]);
}

// Scene-level.

void set_seek_position(Scene* scene, double fraction) {
    if (scene == nullptr || !scene->root) return;
    // While the node of this name is captured, outside updates are dropped, so they don't
    // overwrite the position being held.
    if (scene->captured != nullptr && scene->captured->name == "SliderPos") return;
    scene->seek_fraction = fraction > 0 ? std::min(fraction, 1.0) : 0.0;  // NaN counts as 0
    detail::place_seek_thumb(*scene);
}

bool select_tab(Scene* scene, const char* name) {
    Node* item = lookup_kind(scene, name, NameRule::AnyName, {NodeKind::TabItem});
    if (item == nullptr) return false;
    // The result says only that a tab item of this name exists; select_tab_item does nothing if
    // its parent is not a tab control.
    detail::select_tab_item(*scene, *item);
    return true;
}

}  // namespace ui::fmx
