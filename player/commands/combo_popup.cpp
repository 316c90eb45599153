/*
 * Opens the list of a combo box in a popup window and blocks in a message loop until a row is
 * picked or the list is dismissed. ShowComboPopup keeps one ComboPopupState on its stack and hands
 * its address to the window; the window procedure turns input into changes of that state, and
 * FinishComboPopup sets the flag that ends the loop. Painting, hit testing and dragging work out
 * their rectangles from the state and the client area on each call, so no layout is cached.
 * InitComboPopupState has to come first, because the rest relies on its row counts and sizes.
 */
#include "player/commands/combo_popup.h"

#include "player/windows/fmx_bridge.h"
#include "player/state/render_context.h"
#include "player/app/shell_helpers.h"
#include "player/commands/win32_menus.h"
#include "player/platform/playback_inhibition.h"
#include "ui/fmx/windows/skin.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

namespace skin = ui::fmx::windows::skin;
namespace bridge = player_windows::fmx_bridge;

constexpr COLORREF kBackground = RGB(18, 18, 18);
constexpr COLORREF kHighlightFill = RGB(177, 200, 213);
constexpr COLORREF kHighlightText = RGB(20, 20, 20);
constexpr COLORREF kText = RGB(245, 245, 245);
// A menu with more rows than this gets a scroll bar.
constexpr int kMaxVisibleRows = 8;

int RowCount(const ComboPopupState& state) {
    return state.menu != nullptr ? static_cast<int>(state.menu->items.size()) : 0;
}

// The largest first_row that still fills the list: 20 rows with 8 visible give 12, and 0 when
// every row fits.
int LastFirstRow(const ComboPopupState& state) {
    return std::max(0, RowCount(state) - state.visible_rows);
}

bool ScrollbarShown(const ComboPopupState& state) {
    return state.visible_rows < RowCount(state);
}

RECT ClientRect(const ComboPopupState& state) {
    RECT client{};
    if (state.window != nullptr) GetClientRect(state.window, &client);
    return client;
}

// No background erase is requested, since painting covers the whole client area.
void Redraw(const ComboPopupState& state) {
    if (state.window != nullptr) InvalidateRect(state.window, nullptr, FALSE);
}

// Right and bottom edges count as outside, so two parts that share an edge never both claim a
// pixel.
bool Inside(const RECT& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The negative height asks for a character height of 17 rather than a cell height. Measuring and
// painting both use this font, so widths agree. The caller owns the handle and deletes it after
// selecting it out of the DC.
HFONT CreateListFont() {
    return CreateFontW(-17, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

// The flat colour is used when the slice could not be drawn, so the list stays readable without
// its skin.
void DrawSliceOrFill(HDC dc, const ui::fmx::windows::SkinSlice& slice, const RECT& rect, COLORREF fallback) {
    if (bridge::draw_nine_slice(dc, &slice, static_cast<float>(rect.left), static_cast<float>(rect.top),
                        static_cast<float>(rect.right), static_cast<float>(rect.bottom))) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(fallback);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The icon fitted into 18 x 14 and centred in the row's icon column.
void DrawRowIcon(HDC dc, const MenuItem& item, int left, int top, int row_height) {
    if (item.icon == nullptr || item.icon_width <= 0 || item.icon_height <= 0) return;
    // The smaller ratio keeps the proportions inside both limits. A 32 x 32 icon gets 0.4375 and
    // becomes 14 x 14, placed 10 pixels from the row's left and, in a 26 pixel row, 6 from its
    // top.
    const double k = std::min(14.0 / item.icon_height, 18.0 / item.icon_width);
    // A very long, thin icon could round to 0 here, which the drawing function would skip.
    const int w = std::max(1, static_cast<int>(std::lround(k * item.icon_width)));
    const int h = std::max(1, static_cast<int>(std::lround(k * item.icon_height)));
    DrawBitmapAlphaBlended(dc, item.icon, left + (18 - w) / 2 + 8, top + (row_height - h) / 2, w, h, item.icon_width,
                           item.icon_height);
}

void DrawArrowBox(HDC dc, const RECT& box, const ui::fmx::Rect& glyph, int glyph_width, int glyph_height) {
    DrawSliceOrFill(dc, skin::scroll_button, box, RGB(60, 60, 60));
    const int left = box.left + (box.right - box.left - glyph_width) / 2;
    const int top = box.top + (box.bottom - box.top - glyph_height) / 2;
    bridge::draw_skin_region(dc, glyph.left, glyph.top, glyph.right, glyph.bottom, static_cast<float>(left),
                     static_cast<float>(top), static_cast<float>(left + glyph_width),
                     static_cast<float>(top + glyph_height));
}

void PaintScrollbar(const ComboPopupState& state, HDC dc) {
    const ComboScrollbarGeometry geometry = ComboPopupScrollbarGeometry(state);
    if (!geometry.shown) return;
    const int c = state.scrollbar_width;
    const int bar_width = geometry.bar.right - geometry.bar.left;
    // The glyph keeps a pixel free on each side of its button. At scale 1 the bar is 16 wide, so
    // the wanted 18 x 15 is cut to 14 x 14.
    int glyph_width = std::min(bar_width - 2, std::max(1, static_cast<int>(std::lround(18 * state.scale))));
    int glyph_height = std::min(c - 2, std::max(1, static_cast<int>(std::lround(15 * state.scale))));
    // On a bar this narrow the subtraction above can reach 0 or less, so the size is forced back
    // to 1.
    if (bar_width < 4) glyph_width = 1;
    if (c < 4) glyph_height = 1;
    DrawArrowBox(dc, geometry.up, skin::scroll_arrow_up, glyph_width, glyph_height);
    DrawArrowBox(dc, geometry.down, skin::scroll_arrow_down, glyph_width, glyph_height);
    DrawSliceOrFill(dc, skin::scroll_track, geometry.track, RGB(40, 40, 40));
    // Drawn after the track, which it lies on.
    DrawSliceOrFill(dc, state.dragging ? skin::scroll_thumb_pressed : skin::scroll_thumb, geometry.thumb,
                    RGB(120, 120, 120));
}

// The flag skips repeated registration. A class that already exists under this name counts as
// success.
bool RegisterComboPopupClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = ComboPopupWndProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kComboPopupClassName;
    registered = RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

// Rounds the scene's float bounds to whole pixels; the output is written only when the node is
// found.
bool ComboBoundsIn(ui::fmx::Scene* scene, const char* name, RECT* bounds) {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    if (!player_windows::fmx_bridge::get_node_bounds(scene, name, &left, &top, &right, &bottom)) return false;
    *bounds = {static_cast<LONG>(std::lroundf(left)), static_cast<LONG>(std::lroundf(top)),
               static_cast<LONG>(std::lroundf(right)), static_cast<LONG>(std::lroundf(bottom))};
    return true;
}

// The combo's client rectangle in the owner's scenes: the settings form for
// the settings window, the panels for the main window, then the settings
// form for any owner.
bool FindComboBounds(render_context* player, HWND owner, const char* name, RECT* bounds) {
    if (owner == player->settings_hwnd && ComboBoundsIn(player->setup_scene.get(), name, bounds)) return true;
    if (owner == player->main_hwnd.load()) {
        for (OverlayLayerId id : {OverlayLayerId::TopMenu, OverlayLayerId::BottomMenu, OverlayLayerId::OsdText,
                                  OverlayLayerId::OsdTime}) {
            if (ComboBoundsIn(player->overlay_layers[static_cast<size_t>(id)].scene.get(), name, bounds)) return true;
        }
    }
    return ComboBoundsIn(player->setup_scene.get(), name, bounds);
}

// The list is at least as wide as the combo and never under 80 pixels; longer row texts widen it.
// Without a DC the texts go unmeasured and that minimum is returned.
int ListWidth(const ComboPopupState& state, HWND owner, int combo_width) {
    int width = std::max(80, combo_width);
    HDC dc = GetDC(owner);
    if (dc == nullptr) return width;
    HFONT font = CreateListFont();
    HGDIOBJ old_font = SelectObject(dc, font);
    // Agrees with ScrollbarShown, because visible_rows is capped at the same constant.
    const bool scrollbar = RowCount(state) > kMaxVisibleRows;
    for (const MenuItem& item : state.menu->items) {
        SIZE extent{};
        GetTextExtentPoint32W(dc, item.text.c_str(), static_cast<int>(item.text.size()), &extent);
        // PaintComboPopup puts 34 pixels before the text of an icon row and 6 after it; the other
        // 6 go towards the borders. Without an icon the text starts 24 further left, so a 100
        // pixel text needs 122, or 138 with a 16 pixel scroll bar.
        int row_width = extent.cx + 46 - (item.icon == nullptr ? 24 : 0);
        if (scrollbar) row_width += state.scrollbar_width;
        width = std::max(width, row_width);
    }
    // The font must be out of the DC before it is deleted.
    SelectObject(dc, old_font);
    DeleteObject(font);
    ReleaseDC(owner, dc);
    return width;
}

// Movement stops at the ends instead of wrapping: with 20 rows and 8 visible, Page Down from row
// 15 gives 19.
int KeyTarget(const ComboPopupState& state, WPARAM key, int r) {
    const int last = RowCount(state) - 1;
    if (r < 0) r = 0;
    switch (key) {
    case VK_UP:
        r -= 1;
        break;
    case VK_DOWN:
        r += 1;
        break;
    case VK_PRIOR:
        r -= state.visible_rows;
        break;
    case VK_NEXT:
        r += state.visible_rows;
        break;
    case VK_HOME:
        r = 0;
        break;
    default:  // VK_END
        r = last;
        break;
    }
    return std::clamp(r, 0, std::max(0, last));
}

LRESULT HandleKey(ComboPopupState& state, HWND window, WPARAM key, LPARAM lparam) {
    // The same choice as the highlight in PaintComboPopup, so Enter and Space pick the row that is
    // drawn highlighted. With neither row set this is -1, and they dismiss the list.
    const int r = state.hover_row >= 0 ? state.hover_row : state.checked_row;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
        if (RowCount(state) > 0) {
            state.hover_row = KeyTarget(state, key, r);
            // Scrolling comes after the move, so the new row is on screen when the redraw happens.
            EnsureComboRowVisible(state, state.hover_row);
            Redraw(state);
        }
        return 0;
    case VK_RETURN:
    case VK_SPACE:
        FinishComboPopup(state, r);
        return 0;
    case VK_ESCAPE:
        FinishComboPopup(state, -1);
        return 0;
    default:
        return DefWindowProcW(window, WM_KEYDOWN, key, lparam);
    }
}

}  // namespace

void DrawBitmapAlphaBlended(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int source_width,
                            int source_height) {
    if (dc == nullptr || bitmap == nullptr || width <= 0 || height <= 0 || source_width <= 0 || source_height <= 0) {
        return;
    }
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    HGDIOBJ old = SelectObject(source, bitmap);
    // The constant alpha of 255 leaves the blending to the bitmap's own alpha channel.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, width, height, source, 0, 0, source_width, source_height, blend);
    // Puts the DC's first bitmap back, so the caller's bitmap is not left selected in a DC that is
    // being deleted.
    SelectObject(source, old);
    DeleteDC(source);
}

// Keeps the menu pointer without copying the items, so the menu has to outlive the state. Border
// and scroll bar follow the scale, 3 and 24 pixels at 1.5, while the row height is 26 at any
// scale.
void InitComboPopupState(ComboPopupState& state, const PopupMenu* menu, float scale) {
    state.menu = menu;
    state.scale = scale;
    state.row_height = 26;
    state.border = std::max(1, static_cast<int>(std::lround(2 * scale)));
    state.scrollbar_width = std::max(1, static_cast<int>(std::lround(16 * scale)));
    const int rows = RowCount(state);
    state.visible_rows = std::min(rows, kMaxVisibleRows);
    state.checked_row = -1;
    for (int i = 0; i < rows; ++i) {
        // If several items are checked, the first one counts.
        if (menu->items[static_cast<size_t>(i)].checked) {
            state.checked_row = i;
            break;
        }
    }
    // With 20 rows and 8 visible, checked row 15 gives first row 11. Row 19 would give 15 and is
    // held at 12, and row 2 would give -2 and is held at 0.
    state.first_row =
        state.checked_row < 0 ? 0 : std::clamp(state.checked_row - state.visible_rows / 2, 0, LastFirstRow(state));
    state.hover_row = -1;
    state.chosen_row = -1;
    state.pressed_row = -1;
    state.dragging = false;
    state.finished = false;
}

ComboScrollbarGeometry ComboPopupScrollbarGeometry(const ComboPopupState& state) {
    ComboScrollbarGeometry geometry;
    const int rows = RowCount(state);
    // The default result has shown false and empty rectangles. An empty menu also leaves here,
    // which keeps the division by rows below from meeting zero.
    if (state.visible_rows >= rows) return geometry;
    geometry.shown = true;
    const RECT client = ClientRect(state);
    const int b = state.border;
    const int c = state.scrollbar_width;
    const int right = client.right - b;
    const int bottom = client.bottom - b;
    geometry.bar = {right - c, b, right, bottom};
    geometry.up = {right - c, b, right, b + c};
    geometry.down = {right - c, bottom - c, right, bottom};
    geometry.track = {right - c, b + c, right, bottom - c};
    const int length = std::max(1, static_cast<int>(geometry.track.bottom - geometry.track.top));
    const int minimum = state.scale > 0 ? static_cast<int>(std::lround(24 * state.scale)) : 24;
    // The thumb takes the visible share of the track. For 20 rows, 8 visible, at scale 1 the
    // client height is 212 and the track 176, so the thumb is 70 and the travel 106; first_row 6
    // of 12 hidden rows then shifts it by 53.
    int thumb = static_cast<int>(std::lround(static_cast<double>(length) * state.visible_rows / rows));
    // The track length is applied last, so on a short track the minimum size gives way and the
    // travel becomes 0.
    thumb = std::min(std::max({thumb, minimum, 1}), length);
    geometry.travel = length - thumb;
    const int hidden = rows - state.visible_rows;
    const int offset = geometry.travel > 0 && hidden > 0
                           ? static_cast<int>(std::lround(static_cast<double>(geometry.travel) * state.first_row / hidden))
                           : 0;
    geometry.thumb = {right - c, b + c + offset, right, b + c + offset + thumb};
    return geometry;
}

// Gives the item index under a client point, or -1 on the border, on the scroll bar, outside the
// window or in an empty list.
int ComboPopupHitTest(const ComboPopupState& state, int x, int y) {
    const int rows = RowCount(state);
    if (rows == 0 || state.window == nullptr) return -1;
    const RECT client = ClientRect(state);
    const int b = state.border;
    int right = client.right - b;
    if (ScrollbarShown(state)) right -= state.scrollbar_width;
    // Must come before the division, which rounds towards zero and would count a point just above
    // the first row as row 0.
    if (x < b || y < b || x >= right || y >= client.bottom - b) return -1;
    // With a border of 2 and rows of 26, y = 60 gives visible row 2, which is item first_row + 2.
    const int row = (y - b) / state.row_height;
    if (row >= state.visible_rows) return -1;
    const int index = state.first_row + row;
    return index < rows ? index : -1;
}

// Scrolls by the least amount needed and does not redraw. With 8 rows visible from 0, row 12 moves
// first_row to 5, so rows 5 to 12 show.
void EnsureComboRowVisible(ComboPopupState& state, int row) {
    if (row < 0) return;
    if (row < state.first_row) {
        state.first_row = row;
    } else if (row >= state.first_row + state.visible_rows) {
        state.first_row = row - state.visible_rows + 1;
    }
    state.first_row = std::clamp(state.first_row, 0, LastFirstRow(state));
}

// Positive values move towards the end of the list; a step beyond either end stops there.
void ScrollComboPopup(ComboPopupState& state, int delta_rows) {
    if (delta_rows == 0) return;
    state.first_row = std::clamp(state.first_row + delta_rows, 0, LastFirstRow(state));
    Redraw(state);
}

// Returns true for any press on the bar, so that the window procedure does not also treat it as a
// press on a row.
bool PressComboPopupScrollbar(ComboPopupState& state, int x, int y) {
    const ComboScrollbarGeometry geometry = ComboPopupScrollbarGeometry(state);
    if (!geometry.shown || !Inside(geometry.bar, x, y)) return false;
    // A margin around the thumb makes it easier to grab. It is tested before the arrows, so where
    // it reaches over an arrow button the press starts a drag.
    const RECT grip{geometry.thumb.left - 4, geometry.thumb.top - 3, geometry.thumb.right + 4,
                    geometry.thumb.bottom + 3};
    if (Inside(grip, x, y)) {
        state.dragging = true;
        state.drag_start_y = y;
        state.drag_start_first = state.first_row;
        state.hover_row = -1;
        Redraw(state);
    } else if (Inside(geometry.up, x, y)) {
        ScrollComboPopup(state, -1);
    } else if (Inside(geometry.down, x, y)) {
        ScrollComboPopup(state, 1);
    } else if (y < geometry.thumb.top) {
        // A press on the track beside the thumb moves by one page.
        ScrollComboPopup(state, -state.visible_rows);
    } else {
        ScrollComboPopup(state, state.visible_rows);
    }
    return true;
}

// Works from the position where the drag began, not from the last move, so rounding does not add
// up and returning the pointer restores the row. With 12 hidden rows and a travel of 106, moving
// 53 pixels down from row 0 gives row 6.
void DragComboPopupThumb(ComboPopupState& state, int y) {
    if (!state.dragging) return;
    const ComboScrollbarGeometry geometry = ComboPopupScrollbarGeometry(state);
    const int hidden = RowCount(state) - state.visible_rows;
    if (geometry.travel <= 0 || hidden <= 0) return;
    const int first = std::clamp(
        state.drag_start_first +
            static_cast<int>(std::lround(static_cast<double>(hidden) * (y - state.drag_start_y) / geometry.travel)),
        0, hidden);
    if (first != state.first_row) {
        state.first_row = first;
        Redraw(state);
    }
}

// Records the result, with -1 for a dismissal; the window itself is destroyed by ShowComboPopup
// once its loop sees the flag.
void FinishComboPopup(ComboPopupState& state, int row) {
    state.chosen_row = row;
    // Must be set before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once,
    // and its handler would otherwise replace the chosen row with -1.
    state.finished = true;
    if (state.window != nullptr && GetCapture() == state.window) ReleaseCapture();
}

// Paints from back to front: background, frame, rows, scroll bar. The frame's result is ignored
// because the background already covers the area.
void PaintComboPopup(ComboPopupState& state, HDC dc) {
    const RECT client = ClientRect(state);
    HBRUSH background = CreateSolidBrush(kBackground);
    FillRect(dc, &client, background);
    DeleteObject(background);
    bridge::draw_nine_slice(dc, &skin::popup_frame, 0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom));

    HFONT font = CreateListFont();
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const int b = state.border;
    const int rows = RowCount(state);
    // Only one row is highlighted; the checked row shows the highlight until a row is hovered.
    const int highlighted = state.hover_row >= 0 ? state.hover_row : state.checked_row;
    const int right = client.right - (ScrollbarShown(state) ? state.scrollbar_width : 0) - b;
    for (int i = 0; i < state.visible_rows && state.first_row + i < rows; ++i) {
        const int index = state.first_row + i;
        const MenuItem& item = state.menu->items[static_cast<size_t>(index)];
        const RECT row{b, b + state.row_height * i, right, b + state.row_height * (i + 1)};
        if (index == highlighted) {
            DrawSliceOrFill(dc, skin::popup_item_selected, row, kHighlightFill);
            SetTextColor(dc, kHighlightText);
        } else {
            SetTextColor(dc, kText);
        }
        DrawRowIcon(dc, item, row.left, row.top, state.row_height);
        const bool icon = item.icon != nullptr && item.icon_width > 0 && item.icon_height > 0;
        RECT text = row;
        // The icon column is 8 + 18 + 8 pixels, matching DrawRowIcon.
        text.left += icon ? 34 : 10;
        text.right -= 6;
        // DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter.
        DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dc, old_font);
    DeleteObject(font);
    PaintScrollbar(state, dc);
}

RECT PlaceComboPopup(const RECT& combo, int width, int height, const RECT& work_area) {
    // Overlaps the combo by one pixel, so no gap shows between them.
    RECT placed{combo.left, combo.bottom - 1, combo.left + width, combo.bottom - 1 + height};
    if (placed.right > work_area.right) {
        // With a work area ending at 1920, a 120 wide list moves to 1800. A list wider than the
        // work area keeps its left edge inside.
        placed.left = std::max(work_area.right - width, work_area.left);
        placed.right = placed.left + width;
    }
    if (placed.bottom > work_area.bottom) {
        const LONG above = combo.top - height + 1;
        // For a combo top of 1000 and a height of 212, the list spans 789 to 1001. If there is no
        // room above either, it stays below and runs past the work area.
        if (above >= work_area.top) {
            placed.top = above;
            placed.bottom = combo.top + 1;
        }
    }
    return placed;
}

LRESULT CALLBACK ComboPopupWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (player::platform::ShouldSwallowPowerCommand(message, wparam, lparam)) return 0;
    if (message == WM_NCCREATE) {
        // The state pointer comes from the last argument of CreateWindowExW. Storing the handle
        // here lets messages sent during creation already find state->window.
        auto* state = static_cast<ComboPopupState*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        if (state != nullptr) state->window = window;
        DefWindowProcW(window, message, wparam, lparam);
        return TRUE;
    }
    auto* state = reinterpret_cast<ComboPopupState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no state is attached yet.
    if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // These macros keep the sign, which matters because captured mouse positions left of or above
    // the window are negative.
    const int x = GET_X_LPARAM(lparam);
    const int y = GET_Y_LPARAM(lparam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr) {
            // Drawn off screen first: the frame and the rows overlap.
            const RECT client = ClientRect(*state);
            HDC buffer = CreateCompatibleDC(dc);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
            // If the off-screen buffer cannot be made, the list is painted straight to the window.
            if (buffer != nullptr && bitmap != nullptr) {
                HGDIOBJ old = SelectObject(buffer, bitmap);
                PaintComboPopup(*state, buffer);
                BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
                SelectObject(buffer, old);
            } else {
                PaintComboPopup(*state, dc);
            }
            if (bitmap != nullptr) DeleteObject(bitmap);
            if (buffer != nullptr) DeleteDC(buffer);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reports the erase as done, which avoids a flash of background before WM_PAINT.
        return 1;
    case WM_KEYDOWN:
        return HandleKey(*state, window, wparam, lparam);
    case WM_MOUSEMOVE:
        // During a drag the hovered row is left alone, and the pointer may leave the bar because
        // only y counts.
        if (state->dragging) {
            DragComboPopupThumb(*state, y);
        } else {
            const int row = ComboPopupHitTest(*state, x, y);
            if (row != state->hover_row) {
                state->hover_row = row;
                Redraw(*state);
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
        // The capture brings presses outside the list here, and they dismiss it.
        if (!Inside(ClientRect(*state), x, y)) {
            FinishComboPopup(*state, -1);
        } else if (!PressComboPopupScrollbar(*state, x, y)) {
            state->pressed_row = ComboPopupHitTest(*state, x, y);
        }
        return 0;
    case WM_LBUTTONUP:
        if (state->dragging) {
            state->dragging = false;
            Redraw(*state);
        } else if (state->pressed_row >= 0) {
            const int row = ComboPopupHitTest(*state, x, y);
            // A row is picked only when press and release hit the same one; releasing elsewhere
            // dismisses the list. A release without a press on a row is ignored.
            FinishComboPopup(*state, row == state->pressed_row ? row : -1);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
        const int magnitude = std::abs(delta);
        // Small deltas from fine-grained wheels still move one row: 30 and 120 both give 1, and
        // 360 gives 3.
        const int notches = magnitude >= 240 ? magnitude / WHEEL_DELTA : 1;
        ScrollComboPopup(*state, delta > 0 ? -notches : notches);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture to another window dismisses the list. The check skips the message
        // caused by the list's own release.
        if (!state->finished) FinishComboPopup(*state, -1);
        return 0;
    case WM_CANCELMODE:
        FinishComboPopup(*state, -1);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool ShowComboPopup(render_context* player, PopupMenu* menu, HWND owner) {
    if (player == nullptr || menu == nullptr || owner == nullptr || menu->items.empty()) return false;
    if (!menu->name.starts_with("__combo:") || !RegisterComboPopupClass()) return false;
    // Drops the 8 characters of the prefix, leaving the combo's name in the scene.
    const std::string combo_name = menu->name.substr(8);
    RECT combo{};
    {
        // The scenes are read shared; the list's loop below runs unlocked.
        AcquireSRWLockShared(&player->overlay_lock);
        const bool found = FindComboBounds(player, owner, combo_name.c_str(), &combo);
        ReleaseSRWLockShared(&player->overlay_lock);
        if (!found) return false;
    }
    POINT corners[2] = {{combo.left, combo.top}, {combo.right, combo.bottom}};
    ClientToScreen(owner, &corners[0]);
    ClientToScreen(owner, &corners[1]);
    combo = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};

    ComboPopupState state;
    state.player = player;
    state.owner = owner;
    // Has to run before the width and height are worked out, as both use its sizes.
    InitComboPopupState(state, menu, GetDpiScale(owner));
    const int width = ListWidth(state, owner, combo.right - combo.left);
    const int height = state.row_height * state.visible_rows + 2 * state.border;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    RECT work_area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // If the monitor query fails, the primary screen's size set above is used.
    if (GetMonitorInfoW(MonitorFromRect(&combo, MONITOR_DEFAULTTONEAREST), &monitor)) work_area = monitor.rcWork;
    const RECT placed = PlaceComboPopup(combo, width, height, work_area);

    HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kComboPopupClassName, L"",
                                  WS_POPUP, placed.left, placed.top, width, height, owner, nullptr,
                                  GetModuleHandleW(nullptr), &state);
    if (window == nullptr) return false;
    state.window = window;
    // Shown without activation, so the keyboard focus stays with the owner.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    SetCapture(window);

    bool quit = false;
    WPARAM quit_code = 0;
    MSG message{};
    while (!state.finished) {
        // Takes messages for every window of the thread, so the owner keeps painting while the
        // list is open.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT is remembered and posted again after cleanup, so that the outer message loop
            // ends too.
            quit = true;
            quit_code = message.wParam;
            break;
        }
        if (got == -1) break;
        // Keys go to the focused owner, so they are redirected here. Skipping TranslateMessage
        // also keeps them from producing characters in the owner.
        if (message.message == WM_KEYDOWN && message.hwnd == owner) {
            SendMessageW(window, WM_KEYDOWN, message.wParam, message.lParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // For exits through WM_QUIT or an error, this stops the capture release below from being
    // handled as a dismissal.
    state.finished = true;
    if (GetCapture() == window) ReleaseCapture();
    // The window holds a pointer to the state on this stack, so it must be gone before the
    // function returns.
    DestroyWindow(window);
    if (quit) PostQuitMessage(static_cast<int>(quit_code));
    if (state.chosen_row >= 0 && state.chosen_row < RowCount(state)) {
        // Runs after the list is closed, so the command does not start under an open popup.
        HandOverMenuCommand(player, menu->items[static_cast<size_t>(state.chosen_row)].id);
    }
    // Also true after a dismissal: it reports that the list was shown, not that a row was picked.
    return true;
}
