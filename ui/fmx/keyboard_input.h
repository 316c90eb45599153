#pragma once

// Keyboard input of a scene: keys, typed characters and pasted text go to
// the focused control (Scene::focused), an edit box, combo box or spin box.
// The calls answer whether the control took the input; none produces an
// InputEvent: the application reads the new text or value by name.
//
// Every call answers false, nothing changed, for a null scene, a scene
// without a root, or no focused control of the kind it needs. UI thread
// only; callers serialise every use of a scene.

#include "ui/fmx/scene.h"

#include <cstdint>
#include <string_view>

namespace ui::fmx {

// The scene's key codes. The letters act only with Ctrl.
enum class KeyCode : int32_t {
    None = 0,
    A = 1,
    C = 2,
    X = 3,
    Left = 4,
    Right = 5,
    Up = 6,
    Down = 7,
    Home = 8,
    End = 9,
    Delete = 10,
    Return = 11,
    Space = 12,
};

// An edit box: select all, copy, cut, caret moves with Shift selection,
// Delete. A combo box steps through its items, wrapping; a spin box steps
// by its frequency within min..max. KeyCode::None is ignored.
bool on_key_down(Scene* scene, KeyCode key, bool ctrl, bool shift);
// One UTF-16 unit (the low 16 bits) typed into the focused edit box; 8 is
// backspace, and the other control characters are ignored.
bool on_char(Scene* scene, uint32_t character);
// Clipboard text into the focused edit box, less its control characters.
bool paste_text(Scene* scene, std::wstring_view text);
bool has_focused_edit(const Scene* scene);

}  // namespace ui::fmx
