/*
 * Checks the menu code in two ways. Win32Menus swaps the modal loop for FakeTrack, which records
 * the call and runs a test's own callback in its place, so a test can inspect the built menu and
 * name the command it returns; RecordCommand collects what would have been run. RealTracking puts
 * the real loop back and ends it from a timer or by posted keys. The recorders are globals because
 * both seams take plain function pointers, so SetUp clears them before each test.
 */
#include "player/commands/win32_menus.h"

#include "player/commands/context_menu_test_fixture.h"
#include "player/commands/menu_fillers.h"
#include "test_support/fake_core_audio/fake_core_audio.h"
#include "test_support/test_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using context_menu_test::Item;
using context_menu_test::PlayerWithFlags;
using context_menu_test::Separator;

// What the fake tracking saw and does.
struct Tracking {
    std::function<int(HMENU, UINT)> during;  // runs "inside" the menu loop; returns the command
    HMENU menu = nullptr;
    UINT flags = 0;
    int calls = 0;
};
Tracking g_tracking;
std::vector<std::string> g_ran;

// With no callback set it returns 0, which ShowPopupMenu takes as a menu closed without a choice.
int FakeTrack(HMENU menu, UINT flags, int, int, HWND) {
    ++g_tracking.calls;
    g_tracking.menu = menu;
    g_tracking.flags = flags;
    return g_tracking.during ? g_tracking.during(menu, flags) : 0;
}

void RecordCommand(render_context*, const std::string& id) {
    g_ran.push_back(id);
}

// Useful only while the command map is filled, so tests call it from inside the tracking callback.
// The first row wins when an id was recorded more than once; -1 matches no command and so runs
// nothing.
int CommandOf(const std::string& item_id) {
    for (const MenuCommandRow& row : CurrentMenuSession().command_map) {
        if (row.item_id == item_id) return row.command_id;
    }
    return -1;
}

MENUITEMINFOW ItemInfo(HMENU menu, UINT position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_DATA | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_BITMAP;
    GetMenuItemInfoW(menu, position, TRUE, &info);
    return info;
}

MenuItem Icon(MenuItem item, HBITMAP icon, int width = 16, int height = 12) {
    item.icon = icon;
    item.icon_width = width;
    item.icon_height = height;
    return item;
}

MenuItem Checked(MenuItem item) {
    item.checked = true;
    return item;
}

MenuItem Disabled(MenuItem item) {
    item.enabled = false;
    return item;
}

class Win32Menus : public testing::Test {
protected:
    // Ending the session first drops anything left from before. The asserts then stop a test whose
    // flag image is missing, since icon comparisons would prove nothing.
    void SetUp() override {
        g_tracking = {};
        g_ran.clear();
        SetTrackPopupMenuFunctionForTesting(FakeTrack);
        SetMenuCommandRunnerForTesting(RecordCommand);
        EndMenuSession();
        auto& flags = player_->setup_scene->image_lists["ImageFlag"];
        icon_ = player_windows::fmx_bridge::get_list_image_bitmap(player_->setup_scene.get(), "ImageFlag", L"pl",
                                                                  &icon_, nullptr, nullptr)
                    ? icon_
                    : nullptr;
        ASSERT_NE(icon_, nullptr);
        ASSERT_FALSE(flags.empty());
    }
    void TearDown() override {
        SetTrackPopupMenuFunctionForTesting(nullptr);
        SetMenuCommandRunnerForTesting(nullptr);
        EndMenuSession();
    }

    PlayerWithFlags player_;
    HBITMAP icon_ = nullptr;
};

// One list covers the cases the builder tells apart: plain, disabled, icon and submenu entries,
// and one-of-many entries with and without icon and check.
TEST_F(Win32Menus, BuildsIdsFlagsSubmenusAndTheTag) {
    const std::vector<MenuItem> items = {
        Item("MFirst"),
        Separator(),
        Disabled(Checked(Item("MOption"))),
        Icon(Item("MIcon"), icon_),
        Item("MAudioRenderer", {Item("MSPDIF"), Item("MHDMIPassthrough")}),
        Icon(Item("__track:audio:a/1"), icon_),
        Icon(Checked(Item("__track:audio:a/2")), icon_),
        Checked(Item("__local_sub:0")),
    };
    HMENU menu = BuildOwnerDrawMenu(items, false);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 8);
    // Neither the separator nor MAudioRenderer takes an id, and its two children are numbered
    // before the track that follows it, so the ten items use eight ids, 20000 to 20007.
    const std::vector<std::pair<int32_t, std::string>> expected_map = {
        {20000, "MFirst"}, {20001, "MOption"}, {20002, "MIcon"}, {20003, "MSPDIF"}, {20004, "MHDMIPassthrough"},
        {20005, "__track:audio:a/1"}, {20006, "__track:audio:a/2"}, {20007, "__local_sub:0"}};
    ASSERT_EQ(CurrentMenuSession().command_map.size(), expected_map.size());
    for (size_t i = 0; i < expected_map.size(); ++i) {
        EXPECT_EQ(CurrentMenuSession().command_map[i].command_id, expected_map[i].first);
        EXPECT_EQ(CurrentMenuSession().command_map[i].item_id, expected_map[i].second);
    }
    EXPECT_EQ(ItemInfo(menu, 0).wID, 20000u);
    EXPECT_TRUE(ItemInfo(menu, 1).fType & MFT_SEPARATOR);
    EXPECT_TRUE(ItemInfo(menu, 2).fState & MF_GRAYED);
    EXPECT_TRUE(ItemInfo(menu, 2).fState & MFS_CHECKED);
    EXPECT_EQ(ItemInfo(menu, 3).hbmpItem, icon_) << "a plain entry borrows its icon";
    const MENUITEMINFOW audio = ItemInfo(menu, 4);
    ASSERT_NE(audio.hSubMenu, nullptr);
    ASSERT_EQ(CurrentMenuSession().submenu_registry.size(), 1u);
    EXPECT_EQ(CurrentMenuSession().submenu_registry[0].menu, audio.hSubMenu);
    EXPECT_EQ(CurrentMenuSession().submenu_registry[0].item_id, "MAudioRenderer");
    EXPECT_EQ(GetMenuTag(menu), 7) << "the last checked one-of-many entry's position";
    EXPECT_EQ(GetMenuTag(audio.hSubMenu), -1);

    // Composed images: the column of 20 pixels and the 16-pixel icon.
    ASSERT_EQ(CurrentMenuSession().bitmaps.size(), 3u);
    // Entry 7 has no icon but is checked next to entries with one, so it is composed too and comes
    // out as wide as the others.
    for (UINT position : {5u, 6u, 7u}) {
        const HBITMAP composed = ItemInfo(menu, position).hbmpItem;
        EXPECT_NE(composed, icon_);
        BITMAP bitmap{};
        ASSERT_EQ(GetObjectW(composed, sizeof(bitmap), &bitmap), static_cast<int>(sizeof(bitmap)));
        EXPECT_EQ(bitmap.bmWidth, 36);
        EXPECT_EQ(bitmap.bmHeight, 16);
        EXPECT_EQ(bitmap.bmBitsPixel, 32);
    }
    // The checked entry's check column is premultiplied white, the icon
    // keeps its colour.
    BITMAP checked{};
    // For a DIB section GetObjectW also fills bmBits, which lets the test read the pixels
    // directly.
    GetObjectW(ItemInfo(menu, 6).hbmpItem, sizeof(checked), &checked);
    const auto* pixels = static_cast<const uint8_t*>(checked.bmBits);
    bool glyph = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
            const uint8_t* p = pixels + y * checked.bmWidthBytes + x * 4;
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[2] == p[3]) << x << "," << y;
            glyph = glyph || p[3] != 0;
        }
    }
    // The glyph check applies only when the font really has U+2713; otherwise nothing is claimed
    // about what the column shows.
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                             L"Segoe UI Symbol");
    HGDIOBJ old = SelectObject(dc, font);
    WORD index = 0;
    const bool font_has_check = GetGlyphIndicesW(dc, L"\u2713", 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
                                index != 0xFFFF;
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    if (font_has_check) {
        EXPECT_TRUE(glyph);
    }
    // Row 8, 8 pixels into the icon, which begins after the 20-pixel column and covers rows 2 to
    // 13. Bytes lie in the order blue, green, red, alpha, so index 0 is the blue 0xC0.
    const uint8_t* icon_pixel = pixels + 8 * checked.bmWidthBytes + (20 + 8) * 4;
    EXPECT_EQ(icon_pixel[0], 0xC0);
    EXPECT_EQ(icon_pixel[3], 0xFF);
    DestroyMenu(menu);
}

// The check set on the first item must not reach the menu, while the disabled state of the second
// must. The item data repeats the command id.
TEST_F(Win32Menus, ComboMenusAreOwnerDrawnWithoutChecks) {
    HMENU menu = BuildOwnerDrawMenu({Checked(Item("__combo_item:C:0")), Disabled(Icon(Item("__combo_item:C:1"), icon_))},
                                    true);
    ASSERT_NE(menu, nullptr);
    for (UINT i = 0; i < 2; ++i) {
        const MENUITEMINFOW info = ItemInfo(menu, i);
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
        EXPECT_FALSE(info.fState & MFS_CHECKED);
        EXPECT_EQ(info.dwItemData, 20000u + i);
    }
    EXPECT_TRUE(ItemInfo(menu, 1).fState & MFS_GRAYED);
    ASSERT_EQ(CurrentMenuSession().owner_draw_registry.size(), 2u);
    EXPECT_EQ(CurrentMenuSession().owner_draw_registry[1].icon, icon_);

    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemID = 20000;
    ASSERT_TRUE(MeasureOwnerDrawMenuItem(&measure));
    EXPECT_EQ(measure.itemHeight, 26u);
    EXPECT_GE(measure.itemWidth, 170u);
    measure.itemID = 20002;
    EXPECT_FALSE(MeasureOwnerDrawMenuItem(&measure));
    measure.CtlType = ODT_LISTBOX;
    measure.itemID = 20000;
    EXPECT_FALSE(MeasureOwnerDrawMenuItem(&measure));

    // Drawn into a 200 x 26 image: the selected background, then the normal.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 200, 26);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.itemID = 20001;
    draw.hDC = dc;
    draw.rcItem = {0, 0, 200, 26};
    draw.itemState = ODS_SELECTED;
    ASSERT_TRUE(DrawOwnerDrawMenuItem(&draw));
    // Column 199 lies right of the text, which ends at 192, so the pixel shows the bare
    // background.
    EXPECT_EQ(GetPixel(dc, 199, 0), RGB(177, 200, 213));
    // A 16 x 12 icon is scaled by 1.125 to 18 x 14 and drawn from (8, 6), so (16, 12) falls well
    // inside it.
    EXPECT_EQ(GetPixel(dc, 16, 12), RGB(0x20, 0x40, 0xC0)) << "the icon fitted into 18 x 14";
    draw.itemState = 0;
    ASSERT_TRUE(DrawOwnerDrawMenuItem(&draw));
    EXPECT_EQ(GetPixel(dc, 199, 0), RGB(22, 22, 22));
    draw.itemID = 5;
    EXPECT_FALSE(DrawOwnerDrawMenuItem(&draw));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DestroyMenu(menu);
}

// Builds the same menu twice. Only the second round is measured, and it must give back the GDI
// objects it took while leaving the borrowed icon alive.
TEST_F(Win32Menus, EndingTheSessionFreesItsBitmaps) {
    // The submenu has no icons, so its checked entry needs no image.
    const std::vector<MenuItem> items = {Icon(Checked(Item("__track:text:1")), icon_), Icon(Item("__track:text:2"), icon_),
                                         Item("Sub", {Checked(Item("__local_sub:1"))})};
    DestroyMenu(BuildOwnerDrawMenu(items, false));  // the icons' cached bitmaps exist from here on
    EndMenuSession();
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);  // 0 under Wine
    HMENU menu = BuildOwnerDrawMenu(items, false);
    // Copied, because EndMenuSession empties the session's own list.
    const std::vector<HBITMAP> composed = CurrentMenuSession().bitmaps;
    ASSERT_EQ(composed.size(), 2u);
    for (HBITMAP bitmap : composed) EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    DestroyMenu(menu);
    EndMenuSession();
    for (HBITMAP bitmap : composed) EXPECT_EQ(GetObjectType(bitmap), 0u) << "deleted";
    EXPECT_EQ(GetObjectType(icon_), static_cast<DWORD>(OBJ_BITMAP)) << "the borrowed icon stays";
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
    EXPECT_TRUE(CurrentMenuSession().command_map.empty());
    EXPECT_TRUE(CurrentMenuSession().bitmaps.empty());
    EXPECT_EQ(CurrentMenuSession().context, nullptr);
}

// The chosen entry sits in a submenu, which shows that one command map serves the whole tree:
// MSetup is 20000, MClose 20001, and Sub has no id.
TEST_F(Win32Menus, TheChosenEntryIsHandedOver) {
    PopupMenu menu{"Main", {Item("MSetup"), Item("Sub", {Item("MClose")})}};
    g_tracking.during = [](HMENU, UINT) { return CommandOf("MClose"); };
    ShowPopupMenu(player_.get(), &menu, 10, 10, nullptr);
    EXPECT_EQ(g_tracking.flags, static_cast<UINT>(TPM_RETURNCMD | TPM_RIGHTBUTTON));
    EXPECT_FALSE(IsMenu(g_tracking.menu)) << "destroyed after tracking";
    EXPECT_EQ(g_ran, std::vector<std::string>{"MClose"});
    EXPECT_TRUE(CurrentMenuSession().command_map.empty());

    g_tracking.during = [](HMENU, UINT) { return 0; };
    ShowPopupMenu(player_.get(), &menu, 10, 10, nullptr);
    g_tracking.during = [](HMENU, UINT) { return 12345; };
    ShowPopupMenu(player_.get(), &menu, 10, 10, nullptr);
    EXPECT_EQ(g_ran.size(), 1u) << "a cancelled menu or an unknown id runs nothing";
}

// The first four ids name parts of the replaced media and are dropped; the last two do not depend
// on it and still run.
TEST_F(Win32Menus, EntriesOfAMediaReplacedUnderTheMenuAreDropped) {
    render_context* player = player_.get();
    for (const char* id : {"__track:audio:audio/1", "__local_sub:0", "__opensub:result:1", "__recent:file:2", "MSetup",
                           "__audioout_sys:0"}) {
        PopupMenu menu{"Main", {Item(id)}};
        g_tracking.during = [player, id](HMENU, UINT) {
            ResetMediaState(player);  // the end of the media opened the next one
            return CommandOf(id);
        };
        ShowPopupMenu(player, &menu, 0, 0, nullptr);
    }
    EXPECT_EQ(g_ran, (std::vector<std::string>{"MSetup", "__audioout_sys:0"}));
    // Without a change of media the same kind of track entry does run, so the drop depends on the
    // change and not on the id alone.
    PopupMenu same{"Main", {Item("__track:audio:audio/1")}};
    g_tracking.during = [](HMENU, UINT) { return CommandOf("__track:audio:audio/1"); };
    ShowPopupMenu(player, &same, 0, 0, nullptr);
    EXPECT_EQ(g_ran.back(), "__track:audio:audio/1");
}

// The trailing numbers are scale * (28 * tag + 84), for example 1.5 * (28 * 24 + 84) = 1134. The
// last two cases are decided by the tag alone, whatever the scale.
TEST(Win32MenuRules, ScrollToTheCheckedEntry) {
    EXPECT_FALSE(MenuNeedsScrollToChecked(34, 1.0f, 1040));  // 1036
    EXPECT_TRUE(MenuNeedsScrollToChecked(35, 1.0f, 1040));   // 1064
    EXPECT_TRUE(MenuNeedsScrollToChecked(24, 1.5f, 1040));   // 1134
    EXPECT_FALSE(MenuNeedsScrollToChecked(0, 9.0f, 100));
    EXPECT_FALSE(MenuNeedsScrollToChecked(-1, 9.0f, 100));
}

// Plays the messages a main window would pass on while the menu is open: a submenu opening, the
// posted character and its answer, then two refills of the audio submenu.
TEST_F(Win32Menus, OpenSubmenusScrollAndRefillWhileTracking) {
    fake_core_audio::Installed audio;
    fake_core_audio::system().endpoints = {{L"{a}", false, L"Speakers", 1u, false},
                                           {L"{b}", false, L"Headphones", 3u, false}};
    fake_core_audio::system().default_index = 0;
    HWND window = test_support::CreateTestWindow(L"Win32MenusOwner", 100, 100);
    ASSERT_NE(window, nullptr);
    player_->main_hwnd = window;

    std::vector<MenuItem> long_list;
    for (int i = 0; i < 60; ++i) long_list.push_back(Item(("__track:text:" + std::to_string(i)).c_str()));
    // Entry 50 gives 28 * 50 + 84 = 1484 pixels at scale 1, so the scroll request is made on a
    // work area up to that height.
    long_list[50].checked = true;
    // Four entries and a separator make the five fixed ones; the two after them are old output
    // entries that the refill must replace.
    PopupMenu menu{"Main", {Item("Tracks", long_list),
                            Item("MAudioRenderer", {Item("F1"), Item("F2"), Item("F3"), Item("F4"), Separator(),
                                                    Item("__audioout:default"), Item("__audioout_sys:0")})}};
    render_context* player = player_.get();
    int audio_items = 0;
    LRESULT scroll = -1;
    LRESULT other = -1;
    bool posted = false;
    g_tracking.during = [&](HMENU top, UINT) {
        HMENU tracks = GetSubMenu(top, 0);
        HMENU outputs = GetSubMenu(top, 1);
        HandleMenuInitPopup(player, tracks);
        MSG message{};
        posted = PeekMessageW(&message, window, WM_CHAR, WM_CHAR, PM_REMOVE) && message.wParam == 0xE000;
        // Answering for the wrong menu uses up the request, so the next call has to make it again
        // before the matching menu can be tested.
        EXPECT_TRUE(HandleMenuChar(player, MAKEWPARAM(0xE000, MF_POPUP), reinterpret_cast<LPARAM>(outputs), &other));
        HandleMenuInitPopup(player, tracks);
        LRESULT ignored = 0;
        // A typed letter is declined and must leave the request pending for the next call.
        EXPECT_FALSE(HandleMenuChar(player, MAKEWPARAM('a', MF_POPUP), reinterpret_cast<LPARAM>(tracks), &ignored));
        EXPECT_TRUE(HandleMenuChar(player, MAKEWPARAM(0xE000, MF_POPUP), reinterpret_cast<LPARAM>(tracks), &scroll));
        HandleMenuInitPopup(player, outputs);
        HandleMenuInitPopup(player, outputs);
        audio_items = GetMenuItemCount(outputs);
        // Both refills record this id. CommandOf finds the first row, 20068, whose native entry
        // the second refill has already deleted; the row still maps to the same id.
        return CommandOf("__audioout_sys:1");
    };
    ShowPopupMenu(player, &menu, 0, 0, nullptr);
    EXPECT_TRUE(posted);
    EXPECT_EQ(other, 0) << "another menu gets no selection";
    EXPECT_EQ(scroll, MAKELRESULT(50, MNC_SELECT));
    EXPECT_EQ(audio_items, 8) << "five fixed entries, the default and two outputs, once";
    EXPECT_EQ(player->settings.FilterAudioOut, L"Speakers");
    EXPECT_EQ(g_ran, std::vector<std::string>{"__audioout_sys:1"});
    // The second scroll request posted another character that the callback did not take, so the
    // queue is emptied before the window goes.
    MSG message{};
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
}

TEST_F(Win32Menus, UnfoundComboAndTheFallbackMenu) {
    HWND window = test_support::CreateTestWindow(L"Win32MenusOwner", 100, 100);
    ASSERT_NE(window, nullptr);
    player_->main_hwnd = window;
    // The list has entries and an owner window, so ShowComboPopup is tried; its refusal leads to
    // the owner-drawn menu, as the MFT_OWNERDRAW check shows.
    PopupMenu combo{"__combo:Missing", {Item("__combo_item:Missing:0"), Item("__combo_item:Missing:1")}};
    UINT type = 0;
    g_tracking.during = [&type](HMENU menu, UINT) {
        type = ItemInfo(menu, 0).fType;
        return CommandOf("__combo_item:Missing:1");
    };
    ShowPopupMenu(player_.get(), &combo, 0, 0, nullptr);
    EXPECT_TRUE(type & MFT_OWNERDRAW);
    EXPECT_EQ(g_ran, std::vector<std::string>{"__combo_item:Missing:1"});

    // No panel has a default menu: the fallback reports by WM_COMMAND.
    player_->aspect_ratio = "16:9";
    std::wstring aspect_text;
    UINT aspect_state = 0;
    g_tracking.during = [&](HMENU menu, UINT) {
        // Picture is the top menu's first entry and the aspect menu its third, after the two size
        // entries.
        HMENU aspects = GetSubMenu(GetSubMenu(menu, 0), 2);
        wchar_t text[16] = {};
        GetMenuStringW(aspects, kFallbackAspect16x9, text, 16, MF_BYCOMMAND);
        aspect_text = text;
        aspect_state = GetMenuState(aspects, kFallbackAspect16x9, MF_BYCOMMAND);
        return 0;
    };
    ShowContextMenu(player_.get(), 0, 0);
    EXPECT_EQ(g_tracking.flags, static_cast<UINT>(TPM_RIGHTBUTTON));
    EXPECT_EQ(aspect_text, L"16x9");
    EXPECT_TRUE(aspect_state & MF_CHECKED);
    EXPECT_FALSE(IsMenu(g_tracking.menu)) << "the fallback menu is destroyed";
    EXPECT_EQ(GetMenuItemCount(g_tracking.menu), -1);
    DestroyWindow(window);
}

// Keys for the real menu loop: one key each time the loop waits for input,
// so each lands after the previous one (and any submenu it opened) is done.
std::vector<WPARAM> g_keys;
size_t g_next_key = 0;
int g_cancels = 0;

// Replaces the test window's procedure, so messages it does not handle go straight to
// DefWindowProcW.
LRESULT CALLBACK MenuOwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ENTERIDLE && wparam == MSGF_MENU && g_next_key < g_keys.size()) {
        const WPARAM key = g_keys[g_next_key++];
        PostMessageW(window, WM_KEYDOWN, key, 1);
        // Bits 30 and 31 mark a key that was down and is being released; the low bit is a repeat
        // count of 1.
        PostMessageW(window, WM_KEYUP, key, 0xC0000001);
        return 0;
    }
    // Another program taking the foreground on the shared display sends
    // this to the foreground window; DefWindowProc would end the menu.
    if (message == WM_CANCELMODE) {
        ++g_cancels;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The real modal tracking, ended from inside its loop.
class RealTracking : public Win32Menus {
protected:
    void SetUp() override {
        Win32Menus::SetUp();
        // Undoes only the tracking seam set by the base class; chosen commands still go to
        // RecordCommand rather than being run.
        SetTrackPopupMenuFunctionForTesting(nullptr);
        g_keys.clear();
        g_next_key = 0;
        g_cancels = 0;
        window_ = test_support::CreateTestWindow(L"Win32MenusOwner", 100, 100);
        ASSERT_NE(window_, nullptr);
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MenuOwnerProc));
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        player_->main_hwnd = window_;
    }
    void TearDown() override {
        DestroyWindow(window_);
        Win32Menus::TearDown();
    }
    // Call it before showing the menu: the keys are used up from inside the loop, and tests
    // compare g_next_key afterwards to be sure none was left.
    void PressWhenIdle(std::vector<WPARAM> keys) {
        g_keys = std::move(keys);
        g_next_key = 0;
    }
    HWND window_ = nullptr;
};

// Called from the menu's own message loop. The timer is stopped first, so it cannot fire again and
// end the test's second menu.
void CALLBACK EndTheMenu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    EndMenu();
}

TEST_F(RealTracking, EndMenuFromATimerRunsNothingAndKeysChoose) {
    PopupMenu menu{"Main", {Item("MFirst"), Item("MSecond")}};
    SetTimer(nullptr, 0, 300, EndTheMenu);
    ShowPopupMenu(player_.get(), &menu, 20, 20, window_);
    EXPECT_TRUE(g_ran.empty());

    // A freshly opened menu has nothing selected, so the first Down lands on MFirst.
    PressWhenIdle({VK_DOWN, VK_RETURN});
    ShowPopupMenu(player_.get(), &menu, 20, 20, window_);
    EXPECT_EQ(g_next_key, g_keys.size()) << "the menu ended before its keys; cancels: " << g_cancels;
    EXPECT_EQ(g_ran, std::vector<std::string>{"MFirst"});
}

TEST_F(RealTracking, TheFallbackMenuReportsByCommand) {
    // Picture > Aspect ratio > 16x9.
    PressWhenIdle({VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
    ShowContextMenu(player_.get(), 20, 20);
    EXPECT_EQ(g_next_key, g_keys.size()) << "the menu ended before its keys; cancels: " << g_cancels;
    MSG message{};
    bool command = false;
    // The choice was posted, so it is still in the queue after the menu has closed. g_ran stays
    // empty because the fallback menu bypasses the command runner.
    while (PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
        if (message.message == WM_COMMAND && LOWORD(message.wParam) == kFallbackAspect16x9) command = true;
    }
    EXPECT_TRUE(command);
    EXPECT_TRUE(g_ran.empty());
}

}  // namespace
