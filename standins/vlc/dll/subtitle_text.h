#pragma once

// Subtitle text drawn with GDI: white glyphs with a dark outline, centred
// lines, as premultiplied BGRA.

#include <cstdint>
#include <string>
#include <vector>

namespace vlc_standin::dll {

struct TextBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;  // premultiplied, top row first, width * 4 bytes a row
};

// `utf8` lines ("\n") wrapped to at most `max_width` pixels, glyphs
// `font_px` pixels high. Empty (0 x 0) when nothing can be drawn.
TextBitmap RenderSubtitleText(const std::string& utf8, int font_px, int max_width);

}  // namespace vlc_standin::dll
