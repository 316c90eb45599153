/*
 * Draws single controls into a GDI device context from the state held in a Node. Each paint_
 * function hands its body to guarded, which checks the pointers and stops exceptions; the body
 * then tries skin regions and falls back to flat fills and pen lines when a skin call reports
 * failure. Sizes are multiples of scale_unit and are rounded to pixels late, so parts derived from
 * the same float rectangle stay aligned. The edit painter is the one that writes: it stores the
 * corrected caret, selection and scroll, and the next paint starts from them. Colour conversion,
 * range fraction, caret blink, scrolling and cell text parsing are plain functions without a
 * device context.
 */
#include "ui/fmx/windows/control_painters.h"

#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/skin.h"
#include "ui/fmx/windows/text_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace ui::fmx::windows::detail {

namespace {

// COLORREF keeps red in its low byte, while the node colours and kPromptColour are ARGB with blue
// there. The two forms are not interchangeable: pass an ARGB value through rgb_of before giving it
// to GDI.
constexpr COLORREF kFocusBorder = RGB(0x78, 0xAA, 0xDC);
constexpr COLORREF kSelection = RGB(0x31, 0x5F, 0xA4);
constexpr uint32_t kPromptColour = 0xFF7A7A7A;
// Bounds each generated bitmap of the colour panel: 2^24 pixels of 4 bytes are 64 MiB. A larger
// area is left undrawn instead of being allocated.
constexpr size_t kMaxPanelPixels = size_t{1} << 24;  // a 4096 x 4096 square

// Drops the alpha byte and swaps the channel order: 0xC0112233 becomes red 0x11, green 0x22, blue
// 0x33, stored as 0x00332211.
COLORREF rgb_of(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

void polyline(HDC dc, const POINT* points, int count, int width, COLORREF colour) {
    const GdiObject pen(CreatePen(PS_SOLID, width, colour));
    if (!pen) return;
    // Declared after the pen and therefore destroyed before it. GDI does not delete a pen that is
    // still selected into a device context, so keep this order.
    const SelectedObject selected(dc, pen.get());
    Polyline(dc, points, count);
}

// An unfilled ellipse with a pen of the given width.
void ellipse_outline(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour) {
    const GdiObject pen(CreatePen(PS_SOLID, width, colour));
    if (!pen) return;
    const SelectedObject selected_pen(dc, pen.get());
    // Ellipse fills its inside with the current brush. The stock null brush leaves those pixels
    // alone, so the colour under a ring stays visible; a stock object also needs no deletion.
    const SelectedObject selected_brush(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, left, top, right, bottom);
}

// The extent of the first `count` characters with the DC's font.
int text_extent(HDC dc, const std::wstring& text, size_t count) {
    // A count past the end means the whole text, and the result is capped at INT_MAX because GDI
    // takes the length as an int. An empty range and a failed measurement both give 0.
    const int units = static_cast<int>(std::min<size_t>(std::min(count, text.size()), std::numeric_limits<int>::max()));
    if (units == 0) return 0;
    SIZE size{};
    return GetTextExtentPoint32W(dc, text.data(), units, &size) ? size.cx : 0;
}

// Pixels copied 1:1 to (x, y) with StretchDIBits.
void copy_pixels(HDC dc, int x, int y, int width, int height, const std::vector<uint32_t>& pixels) {
    // The vector must hold width x height pixels, row after row from the top, with no padding
    // between rows.
    const BITMAPINFO info = top_down_bitmap_info(width, height);
    StretchDIBits(dc, x, y, width, height, 0, 0, width, height, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// The DC's clip region, put back on destruction. Cheaper than saving the
// whole DC state, which selects the font again on restore; that is the
// fallback when the region cannot be read.
class SavedClip {
public:
    // GetClipRgn copies into an existing region, so an empty one is created first to receive the
    // copy. It returns 1 for a clip region, 0 for none and -1 on error; had_ also stays -1 when
    // the region could not be created, and then SaveDC takes over.
    explicit SavedClip(HDC dc) : dc_(dc), region_(CreateRectRgn(0, 0, 0, 0)) {
        if (region_) had_ = GetClipRgn(dc, region_);
        if (had_ < 0) saved_ = SaveDC(dc);
    }
    ~SavedClip() {
        if (had_ >= 0) {
            // With no earlier clip region, selecting null removes the one set since construction.
            // SelectClipRgn works on a copy, so region_ is still owned here and is deleted below.
            SelectClipRgn(dc_, had_ == 1 ? region_ : nullptr);
        } else if (saved_) {
            RestoreDC(dc_, saved_);
        }
        if (region_) DeleteObject(region_);
    }
    // A copy would restore the clip and delete the same region twice.
    SavedClip(const SavedClip&) = delete;
    SavedClip& operator=(const SavedClip&) = delete;

private:
    HDC dc_;
    HRGN region_;
    // 1 means region_ holds the earlier clip, 0 means there was none, and -1 means it could not be
    // read.
    int had_ = -1;
    // The SaveDC level for the fallback; 0 means there is nothing to restore.
    int saved_ = 0;
};

// (x, y) is the centre: a side of 12 around (50, 20) gives (44, 14) to (56, 26).
Rect square_around(float x, float y, float side) { return {x - side / 2, y - side / 2, x + side / 2, y + side / 2}; }

// Shared by the edit and the spin box. Focus changes only the fallback border; the skin frame is
// the same in both states.
void edit_background(HDC dc, const Node* node) {
    if (!draw_skin_nine_slice(dc, &skin::edit_frame, &node->bounds)) {
        fill_framed_rect(dc, &node->bounds, grey(0x18), node->focused ? kFocusBorder : grey(0x52));
    }
}

// Works in a fixed order: background, then the corrected positions, then the scroll, and only then
// the selection, text and caret. Those last three are all placed from origin_x, which depends on
// the new scroll, so none of them can be drawn earlier.
void paint_edit_body(HDC dc, Node* node) {
    const float s = scale_unit(node);
    const Rect& bounds = node->bounds;
    edit_background(dc, node);
    const Rect area{bounds.left + 6 * s, bounds.top, bounds.right - 6 * s, bounds.bottom};
    // One bullet for each UTF-16 unit keeps caret and anchor indices valid for both strings. All
    // measuring below uses shown, since bullets and the real characters differ in width.
    const std::wstring shown = node->password ? std::wstring(node->text.size(), L'\u25CF') : node->text;
    // An empty edit resets its positions but does not return, because a focused one still needs
    // its caret drawn, on top of the prompt if there is one.
    if (node->text.empty()) {
        node->scroll_x = 0;
        node->caret_pos = 0;
        node->selection_anchor = 0;
        if (!node->text_prompt.empty()) draw_node_text(dc, node, node->text_prompt, kPromptColour, &area);
    }

    const SharedFont font = node_font(node, CLEARTYPE_QUALITY);
    if (!font) return;
    // text_extent and GetTextMetricsW measure with whatever font is selected, so this has to come
    // before them.
    const SelectedObject selected(dc, font.get());
    // Returns the earlier mode, or 0 on failure, which is why the last line restores it only when
    // it is not zero.
    const int mode = SetBkMode(dc, TRANSPARENT);
    // The text may have become shorter since these were stored. Clamping before the casts also
    // keeps the 64-bit values within size_t.
    node->caret_pos = std::min<uint64_t>(node->caret_pos, shown.size());
    node->selection_anchor = std::min<uint64_t>(node->selection_anchor, shown.size());
    const auto caret = static_cast<size_t>(node->caret_pos);
    const auto anchor = static_cast<size_t>(node->selection_anchor);

    TEXTMETRICW metrics{};
    const int font_height = GetTextMetricsW(dc, &metrics) ? metrics.tmHeight : 0;
    // One scale unit is held back so a caret behind the last character still falls inside the
    // clip. A 100 pixel edit at scale 1 has an area of 88 and 87 visible pixels.
    const float visible = std::max(width_of(area) - s, 1.0f);
    const auto full = static_cast<float>(text_extent(dc, shown, shown.size()));
    const auto caret_x = static_cast<float>(text_extent(dc, shown, caret));
    // The previous scroll goes in and the new one is stored, so the view moves only when the caret
    // leaves it or the text shrinks.
    node->scroll_x = edit_scroll(caret_x, full, visible, node->scroll_x);

    const COLORREF colour = GetTextColor(dc);
    // Limits the clipping below to this function: the destructor puts the earlier clip back, also
    // when an exception unwinds.
    const SavedClip clip(dc);
    IntersectClipRect(dc, round_px(area.left), round_px(area.top), round_px(area.right), round_px(area.bottom));
    // Scrolling shifts the whole line to the left; the clip hides what then lies over the left
    // margin.
    const int origin_x = round_px(area.left - node->scroll_x);
    // Centres the line vertically. When the font is taller than the box the offset stays 0, so the
    // top of the text is kept and the bottom is cut.
    const int origin_y = round_px(bounds.top + std::max((height_of(bounds) - static_cast<float>(font_height)) / 2, 0.0f));
    if (!shown.empty()) {
        // The anchor can lie on either side of the caret. Caret 1 and anchor 4 select characters 1
        // to 3, the end being exclusive.
        const size_t start = std::min(caret, anchor);
        const size_t end = std::max(caret, anchor);
        if (node->focused && start != end) {
            // Filled before the text is written, otherwise it would cover the selected characters.
            fill_solid(dc, origin_x + text_extent(dc, shown, start), round_px(bounds.top + 2 * s),
                       origin_x + text_extent(dc, shown, end), round_px(bounds.bottom - 2 * s), kSelection);
        }
        SetTextColor(dc, rgb_of(node->font_color));
        ExtTextOutW(dc, origin_x, origin_y, 0, nullptr, shown.data(),
                    static_cast<UINT>(std::min<size_t>(shown.size(), std::numeric_limits<int>::max())), nullptr);
    }
    if (node->focused && caret_visible(GetTickCount64(), node->caret_time)) {
        // As tall as the font but 5 units less than the box at most, and never under one pixel: a
        // box of 30 at scale 1 allows 25.
        const int height = std::min(std::max(font_height, 1), std::max(round_px(height_of(bounds) - 5 * s), 1));
        const int x = origin_x + text_extent(dc, shown, caret);
        const int y = round_px(bounds.top + (height_of(bounds) - static_cast<float>(height)) / 2);
        fill_solid(dc, x, y, x + std::max(round_px(s), 1), y + height, grey(0xEB));
    }
    SetTextColor(dc, colour);
    if (mode) SetBkMode(dc, mode);
}

void paint_combo_box_body(HDC dc, const Node* node) {
    const float s = scale_unit(node);
    const Rect& bounds = node->bounds;
    // Hover, press and focus share one skin look; the fallback border below reacts to focus alone.
    const bool active = node->focused || node->hovered || node->captured;
    const bool skinned = draw_skin_nine_slice(dc, active ? &skin::combo_active : &skin::combo_normal, &bounds);
    if (!skinned) fill_framed_rect(dc, &bounds, grey(0x18), node->focused ? kFocusBorder : grey(0x52));

    float inset = 7 * s;
    // A negative item_index turns into a huge value here; the test for >= 0 that follows keeps it
    // from being used. Images are shown only when there is exactly one entry per item, as
    // otherwise an index could pair an item with the wrong image.
    const size_t index = static_cast<size_t>(node->item_index);
    if (node->item_index >= 0 && index < node->item_images.size() &&
        node->item_images.size() == node->items.size() && node->item_images[index] &&
        is_valid(*node->item_images[index])) {
        const Image& image = *node->item_images[index];
        // Fits the image into 18 x 14 units and keeps its proportions. A 16 x 16 image at scale 1
        // gets min(14/16, 18/16) = 0.875 and becomes 14 x 14; smaller images are enlarged by the
        // same rule.
        const float k = std::min(14 * s / static_cast<float>(image.height), 18 * s / static_cast<float>(image.width));
        const float w = std::max(k * static_cast<float>(image.width), 1.0f);
        const float h = std::max(k * static_cast<float>(image.height), 1.0f);
        const float x = bounds.left + 7 * s;
        const float y = bounds.top + (height_of(bounds) - h) / 2;
        const Rect target{x, y, x + w, y + h};
        draw_image_scaled(dc, &image, &target);
        // Text starts after a margin, the image and a second margin: 7 + 14 + 7 = 28 in that
        // example.
        inset = 7 * s + w + 7 * s;
    }
    // The right side always gives up 22 units to the arrow. Giving up as much on the left puts
    // centred text in the middle of the whole box.
    if (inset < 22 * s && node->horz_align == TextAlign::Center) inset = 22 * s;
    const Rect text_rect{bounds.left + inset, bounds.top, bounds.right - 22 * s, bounds.bottom};
    if (!node->text.empty()) {
        draw_node_text(dc, node, node->text, node->font_color, &text_rect);
    } else if (!node->text_prompt.empty()) {
        draw_node_text(dc, node, node->text_prompt, kPromptColour, &text_rect);
    }

    const Rect area{bounds.right - 20 * s, bounds.top + 2 * s, bounds.right - 2 * s, bounds.bottom - 2 * s};
    const float cx = (area.left + area.right) / 2;
    const float cy = (area.top + area.bottom) / 2;
    // The arrow follows the background's outcome, so a skin glyph is not placed on a fallback
    // frame or the other way round.
    if (skinned) {
        const Rect glyph{cx - 7.5f * s, cy - 10 * s, cx + 7.5f * s, cy + 10 * s};
        draw_skin_rect(dc, active ? &skin::combo_arrow_active : &skin::combo_arrow, &glyph);
        return;
    }
    fill_framed_rect(dc, &area, grey(0x24), grey(0x24));
    const int x = round_px(cx);
    const int y = round_px(cy);
    // The fallback chevron has a fixed pixel size. Around (139, 15) it runs from (135, 13) down to
    // (139, 17) and up to (143, 13).
    const POINT chevron[3] = {{x - 4, y - 2}, {x, y + 2}, {x + 4, y - 2}};
    polyline(dc, chevron, 3, 1, grey(0xDC));
}

void paint_track_bar_body(HDC dc, const Node* node) {
    const float s = scale_unit(node);
    const Rect& b = node->bounds;
    // The track is 8 units thick, but at least 8 pixels at scales below 1.
    const float t = std::max(8 * s, 8.0f);
    const auto f = static_cast<float>(control_fraction(node));
    Rect track;
    Rect fill;
    float thumb_x;
    float thumb_y;
    if (!node->vertical) {
        const float cy = (b.top + b.bottom) / 2;
        track = {b.left, cy - t / 2, b.right, cy + t / 2};
        // The fill's free end is also the thumb's centre. A fraction of 0.25 on a bar 200 wide
        // ends at 50.
        fill = {b.left, track.top, b.left + f * width_of(b), track.bottom};
        thumb_x = fill.right;
        thumb_y = cy;
    } else {
        const float cx = (b.left + b.right) / 2;
        track = {cx - t / 2, b.top, cx + t / 2, b.bottom};
        // A vertical bar grows from the bottom: 0.75 of a height of 200 puts the fill's top, and
        // the thumb, at 50.
        fill = {track.left, b.bottom - f * height_of(b), track.right, b.bottom};
        thumb_x = cx;
        thumb_y = fill.top;
    }
    // An empty fill is not drawn at all, so it cannot count as a failed skin part below.
    const bool has_fill = node->vertical ? height_of(fill) > 0 : width_of(fill) > 0;
    const Rect thumb = square_around(thumb_x, thumb_y, std::max(12 * s, 12.0f));

    bool all = draw_skin_nine_slice(dc, node->vertical ? &skin::track_vertical : &skin::track_horizontal, &track);
    if (has_fill) {
        // The draw call stands left of && so that it runs even when an earlier part has failed.
        all = draw_skin_nine_slice(dc, node->vertical ? &skin::track_vertical_fill : &skin::track_horizontal_fill,
                                   &fill) && all;
    }
    all = draw_skin_rect(dc, node->hovered || node->captured ? &skin::knob_active : &skin::knob, &thumb) && all;
    // One missing part is enough to repaint the whole bar plainly over what was drawn, so the two
    // styles do not mix.
    if (all) return;

    fill_framed_rect(dc, &track, grey(0x3A), grey(0x52));
    if (has_fill) fill_framed_rect(dc, &fill, RGB(0x6E, 0xAA, 0xDC), RGB(0x6E, 0xAA, 0xDC));
    const GdiObject brush(CreateSolidBrush(grey(0xE6)));
    const GdiObject pen(CreatePen(PS_SOLID, 1, grey(0x78)));
    if (!brush || !pen) return;
    const SelectedObject selected_brush(dc, brush.get());
    const SelectedObject selected_pen(dc, pen.get());
    Ellipse(dc, round_px(thumb.left), round_px(thumb.top), round_px(thumb.right), round_px(thumb.bottom));
}

void paint_color_panel_body(HDC dc, const Node* node) {
    const float s = scale_unit(node);
    const Rect& b = node->bounds;
    // The band for the hue bar is 15 units, at least 12 pixels, and no wider than the panel. A
    // panel of 120 x 100 at scale 1 gets e = 105, cx = 112.5 and a square from (5, 5) to (102,
    // 97).
    const float band = std::min(std::max(15 * s, 12.0f), width_of(b));
    const float e = std::max(b.left, b.right - band);
    const float cx = (e + b.right) / 2;
    const float bar_width = std::min(std::max(8 * s, 8.0f), b.right - e);
    const Rect bar{cx - bar_width / 2, b.top, cx + bar_width / 2, b.bottom};
    const Rect square{b.left + 5 * s, b.top + 5 * s, std::max(b.left, e - 3 * s), b.bottom - 3 * s};
    const Hsla& hsla = node->hsla;

    // The saturation and lightness square, one conversion per pixel.
    const int sx = round_px(square.left);
    const int sy = round_px(square.top);
    const int sw = std::max(round_px(width_of(square)), 1);
    const int sh = std::max(round_px(height_of(square)), 1);
    // The product is formed in 64 bits because two large int sides could overflow an int.
    if (uint64_t{static_cast<uint32_t>(sw)} * static_cast<uint32_t>(sh) <= kMaxPanelPixels) {
        // Dividing by the last index makes the final column reach saturation 1 exactly: 97 columns
        // have 96 steps. A single column divides by 1 instead of 0.
        const float dw = sw < 3 ? 1.0f : static_cast<float>(sw - 1);
        const float dh = sh < 3 ? 1.0f : static_cast<float>(sh - 1);
        std::vector<uint32_t> pixels(static_cast<size_t>(sw) * static_cast<size_t>(sh));
        for (int i = 0; i < sh; ++i) {
            // The top row is white and the bottom row is black, whatever the hue.
            const float lightness = 1 - static_cast<float>(i) / dh;
            for (int j = 0; j < sw; ++j) {
                pixels[static_cast<size_t>(i) * sw + j] = hsl_to_argb(hsla.hue, static_cast<float>(j) / dw, lightness);
            }
        }
        copy_pixels(dc, sx, sy, sw, sh, pixels);
    }

    // The hue bar and its strip.
    draw_skin_nine_slice(dc, &skin::track_vertical, &bar);
    // Takes at most a quarter of the bar from each side, so the strip keeps at least half its
    // width. The 8 pixel bar above leaves a strip 6 wide, and v = min(5, 2) leaves 96 of the 100
    // rows.
    const float u = std::min(s, bar_width / 4);
    const float v = std::min(0.05f * height_of(b), 2 * s);
    const Rect strip{bar.left + u, b.top + v, bar.right - u, b.bottom - v};
    const int strip_width = std::max(round_px(width_of(strip)), 1);
    const int strip_height = std::max(round_px(height_of(strip)), 1);
    if (uint64_t{static_cast<uint32_t>(strip_width)} * static_cast<uint32_t>(strip_height) <= kMaxPanelPixels) {
        const float steps = strip_height < 3 ? 1.0f : static_cast<float>(strip_height - 1);
        std::vector<uint32_t> pixels(static_cast<size_t>(strip_width) * static_cast<size_t>(strip_height));
        for (int i = 0; i < strip_height; ++i) {
            // The hue depends on the row alone, so one conversion fills the whole row. The first
            // and the last row are both red, as hue 0 and hue 1 coincide.
            std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(i) * strip_width, strip_width,
                        hsl_to_argb(static_cast<float>(i) / steps, 0.9f, 0.5f));
        }
        copy_pixels(dc, round_px(strip.left), round_px(strip.top), strip_width, strip_height, pixels);
    }

    {
        const GdiObject pen(CreatePen(PS_SOLID, 1, grey(0x48)));
        const SelectedObject selected_pen(dc, pen.get());
        const SelectedObject selected_brush(dc, GetStockObject(NULL_BRUSH));
        // Rectangle leaves out its right and bottom coordinates, so sx + sw + 1 draws the line in
        // the first column outside the square: 102 for a square covering 5 to 101.
        if (pen) Rectangle(dc, sx - 1, sy - 1, sx + sw + 1, sy + sh + 1);
    }

    const int mx = round_px(static_cast<float>(sx) + std::clamp(hsla.saturation, 0.0f, 1.0f) * static_cast<float>(sw));
    const int my =
        round_px(static_cast<float>(sy) + (1 - std::clamp(hsla.lightness, 0.0f, 1.0f)) * static_cast<float>(sh));
    const int r = std::max(round_px(4 * s), 4);
    // A black ring with a white one a pixel further in stays visible on both light and dark
    // colours.
    ellipse_outline(dc, mx - r, my - r, mx + r, my + r, 2, RGB(0, 0, 0));
    ellipse_outline(dc, mx - r + 1, my - r + 1, mx + r - 1, my + r - 1, 2, RGB(0xFF, 0xFF, 0xFF));

    const Rect marker = square_around(cx, b.top + hsla.hue * height_of(b), std::max(12 * s, 12.0f));
    draw_skin_rect(dc, node->hovered || node->captured ? &skin::knob_active : &skin::knob, &marker);
}

void paint_progress_bar_body(HDC dc, const Node* node) {
    const float s = scale_unit(node);
    const Rect& b = node->bounds;
    if (!draw_skin_nine_slice(dc, &skin::progress_track, &b)) fill_framed_rect(dc, &b, grey(0x22), grey(0x4A));
    const auto f = static_cast<float>(control_fraction(node));
    const Rect fill{b.left + s, b.top + s, b.left + s + f * (width_of(b) - 2 * s), b.bottom - s};
    // Written as a negation so that a NaN edge returns too, along with a zero fraction and a bar
    // too narrow for its margins.
    if (!(fill.right > fill.left)) return;
    if (!draw_skin_nine_slice(dc, &skin::progress_fill, &fill)) {
        fill_framed_rect(dc, &fill, RGB(0x6E, 0xB9, 0xDC), RGB(0x6E, 0xB9, 0xDC));
    }
}

void spin_arrow(HDC dc, const Node* node, const Rect& button, bool left) {
    if (draw_skin_region_fitted(node, dc, left ? &skin::spin_arrow_left : &skin::spin_arrow_right, &button)) return;
    const float s = scale_unit(node);
    const int cx = round_px((button.left + button.right) / 2);
    const int cy = round_px((button.top + button.bottom) / 2);
    // The sign mirrors the chevron. For the left button the tip lies at cx - dx and both ends at
    // cx + dx, which gives a "<".
    const int dx = round_px(3 * s) * (left ? 1 : -1);
    const int dy = round_px(4 * s);
    const POINT chevron[3] = {{cx + dx, cy - dy}, {cx - dx, cy}, {cx + dx, cy + dy}};
    polyline(dc, chevron, 3, std::max(round_px(s), 1), grey(0xDC));
}

void paint_spin_box_body(HDC dc, const Node* node) {
    const float s = scale_unit(node);
    const Rect& b = node->bounds;
    edit_background(dc, node);
    // Each button takes 35% of the width up to 20 units, so the cap applies from about 57 units
    // on. At a width of 120 the buttons cover 2 to 22 and 98 to 118.
    const float bw = std::min(std::max(0.35f * width_of(b), 0.0f), 20 * s);
    const Rect left{b.left + 2 * s, b.top + 2 * s, b.left + 2 * s + bw, b.bottom - 2 * s};
    const Rect right{b.right - 2 * s - bw, b.top + 2 * s, b.right - 2 * s, b.bottom - 2 * s};
    if (!draw_skin_nine_slice(dc, &skin::spin_button_left, &left)) fill_framed_rect(dc, &left, grey(0x22), grey(0x48));
    if (!draw_skin_nine_slice(dc, &skin::spin_button_right, &right)) {
        fill_framed_rect(dc, &right, grey(0x22), grey(0x48));
    }
    spin_arrow(dc, node, left, true);
    spin_arrow(dc, node, right, false);
    // Equal gaps on both sides make this area's centre the control's centre: 26 to 94 at a width
    // of 120.
    const Rect text{b.left + 2 * s + bw + 4 * s, b.top, b.right - 2 * s - bw - 4 * s, b.bottom};
    draw_node_text(dc, node, spin_box_text(node->value), node->font_color, &text);
}

// Runs a painter body; a failed allocation ends the paint, nothing escapes.
template <typename NodePointer, typename Body>
void guarded(HDC dc, NodePointer node, Body body) {
    if (!dc || !node) return;
    // Unwinding still runs the destructors in the body, so clip and selected objects are handled
    // there; whatever was drawn before the exception remains on the canvas.
    try {
        body(dc, node);
    } catch (...) {
    }
}

}  // namespace

// The pointer type is deduced, so this body receives a writable Node while the others below get a
// const one.
void paint_edit(HDC dc, Node* node) { guarded(dc, node, paint_edit_body); }
void paint_combo_box(HDC dc, const Node* node) { guarded(dc, node, paint_combo_box_body); }
void paint_track_bar(HDC dc, const Node* node) { guarded(dc, node, paint_track_bar_body); }
void paint_color_panel(HDC dc, const Node* node) { guarded(dc, node, paint_color_panel_body); }
void paint_progress_bar(HDC dc, const Node* node) { guarded(dc, node, paint_progress_bar_body); }
void paint_spin_box(HDC dc, const Node* node) { guarded(dc, node, paint_spin_box_body); }

// q and p are the highest and lowest channel values for this lightness and saturation. Each
// channel reads the same curve a third of a turn apart: up, flat at q, down, flat at p. For (0.25,
// 0.5, 0.75), q = 0.875 and p = 0.625; red is on the way down at 0.75, green is at q and blue at
// p, giving 0xFFBFDF9F.
uint32_t hsl_to_argb(float hue, float saturation, float lightness) {
    // NaN needs its own case because std::clamp would return it unchanged.
    auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    const float h = unit(hue);
    const float s = unit(saturation);
    const float l = unit(lightness);
    float channels[3] = {l, l, l};
    if (s > 0) {
        const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
        const float p = 2 * l - q;
        const float hues[3] = {h + 1.0f / 3, h, h - 1.0f / 3};
        for (int i = 0; i < 3; ++i) {
            float t = hues[i];
            // The hue is within 0..1, so t lies between -1/3 and 4/3 and one step of 1 is enough
            // to wrap it.
            if (t < 0) t += 1;
            if (t > 1) t -= 1;
            if (t < 1.0f / 6) {
                channels[i] = p + (q - p) * 6 * t;
            } else if (t < 0.5f) {
                channels[i] = q;
            } else if (t < 2.0f / 3) {
                channels[i] = p + (q - p) * (2.0f / 3 - t) * 6;
            } else {
                channels[i] = p;
            }
        }
    }
    uint32_t argb = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        // Rounds to nearest: 0.5 x 255 = 127.5 becomes 128, or 0x80.
        const auto byte = static_cast<uint32_t>(std::lround(std::clamp(channels[i], 0.0f, 1.0f) * 255));
        argb |= byte << (16 - 8 * i);
    }
    return argb;
}

double control_fraction(const Node* node) {
    // The negated comparison also catches a NaN limit, and it rules out a division by zero.
    if (!(node->min < node->max)) return 0;
    const double f = (node->value - node->min) / (node->max - node->min);
    if (std::isnan(f)) return 0;
    return std::clamp(f, 0.0, 1.0);
}

std::wstring spin_box_text(double value) {
    if (std::isnan(value)) return L"0";
    // The clamp keeps the value inside long long, whose maximum is about 9.22e18; converting a
    // larger double would be undefined. -0.5 truncates to negative zero and prints as "0".
    const double whole = std::trunc(std::clamp(value, -9.0e18, 9.0e18));
    return std::to_wstring(static_cast<long long>(whole));
}

bool caret_visible(uint64_t now, uint64_t caret_time) {
    // A zero caret_time makes the difference 0 on every call, so such a caret stays on without
    // blinking.
    const uint64_t start = caret_time == 0 ? now : caret_time;
    return (now - start) % 1000 <= 599;
}

// With 50 visible of 100 and a scroll of 0, a caret at 80 moves the scroll to 80 - 50 = 30. With a
// scroll of 40, a caret at 20 moves it to 20.
float edit_scroll(float caret_x, float full, float visible, float current) {
    float x = current;
    if (caret_x < current) {
        x = caret_x;
    } else if (caret_x > current + visible) {
        x = caret_x - visible;
    }
    if (std::isnan(x)) x = 0;
    // Also pulls the view back after text was removed. The inner max keeps the upper limit from
    // dropping below 0, which std::clamp requires.
    return std::clamp(x, 0.0f, std::max(full - visible, 0.0f));
}

std::optional<size_t> parse_glyph_index(std::wstring_view text) {
    // A fixed set of characters, so the result does not depend on the locale.
    auto space = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; };
    size_t i = 0;
    while (i < text.size() && space(text[i])) ++i;
    size_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
        value = value * 10 + static_cast<size_t>(text[i] - L'0');
        // Checked after every digit, so value never exceeds 1000009 and a long digit string cannot
        // overflow it.
        if (value > 100000) return std::nullopt;
    }
    // Counting digits tells "0", a valid index, from blank text.
    if (digits == 0) return std::nullopt;
    for (; i < text.size(); ++i) {
        if (!space(text[i])) return std::nullopt;
    }
    return value;
}

CheckCell check_cell_state(std::wstring_view text) {
    if (text.empty()) return CheckCell::None;
    // The comparison is exact and trims nothing, so " 1" counts as unchecked although
    // parse_glyph_index accepts surrounding blanks.
    return text == L"1" ? CheckCell::Checked : CheckCell::Unchecked;
}

}  // namespace ui::fmx::windows::detail
