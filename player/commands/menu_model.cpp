/*
 * Searches and edits a menu tree by entry id through two recursive walks. The lookup functions
 * share one that stops at the first match, while the setters share one that goes on through the
 * whole tree, so duplicate ids stay in step. Menus nest through `children`, and both walks recurse
 * once per level.
 */
#include "player/commands/menu_model.h"

#include <string_view>

namespace {

// `Item` appears only in the return type, so callers must name it; passing both types const lets
// the read-only overload share this body. The pointer refers into the vectors and dangles once
// they are resized.
template <typename Items, typename Item>
Item* find_in(Items& items, std::string_view id) {
    for (auto& item : items) {
        if (item.id == id) return &item;
        if (Item* found = find_in<Items, Item>(item.children, id)) return found;
    }
    return nullptr;
}

template <typename Change>
void change_all(std::vector<MenuItem>& items, std::string_view id, const Change& change) {
    for (MenuItem& item : items) {
        if (item.id == id) change(item);
        change_all(item.children, id, change);
    }
}

}  // namespace

MenuItem* FindMenuItem(std::vector<MenuItem>& items, const char* id) {
    // Needed before the conversion to string_view, which would measure a null pointer.
    if (!id) return nullptr;
    return find_in<std::vector<MenuItem>, MenuItem>(items, id);
}

MenuItem* FindMenuItem(std::vector<MenuItem>& items, const std::string& id) {
    return find_in<std::vector<MenuItem>, MenuItem>(items, id);
}

const MenuItem* FindMenuItem(const std::vector<MenuItem>& items, const std::string& id) {
    return find_in<const std::vector<MenuItem>, const MenuItem>(items, id);
}

void SetMenuItemChecked(std::vector<MenuItem>& items, const char* id, bool checked) {
    if (!id) return;
    change_all(items, id, [checked](MenuItem& item) {
        item.enabled = true;
        item.checked = checked;
    });
}

void SetMenuItemState(std::vector<MenuItem>& items, const std::string& id, bool enabled, bool checked) {
    change_all(items, id, [enabled, checked](MenuItem& item) {
        item.enabled = enabled;
        item.checked = checked;
    });
}

bool IsRadioStyleMenuId(const char* id, size_t length) {
    if (!id) return false;
    const std::string_view text(id, length);
    for (const std::string_view prefix : {"__opensub:result:", "__track:audio:", "__track:text:", "__local_sub:"}) {
        if (text.starts_with(prefix)) return true;
    }
    return false;
}
