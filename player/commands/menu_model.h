#pragma once

// The menu model: every popup and context menu of the player as a plain
// value tree, filled from a form or a combo box, completed by the menu
// builder and only then shown. Menus are built, edited and shown on the UI
// thread only.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry of a menu. A value type: a copy copies the whole subtree; the
// icon handle is copied as a plain value.
struct MenuItem {
    // What is reported when the entry is chosen: a form TMenuItem's object
    // name, or a generated id; empty for a separator the builder made.
    std::string id;
    std::wstring text;
    // Borrowed from the toolkit's bitmap cache, valid while the scene that
    // holds the image exists; never released by the menu code.
    HBITMAP icon = nullptr;
    int32_t icon_width = 0;
    int32_t icon_height = 0;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::vector<MenuItem> children;  // the submenu, in display order
};

// One whole menu: a form TPopupMenu's name, or "__combo:" + a combo box's
// name for its drop-down list.
struct PopupMenu {
    std::string name;
    std::vector<MenuItem> items;
};

// The first entry with exactly that id, pre-order and depth-first: an entry
// before its children, its whole subtree before its next sibling. Null for
// a null id or none found.
MenuItem* FindMenuItem(std::vector<MenuItem>& items, const char* id);
MenuItem* FindMenuItem(std::vector<MenuItem>& items, const std::string& id);
const MenuItem* FindMenuItem(const std::vector<MenuItem>& items, const std::string& id);

// Every entry of the tree with that id becomes enabled and takes the check
// state. A null id does nothing.
void SetMenuItemChecked(std::vector<MenuItem>& items, const char* id, bool checked);

// Every entry of the tree with that id takes both flags.
void SetMenuItemState(std::vector<MenuItem>& items, const std::string& id, bool enabled, bool checked);

// One-of-many entries: ids beginning with "__opensub:result:",
// "__track:audio:", "__track:text:" or "__local_sub:". `length` bytes of
// `id` are looked at; a null id is not radio-style.
bool IsRadioStyleMenuId(const char* id, size_t length);
