/*
 * Keeps text, caret, anchor and scroll offset of an edit box consistent while it is clicked, typed
 * into or cut from. Caret and anchor may stand in either order and even past the end, so the edits
 * first turn them into an ordered, clamped range. After a change both collapse to one index, the
 * time is stamped and the caret is scrolled into view. delete_selection has no scene and leaves
 * those last two steps to its caller. Measuring uses display_text with node_font, so a password
 * box is measured by its dots.
 */
#include "ui/fmx/text_editing.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>

namespace ui::fmx::detail {

namespace {

constexpr wchar_t kPasswordDot = L'\u25CF';

// Zero, negative and NaN scales count as 1, so the paddings never vanish or turn negative.
float scale_of(const Node& node) { return node.scale > 0 ? node.scale : 1; }

uint64_t tick(Scene& scene) { return scene.services != nullptr ? scene.services->tick_count() : 0; }

// Width of the text line between the paddings, less the caret.
float visible_width(const Node& edit) {
    const float s = scale_of(edit);
    // A box 100 wide at scale 1 shows 100 - 12 - 1 = 87. The floor of 1 keeps the width positive
    // for a box narrower than its paddings.
    return std::max((edit.bounds.right - 6 * s) - (edit.bounds.left + 6 * s) - s, 1.0f);
}

// A half-open range with start <= end <= text length; equal ends mean that nothing is selected.
struct Selection {
    size_t start;
    size_t end;
};

// Anchor 3 and caret 1 give {1, 3}. Indexes past the end are clamped in the result only; the node
// keeps its own values.
Selection selection_of(const Node& edit) {
    const size_t length = edit.text.size();
    const size_t caret = std::min<size_t>(edit.caret_pos, length);
    const size_t anchor = std::min<size_t>(edit.selection_anchor, length);
    return {std::min(caret, anchor), std::max(caret, anchor)};
}

// Does not clamp: the index must already lie within the new text.
void collapse_to(Node& edit, size_t index, bool leading) {
    edit.caret_pos = index;
    edit.selection_anchor = index;
    edit.caret_leading = leading;
    edit.anchor_leading = leading;
}

}  // namespace

std::wstring display_text(const Node& node) {
    if (node.password) return std::wstring(node.text.size(), kPasswordDot);
    return node.text;
}

Font node_font(const Node& node) {
    Font font;
    font.family = node.font_family;
    font.size = node.scale > 0 ? node.font_size * node.scale : node.font_size;
    font.bold = node.font_bold;
    font.word_wrap = node.word_wrap;
    font.wrap_width = 0;
    return font;
}

void edit_place_caret(Scene& scene, Node& edit, bool extend, float x) {
    if (edit.kind != NodeKind::Edit) return;
    CaretPosition at;
    if (!edit.text.empty() && scene.services != nullptr) {
        // With the box at 10, a scroll of 35 and the pointer at 20, the text x is 35 + 20 - 16 =
        // 39. A press in the left padding of an unscrolled text would be negative and counts as 0.
        const float tx = std::max(edit.scroll_x + x - (edit.bounds.left + 6 * scale_of(edit)), 0.0f);
        at = scene.services->caret_index_at(node_font(edit), display_text(edit), tx);
    }
    edit.caret_pos = std::min(at.index, edit.text.size());
    edit.caret_leading = at.leading;
    if (!extend) {
        edit.selection_anchor = edit.caret_pos;
        edit.anchor_leading = edit.caret_leading;
    }
    edit.caret_time = tick(scene);
    ensure_caret_visible(scene, edit);
}

void ensure_caret_visible(Scene& scene, Node& edit) {
    if (edit.kind != NodeKind::Edit) return;
    const size_t length = edit.text.size();
    edit.caret_pos = std::min<size_t>(edit.caret_pos, length);
    edit.selection_anchor = std::min<size_t>(edit.selection_anchor, length);

    float text_width = 0;
    float caret_x = 0;
    // Without services both widths stay 0, which brings the scroll offset back to 0 below.
    if (scene.services != nullptr) {
        const Font font = node_font(edit);
        const std::wstring shown = display_text(edit);
        text_width = scene.services->text_width(font, shown, shown.size());
        caret_x = scene.services->caret_x(font, shown, edit.caret_pos, edit.caret_leading);
    }
    const float vw = visible_width(edit);
    float scroll = edit.scroll_x;
    // Scrolls by the least amount: a caret left of the view lands on its left edge, one right of
    // it on its right edge. With a caret at 140 and 87 visible, the offset becomes 53.
    if (caret_x < scroll) {
        scroll = caret_x;
    } else if (caret_x > scroll + vw) {
        scroll = caret_x - vw;
    }
    // Pulls the offset back when the text got shorter: 98 wide with 87 visible allows at most 11,
    // and a text that fits allows 0.
    const float limit = std::max(text_width - vw, 0.0f);
    edit.scroll_x = scroll > 0 ? std::min(scroll, limit) : 0.0f;  // NaN counts as 0
}

void select_all(Scene& scene, Node& edit) {
    if (edit.kind != NodeKind::Edit) return;
    edit.selection_anchor = 0;
    edit.anchor_leading = true;
    edit.caret_pos = edit.text.size();
    edit.caret_leading = false;
    edit.caret_time = tick(scene);
    ensure_caret_visible(scene, edit);
}

bool insert_text(Scene& scene, Node& edit, std::wstring_view text) {
    if (edit.kind != NodeKind::Edit || text.empty()) return false;
    const Selection selection = selection_of(edit);
    size_t room = text.size();
    // The selection is about to go, so its units count as free: 4 units with 2 selected and a
    // limit of 5 leave room for 3. A limit of 0 or below means none.
    if (edit.max_length > 0) {
        const size_t remaining = edit.text.size() - (selection.end - selection.start);
        const auto limit = static_cast<size_t>(edit.max_length);
        room = limit > remaining ? limit - remaining : 0;
    }
    // The new text is built aside, so that a paste too large for memory
    // leaves the box as it was.
    size_t taken = 0;
    std::wstring result;
    try {
        std::wstring filtered;
        for (const wchar_t unit : text) {
            // Room is compared with the units kept so far, so dropped control characters use none
            // of it.
            if (filtered.size() >= room) break;
            if (static_cast<uint16_t>(unit) >= 32) filtered.push_back(unit);
        }
        // Leaves before the text is touched, so a paste of line breaks alone does not erase the
        // selection.
        if (filtered.empty()) return false;
        taken = filtered.size();
        result.reserve(edit.text.size() - (selection.end - selection.start) + taken);
        result.append(edit.text, 0, selection.start).append(filtered).append(edit.text, selection.end);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // Nothing on the node has changed before this swap. As the input was copied by then, it may
    // even be a view of this box's own text.
    edit.text.swap(result);
    collapse_to(edit, selection.start + taken, false);
    edit.caret_time = tick(scene);
    ensure_caret_visible(scene, edit);
    return true;
}

bool delete_selection(Node& edit) {
    if (edit.kind != NodeKind::Edit) return false;
    const Selection selection = selection_of(edit);
    if (selection.start >= selection.end) return false;
    edit.text.erase(selection.start, selection.end - selection.start);
    collapse_to(edit, selection.start, true);
    return true;
}

bool copy_selection(Scene& scene, Node& edit, bool cut) {
    if (edit.kind != NodeKind::Edit || edit.password) return false;
    const Selection selection = selection_of(edit);
    // Counts as handled, even without services, since there is nothing to write.
    if (selection.start >= selection.end) return true;
    if (scene.services == nullptr) return false;
    const std::wstring_view selected = std::wstring_view(edit.text).substr(selection.start, selection.end - selection.start);
    // The clipboard comes before the erasing, so a cut that cannot be stored loses no text. The
    // view points into the node's text and must not be used after the erasing.
    if (!scene.services->set_clipboard_text(selected)) return false;
    if (cut) {
        delete_selection(edit);
        edit.caret_time = tick(scene);
        ensure_caret_visible(scene, edit);
    }
    return true;
}

}  // namespace ui::fmx::detail
