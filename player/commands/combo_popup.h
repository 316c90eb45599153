#pragma once

// The drop-down list of a scene combo box: a skinned window of its own
// ("DEVUrorovComboPopupWindow") below the combo, with a modal loop until a
// row is picked or the list is dismissed. It never takes the focus and
// holds the mouse capture while open; the owner stays enabled, and the
// owner's key presses are sent to the list. UI thread only.

#include "player/commands/menu_model.h"

#include <windows.h>

#include <cstdint>

struct render_context;

inline constexpr wchar_t kComboPopupClassName[] = L"DEVUrorovComboPopupWindow";

// One open list; lives on the stack of the code that shows it and is the
// window's GWLP_USERDATA.
struct ComboPopupState {
    render_context* player = nullptr;
    HWND owner = nullptr;
    HWND window = nullptr;
    const PopupMenu* menu = nullptr;  // row i is item i
    int32_t row_height = 26;
    int32_t border = 2;
    int32_t scrollbar_width = 16;
    float scale = 1.0f;
    int32_t visible_rows = 0;
    int32_t first_row = 0;
    int32_t hover_row = -1;
    int32_t checked_row = -1;
    int32_t chosen_row = -1;
    int32_t pressed_row = -1;
    bool dragging = false;
    int32_t drag_start_y = 0;
    int32_t drag_start_first = 0;
    bool finished = false;
};

// Rows, border and scroll bar for a menu at a DPI scale; first_row puts the
// checked row in the middle.
void InitComboPopupState(ComboPopupState& state, const PopupMenu* menu, float scale);

// The scroll bar's parts in client pixels; `shown` false when every row fits.
struct ComboScrollbarGeometry {
    bool shown = false;
    RECT bar{};
    RECT up{};
    RECT down{};
    RECT track{};
    RECT thumb{};
    int32_t travel = 0;  // track length minus thumb length
};
ComboScrollbarGeometry ComboPopupScrollbarGeometry(const ComboPopupState& state);

void PaintComboPopup(ComboPopupState& state, HDC dc);
int ComboPopupHitTest(const ComboPopupState& state, int x, int y);
void EnsureComboRowVisible(ComboPopupState& state, int row);
void ScrollComboPopup(ComboPopupState& state, int delta_rows);
bool PressComboPopupScrollbar(ComboPopupState& state, int x, int y);
void DragComboPopupThumb(ComboPopupState& state, int y);
void FinishComboPopup(ComboPopupState& state, int row);

// Where a list of that size opens for the combo's screen rectangle inside
// the work area: below the combo, moved left to fit, or above it when it
// does not fit below but fits there.
RECT PlaceComboPopup(const RECT& combo, int width, int height, const RECT& work_area);

LRESULT CALLBACK ComboPopupWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Shows the list for a "__combo:" menu and runs the picked row. False when
// it could not be shown (class, combo bounds or window); the caller then
// shows the menu another way.
bool ShowComboPopup(render_context* player, PopupMenu* menu, HWND owner);

// A 32-bit premultiplied bitmap's (0, 0, source size) drawn into the
// destination rectangle with per-pixel alpha; nothing for a null DC or
// bitmap or a size of 0 or less.
void DrawBitmapAlphaBlended(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int source_width,
                            int source_height);
