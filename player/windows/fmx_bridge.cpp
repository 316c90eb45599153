/*
 * Connects the player's Windows code to the ui/fmx toolkit. Most functions forward to one toolkit
 * call; the others translate between the two sides: virtual keys and wheel deltas on the way in,
 * cursors, menus and image bitmaps on the way out. Apart from the constant key table and the
 * cached cursors, state lives in the scene, which load_form_scene hands out and destroy_scene
 * takes back. A menu is first copied out of the toolkit and then converted item by item, with each
 * icon looked up in the scene by its image id.
 */
#include "player/windows/fmx_bridge.h"

#include "ui/fmx/layout.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/node_access.h"
#include "ui/fmx/windows/scene_painter.h"
#include "ui/fmx/windows/windows_services.h"

#include <array>
#include <string_view>

namespace player_windows::fmx_bridge {

namespace fmx = ui::fmx;
using fmx::detail::Node;

namespace {

// Both ends are inclusive, hence the + 1 in the table's size: 120 - 13 + 1 = 108 entries.
constexpr uint32_t kFirstKey = 13;
constexpr uint32_t kLastKey = 120;

// Virtual-key codes 13..120 to the toolkit's keys.
constexpr std::array<uint8_t, kLastKey - kFirstKey + 1> kKeyTable = [] {
    // Starts filled with zeros, so a key inside the range without a set() line, such as 'B',
    // yields the toolkit code whose value is 0.
    std::array<uint8_t, kLastKey - kFirstKey + 1> table{};
    // Codes are stored as single bytes. The table is built at compile time, so a key outside
    // 13..120 would index past the array and stop the build. For example, 'A' is 65 and lands in
    // slot 52.
    auto set = [&table](uint32_t key, fmx::KeyCode code) { table[key - kFirstKey] = static_cast<uint8_t>(code); };
    set(VK_RETURN, fmx::KeyCode::Return);
    set(VK_SPACE, fmx::KeyCode::Space);
    set(VK_END, fmx::KeyCode::End);
    set(VK_HOME, fmx::KeyCode::Home);
    set(VK_LEFT, fmx::KeyCode::Left);
    set(VK_UP, fmx::KeyCode::Up);
    set(VK_RIGHT, fmx::KeyCode::Right);
    set(VK_DOWN, fmx::KeyCode::Down);
    set(VK_DELETE, fmx::KeyCode::Delete);
    set('A', fmx::KeyCode::A);
    set('C', fmx::KeyCode::C);
    set('X', fmx::KeyCode::X);
    return table;
}();
static_assert(kKeyTable.size() == 108);

// The high bit means the key is down; the low bit is the toggle state and has to be masked out.
// GetKeyState follows the messages the calling thread has taken from its queue, so this belongs on
// the thread that handles the input.
bool key_held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// The scene's image of that id: a node slot first, then the image lists in
// the order of their names.
const fmx::Image* find_scene_image(const Scene* scene, uint64_t id) {
    // Id 0 means no image and is refused here, so an entry whose id is 0 cannot match by accident.
    // The pointer returned by the search points into the scene and must not be kept beyond it.
    if (!scene || id == 0) return nullptr;
    if (const fmx::Image* image = find_node_image(scene->root.get(), id)) return image;
    for (const auto& [name, entries] : scene->image_lists) {
        for (const fmx::ImageListEntry& entry : entries) {
            if (entry.image.id == id) return &entry.image;
        }
    }
    return nullptr;
}

// Null has two causes that the caller cannot tell apart: the scene holds no image of that id, or
// the toolkit gave no bitmap for it.
HBITMAP scene_image_bitmap(const Scene* scene, uint64_t id) {
    const fmx::Image* image = find_scene_image(scene, id);
    return image ? fmx::windows::get_image_bitmap(*image) : nullptr;
}

// The toolkit's menu copy, converted into `out` when there is one.
template <typename Copy>
bool convert_copied_menu(Scene* scene, PopupMenu* out, const Copy& copy) {
    // The copy is local, so `out` stays untouched when the toolkit has no menu. Once there is a
    // copy, `out` is overwritten, and a failed conversion leaves it without items.
    fmx::PopupMenu menu;
    if (!copy(&menu)) return false;
    return convert_popup_menu(scene, menu, out);
}

}  // namespace

namespace detail {

// Turns a wheel delta into whole notches, with WHEEL_DELTA being 120. A smaller movement still
// counts as one notch, so fine-grained wheels and touchpads scroll at all: 30 gives 1 and -30
// gives -1. Larger values are cut towards zero: 180 gives 1 and 240 gives 2. The remainder is
// dropped and not carried into the next call.
int32_t wheel_notches(int delta) {
    if (delta != 0 && delta > -WHEEL_DELTA && delta < WHEEL_DELTA) return delta > 0 ? 1 : -1;
    return delta / WHEEL_DELTA;
}

fmx::KeyCode key_code_for(uint32_t virtual_key) {
    // Must come before the subtraction: the values are unsigned, so a key such as 8 would wrap
    // round to a huge index.
    if (virtual_key < kFirstKey || virtual_key > kLastKey) return fmx::KeyCode::None;
    return static_cast<fmx::KeyCode>(kKeyTable[virtual_key - kFirstKey]);
}

}  // namespace detail

// The caller owns the returned scene, since release() gives up the smart pointer, and must hand it
// to destroy_scene. A null path returns null without asking the toolkit, and a null root name is
// passed on as an empty string. The result is also null when the loader returns an empty pointer.
Scene* load_form_scene(const wchar_t* path, const char* root_name, float design_width, float design_height) {
    if (!path) return nullptr;
    return fmx::load_scene(fmx::windows::get_services(), path, root_name ? root_name : "", design_width,
                           design_height)
        .release();
}

// Ends what load_form_scene began; the pointer, and image pointers found through it, must not be
// used afterwards.
void destroy_scene(Scene* scene) { fmx::destroy_scene(scene); }
void set_scene_viewport(Scene* scene, float width, float height, float scale) {
    fmx::set_scene_viewport(scene, width, height, scale);
}
float get_scene_scale(const Scene* scene) { return fmx::get_scene_scale(scene); }
bool get_scene_bounds(const Scene* scene, float* left, float* top, float* right, float* bottom) {
    return fmx::get_scene_bounds(scene, left, top, right, bottom);
}

void paint_scene(Scene* scene, HDC dc) { fmx::windows::paint_scene(scene, dc); }
void render_scene_to_pixels(Scene* scene, int x, int y, uint32_t width, uint32_t height, std::vector<uint8_t>* pixels,
                            int32_t* stride) {
    fmx::windows::render_scene_to_pixels(scene, x, y, width, height, pixels, stride);
}
bool draw_nine_slice(HDC dc, const fmx::windows::SkinSlice* slice, float left, float top, float right,
                     float bottom) {
    return fmx::windows::draw_nine_slice(dc, slice, left, top, right, bottom);
}
bool draw_skin_region(HDC dc, float source_left, float source_top, float source_right, float source_bottom,
                      float left, float top, float right, float bottom) {
    return fmx::windows::draw_skin_region(dc, source_left, source_top, source_right, source_bottom, left, top, right,
                                          bottom);
}

// Shift is read from the keyboard state here and is not a parameter, so call this while the mouse
// message is being handled. A later call could see a different state.
InputEvent mouse_down(Scene* scene, float x, float y) { return fmx::on_mouse_down(scene, key_held(VK_SHIFT), x, y); }
// Unlike Shift in mouse_down, the left button's state comes from the caller.
InputEvent mouse_move(Scene* scene, bool left_down, float x, float y) {
    return fmx::on_mouse_move(scene, left_down, x, y);
}
InputEvent mouse_up(Scene* scene, float x, float y) { return fmx::on_mouse_up(scene, x, y); }
InputEvent mouse_leave(Scene* scene) { return fmx::on_mouse_leave(scene); }
InputEvent mouse_double_click(Scene* scene, float x, float y) { return fmx::on_double_click(scene, x, y); }
// Takes the raw delta of the wheel message, not notches; dividing it beforehand would count it
// twice.
bool mouse_wheel(Scene* scene, int delta, float x, float y) {
    return fmx::on_mouse_wheel(scene, detail::wheel_notches(delta), x, y);
}
bool has_mouse_capture(const Scene* scene) { return fmx::has_mouse_capture(scene); }
bool is_capture_node(const Scene* scene, const char* name) { return fmx::is_capture_node(scene, name); }
void release_mouse_capture(Scene* scene) { fmx::release_mouse_capture(scene); }
bool hit_test(Scene* scene, float x, float y) { return fmx::hit_test(scene, x, y); }

HCURSOR system_cursor(const wchar_t* id) {
    // Shared cursors never change; under Wine each load is a server call.
    struct Cached {
        const wchar_t* id;
        HCURSOR handle;
    };
    // Filled once, on the first call; C++ makes that safe even when two threads arrive together.
    // Shared system cursors must not be destroyed, so callers only borrow the handles.
    static const Cached cache[] = {{IDC_ARROW, LoadCursorW(nullptr, IDC_ARROW)},
                                   {IDC_IBEAM, LoadCursorW(nullptr, IDC_IBEAM)},
                                   {IDC_SIZEWE, LoadCursorW(nullptr, IDC_SIZEWE)},
                                   {IDC_SIZEALL, LoadCursorW(nullptr, IDC_SIZEALL)},
                                   {IDC_HAND, LoadCursorW(nullptr, IDC_HAND)}};
    // Comparing pointers is enough because the IDC_ names are small resource numbers cast to
    // pointers, not text.
    for (const Cached& cached : cache)
        if (cached.id == id) return cached.handle;
    // Another id is loaded on each call. With a null module, LoadCursorW finds just the system's
    // own cursors.
    return LoadCursorW(nullptr, id);
}

// Maps the toolkit's cursor number at that point to a Windows cursor. A number without a case here
// shows the arrow, so a new toolkit cursor needs its own case, and preferably a place in the cache
// of system_cursor.
HCURSOR cursor_at(Scene* scene, float x, float y) {
    const wchar_t* cursor = IDC_ARROW;
    switch (fmx::cursor_at(scene, x, y)) {
    case fmx::kCursorIBeam: cursor = IDC_IBEAM; break;
    case fmx::kCursorSizeWestEast: cursor = IDC_SIZEWE; break;
    case fmx::kCursorSizeAll: cursor = IDC_SIZEALL; break;
    case fmx::kCursorHand: cursor = IDC_HAND; break;
    default: break;
    }
    return system_cursor(cursor);
}

// Ctrl and Shift are sampled here, so this has to run while the key message is handled. Keys
// without a table entry are still forwarded, and the toolkit decides whether the key was used.
bool key_down(Scene* scene, uint32_t virtual_key) {
    const bool ctrl = key_held(VK_CONTROL);
    const bool shift = key_held(VK_SHIFT);
    return fmx::on_key_down(scene, detail::key_code_for(virtual_key), ctrl, shift);
}
bool char_input(Scene* scene, uint32_t character) { return fmx::on_char(scene, character); }
// 'V' has no entry in the key table, so key_down cannot pass Ctrl+V on as such; the clipboard text
// enters the scene through this call. An empty text counts as nothing to paste and returns false
// before the scene is touched.
bool paste_clipboard(Scene* scene, HWND owner) {
    try {
        std::wstring text;
        if (!fmx::windows::read_clipboard_text(owner, &text) || text.empty()) return false;
        return fmx::paste_text(scene, text);
    } catch (...) {
        return false;  // out of memory: nothing pasted
    }
}
bool has_focused_edit(const Scene* scene) { return fmx::has_focused_edit(scene); }

// This and the next two functions differ only in how the toolkit picks the menu: by point, by name
// or by default. They share the copy and the conversion, and return false when either fails.
bool popup_menu_at(Scene* scene, PopupMenu* out, float x, float y) {
    return convert_copied_menu(scene, out, [&](fmx::PopupMenu* menu) { return fmx::popup_menu_at(scene, menu, x, y); });
}
bool popup_menu_by_name(Scene* scene, const char* name, PopupMenu* out) {
    return convert_copied_menu(scene, out,
                               [&](fmx::PopupMenu* menu) { return fmx::popup_menu_by_name(scene, name, menu); });
}
bool default_popup_menu(Scene* scene, PopupMenu* out) {
    return convert_copied_menu(scene, out, [&](fmx::PopupMenu* menu) { return fmx::default_popup_menu(scene, menu); });
}

// Rebuilds `out` from the toolkit's menu. A menu without items is still a success, so a caller
// that needs something to show must check the items itself.
bool convert_popup_menu(Scene* scene, const fmx::PopupMenu& menu, PopupMenu* out) {
    if (!out) return false;
    // Cleared before anything can fail, so entries of an earlier menu do not survive in a reused
    // object.
    out->items.clear();
    try {
        out->name = menu.name;
        // One reservation for the whole list, so the finished items and their submenus are not
        // moved about as it grows.
        out->items.reserve(menu.items.size());
        for (const fmx::MenuItem& item : menu.items) out->items.push_back(convert_menu_item(scene, item));
    } catch (...) {
        out->items.clear();  // out of memory: no menu to show
        return false;
    }
    return true;
}

// Converts one item and, by calling itself, the whole submenu below it. Running out of memory
// throws from here; convert_popup_menu catches that, but a direct caller has to do so itself.
MenuItem convert_menu_item(Scene* scene, const fmx::MenuItem& item) {
    MenuItem converted;
    converted.id = item.name;
    converted.text = item.text;
    // The size is copied even when no icon is found below, so a width above 0 does not prove that
    // there is a bitmap.
    converted.icon_width = item.image_width;
    converted.icon_height = item.image_height;
    converted.enabled = item.enabled;
    converted.checked = item.checked;
    converted.separator = item.separator;
    // Without a scene there is nowhere to look up the image: the item keeps the default icon of a
    // new MenuItem, and its texts and flags are still converted.
    if (scene && item.image_id != 0) converted.icon = scene_image_bitmap(scene, item.image_id);
    converted.children.reserve(item.children.size());
    for (const fmx::MenuItem& child : item.children) converted.children.push_back(convert_menu_item(scene, child));
    return converted;
}

// Searches depth first: a node's own bitmaps, then each child's whole subtree in order. If two
// images shared an id, the first in that order would win. The null check covers a scene without a
// root as well as an empty child slot.
const fmx::Image* find_node_image(const Node* node, uint64_t id) {
    if (!node || id == 0) return nullptr;
    for (const fmx::Image& image : node->bitmaps) {
        if (image.id == id) return &image;
    }
    for (const auto& child : node->children) {
        if (const fmx::Image* image = find_node_image(child.get(), id)) return image;
    }
    return nullptr;
}

// Finds an image by list and entry name, then gets its bitmap by id. The bitmap pointer is
// required, while width and height may be null when the caller does not need them.
bool get_list_image_bitmap(Scene* scene, const char* list_name, const wchar_t* entry_name, HBITMAP* bitmap,
                           int* width, int* height) {
    if (!bitmap) return false;
    uint64_t id = 0;
    int32_t found_width = 0;
    int32_t found_height = 0;
    if (!fmx::find_list_image(scene, list_name, entry_name, &id, &found_width, &found_height)) return false;
    // The size is written before the bitmap is looked up, so it may have changed even when the
    // result is false. Use the outputs only after true; *bitmap is written just in that case.
    if (width) *width = found_width;
    if (height) *height = found_height;
    const HBITMAP handle = scene_image_bitmap(scene, id);
    if (!handle) return false;
    *bitmap = handle;
    return true;
}

// Like the other setters here that return void, this gives the caller no sign of whether the scene
// has a node of that name.
void set_node_visible(Scene* scene, const char* name, bool visible) { fmx::set_node_visible(scene, name, visible); }
bool get_node_visible(Scene* scene, const char* name, bool* visible) {
    return fmx::get_node_visible(scene, name, visible);
}
void set_node_enabled(Scene* scene, const char* name, bool enabled) { fmx::set_node_enabled(scene, name, enabled); }
bool get_node_enabled(Scene* scene, const char* name, bool* enabled) {
    return fmx::get_node_enabled(scene, name, enabled);
}
void set_node_text(Scene* scene, const char* name, const wchar_t* text) { fmx::set_node_text(scene, name, text); }
void set_node_text(Scene* scene, const char* name, const std::wstring& text) { fmx::set_node_text(scene, name, text); }
bool get_node_text(Scene* scene, const char* name, std::wstring* text) { return fmx::get_node_text(scene, name, text); }
void set_combo_items(Scene* scene, const char* name, const std::vector<std::wstring>& items) {
    fmx::set_combo_items(scene, name, items);
}
// The two lists go on as they are; nothing here compares their lengths, so the caller keeps them
// in step.
void set_combo_items_with_values(Scene* scene, const char* name, const std::vector<std::wstring>& items,
                                 const std::vector<std::wstring>& values) {
    fmx::set_combo_items_with_values(scene, name, items, values);
}
// The indexes refer to images of the list named by list_name, not to scene image ids.
void set_combo_item_images(Scene* scene, const char* name, const char* list_name,
                           const std::vector<int32_t>& indexes) {
    fmx::set_combo_item_images(scene, name, list_name, indexes);
}
void set_grid_rows(Scene* scene, const char* name, const std::vector<std::vector<std::wstring>>& rows,
                   int32_t selected) {
    fmx::set_grid_rows(scene, name, rows, selected);
}
bool get_grid_row(Scene* scene, const char* name, int32_t* row) { return fmx::get_grid_row(scene, name, row); }
bool set_combo_index(Scene* scene, const char* name, int32_t index) { return fmx::set_combo_index(scene, name, index); }
bool get_combo_index(Scene* scene, const char* name, int32_t* index) {
    return fmx::get_combo_index(scene, name, index);
}
bool select_combo_value(Scene* scene, const char* name, const wchar_t* value) {
    return fmx::select_combo_value(scene, name, value);
}
bool get_combo_value(Scene* scene, const char* name, std::wstring* value) {
    return fmx::get_combo_value(scene, name, value);
}
bool measure_node_text(Scene* scene, const char* name, float* width, float* height) {
    return fmx::measure_node_text(scene, name, width, height);
}
bool measure_node_text_wrapped(Scene* scene, const char* name, float* width, float* height) {
    return fmx::measure_node_text_wrapped(scene, name, width, height);
}
bool get_node_bounds(Scene* scene, const char* name, float* left, float* top, float* right, float* bottom) {
    return fmx::get_node_bounds(scene, name, left, top, right, bottom);
}
bool get_image_list_names(Scene* scene, const char* list_name, std::vector<std::wstring>* names) {
    return fmx::get_image_list_names(scene, list_name, names);
}
bool is_node_bitmap_valid(Scene* scene, const char* name) { return fmx::is_node_bitmap_valid(scene, name); }
bool node_has_bitmap(Scene* scene, const char* name) { return fmx::node_has_bitmap(scene, name); }
void set_node_checked(Scene* scene, const char* name, bool checked) { fmx::set_node_checked(scene, name, checked); }
bool get_node_checked(Scene* scene, const char* name, bool* checked) {
    return fmx::get_node_checked(scene, name, checked);
}
bool is_focused_node(Scene* scene, const char* name) { return fmx::is_focused_node(scene, name); }
bool focus_node(Scene* scene, const char* name) { return fmx::focus_node(scene, name); }
void set_button_pressed(Scene* scene, const char* name, bool pressed, bool pressed2) {
    fmx::set_button_pressed(scene, name, pressed, pressed2);
}
bool get_button_pressed(Scene* scene, const char* name, bool* pressed, bool* pressed2) {
    return fmx::get_button_pressed(scene, name, pressed, pressed2);
}
void set_node_image_index(Scene* scene, const char* name, int32_t index) {
    fmx::set_node_image_index(scene, name, index);
}
void set_node_value(Scene* scene, const char* name, double value) { fmx::set_node_value(scene, name, value); }
bool get_node_value(Scene* scene, const char* name, double* value) { return fmx::get_node_value(scene, name, value); }
bool get_color_panel_color(Scene* scene, const char* name, uint32_t* argb) {
    return fmx::get_color_panel_color(scene, name, argb);
}
bool get_node_font_color(Scene* scene, const char* name, uint32_t* argb) {
    return fmx::get_node_font_color(scene, name, argb);
}
// This and the next two functions take the same parameters but reach different toolkit calls, so
// mixing them up compiles without a warning. Check the toolkit's meaning before swapping one for
// another.
void set_node_pixel_position(Scene* scene, const char* name, float x, float y) {
    fmx::set_node_pixel_position(scene, name, x, y);
}
void set_node_position(Scene* scene, const char* name, float x, float y) { fmx::set_node_position(scene, name, x, y); }
void set_node_runtime_position(Scene* scene, const char* name, float x, float y) {
    fmx::set_node_runtime_position(scene, name, x, y);
}
void set_node_size(Scene* scene, const char* name, float width, float height) {
    fmx::set_node_size(scene, name, width, height);
}
// The alignment is given as text, so a misspelt value is not caught by the compiler.
void set_node_align(Scene* scene, const char* name, const char* align) { fmx::set_node_align(scene, name, align); }
void set_node_margins(Scene* scene, const char* name, float left, float top, float right, float bottom) {
    fmx::set_node_margins(scene, name, left, top, right, bottom);
}
void set_node_font_size(Scene* scene, const char* name, float size) { fmx::set_node_font_size(scene, name, size); }
bool get_node_font_size(Scene* scene, const char* name, float* size) {
    return fmx::get_node_font_size(scene, name, size);
}
void set_node_font_family(Scene* scene, const char* name, const wchar_t* family) {
    fmx::set_node_font_family(scene, name, family);
}
void set_node_opacity(Scene* scene, const char* name, float opacity) { fmx::set_node_opacity(scene, name, opacity); }
void set_callout_offset(Scene* scene, const char* name, float offset) { fmx::set_callout_offset(scene, name, offset); }
void set_callout_size(Scene* scene, const char* name, float width, float length) {
    fmx::set_callout_size(scene, name, width, length);
}
void set_color_panel_color(Scene* scene, const char* name, uint32_t argb) {
    fmx::set_color_panel_color(scene, name, argb);
}
void set_node_font_color(Scene* scene, const char* name, uint32_t argb) { fmx::set_node_font_color(scene, name, argb); }
// The pixels come as an untyped pointer, so neither the compiler nor this function can check them.
// Width, height and stride have to describe the buffer exactly, and the buffer must be readable
// for the whole call.
bool set_node_bitmap(Scene* scene, const char* name, const void* pixels, int32_t width, int32_t height,
                     int32_t stride) {
    return fmx::set_node_bitmap(scene, name, pixels, width, height, stride);
}
void clear_node_bitmap(Scene* scene, const char* name) { fmx::clear_node_bitmap(scene, name); }
// Takes the name of a menu item, the same name that convert_menu_item hands out as the item's id.
void set_menu_item_text(Scene* scene, const char* item_name, const wchar_t* text) {
    fmx::set_menu_item_text(scene, item_name, text);
}
// Needs no node name, so the toolkit finds what to move by itself. The value is a fraction, not a
// time, and is passed on without a range check: a caller at 30 of 120 seconds passes 0.25.
void set_seek_position(Scene* scene, double fraction) { fmx::set_seek_position(scene, fraction); }
bool select_tab(Scene* scene, const char* name) { return fmx::select_tab(scene, name); }

}  // namespace player_windows::fmx_bridge
