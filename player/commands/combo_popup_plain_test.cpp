// The combo list without the skin atlas: the plain fills stand in.

#include "player/commands/combo_popup.h"

#include "test_support/test_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Checks two pixels of a three-row list whose middle row is checked; nothing is hovered, so that
// row carries the highlight.
TEST(ComboPopupWithoutSkin, PlainFills) {
    PopupMenu menu{"__combo:C", {}};
    for (int i = 0; i < 3; ++i) {
        MenuItem item;
        item.id = "__combo_item:C:" + std::to_string(i);
        item.text = L"Row";
        item.checked = i == 1;
        menu.items.push_back(item);
    }
    ComboPopupState state;
    InitComboPopupState(state, &menu, 1.0f);
    HWND window = test_support::CreateTestWindow(L"ComboPlain", 120, 26 * 3 + 4);
    ASSERT_NE(window, nullptr);
    state.window = window;

    BITMAPINFO info{};
    // The negative height stores the top line first, so pixel can index by y * 120 + x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 120, -(26 * 3 + 4), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(target, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    PaintComboPopup(state, dc);
    // GDI may batch drawing calls, so they are flushed before the bits are read.
    GdiFlush();
    const auto pixel = [bits](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 120 + x] & 0xFFFFFF; };
    // Row 1 spans y 28 to 54, and x = 110 lies right of the short text. The value reads as
    // 0xRRGGBB.
    EXPECT_EQ(pixel(110, 2 + 26 + 2), 0xB1C8D5u) << "the checked row: RGB(177, 200, 213)";
    EXPECT_EQ(pixel(110, 2 + 2), 0x121212u) << "the background: RGB(18, 18, 18)";
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DestroyWindow(window);
}

}  // namespace
