/*
 * Tests the menu tree functions on one small tree in which the id "Dup" occurs three times: nested
 * in A, at the top level and nested in C. That repetition separates the lookup, which must return
 * the nested one in A, from the setters, which must reach all three. The radio-style prefixes are
 * checked from a table of ids.
 */
#include "player/commands/menu_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

MenuItem item(const char* id, std::vector<MenuItem> children = {}) {
    MenuItem entry;
    entry.id = id;
    // Widens byte by byte, which is enough for the plain ASCII ids used here.
    entry.text = std::wstring(id, id + std::strlen(id));
    entry.children = std::move(children);
    return entry;
}

// Top: A (B, Dup (Deep)), Dup, C (Dup)
std::vector<MenuItem> tree() {
    std::vector<MenuItem> items;
    items.push_back(item("A", {item("B"), item("Dup", {item("Deep")})}));
    items.push_back(item("Dup"));
    items.push_back(item("C", {item("Dup")}));
    return items;
}

TEST(MenuModel, DefaultsAndDeepCopies) {
    const MenuItem fresh;
    EXPECT_TRUE(fresh.id.empty());
    EXPECT_EQ(fresh.icon, nullptr);
    EXPECT_EQ(fresh.icon_width, 0);
    EXPECT_TRUE(fresh.enabled);
    EXPECT_FALSE(fresh.checked);
    EXPECT_FALSE(fresh.separator);

    PopupMenu source{"MenuMain", tree()};
    PopupMenu copy = source;
    // The label is changed first because the next line removes the entry that holds it. The source
    // must still have two children under A and the old label, which proves that the copy shares no
    // nodes.
    copy.items[0].children[1].children[0].text = L"changed";
    copy.items[0].children.pop_back();
    EXPECT_EQ(source.items[0].children.size(), 2u);
    EXPECT_EQ(source.items[0].children[1].children[0].text, L"Deep");
}

TEST(MenuModel, FindIsPreOrderDepthFirst) {
    std::vector<MenuItem> items = tree();
    // The nested Dup inside A comes before the later top-level Dup.
    EXPECT_EQ(FindMenuItem(items, "Dup"), &items[0].children[1]);
    EXPECT_EQ(FindMenuItem(items, std::string("Deep")), &items[0].children[1].children[0]);
    EXPECT_EQ(FindMenuItem(items, "A"), &items[0]);
    const std::vector<MenuItem>& read_only = items;
    EXPECT_EQ(FindMenuItem(read_only, std::string("C")), &items[2]);
    EXPECT_EQ(FindMenuItem(items, "dup"), nullptr);  // case-sensitive
    EXPECT_EQ(FindMenuItem(items, "Du"), nullptr);   // whole ids only
    EXPECT_EQ(FindMenuItem(items, static_cast<const char*>(nullptr)), nullptr);
}

TEST(MenuModel, SettersChangeEveryMatch) {
    std::vector<MenuItem> items = tree();
    // Two of the three matches start disabled, so the check below shows that setting the check
    // mark also enables an entry.
    items[0].children[1].enabled = false;
    items[2].children[0].enabled = false;
    SetMenuItemChecked(items, "Dup", true);
    for (const MenuItem* dup : {&items[0].children[1], &items[1], &items[2].children[0]}) {
        EXPECT_TRUE(dup->checked);
        EXPECT_TRUE(dup->enabled);
    }
    EXPECT_FALSE(items[0].checked);
    SetMenuItemChecked(items, nullptr, false);  // nothing

    SetMenuItemState(items, "Dup", false, true);
    for (const MenuItem* dup : {&items[0].children[1], &items[1], &items[2].children[0]}) {
        EXPECT_TRUE(dup->checked);
        EXPECT_FALSE(dup->enabled);
    }
    // "Deep" sits inside an entry that matched the previous call. It takes its own flags here and
    // ends enabled although its parent stays disabled.
    SetMenuItemState(items, "Deep", true, false);
    EXPECT_FALSE(items[0].children[1].children[0].checked);
    EXPECT_TRUE(items[0].children[1].children[0].enabled);
}

TEST(MenuModel, RadioStyleIdsByPrefix) {
    struct Case {
        const char* id;
        bool radio;
    };
    const Case cases[] = {
        {"__opensub:result:3", true}, {"__track:audio:1", true},  {"__track:text:-1", true},
        {"__local_sub:0", true},      {"__track:audio:", true},   {"__track:video:1", false},
        {"x__track:audio:1", false},  {"__track:aud", false},     {"", false},
        {"MTXTOpenSub", false},
    };
    // The bare prefix "__track:audio:" counts as radio-style, while "__track:aud" is too short and
    // "x__track:audio:1" has the prefix in the wrong place.
    for (const Case& c : cases) EXPECT_EQ(IsRadioStyleMenuId(c.id, std::strlen(c.id)), c.radio) << c.id;
    // Only `length` bytes count.
    EXPECT_FALSE(IsRadioStyleMenuId("__local_sub:0", 5));
    EXPECT_FALSE(IsRadioStyleMenuId(nullptr, 4));
}

}  // namespace
