// Menu entry ids to command numbers: one table over every exact id and
// prefix, the order conflicts, the combo split and ids that are no command.
#include "player/commands/menu_command.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace player_core {
namespace {

// One id with the complete result expected for it; empty strings state that a part must stay
// empty, not that it is ignored.
struct Row {
    std::string item_id;
    int32_t id;
    std::string argument;
    std::string target;
};

// The numbers are written out instead of using the enum names, so renumbering MenuCommandId makes
// this table fail. Several rows sit at the edges of a rule: a prefix with nothing after it,
// "__audioout:default2", which falls through to the device prefix, and combo ids with no, one or
// several colons.
const Row kRows[] = {
    {"__opensub:result:3", 1, "3", ""},
    {"__opensub:result:", 1, "", ""},
    {"PlaylistAddFiles", 2, "", ""},
    {"PlaylistAddList", 3, "", ""},
    {"PlaylistAddFolder", 4, "", ""},
    {"PlaylistAddFolderRecursive", 5, "", ""},
    {"__combo_item:ComboLang:3", 6, "3", "ComboLang"},
    {"__combo_item::5", 6, ":5", ""},
    {"__combo_item:a:b:7", 6, "7", "a:b"},
    {"__combo_item:12", 6, "12", ""},
    {"__combo_item:", 6, "", ""},
    {"__combo_item:Box:", 6, "", "Box"},
    {"__track:audio:1001", 7, "1001", ""},
    {"__track:video:v/2", 8, "v/2", ""},
    {"__track:text:none", 9, "none", ""},
    {"__track:text:", 9, "", ""},
    {"__local_sub:0", 10, "0", ""},
    {"__audioout:default", 11, "", ""},
    {"__audioout:default2", 12, "default2", ""},
    {"__audioout:x", 12, "x", ""},
    {"__audioout:", 12, "", ""},
    {"__audioout_sys:2", 13, "2", ""},
    {"__audio_visual:spectrum", 14, "spectrum", ""},
    {"MColorControl", 15, "", ""},
    {"MSizeUp", 16, "", ""},
    {"MSizeDown", 17, "", ""},
    {"MSPDIF", 18, "", ""},
    {"MSPDIF2", 18, "", ""},
    {"MHDMIPassthrough", 19, "", ""},
    {"MHDMIPassthrough2", 19, "", ""},
    {"MHeadphone", 20, "", ""},
    {"MHeadphone2", 20, "", ""},
    {"MBinaural", 21, "", ""},
    {"MBinaural2", 21, "", ""},
    {"MTXTOn", 22, "", ""},
    {"MVisualPluginOff", 33, "", ""},
    {"MCloseNormal", 34, "", ""},
    {"MCloseDEVUrorov", 40, "", ""},
    {"MFSnapShot", 41, "", ""},
    {"MClose", 49, "", ""},
    {"MAspManual", 53, "", ""},
    {"MOSDTime4", 57, "", ""},
    {"__recent:file:4", 58, "4", ""},
    {"__recent:file:", 58, "", ""},
    {"__recent:clear", 59, "", ""},
    {"__language:English", 60, "English", ""},
    {"__language:Polski (PL)", 60, "Polski (PL)", ""},
    // Not commands: wrong case, a trailing blank, submenus and labels.
    {"msetup", 0, "", ""},
    {"MSetup ", 0, "", ""},
    {"MCloseSystem", 0, "", ""},
    {"MSoundMode", 0, "", ""},
    {"MSPDIF3", 0, "", ""},
    {"__recent:clear ", 0, "", ""},
    {"__Combo_item:x:1", 0, "", ""},
    {"", 0, "", ""},
};

TEST(ParseMenuCommand, TableOfIds) {
    for (const Row& row : kRows) {
        // Names the id in a failure message; the EXPECT checks let the remaining rows run after a
        // mismatch.
        SCOPED_TRACE(row.item_id);
        const MenuCommand command = ParseMenuCommand(row.item_id);
        EXPECT_EQ(command.id, row.id);
        EXPECT_EQ(command.argument, row.argument);
        EXPECT_EQ(command.target, row.target);
    }
}

// Each key also passes the rule tables before the parser reaches kMenuCommandKeys, so this shows
// that no earlier rule captures a form key.
TEST(ParseMenuCommand, EveryFormKeyGivesItsRow) {
    // The commands 22..57 are 57 - 22 + 1 = 36 numbers, one for each key.
    ASSERT_EQ(kMenuCommandKeyCount, 36u);
    std::set<int32_t> ids;
    for (const MenuCommandKey& row : kMenuCommandKeys) {
        SCOPED_TRACE(row.key);
        const MenuCommand command = ParseMenuCommand(row.key);
        EXPECT_EQ(command.id, row.id);
        EXPECT_TRUE(command.argument.empty());
        EXPECT_TRUE(command.target.empty());
        ids.insert(row.id);
    }
    // A set drops duplicates, so 36 distinct numbers with 22 as the smallest and 57 as the largest
    // leave no gap in the range.
    EXPECT_EQ(ids.size(), 36u);
    EXPECT_EQ(*ids.begin(), 22);
    EXPECT_EQ(*ids.rbegin(), 57);
}

}  // namespace
}  // namespace player_core
