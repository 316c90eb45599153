/*
 * Runs window_geometry over a table of page sizes, DPI values and work areas, with a 1920x1080
 * screen throughout, and compares the four fields of each rectangle.
 */
#include <gtest/gtest.h>

#include "updater/src/platform/browser_windows/browser_window.h"

namespace platform::browser_windows {
namespace {

TEST(WindowGeometry, Table) {
    struct Case {
        WindowGeometry geometry;
        uint32_t dpi;
        PixelRect work_area;
        int32_t extra_width, extra_height;
        PixelRect expected;
    };
    const PixelRect full_hd{0, 0, 1920, 1040};
    // In order: plain centring, (1920 - 394) / 2 = 763; scaling by 1.5 with 379.5 rounded to 380;
    // capping at the work area; a frame's extra of 16 and 39; left at 10 percent; a work area with
    // its own origin, 1920 + (1280 - 400) / 2 = 2360; and percentages so large that the position
    // stops at the int32_t limits.
    const Case cases[] = {
        {{std::nullopt, std::nullopt, 394, 253}, 96, full_hd, 0, 0, {763, 393, 394, 253}},
        {{std::nullopt, std::nullopt, 394, 253}, 144, full_hd, 0, 0, {664, 330, 591, 380}},
        {{std::nullopt, std::nullopt, 3000, 2000}, 96, full_hd, 0, 0, {0, 0, 1920, 1040}},
        {{std::nullopt, std::nullopt, 400, 300}, 96, full_hd, 16, 39, {752, 350, 416, 339}},
        {{10, std::nullopt, 400, 300}, 96, full_hd, 0, 0, {192, 370, 400, 300}},
        {{std::nullopt, std::nullopt, 400, 300}, 96, {1920, 100, 1280, 1000}, 0, 0, {2360, 450, 400, 300}},
        {{2147483647, -2147483647 - 1, 400, 300}, 96, full_hd, 0, 0, {2147483647, -2147483647 - 1, 400, 300}},
    };
    for (const Case& c : cases) {
        PixelRect rect = window_geometry(c.geometry, c.dpi, c.work_area, c.extra_width, c.extra_height, 1920, 1080);
        EXPECT_EQ(rect.x, c.expected.x);
        EXPECT_EQ(rect.y, c.expected.y);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

}  // namespace
}  // namespace platform::browser_windows
