/*
 * Draws into small in-memory canvases with the shared primitives and reads the pixels back, inside
 * the shape and outside it. The canvases start at zero, so blending a premultiplied colour onto
 * one leaves exactly the argb that was passed in, and expected values can be written as that
 * constant. Input that must draw nothing goes to a blank canvas, which then has to stay all zero.
 * Where no constant would do, one canvas is compared with a second drawn by another path, or with
 * the source image's own bytes. Each test builds its own canvases, so their order does not matter.
 */
#include "ui/fmx/windows/draw.h"

#include "test_support/fmx/paint_test_canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace ui::fmx;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::windows::test::Canvas;
using ui::fmx::windows::test::make_image;

// Halving 0x80FF0000 takes alpha 128 to 64 (0x40) and red 255 to 127.5, cut to 127 (0x7F);
// rounding would give 0x80. The two rows near 1 pin the cutoff: 0x80 times 0.9995 is 127.9 and
// would truncate to 0x7F if it were scaled.
TEST(ApplyOpacity, ScalesEveryChannelAndTruncates) {
    struct Case {
        uint32_t argb;
        float opacity;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x80FF0000, 0.5f, 0x407F0000},
        {0x80FF0000, 0.9995f, 0x80FF0000},
        {0x80FF0000, 0.999f, 0x80FF0000},
        {0xFF202020, 0.5f, 0x7F101010},
        {0xFFFFFFFF, 0.0f, 0},
        {0xFFFFFFFF, -1.0f, 0},
        {0xFFFFFFFF, std::numeric_limits<float>::quiet_NaN(), 0},
        {0xFFFFFFFF, 7.0f, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wd::apply_opacity(c.argb, c.opacity), c.expected) << std::hex << c.argb << " at " << c.opacity;
    }
}

// The colour channels (0xB8) are larger than the alpha (0x9A), so any premultiplying or clamping
// to alpha on the way would change the pixel. The loop also fixes the edges: columns 5 to 24 and
// rows 4 to 13 are painted, 25 and 14 are not.
TEST(FillRoundRectArgb, UsesTheColourValueAsAPremultipliedPixel) {
    Canvas canvas(40, 30);
    wd::fill_round_rect_argb(canvas.dc(), 5, 4, 25, 14, 0, 0, 0x9AB8B8B8);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 4 && y < 14;
            ASSERT_EQ(canvas.at(x, y), inside ? 0x9AB8B8B8u : 0u) << x << "," << y;
        }
    }

    Canvas empty(40, 30);
    // With premultiplied blending a pixel of alpha 0 would still add its colour, so 0x00FFFFFF has
    // to be skipped outright rather than blended. After it come a zero width, an inverted height
    // and a size of 2^30 each way, which covers the canvas yet must leave it blank.
    wd::fill_round_rect_argb(empty.dc(), 5, 4, 25, 14, 0, 0, 0x00FFFFFF);
    wd::fill_round_rect_argb(empty.dc(), 5, 4, 5, 14, 0, 0, 0xFFFFFFFF);
    wd::fill_round_rect_argb(empty.dc(), 5, 14, 25, 4, 0, 0, 0xFFFFFFFF);
    wd::fill_round_rect_argb(empty.dc(), 0, 0, 1 << 30, 1 << 30, 0, 0, 0xFFFFFFFF);
    EXPECT_TRUE(empty.all_zero());
}

// Only the extreme corner pixels must be empty. The middle of each side must be painted right up
// to the edge, including column 39 and row 39, so a shape one pixel short would fail.
TEST(FillRoundRectArgb, RoundedCornersStayEmpty) {
    Canvas canvas(40, 40);
    wd::fill_round_rect_argb(canvas.dc(), 0, 0, 40, 40, 10, 10, 0xFF336699);
    EXPECT_EQ(canvas.at(0, 0), 0u);
    EXPECT_EQ(canvas.at(39, 39), 0u);
    EXPECT_EQ(canvas.at(20, 0), 0xFF336699u);
    EXPECT_EQ(canvas.at(0, 20), 0xFF336699u);
    EXPECT_EQ(canvas.at(39, 20), 0xFF336699u);
    EXPECT_EQ(canvas.at(20, 39), 0xFF336699u);
    // Negative radii count as 0.
    Canvas square(10, 10);
    wd::fill_round_rect_argb(square.dc(), 0, 0, 10, 10, -5, -5, 0xFF336699);
    EXPECT_EQ(square.at(0, 0), 0xFF336699u);
}

// A square translucent fill is blended in the surface's own memory; it
// gives the platform's pixels (drawn in an advanced graphics mode, where it
// blends itself), over every channel value, at an offset, inside a clip and
// on rows away from the top.
TEST(FillRoundRectArgb, SquareFillsBlendInMemoryAsThePlatformDoes) {
    constexpr int kWidth = 256;
    constexpr int kHeight = 40;
    // The factors 7 and 13 are odd, so along the 256 columns of a row each channel runs through
    // all 256 values in a different order. The y terms shift green and alpha from row to row, so
    // reading the wrong row shows up as well.
    auto background = [](int x, int y) {
        const auto v = static_cast<uint32_t>(x);
        return v | (((v * 7 + static_cast<uint32_t>(y)) & 0xFF) << 8) | (((v * 13 + 5) & 0xFF) << 16) |
               (((v + static_cast<uint32_t>(y) * 3) & 0xFF) << 24);
    };
    // 0x01FFFFFF and 0x80FF00FF have channels above their alpha, so sums can pass 255 and both
    // paths must agree there too. 0xFF336699 is the opaque case.
    for (const uint32_t argb : {0xE0181818u, 0x7F101010u, 0x01FFFFFFu, 0xFF336699u, 0x80FF00FFu}) {
        SCOPED_TRACE(argb);
        Canvas fast(kWidth, kHeight);
        Canvas slow(kWidth, kHeight);
        SetGraphicsMode(slow.dc(), GM_ADVANCED);
        for (Canvas* canvas : {&fast, &slow}) {
            uint32_t* pixel = canvas->pixels();
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) pixel[y * kWidth + x] = background(x, y);
            }
            // The origin is moved before the clip is set, so the clip is shifted as well. The
            // rectangle becomes (-1, 13, 297, 38) in device pixels and the clip (-3, 15, 247, 45),
            // which leaves columns 0 to 246 of rows 15 to 37 to paint.
            SetViewportOrgEx(canvas->dc(), -3, 5, nullptr);
            IntersectClipRect(canvas->dc(), 0, 10, 250, 40);
            wd::fill_round_rect_argb(canvas->dc(), 2, 8, 300, 33, 0, 0, argb);
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(fast.at(x, y), slow.at(x, y)) << x << "," << y;
        }
        // Two canvases on which nothing was drawn would also be equal, so this proves that the
        // fill happened and that the clip held.
        EXPECT_EQ(fast.at(100, 0), background(100, 0));   // above the clip
        EXPECT_NE(fast.at(100, 20), background(100, 20));  // inside
    }
}

TEST(FillPolygonArgb, FillsTheShapeInsideItsBox) {
    Canvas canvas(40, 40);
    const POINT triangle[3] = {{10, 30}, {20, 10}, {30, 30}};
    wd::fill_polygon_argb(canvas.dc(), triangle, 3, 0xE7D85232);
    EXPECT_EQ(canvas.at(20, 25), 0xE7D85232u);
    // This point lies within the triangle's bounding box but outside its slanted side, so a fill
    // of the whole box is caught.
    EXPECT_EQ(canvas.at(11, 12), 0u);
    // Each pixel is either untouched or the full colour, which means the edges are not
    // antialiased.
    EXPECT_TRUE(canvas.all(0, 0, 40, 40, [](uint32_t p) { return p == 0 || p == 0xE7D85232u; }));
    EXPECT_TRUE(canvas.all(0, 0, 40, 10, [](uint32_t p) { return p == 0; }));
    EXPECT_TRUE(canvas.all(31, 0, 40, 40, [](uint32_t p) { return p == 0; }));

    Canvas untouched(20, 20);
    wd::fill_polygon_argb(untouched.dc(), triangle, 2, 0xFFFFFFFF);
    wd::fill_polygon_argb(untouched.dc(), triangle, 3, 0x00FFFFFF);
    // The box is 4,000,000,000 wide, more than a 32-bit int holds, so the width cannot be taken as
    // a plain int difference.
    const POINT huge[3] = {{-2000000000, 0}, {2000000000, 0}, {0, 10}};
    wd::fill_polygon_argb(untouched.dc(), huge, 3, 0xFFFFFFFF);
    EXPECT_TRUE(untouched.all_zero());
}

// The right and bottom edges are exclusive: the border sits on columns 2 and 11 and rows 3 and 9,
// while column 12 and row 10 stay blank. Both colours are greys, so the differing red and blue
// order of COLORREF and pixel cannot affect the result.
TEST(FillFramedRect, DrawsABorderAroundTheFill) {
    Canvas canvas(20, 20);
    const Rect rect{2.4f, 2.6f, 12, 10};  // rounded to (2, 3, 12, 10)
    wd::fill_framed_rect(canvas.dc(), &rect, RGB(0x22, 0x22, 0x22), RGB(0x4A, 0x4A, 0x4A));
    EXPECT_EQ(canvas.rgb(2, 5), 0x4A4A4Au);
    EXPECT_EQ(canvas.rgb(11, 5), 0x4A4A4Au);
    EXPECT_EQ(canvas.rgb(5, 3), 0x4A4A4Au);
    EXPECT_EQ(canvas.rgb(5, 9), 0x4A4A4Au);
    EXPECT_EQ(canvas.rgb(5, 5), 0x222222u);
    EXPECT_EQ(canvas.rgb(12, 5), 0u);
    EXPECT_EQ(canvas.rgb(5, 10), 0u);
}

TEST(DrawImageScaled, AtItsOwnSizeCopiesThePixels) {
    const Image image = make_image(7, 5, [](int x, int y) {
        const uint32_t alpha = 0x20 + 0x18 * static_cast<uint32_t>(x + y);
        return (alpha << 24) | (alpha / 2 << 16) | (static_cast<uint32_t>(x) << 8) | static_cast<uint32_t>(y);
    });
    Canvas canvas(12, 10);
    const Rect destination{2.4f, 3, 9.4f, 8};
    wd::draw_image_scaled(canvas.dc(), &image, &destination);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
            uint32_t expected = 0;
            if (inside) std::memcpy(&expected, image.pixels.data() + (y - 3) * image.stride + (x - 2) * 4, 4);
            ASSERT_EQ(canvas.at(x, y), expected) << x << "," << y;
        }
    }
}

TEST(DrawImageScaled, AtAnotherSizeCoversExactlyTheDestination) {
    const Image image = make_image(16, 16, [](int x, int) { return x < 8 ? 0xFF2060A0u : 0xFFA06020u; });
    // One destination enlarges the image to 40 x 20, the other shrinks it to 6 x 4. Alpha must be
    // 255 right up to the border, so the scaler may not fade the edges into transparency. Row 6
    // lies in both rectangles, and their outer columns are far enough from the colour change to
    // keep the pure colours.
    for (const Rect destination : {Rect{3, 4, 43, 24}, Rect{5, 5, 11, 9}}) {
        Canvas canvas(50, 30);
        wd::draw_image_scaled(canvas.dc(), &image, &destination);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 50; ++x) {
                const bool inside =
                    x >= destination.left && x < destination.right && y >= destination.top && y < destination.bottom;
                ASSERT_EQ(canvas.at(x, y) >> 24, inside ? 0xFFu : 0u) << x << "," << y;
            }
        }
        EXPECT_EQ(canvas.at(static_cast<int>(destination.left), 6), 0xFF2060A0u);
        EXPECT_EQ(canvas.at(static_cast<int>(destination.right) - 1, 6), 0xFFA06020u);
    }
}

TEST(DrawImageScaled, AnInvalidImageOrAnImpossibleSizeDrawsNothingHarmful) {
    Canvas canvas(20, 20);
    Image broken = make_image(4, 4, [](int, int) { return 0xFFFFFFFFu; });
    // Four pixels need 16 bytes, so reading rows of this image by its width would overrun them.
    broken.stride = 8;  // shorter than a row
    const Rect destination{0, 0, 10, 10};
    wd::draw_image_scaled(canvas.dc(), &broken, &destination);
    wd::draw_image_scaled(canvas.dc(), nullptr, &destination);
    EXPECT_TRUE(canvas.all_zero());

    // Too large to resample: the stretched blend covers the canvas instead.
    const Image image = make_image(4, 4, [](int, int) { return 0xFF404040u; });
    const Rect huge{0, 0, 70000, 70000};
    wd::draw_image_scaled(canvas.dc(), &image, &huge);
    EXPECT_EQ(canvas.at(10, 10), 0xFF404040u);
}

// 40000 x 40000 x 4 is 6.4 billion bytes, but in 32 bits it wraps to 2,105,032,704, just under the
// limit; 2^30 x 2^30 x 4 wraps to 0. The last line shows that the null DC is not what makes the
// others fail.
TEST(DibSurface, RefusesSizesBeyondTwoGibibytes) {
    EXPECT_FALSE(wd::DibSurface(nullptr, 0, 10).ok());
    EXPECT_FALSE(wd::DibSurface(nullptr, -3, 10).ok());
    EXPECT_FALSE(wd::DibSurface(nullptr, 40000, 40000).ok());
    EXPECT_FALSE(wd::DibSurface(nullptr, 1 << 30, 1 << 30).ok());
    EXPECT_TRUE(wd::DibSurface(nullptr, 3, 2).ok());
}

// Rounding halves to even would give 2 for 2.5. Out-of-range values stop at 2^27 either way,
// infinity included, and NaN becomes 0.
TEST(RoundPx, RoundsHalvesAwayFromZeroAndClampsBrokenValues) {
    EXPECT_EQ(wd::round_px(2.5f), 3);
    EXPECT_EQ(wd::round_px(-2.5f), -3);
    EXPECT_EQ(wd::round_px(2.49f), 2);
    EXPECT_EQ(wd::round_px(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(wd::round_px(1e30f), 1 << 27);
    EXPECT_EQ(wd::round_px(-std::numeric_limits<float>::infinity()), -(1 << 27));
}

}  // namespace
