#include "ui/fmx/windows/skin.h"

#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/windows_services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

// The target's stretch mode HALFTONE and brush origin (0, 0) from the first
// apply() until it is destroyed, so that several stretched blits of one
// drawing set them once.
class StretchSettings {
public:
    explicit StretchSettings(HDC dc, bool now = true) : dc_(dc) {
        if (now) apply();
    }
    ~StretchSettings() {
        if (!applied_) return;
        if (mode_) SetStretchBltMode(dc_, mode_);
        SetBrushOrgEx(dc_, origin_.x, origin_.y, nullptr);
    }
    StretchSettings(const StretchSettings&) = delete;
    StretchSettings& operator=(const StretchSettings&) = delete;

    void apply() {
        if (applied_) return;
        applied_ = true;
        mode_ = SetStretchBltMode(dc_, HALFTONE);
        SetBrushOrgEx(dc_, 0, 0, &origin_);
    }

private:
    HDC dc_;
    bool applied_ = false;
    int mode_ = 0;
    POINT origin_{};
};

// How the alpha of a source rectangle of an atlas looks, found once per
// rectangle. Blending an opaque source is a copy, and GDI copies many
// times faster than it blends; blending a clear one changes nothing. The
// pixels come out the same either way, alpha included.
enum class Coverage { Mixed, Opaque, Clear };

class SourceCoverage {
public:
    Coverage of(const Image& atlas, const BlitGeometry& g) {
        const Key key{&atlas, g.source_x, g.source_y, g.source_width, g.source_height};
        std::lock_guard lock(mutex_);
        if (const auto known = known_.find(key); known != known_.end()) return known->second;
        bool opaque = true;
        bool clear = true;
        for (int y = g.source_y; y < g.source_y + g.source_height && (opaque || clear); ++y) {
            const uint8_t* row = atlas.pixels.data() + static_cast<size_t>(y) * atlas.stride;
            for (int x = g.source_x; x < g.source_x + g.source_width; ++x) {
                const uint8_t alpha = row[static_cast<size_t>(x) * 4 + 3];
                opaque = opaque && alpha == 0xFF;
                clear = clear && alpha == 0;
            }
        }
        const Coverage coverage = opaque ? Coverage::Opaque : clear ? Coverage::Clear : Coverage::Mixed;
        // Painters draw a few hundred distinct rectangles; beyond that
        // (clipped tiles of many sizes, say) the answer is not kept.
        if (known_.size() < 4096) {
            try {
                known_.emplace(key, coverage);
            } catch (const std::bad_alloc&) {
            }
        }
        return coverage;
    }

private:
    struct Key {
        const Image* atlas;
        int x, y, width, height;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = reinterpret_cast<uintptr_t>(k.atlas);
            for (const int v : {k.x, k.y, k.width, k.height}) h = h * 1000003u ^ static_cast<uint32_t>(v);
            return static_cast<size_t>(h);
        }
    };
    std::mutex mutex_;
    std::unordered_map<Key, Coverage, KeyHash> known_;
};

SourceCoverage& source_coverage() {
    static SourceCoverage coverage;
    return coverage;
}

// Atlas cells stretched once to a size they are drawn at again and again
// (the same buttons, frames and knobs on every render), so that drawing one
// is a 1:1 copy or blend: stretching costs several times as much. A cell is
// kept from its second draw at one size on, so that sizes drawn once (a
// seek bar's fill as it grows) cost no extra surface. Stretching onto a
// cleared surface and copying 1:1 gives the same pixels as stretching onto
// the target. Lock order: the atlas's source lock, then this one.
class ScaledCells {
public:
    struct Lease {
        std::unique_lock<std::mutex> lock;
        const DibSurface* cell = nullptr;
    };

    // The cell of `g` stretched from the selected atlas; no cell on its
    // first sighting or when it cannot be made.
    Lease get(const SharedBitmapSource& source, const Image& atlas, const BlitGeometry& g, Coverage coverage) {
        Lease lease{std::unique_lock(mutex_)};
        const Key key{&atlas, g.source_x, g.source_y, g.source_width, g.source_height, g.width, g.height};
        ++clock_;
        if (const auto found = cells_.find(key); found != cells_.end()) {
            found->second.used = clock_;
            lease.cell = found->second.surface.get();
            return lease;
        }
        const uint64_t pixels = uint64_t{static_cast<uint32_t>(g.width)} * static_cast<uint32_t>(g.height);
        if (pixels > kMaxCellPixels) return lease;
        try {
            if (seen_.size() >= kMaxSeen) seen_.clear();
            if (seen_.insert(key).second) return lease;
            auto surface = std::make_unique<DibSurface>(nullptr, g.width, g.height);
            if (!surface->ok() || !stretch_into(*surface, source, g, coverage)) return lease;
            while (!cells_.empty() && (cells_.size() >= kMaxCells || kept_pixels_ + pixels > kMaxKeptPixels)) {
                evict_oldest();
            }
            Entry& entry = cells_[key];
            entry.surface = std::move(surface);
            entry.used = clock_;
            kept_pixels_ += pixels;
            lease.cell = entry.surface.get();
        } catch (const std::bad_alloc&) {
            lease.cell = nullptr;
        }
        return lease;
    }

private:
    static constexpr uint64_t kMaxCellPixels = 512 * 512;
    static constexpr uint64_t kMaxKeptPixels = 2048 * 1024;
    static constexpr size_t kMaxCells = 256;  // two GDI objects each
    static constexpr size_t kMaxSeen = 4096;

    struct Key {
        const Image* atlas;
        int x, y, width, height, target_width, target_height;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = reinterpret_cast<uintptr_t>(k.atlas);
            for (const int v : {k.x, k.y, k.width, k.height, k.target_width, k.target_height}) {
                h = h * 1000003u ^ static_cast<uint32_t>(v);
            }
            return static_cast<size_t>(h);
        }
    };
    struct Entry {
        std::unique_ptr<DibSurface> surface;
        uint64_t used = 0;
    };

    // The same stretch as a direct draw: a copy in colour-on-colour mode for
    // an opaque cell, a blend in halftone mode otherwise.
    static bool stretch_into(const DibSurface& surface, const SharedBitmapSource& source, const BlitGeometry& g,
                             Coverage coverage) {
        bool drawn = false;
        if (coverage == Coverage::Opaque) {
            SetStretchBltMode(surface.dc(), COLORONCOLOR);
            drawn = StretchBlt(surface.dc(), 0, 0, g.width, g.height, source.dc(), g.source_x, g.source_y,
                               g.source_width, g.source_height, SRCCOPY) != FALSE;
        } else {
            const StretchSettings settings(surface.dc());
            drawn = source.blend(surface.dc(), 0, 0, g.width, g.height, g.source_x, g.source_y, g.source_width,
                                 g.source_height);
        }
        GdiFlush();
        return drawn;
    }

    void evict_oldest() {
        auto oldest = cells_.begin();
        for (auto it = cells_.begin(); it != cells_.end(); ++it) {
            if (it->second.used < oldest->second.used) oldest = it;
        }
        const DibSurface& surface = *oldest->second.surface;
        kept_pixels_ -= uint64_t{static_cast<uint32_t>(surface.width())} * static_cast<uint32_t>(surface.height());
        cells_.erase(oldest);
    }

    std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> cells_;
    std::unordered_set<Key, KeyHash> seen_;
    uint64_t kept_pixels_ = 0;
    uint64_t clock_ = 0;
};

ScaledCells& scaled_cells() {
    static ScaledCells cells;
    return cells;
}

// A blit from an atlas. `atlas` is null for other images, which are always
// blended.
// `stretch` holds the target's stretch settings, applied only when a blend
// stretches (a 1:1 blend does not read them); without it the blit keeps
// its own.
bool blit_from(HDC dc, const SharedBitmapSource& source, const BlitGeometry& g, const Image* atlas = nullptr,
               StretchSettings* stretch = nullptr) {
    const Coverage coverage = atlas ? source_coverage().of(*atlas, g) : Coverage::Mixed;
    if (coverage == Coverage::Clear) return true;
    const bool stretched = g.width != g.source_width || g.height != g.source_height;
    if (atlas && stretched) {
        const ScaledCells::Lease scaled = scaled_cells().get(source, *atlas, g, coverage);
        if (scaled.cell) {
            if (coverage == Coverage::Opaque) {
                return BitBlt(dc, g.x, g.y, g.width, g.height, scaled.cell->dc(), 0, 0, SRCCOPY) != FALSE;
            }
            return scaled.cell->blend_to(dc, g.x, g.y);
        }
    }
    if (coverage == Coverage::Opaque) {
        if (g.width == g.source_width && g.height == g.source_height) {
            return BitBlt(dc, g.x, g.y, g.width, g.height, source.dc(), g.source_x, g.source_y, SRCCOPY) != FALSE;
        }
        // What AlphaBlend does when it stretches: colour on colour.
        const int mode = SetStretchBltMode(dc, COLORONCOLOR);
        const bool copied = StretchBlt(dc, g.x, g.y, g.width, g.height, source.dc(), g.source_x, g.source_y,
                                       g.source_width, g.source_height, SRCCOPY) != FALSE;
        if (mode) SetStretchBltMode(dc, mode);
        return copied;
    }
    std::optional<StretchSettings> own;
    if (stretched) {
        if (!stretch) stretch = &own.emplace(dc, false);
        stretch->apply();
    }
    return source.blend(dc, g.x, g.y, g.width, g.height, g.source_x, g.source_y, g.source_width, g.source_height);
}

// The background texture stretched once to the pixel size of a whole tile,
// so that each tile is a plain copy: stretching a whole texture per tile
// costs far more than copying it. A clipped tile copies the top-left part,
// which is what stretching the matching part of the texture gives.
class ScaledTiles {
public:
    struct Lease {
        std::unique_lock<std::mutex> lock;
        const DibSurface* tile = nullptr;
        bool opaque = false;

        void copy(HDC dc, int x, int y, int width, int height) const {
            width = std::min(width, tile->width());
            height = std::min(height, tile->height());
            if (opaque) {
                BitBlt(dc, x, y, width, height, tile->dc(), 0, 0, SRCCOPY);
                return;
            }
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, x, y, width, height, tile->dc(), 0, 0, width, height, blend);
        }
    };

    static constexpr uint64_t kMaxCachedTilePixels = 2048 * 2048;

    // The texture at width x height; no tile when it cannot be made.
    Lease get(const SharedBitmapSource& texture, const Image& image, int width, int height) {
        Lease lease{std::unique_lock(mutex_)};
        ++clock_;
        Entry* slot = &entries_[0];
        for (Entry& entry : entries_) {
            if (entry.surface && entry.surface->width() == width && entry.surface->height() == height) {
                entry.used = clock_;
                lease.tile = entry.surface.get();
                lease.opaque = entry.opaque;
                return lease;
            }
            if (entry.used < slot->used) slot = &entry;
        }
        // Huge tiles (scales far above any screen's) are stretched per tile.
        if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) > kMaxCachedTilePixels) return lease;
        slot->surface.reset();
        try {
            slot->surface = std::make_unique<DibSurface>(nullptr, width, height);
        } catch (const std::bad_alloc&) {
            return lease;
        }
        DibSurface& surface = *slot->surface;
        const StretchSettings settings(surface.dc());
        if (!surface.ok() ||
            !texture.blend(surface.dc(), 0, 0, width, height, 0, 0, image.width, image.height)) {
            slot->surface.reset();
            return lease;
        }
        GdiFlush();
        const uint32_t* pixel = surface.pixels();
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        slot->opaque = std::all_of(pixel, pixel + count, [](uint32_t p) { return (p >> 24) == 0xFF; });
        slot->used = clock_;
        lease.tile = slot->surface.get();
        lease.opaque = slot->opaque;
        return lease;
    }

private:
    struct Entry {
        std::unique_ptr<DibSurface> surface;
        bool opaque = false;
        uint64_t used = 0;
    };

    std::mutex mutex_;
    std::array<Entry, 4> entries_;
    uint64_t clock_ = 0;
};

ScaledTiles& scaled_tiles() {
    static ScaledTiles tiles;
    return tiles;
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
    const bool lasting = image == &widget_atlas() || image == &background_atlas();
    const SharedBitmapSource bitmap(dc, get_image_bitmap(*image), lasting);
    return bitmap.ok() && blit_from(dc, bitmap, geometry, lasting ? image : nullptr);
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
    const SharedBitmapSource bitmap(dc, get_image_bitmap(atlas), true);
    if (!bitmap.ok()) return false;
    StretchSettings stretch(dc, false);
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
            if (blit_geometry(atlas, cell_source, cell, &geometry) && blit_from(dc, bitmap, geometry, &atlas, &stretch)) {
                drawn = true;
            }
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

    const SharedBitmapSource bitmap(dc, get_image_bitmap(atlas), true);
    if (!bitmap.ok()) return true;
    const ScaledTiles::Lease scaled = scaled_tiles().get(bitmap, atlas, std::max(round_px(tile_width), 1),
                                                         std::max(round_px(tile_height), 1));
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
            if (!blit_geometry(atlas, tile_source, tile, &geometry)) continue;
            if (scaled.tile) {
                scaled.copy(dc, geometry.x, geometry.y, geometry.width, geometry.height);
            } else {
                blit_from(dc, bitmap, geometry, &atlas);
            }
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
