// The string grid painter: the player's playlist and list views.

#include "ui/fmx/windows/control_painters.h"

#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/skin.h"
#include "ui/fmx/windows/text_draw.h"

#include <algorithm>
#include <cmath>

namespace ui::fmx::windows::detail {

namespace {

constexpr COLORREF kLine = RGB(0x2A, 0x2A, 0x2B);
// The grid with this name is painted with translucent fills instead of the skin frame.
constexpr char kOsdGridName[] = "PlayListOSD";

// Rounds the edges rather than the size, so rectangles that share an edge meet without a gap or
// overlap.
void fill_round(HDC dc, const Rect& r, int radius, uint32_t argb) {
    fill_round_rect_argb(dc, round_px(r.left), round_px(r.top), round_px(r.right), round_px(r.bottom), radius, radius,
                         argb);
}

void header_cell(HDC dc, const Rect& cell) {
    if (!draw_skin_nine_slice(dc, &skin::grid_header_cell, &cell)) fill_framed_rect(dc, &cell, grey(0x20), kLine);
}

// Lays the column captions from left to right and cuts the last one at the inner edge. It needs a
// layout with has_inner set. Captions use the column's own font and scale, while paint_cells draws
// text with the grid's.
void paint_header(HDC dc, const GridLayout& layout) {
    const Rect& inner = layout.inner;
    const float bottom = inner.top + layout.header_height;
    float x = inner.left;
    bool drawn = false;
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        const Rect cell{x, inner.top, std::min(x + layout.column_widths[i], inner.right), bottom};
        // Reached once earlier columns have used up the width. With inner from 2 to 202 and widths
        // 150, 100 and 50, the second cell is cut to 152..202 and the third would start at 252, so
        // the loop ends. Writing it as a negation also stops on NaN.
        if (!(cell.right > cell.left)) break;
        header_cell(dc, cell);
        drawn = true;
        const Node* column = layout.columns[i];
        if (!column->text.empty()) {
            const float inset = 4 * scale_unit(column);
            const Rect caption{cell.left + inset, cell.top, cell.right - inset, cell.bottom};
            draw_node_text(dc, column, column->text, column->font_color, &caption);
        }
        x += layout.column_widths[i];
    }
    // A blank cell closes the header when the columns end early, or spans all of it when there are
    // none.
    if (!drawn || x < inner.right) header_cell(dc, Rect{drawn ? x : inner.left, inner.top, inner.right, bottom});
}

// The cell text is an index into the grid's images. Text that gives no index, an index past the
// end and a null or invalid image all leave the cell blank.
void glyph_cell(HDC dc, const Node* grid, const GridLayout& layout, const Rect& content, std::wstring_view text) {
    const std::optional<size_t> index = parse_glyph_index(text);
    if (!index || *index >= grid->grid_images.size()) return;
    const Image* image = grid->grid_images[*index];
    if (!image || !is_valid(*image)) return;
    const float s = layout.s;
    const auto iw = static_cast<float>(image->width);
    const auto ih = static_cast<float>(image->height);
    // The smallest of three factors wins, and the 1 means images are shrunk but never enlarged. At
    // s = 1 a 100 wide column leaves 92 of content: a 40 x 40 image could grow by 90 / 40, but a
    // 24 high row allows only 20 / 40, so it is drawn 20 x 20 in the middle.
    const float k = std::min({std::max(width_of(content) - 2 * s, 1.0f) / iw,
                              std::max(layout.row_height - 4 * s, 1.0f) / ih, 1.0f});
    // A long thin image may shrink below a pixel on one side: 400 x 4 at factor 0.225 would be 0.9
    // high and is held at 1.
    const float w = std::max(k * iw, 1.0f);
    const float h = std::max(k * ih, 1.0f);
    const float x = (content.left + content.right - w) / 2;
    const float y = (content.top + content.bottom - h) / 2;
    const Rect target{x, y, x + w, y + h};
    draw_image_scaled(dc, image, &target);
}

void check_cell(HDC dc, const GridLayout& layout, const Rect& content, std::wstring_view text) {
    const CheckCell state = check_cell_state(text);
    if (state == CheckCell::None) return;
    // Square, so the narrowest limit decides: 16 in a 24 high row at s = 1, less when the column
    // is narrower.
    const float box = std::min({layout.row_height, width_of(content), 16 * layout.s});
    const float x = (content.left + content.right - box) / 2;
    const float y = (content.top + content.bottom - box) / 2;
    const Rect target{x, y, x + box, y + box};
    draw_skin_rect(dc, state == CheckCell::Checked ? &skin::check_checked : &skin::check_unchecked, &target);
}

// Pairs cell i with visible column i. Cells beyond the columns are drawn as text, each 80 * s wide
// except the last, which takes what is left: after two columns ending at 202 with content_right
// 402, two more cells get 202..282 and 282..402.
void paint_cells(HDC dc, const Node* grid, const GridLayout& layout, const Rect& row,
                 const std::vector<std::wstring>& cells) {
    const float s = layout.s;
    float x = layout.inner.left;
    for (size_t i = 0; i < cells.size() && x < layout.content_right; ++i) {
        const Node* column = i < layout.columns.size() ? layout.columns[i] : nullptr;
        float width = 80 * s;
        if (column) {
            width = layout.column_widths[i];
        } else if (i + 1 == cells.size()) {
            width = layout.content_right - x;
        }
        const Rect content{x + 4 * s, row.top, std::min(layout.content_right, x + width - 4 * s), row.bottom};
        // Moves on before the skip below, so a column too narrow for its padding (8 * s or less)
        // still takes its space and later cells stay under their headers.
        x += width;
        if (!(content.right > content.left) || !(content.bottom > content.top)) continue;
        const std::wstring& text = cells[i];
        if (column && column->class_name == "TGlyphColumn") {
            glyph_cell(dc, grid, layout, content, text);
        } else if (column && column->class_name == "TCheckColumn") {
            check_cell(dc, layout, content, text);
        } else {
            draw_node_text(dc, grid, text, grid->font_color, &content);
        }
    }
}

// Call it only when layout.scroll_bar is set, as grid_layout fills these rectangles only then. The
// order is back to front: button before its arrow, track before the thumb lying on it.
void paint_scroll_bar(HDC dc, const Node* grid, const GridLayout& layout) {
    draw_skin_nine_slice(dc, &skin::scroll_button, &layout.up_arrow);
    draw_skin_rect(dc, &skin::scroll_arrow_up, &layout.up_arrow);
    draw_skin_nine_slice(dc, &skin::scroll_button, &layout.down_arrow);
    draw_skin_rect(dc, &skin::scroll_arrow_down, &layout.down_arrow);
    draw_skin_nine_slice(dc, &skin::scroll_track, &layout.track);
    draw_skin_nine_slice(dc, grid->captured ? &skin::scroll_thumb_pressed : &skin::scroll_thumb, &layout.thumb);
}

// Paints back to front: frame, header, then for each row selection, cells and line, and last the
// column lines and scroll bar. The has_inner and has_rows checks must come before the fields they
// guard are used.
void paint_string_grid_body(HDC dc, const Node* grid) {
    const GridLayout layout = grid_layout(grid);
    const float s = layout.s;
    const Rect& bounds = grid->bounds;
    const bool osd = grid->name == kOsdGridName;
    if (osd) {
        // The two fills blend over each other, so the inside is denser than the rim: on an empty
        // surface alpha 0x7A under 0xA0 gives about 205 of 255.
        fill_round(dc, bounds, round_px(2 * s), 0x7A111111);
        if (layout.has_inner) fill_round(dc, layout.inner, 0, 0xA0070707);
    } else {
        if (!draw_skin_nine_slice(dc, &skin::grid_frame, &bounds)) fill_framed_rect(dc, &bounds, grey(0x0B), kLine);
        if (layout.has_inner) fill_framed_rect(dc, &layout.inner, grey(0x0B), grey(0x0B));
    }
    if (!layout.has_inner) return;
    if (grid->grid_options.header) paint_header(dc, layout);
    if (!layout.has_rows) return;

    const Rect& inner = layout.inner;
    // A list shorter than the view ends early: 3 rows where 10 fit paints 3.
    const int64_t rows = std::min(layout.count - layout.first, layout.visible);
    for (int64_t n = 0; n < rows; ++n) {
        const int64_t index = layout.first + n;
        // Edges are multiplied out from n instead of summed, so rounding errors do not build up
        // and a row's bottom equals the next one's top. The cut at inner.bottom matters when the
        // area is lower than one row, since one row is shown even then.
        const Rect row{inner.left, layout.row_top + static_cast<float>(n) * layout.row_height, layout.content_right,
                       std::min(inner.bottom, layout.row_top + static_cast<float>(n + 1) * layout.row_height)};
        if (!(row.bottom > row.top)) break;
        // The selected row is an index into the whole list, not into the visible part. Its fill
        // has to come before the cells or it would cover their text.
        if (grid->grid_options.row_select && index == grid->row) {
            if (osd) {
                fill_round(dc, row, round_px(3 * s), 0xFF383E44);
            } else {
                fill_framed_rect(dc, &row, RGB(0x67, 0xA8, 0xD3), RGB(0x67, 0xA8, 0xD3));
            }
        }
        // The count can exceed the rows that have data; such rows still get their selection and
        // line, but no cells.
        if (index < static_cast<int64_t>(grid->grid_rows.size())) {
            paint_cells(dc, grid, layout, row, grid->grid_rows[static_cast<size_t>(index)]);
        }
        if (grid->grid_options.row_lines) {
            // The line takes the last pixel row inside the row: a bottom of 26 gives y = 25. The
            // next row's selection therefore cannot paint over it.
            const int y = round_px(row.bottom) - 1;
            fill_solid(dc, round_px(inner.left), y, round_px(layout.content_right), y + 1, kLine);
        }
    }

    if (grid->grid_options.col_lines) {
        float x = inner.left;
        for (const float width : layout.column_widths) {
            x += width;
            // A column that ends at or beyond content_right gets no line, which keeps lines out of
            // the scroll bar.
            if (x >= layout.content_right) break;
            const int line = round_px(x) - 1;
            fill_solid(dc, line, round_px(layout.row_top), line + 1, round_px(inner.bottom), kLine);
        }
    }

    if (layout.scroll_bar) paint_scroll_bar(dc, grid, layout);
}

}  // namespace

// Works in stages and returns early, so has_inner, has_rows and scroll_bar tell the caller which
// later fields were computed. The column pointers are borrowed from the grid's children and are
// valid only as long as those live.
GridLayout grid_layout(const Node* grid) {
    GridLayout layout;
    const float s = scale_unit(grid);
    layout.s = s;
    const Rect& b = grid->bounds;
    layout.inner = {b.left + 2 * s, b.top + 2 * s, b.right - 2 * s, b.bottom - 2 * s};
    const Rect& inner = layout.inner;
    layout.has_inner = width_of(inner) > 0 && height_of(inner) > 0;
    layout.content_right = inner.right;
    for (const auto& child : grid->children) {
        // Hidden columns are left out, so a row's cell i belongs to the i-th visible column. Both
        // vectors grow together and share their index.
        if (child->kind != NodeKind::GridColumn || !child->visible) continue;
        layout.columns.push_back(child.get());
        const float width = child->scale > 0 ? child->size.width * child->scale : child->size.width;
        layout.column_widths.push_back(std::max(width, 1.0f));
    }
    if (!layout.has_inner) return layout;

    // Capped at the inner height, so in a grid 15 high inside the header takes all 15 and has_rows
    // stays false.
    layout.header_height = grid->grid_options.header ? std::min(21 * s, height_of(inner)) : 0;
    layout.row_top = inner.top + layout.header_height;
    const float area_height = inner.bottom - layout.row_top;
    layout.count = std::max<int64_t>(grid->row_count, static_cast<int64_t>(grid->grid_rows.size()));
    layout.has_rows = layout.count > 0 && area_height > 0;
    if (!layout.has_rows) return layout;

    layout.row_height = std::max(24 * s, 1.0f);
    // Counts whole rows, but at least one. With bounds 200 high, s = 1 and a header, row_top is 23
    // and the area 175, so 7 rows show; of 100 rows, first can then be 0 to 93, whatever top_row
    // says.
    layout.visible = std::max<int64_t>(static_cast<int64_t>(std::floor(area_height / layout.row_height)), 1);
    layout.first = std::clamp<int64_t>(grid->top_row, 0, std::max<int64_t>(layout.count - layout.visible, 0));
    layout.scroll_bar = layout.visible < layout.count;
    // Past this point count - visible is at least 1, which the division for thumb_top relies on.
    if (!layout.scroll_bar) return layout;

    const float bar_width = std::max(16 * s, 8.0f);
    layout.content_right = inner.right - bar_width;
    // Half the area at most, so on a short grid the two arrows meet instead of overlapping.
    const float arrow = std::min(bar_width, area_height / 2);
    const float bar_left = inner.right - bar_width;
    layout.up_arrow = {bar_left, layout.row_top, inner.right, layout.row_top + arrow};
    layout.down_arrow = {bar_left, inner.bottom - arrow, inner.right, inner.bottom};
    layout.track = {bar_left, layout.row_top + arrow, inner.right, inner.bottom - arrow};
    const float track_height = std::max(height_of(layout.track), 1.0f);
    // Never taller than the track, so a very short grid keeps its thumb inside.
    const float thumb_height = std::min(
        std::max(24 * s, static_cast<float>(layout.visible) / static_cast<float>(layout.count) * track_height),
        track_height);
    // The thumb travels over the track height it does not fill. Continuing the 100 row example,
    // the track runs from 39 to 182; 7 / 100 of 143 is about 10, raised to 24, which leaves 119 of
    // travel. first = 0 puts the top at 39, first = 93 at 158, so the thumb ends exactly at 182.
    const float thumb_top = layout.track.top + (track_height - thumb_height) * static_cast<float>(layout.first) /
                                                   static_cast<float>(layout.count - layout.visible);
    layout.thumb = {bar_left, thumb_top, inner.right, thumb_top + thumb_height};
    return layout;
}

void paint_string_grid(HDC dc, const Node* node) {
    if (!dc || !node) return;
    // Building the layout allocates, so it can throw. Exceptions stop here, and whatever was
    // painted by then stays on the DC.
    try {
        paint_string_grid_body(dc, node);
    } catch (...) {
    }
}

}  // namespace ui::fmx::windows::detail
