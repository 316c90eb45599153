/*
 * Turns images into GDI bitmaps and keeps one per image id, so repeated requests reuse the same
 * handle. A request is checked first, then looked up under the lock, and on a miss the pixels are
 * copied into a new DIB section. The cache owns the handles: callers must not delete them, nor use
 * one after its id was released.
 */
#include "ui/fmx/windows/windows_services.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ui::fmx::windows {

namespace detail {

namespace {

// Image id -> DIB section. Ids are never reused, so a cached bitmap always
// shows the pixels its id was made with.
class BitmapCache {
public:
    // Takes no lock, so no other thread may still be using the cache when the program ends.
    ~BitmapCache() {
        for (const auto& [id, bitmap] : bitmaps_) DeleteObject(bitmap);
    }

    HBITMAP get(const Image& image) {
        // Held while the bitmap is made, so two threads asking for the same id cannot both create
        // one.
        std::lock_guard lock(mutex_);
        if (const auto cached = bitmaps_.find(image.id); cached != bitmaps_.end()) return cached->second;
        HBITMAP bitmap = make_bitmap(image);
        if (!bitmap) return nullptr;
        try {
            bitmaps_.emplace(image.id, bitmap);
        } catch (...) {
            // The map did not take the handle, so nobody else would delete it.
            DeleteObject(bitmap);
            return nullptr;
        }
        return bitmap;
    }

    void release(uint64_t id) {
        std::lock_guard lock(mutex_);
        if (const auto cached = bitmaps_.find(id); cached != bitmaps_.end()) {
            DeleteObject(cached->second);
            bitmaps_.erase(cached);
        }
    }

private:
    // Does no checks of its own: the copy relies on the image having passed is_valid.
    static HBITMAP make_bitmap(const Image& image) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = image.width;
        info.bmiHeader.biHeight = -image.height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap || !bits) {
            if (bitmap) DeleteObject(bitmap);
            return nullptr;
        }
        // Rows of 32-bit pixels need no padding in the DIB, while the image's stride may be
        // longer: width 2 with stride 12 copies 8 bytes and skips 4.
        const size_t row = static_cast<size_t>(image.width) * 4;
        for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
            std::memcpy(static_cast<uint8_t*>(bits) + y * row,
                        image.pixels.data() + y * static_cast<size_t>(image.stride), row);
        }
        return bitmap;
    }

    // Guards bitmaps_ in get and release.
    std::mutex mutex_;
    std::unordered_map<uint64_t, HBITMAP> bitmaps_;
};

BitmapCache& bitmap_cache() {
    static BitmapCache cache;
    return cache;
}

}  // namespace

void release_cached_bitmap(uint64_t id) { bitmap_cache().release(id); }

}  // namespace detail

HBITMAP get_image_bitmap(const Image& image) {
    // Id 0 must not become a key, or different images without an id would share one bitmap.
    if (image.id == 0 || !is_valid(image)) return nullptr;
    try {
        return detail::bitmap_cache().get(image);
    } catch (...) {
        // Exceptions, such as one from locking, reach the caller as a null handle, like a failed
        // creation.
        return nullptr;
    }
}

}  // namespace ui::fmx::windows
