#pragma once

// Painters of the edit, combo box, string grid, track bar, colour panel,
// progress bar and spin box. Each paints its node's background, parts and
// text inside Node::bounds from the skin, with plain GDI fallbacks where a
// skin region cannot be drawn; the node's children are painted by the
// caller. They run on the painting thread and take no lock; paint_edit
// writes its node, so painting and input of one scene are serialised by the
// caller. Nothing is thrown.

#include "ui/fmx/scene.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::fmx::windows::detail {

using ui::fmx::detail::Node;

// Also stores the edit's clamped caret_pos and selection_anchor and its
// scroll_x.
void paint_edit(HDC dc, Node* node);
void paint_combo_box(HDC dc, const Node* node);
void paint_string_grid(HDC dc, const Node* node);
void paint_track_bar(HDC dc, const Node* node);
void paint_color_panel(HDC dc, const Node* node);
void paint_progress_bar(HDC dc, const Node* node);
void paint_spin_box(HDC dc, const Node* node);

// Opaque ARGB of hue, saturation and lightness (each clamped to 0..1).
uint32_t hsl_to_argb(float hue, float saturation, float lightness);

// (value - min) / (max - min) clamped to 0..1; 0 when min is not below max.
double control_fraction(const Node* node);

// A spin box value truncated toward zero, with its sign ("-3" for -3.7).
std::wstring spin_box_text(double value);

// Whether the caret shows at `now`: during the first 600 ms of every second
// counted from caret_time (now itself when caret_time is 0).
bool caret_visible(uint64_t now, uint64_t caret_time);

// The horizontal scroll of an edit that keeps the caret visible: the
// current scroll moved just enough to show caret_x within `visible`
// pixels, then clamped to 0..max(full - visible, 0).
float edit_scroll(float caret_x, float full, float visible, float current);

// The image index of a glyph-column cell: a decimal integer 0..100000,
// optionally surrounded by white space; no sign.
std::optional<size_t> parse_glyph_index(std::wstring_view text);

enum class CheckCell { None, Unchecked, Checked };
// Empty draws nothing; exactly "1" is checked; any other text unchecked.
CheckCell check_cell_state(std::wstring_view text);

// Where a string grid's parts go, from its bounds, options, columns and rows.
struct GridLayout {
    float s = 1;                 // the grid's scale unit
    Rect inner;                  // the bounds inset by 2s
    bool has_inner = false;      // inner has width and height
    float header_height = 0;
    float row_top = 0;           // the row area starts here and ends at inner.bottom
    int64_t count = 0;           // max(row_count, number of rows)
    float row_height = 0;
    int64_t visible = 0;         // whole rows that fit (at least 1)
    int64_t first = 0;           // first visible row
    bool has_rows = false;       // count above 0 and a row area with height
    bool scroll_bar = false;
    float content_right = 0;     // rows and cells end here
    Rect up_arrow, down_arrow, track, thumb;  // only with scroll_bar
    std::vector<const Node*> columns;  // visible GridColumn children
    std::vector<float> column_widths;
};
GridLayout grid_layout(const Node* grid);

}  // namespace ui::fmx::windows::detail
