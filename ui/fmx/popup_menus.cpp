/*
 * Finds a popup menu by screen point, by name or as the form's default, and hands it out as a
 * self-contained PopupMenu value. The lookup by point and the plain name lookup both end in an
 * exact search of the scene's menu list, followed by a recursive copy. Names with the combo prefix
 * are tried first as a drop-down built on the fly from the combo's items.
 */
#include "ui/fmx/popup_menus.h"

#include "ui/fmx/hit_test.h"
#include "ui/fmx/node_access.h"

#include <string_view>
#include <utility>

namespace ui::fmx {

namespace {

using detail::Node;

constexpr std::string_view kComboPrefix = "__combo:";

// Compares case-sensitively; with duplicate names the first menu in the list wins. The scene keeps
// ownership of the result.
const FormMenu* find_menu(const Scene& scene, std::string_view name) {
    for (const auto& menu : scene.popup_menus) {
        if (menu->name == name) return menu.get();
    }
    return nullptr;
}

// The result says whether the menu exists, not whether it was copied: a null out still gives true.
bool copy_named_menu(const Scene& scene, std::string_view name, PopupMenu* out) {
    const FormMenu* menu = find_menu(scene, name);
    if (menu == nullptr) return false;
    detail::copy_menu(*menu, out);
    return true;
}

// The drop-down list of a combo box with items.
PopupMenu combo_menu(std::string_view menu_name, const Node& combo) {
    PopupMenu menu;
    menu.name = std::string(menu_name);
    menu.items.reserve(combo.items.size());
    // Images pair with items by index, so a count mismatch drops them all.
    const bool with_images = combo.item_images.size() == combo.items.size();
    for (size_t i = 0; i < combo.items.size(); ++i) {
        MenuItem item;
        item.name = "__combo_item:" + combo.name + ":" + std::to_string(i);
        item.text = combo.items[i];
        if (const Image* image = with_images ? combo.item_images[i] : nullptr; image != nullptr && is_valid(*image)) {
            item.image_id = image->id;
            item.image_width = image->width;
            item.image_height = image->height;
        }
        // A non-negative index decides alone: one past the end checks nothing, whatever the text
        // says. With index -1, every item equal to the text is checked.
        item.checked = combo.item_index >= 0
                           ? static_cast<size_t>(combo.item_index) == i
                           : !combo.text.empty() && detail::equals_ignoring_case(combo.text, combo.items[i]);
        menu.items.push_back(std::move(item));
    }
    return menu;
}

}  // namespace

namespace detail {

void copy_menu(const FormMenu& menu, PopupMenu* out) {
    if (out == nullptr) return;
    // Built aside and moved in at the end, so out's old items are replaced, not appended to.
    PopupMenu copy;
    copy.name = menu.name;
    copy.items.reserve(menu.items.size());
    for (const auto& item : menu.items) copy.items.push_back(copy_menu_item(*item));
    *out = std::move(copy);
}

MenuItem copy_menu_item(const MenuNode& node) {
    MenuItem item;
    item.name = node.name;
    item.text = node.text;
    item.enabled = node.enabled;
    item.checked = node.checked;
    item.separator = node.separator;
    item.children.reserve(node.children.size());
    for (const auto& child : node.children) item.children.push_back(copy_menu_item(*child));
    return item;
}

}  // namespace detail

bool popup_menu_at(Scene* scene, PopupMenu* out, float x, float y) {
    if (scene == nullptr || !scene->root) return false;
    for (const Node* node = detail::hit_test_node(scene->root.get(), x, y); node != nullptr; node = node->parent) {
        if (!node->popup_menu.empty()) return copy_named_menu(*scene, node->popup_menu, out);
    }
    return false;
}

bool popup_menu_by_name(Scene* scene, const char* name, PopupMenu* out) {
    if (scene == nullptr || name == nullptr || *name == '\0') return false;
    const std::string_view menu_name = name;
    // substr clamps to the length, so names shorter than the prefix simply fail to match.
    if (out != nullptr && scene->root && menu_name.substr(0, kComboPrefix.size()) == kComboPrefix) {
        const Node* combo = detail::find_node(scene->root.get(), menu_name.substr(kComboPrefix.size()));
        if (combo != nullptr && combo->kind == NodeKind::ComboBox && !combo->items.empty()) {
            *out = combo_menu(menu_name, *combo);
            return true;
        }
    }
    return copy_named_menu(*scene, menu_name, out);
}

bool default_popup_menu(Scene* scene, PopupMenu* out) {
    if (scene == nullptr || scene->form_popup_menu.empty()) return false;
    return popup_menu_by_name(scene, scene->form_popup_menu.c_str(), out);
}

}  // namespace ui::fmx
