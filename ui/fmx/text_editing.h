#pragma once

// The single-line edit box (TEdit): caret, selection, scrolling and the
// edits that typing, pasting and the clipboard keys make. Indexes count
// UTF-16 units. Measuring and caret stepping go through the scene's
// services, on the displayed text (a password box shows U+25CF per unit).
//
// Every operation does nothing (false) for a node that is not an edit box.
// Each change of caret or text stamps Node::caret_time, which restarts the
// caret blink. UI thread only.

#include "ui/fmx/scene.h"
#include "ui/fmx/services.h"

#include <string>
#include <string_view>

namespace ui::fmx::detail {

// The text, or one U+25CF per unit in a password box.
std::wstring display_text(const Node& node);
// The node's font at its scale, not wrapping.
Font node_font(const Node& node);

// Places the caret at pointer x (scene pixels); the anchor follows unless
// `extend`. Brings the caret into view.
void edit_place_caret(Scene& scene, Node& edit, bool extend, float x);
// Clamps caret and anchor to the text and scrolls the caret into view,
// never further than the text's end allows.
void ensure_caret_visible(Scene& scene, Node& edit);
// Selects the whole text, the caret at its end.
void select_all(Scene& scene, Node& edit);
// Typing and pasting: replaces the selection with `text` less its control
// characters, cut to MaxLength. False, nothing changed, when nothing is
// left to insert.
bool insert_text(Scene& scene, Node& edit, std::wstring_view text);
// Erases a non-empty selection; the caret goes to its start.
bool delete_selection(Node& edit);
// Puts the selection on the clipboard and, for `cut`, erases it. False for
// a password box or a failing clipboard, nothing changed; true without a
// selection, the clipboard untouched.
bool copy_selection(Scene& scene, Node& edit, bool cut);

}  // namespace ui::fmx::detail
