/*
 * Checks that an image's dimensions fit its pixel buffer, and hands out image ids.
 */
#include "ui/fmx/image.h"

#include <atomic>

namespace ui::fmx {

bool is_valid(const Image& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    // Widened before multiplying, since four times a large width overflows 32 bits.
    const int64_t row = int64_t{image.width} * 4;
    if (image.stride < row) return false;
    return static_cast<uint64_t>(image.pixels.size()) >=
           static_cast<uint64_t>(image.height) * static_cast<uint64_t>(image.stride);
}

namespace detail {

uint64_t next_image_id() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail

}  // namespace ui::fmx
