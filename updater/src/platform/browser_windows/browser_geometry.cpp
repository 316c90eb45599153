/*
 * Computes the browser window's rectangle in physical pixels. The size comes first, because
 * centring depends on it. Intermediate values are 64-bit, and a result beyond int32_t is clamped
 * to its limits.
 */
#include <algorithm>
#include <limits>

#include "updater/src/platform/browser_windows/browser_window.h"

namespace platform::browser_windows {

namespace {

int32_t saturate(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t scaled(uint32_t logical, uint32_t dpi, int32_t extra, int32_t limit) {
    // Adding 48 rounds halves up: 253 at 144 DPI is (36432 + 48) / 96 = 380. The extra is in
    // physical pixels already and is not scaled.
    int64_t physical = (static_cast<int64_t>(logical) * dpi + 48) / 96 + extra;
    return saturate(std::min<int64_t>(limit, physical));
}

int32_t placed(std::optional<int32_t> percent, int32_t screen, int32_t area_start, int32_t area_size, int32_t size) {
    // The percentage is taken of the whole screen and ignores the work area: 10 of 1920 gives 192.
    if (percent) return saturate(static_cast<int64_t>(*percent) * screen / 100);
    return saturate(area_start + (static_cast<int64_t>(area_size) - size) / 2);
}

}  // namespace

PixelRect window_geometry(const WindowGeometry& geometry, uint32_t dpi, const PixelRect& work_area, int32_t extra_width,
                          int32_t extra_height, int32_t screen_width, int32_t screen_height) {
    PixelRect rect;
    rect.width = scaled(geometry.width, dpi, extra_width, work_area.width);
    rect.height = scaled(geometry.height, dpi, extra_height, work_area.height);
    rect.x = placed(geometry.left, screen_width, work_area.x, work_area.width, rect.width);
    rect.y = placed(geometry.top, screen_height, work_area.y, work_area.height, rect.height);
    return rect;
}

}  // namespace platform::browser_windows
