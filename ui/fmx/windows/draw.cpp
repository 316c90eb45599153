#include "ui/fmx/windows/draw.h"

#include "ui/fmx/windows/windows_services.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

namespace ui::fmx::windows::detail {

namespace {

using Microsoft::WRL::ComPtr;

// GDI coordinates stay far below this; anything larger is a broken value.
constexpr double kPixelLimit = 1 << 27;
// Largest DIB section any primitive makes.
constexpr uint64_t kMaxSurfaceBytes = std::numeric_limits<int32_t>::max();

// Locks for selecting shared bitmaps, one picked by the bitmap's handle.
std::mutex& shared_bitmap_lock(HBITMAP bitmap) {
    static std::array<std::mutex, 16> locks;
    return locks[std::hash<const void*>{}(bitmap) % locks.size()];
}

// A memory DC that keeps a lasting bitmap selected, and the lock for using it.
struct LastingSource {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    std::mutex mutex;
};

// The memory DC of a lasting bitmap, made on first use when `make` is set;
// null when there is none. Such bitmaps are never deleted, so neither are
// these DCs.
LastingSource* lasting_source(HBITMAP bitmap, bool make) {
    static std::mutex registry_mutex;
    static std::array<LastingSource, 8> sources;
    std::lock_guard lock(registry_mutex);
    for (LastingSource& source : sources) {
        if (source.bitmap == bitmap) return &source;
        if (source.bitmap) continue;
        if (!make) return nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) return nullptr;
        if (!SelectObject(dc, bitmap)) {
            DeleteDC(dc);
            return nullptr;
        }
        source.dc = dc;
        source.bitmap = bitmap;
        return &source;
    }
    return nullptr;
}

constexpr BLENDFUNCTION kSourceOver{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// Every pixel GDI painted white in the mask becomes `argb`.
void colour_mask(const DibSurface& surface, uint32_t argb) {
    uint32_t* pixel = surface.pixels();
    const size_t count = static_cast<size_t>(surface.width()) * static_cast<size_t>(surface.height());
    for (size_t i = 0; i < count; ++i) {
        pixel[i] = (pixel[i] & 0x00FFFFFFu) != 0 ? argb : 0;
    }
}

// Source-over of one premultiplied colour, channel by channel: out[c][v] is
// channel c (B, G, R, A) of a target pixel whose channel c was v. Read back
// from the platform's own blend of the colour, kept for the last few
// colours (shared, so that a painting thread keeps its table while another
// replaces it); null when its channels did not blend independently or the
// table could not be made. Any painting thread; a lock of its own, taken alone.
using ColourBlendTable = std::array<std::array<uint8_t, 256>, 4>;

std::shared_ptr<const ColourBlendTable> read_colour_blend_table(uint32_t argb) {
    // Row 0 holds every value in every channel; row 1 mixes them to check
    // that each channel's result depends on that channel alone.
    auto mixed = [](uint32_t v) {
        return v | (((v * 7 + 3) & 0xFF) << 8) | (((v * 13 + 5) & 0xFF) << 16) | (((v * 29 + 11) & 0xFF) << 24);
    };
    const DibSurface target(nullptr, 256, 2);
    const DibSurface source(nullptr, 1, 1);
    if (!target.ok() || !source.ok()) return nullptr;
    for (uint32_t v = 0; v < 256; ++v) {
        target.pixels()[v] = v * 0x01010101u;
        target.pixels()[256 + v] = mixed(v);
    }
    source.pixels()[0] = argb;
    GdiFlush();
    if (!AlphaBlend(target.dc(), 0, 0, 256, 2, source.dc(), 0, 0, 1, 1, kSourceOver)) return nullptr;
    GdiFlush();
    auto table = std::make_shared<ColourBlendTable>();
    for (uint32_t v = 0; v < 256; ++v) {
        for (int c = 0; c < 4; ++c) (*table)[c][v] = static_cast<uint8_t>(target.pixels()[v] >> (8 * c));
    }
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t in = mixed(v);
        const uint32_t out = target.pixels()[256 + v];
        for (int c = 0; c < 4; ++c) {
            if ((*table)[c][(in >> (8 * c)) & 0xFF] != ((out >> (8 * c)) & 0xFF)) return nullptr;
        }
    }
    return table;
}

std::shared_ptr<const ColourBlendTable> colour_blend_table(uint32_t argb) {
    struct Entry {
        uint32_t argb;
        std::shared_ptr<const ColourBlendTable> table;
    };
    static std::mutex mutex;
    static std::vector<Entry> recent;  // most recently used first
    constexpr size_t kKept = 16;
    const std::lock_guard lock(mutex);
    for (auto entry = recent.begin(); entry != recent.end(); ++entry) {
        if (entry->argb == argb) {
            std::rotate(recent.begin(), entry, entry + 1);
            return recent.front().table;
        }
    }
    try {
        std::shared_ptr<const ColourBlendTable> table = read_colour_blend_table(argb);
        if (recent.size() >= kKept) recent.pop_back();
        recent.insert(recent.begin(), Entry{argb, table});
        return table;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The colour blended over the rectangle straight in the target's pixels;
// false when the platform must draw it.
bool blend_colour_in_place(HDC dc, int left, int top, int right, int bottom, uint32_t argb) {
    const std::optional<DibPixels> target = dib_pixels(dc, RECT{left, top, right, bottom});
    if (!target) return false;
    if (IsRectEmpty(&target->rect)) return true;
    const std::shared_ptr<const ColourBlendTable> table = colour_blend_table(argb);
    if (!table) return false;
    GdiFlush();
    const auto& [blue, green, red, alpha] = *table;
    for (int y = target->rect.top; y < target->rect.bottom; ++y) {
        uint8_t* pixel = target->row(y) + static_cast<size_t>(target->rect.left) * 4;
        uint8_t* const end = pixel + static_cast<size_t>(target->rect.right - target->rect.left) * 4;
        for (; pixel != end; pixel += 4) {
            pixel[0] = blue[pixel[0]];
            pixel[1] = green[pixel[1]];
            pixel[2] = red[pixel[2]];
            pixel[3] = alpha[pixel[3]];
        }
    }
    return true;
}

// The bitmaps of the live surfaces, all top-down. The platform reports a
// DIB section's height without its sign, so only these have a row order
// known for drawing in memory. Any thread; its lock is taken last, inside
// the other locks that make surfaces.
class TopDownBitmaps {
public:
    void add(HBITMAP bitmap) {
        const std::lock_guard lock(mutex_);
        try {
            bitmaps_.insert(bitmap);
        } catch (const std::bad_alloc&) {
            // Not known: drawings into it go through the platform.
        }
    }
    void remove(HBITMAP bitmap) {
        const std::lock_guard lock(mutex_);
        bitmaps_.erase(bitmap);
    }
    bool contains(HBITMAP bitmap) {
        const std::lock_guard lock(mutex_);
        return bitmaps_.count(bitmap) != 0;
    }

private:
    std::mutex mutex_;
    std::unordered_set<HBITMAP> bitmaps_;
};

TopDownBitmaps& top_down_bitmaps() {
    static TopDownBitmaps bitmaps;
    return bitmaps;
}

bool blend_whole(HDC dc, HBITMAP bitmap, const Image& image, int x, int y, int width, int height) {
    const SharedBitmapSource source(dc, bitmap);
    return source.ok() && source.blend(dc, x, y, width, height, 0, 0, image.width, image.height);
}

// Fant resampling into a DIB section blended 1:1; false when any step fails.
bool draw_resampled(HDC dc, const Image& image, int x, int y, int width, int height) {
    IWICImagingFactory* factory = imaging_factory();
    if (!factory) return false;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
    if (bytes > kMaxSurfaceBytes) return false;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<IWICBitmapScaler> scaler;
    const uint64_t source_bytes = static_cast<uint64_t>(image.stride) * static_cast<uint64_t>(image.height);
    if (source_bytes > std::numeric_limits<UINT>::max()) return false;
    if (FAILED(factory->CreateBitmapFromMemory(static_cast<UINT>(image.width), static_cast<UINT>(image.height),
                                               GUID_WICPixelFormat32bppPBGRA, static_cast<UINT>(image.stride),
                                               static_cast<UINT>(source_bytes),
                                               const_cast<BYTE*>(image.pixels.data()), &bitmap)) ||
        FAILED(factory->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(bitmap.Get(), static_cast<UINT>(width), static_cast<UINT>(height),
                                  WICBitmapInterpolationModeFant))) {
        return false;
    }
    const DibSurface surface(dc, width, height);
    if (!surface.ok()) return false;
    if (FAILED(scaler->CopyPixels(nullptr, static_cast<UINT>(width) * 4, static_cast<UINT>(bytes),
                                  reinterpret_cast<BYTE*>(surface.pixels())))) {
        return false;
    }
    return surface.blend_to(dc, x, y);
}

}  // namespace

std::optional<DibPixels> dib_pixels(HDC dc, const RECT& area) {
    if (!dc) return std::nullopt;
    DIBSECTION dib{};
    const auto bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    if (!bitmap || !top_down_bitmaps().contains(bitmap) || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib ||
        dib.dsBm.bmBits == nullptr ||
        dib.dsBm.bmBitsPixel != 32 || dib.dsBmih.biCompression != BI_RGB || GetMapMode(dc) != MM_TEXT ||
        GetGraphicsMode(dc) != GM_COMPATIBLE) {
        return std::nullopt;
    }
    DibPixels out;
    out.bits = static_cast<uint8_t*>(dib.dsBm.bmBits);
    out.stride = static_cast<size_t>(dib.dsBm.bmWidthBytes);
    out.bitmap_height = std::abs(dib.dsBm.bmHeight);
    RECT clip{};
    const int clip_kind = GetClipBox(dc, &clip);
    if (clip_kind == NULLREGION) return out;
    if (clip_kind != SIMPLEREGION) return std::nullopt;
    POINT viewport{}, window{};
    if (!GetViewportOrgEx(dc, &viewport) || !GetWindowOrgEx(dc, &window)) return std::nullopt;
    // Logical to device: no scaling in MM_TEXT.
    out.logical_to_device = {viewport.x - window.x, viewport.y - window.y};
    RECT drawn{};
    if (!IntersectRect(&drawn, &area, &clip)) return out;
    OffsetRect(&drawn, out.logical_to_device.x, out.logical_to_device.y);
    const RECT bitmap_rect{0, 0, dib.dsBm.bmWidth, out.bitmap_height};
    if (!IntersectRect(&out.rect, &drawn, &bitmap_rect)) out.rect = RECT{};
    return out;
}

int round_px(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::lround(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

int round_px(float value) { return round_px(static_cast<double>(value)); }

float scale_unit(const Node* node) { return node && node->scale > 0 ? node->scale : 1.0f; }

BITMAPINFO top_down_bitmap_info(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

void fill_solid(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    const GdiObject brush(CreateSolidBrush(colour));
    if (!brush) return;
    const RECT rect{left, top, right, bottom};
    FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

DibSurface::DibSurface(HDC compatible, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
    if (bytes > kMaxSurfaceBytes) return;
    dc_ = CreateCompatibleDC(compatible);
    if (!dc_) return;
    const BITMAPINFO info = top_down_bitmap_info(width, height);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) return;
    previous_ = SelectObject(dc_, bitmap_);
    if (!previous_) return;
    std::memset(bits, 0, static_cast<size_t>(bytes));
    bits_ = static_cast<uint32_t*>(bits);
    width_ = width;
    height_ = height;
    top_down_bitmaps().add(bitmap_);
}

DibSurface::~DibSurface() {
    if (previous_) SelectObject(dc_, previous_);
    if (bits_) top_down_bitmaps().remove(bitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
}

bool DibSurface::blend_to(HDC target, int x, int y) const {
    if (!ok() || !target) return false;
    GdiFlush();
    return AlphaBlend(target, x, y, width_, height_, dc_, 0, 0, width_, height_, kSourceOver) != FALSE;
}

SharedBitmapSource::SharedBitmapSource(HDC compatible, HBITMAP bitmap, bool lasting) {
    if (!bitmap) return;
    // A lasting bitmap stays selected into its own DC, so every use of it
    // goes through that DC.
    if (LastingSource* source = lasting_source(bitmap, lasting)) {
        lock_ = std::unique_lock(source->mutex);
        dc_ = source->dc;
        lasting_ = true;
        return;
    }
    dc_ = CreateCompatibleDC(compatible);
    if (!dc_) return;
    lock_ = std::unique_lock(shared_bitmap_lock(bitmap));
    previous_ = SelectObject(dc_, bitmap);
}

SharedBitmapSource::~SharedBitmapSource() {
    if (lasting_) return;
    if (previous_) SelectObject(dc_, previous_);
    if (dc_) DeleteDC(dc_);
}

bool SharedBitmapSource::blend(HDC target, int x, int y, int width, int height, int source_x, int source_y,
                               int source_width, int source_height) const {
    if (!ok()) return false;
    return AlphaBlend(target, x, y, width, height, dc_, source_x, source_y, source_width, source_height,
                      kSourceOver) != FALSE;
}

void draw_image_scaled(HDC dc, const Image* image, const Rect* destination) {
    if (!dc || !image || !destination || !is_valid(*image)) return;
    const int x = round_px(destination->left);
    const int y = round_px(destination->top);
    const int width = std::max(round_px(destination->right - destination->left), 1);
    const int height = std::max(round_px(destination->bottom - destination->top), 1);
    HBITMAP bitmap = get_image_bitmap(*image);
    if (width == image->width && height == image->height) {
        if (bitmap) blend_whole(dc, bitmap, *image, x, y, width, height);
        return;
    }
    bool drawn = false;
    try {
        drawn = draw_resampled(dc, *image, x, y, width, height);
    } catch (...) {
        drawn = false;
    }
    if (!drawn && bitmap) blend_whole(dc, bitmap, *image, x, y, width, height);
}

void fill_round_rect_argb(HDC dc, int left, int top, int right, int bottom, int radius_x, int radius_y,
                          uint32_t argb) {
    if (!dc || argb < 0x01000000u) return;
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 2 ||
        height > std::numeric_limits<int>::max() / 2) {
        return;
    }
    if (radius_x <= 0 && radius_y <= 0) {
        // Square corners cover every pixel: one pixel of the colour stretched
        // over the rectangle blends the same as a whole surface of it, and
        // the blend in place the same as that.
        if (blend_colour_in_place(dc, left, top, right, bottom, argb)) return;
        const DibSurface pixel(dc, 1, 1);
        if (!pixel.ok()) return;
        pixel.pixels()[0] = argb;
        GdiFlush();
        AlphaBlend(dc, left, top, static_cast<int>(width), static_cast<int>(height), pixel.dc(), 0, 0, 1, 1,
                   kSourceOver);
        return;
    }
    const DibSurface surface(dc, static_cast<int>(width), static_cast<int>(height));
    if (!surface.ok()) return;
    {
        const SelectedObject pen(surface.dc(), GetStockObject(NULL_PEN));
        const SelectedObject brush(surface.dc(), GetStockObject(WHITE_BRUSH));
        // Without an outline GDI leaves the right and bottom pixel rows out,
        // so the shape reaches one pixel past the bitmap.
        const int ellipse_x = static_cast<int>(std::min<int64_t>(int64_t{std::max(radius_x, 0)} * 2, 1 << 28));
        const int ellipse_y = static_cast<int>(std::min<int64_t>(int64_t{std::max(radius_y, 0)} * 2, 1 << 28));
        RoundRect(surface.dc(), 0, 0, static_cast<int>(width) + 1, static_cast<int>(height) + 1, ellipse_x,
                  ellipse_y);
        GdiFlush();
    }
    colour_mask(surface, argb);
    surface.blend_to(dc, left, top);
}

void fill_polygon_argb(HDC dc, const POINT* points, int count, uint32_t argb) {
    if (!dc || !points || (count != 3 && count != 4) || argb < 0x01000000u) return;
    int64_t min_x = points[0].x;
    int64_t min_y = points[0].y;
    int64_t max_x = points[0].x;
    int64_t max_y = points[0].y;
    for (int i = 1; i < count; ++i) {
        min_x = std::min<int64_t>(min_x, points[i].x);
        min_y = std::min<int64_t>(min_y, points[i].y);
        max_x = std::max<int64_t>(max_x, points[i].x);
        max_y = std::max<int64_t>(max_y, points[i].y);
    }
    const int64_t width = max_x - min_x + 1;
    const int64_t height = max_y - min_y + 1;
    if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max()) return;
    const DibSurface surface(dc, static_cast<int>(width), static_cast<int>(height));
    if (!surface.ok()) return;
    {
        POINT moved[4];
        for (int i = 0; i < count; ++i) {
            moved[i] = {static_cast<LONG>(points[i].x - min_x), static_cast<LONG>(points[i].y - min_y)};
        }
        const SelectedObject pen(surface.dc(), GetStockObject(NULL_PEN));
        const SelectedObject brush(surface.dc(), GetStockObject(WHITE_BRUSH));
        Polygon(surface.dc(), moved, count);
        GdiFlush();
    }
    colour_mask(surface, argb);
    surface.blend_to(dc, static_cast<int>(min_x), static_cast<int>(min_y));
}

uint32_t apply_opacity(uint32_t argb, float opacity) {
    if (opacity >= 0.999f) return argb;
    if (!(opacity > 0)) return 0;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto channel = static_cast<uint32_t>(static_cast<float>((argb >> shift) & 0xFF) * opacity);
        result |= std::min<uint32_t>(channel, 0xFF) << shift;
    }
    return result;
}

void fill_framed_rect(HDC dc, const Rect* rect, COLORREF fill, COLORREF border) {
    if (!dc || !rect) return;
    const GdiObject brush(CreateSolidBrush(fill));
    const GdiObject pen(CreatePen(PS_SOLID, 1, border));
    if (!brush || !pen) return;
    const SelectedObject selected_brush(dc, brush.get());
    const SelectedObject selected_pen(dc, pen.get());
    Rectangle(dc, round_px(rect->left), round_px(rect->top), round_px(rect->right), round_px(rect->bottom));
}

}  // namespace ui::fmx::windows::detail
