#pragma once

#include <cstdint>
#include <vector>

namespace ui::fmx {

// A decoded picture: 32-bit premultiplied BGRA rows, top row first.
struct Image {
    uint64_t id = 0;  // unique in the process; 0 = no image
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes per row
    std::vector<uint8_t> pixels;
};

// Width and height above 0, stride at least 4 x width, and at least
// height x stride bytes of pixels. Everything that hands an image on treats
// an invalid one as absent.
bool is_valid(const Image& image);

namespace detail {

// Next process-wide image id; the first call returns 1. Any thread.
uint64_t next_image_id();

}  // namespace detail

}  // namespace ui::fmx
