/*
 * Exercises a scrolling drop-down list for combo boxes at three depths. ComboHelpers builds the
 * list state by hand over a plain window and passes messages straight to the window procedure, so
 * scrolling, hit tests, clicks and painting are checked with fixed pixel numbers and no message
 * loop. ComboPlacement checks the placement arithmetic alone. ComboList opens the real list over a
 * small form loaded from text, while a second thread posts input to it. A picked row comes back as
 * a command id, which the test runner Record appends to the global g_ran; SetUp empties that list
 * and TearDown takes the runner out again.
 */
#include "player/commands/combo_popup.h"

#include "player/commands/context_menu_test_fixture.h"
#include "player/commands/win32_menus.h"
#include "test_support/test_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using context_menu_test::Item;

// Builds a menu whose ids end in the row index. A negative `checked` leaves the rows unchecked;
// otherwise it must be below `count`, since it indexes the vector directly.
PopupMenu Rows(int count, int checked) {
    PopupMenu menu{"__combo:C", {}};
    for (int i = 0; i < count; ++i) {
        menu.items.push_back(Item(("__combo_item:C:" + std::to_string(i)).c_str()));
        menu.items.back().text = L"Row " + std::to_wstring(i);
    }
    if (checked >= 0) menu.items[static_cast<size_t>(checked)].checked = true;
    return menu;
}

// Packs client coordinates as mouse messages carry them, 16 bits each, so a negative x such as -5
// travels as 0xFFFB.
LPARAM Point(int x, int y) {
    return MAKELPARAM(x, y);
}

// A list of 20 rows, the 15th checked, in a plain window of the list's size
// at scale 1: border 2, rows 26, scroll bar 16.
class ComboHelpers : public testing::Test {
protected:
    void SetUp() override {
        InitComboPopupState(state_, &menu_, 1.0f);
        window_ = test_support::CreateTestWindow(L"ComboHelpers", 200, 26 * 8 + 4);
        ASSERT_NE(window_, nullptr);
        // The window has a plain class of its own, so the state is tied to it by hand: the state
        // gets the handle, and the window's user data gets the state's address.
        state_.window = window_;
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state_));
    }
    void TearDown() override { DestroyWindow(window_); }
    // Calls the list's procedure directly instead of sending to the window, whose class has
    // another procedure. The effect on state_ can be checked as soon as the call returns.
    LRESULT Send(UINT message, WPARAM wparam, LPARAM lparam) {
        return ComboPopupWndProc(window_, message, wparam, lparam);
    }

    PopupMenu menu_ = Rows(20, 14);
    ComboPopupState state_;
    HWND window_ = nullptr;
};

// Eight of the 20 rows fit, and the checked row 14 is put four rows down, so the first is 14 - 4 =
// 10. Row hits follow 10 + (y - 2) / 26: y 27 gives row 10, y 28 gives 11 and y 209 gives 17. The
// borders (x or y below 2, y from 210) and the scroll bar from x = 200 - 2 - 16 = 182 give -1.
TEST_F(ComboHelpers, CheckedRowInTheMiddleAndHitTests) {
    EXPECT_EQ(state_.visible_rows, 8);
    EXPECT_EQ(state_.checked_row, 14);
    EXPECT_EQ(state_.first_row, 10) << "rows 11 to 18 show";
    const std::pair<POINT, int> hits[] = {
        {{2, 2}, 10},    {{1, 2}, -1},   {{2, 1}, -1},  {{181, 30}, 11}, {{182, 30}, -1}, {{190, 30}, -1},
        {{50, 209}, 17}, {{50, 210}, -1}, {{50, 27}, 10}, {{50, 28}, 11},
    };
    for (const auto& [point, row] : hits) EXPECT_EQ(ComboPopupHitTest(state_, point.x, point.y), row) << point.x << "," << point.y;

    // Fewer rows than fit: no scroll bar, the whole width hits.
    PopupMenu three = Rows(3, -1);
    ComboPopupState small;
    InitComboPopupState(small, &three, 1.0f);
    small.window = window_;
    EXPECT_EQ(small.first_row, 0);
    EXPECT_FALSE(ComboPopupScrollbarGeometry(small).shown);
    // y 60 lies in row (60 - 2) / 26 = 2. y 90 would be row 3, which a list of three lacks, though
    // the window itself reaches further down.
    EXPECT_EQ(ComboPopupHitTest(small, 190, 60), 2);
    EXPECT_EQ(ComboPopupHitTest(small, 190, 90), -1);
}

// One wheel notch of 120 moves one row: 10 to 9, then three notches down to 12. With 20 rows and 8
// shown, 12 is the highest first row, so the last half notch changes nothing. The delta sits in
// the high word of wparam, hence the cast of negative values to WORD.
TEST_F(ComboHelpers, WheelKeysAndTheThumb) {
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(state_.first_row, 9);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), 0);
    EXPECT_EQ(state_.first_row, 12);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), 0);
    EXPECT_EQ(state_.first_row, 12) << "the last page";

    // With no hovered row yet, paging starts at the checked row 14; a page further would pass the
    // end, so it stops at row 19.
    Send(WM_KEYDOWN, VK_NEXT, 0);  // from the checked row
    EXPECT_EQ(state_.hover_row, 19);
    Send(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(state_.hover_row, 19);
    Send(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(state_.hover_row, 0);
    EXPECT_EQ(state_.first_row, 0);
    Send(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(state_.first_row, 12);
    EXPECT_FALSE(state_.finished);

    // Track 18..194 (176 px), thumb lround(176 x 8 / 20) = 70, travel 106.
    Send(WM_KEYDOWN, VK_HOME, 0);
    // The track lies between the arrow buttons: 2 + 16 = 18 at the top and 212 - 18 = 194 at the
    // bottom. The travel is what the thumb leaves free, 176 - 70 = 106.
    ComboScrollbarGeometry bar = ComboPopupScrollbarGeometry(state_);
    ASSERT_TRUE(bar.shown);
    EXPECT_EQ(bar.track.top, 18);
    EXPECT_EQ(bar.track.bottom, 194);
    EXPECT_EQ(bar.thumb.top, 18);
    EXPECT_EQ(bar.thumb.bottom, 88);
    EXPECT_EQ(bar.travel, 106);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(190, 40));
    EXPECT_TRUE(state_.dragging);
    // The drag goes on although x 120 has left the scroll bar; only y counts. 53 of 106 px over 12
    // scroll steps gives first row 6, and the thumb then sits at 18 + 53 = 71.
    Send(WM_MOUSEMOVE, MK_LBUTTON, Point(120, 93));  // 53 px: half the travel
    EXPECT_EQ(state_.first_row, 6);
    Send(WM_LBUTTONUP, 0, Point(120, 93));
    EXPECT_FALSE(state_.dragging);
    EXPECT_FALSE(state_.finished) << "ending a drag picks nothing";
    EXPECT_EQ(ComboPopupScrollbarGeometry(state_).thumb.top, 18 + 53);

    // The thumb now covers 71 to 141, so y 190 hits the track under it and pages down from 6, held
    // at 12. The arrow buttons then move one row each way.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(190, 190));  // the track below the thumb
    EXPECT_EQ(state_.first_row, 12);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(190, 5));  // the up arrow
    EXPECT_EQ(state_.first_row, 11);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(190, 205));  // the down arrow
    EXPECT_EQ(state_.first_row, 12);
}

// A row is chosen when press and release fall on the same row. Releasing over another row still
// ends the list but leaves chosen_row at -1, and a press outside ends it at once without a
// release.
TEST_F(ComboHelpers, ClicksFinishTheList) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 30));  // row 11
    Send(WM_LBUTTONUP, 0, Point(50, 60));             // released over row 12
    EXPECT_TRUE(state_.finished);
    EXPECT_EQ(state_.chosen_row, -1);

    InitComboPopupState(state_, &menu_, 1.0f);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 30));
    Send(WM_LBUTTONUP, 0, Point(60, 40));
    EXPECT_EQ(state_.chosen_row, 11);

    // A fresh state starts again at first row 10, so the result of the previous click cannot leak
    // into this case.
    InitComboPopupState(state_, &menu_, 1.0f);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(-5, 30));
    EXPECT_TRUE(state_.finished);
    EXPECT_EQ(state_.chosen_row, -1);
}

// The list opens under the combo and overlaps it by one pixel: 122 - 1 = 121. Too far right, it
// moves left to 1024 - 200 = 824. With no room below (721 + 212 = 933, past 768) it opens above,
// its bottom at 700 + 1 = 701 and its top at 489.
TEST(ComboPlacement, InsideTheWorkArea) {
    const RECT work{0, 0, 1024, 768};
    const auto placed = [&work](RECT combo, int width, int height) { return PlaceComboPopup(combo, width, height, work); };
    RECT r = placed({100, 100, 220, 122}, 200, 212);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 121);
    EXPECT_EQ(r.bottom, 333);
    r = placed({900, 100, 1000, 122}, 200, 212);
    EXPECT_EQ(r.left, 824);
    EXPECT_EQ(r.right, 1024);
    r = placed({10, 100, 60, 122}, 2000, 212);
    EXPECT_EQ(r.left, 0) << "never left of the work area";
    EXPECT_EQ(r.right, 2000);
    r = placed({100, 700, 220, 722}, 200, 212);
    EXPECT_EQ(r.top, 489);
    EXPECT_EQ(r.bottom, 701);
    // Below, 671 + 212 = 883 passes the bottom at 768; above, 651 - 212 = 439 passes the top at
    // 600.
    r = PlaceComboPopup({100, 650, 220, 672}, 200, 212, {0, 600, 1024, 768});
    EXPECT_EQ(r.top, 671) << "fits neither way: stays below";
}

TEST_F(ComboHelpers, PaintsTheHighlightedRowFromTheSkin) {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so pixel (x, y) is element y * 200 + x. At 32
    // bits a pixel the rows need no padding.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -(26 * 8 + 4), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(target, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    PaintComboPopup(state_, dc);
    // GDI may batch its drawing, so it must be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    const auto pixel = [bits](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 200 + x] & 0xFFFFFF; };
    const int checked_y = 2 + 26 * 4 + 13;  // row 14 is the fifth shown
    EXPECT_NE(pixel(100, checked_y), pixel(100, 2 + 13)) << "the checked row is highlighted";
    EXPECT_NE(pixel(100, checked_y), 0x121212u);
    const uint32_t highlighted = pixel(100, checked_y);
    const uint32_t normal = pixel(100, 2 + 13);
    // Row 10 is the first one shown. One row at a time carries the highlight, so hovering it
    // returns the checked row to the normal colour.
    state_.hover_row = 10;
    PaintComboPopup(state_, dc);
    GdiFlush();
    EXPECT_EQ(pixel(100, 2 + 13), highlighted) << "the hovered row takes the highlight";
    EXPECT_EQ(pixel(100, checked_y), normal);
    // The bitmap has to be selected out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

// Command ids in the order they were run. It is global because the runner is a plain function, and
// it outlives a single test.
std::vector<std::string> g_ran;
void Record(render_context*, const std::string& id) {
    g_ran.push_back(id);
}

// The settings window with a "CSubLang" combo of three languages, the
// second selected; the list is driven from a second thread by posting to
// the real window.
// The list window of this process: other test processes share the desktop.
HWND FindOwnComboList() {
    struct Search {
        HWND found = nullptr;
    } search;
    // The callback captures nothing, so the result travels through the LPARAM. Returning FALSE
    // stops the enumeration at the first window that belongs to this process and has the list's
    // class name.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId() || !GetClassNameW(window, name, 64) ||
                wcscmp(name, kComboPopupClassName) != 0)
                return TRUE;
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Loads the form at its own size with scale 1, registers the owner as the settings window and
// takes menu_ from the scene by the combo's name. ItemIndex = 1 makes "English" the starting row.
class ComboList : public testing::Test {
protected:
    void SetUp() override {
        g_ran.clear();
        SetMenuCommandRunnerForTesting(Record);
        const std::wstring path = folder_.Write(L"setup.fmx", R"(object frmSetup: TForm
  ClientHeight = 300
  ClientWidth = 400
  object CSubLang: TComboBox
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
end
)");
        player_->setup_scene.reset(player_windows::fmx_bridge::load_form_scene(path.c_str(), "frmSetup", 400, 300));
        ASSERT_NE(player_->setup_scene, nullptr);
        player_windows::fmx_bridge::set_scene_viewport(player_->setup_scene.get(), 400, 300, 1);
        owner_ = test_support::CreateTestWindow(L"ComboListOwner", 400, 300);
        ASSERT_NE(owner_, nullptr);
        player_->settings_hwnd = owner_;
        ASSERT_TRUE(player_windows::fmx_bridge::popup_menu_by_name(player_->setup_scene.get(), "__combo:CSubLang", &menu_));
    }
    void TearDown() override {
        SetMenuCommandRunnerForTesting(nullptr);
        DestroyWindow(owner_);
    }

    // Opens the list; `drive` gets the list window on another thread.
    bool Open(const std::function<void(HWND list, HWND owner)>& drive) {
        HWND owner = owner_;
        // The driver must start first, because ShowComboPopup returns only after the list has
        // ended. It looks for the window up to 3000 times, 10 ms apart, and if none appears it
        // skips `drive` and ends, so the join still returns.
        std::thread driver([drive, owner] {
            HWND list = nullptr;
            for (int i = 0; i < 3000 && list == nullptr; ++i) {
                list = FindOwnComboList();
                if (list == nullptr) Sleep(10);
            }
            if (list != nullptr) drive(list, owner);
        });
        const bool shown = ShowComboPopup(player_.get(), &menu_, owner_);
        // Joining before the return keeps the variables that `drive` captured by reference alive
        // and makes its writes visible to the test.
        driver.join();
        return shown;
    }

    test_support::TempDir folder_;
    context_menu_test::PlayerWithFlags player_;
    HWND owner_ = nullptr;
    PopupMenu menu_;
};

// Posts rather than sends, so the key passes through the message loop that serves the open list.
void Key(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
}

TEST_F(ComboList, KeysChooseAndEverythingElseDismisses) {
    RECT placed{};
    ASSERT_TRUE(Open([&placed](HWND list, HWND owner) {
        GetWindowRect(list, &placed);
        // Down moves from the checked row 1 to row 2, and Return picks it, which explains the id
        // ending in 2.
        Key(owner, VK_DOWN);  // the owner's keys go to the list
        Key(list, VK_RETURN);
    }));
    EXPECT_EQ(g_ran, std::vector<std::string>{"__combo_item:CSubLang:2"});
    // The combo's lower left corner is (10, 50 + 22). The list starts one pixel higher and is 26 *
    // 3 + 4 = 82 px high, enough for its three rows.
    POINT combo_bottom_left{10, 72};
    ClientToScreen(owner_, &combo_bottom_left);
    EXPECT_EQ(placed.left, combo_bottom_left.x);
    EXPECT_EQ(placed.top, combo_bottom_left.y - 1);
    EXPECT_EQ(placed.bottom - placed.top, 26 * 3 + 4);
    EXPECT_EQ(FindOwnComboList(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner_));

    const std::function<void(HWND, HWND)> dismissals[] = {
        [](HWND list, HWND) { Key(list, VK_ESCAPE); },
        [](HWND list, HWND) { PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-20), 5)); },
        [](HWND list, HWND) {
            // y 15 is in row 0 and y 41 in row 1, so the release falls on another row and picks
            // nothing.
            PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 2 + 13));
            PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(40, 2 + 26 + 13));
        },
        [](HWND list, HWND) { PostMessageW(list, WM_CANCELMODE, 0, 0); },
    };
    // Open still returns true here: the result tells that the list was shown, not that a row was
    // picked. g_ran keeps the single id from the first part.
    for (const auto& dismiss : dismissals) EXPECT_TRUE(Open(dismiss));
    EXPECT_EQ(g_ran.size(), 1u);

    ASSERT_TRUE(Open([](HWND list, HWND) {
        PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 2 + 13));
        PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(50, 2 + 20));
    }));
    EXPECT_EQ(g_ran.back(), "__combo_item:CSubLang:0");
}

// The loop of the open list receives the WM_QUIT and has to pass it on with its exit code, 7 here,
// or the outer loop would not learn of it. The thread id is taken beforehand because the lambda
// runs on the driver thread.
TEST_F(ComboList, AQuitMessageEndsTheListAndIsPostedAgain) {
    const DWORD ui_thread = GetCurrentThreadId();
    ASSERT_TRUE(Open([ui_thread](HWND, HWND) { PostThreadMessageW(ui_thread, WM_QUIT, 7, 0); }));
    EXPECT_TRUE(g_ran.empty());
    MSG message{};
    // Also takes the message out of the queue, so it cannot end the list of a later test on this
    // thread.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

// A combo name the form lacks, a menu without rows and a null player are each refused before a
// list opens, so no driver thread is needed.
TEST_F(ComboList, NotShownWithoutTheCombo) {
    PopupMenu other{"__combo:Nowhere", menu_.items};
    EXPECT_FALSE(ShowComboPopup(player_.get(), &other, owner_));
    PopupMenu empty{"__combo:CSubLang", {}};
    EXPECT_FALSE(ShowComboPopup(player_.get(), &empty, owner_));
    EXPECT_FALSE(ShowComboPopup(nullptr, &menu_, owner_));
    EXPECT_TRUE(g_ran.empty());
}

}  // namespace
