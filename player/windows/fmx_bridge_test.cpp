/*
 * Runs the bridge against a real form: the fixture writes the form text to a temporary file and
 * loads it, then the cases call bridge functions and read the toolkit's nodes directly to see the
 * effect. Modifier keys are put into the thread's own key state, which GetKeyState reports, so no
 * key has to be pressed. The two table tests need no scene. The other cases get a fresh scene
 * each, so a changed caret, text or bitmap does not carry over to the next.
 */
#include "player/windows/fmx_bridge.h"

#include "test_support/clipboard.h"
#include "test_support/fmx/paint_test_canvas.h"
#include "ui/fmx/scene.h"
#include "ui/fmx/windows/windows_services.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;
using ui::fmx::KeyCode;
using ui::fmx::Scene;
using ui::fmx::detail::Node;

// The tests take their points and expected values from this text. Edit1 spans x 10 to 130 and y 10
// to 32, Button1 x 150 to 210 on the same rows, and (280, 180) is bare form. ItemIndex = 1 makes
// 'English' the ticked entry. Moving or resizing a control means adjusting the points in the
// cases.
const char kForm[] = R"(object FormBridge: TForm
  ClientHeight = 200
  ClientWidth = 300
  PopupMenu = MenuMain
  object Edit1: TEdit
    Text = 'hello'
    Position.X = 10
    Position.Y = 10
    Size.Width = 120
    Size.Height = 22
  end
  object Combo1: TComboBox
    Items.Strings = (
      'Polski'
      'English'
      'Deutsch')
    ItemIndex = 1
    Position.X = 10
    Position.Y = 50
    Size.Width = 120
    Size.Height = 22
  end
  object Button1: TButton
    PopupMenu = MenuButton
    Cursor = crHandPoint
    Position.X = 150
    Position.Y = 10
    Size.Width = 60
    Size.Height = 22
  end
  object MenuMain: TPopupMenu
    object MOpen: TMenuItem
      Text = 'Open'
      object MOpenFile: TMenuItem
        Text = 'File'
        IsChecked = True
      end
      object MSep: TMenuItem
        Text = '-'
      end
      object MOpenUrl: TMenuItem
        Text = 'URL'
        Enabled = False
      end
    end
    object MClose: TMenuItem
      Text = 'Close'
    end
  end
  object MenuButton: TPopupMenu
    object MButtonItem: TMenuItem
      Text = 'Button item'
    end
  end
end
)";

// GetTempPathW returns a folder ending in a backslash, so the name is appended directly. Process
// 1234 gets fmx_bridge_test_1234.fmx.
std::wstring temp_form_path() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // One file per process: CTest runs the cases in parallel.
    return std::wstring(folder) + L"fmx_bridge_test_" + std::to_wstring(GetCurrentProcessId()) + L".fmx";
}

using ui::fmx::windows::test::solid_image;

class FmxBridge : public testing::Test {
protected:
    void SetUp() override {
        path_ = temp_form_path();
        {
            // The inner block closes the stream, so the whole text is on disk before the loader
            // opens the file.
            std::ofstream file(path_.c_str(), std::ios::binary);
            file << kForm;
        }
        scene_ = bridge::load_form_scene(path_.c_str(), "FormBridge", 300, 200);
        ASSERT_NE(scene_, nullptr);
        // With the viewport equal to the design size and a scale of 1, the points in the cases can
        // be read straight off the form's positions.
        bridge::set_scene_viewport(scene_, 300, 200, 1);
        // The key state belongs to the thread and outlives a scene, so it is cleared both before
        // and after a case.
        SetModifiers(false, false);
    }
    void TearDown() override {
        SetModifiers(false, false);
        bridge::destroy_scene(scene_);
        DeleteFileW(path_.c_str());
    }
    // The current table is read first so that other keys keep their state. 0x80 is the bit for a
    // key held down. Both the general and the left-hand code are set, to agree as they would for a
    // real key. SetKeyboardState changes only the calling thread's table, so the bridge must be
    // called on this same thread.
    static void SetModifiers(bool ctrl, bool shift) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_LSHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    // The name must exist in the form, as the result is dereferenced at once. The reference is to
    // the live node: writing through it changes the scene.
    Node& N(const char* name) { return *ui::fmx::detail::find_node(scene_->root.get(), name); }

    std::wstring path_;
    Scene* scene_ = nullptr;
};

// Whole notches are multiples of 120 cut toward zero, so 130 gives 1 and -250 gives -2. Smaller
// movements such as 1 or -119 would be cut to 0 and instead count as one notch in their direction.
// Only 0 stays 0.
TEST(FmxBridgeTables, WheelNotches) {
    const std::pair<int, int> cases[] = {{60, 1}, {-60, -1}, {1, 1},     {-119, -1}, {120, 1},
                                         {130, 1}, {240, 2}, {-250, -2}, {0, 0},     {-120, -1}};
    for (const auto& [delta, notches] : cases) EXPECT_EQ(bridge::detail::wheel_notches(delta), notches) << delta;
}

TEST(FmxBridgeTables, VirtualKeysToKeyCodes) {
    const std::pair<uint32_t, KeyCode> cases[] = {
        {VK_RETURN, KeyCode::Return}, {VK_SPACE, KeyCode::Space}, {VK_END, KeyCode::End},
        {VK_HOME, KeyCode::Home},     {VK_LEFT, KeyCode::Left},   {VK_UP, KeyCode::Up},
        {VK_RIGHT, KeyCode::Right},   {VK_DOWN, KeyCode::Down},   {VK_DELETE, KeyCode::Delete},
        {'A', KeyCode::A},            {'C', KeyCode::C},          {'X', KeyCode::X},
        {VK_F1, KeyCode::None},       {12, KeyCode::None},        {121, KeyCode::None},
        {VK_BACK, KeyCode::None},     {VK_ESCAPE, KeyCode::None}, {VK_PRIOR, KeyCode::None},
        {'B', KeyCode::None},         {0xFFFFFFFF, KeyCode::None},
    };
    // The table names twelve keys with a code. Finding exactly twelve among all 256 virtual keys
    // shows that no unlisted one is mapped, so a newly mapped key has to change both the table and
    // this count.
    int mapped = 0;
    for (uint32_t key = 0; key < 256; ++key) mapped += bridge::detail::key_code_for(key) != KeyCode::None;
    EXPECT_EQ(mapped, 12);
    for (const auto& [key, code] : cases) EXPECT_EQ(bridge::detail::key_code_for(key), code) << key;
}

TEST_F(FmxBridge, LoadsWithTheWindowsServicesAndRefusesANullPath) {
    // The same pointer is expected, as the services are shared by the whole process.
    EXPECT_EQ(scene_->services, ui::fmx::windows::get_services());
    EXPECT_EQ(bridge::load_form_scene(nullptr, "FormBridge", 300, 200), nullptr);
    // A null root name is the empty name, which no object bears.
    EXPECT_EQ(bridge::load_form_scene(path_.c_str(), nullptr, 300, 200), nullptr);
    // A control inside the form can be the root too. It makes a second scene, which is freed
    // separately from the fixture's.
    Scene* edit_only = bridge::load_form_scene(path_.c_str(), "Edit1", 120, 22);
    ASSERT_NE(edit_only, nullptr);
    EXPECT_EQ(edit_only->root->name, "Edit1");
    bridge::destroy_scene(edit_only);
}

TEST_F(FmxBridge, CtrlAAndShiftComeFromTheKeyState) {
    ASSERT_TRUE(bridge::focus_node(scene_, "Edit1"));
    Node& edit = N("Edit1");
    // The caret starts in mid-text with nothing selected, so an unwanted select-all would show as
    // the anchor moving from 2 to 0.
    edit.caret_pos = edit.selection_anchor = 2;
    EXPECT_FALSE(bridge::key_down(scene_, 'A'));  // without Ctrl the letter does nothing
    EXPECT_EQ(edit.selection_anchor, 2u);
    EXPECT_FALSE(bridge::key_down(scene_, VK_F1));

    // Ctrl+A puts the anchor at 0 and the caret after the five letters of 'hello'.
    SetModifiers(true, false);
    EXPECT_TRUE(bridge::key_down(scene_, 'A'));
    EXPECT_EQ(edit.selection_anchor, 0u);
    EXPECT_EQ(edit.caret_pos, 5u);

    // Shift+Left extends the selection from the caret.
    SetModifiers(false, true);
    EXPECT_TRUE(bridge::key_down(scene_, VK_LEFT));
    EXPECT_EQ(edit.caret_pos, 4u);
    EXPECT_EQ(edit.selection_anchor, 0u);
    SetModifiers(false, false);
    // Without Shift, Home moves the anchor along with the caret, which drops the selection.
    EXPECT_TRUE(bridge::key_down(scene_, VK_HOME));
    EXPECT_EQ(edit.caret_pos, 0u);
    EXPECT_EQ(edit.selection_anchor, 0u);
}

TEST_F(FmxBridge, PasteThroughTheClipboard) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(bridge::focus_node(scene_, "Edit1"));
    // With the caret after 'hello', the pasted text lands at the end.
    N("Edit1").caret_pos = N("Edit1").selection_anchor = 5;

    // The clipboard is emptied to get the refusal for missing text. It must be closed again before
    // the paste, which opens it for itself.
    ASSERT_TRUE(test_support::OpenClipboardPatiently(window));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE(bridge::paste_clipboard(scene_, window));
    EXPECT_EQ(N("Edit1").text, L"hello");

    ASSERT_TRUE(ui::fmx::windows::get_services()->set_clipboard_text(L" world"));
    EXPECT_TRUE(bridge::paste_clipboard(scene_, window));
    EXPECT_EQ(N("Edit1").text, L"hello world");
    DestroyWindow(window);
}

TEST_F(FmxBridge, CursorsPerHoveredControl) {
    // System cursors are shared, so loading one again gives the same handle and handles can be
    // compared. The points hit the edit, the button with crHandPoint and the bare form; a null
    // scene gets the arrow.
    EXPECT_EQ(bridge::cursor_at(scene_, 20, 20), LoadCursorW(nullptr, IDC_IBEAM));
    EXPECT_EQ(bridge::cursor_at(scene_, 160, 20), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(bridge::cursor_at(scene_, 280, 180), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(bridge::cursor_at(nullptr, 20, 20), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(FmxBridge, FormMenusBecomeMenuRecords) {
    PopupMenu menu;
    // Filled beforehand so that appending would show: four old items and two new ones would make
    // six.
    menu.name = "stale";
    menu.items.resize(4);
    ASSERT_TRUE(bridge::default_popup_menu(scene_, &menu));
    EXPECT_EQ(menu.name, "MenuMain");
    ASSERT_EQ(menu.items.size(), 2u);  // the old items are gone
    const MenuItem& open = menu.items[0];
    EXPECT_EQ(open.id, "MOpen");
    EXPECT_EQ(open.text, L"Open");
    ASSERT_EQ(open.children.size(), 3u);
    EXPECT_TRUE(open.children[0].checked);
    // An item whose text is '-' becomes a separator.
    EXPECT_TRUE(open.children[1].separator);
    EXPECT_FALSE(open.children[2].enabled);
    EXPECT_EQ(open.children[0].icon, nullptr);
    EXPECT_EQ(menu.items[1].id, "MClose");

    // The point is on Button1, whose own menu is preferred to the form's MenuMain.
    ASSERT_TRUE(bridge::popup_menu_at(scene_, &menu, 160, 20));
    EXPECT_EQ(menu.name, "MenuButton");
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].id, "MButtonItem");

    // Where no control (nor an ancestor) names a menu: the record stays as it was.
    EXPECT_FALSE(bridge::popup_menu_at(scene_, &menu, 500, 500));
    EXPECT_EQ(menu.name, "MenuButton");
    EXPECT_FALSE(bridge::popup_menu_by_name(scene_, "NoSuchMenu", &menu));
    EXPECT_EQ(menu.items.size(), 1u);
    EXPECT_FALSE(bridge::convert_popup_menu(scene_, ui::fmx::PopupMenu{}, nullptr));
}

TEST_F(FmxBridge, ComboDropDownWithBorrowedIcons) {
    scene_->image_lists["Flags"] = {{L"pl", solid_image(16, 12, 0xFFFF0000)},
                                    {L"en", solid_image(16, 12, 0xFF0000FF)},
                                    {L"de", solid_image(16, 12, 0xFF000000)}};
    bridge::set_combo_item_images(scene_, "Combo1", "Flags", {0, 1, 2});
    const auto& flags = scene_->image_lists["Flags"];

    PopupMenu menu;
    // A combo box's list is fetched like a menu, under "__combo:" and the control's name. Its
    // items carry the combo's name and their index, as in "__combo_item:Combo1:0".
    ASSERT_TRUE(bridge::popup_menu_by_name(scene_, "__combo:Combo1", &menu));
    EXPECT_EQ(menu.name, "__combo:Combo1");
    ASSERT_EQ(menu.items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const MenuItem& item = menu.items[i];
        EXPECT_EQ(item.id, "__combo_item:Combo1:" + std::to_string(i));
        EXPECT_EQ(item.checked, i == 1);
        ASSERT_NE(item.icon, nullptr);
        EXPECT_EQ(item.icon, ui::fmx::windows::get_image_bitmap(flags[i].image)) << "the cached handle itself";
        EXPECT_EQ(item.icon_width, 16);
        EXPECT_EQ(item.icon_height, 12);
    }
    EXPECT_EQ(menu.items[0].text, L"Polski");

    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    // The entry is stored as "en", so finding it as "EN" shows that case is ignored.
    EXPECT_TRUE(bridge::get_list_image_bitmap(scene_, "Flags", L"EN", &bitmap, &width, &height));
    EXPECT_EQ(bitmap, ui::fmx::windows::get_image_bitmap(flags[1].image));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 12);
    EXPECT_FALSE(bridge::get_list_image_bitmap(scene_, "Flags", L"en", nullptr, &width, &height));
    // Cleared first, so that a handle written by the failing call would be noticed. Width and
    // height may be null.
    bitmap = nullptr;
    EXPECT_FALSE(bridge::get_list_image_bitmap(scene_, "Flags", L"fr", &bitmap, nullptr, nullptr));
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(FmxBridge, IconsAreFoundInNodeSlotsFirst) {
    Node& button = N("Button1");
    button.bitmaps[ui::fmx::kImageOver] = solid_image(8, 8, 0xFF00FF00);
    const uint64_t id = button.bitmaps[ui::fmx::kImageOver].id;
    // The address of the slot itself is expected, not that of an equal image elsewhere.
    EXPECT_EQ(bridge::find_node_image(scene_->root.get(), id), &button.bitmaps[ui::fmx::kImageOver]);
    EXPECT_EQ(bridge::find_node_image(scene_->root.get(), 0), nullptr);

    ui::fmx::MenuItem item;
    item.name = "WithIcon";
    item.image_id = id;
    item.image_width = 8;
    item.image_height = 8;
    ui::fmx::MenuItem unknown = item;
    unknown.name = "Unknown";
    unknown.image_id = 0xFFFFFFFFFFFFull;
    // The unknown image sits on a child, so the conversion of nested items is tested as well.
    item.children.push_back(unknown);
    const MenuItem converted = bridge::convert_menu_item(scene_, item);
    EXPECT_EQ(converted.icon, ui::fmx::windows::get_image_bitmap(button.bitmaps[ui::fmx::kImageOver]));
    ASSERT_EQ(converted.children.size(), 1u);
    // An image the scene does not hold gives no icon; the sizes are kept.
    EXPECT_EQ(converted.children[0].icon, nullptr);
    EXPECT_EQ(converted.children[0].icon_width, 8);
    EXPECT_EQ(bridge::convert_menu_item(nullptr, item).icon, nullptr);
}

TEST_F(FmxBridge, MouseDownReadsShiftAndWheelReachesGrids) {
    bridge::mouse_down(scene_, 20, 20);
    bridge::mouse_up(scene_, 20, 20);
    Node& edit = N("Edit1");
    EXPECT_TRUE(bridge::has_focused_edit(scene_));
    // The Shift click extends from the anchor, so it is set to a known place first.
    edit.caret_pos = edit.selection_anchor = 0;
    // Shift stays down to the end of the case; TearDown releases it.
    SetModifiers(false, true);
    bridge::mouse_down(scene_, 125, 20);  // past the text's end with Shift: a selection
    bridge::mouse_up(scene_, 125, 20);
    EXPECT_EQ(edit.selection_anchor, 0u);
    EXPECT_EQ(edit.caret_pos, 5u);
    EXPECT_FALSE(bridge::mouse_wheel(scene_, 120, 20, 20));  // no grid takes it
}

}  // namespace
