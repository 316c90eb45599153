#include "ui/fmx/windows/skin.h"

#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/windows_services.h"

#include <algorithm>
#include <cmath>

namespace ui::fmx::windows {

namespace detail {

namespace {

// Source and destination of one blit in device pixels.
struct BlitGeometry {
    int source_x, source_y, source_width, source_height;
    int x, y, width, height;
};

bool blit_geometry(const Image& image, const Rect& source, const Rect& destination, BlitGeometry* out) {
    out->source_x = round_px(source.left);
    out->source_y = round_px(source.top);
    out->source_width = std::max(round_px(source.right - source.left), 1);
    out->source_height = std::max(round_px(source.bottom - source.top), 1);
    out->x = round_px(destination.left);
    out->y = round_px(destination.top);
    out->width = std::max(round_px(destination.right - destination.left), 1);
    out->height = std::max(round_px(destination.bottom - destination.top), 1);
    return out->source_x >= 0 && out->source_y >= 0 &&
           int64_t{out->source_x} + out->source_width <= image.width &&
           int64_t{out->source_y} + out->source_height <= image.height;
}

// The target's stretch mode HALFTONE and brush origin (0, 0) while it lives.
class StretchSettings {
public:
    explicit StretchSettings(HDC dc) : dc_(dc), mode_(SetStretchBltMode(dc, HALFTONE)) {
        SetBrushOrgEx(dc, 0, 0, &origin_);
    }
    ~StretchSettings() {
        if (mode_) SetStretchBltMode(dc_, mode_);
        SetBrushOrgEx(dc_, origin_.x, origin_.y, nullptr);
    }
    StretchSettings(const StretchSettings&) = delete;
    StretchSettings& operator=(const StretchSettings&) = delete;

private:
    HDC dc_;
    int mode_;
    POINT origin_{};
};

bool blit_from(HDC dc, const SharedBitmapSource& source, const BlitGeometry& g) {
    const StretchSettings settings(dc);
    return source.blend(dc, g.x, g.y, g.width, g.height, g.source_x, g.source_y, g.source_width, g.source_height);
}

Image load_atlas(const wchar_t* resource_name) noexcept {
    Image image;
    bool loaded = false;
    load_skin_atlas(resource_name, &image, &loaded);
    return image;
}

}  // namespace

void load_skin_atlas(const wchar_t* resource_name, Image* atlas, bool* loaded) {
    if (!atlas || !loaded || *loaded) return;
    *loaded = true;
    *atlas = Image{};
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, resource_name, RT_RCDATA);
    if (!resource) return;
    HGLOBAL handle = LoadResource(module, resource);
    const DWORD size = SizeofResource(module, resource);
    const void* bytes = handle ? LockResource(handle) : nullptr;
    if (!bytes || size == 0) return;
    if (!get_services()->decode_image(bytes, size, atlas)) *atlas = Image{};
}

// Function-local statics: the one load is safe when two threads paint for
// the first time together, and the atlases live until the process ends.
const Image& widget_atlas() {
    static const Image atlas = load_atlas(kWidgetAtlasResource);
    return atlas;
}

const Image& background_atlas() {
    static const Image atlas = load_atlas(kBackgroundAtlasResource);
    return atlas;
}

bool blit_image(HDC dc, const Image* image, const Rect* source, const Rect* destination) {
    if (!dc || !image || !source || !destination || !is_valid(*image)) return false;
    BlitGeometry geometry{};
    if (!blit_geometry(*image, *source, *destination, &geometry)) return false;
    const SharedBitmapSource bitmap(dc, get_image_bitmap(*image));
    return bitmap.ok() && blit_from(dc, bitmap, geometry);
}

bool draw_skin_rect(HDC dc, const Rect* source, const Rect* destination) {
    return blit_image(dc, &widget_atlas(), source, destination);
}

bool draw_skin_nine_slice(HDC dc, const SkinSlice* slice, const Rect* destination) {
    const Image& atlas = widget_atlas();
    if (!dc || !slice || !destination || !is_valid(atlas)) return false;
    const Rect& source = slice->source;
    const float source_width = std::max(source.right - source.left, 1.0f);
    const float source_height = std::max(source.bottom - source.top, 1.0f);
    const float band_left = std::min(slice->insets[0], source_width / 2);
    const float band_top = std::min(slice->insets[1], source_height / 2);
    const float band_right = std::min(slice->insets[2], source_width - band_left);
    const float band_bottom = std::min(slice->insets[3], source_height - band_top);
    const float density = std::max(slice->density, 0.1f);

    const Rect& target = *destination;
    const float width = std::max(target.right - target.left, 1.0f);
    const float height = std::max(target.bottom - target.top, 1.0f);
    const float target_left = std::min(band_left / density, width / 2);
    const float target_top = std::min(band_top / density, height / 2);
    const float target_right = std::min(band_right / density, width - target_left);
    const float target_bottom = std::min(band_bottom / density, height - target_top);

    const float source_x[4] = {source.left, source.left + band_left, source.right - band_right, source.right};
    const float source_y[4] = {source.top, source.top + band_top, source.bottom - band_bottom, source.bottom};
    const float x[4] = {target.left, target.left + target_left, target.right - target_right, target.right};
    const float y[4] = {target.top, target.top + target_top, target.bottom - target_bottom, target.bottom};

    // One selection of the atlas serves all nine cells.
    const SharedBitmapSource bitmap(dc, get_image_bitmap(atlas));
    if (!bitmap.ok()) return false;
    bool drawn = false;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Rect cell_source{source_x[column], source_y[row], source_x[column + 1], source_y[row + 1]};
            const Rect cell{x[column], y[row], x[column + 1], y[row + 1]};
            if (cell_source.right - cell_source.left <= 0 || cell_source.bottom - cell_source.top <= 0 ||
                cell.right - cell.left <= 0 || cell.bottom - cell.top <= 0) {
                continue;
            }
            BlitGeometry geometry{};
            if (blit_geometry(atlas, cell_source, cell, &geometry) && blit_from(dc, bitmap, geometry)) drawn = true;
        }
    }
    return drawn;
}

bool draw_skin_region_fitted(const Node* node, HDC dc, const Rect* source, const Rect* destination) {
    if (!source || !destination) return false;
    const float source_width = source->right - source->left;
    const float source_height = source->bottom - source->top;
    if (!(source_width > 0) || !(source_height > 0)) return false;
    const float margin = 4 * scale_unit(node);
    const float available_width = std::max(destination->right - destination->left - margin, 1.0f);
    const float available_height = std::max(destination->bottom - destination->top - margin, 1.0f);
    const float factor = std::min(available_width / source_width, available_height / source_height);
    const float width = source_width * factor;
    const float height = source_height * factor;
    const float left = (destination->left + destination->right - width) / 2;
    const float top = (destination->top + destination->bottom - height) / 2;
    const Rect fitted{left, top, left + width, top + height};
    return draw_skin_rect(dc, source, &fitted);
}

bool tile_skin_background(HDC dc, const Rect* destination, float scale) {
    const Image& atlas = background_atlas();
    if (!dc || !destination || !is_valid(atlas)) return false;
    const Rect& target = *destination;
    if (!(target.right - target.left > 0) || !(target.bottom - target.top > 0)) return false;
    const double unit = scale >= 0.1f ? scale : 0.1;
    const double tile_width = std::max(400 * unit, 1.0);
    const double tile_height = std::max(350 * unit, 1.0);

    // Tiles outside the DC's clip box are not drawn; the others are placed
    // exactly as if every tile were.
    double first_column = 0;
    double first_row = 0;
    double right = target.right;
    double bottom = target.bottom;
    RECT clip{};
    const int clip_kind = GetClipBox(dc, &clip);
    if (clip_kind == NULLREGION) return true;
    if (clip_kind != ERROR) {
        first_column = std::max(std::floor((clip.left - target.left) / tile_width), 0.0);
        first_row = std::max(std::floor((clip.top - target.top) / tile_height), 0.0);
        right = std::min<double>(right, clip.right);
        bottom = std::min<double>(bottom, clip.bottom);
    }

    const SharedBitmapSource bitmap(dc, get_image_bitmap(atlas));
    if (!bitmap.ok()) return true;
    for (double row = first_row;; ++row) {
        const double y = target.top + row * tile_height;
        if (!(y < bottom)) break;
        const double tile_bottom = std::min<double>(target.bottom, y + tile_height);
        for (double column = first_column;; ++column) {
            const double x = target.left + column * tile_width;
            if (!(x < right)) break;
            const double tile_right = std::min<double>(target.right, x + tile_width);
            const Rect tile_source{0, 0, static_cast<float>(atlas.width * (tile_right - x) / tile_width),
                                   static_cast<float>(atlas.height * (tile_bottom - y) / tile_height)};
            const Rect tile{static_cast<float>(x), static_cast<float>(y), static_cast<float>(tile_right),
                            static_cast<float>(tile_bottom)};
            BlitGeometry geometry{};
            if (blit_geometry(atlas, tile_source, tile, &geometry)) blit_from(dc, bitmap, geometry);
        }
    }
    return true;
}

}  // namespace detail

bool draw_nine_slice(HDC dc, const SkinSlice* slice, float left, float top, float right, float bottom) {
    if (!slice) return false;
    const SkinSlice copy = *slice;
    const Rect destination{left, top, right, bottom};
    return detail::draw_skin_nine_slice(dc, &copy, &destination);
}

bool draw_skin_region(HDC dc, float source_left, float source_top, float source_right, float source_bottom,
                      float left, float top, float right, float bottom) {
    const Rect source{source_left, source_top, source_right, source_bottom};
    const Rect destination{left, top, right, bottom};
    return detail::draw_skin_rect(dc, &source, &destination);
}

}  // namespace ui::fmx::windows
