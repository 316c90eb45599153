#pragma once

// The page in an app window of the default browser.

#include <cstdint>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/platform/mod/platform.h"

namespace platform::browser_windows {

// True: shown; false: the default browser is not supported.
core::Result<bool> open_browser_window(std::string_view url, const WindowGeometry& geometry);

struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The browser window's outer rectangle in physical pixels: the 96-DPI page
// size scaled to `dpi` (half up) plus the frame's extra, capped by the work
// area; placed at the percentages of the screen or centred in the work area.
PixelRect window_geometry(const WindowGeometry& geometry, uint32_t dpi, const PixelRect& work_area, int32_t extra_width,
                          int32_t extra_height, int32_t screen_width, int32_t screen_height);

}  // namespace platform::browser_windows
