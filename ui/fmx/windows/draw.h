#pragma once

// Drawing primitives shared by every painter: scaled images, ARGB shapes
// with per-pixel alpha, node opacity and the plain framed rectangle of the
// fallbacks. Every function selects back whatever it selected into the HDC
// it is given and keeps no GDI object beyond the call. Any painting thread.

#include "ui/fmx/image.h"
#include "ui/fmx/scene.h"

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>

namespace ui::fmx::windows::detail {

using ui::fmx::detail::Node;

// Float pixels to a device pixel: nearest, halves away from zero. Values
// beyond what GDI can address, and NaN, are clamped first.
int round_px(float value);
int round_px(double value);

// The scale unit of a node: its scale when above 0, else 1.
float scale_unit(const Node* node);

inline float width_of(const Rect& rect) { return rect.right - rect.left; }
inline float height_of(const Rect& rect) { return rect.bottom - rect.top; }
constexpr COLORREF grey(int level) { return RGB(level, level, level); }

// The header of a top-down 32-bit DIB of width x height.
BITMAPINFO top_down_bitmap_info(int width, int height);

// A solid GDI rectangle, right and bottom exclusive.
void fill_solid(HDC dc, int left, int top, int right, int bottom, COLORREF colour);

// A GDI object deleted on destruction.
class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object = nullptr) : object_(object) {}
    ~GdiObject() {
        if (object_) DeleteObject(object_);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    HGDIOBJ get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    HGDIOBJ object_;
};

// Selects an object into a DC and selects the previous one back on
// destruction. A null object selects nothing.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (previous_) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    bool ok() const { return previous_ != nullptr; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A memory DC with a top-down 32-bit DIB section selected, cleared to 0.
// Sizes come from form data: the byte count is computed in 64 bits and a
// surface above 2 GiB, or one GDI cannot make, is simply not ok().
class DibSurface {
public:
    DibSurface(HDC compatible, int width, int height);
    ~DibSurface();
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    bool ok() const { return bits_ != nullptr; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // width x height pixels, 0xAARRGGBB in memory order B, G, R, A.
    uint32_t* pixels() const { return bits_; }

    // Source-over onto `target` at (x, y), 1:1, with per-pixel alpha.
    bool blend_to(HDC target, int x, int y) const;

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// A cached image bitmap selected into a memory DC for blending from it.
// GDI lets one bitmap be selected into one DC at a time, and the atlases and
// image bitmaps are drawn from several painting threads, so the selection
// holds a lock for its bitmap for as long as it lives. A `lasting` bitmap
// (one that lives until the process ends, like the skin atlases) stays
// selected into one memory DC kept for it, which spares making a DC per draw.
class SharedBitmapSource {
public:
    SharedBitmapSource(HDC compatible, HBITMAP bitmap, bool lasting = false);
    ~SharedBitmapSource();
    SharedBitmapSource(const SharedBitmapSource&) = delete;
    SharedBitmapSource& operator=(const SharedBitmapSource&) = delete;

    bool ok() const { return dc_ != nullptr && (lasting_ || previous_ != nullptr); }
    HDC dc() const { return dc_; }
    // AlphaBlend source-over, constant alpha 255, per-pixel alpha.
    bool blend(HDC target, int x, int y, int width, int height, int source_x, int source_y, int source_width,
               int source_height) const;

private:
    std::unique_lock<std::mutex> lock_;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    bool lasting_ = false;
};

// The pixels of a DibSurface's bitmap selected into `dc` that a drawing of
// the logical rectangle `area` reaches: set when the DC maps logical to
// device pixels 1:1 and clips to at most one rectangle, so the drawing can
// be done in memory; `rect` (device pixels, within the bitmap and the clip)
// may be empty.
struct DibPixels {
    uint8_t* bits = nullptr;
    size_t stride = 0;
    int bitmap_height = 0;
    RECT rect{};
    POINT logical_to_device{};  // added to logical coordinates
    uint8_t* row(int y) const { return bits + static_cast<size_t>(y) * stride; }
};
std::optional<DibPixels> dib_pixels(HDC dc, const RECT& area);

// A whole image onto the destination, resampled with the imaging
// component's Fant scaler when the sizes differ, stretched by AlphaBlend
// when resampling fails.
void draw_image_scaled(HDC dc, const Image* image, const Rect* destination);

// The rectangle (rounded ellipse corners of 2 x radius_x by 2 x radius_y)
// filled with `argb` used directly as a premultiplied pixel.
void fill_round_rect_argb(HDC dc, int left, int top, int right, int bottom, int radius_x, int radius_y, uint32_t argb);

// A triangle or quadrilateral (count 3 or 4) filled like the rounded fill.
void fill_polygon_argb(HDC dc, const POINT* points, int count, uint32_t argb);

// Colour at a node opacity: unchanged at 0.999 or more, 0 at 0 or less (and
// for NaN), otherwise each channel times the opacity, truncated.
uint32_t apply_opacity(uint32_t argb, float opacity);

// GDI's Rectangle over the rounded rectangle with a solid fill and a
// one-pixel border.
void fill_framed_rect(HDC dc, const Rect* rect, COLORREF fill, COLORREF border);

}  // namespace ui::fmx::windows::detail
