// What the menus need of the shipped forms beyond their entry names: the
// five fixed entries the audio-output refill keeps, the OSD clock button's
// menu, and a flag picture for every code the menus look up.

#include "player/commands/menu_command.h"
#include "player/commands/menu_fillers.h"
#include "player/windows/fmx_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;

std::wstring FormPath(const wchar_t* name) {
    return std::wstring(DEVUROROV_FORMS_DIR) + name;
}

// The popup menu `menu_name` as the main form's scene of `root` holds it;
// false when the scene does not load or has no such menu.
bool MainFormMenu(const char* root, const char* menu_name, PopupMenu* menu) {
    const std::wstring path = FormPath(L"UnitMain.fmx");
    bridge::Scene* scene = bridge::load_form_scene(path.c_str(), root, 1280, 720);
    if (scene == nullptr) return false;
    const bool found = bridge::popup_menu_by_name(scene, menu_name, menu);
    bridge::destroy_scene(scene);
    return found;
}

TEST(MenuForms, BothAudioOutputSubmenusHoldFiveFixedEntries) {
    PopupMenu menu;
    ASSERT_TRUE(MainFormMenu("PanelBottomMenu", "PopupMenuMain", &menu));
    for (const char* id : {"MAudioRenderer", "MAudioRenderer2"}) {
        const MenuItem* outputs = FindMenuItem(menu.items, std::string(id));
        ASSERT_NE(outputs, nullptr) << id;
        ASSERT_EQ(outputs->children.size(), 5u) << id;
        for (const MenuItem& child : outputs->children) EXPECT_FALSE(child.id.starts_with("__")) << id;
    }
}

TEST(MenuForms, TheOsdClockPanelsMenuOffersTheFourClockModes) {
    PopupMenu menu;
    ASSERT_TRUE(MainFormMenu("PanelOSDTime", "OSDTimeMenu", &menu));
    std::vector<int32_t> commands;
    for (const MenuItem& item : menu.items) {
        EXPECT_FALSE(item.text.empty()) << item.id;
        commands.push_back(player_core::ParseMenuCommand(item.id).id);
    }
    EXPECT_EQ(commands, (std::vector<int32_t>{player_core::kMenuOsdTimeOff, player_core::kMenuOsdTimeClock,
                                              player_core::kMenuOsdTimePlayback, player_core::kMenuOsdTimeRemaining}));
}

TEST(MenuForms, AFlagPictureForEveryCode) {
    const std::wstring path = FormPath(L"UnitSetup.fmx");
    bridge::Scene* setup = bridge::load_form_scene(path.c_str(), "frmSetup", 640, 480);
    ASSERT_NE(setup, nullptr);
    const std::vector<std::wstring> codes = LanguageFlagCodes();
    EXPECT_GT(codes.size(), 60u);
    for (const std::wstring& code : codes) {
        HBITMAP bitmap = nullptr;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(bridge::get_list_image_bitmap(setup, "ImageFlag", code.c_str(), &bitmap, &width, &height) &&
                    width > 0 && height > 0)
            << std::string(code.begin(), code.end());
    }
    bridge::destroy_scene(setup);
}

}  // namespace
