#pragma once

// Plain copies of a scene's popup menus and of a combo box's drop-down list,
// for the application to show as native menus. The scene is only read; a
// call that answers false leaves the out-record untouched.

#include "ui/fmx/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui::fmx {

struct MenuItem {
    // The menu item's object name, or "__combo_item:" + combo name + ":" +
    // item index for a combo drop-down.
    std::string name;
    std::wstring text;
    uint64_t image_id = 0;  // 0 = no image
    int32_t image_width = 0;
    int32_t image_height = 0;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::vector<MenuItem> children;
};

struct PopupMenu {
    std::string name;  // the TPopupMenu's name, or "__combo:" + combo name
    std::vector<MenuItem> items;
};

// The menu named by the control under the point or its nearest ancestor
// that names one. False when that name is not a menu of the scene: the walk
// does not go further up. `out` may be null.
bool popup_menu_at(Scene* scene, PopupMenu* out, float x, float y);

// The popup menu of exactly that name; for "__combo:" + a combo box's name,
// that combo's items (the selected one checked, with their images when every
// item has one), unless the combo has no items.
bool popup_menu_by_name(Scene* scene, const char* name, PopupMenu* out);

// The form's own context menu.
bool default_popup_menu(Scene* scene, PopupMenu* out);

namespace detail {

// Nothing for a null out. Form menus carry no images.
void copy_menu(const FormMenu& menu, PopupMenu* out);
MenuItem copy_menu_item(const MenuNode& node);

}  // namespace detail

}  // namespace ui::fmx
