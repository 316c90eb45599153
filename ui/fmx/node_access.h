#pragma once

// Reading and changing controls of a scene by their form object name.
//
// Every call takes the scene first and, but for set_seek_position, the
// control name second (narrow, exact and case-sensitive; the first match
// depth-first from the root wins). A null scene, a scene without a root, a
// null name or a name no node bears makes the call a silent no-op: nothing
// changes, a result is false and out-parameters stay untouched. Calls marked
// "non-empty" also treat "" as no name. A node of a kind the call does not
// apply to counts as not found.
//
// Geometry is in pixels unless a call says design units. No call locks,
// repaints or lays the scene out again, except set_node_text on a tab item
// and select_tab. Callers serialise every use of a scene.

#include "ui/fmx/scene.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::fmx {

// State flags and focus.
void set_node_visible(Scene* scene, const char* name, bool visible);
bool get_node_visible(Scene* scene, const char* name, bool* visible);
void set_node_enabled(Scene* scene, const char* name, bool enabled);
bool get_node_enabled(Scene* scene, const char* name, bool* enabled);
// TCheckBox and TRadioButton. On a radio button only true counts: it checks
// the button and unchecks the others of its group.
void set_node_checked(Scene* scene, const char* name, bool checked);
bool get_node_checked(Scene* scene, const char* name, bool* checked);
// TQXFMXButton, TButton, TSpeedButton. The second pressed state never
// stands alone: pressed2 counts only with pressed.
void set_button_pressed(Scene* scene, const char* name, bool pressed, bool pressed2);
bool get_button_pressed(Scene* scene, const char* name, bool* pressed, bool* pressed2);
bool is_focused_node(Scene* scene, const char* name);
// A visible, enabled TEdit becomes the keyboard target; caret and selection
// stay where they are.
bool focus_node(Scene* scene, const char* name);

// Text. A null text is the empty text. Side effects by kind: a TEdit's caret
// goes to the end; a TComboBox selects the first item equal to the text
// ignoring case (and shows that item's exact text); an auto-size TLabel or
// TText takes the measured size; a TTabItem is widened for the new text and
// the scene is laid out again.
void set_node_text(Scene* scene, const char* name, const wchar_t* text);
void set_node_text(Scene* scene, const char* name, const std::wstring& text);
bool get_node_text(Scene* scene, const char* name, std::wstring* text);
// The text on one line.
bool measure_node_text(Scene* scene, const char* name, float* width, float* height);
// Non-empty name: wrapped at the node's pixel width when it word-wraps.
bool measure_node_text_wrapped(Scene* scene, const char* name, float* width, float* height);

// TTrackBar, TProgressBar, TSpinBox: clamped to min..max when min < max.
void set_node_value(Scene* scene, const char* name, double value);
bool get_node_value(Scene* scene, const char* name, double* value);

// TComboBox, non-empty name. Texts and values compare ignoring case.
// The first item equal to the old text is selected; an empty text and a
// non-empty list select item 0; otherwise the old text stays unselected.
void set_combo_items(Scene* scene, const char* name, const std::vector<std::wstring>& items);
// Values parallel to the items (dropped when the counts differ); the old
// selection is found again by its value or its text.
void set_combo_items_with_values(Scene* scene, const char* name, const std::vector<std::wstring>& items,
                                 const std::vector<std::wstring>& values);
// One image index per item into the named image list (non-empty); counts
// that differ from the item count clear the item images.
void set_combo_item_images(Scene* scene, const char* name, const char* list_name,
                           const std::vector<int32_t>& indexes);
// False, nothing changed, unless 0 <= index < item count.
bool set_combo_index(Scene* scene, const char* name, int32_t index);
bool get_combo_index(Scene* scene, const char* name, int32_t* index);
// The first item whose value equals `value`; false without matching values.
bool select_combo_value(Scene* scene, const char* name, const wchar_t* value);
// The selected item's value, else its text, else the combo's own text
// (false when that is empty).
bool get_combo_value(Scene* scene, const char* name, std::wstring* value);

// TStringGrid, non-empty name. A selected row outside the rows selects none.
void set_grid_rows(Scene* scene, const char* name, const std::vector<std::vector<std::wstring>>& rows,
                   int32_t selected);
bool get_grid_row(Scene* scene, const char* name, int32_t* row);

// The first popup menu item of that name (non-empty), menus in file order,
// items depth-first.
void set_menu_item_text(Scene* scene, const char* item_name, const wchar_t* text);

// Geometry; non-empty names. The parent rectangle of the root is the
// viewport.
bool get_node_bounds(Scene* scene, const char* name, float* left, float* top, float* right, float* bottom);
// Moves the top-left corner; the design fields follow, so later layouts keep
// the node there unless its Align places it.
void set_node_pixel_position(Scene* scene, const char* name, float x, float y);
// Design units relative to the parent.
void set_node_position(Scene* scene, const char* name, float x, float y);
// Moves the node with its subtree until the next layout.
void set_node_runtime_position(Scene* scene, const char* name, float x, float y);
// A node anchored right (bottom) but not left (top) keeps its right
// (bottom) edge.
void set_node_size(Scene* scene, const char* name, float width, float height);
// An Align word as in form files ("Top", "FitRight", ...); takes effect at
// the next layout.
void set_node_align(Scene* scene, const char* name, const char* align);
void set_node_margins(Scene* scene, const char* name, float left, float top, float right, float bottom);
void set_callout_offset(Scene* scene, const char* name, float offset);
void set_callout_size(Scene* scene, const char* name, float width, float length);

// Fonts, colours, opacity; non-empty names except where a getter says name.
void set_node_font_size(Scene* scene, const char* name, float size);
// True whenever the node exists, also with a null `size`.
bool get_node_font_size(Scene* scene, const char* name, float* size);
void set_node_font_family(Scene* scene, const char* name, const wchar_t* family);
void set_node_font_color(Scene* scene, const char* name, uint32_t argb);
bool get_node_font_color(Scene* scene, const char* name, uint32_t* argb);
void set_node_opacity(Scene* scene, const char* name, float opacity);
// TColorPanel: the colour and the picker state; a grey keeps the hue chosen
// before.
void set_color_panel_color(Scene* scene, const char* name, uint32_t argb);
bool get_color_panel_color(Scene* scene, const char* name, uint32_t* argb);

// Images.
// Entry `index` of the node's image list, or none.
void set_node_image_index(Scene* scene, const char* name, int32_t index);
// Entry names of the image list of exactly that name (not normalised).
bool get_image_list_names(Scene* scene, const char* list_name, std::vector<std::wstring>* names);
// The first valid image whose entry name equals `entry_name` ignoring case,
// in the list named `list_name` ("Form.ImageList1" finds "ImageList1").
bool find_list_image(Scene* scene, const char* list_name, const wchar_t* entry_name, uint64_t* id, int32_t* width,
                     int32_t* height);
// Copies `height` rows of `width` x 4 bytes of premultiplied BGRA, row k
// read at `pixels` + k x `stride`; so the source must hold at least
// (height - 1) x stride + width x 4 bytes. The old fill bitmap is released.
// False, with the old bitmap kept, for bad sizes or when memory runs out.
bool set_node_bitmap(Scene* scene, const char* name, const void* pixels, int32_t width, int32_t height,
                     int32_t stride);
// Removes the fill bitmap, a run-time one or one from the form.
void clear_node_bitmap(Scene* scene, const char* name);
bool node_has_bitmap(Scene* scene, const char* name);
bool is_node_bitmap_valid(Scene* scene, const char* name);

// Scene-level.
// Stores the seek fraction (clamped to 0..1; NaN counts as 0) and moves the
// thumb of "SliderPos"; does nothing while the user drags the slider.
void set_seek_position(Scene* scene, double fraction);
// Selects a TTabItem of a TTabControl and lays the scene out again. False
// for a node that is no tab item; true, nothing changed, for a tab item
// outside a tab control.
bool select_tab(Scene* scene, const char* name);

namespace detail {

// Same length and equal unit by unit after towlower.
bool equals_ignoring_case(std::wstring_view a, std::wstring_view b);

// Checks a radio button and unchecks the other radio buttons among its
// siblings that share its group name (all of them for an empty name).
void check_radio_button(Node& node);

// Selects a TTabItem whose parent is a TTabControl, and lays the scene out
// again when it has been laid out. Anything else changes nothing.
void select_tab_item(Scene& scene, Node& node);

}  // namespace detail

}  // namespace ui::fmx
