/*
 * Turns keys and characters into changes of the focused node's text, caret, selection, item or
 * value. on_key_down dispatches on the node's kind, while on_char and paste_text accept only an
 * edit box. Caret stepping is left to the scene's services, and inserting, copying and deleting a
 * selection to the text editing functions. An edit box's selection lies between caret_pos and
 * selection_anchor, which are equal when nothing is selected.
 */
#include "ui/fmx/keyboard_input.h"

#include "ui/fmx/services.h"
#include "ui/fmx/text_editing.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace ui::fmx {

namespace {

using detail::Node;

constexpr uint16_t kBackspace = 8;

Node* focused_of_kind(const Scene* scene, NodeKind kind) {
    if (scene == nullptr || !scene->root || scene->focused == nullptr) return nullptr;
    return scene->focused->kind == kind ? scene->focused : nullptr;
}

uint64_t tick(const Scene& scene) { return scene.services != nullptr ? scene.services->tick_count() : 0; }

void caret_changed(Scene& scene, Node& edit) {
    edit.caret_time = tick(scene);
    detail::ensure_caret_visible(scene, edit);
}

// The stored indices may lie past the end of the text, so they are pulled back before anything
// subtracts or erases with them.
void clamp_caret(Node& edit) {
    edit.caret_pos = std::min<size_t>(edit.caret_pos, edit.text.size());
    edit.selection_anchor = std::min<size_t>(edit.selection_anchor, edit.text.size());
}

bool has_selection(const Node& edit) { return edit.caret_pos != edit.selection_anchor; }

// Left and Right: a selection collapses to its visual edge, else the caret
// steps (and with Shift, extends).
void move_horizontally(Scene& scene, Node& edit, bool forward, bool shift) {
    const Font font = detail::node_font(edit);
    const std::wstring shown = detail::display_text(edit);
    if (!shift && has_selection(edit)) {
        const bool right_to_left = scene.services != nullptr && scene.services->is_right_to_left(font, shown);
        // Forward means the end of the text when it runs left to right, but the start when it runs
        // right to left. Without services the text counts as left to right.
        const bool to_start = forward == right_to_left;
        edit.caret_pos = to_start ? std::min(edit.caret_pos, edit.selection_anchor)
                                  : std::max(edit.caret_pos, edit.selection_anchor);
        edit.caret_leading = to_start;
        // Only the caret has moved here; edit_key then brings the anchor to it, which ends the
        // selection.
        return;
    }
    if (scene.services == nullptr) return;
    const CaretPosition at =
        shift ? scene.services->move_caret_extend(font, shown, edit.caret_pos, edit.caret_leading, forward)
              : scene.services->move_caret(font, shown, edit.caret_pos, edit.caret_leading, forward);
    edit.caret_pos = std::min(at.index, edit.text.size());
    edit.caret_leading = at.leading;
}

void delete_forward(Scene& scene, Node& edit) {
    edit.caret_leading = true;
    if (detail::delete_selection(edit)) return;
    const size_t caret = edit.caret_pos;
    if (caret >= edit.text.size() || scene.services == nullptr) return;
    // The lower bound keeps next - caret from wrapping around, and the upper one keeps the caret
    // inside the text.
    const size_t next = std::clamp(scene.services->next_caret_index(detail::node_font(edit), edit.text, caret),
                                   caret, edit.text.size());
    edit.text.erase(caret, next - caret);
    edit.selection_anchor = std::min<size_t>(edit.selection_anchor, edit.text.size());
}

bool edit_key(Scene& scene, Node& edit, KeyCode key, bool ctrl, bool shift) {
    clamp_caret(edit);
    switch (key) {
    case KeyCode::A:
        // The Ctrl commands return from inside the switch, because the code after it would
        // collapse the selection when Shift is up.
        if (!ctrl) return false;
        detail::select_all(scene, edit);
        return true;
    case KeyCode::C:
    case KeyCode::X:
        return ctrl && detail::copy_selection(scene, edit, key == KeyCode::X);
    case KeyCode::Left:
    case KeyCode::Right:
        move_horizontally(scene, edit, key == KeyCode::Right, shift);
        break;
    case KeyCode::Delete:
        delete_forward(scene, edit);
        break;
    case KeyCode::Home:
        edit.caret_pos = 0;
        edit.caret_leading = true;
        break;
    case KeyCode::End:
        edit.caret_pos = edit.text.size();
        edit.caret_leading = false;
        break;
    default:
        return false;
    }
    // With Shift the anchor stays put and both flags turn inwards: anchor 5 and caret 2 give a
    // leading caret and a trailing anchor.
    if (shift) {
        if (edit.caret_pos != edit.selection_anchor) {
            edit.caret_leading = edit.caret_pos < edit.selection_anchor;
            edit.anchor_leading = edit.caret_pos >= edit.selection_anchor;
        }
    } else {
        edit.selection_anchor = edit.caret_pos;
        edit.anchor_leading = edit.caret_leading;
    }
    caret_changed(scene, edit);
    return true;
}

bool combo_key(Node& combo, KeyCode key) {
    if (combo.items.empty()) return false;
    const auto count = static_cast<int32_t>(std::min<size_t>(combo.items.size(), INT32_MAX));
    int32_t index = std::min(combo.item_index, count - 1);
    switch (key) {
    case KeyCode::Left:
    case KeyCode::Up:
        // Both -1 (nothing chosen) and 0 wrap to the last item.
        index = index <= 0 ? count - 1 : index - 1;
        break;
    case KeyCode::Right:
    case KeyCode::Down:
    case KeyCode::Return:
    case KeyCode::Space:
        // Nothing chosen counts as item 0, so the first press lands on item 1, or on 0 in a list
        // of one. With three items, 2 goes to 0.
        index = (std::max(index, 0) + 1) % count;
        break;
    default:
        // Another key selects item 0 if nothing was chosen, but leaves the text alone and still
        // reports the key as not taken.
        if (combo.item_index < 0) combo.item_index = 0;
        return false;
    }
    combo.item_index = index;
    combo.text = combo.items[static_cast<size_t>(index)];
    return true;
}

bool spin_key(Node& spin, KeyCode key) {
    switch (key) {
    case KeyCode::Left:
    case KeyCode::Down:
        spin.value -= spin.frequency;
        break;
    case KeyCode::Right:
    case KeyCode::Up:
        spin.value += spin.frequency;
        break;
    default:
        return false;
    }
    if (spin.value < spin.min) {
        spin.value = spin.min;
    } else if (spin.value > spin.max) {
        spin.value = spin.max;
    }
    return true;
}

}  // namespace

bool on_key_down(Scene* scene, KeyCode key, bool ctrl, bool shift) {
    if (scene == nullptr || !scene->root || scene->focused == nullptr || key == KeyCode::None) return false;
    Node& node = *scene->focused;
    switch (node.kind) {
    case NodeKind::Edit:
        return edit_key(*scene, node, key, ctrl, shift);
    case NodeKind::ComboBox:
        return combo_key(node, key);
    case NodeKind::SpinBox:
        return spin_key(node, key);
    default:
        return false;
    }
}

bool on_char(Scene* scene, uint32_t character) {
    Node* edit = focused_of_kind(scene, NodeKind::Edit);
    if (edit == nullptr) return false;
    const auto unit = static_cast<uint16_t>(character & 0xFFFF);
    // Backspace is tested first because its code is also below 32, where the other control
    // characters are refused.
    if (unit != kBackspace) {
        if (unit < 32) return false;
        return detail::insert_text(*scene, *edit, std::wstring(1, static_cast<wchar_t>(unit)));
    }
    clamp_caret(*edit);
    if (!detail::delete_selection(*edit)) {
        const size_t caret = edit->caret_pos;
        size_t start = caret;
        // At the start of the text, or without services, start equals caret and the erase removes
        // nothing; the key still counts as taken.
        if (caret > 0 && scene->services != nullptr) {
            start = std::min(scene->services->prev_caret_index(detail::node_font(*edit), edit->text, caret), caret);
        }
        edit->text.erase(start, caret - start);
        edit->caret_pos = start;
        edit->selection_anchor = start;
        edit->caret_leading = true;
        edit->anchor_leading = true;
    }
    caret_changed(*scene, *edit);
    return true;
}

bool paste_text(Scene* scene, std::wstring_view text) {
    Node* edit = focused_of_kind(scene, NodeKind::Edit);
    return edit != nullptr && detail::insert_text(*scene, *edit, text);
}

bool has_focused_edit(const Scene* scene) { return focused_of_kind(scene, NodeKind::Edit) != nullptr; }

}  // namespace ui::fmx
