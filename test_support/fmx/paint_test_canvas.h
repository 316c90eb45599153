#pragma once

// A cleared 32-bit top-down DIB to paint into in tests, with pixel access.

#include "ui/fmx/windows/draw.h"
#include "ui/fmx/windows/skin.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ui::fmx::windows::test {

class Canvas {
public:
    Canvas(int width, int height) : surface_(nullptr, width, height) {}

    bool ok() const { return surface_.ok(); }
    HDC dc() const { return surface_.dc(); }
    int width() const { return surface_.width(); }
    int height() const { return surface_.height(); }

    // 0xAARRGGBB, premultiplied.
    uint32_t at(int x, int y) const {
        GdiFlush();
        return surface_.pixels()[static_cast<size_t>(y) * surface_.width() + x];
    }
    uint32_t rgb(int x, int y) const { return at(x, y) & 0xFFFFFF; }

    // The pixels for writing, after what GDI has pending.
    uint32_t* pixels() {
        GdiFlush();
        return surface_.pixels();
    }

    void fill(uint32_t argb) {
        GdiFlush();
        std::fill_n(surface_.pixels(), static_cast<size_t>(width()) * height(), argb);
    }

    // True when every pixel of the rectangle satisfies `test`.
    template <typename Test>
    bool all(int left, int top, int right, int bottom, Test test) const {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (!test(at(x, y))) return false;
            }
        }
        return true;
    }
    bool all_zero() const {
        return all(0, 0, width(), height(), [](uint32_t p) { return p == 0; });
    }

    // Writes the canvas as a 32-bit BMP into the folder named by
    // DEVUROROV_PAINT_DUMP, when that is set, for looking at a result.
    void dump(const char* name) const {
        const char* folder = std::getenv("DEVUROROV_PAINT_DUMP");
        if (!folder) return;
        const std::string path = std::string(folder) + "\\" + name + ".bmp";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return;
        const uint32_t bytes = static_cast<uint32_t>(width()) * height() * 4;
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        header.bfSize = header.bfOffBits + bytes;
        BITMAPINFOHEADER info{};
        info.biSize = sizeof(info);
        info.biWidth = width();
        info.biHeight = -height();
        info.biPlanes = 1;
        info.biBitCount = 32;
        GdiFlush();
        std::fwrite(&header, sizeof(header), 1, file);
        std::fwrite(&info, sizeof(info), 1, file);
        std::fwrite(surface_.pixels(), 1, bytes, file);
        std::fclose(file);
    }

private:
    detail::DibSurface surface_;
};

inline uint32_t grey(int level) { return static_cast<uint32_t>(level) * 0x010101u; }

// A picture of width x height premultiplied pixels, pixel (x, y) =
// make(x, y), with a fresh image id.
template <typename Make>
Image make_image(int width, int height, Make make) {
    Image image;
    image.id = ui::fmx::detail::next_image_id();
    image.width = width;
    image.height = height;
    image.stride = width * 4;
    image.pixels.resize(static_cast<size_t>(image.stride) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t value = make(x, y);
            std::memcpy(image.pixels.data() + static_cast<size_t>(y) * image.stride + x * 4, &value, 4);
        }
    }
    return image;
}

inline Image solid_image(int width, int height, uint32_t argb) {
    return make_image(width, height, [argb](int, int) { return argb; });
}

// The widget atlas's pixel at the centre of a region; regions are flat
// there, so one painted pixel tells which region was drawn.
inline uint32_t widget_atlas_centre(const Rect& region) {
    const Image& atlas = detail::widget_atlas();
    const int x = static_cast<int>(region.left + region.right) / 2;
    const int y = static_cast<int>(region.top + region.bottom) / 2;
    uint32_t value = 0;
    std::memcpy(&value, atlas.pixels.data() + static_cast<size_t>(y) * atlas.stride + static_cast<size_t>(x) * 4, 4);
    return value;
}

}  // namespace ui::fmx::windows::test
