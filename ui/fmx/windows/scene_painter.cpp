/*
 * Draws a tree of UI nodes with GDI, either onto a caller's device context or into a 32-bit DIB
 * whose pixels are copied out. Both entry points meet in paint_scene_over, which paints a form's
 * background, then the nodes through the recursive paint_node, then the form's frame, so each
 * layer covers the one before. The sheen table and one kept form background are shared by the
 * painting threads, while the render surfaces belong to their thread. Code that touches DIB memory
 * directly calls GdiFlush first, because GDI may still hold batched drawing for the same pixels.
 */
#include "ui/fmx/windows/scene_painter.h"

#include "ui/fmx/windows/control_painters.h"
#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/skin.h"
#include "ui/fmx/windows/text_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace ui::fmx::windows {

namespace detail {

namespace {

// Share of the wedge's width at which the red part starts: on a wedge 230 pixels wide, red begins
// at pixel 210.
constexpr float kVolumeRedFrom = 0.9130435f;

// Drops the alpha and swaps the byte order, since a COLORREF keeps red in its lowest byte:
// 0xFF112233 becomes 0x00332211.
COLORREF colour_of(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Rounds the four edges rather than a position and a size, so two rectangles that share an edge
// still share it in pixels.
RECT rounded(const Rect& rect) {
    return RECT{round_px(rect.left), round_px(rect.top), round_px(rect.right), round_px(rect.bottom)};
}

// A solid pen and a brush of the same colour, selected while it lives.
class PenAndBrush {
public:
    // A hollow pair selects the stock null brush and leaves brush_ empty, so shapes drawn with it
    // get an outline and no fill.
    PenAndBrush(HDC dc, int width, COLORREF colour, bool hollow = false)
        : pen_(CreatePen(PS_SOLID, width, colour)),
          brush_(hollow ? nullptr : CreateSolidBrush(colour)),
          pen_selected_(dc, pen_.get()),
          brush_selected_(dc, hollow ? GetStockObject(NULL_BRUSH) : brush_.get()) {}
    bool ok() const { return pen_selected_.ok() && brush_selected_.ok(); }

private:
    // The order of these members matters: they are destroyed from last to first, so both
    // selections end before the pen and the brush go. GDI does not delete a pen or brush that is
    // still selected into a DC.
    GdiObject pen_;
    GdiObject brush_;
    SelectedObject pen_selected_;
    SelectedObject brush_selected_;
};

// Draws a border one unit thick just inside the rectangle; nothing is drawn if the brush could not
// be made.
void frame_rect(HDC dc, const RECT& rect, COLORREF colour) {
    const GdiObject brush(CreateSolidBrush(colour));
    if (brush) FrameRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

// The sheen's levels: premultiplied white of alpha 0 to this.
constexpr int kMaxSheenLevel = 20;
// Holds 21 rows of 256 bytes, indexed by level and then by the channel's old value. One table
// serves the four channels of a pixel, alpha included.
struct SheenTable {
    std::array<std::array<uint8_t, 256>, kMaxSheenLevel + 1> channel;
    // True when every entry is level + (v * (255 - level) + 127) / 255,
    // which the blend computes in arithmetic the compiler vectorises.
    bool rounded_source_over = false;
};

// x / 255 by shifts, exact for x up to 255 * 255 + 127, in 16-bit lanes.
inline uint16_t divide_by_255(uint16_t x) { return static_cast<uint16_t>((x + 1 + (x >> 8)) >> 8); }

// For v = 100 and level = 20 the product is 100 * 235 + 127 = 23627, which divides to 92, giving
// 112. Level 0 returns v unchanged, and the sum cannot pass 255 because the scaled part is at most
// 255 - level.
inline uint8_t rounded_source_over(uint8_t v, uint8_t level) {
    return static_cast<uint8_t>(level + divide_by_255(static_cast<uint16_t>(v * (255 - level) + 127)));
}

// table[level][v]: a channel of value v after source-over of the sheen's
// level, as the platform's AlphaBlend computes it. Read back once from one
// small AlphaBlend, so the blend in place below gives the same pixels;
// nothing when that failed or the channels did not agree.
const SheenTable* sheen_table() {
    // A local static is initialised once even when several threads arrive together. A failed probe
    // is remembered too, so the process then stays with AlphaBlend and does not probe again.
    static const std::optional<SheenTable> table = []() -> std::optional<SheenTable> {
        constexpr int kRows = kMaxSheenLevel + 1;
        const DibSurface target(nullptr, 256, kRows);
        const DibSurface source(nullptr, 256, kRows);
        if (!target.ok() || !source.ok()) return std::nullopt;
        for (uint32_t level = 0; level < kRows; ++level) {
            for (uint32_t v = 0; v < 256; ++v) {
                // The multiplication copies one byte into all four channels: level 20 becomes
                // 0x14141414, which is white of alpha 20 already premultiplied. The target runs
                // through the 256 channel values in the same way.
                target.pixels()[level * 256 + v] = v * 0x01010101u;
                source.pixels()[level * 256 + v] = level * 0x01010101u;
            }
        }
        GdiFlush();
        // A constant alpha of 255 leaves the per-pixel alpha of the source as the sole weight, and
        // AC_SRC_ALPHA requires that source to be premultiplied.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        if (!AlphaBlend(target.dc(), 0, 0, 256, kRows, source.dc(), 0, 0, 256, kRows, blend)) return std::nullopt;
        // The blend may still be queued; without this flush the loop below could read the target's
        // old values.
        GdiFlush();
        SheenTable out{};
        out.rounded_source_over = true;
        for (uint32_t level = 0; level < kRows; ++level) {
            for (uint32_t v = 0; v < 256; ++v) {
                const uint32_t pixel = target.pixels()[level * 256 + v];
                // The four bytes must be equal, as one byte is stored for all channels. A single
                // pixel that differs discards the whole table.
                if (pixel != (pixel & 0xFF) * 0x01010101u) return std::nullopt;
                out.channel[level][v] = static_cast<uint8_t>(pixel);
                // One mismatch is enough to turn the arithmetic path off for good. The table
                // itself stays usable, since it holds what was read back rather than what the
                // formula predicts.
                if ((pixel & 0xFF) != rounded_source_over(static_cast<uint8_t>(v), static_cast<uint8_t>(level))) {
                    out.rounded_source_over = false;
                }
            }
        }
        return out;
    }();
    // The pointer refers to the static above, so callers may hold it without owning it.
    return table ? &*table : nullptr;
}

// One row of the sheen by the rounded source-over. GCC vectorises it only
// above -O2's cheapest model; clang does at -O2.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
void blend_sheen_row(uint8_t* __restrict pixel, const uint8_t* __restrict level, size_t bytes) {
    // The restrict qualifiers promise that the two buffers do not overlap. The caller meets this
    // by passing DIB memory and a separate vector.
    for (size_t i = 0; i < bytes; ++i) pixel[i] = rounded_source_over(pixel[i], level[i]);
}

// The sheen straight into the 32-bit DIB selected into `dc`, when the DC
// maps logical to device pixels 1:1 and clips to one rectangle; false when
// AlphaBlend must do it.
bool blend_sheen_in_place(HDC dc, int left, int top, int width, int height) {
    const SheenTable* table = sheen_table();
    if (!table) return false;
    const std::optional<DibPixels> target = dib_pixels(dc, RECT{left, top, left + width, top + height});
    if (!target) return false;
    const RECT& rect = target->rect;
    // Nothing of the form lies in the drawable area, so the work is done. Returning false here
    // would send the caller to AlphaBlend for no visible pixel.
    if (IsRectEmpty(&rect)) return true;

    // One level per byte of a row: the four channels of a pixel share it.
    const size_t row_bytes = static_cast<size_t>(rect.right - rect.left) * 4;
    std::vector<uint8_t> levels(row_bytes);
    for (int x = rect.left; x < rect.right; ++x) {
        // Turns a device column back into a column of the form. With a horizontal offset of -100
        // and left = 0, device column 0 is form column 100, so a partial view gets the levels of
        // its own place in the form.
        const int level = sheen_level(x - target->logical_to_device.x - left, width);
        // Keeps the index inside the table. The levels are all worked out before the first pixel
        // is written, so a false return here cannot lead to a sheen blended twice.
        if (level < 0 || level > kMaxSheenLevel) return false;
        std::fill_n(levels.begin() + static_cast<ptrdiff_t>(x - rect.left) * 4, 4, static_cast<uint8_t>(level));
    }
    // Tiles or other drawing may still be queued for these pixels, and the blend reads them as its
    // input.
    GdiFlush();
    const uint8_t* level = levels.data();
    // The sheen varies across the form but not down it, so the same row of levels serves each
    // line.
    for (int y = rect.top; y < rect.bottom; ++y) {
        uint8_t* pixel = target->row(y) + static_cast<size_t>(rect.left) * 4;
        if (table->rounded_source_over) {
            blend_sheen_row(pixel, level, row_bytes);
        } else {
            // Used when the platform's results differ from the formula; the lookup reproduces them
            // value by value.
            for (size_t i = 0; i < row_bytes; ++i) pixel[i] = table->channel[level[i]][pixel[i]];
        }
    }
    return true;
}

// Sheen: each column brightened by its level over the whole height.
void paint_sheen(HDC dc, const Rect& bounds) {
    // Sizes below one pixel are raised to one, which keeps the strip surface and the stretch below
    // from having an empty side. The caller filters out empty forms first.
    const int width = std::max(round_px(width_of(bounds)), 1);
    const int height = std::max(round_px(height_of(bounds)), 1);
    const int left = round_px(bounds.left);
    const int top = round_px(bounds.top);
    if (blend_sheen_in_place(dc, left, top, width, height)) return;
    // Elsewhere: one premultiplied white row stretched over the form.
    const DibSurface strip(dc, width, 1);
    if (!strip.ok()) return;
    uint32_t* pixel = strip.pixels();
    for (int i = 0; i < width; ++i) {
        // White at alpha `level`, premultiplied, has that level in each channel, as in the probe
        // of sheen_table.
        const auto level = static_cast<uint32_t>(sheen_level(i, width));
        pixel[i] = level * 0x01010101u;
    }
    // The strip was written through memory, and AlphaBlend is about to read it through GDI.
    GdiFlush();
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, left, top, width, height, strip.dc(), 0, 0, width, 1, blend);
}

// A form's background, the tiles and the sheen over them, as painted at the
// origin of a surface of the root's size, kept for the last size and scale
// painted: copying it gives the same pixels as painting both again at a
// whole-pixel position, wherever the sheen blends in place and the tiles
// cover every pixel opaquely (so nothing beneath shows through). Any
// painting thread; lock order: this lock, then the atlas's.
class KeptFormBackground {
public:
    // False, nothing drawn, where the copy would not match.
    bool draw(HDC dc, const Rect& bounds, float scale) {
        // Serves a request in three steps: reject what cannot match, rebuild the kept surface if
        // the size or scale changed, then copy it to the target.
        const RECT r = rounded(bounds);
        // Requires edges that are already whole pixels. A form whose left edge is at 10.5 is
        // refused, as its tiles might be placed differently from those of the copy painted at the
        // origin.
        if (static_cast<float>(r.left) != bounds.left || static_cast<float>(r.top) != bounds.top ||
            static_cast<float>(r.right) != bounds.right || static_cast<float>(r.bottom) != bounds.bottom) {
            return false;
        }
        // The subtraction is done in 64 bits because the difference of two extreme LONG edges does
        // not fit in 32.
        const int64_t width = int64_t{r.right} - r.left;
        const int64_t height = int64_t{r.bottom} - r.top;
        if (width <= 0 || height <= 0 || width * height * 4 > int64_t{kLargestBytes}) return false;
        // The result is used just as a test: the kept copy has its sheen blended in place, so the
        // target must be a surface where that path would have been taken too.
        if (!dib_pixels(dc, r)) return false;
        const std::lock_guard lock(mutex_);
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        // The new key is stored before make runs. If make returns null or throws bad_alloc, the
        // surface stays null under that key, and later calls of the same size and scale fail at
        // once instead of trying again.
        if (width_ != w || height_ != h || scale_ != scale) {
            surface_.reset();
            width_ = w;
            height_ = h;
            scale_ = scale;
            surface_ = make(w, h, scale);
        }
        // The lock is still held during the copy, so another thread cannot replace the surface
        // while it is being read.
        return surface_ && BitBlt(dc, r.left, r.top, w, h, surface_->dc(), 0, 0, SRCCOPY) != FALSE;
    }

private:
    // The limit is 16 MiB, and a form of exactly that size is still kept: 2048 by 2048 pixels at 4
    // bytes each.
    static constexpr uint64_t kLargestBytes = 16u << 20;

    // Paints tiles and then sheen at the origin, and returns null as soon as one of the conditions
    // for an exact copy fails.
    static std::unique_ptr<DibSurface> make(int width, int height, float scale) {
        auto surface = std::make_unique<DibSurface>(nullptr, width, height);
        const Rect area{0, 0, static_cast<float>(width), static_cast<float>(height)};
        if (!surface->ok() || !tile_skin_background(surface->dc(), &area, scale)) return nullptr;
        GdiFlush();
        const uint32_t* pixel = surface->pixels();
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (!std::all_of(pixel, pixel + count, [](uint32_t p) { return (p >> 24) == 0xFF; })) return nullptr;
        // There is no fallback to AlphaBlend here: if the in-place blend is refused, the surface
        // is given up and the form is painted directly each time.
        if (!blend_sheen_in_place(surface->dc(), 0, 0, width, height)) return nullptr;
        GdiFlush();
        return surface;
    }

    // Guards the surface and its key together; draw holds it from the comparison to the end of the
    // copy.
    std::mutex mutex_;
    std::unique_ptr<DibSurface> surface_;  // null when the last size could not be kept
    int width_ = 0;
    int height_ = 0;
    float scale_ = 0;
};

// One instance for the whole process, so two forms of different sizes painted in turn replace each
// other's copy each time.
KeptFormBackground& kept_form_background() {
    static KeptFormBackground background;
    return background;
}

// Tries the kept copy first. Running out of memory there is not an error: it happens before
// anything is copied to dc, so the direct painting below starts on an untouched target.
void paint_form_background(HDC dc, const Rect& bounds, float scale) {
    try {
        if (kept_form_background().draw(dc, bounds, scale)) return;
    } catch (const std::bad_alloc&) {
    }
    // Plain dark grey stands in when the skin tiles cannot be drawn, so the form still has a
    // background.
    if (!tile_skin_background(dc, &bounds, scale)) fill_framed_rect(dc, &bounds, grey(0x1F), grey(0x1F));
    // The size test is needed because paint_sheen raises an empty size to one pixel and would then
    // draw a stray column or row.
    if (dc && width_of(bounds) > 0 && height_of(bounds) > 0) paint_sheen(dc, bounds);
}

// True when the form's background covers the region (x, y, width, height)
// of `dc`, drawn from the kept copy.
bool cover_with_form_background(HDC dc, const Rect& bounds, float scale, int x, int y, uint32_t width,
                                uint32_t height) {
    // The far edges are added up as doubles, which hold any int plus any uint32_t exactly; a float
    // would lose pixels on large values. Written as a negated condition, it also refuses bounds
    // that are NaN.
    if (!(bounds.left <= static_cast<float>(x) && bounds.top <= static_cast<float>(y) &&
          static_cast<double>(bounds.right) >= static_cast<double>(x) + width &&
          static_cast<double>(bounds.bottom) >= static_cast<double>(y) + height)) {
        return false;
    }
    try {
        return kept_form_background().draw(dc, bounds, scale);
    } catch (const std::bad_alloc&) {
        // False sends the caller back to clearing the surface and painting the background in the
        // usual way.
        return false;
    }
}

// Two nested outlines: a near-black one on the edge and a lighter one further in. The gap grows
// with the scale but stays at least 2 pixels; at scale 1.5 it is 3.
void paint_form_frame(HDC dc, const Rect& bounds, float scale) {
    RECT rect = rounded(bounds);
    frame_rect(dc, rect, grey(0x05));
    const int inset = std::max(round_px(2 * scale), 2);
    InflateRect(&rect, -inset, -inset);
    // On a very small form the inset turns the rectangle inside out, and the inner line is then
    // left out.
    if (rect.right > rect.left && rect.bottom > rect.top) frame_rect(dc, rect, grey(0x3A));
}

// Node bounds are used as pixels already, while radii and other style lengths are multiplied by s.
// The painters below follow the same rule.
void colour_fill(HDC dc, const Node* node, float s) {
    const uint32_t c = apply_opacity(node->fill_color, node->opacity);
    const RECT r = rounded(node->bounds);
    // Opaque colours with square corners take the plain fill. Translucent or rounded ones need the
    // ARGB routine, which is given the alpha as well.
    if ((c >> 24) == 0xFF && node->x_radius <= 0 && node->y_radius <= 0) {
        fill_solid(dc, r.left, r.top, r.right, r.bottom, colour_of(c));
        return;
    }
    fill_round_rect_argb(dc, r.left, r.top, r.right, r.bottom, std::max(round_px(node->x_radius * s), 0),
                         std::max(round_px(node->y_radius * s), 0), c);
}

// Draws the body as a rounded rectangle that stops `length` above the bottom edge, then a triangle
// that points down from there to the edge.
void paint_callout(HDC dc, const Node* node, float s) {
    const uint32_t c = apply_opacity(node->fill_color, node->opacity);
    const Rect& b = node->bounds;
    const float length = std::max(node->callout_length * s, 0.0f);
    // The pointer's base is never narrower than the pointer is long.
    const float pointer = std::max(node->callout_width * s, length);
    // Keeps the pointer within the body, ending at least 2 pixels before its right edge when there
    // is room: with a width of 100 and a pointer of 20, the offset is at most 78. A body that is
    // too narrow gives 0.
    const float offset = std::max(std::min(node->callout_offset * s, std::max(width_of(b) - pointer - 2, 0.0f)), 0.0f);
    const int base = round_px(b.bottom - length);
    // The body runs one row past `base`, so it joins the triangle without a gap.
    fill_round_rect_argb(dc, round_px(b.left), round_px(b.top), round_px(b.right), base + 1,
                         std::max(round_px(node->x_radius * s), 0), std::max(round_px(node->y_radius * s), 0), c);
    if (length > 0 && pointer > 0) {
        const POINT points[3] = {{round_px(b.left + offset), base},
                                 {round_px(b.left + offset + pointer / 2), round_px(b.bottom)},
                                 {round_px(b.left + offset + pointer), base}};
        fill_polygon_argb(dc, points, 3, c);
    }
}

// Fills the full wedge with translucent grey and then traces it from the middle of the left edge
// to the top right, the bottom right and back.
void paint_volume_outline(HDC dc, const Node* node) {
    const Rect& b = node->bounds;
    fill_volume_wedge(dc, b, 0, 1, 0x9AB8B8B8);
    const GdiObject pen(CreatePen(PS_SOLID, 1, grey(0x8C)));
    const SelectedObject selected(dc, pen.get());
    const int cy = round_px((b.top + b.bottom) / 2);
    MoveToEx(dc, round_px(b.left), cy, nullptr);
    LineTo(dc, round_px(b.right), round_px(b.top));
    LineTo(dc, round_px(b.right), round_px(b.bottom));
    LineTo(dc, round_px(b.left), cy);
}

// Shows the level through the parent's shape: the node's right edge, measured across the parent,
// gives the fraction. A parent from 0 to 230 with a node ending at 115 gives 0.5.
void paint_volume_level(HDC dc, const Node* node) {
    if (!node->parent) return;
    const Rect& r = node->parent->bounds;
    const float width = width_of(r);
    // Written this way round so that a NaN width is refused along with zero and negative ones,
    // before it is divided by.
    if (!(width > 0)) return;
    const float level = std::clamp((node->bounds.right - r.left) / width, 0.0f, 1.0f);
    // The light part stops where the red begins, and the red part starts from that same fraction,
    // so the two translucent fills meet instead of lying on top of each other.
    fill_volume_wedge(dc, r, 0, std::min(level, kVolumeRedFrom), 0xD8F3F3F3);
    if (level > kVolumeRedFrom) fill_volume_wedge(dc, r, kVolumeRedFrom, level, 0xE7D85232);
}

// The radius is in unscaled units and the colours are ARGB. `outer` fills the whole panel, the
// next three are gradient stops from top to bottom, and `highlight` is a thin strip near the top.
struct ListPanelStyle {
    float radius;
    uint32_t outer;
    uint32_t top;
    uint32_t middle;
    uint32_t bottom;
    uint32_t highlight;
};
// fill_step picks the entry by node name: 0 for PanelList, 1 for PlaylistToolbar.
constexpr ListPanelStyle kListPanelStyles[2] = {
    {10, 0x5A1C1C1C, 0x4D272727, 0x4D111213, 0x2E0E0F0F, 0x26121212},
    {5, 0x82242424, 0x00000000, 0x60000000, 0x99000000, 0x28101010},
};

// Interpolates the four bytes separately, alpha included: halfway from 0x00000000 to 0x60000000 is
// 0x30000000.
uint32_t mix_argb(uint32_t from, uint32_t to, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((from >> shift) & 0xFF);
        const float b = static_cast<float>((to >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::clamp(round_px(a + (b - a) * t), 0, 255)) << shift;
    }
    return out;
}

// Builds the panel in three layers: the outer shape, a gradient one pixel inside it, and the
// highlight strip. If the gradient's surface cannot be made, the other two are still drawn.
void paint_list_panel(HDC dc, const Node* node, float s, int style_index) {
    const ListPanelStyle& style = kListPanelStyles[style_index];
    const RECT r = rounded(node->bounds);
    const int k = round_px(style.radius * s);
    fill_round_rect_argb(dc, r.left, r.top, r.right, r.bottom, k, k, style.outer);
    // The interior leaves one pixel free on each side. It is computed in 64 bits and checked
    // before the cast to int, so extreme bounds skip the gradient.
    const int64_t inner_width = int64_t{r.right} - r.left - 2;
    const int64_t inner_height = int64_t{r.bottom} - r.top - 2;
    if (inner_width > 0 && inner_height > 0 && inner_width <= std::numeric_limits<int>::max() &&
        inner_height <= std::numeric_limits<int>::max()) {
        const int w = static_cast<int>(inner_width);
        const int h = static_cast<int>(inner_height);
        const DibSurface gradient(dc, w, h);
        if (gradient.ok()) {
            // RoundRect takes the corner's full width, not its radius. The inner radius is one
            // less than the outer, so k = 10 gives 18; k of 0 or 1 gives 0, a square corner.
            const int ellipse = 2 * std::max(k, 1) - 2;
            {
                // The white shape is a mask rather than a visible colour: it marks the pixels
                // inside the rounded corners, which the loop below then recolours.
                const PenAndBrush white(gradient.dc(), 1, RGB(0xFF, 0xFF, 0xFF));
                RoundRect(gradient.dc(), 0, 0, w, h, ellipse, ellipse);
            }
            GdiFlush();
            uint32_t* pixels = gradient.pixels();
            for (int y = 0; y < h; ++y) {
                const float u = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
                // The middle colour sits at 62% of the height. In a panel 101 rows high, row 31
                // has u = 0.31 and is halfway between top and middle.
                const uint32_t colour = u < 0.62f ? mix_argb(style.top, style.middle, u / 0.62f)
                                                  : mix_argb(style.middle, style.bottom, (u - 0.62f) / 0.38f);
                uint32_t* row = pixels + static_cast<size_t>(y) * w;
                // Tests just the colour bits, because plain GDI drawing leaves the alpha byte at
                // 0. Pixels outside the mask stay fully transparent, which keeps the corners
                // round.
                for (int x = 0; x < w; ++x) row[x] = (row[x] & 0xFFFFFF) != 0 ? colour : 0;
            }
            gradient.blend_to(dc, r.left + 1, r.top + 1);
        }
    }
    // The strip is pulled in by the radius plus one on both sides, so it stays clear of the
    // rounded corners, and it is at least one pixel high.
    fill_round_rect_argb(dc, r.left + k + 1, r.top + 2, r.right - k - 1, r.top + 2 + std::max(round_px(s), 1), 1, 1,
                         style.highlight);
}

void paint_group_box(HDC dc, const Node* node, float s) {
    const Rect& b = node->bounds;
    // The frame starts 8 units below the top of the bounds, so the caption, drawn from the very
    // top, sits across its upper edge.
    const Rect frame{b.left, b.top + 8 * s, b.right, b.bottom};
    const bool skinned = draw_skin_nine_slice(dc, &skin::group_box_frame, &frame);
    const GdiObject brush(CreateSolidBrush(grey(0x1C)));
    const GdiObject pen(CreatePen(PS_SOLID, 1, grey(0x48)));
    {
        const SelectedObject brush_selected(dc, brush.get());
        const SelectedObject pen_selected(dc, pen.get());
        if (!skinned) {
            const RECT r = rounded(frame);
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
        }
    }

    int caption_width = 0;
    int caption_height = 0;
    if (!node->text.empty()) {
        const SharedFont font = node_font(node, CLEARTYPE_QUALITY);
        const SelectedObject font_selected(dc, font.get());
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // The caption is never counted as lower than one line of the font, so the plate behind it
        // keeps a full line's height.
        const int line = std::max(static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading), 0);
        const UINT flags = text_format_flags(node, node->text);
        if ((flags & DT_WORDBREAK) == 0) {
            SIZE size{};
            GetTextExtentPoint32W(dc, node->text.data(), static_cast<int>(node->text.size()), &size);
            caption_width = size.cx;
            caption_height = std::max(static_cast<int>(size.cy), line);
        } else {
            // A wrapping caption is measured against the width of the box. DT_CALCRECT makes
            // DrawTextW grow the rectangle without drawing.
            RECT measured{0, 0, std::max(round_px(width_of(b)), 1), 0};
            DrawTextW(dc, node->text.c_str(), -1, &measured, flags | DT_CALCRECT);
            caption_width = std::max(static_cast<int>(measured.right - measured.left), 0);
            caption_height = std::max(static_cast<int>(measured.bottom - measured.top), line);
        }
    }
    // The plain frame's line would run through the caption, so a plate in the box's own fill
    // colour covers it. At s = 1 with a caption 50 wide, the plate spans 8 to 70 and the text 14
    // to 64, leaving 6 on each side.
    if (!skinned && brush) {
        const RECT plate{round_px(b.left + 8 * s), round_px(b.top), round_px(b.left + 8 * s + caption_width + 12 * s),
                         round_px(b.top + caption_height + 2 * s)};
        FillRect(dc, &plate, static_cast<HBRUSH>(brush.get()));
    }
    const Rect caption{b.left + 14 * s, b.top, b.left + 14 * s + caption_width, b.top + caption_height + 2 * s};
    draw_node_text(dc, node, node->text, node->font_color, &caption);
}

// Paints its children itself instead of leaving them to paint_node: first the header of each tab,
// then the contents of the selected one. Children that are not tab items are not drawn.
void paint_tab_control(HDC dc, const Node* node, float s) {
    // Falls back in steps: the skin's frame, then the background tiles, then a flat framed
    // rectangle.
    if (!draw_skin_nine_slice(dc, &skin::tab_control_frame, &node->bounds) &&
        !tile_skin_background(dc, &node->bounds, node->scale)) {
        fill_framed_rect(dc, &node->bounds, grey(0x14), grey(0x34));
    }
    for (const auto& child : node->children) {
        if (child->kind != NodeKind::TabItem) continue;
        const Node* item = child.get();
        const bool selected = item->is_selected;
        if (!draw_skin_nine_slice(dc, selected ? &skin::tab_selected : &skin::tab_normal, &item->bounds)) {
            fill_framed_rect(dc, &item->bounds, grey(selected ? 0x28 : 0x1C), grey(selected ? 0x58 : 0x34));
        }
        const Rect caption{item->bounds.left + 8 * s, item->bounds.top + 4 * s, item->bounds.right - 8 * s,
                           item->bounds.bottom - 4 * s};
        // The selected tab replaces the item's font colour with a fixed light one, and captions
        // are centred here.
        draw_node_text(dc, item, item->text, selected ? 0xFFCEE9F8 : item->font_color, &caption, TextAlign::Center);
    }
    // A second pass, so that the selected page is drawn over the headers where they overlap.
    for (const auto& child : node->children) {
        if (child->kind != NodeKind::TabItem || !child->is_selected) continue;
        for (const auto& grandchild : child->children) paint_node(dc, grandchild.get());
    }
}

void paint_image_button(HDC dc, const Node* node, float s) {
    const float inset = node->image_margins * s;
    const Rect area{node->bounds.left + inset, node->bounds.top + inset, node->bounds.right - inset,
                    node->bounds.bottom - inset};
    // With no usable image for the current state, the button is just its caption.
    if (const Image* image = image_button_image(node)) draw_image_scaled(dc, image, &area);
    draw_node_text(dc, node, node->text, node->font_color, &node->bounds);
}

void paint_skinned_button(HDC dc, const Node* node, float s) {
    const SkinSlice* slice =
        node->captured ? &skin::button_pressed : node->hovered ? &skin::button_hovered : &skin::button_normal;
    if (!draw_skin_nine_slice(dc, slice, &node->bounds)) {
        fill_framed_rect(dc, &node->bounds, grey(node->hovered ? 0x3A : 0x2C), grey(node->captured ? 0x78 : 0x52));
    }
    const Rect& b = node->bounds;
    Rect text{b.left + 6 * s, b.top, b.right - 6 * s, b.bottom};
    if (node->list_image && is_valid(*node->list_image)) {
        const Image& image = *node->list_image;
        const float available = std::max(height_of(b) - 5 * s, 1.0f);
        // The smaller factor wins, which keeps the proportions and satisfies both limits. At s = 1
        // a button 29 high leaves 24 units; a 48 by 48 image gets min(0.5, 0.375) and is drawn 18
        // by 18.
        const float k = std::min(available / static_cast<float>(image.height), 18 * s / static_cast<float>(image.width));
        const float w = std::max(k * static_cast<float>(image.width), 1.0f);
        const float h = std::max(k * static_cast<float>(image.height), 1.0f);
        const float top = b.top + (height_of(b) - h) / 2;
        const Rect destination{b.left + 6 * s, top, b.left + 6 * s + w, top + h};
        draw_image_scaled(dc, &image, &destination);
        // The caption moves to 4 units after the image: in the same example it starts 6 + 18 + 4 =
        // 28 units from the left edge.
        text.left = b.left + 6 * s + w + 4 * s;
    }
    // A Button has its caption centred; for a SpeedButton no alignment is forced here.
    const std::optional<TextAlign> align =
        node->kind == NodeKind::Button ? std::optional<TextAlign>(TextAlign::Center) : std::nullopt;
    draw_node_text(dc, node, node->text, node->font_color, &text, align);
}

// The shapes of one playlist icon around (x, y) with the selected pen and brush.
void draw_playlist_icon(HDC dc, std::string_view name, float x, float y, float d) {
    // Coordinates are offsets from the icon's centre in units of d, so one set of numbers serves
    // each scale and the shifted shadow.
    auto line = [&](float x1, float y1, float x2, float y2) {
        MoveToEx(dc, round_px(x + x1 * d), round_px(y + y1 * d), nullptr);
        LineTo(dc, round_px(x + x2 * d), round_px(y + y2 * d));
    };
    auto triangle = [&](float x1, float y1, float x2, float y2, float x3, float y3) {
        const POINT points[3] = {{round_px(x + x1 * d), round_px(y + y1 * d)},
                                 {round_px(x + x2 * d), round_px(y + y2 * d)},
                                 {round_px(x + x3 * d), round_px(y + y3 * d)}};
        Polygon(dc, points, 3);
    };
    // A name that matches no branch draws nothing. Names accepted by is_playlist_icon_button need
    // a branch here, or their button stays without an icon.
    if (name == "PlaylistAdd") {
        line(-5.5f, 0, 5.5f, 0);
        line(0, -5.5f, 0, 5.5f);
    } else if (name == "PlaylistSave") {
        {
            // The selected brush has the icon's colour and would fill the whole rectangle, hiding
            // the lines inside it. The inner scope brings that brush back afterwards.
            const SelectedObject hollow(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, round_px(x - 6 * d), round_px(y - 6.5f * d), round_px(x + 6 * d), round_px(y + 6.5f * d));
        }
        line(-3.5f, -4, 2.5f, -4);
        line(-3.5f, 2, 3.5f, 2);
        line(-3.5f, 2, -3.5f, 6);
        line(3.5f, 2, 3.5f, 6);
    } else if (name == "PlaylistPrev") {
        triangle(-1, -6, -6, 0, -1, 6);
        triangle(5, -6, 0, 0, 5, 6);
    } else if (name == "PlaylistPlay") {
        triangle(-4, -7, 6, 0, -4, 7);
    } else if (name == "PlaylistNext") {
        triangle(-5, -6, 0, 0, -5, 6);
        triangle(1, -6, 6, 0, 1, 6);
    } else if (name == "PlaylistClear") {
        line(-5, -5, 5, 5);
        line(5, -5, -5, 5);
    } else if (name == "PlaylistRemove") {
        line(-6, -4.5f, 6, -4.5f);
        line(-2.5f, -6.5f, 2.5f, -6.5f);
        line(-4.5f, -2.5f, -3.5f, 6);
        line(4.5f, -2.5f, 3.5f, 6);
        line(-3.5f, 6, 3.5f, 6);
        line(-1.5f, -1.5f, -1.5f, 3.5f);
        line(1.5f, -1.5f, 1.5f, 3.5f);
    }
}

void paint_icon_button(HDC dc, const Node* node, float s) {
    // A disabled button never counts as active, whatever its hover and capture flags say.
    const bool active = node->enabled && (node->hovered || node->captured);
    const COLORREF icon = !node->enabled ? RGB(0x5B, 0x60, 0x64) : active ? RGB(0xFF, 0xFF, 0xFF) : RGB(0xE5, 0xE8, 0xEA);
    const Rect& b = node->bounds;
    if (active) {
        fill_round_rect_argb(dc, round_px(b.left + s), round_px(b.top + s), round_px(b.right - s), round_px(b.bottom - s),
                             round_px(5 * s), round_px(5 * s), node->captured ? 0xCC0756A6 : 0x9A164B78);
    }
    const int pen = std::max(round_px(1.6f * s), 1);
    // The shadow's pen is wider than the icon's by at least one pixel, so it shows around the
    // strokes: at s = 2 the widths are 5 and 3.
    const int shadow_pen = pen + std::max(round_px(s), 1);
    const COLORREF shadow = node->enabled ? RGB(0x0D, 0x10, 0x13) : RGB(0x28, 0x2B, 0x2E);
    const float cx = (b.left + b.right) / 2;
    const float cy = (b.top + b.bottom) / 2;
    {
        // The shadow goes first so that the icon covers it. The scope ends its selections before
        // the icon's own pen and brush are selected.
        const PenAndBrush shadow_tools(dc, shadow_pen, shadow);
        draw_playlist_icon(dc, node->name, cx + s, cy + 1.25f * s, s);
    }
    const PenAndBrush icon_tools(dc, pen, icon);
    draw_playlist_icon(dc, node->name, cx, cy, s);
}

void paint_check_or_radio(HDC dc, const Node* node, float s) {
    const Rect& b = node->bounds;
    const float size = 16 * s;
    // Centres the 16-unit box vertically: in a row 24 high at s = 1 it starts 4 down. In a row
    // lower than the box it stays at the top instead of moving above it.
    const float top = b.top + std::max((height_of(b) - size) / 2, 0.0f);
    const Rect box{b.left, top, b.left + size, top + size};
    const bool radio = node->kind == NodeKind::RadioButton;
    const bool checked = node->is_checked;
    // Hovering changes the picture just for a checked control; an unchecked one looks the same
    // either way.
    const Rect* region = radio ? (checked && node->hovered ? &skin::radio_checked_hovered
                                  : checked                ? &skin::radio_checked
                                                           : &skin::radio_unchecked)
                               : (checked && node->hovered ? &skin::check_checked_hovered
                                  : checked                ? &skin::check_checked
                                                           : &skin::check_unchecked);
    // The drawing below is the fallback for when the skin has no picture to give.
    if (!draw_skin_rect(dc, region, &box)) {
        const RECT t{static_cast<LONG>(box.left), static_cast<LONG>(box.top), static_cast<LONG>(box.right),
                     static_cast<LONG>(box.bottom)};
        if (radio) {
            {
                const GdiObject brush(CreateSolidBrush(grey(0x1A)));
                const GdiObject pen(CreatePen(PS_SOLID, 1, grey(0x60)));
                const SelectedObject brush_selected(dc, brush.get());
                const SelectedObject pen_selected(dc, pen.get());
                Ellipse(dc, t.left, t.top, t.right, t.bottom);
            }
            if (checked) {
                // An inset of 4 units on each side leaves a dot half as wide as the 16-unit
                // circle.
                const int inset = round_px(4 * s);
                const PenAndBrush dot(dc, 1, grey(0xDC));
                Ellipse(dc, t.left + inset, t.top + inset, t.right - inset, t.bottom - inset);
            }
        } else {
            fill_framed_rect(dc, &box, grey(0x1A), grey(0x60));
            if (checked) {
                const GdiObject pen(CreatePen(PS_SOLID, std::max(round_px(2 * s), 1), grey(0xDC)));
                const SelectedObject pen_selected(dc, pen.get());
                // The tick has two strokes. At s = 1 it runs, relative to the box, from (3, 8) to
                // (7, 13) and on to (13, 3).
                MoveToEx(dc, t.left + round_px(3 * s), t.top + round_px(8 * s), nullptr);
                LineTo(dc, t.left + round_px(7 * s), t.bottom - round_px(3 * s));
                LineTo(dc, t.right - round_px(3 * s), t.top + round_px(3 * s));
            }
        }
    }
    // The caption starts 22 units in: 16 for the box and a gap of 6.
    const Rect caption{b.left + 22 * s, b.top, b.right, b.bottom};
    draw_node_text(dc, node, node->text, node->font_color, &caption);
}

// Chooses one fill per node. The four names are tested first and so override any bitmap or colour
// the node has, and a usable bitmap overrides the colour.
void fill_step(HDC dc, const Node* node, float s) {
    const std::string& name = node->name;
    if (name == "OSDVolumeV") {
        paint_volume_level(dc, node);
    } else if (name == "OSDVolume") {
        paint_volume_outline(dc, node);
    } else if (name == "PanelList") {
        paint_list_panel(dc, node, s, 0);
    } else if (name == "PlaylistToolbar") {
        paint_list_panel(dc, node, s, 1);
    } else if (node->fill_bitmap && is_valid(node->bitmaps[kFillBitmap])) {
        draw_image_scaled(dc, &node->bitmaps[kFillBitmap], &node->bounds);
    } else if (node->has_fill_color && !node->fill_none) {
        if (node->kind == NodeKind::CalloutRectangle) {
            paint_callout(dc, node, s);
        } else {
            colour_fill(dc, node, s);
        }
    }
}

// Draws what is specific to a kind on top of the fill made by fill_step. Kinds not listed have
// just their fill and their children.
void paint_own_kind(HDC dc, const Node* node, float s) {
    switch (node->kind) {
    case NodeKind::Label:
    case NodeKind::Text: draw_node_text(dc, node, node->text, node->font_color, &node->bounds); break;
    // The edit painter keeps the caret and scroll state in its node.
    case NodeKind::Edit: paint_edit(dc, const_cast<Node*>(node)); break;
    case NodeKind::ComboBox: paint_combo_box(dc, node); break;
    case NodeKind::CheckBox:
    case NodeKind::RadioButton: paint_check_or_radio(dc, node, s); break;
    case NodeKind::TrackBar: paint_track_bar(dc, node); break;
    case NodeKind::ColorPanel: paint_color_panel(dc, node); break;
    case NodeKind::ProgressBar: paint_progress_bar(dc, node); break;
    case NodeKind::SpinBox: paint_spin_box(dc, node); break;
    case NodeKind::StringGrid: paint_string_grid(dc, node); break;
    default: break;
    }
}

}  // namespace

// Interpolates between five stops: nothing at the edges, 2 at 15% and 85%, and 20 in the middle.
// For w = 101, column 25 has t = 0.25, which is 2 + 18 * 0.286, rounded to 7.
int sheen_level(int i, int w) {
    static constexpr float kStops[5] = {0, 0.15f, 0.5f, 0.85f, 1};
    static constexpr float kLevels[5] = {0, 2, 20, 2, 0};
    // A width of one would divide by zero; it is treated as the centre of the form and gets the
    // full level.
    const float t = w < 2 ? 0.5f : static_cast<float>(i) / static_cast<float>(w - 1);
    const int a = t <= 0.15f ? 0 : t <= 0.5f ? 1 : t <= 0.85f ? 2 : 3;
    // The clamp makes columns outside the form yield 0, the level of the nearest edge.
    const float f = std::clamp((t - kStops[a]) / (kStops[a + 1] - kStops[a]), 0.0f, 1.0f);
    return round_px(kLevels[a] + (kLevels[a + 1] - kLevels[a]) * f);
}

// Each state has a list of slots from the closest match to the plain one, and the first valid
// bitmap wins. The result points into the node, so it lasts no longer than the node's bitmaps do.
const Image* image_button_image(const Node* node) {
    if (!node) return nullptr;
    static constexpr ImageSlot kDisabled[] = {kImageDisabled, kImageUp};
    static constexpr ImageSlot kHoveredPressed2[] = {kImageDown2Over, kImageDownOver, kImageOver,
                                                     kImageDown2,     kImageDown,     kImageUp};
    static constexpr ImageSlot kHoveredPressed[] = {kImageDownOver, kImageOver, kImageDown, kImageUp};
    static constexpr ImageSlot kHovered[] = {kImageOver, kImageUp};
    static constexpr ImageSlot kPressed2[] = {kImageDown2, kImageDown, kImageUp};
    static constexpr ImageSlot kPressed[] = {kImageDown, kImageUp};
    static constexpr ImageSlot kUp[] = {kImageUp};
    auto first_valid = [node](const auto& slots) -> const Image* {
        for (const ImageSlot slot : slots) {
            if (is_valid(node->bitmaps[slot])) return &node->bitmaps[slot];
        }
        return nullptr;
    };
    // The tests go from specific to general, so their order matters. Disabled comes before
    // everything else, and is_pressed2 counts just together with is_pressed.
    if (!node->enabled) return first_valid(kDisabled);
    if (node->hovered && node->is_pressed && node->is_pressed2) return first_valid(kHoveredPressed2);
    if (node->hovered && node->is_pressed) return first_valid(kHoveredPressed);
    if (node->hovered) return first_valid(kHovered);
    if (node->is_pressed && node->is_pressed2) return first_valid(kPressed2);
    if (node->is_pressed) return first_valid(kPressed);
    return first_valid(kUp);
}

// Fills the slice from fraction a to b of a triangle that starts as a point at the middle of the
// left edge and opens to full height on the right. In a rectangle 100 by 40, fraction 0.5 lies at
// x = 50 between y = 10 and y = 30.
void fill_volume_wedge(HDC dc, const Rect& rect, float a, float b, uint32_t argb) {
    a = std::clamp(a, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    if (!(b > a)) return;
    const float width = width_of(rect);
    const float cy = (rect.top + rect.bottom) / 2;
    const POINT points[4] = {{round_px(rect.left + a * width), round_px(cy - a * (cy - rect.top))},
                             {round_px(rect.left + b * width), round_px(cy - b * (cy - rect.top))},
                             {round_px(rect.left + b * width), round_px(cy + b * (rect.bottom - cy))},
                             {round_px(rect.left + a * width), round_px(cy + a * (rect.bottom - cy))}};
    fill_polygon_argb(dc, points, 4, argb);
}

// The match is exact and case-sensitive. It decides whether paint_node draws a flat icon button or
// a skinned one.
bool is_playlist_icon_button(const std::string& name) {
    static constexpr std::string_view kNames[] = {"PlaylistAdd",  "PlaylistSave",  "PlaylistPrev",  "PlaylistPlay",
                                                  "PlaylistNext", "PlaylistClear", "PlaylistRemove"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Draws a node and then its children in list order, so a child covers its parent and later
// siblings cover earlier ones. An invisible node hides its whole subtree.
void paint_node(HDC dc, const Node* node) {
    if (!node || !node->visible) return;
    const float s = scale_unit(node);
    switch (node->kind) {
    // Returns instead of breaking, because the tab control has already painted the children that
    // should show; the loop at the end would draw them again.
    case NodeKind::TabControl: paint_tab_control(dc, node, s); return;
    case NodeKind::QXFMXButton: paint_image_button(dc, node, s); break;
    case NodeKind::Button:
    case NodeKind::SpeedButton:
        if (is_playlist_icon_button(node->name)) {
            paint_icon_button(dc, node, s);
        } else {
            paint_skinned_button(dc, node, s);
        }
        break;
    default:
        // The group box draws its frame and caption before the common fill step, so a fill set on
        // the node lies over them.
        if (node->kind == NodeKind::GroupBox) paint_group_box(dc, node, s);
        fill_step(dc, node, s);
        paint_own_kind(dc, node, s);
        break;
    }
    for (const auto& child : node->children) paint_node(dc, child.get());
}

}  // namespace detail

namespace {

// The scene, its form background left out when the caller drew it.
void paint_scene_over(Scene* scene, HDC dc, bool background_drawn) {
    // A scene without a root draws nothing at all, not even a form's background.
    if (!scene || !scene->root) return;
    try {
        const detail::Node* root = scene->root.get();
        const Rect& bounds = root->bounds;
        if (scene->is_form && !background_drawn) detail::paint_form_background(dc, bounds, scene->scale);
        detail::paint_node(dc, root);
        // The frame comes last, so nodes that reach the form's edge cannot cover it.
        if (scene->is_form) detail::paint_form_frame(dc, bounds, scene->scale);
    } catch (...) {
        // Painting threads must not see an exception; the rest is left out.
    }
}

}  // namespace

// Nothing is cleared first: for a scene that is not a form, areas without nodes keep what dc
// already held.
void paint_scene(Scene* scene, HDC dc) { paint_scene_over(scene, dc, false); }

namespace {

// Plain GDI drawing leaves alpha 0; such pixels are opaque. Vectorised as
// the sheen's row is.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
void copy_pixels_made_opaque(const uint32_t* __restrict bits, uint8_t* __restrict out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixel = bits[i];
        // 0x00112233 becomes 0xFF112233, while 0 stays 0 and remains transparent. Pixels that
        // already have some alpha pass through unchanged.
        const bool plain = (pixel >> 24) == 0 && (pixel & 0xFFFFFF) != 0;
        pixel |= plain ? 0xFF000000u : 0u;
        // The output is a byte buffer, and memcpy writes the pixel without assuming any alignment
        // or type for it.
        std::memcpy(out + i * 4, &pixel, 4);
    }
}

// The pixel surfaces of this thread's last few renders, by size, so that a
// panel rendered again reuses its DIB; the most recent first. Owned by the
// thread (GDI objects are not shared between painting threads).
constexpr size_t kKeptSurfaces = 4;
constexpr uint64_t kLargestKeptSurfaceBytes = 16u << 20;

// Returns a surface owned by this thread's list, valid until the next call on the same thread. It
// still holds the pixels and DC state of its last use, which the caller has to reset.
const detail::DibSurface* kept_surface(int width, int height) {
    thread_local std::vector<std::unique_ptr<detail::DibSurface>> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if ((*it)->width() == width && (*it)->height() == height) {
            // Moves the match to the front and keeps the order of the rest: A, B, C with a match
            // on C becomes C, A, B.
            std::rotate(kept.begin(), it, it + 1);
            return kept.front().get();
        }
    }
    try {
        // The new surface is created before anything is dropped, so a failure reported by ok()
        // leaves the kept ones as they were.
        auto surface = std::make_unique<detail::DibSurface>(nullptr, width, height);
        if (!surface->ok()) return nullptr;
        // A surface too large to keep lives until a render of another size.
        std::erase_if(kept, [](const auto& old) {
            return uint64_t{static_cast<uint32_t>(old->width())} * static_cast<uint32_t>(old->height()) * 4 >
                   kLargestKeptSurfaceBytes;
        });
        // The list is ordered by last use, so its last entry is the one unused for longest.
        if (kept.size() == kKeptSurfaces) kept.pop_back();
        kept.insert(kept.begin(), std::move(surface));
        return kept.front().get();
    } catch (const std::bad_alloc&) {
        // When memory runs out, the kept surfaces are released as well, which gives later work a
        // better chance.
        kept.clear();
        return nullptr;
    }
}

}  // namespace

// Renders the region of the scene that starts at (x, y) into rows of 4-byte pixels. When it
// cannot, the pixels are left empty and the stride is 0, which is how a caller tells failure.
void render_scene_to_pixels(Scene* scene, int x, int y, uint32_t width, uint32_t height,
                            std::vector<uint8_t>* pixels, int32_t* stride) {
    if (!pixels || !stride) return;
    *stride = 0;
    // A row of more than INT32_MAX bytes cannot be reported by the stride.
    if (!scene || !scene->root || width == 0 || height == 0 ||
        width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max() / 4) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        pixels->clear();
        return;
    }
    // The checks above make both casts to int exact.
    const detail::DibSurface* kept = kept_surface(static_cast<int>(width), static_cast<int>(height));
    if (!kept) {
        pixels->clear();
        return;
    }
    const detail::DibSurface& surface = *kept;
    const size_t count = static_cast<size_t>(width) * height;
    // Every call starts from a cleared surface and a fresh DC state; a form
    // whose opaque background covers the region needs no clearing.
    GdiFlush();
    // The surface is used again by later renders, so the origin set below, and whatever painting
    // leaves selected, has to be undone at the end.
    const int saved = SaveDC(surface.dc());
    // Excludes the lowest int, whose negation two lines down would overflow.
    const int left = static_cast<int>(std::clamp<int64_t>(x, -INT32_MAX, INT32_MAX));
    const int top = static_cast<int>(std::clamp<int64_t>(y, -INT32_MAX, INT32_MAX));
    // Shifts the drawing so that scene point (left, top) lands on the surface's first pixel; the
    // nodes keep their own coordinates.
    SetViewportOrgEx(surface.dc(), -left, -top, nullptr);
    // Has to follow the change of origin, because the background is drawn at the root's bounds in
    // scene coordinates.
    const bool covered = scene->is_form && detail::cover_with_form_background(surface.dc(), scene->root->bounds,
                                                                              scene->scale, left, top, width, height);
    // Otherwise the last render's pixels would show wherever this scene draws nothing. Zeroed
    // pixels also let the final copy tell untouched areas from plain GDI drawing.
    if (!covered) {
        GdiFlush();
        std::memset(surface.pixels(), 0, count * 4);
    }
    // Passing `covered` keeps the background from being painted a second time over the copy.
    paint_scene_over(scene, surface.dc(), covered);
    // The pixels are read straight from memory below, so the queued drawing must be finished by
    // now.
    GdiFlush();
    // SaveDC returns 0 on failure, and then there is no saved state to go back to.
    if (saved != 0) RestoreDC(surface.dc(), saved);
    // Every byte is overwritten below: a buffer of the same size is kept as
    // it is rather than cleared and zero-filled again.
    try {
        pixels->resize(count * 4);
    } catch (const std::bad_alloc&) {
        // The stride was set to 0 at the start, so this exit reports failure like the earlier
        // ones.
        pixels->clear();
        return;
    }
    copy_pixels_made_opaque(surface.pixels(), pixels->data(), count);
    *stride = static_cast<int32_t>(width * 4);
}

}  // namespace ui::fmx::windows
