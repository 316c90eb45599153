#pragma once

// The player's windows reach the form toolkit through these functions: one
// per scene operation, most forwarding unchanged to the toolkit function of
// the same name. What only the Windows program supplies is added here: the
// process-wide services attached to loaded scenes, modifier keys read from
// the system, virtual keys and wheel deltas turned into the toolkit's
// terms, clipboard text, system cursors, and the toolkit's popup menus
// converted into the menu records with their icons as bitmap handles.
//
// No state and no locks. Callers serialise every use of a scene; the mouse
// and key calls run on the thread that receives the window's input, while
// it handles the message (GetKeyState reports that thread's view).

#include "player/commands/menu_model.h"
#include "ui/fmx/keyboard_input.h"
#include "ui/fmx/mouse_input.h"
#include "ui/fmx/popup_menus.h"
#include "ui/fmx/scene.h"
#include "ui/fmx/windows/skin.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace player_windows::fmx_bridge {

using ui::fmx::InputEvent;
using ui::fmx::Scene;

// Loading and the scene as a whole.

// The named object of a form file with the Windows services; null for a
// null path, an unreadable file or no such object. A null root name is the
// empty name. The caller frees the scene with destroy_scene.
Scene* load_form_scene(const wchar_t* path, const char* root_name, float design_width, float design_height);
void destroy_scene(Scene* scene);
void set_scene_viewport(Scene* scene, float width, float height, float scale);
float get_scene_scale(const Scene* scene);
bool get_scene_bounds(const Scene* scene, float* left, float* top, float* right, float* bottom);

// Painting.
void paint_scene(Scene* scene, HDC dc);
void render_scene_to_pixels(Scene* scene, int x, int y, uint32_t width, uint32_t height, std::vector<uint8_t>* pixels,
                            int32_t* stride);
bool draw_nine_slice(HDC dc, const ui::fmx::windows::SkinSlice* slice, float left, float top, float right,
                     float bottom);
bool draw_skin_region(HDC dc, float source_left, float source_top, float source_right, float source_bottom,
                      float left, float top, float right, float bottom);

// Mouse and keyboard.

// Shift comes from the system's key state.
InputEvent mouse_down(Scene* scene, float x, float y);
InputEvent mouse_move(Scene* scene, bool left_down, float x, float y);
InputEvent mouse_up(Scene* scene, float x, float y);
InputEvent mouse_leave(Scene* scene);
InputEvent mouse_double_click(Scene* scene, float x, float y);
// `delta` as WM_MOUSEWHEEL carries it.
bool mouse_wheel(Scene* scene, int delta, float x, float y);
bool has_mouse_capture(const Scene* scene);
bool is_capture_node(const Scene* scene, const char* name);
void release_mouse_capture(Scene* scene);
bool hit_test(Scene* scene, float x, float y);
// A shared system cursor for the control under the point.
HCURSOR cursor_at(Scene* scene, float x, float y);
// LoadCursorW(nullptr, id), the common ids loaded once.
HCURSOR system_cursor(const wchar_t* id);

// A virtual-key code, with Ctrl and Shift from the system's key state.
bool key_down(Scene* scene, uint32_t virtual_key);
// The WM_CHAR character code.
bool char_input(Scene* scene, uint32_t character);
// The clipboard's text into the focused edit; false, nothing changed, when
// the clipboard cannot be opened or holds no text.
bool paste_clipboard(Scene* scene, HWND owner);
bool has_focused_edit(const Scene* scene);

// Menus. These answer false, `out` untouched, when the toolkit finds no menu.
bool popup_menu_at(Scene* scene, PopupMenu* out, float x, float y);
bool popup_menu_by_name(Scene* scene, const char* name, PopupMenu* out);
bool default_popup_menu(Scene* scene, PopupMenu* out);
// Replaces whatever `out` held; false for a null out.
bool convert_popup_menu(Scene* scene, const ui::fmx::PopupMenu& menu, PopupMenu* out);
// Icons are looked up by image id in the scene and borrowed from the
// toolkit's bitmap cache: valid until the scene releases the image.
MenuItem convert_menu_item(Scene* scene, const ui::fmx::MenuItem& item);
// Depth-first, a node before its children: the first of a node's image
// slots, in slot order, with that id; null for none or id 0.
const ui::fmx::Image* find_node_image(const ui::fmx::detail::Node* node, uint64_t id);
// An image list entry as a borrowed bitmap handle; width and height are
// written where not null. False for a null out or when nothing is found.
bool get_list_image_bitmap(Scene* scene, const char* list_name, const wchar_t* entry_name, HBITMAP* bitmap,
                           int* width, int* height);

// Controls by name.
void set_node_visible(Scene* scene, const char* name, bool visible);
bool get_node_visible(Scene* scene, const char* name, bool* visible);
void set_node_enabled(Scene* scene, const char* name, bool enabled);
bool get_node_enabled(Scene* scene, const char* name, bool* enabled);
void set_node_text(Scene* scene, const char* name, const wchar_t* text);
void set_node_text(Scene* scene, const char* name, const std::wstring& text);
bool get_node_text(Scene* scene, const char* name, std::wstring* text);
void set_combo_items(Scene* scene, const char* name, const std::vector<std::wstring>& items);
void set_combo_items_with_values(Scene* scene, const char* name, const std::vector<std::wstring>& items,
                                 const std::vector<std::wstring>& values);
void set_combo_item_images(Scene* scene, const char* name, const char* list_name,
                           const std::vector<int32_t>& indexes);
void set_grid_rows(Scene* scene, const char* name, const std::vector<std::vector<std::wstring>>& rows,
                   int32_t selected);
bool get_grid_row(Scene* scene, const char* name, int32_t* row);
bool set_combo_index(Scene* scene, const char* name, int32_t index);
bool get_combo_index(Scene* scene, const char* name, int32_t* index);
bool select_combo_value(Scene* scene, const char* name, const wchar_t* value);
bool get_combo_value(Scene* scene, const char* name, std::wstring* value);
bool measure_node_text(Scene* scene, const char* name, float* width, float* height);
bool measure_node_text_wrapped(Scene* scene, const char* name, float* width, float* height);
bool get_node_bounds(Scene* scene, const char* name, float* left, float* top, float* right, float* bottom);
bool get_image_list_names(Scene* scene, const char* list_name, std::vector<std::wstring>* names);
bool is_node_bitmap_valid(Scene* scene, const char* name);
bool node_has_bitmap(Scene* scene, const char* name);
void set_node_checked(Scene* scene, const char* name, bool checked);
bool get_node_checked(Scene* scene, const char* name, bool* checked);
bool is_focused_node(Scene* scene, const char* name);
bool focus_node(Scene* scene, const char* name);
void set_button_pressed(Scene* scene, const char* name, bool pressed, bool pressed2);
bool get_button_pressed(Scene* scene, const char* name, bool* pressed, bool* pressed2);
void set_node_image_index(Scene* scene, const char* name, int32_t index);
void set_node_value(Scene* scene, const char* name, double value);
bool get_node_value(Scene* scene, const char* name, double* value);
bool get_color_panel_color(Scene* scene, const char* name, uint32_t* argb);
bool get_node_font_color(Scene* scene, const char* name, uint32_t* argb);
void set_node_pixel_position(Scene* scene, const char* name, float x, float y);
void set_node_position(Scene* scene, const char* name, float x, float y);
void set_node_runtime_position(Scene* scene, const char* name, float x, float y);
void set_node_size(Scene* scene, const char* name, float width, float height);
void set_node_align(Scene* scene, const char* name, const char* align);
void set_node_margins(Scene* scene, const char* name, float left, float top, float right, float bottom);
void set_node_font_size(Scene* scene, const char* name, float size);
bool get_node_font_size(Scene* scene, const char* name, float* size);
void set_node_font_family(Scene* scene, const char* name, const wchar_t* family);
void set_node_opacity(Scene* scene, const char* name, float opacity);
void set_callout_offset(Scene* scene, const char* name, float offset);
void set_callout_size(Scene* scene, const char* name, float width, float length);
void set_color_panel_color(Scene* scene, const char* name, uint32_t argb);
void set_node_font_color(Scene* scene, const char* name, uint32_t argb);
bool set_node_bitmap(Scene* scene, const char* name, const void* pixels, int32_t width, int32_t height,
                     int32_t stride);
void clear_node_bitmap(Scene* scene, const char* name);
void set_menu_item_text(Scene* scene, const char* item_name, const wchar_t* text);
void set_seek_position(Scene* scene, double fraction);
bool select_tab(Scene* scene, const char* name);

namespace detail {

// A wheel delta in notches: at least one either way for any movement.
int32_t wheel_notches(int delta);
// The toolkit's key for a virtual-key code; None for keys it has no use for.
ui::fmx::KeyCode key_code_for(uint32_t virtual_key);

}  // namespace detail

}  // namespace player_windows::fmx_bridge
