#pragma once

// Mouse input of a laid-out scene. The application's window turns each
// mouse message into one call here, with the pointer in scene pixels (the
// space of Node::bounds). A call updates the scene's hover, capture, focus,
// press and drag state and answers with what the user did, for the
// application to act on by control name.
//
// Every call does nothing for a null scene or a scene without a root and
// answers with an empty event, false or 0. UI thread only; no locks inside:
// callers serialise every use of a scene.

#include "ui/fmx/scene.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ui::fmx {

// The result of a mouse or double-click call.
struct InputEvent {
    enum Kind : int32_t {
        None = 0,
        Click = 1,
        GridDoubleClick = 2,
        SeekChanged = 3,
        PopupRequest = 4,
        ValueChanged = 5,
    };

    int32_t kind = None;
    // The control; for PopupRequest the popup menu, or "__combo:" + the combo
    // box's name.
    std::string name;
    // The grid row, the seek fraction 0..1, a track bar's or spin box's value,
    // or a colour panel's ARGB colour; 0 otherwise.
    double value = 0;
    int32_t index = -1;  // the grid column (-1 for none); -1 otherwise
};

// Cursor kinds of cursor_at.
enum CursorKind : int32_t {
    kCursorArrow = 0,
    kCursorIBeam = 1,
    kCursorSizeWestEast = 2,
    kCursorSizeAll = 3,
    kCursorHand = 4,
};

// The primary button went down. The press captures the control under the
// pointer (an edit, combo or spin box for any of their inner parts) and
// focuses it when it takes keys; Shift extends an edit's selection.
InputEvent on_mouse_down(Scene* scene, bool shift, float x, float y);
// Drags the captured control while the button is down; otherwise updates
// the hover and a held button's pressed look.
InputEvent on_mouse_move(Scene* scene, bool left_down, float x, float y);
// Releases the capture and answers with the click result.
InputEvent on_mouse_up(Scene* scene, float x, float y);
// The pointer left the window: nothing is hovered. Always empty.
InputEvent on_mouse_leave(Scene* scene);
// Notches are positive away from the user. True when a string grid under
// the pointer scrolled (or took the wheel at an end); nothing else takes it.
bool on_mouse_wheel(Scene* scene, int32_t notches, float x, float y);
// After the second click's press and release: selects all text of an edit
// box, or reports the grid row and column.
InputEvent on_double_click(Scene* scene, float x, float y);

bool has_mouse_capture(const Scene* scene);
// The captured control's name equals `name` exactly; false for a null name.
bool is_capture_node(const Scene* scene, const char* name);
// Drops the capture without a click.
void release_mouse_capture(Scene* scene);
// A control lies under the point.
bool hit_test(Scene* scene, float x, float y);
// A CursorKind for the point.
int32_t cursor_at(Scene* scene, float x, float y);

namespace detail {

// A track bar's value at a point, continuous between min and max (the
// bottom is min on a vertical bar).
double track_value_at(const Node& node, float x, float y);

// A colour panel picks the hue (in the hue bar, or anywhere once a drag
// began there) or the saturation and lightness (in the square), then
// recomputes its colour. Nothing for other kinds.
void color_panel_pick(Node& node, bool in_bar, float x, float y);

// ARGB of a picker state; alpha is 1 unless `use_alpha`.
uint32_t hsla_to_color(const Hsla& hsla, bool use_alpha);

// -1 over a spin box's decrement half, +1 over its increment half, else 0.
int32_t spin_half_at(const Node& node, float x, float y);

// String grid geometry.
bool grid_scrollbar_hit(const Node& grid, float x, float y);
// The top row a press or drag on the scroll bar asks for.
int32_t grid_top_row_at(const Node& grid, float y);
// The row under the point, or -1.
int32_t grid_row_at(const Node& grid, float x, float y);
// The index among the visible columns under the point, or -1.
int32_t grid_column_at(const Node& grid, float x, float y);

// "__combo:" + the name of a named combo box; empty otherwise.
std::string combo_popup_name(const Node& node);

InputEvent make_click_event(const Node& node);
// Empty for an empty menu name.
InputEvent make_popup_event(std::string_view menu_name);
// A colour panel's colour, else the node's value.
InputEvent make_value_event(const Node& node);

}  // namespace detail

}  // namespace ui::fmx
