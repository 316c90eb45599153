#pragma once

// The records of a loaded form: a scene, its tree of controls, its popup
// menus and image lists. Plain data; the operations on them live in the
// loader, the layout, the input handlers, the node API and the painter.
//
// A scene has no lock: one thread at a time uses it, and callers serialise
// (the player's overlay scenes are touched only under its overlay lock).

#include "ui/fmx/image.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui::fmx {

class Services;

enum class NodeKind : int32_t {
    Other = 0,  // any other class, TGlowEffect, TPopupMenu, TMenuItem and TImageList among them
    Rectangle = 1,
    CalloutRectangle = 2,
    Layout = 3,
    QXFMXButton = 4,
    Button = 5,
    SpeedButton = 6,
    Label = 7,
    Text = 8,
    Edit = 9,
    ComboBox = 10,
    TabControl = 11,
    TabItem = 12,
    CheckBox = 13,
    RadioButton = 14,
    GroupBox = 15,
    TrackBar = 16,
    ColorPanel = 17,
    ProgressBar = 18,
    SpinBox = 19,
    StringGrid = 20,
    GridColumn = 21,  // TStringColumn, TGlyphColumn, TCheckColumn
};

enum class Align : int32_t {
    None = 0,
    Top = 1,
    Bottom = 2,
    Left = 3,
    Right = 4,
    Client = 5,
    HorzCenter = 6,
    Scale = 7,
};

// Bit set of Node::anchors. A node always has at least one bit: an empty
// set reads as akLeft | akTop.
enum Anchors : int32_t {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};

enum class TextAlign : int32_t {
    Leading = 0,
    Center = 1,
    Trailing = 2,
};

// Pixels.
struct Rect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

struct Point {
    float x = 0;
    float y = 0;
};

struct Size {
    float width = 0;
    float height = 0;
};

struct Margins {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// Colour picker state of a TColorPanel, each 0..1.
struct Hsla {
    float hue = 0;
    float saturation = 0;
    float lightness = 1;
    float alpha = 1;
};

// Options of a TStringGrid.
struct GridOptions {
    bool header = true;
    bool row_lines = false;
    bool col_lines = false;
    bool row_select = false;
};

struct ImageListEntry {
    std::wstring name;  // the entry's Name in the form file
    Image image;
};

// One TMenuItem.
struct MenuNode {
    std::string name;
    std::wstring text;
    bool enabled = true;
    bool checked = false;
    bool separator = false;  // the text is exactly "-"
    std::vector<std::unique_ptr<MenuNode>> children;
};

// One TPopupMenu of the file.
struct FormMenu {
    std::string name;
    std::vector<std::unique_ptr<MenuNode>> items;  // top-level TMenuItems in file order
};

// Slots of Node::bitmaps.
enum ImageSlot : int {
    kFillBitmap = 0,  // "Fill.Bitmap.Bitmap.PNG", "Fill.Bitmap.FileName" or a run-time bitmap
    kImageUp = 1,
    kImageDown = 2,
    kImageOver = 3,
    kImageDisabled = 4,
    kImageDownOver = 5,
    kImageDown2 = 6,
    kImageDown2Over = 7,
    kImageSlotCount = 8,
};

namespace detail {

// One control. Design values (position, size, margins, font size) are in
// design units; bounds are scene pixels. Fields marked "input" or "layout"
// are kept at run time by those parts of the toolkit.
struct Node {
    std::string name;        // find key of the node API: exact, case-sensitive
    std::string class_name;
    NodeKind kind = NodeKind::Other;  // never changes
    Align align = Align::None;
    int32_t anchors = akLeft | akTop;
    bool visible = true;
    bool enabled = true;
    bool hit_test = true;
    bool cursor_hand = false;
    bool cursor_size_we = false;
    bool cursor_size_all = false;
    bool auto_size = false;
    bool is_selected = false;  // the selected TTabItem
    bool is_checked = false;
    bool stays_pressed = false;
    bool is_pressed = false;
    bool is_pressed2 = false;  // second pressed state (images ImageDown2*)
    bool hovered = false;      // input: the mouse is over the node
    bool captured = false;     // input: pressed and holding the capture
    bool word_wrap = false;
    bool tracking = true;
    bool focused = false;      // input: the focused edit
    bool password = false;     // a TEdit shows U+25CF per character
    bool vertical = false;
    bool use_alpha = true;     // TColorPanel only
    uint64_t caret_time = 0;   // input: tick of the last caret or edit change
    uint64_t caret_pos = 0;    // input: caret index in text
    bool caret_leading = true;
    bool anchor_leading = true;
    uint64_t selection_anchor = 0;  // input: other end of the selection
    float scroll_x = 0;             // horizontal text scroll of an edit
    float image_margins = 0;
    float opacity = 1;
    float x_radius = 0;
    float y_radius = 0;
    float callout_width = 0;
    float callout_length = 0;
    float callout_offset = 0;
    Point position;              // relative to the parent
    Size size;
    Point anchor_parent_size;    // load: the parent's design size (x = width, y = height)
    Point anchor_near;           // load: distance to the parent's left and top edges
    Point anchor_far;            // load: distance to the parent's right and bottom edges
    float scale = 1;             // layout: DPI scale copied from the scene
    float font_size = 12;
    std::wstring font_family = L"Segoe UI";
    bool font_bold = false;
    double value = 0;
    double min = 0;
    double max = 100;
    double frequency = 1;
    int32_t spin_step = 0;    // input: -1 or +1 while a half of a TSpinBox is pressed
    int32_t max_length = 0;   // TEdit; 0 = no limit
    int32_t item_index = -1;
    int32_t image_index = -1;
    int32_t row_count = 0;
    int32_t row = -1;         // selected grid row
    int32_t top_row = 0;      // input: first visible grid row
    GridOptions grid_options;
    uint32_t fill_color = 0;  // ARGB
    uint32_t font_color = 0xFFFFFFFF;
    bool has_font_color = false;
    bool has_fill_color = false;
    bool fill_none = false;
    bool fill_bitmap = false;
    bool tile_original = false;
    bool has_glow = false;    // a merged TGlowEffect child
    float glow_softness = 0.4f;
    float glow_opacity = 0.9f;
    uint32_t glow_color = 0xFFFFD700;
    uint32_t color = 0xFFFFFFFF;  // TColorPanel
    Hsla hsla;                    // derived from color
    TextAlign horz_align = TextAlign::Leading;
    TextAlign vert_align = TextAlign::Center;
    Margins margins;
    Rect bounds;              // layout: pixel rectangle in the scene
    std::wstring text;        // also a TComboBox's selected item
    std::wstring hint;
    std::wstring text_prompt;  // an edit's grey prompt while empty
    std::string popup_menu;    // name of a FormMenu
    std::string images;        // image-list key
    std::string group_name;    // radio buttons
    std::array<Image, kImageSlotCount> bitmaps;
    const Image* list_image = nullptr;  // not owned: entry image_index of the image list (TButton, TSpeedButton)
    Node* parent = nullptr;             // not owned; null for the root
    std::vector<std::unique_ptr<Node>> children;  // file order
    std::vector<std::wstring> items;
    std::vector<std::wstring> item_values;   // empty or one per item
    std::vector<int32_t> item_image_indexes;
    std::vector<const Image*> item_images;   // not owned; null where not valid
    std::vector<const Image*> grid_images;   // not owned; one per entry of a grid's image list
    std::vector<std::vector<std::wstring>> grid_rows;
};

}  // namespace detail

// A loaded form, or one named object of a form.
struct Scene {
    float left = 0;           // form header, design units
    float top = 0;
    int32_t position_mode = 0;  // 0 as designed, 1 screen centre, 2 main or owner form centre
    float client_width = 0;   // design size; the header's ClientWidth wins
    float client_height = 0;
    float viewport_width = 1280;  // current pixel size
    float viewport_height = 720;
    float scale = 1;          // DPI scale, 1 = 96 dpi
    bool is_form = false;     // the root's object line starts in column 0
    std::unique_ptr<detail::Node> root;
    std::vector<std::unique_ptr<FormMenu>> popup_menus;  // every TPopupMenu of the file, in file order
    // Every TImageList of the file by its normalised name. Never changed
    // after loading, so pointers into it stay valid for the scene's life.
    std::map<std::string, std::vector<ImageListEntry>> image_lists;
    std::string form_popup_menu;   // the form's default context menu
    detail::Node* hovered = nullptr;   // not owned
    detail::Node* captured = nullptr;  // not owned
    detail::Node* focused = nullptr;   // not owned: a TEdit, TComboBox or TSpinBox
    bool color_bar_drag = false;   // the capture started on a TColorPanel's side bar
    bool grid_scroll_drag = false; // the capture drags a TStringGrid scroll thumb
    double seek_fraction = 0;      // 0..1 of the seek slider "SliderPos"
    // Bumped by every change that can move or size a node; the viewport's
    // layout pass runs again only when it, the viewport or the scale moved.
    uint64_t layout_generation = 0;
    uint64_t laid_out_generation = 0;
    bool laid_out = false;
    Services* services = nullptr;  // not owned; outlives the scene
};

namespace detail {

// Kind of an exact, case-sensitive class name.
NodeKind kind_for_class(std::string_view class_name);

// A node with the defaults of every node and the creation values of its kind.
std::unique_ptr<Node> make_node(std::string_view name, std::string_view class_name);

// Depth-first, the node itself first: the first node of that exact name.
Node* find_node(Node* node, std::string_view name);
const Node* find_node(const Node* node, std::string_view name);

// Entry `index` of the scene's image list named `list_name` (normalised),
// when that entry's image is valid; else null.
const Image* list_image_at(const Scene& scene, std::string_view list_name, int32_t index);

}  // namespace detail

}  // namespace ui::fmx
