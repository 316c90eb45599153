// The built-in atlases, linked into this program, and the skin operations
// drawn from them.

#include "ui/fmx/windows/skin.h"

#include "test_support/fmx/paint_test_canvas.h"
#include "ui/fmx/windows/windows_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ui::fmx;
using namespace ui::fmx::windows;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::windows::test::Canvas;

// The stride counts bytes, and the offset is computed in size_t before the four bytes are copied
// out. There is no bounds check, so x and y must lie inside the image.
uint32_t pixel(const Image& image, int x, int y) {
    uint32_t value = 0;
    std::memcpy(&value, image.pixels.data() + static_cast<size_t>(y) * image.stride + static_cast<size_t>(x) * 4, 4);
    return value;
}

// Decodes straight from the module, apart from the atlases that the skin code holds, so the two
// can be compared. A missing resource gives a default Image, and the result of the decode is not
// reported, so callers notice a failure through the sizes they expect.
Image decode_resource(const wchar_t* name) {
    Image image;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, name, RT_RCDATA);
    if (!resource) return image;
    const void* bytes = LockResource(LoadResource(module, resource));
    get_services()->decode_image(bytes, SizeofResource(module, resource), &image);
    return image;
}

// One row of the table that the atlas tests walk; the name serves as the trace in failure
// messages.
struct Region {
    const char* name;
    Rect source;
    const SkinSlice* slice;  // null for a plain region
    // Set where the centre pixel must be zero. Such a region is also left out of the band test.
    bool transparent;
};

// The name is turned into a string and also looked up in skin, so the trace cannot drift from the
// region it describes. Transparent slices are written out by hand because this macro sets the flag
// to false.
#define SLICE(n) Region{#n, skin::n.source, &skin::n, false}
#define PLAIN(n) Region{#n, skin::n, nullptr, false}

// Built on first use and then shared. The table is both the list of regions to test and the list
// of neighbours that may excuse a pixel in a gutter, so a region that touches another one has to
// be listed here, or the gutter check of its neighbour fails.
const std::vector<Region>& regions() {
    static const std::vector<Region> all = {
        SLICE(tab_control_frame), SLICE(tab_selected), SLICE(tab_normal), SLICE(group_box_frame),
        SLICE(button_pressed), SLICE(button_hovered), SLICE(button_normal), SLICE(edit_frame),
        SLICE(combo_active), SLICE(combo_normal), SLICE(grid_frame), SLICE(grid_header_cell),
        Region{"scroll_button", skin::scroll_button.source, &skin::scroll_button, true},
        SLICE(scroll_track), SLICE(scroll_thumb_pressed), SLICE(scroll_thumb), SLICE(track_vertical),
        SLICE(track_vertical_fill), SLICE(track_horizontal), SLICE(track_horizontal_fill), SLICE(progress_track),
        SLICE(progress_fill),
        Region{"spin_button_left", skin::spin_button_left.source, &skin::spin_button_left, true},
        Region{"spin_button_right", skin::spin_button_right.source, &skin::spin_button_right, true},
        SLICE(popup_frame), SLICE(popup_item_selected),
        PLAIN(radio_checked_hovered), PLAIN(radio_checked), PLAIN(radio_unchecked), PLAIN(check_checked_hovered),
        PLAIN(check_checked), PLAIN(check_unchecked), PLAIN(combo_arrow_active), PLAIN(combo_arrow),
        PLAIN(scroll_arrow_up), PLAIN(scroll_arrow_down), PLAIN(knob_active), PLAIN(knob), PLAIN(spin_arrow_left),
        PLAIN(spin_arrow_right),
    };
    return all;
}

// Right and bottom are exclusive, so two regions that share an edge have no pixel in common.
bool inside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The sum is cut to an integer and then halved. For {0, 700, 64, 764} this reads the pixel at (32,
// 732).
uint32_t centre(const Image& atlas, const Rect& r) {
    return pixel(atlas, static_cast<int>(r.left + r.right) / 2, static_cast<int>(r.top + r.bottom) / 2);
}

TEST(SkinAtlas, BothResourcesDecodeAtTheirSizes) {
    const Image widgets = decode_resource(kWidgetAtlasResource);
    const Image background = decode_resource(kBackgroundAtlasResource);
    EXPECT_EQ(widgets.width, 800);
    EXPECT_EQ(widgets.height, 1400);
    EXPECT_EQ(background.width, 800);
    EXPECT_EQ(background.height, 700);
    EXPECT_EQ(wd::widget_atlas().width, 800);
    // Compares the whole pixel buffers: the atlas that the skin functions use must be byte for
    // byte what a fresh decode gives.
    EXPECT_EQ(wd::widget_atlas().pixels, widgets.pixels);
    EXPECT_EQ(wd::background_atlas().height, 700);

    for (int y = 0; y < background.height; ++y) {
        for (int x = 0; x < background.width; ++x) {
            // Alpha is the top byte, and each background pixel has to be opaque. The assertion
            // ends the test at the first failure instead of reporting up to 560,000 of them.
            ASSERT_EQ(pixel(background, x, y) >> 24, 0xFFu) << "background at " << x << "," << y;
        }
    }
}

TEST(SkinAtlas, RegionsAreDrawnWhereTheTableSaysAndNowhereElse) {
    const Image& atlas = wd::widget_atlas();
    ASSERT_TRUE(is_valid(atlas));
    for (const Region& region : regions()) {
        SCOPED_TRACE(region.name);
        if (region.transparent) {
            // The whole pixel is compared and not just its alpha, so colour left under a zero
            // alpha fails too.
            EXPECT_EQ(centre(atlas, region.source), 0u);
        } else {
            EXPECT_GT(centre(atlas, region.source) >> 24, 0u);
        }
        // A transparent gutter around each shape, except where it touches
        // another region, keeps stretching from bleeding between regions.
        const Rect& r = region.source;
        // Starting one before the edge and ending on the exclusive edge visits the region and a
        // ring one pixel wide around it. The ring is read without a bounds check, so listed
        // regions must stay at least one pixel away from the borders of the atlas.
        for (int y = static_cast<int>(r.top) - 1; y <= r.bottom; ++y) {
            for (int x = static_cast<int>(r.left) - 1; x <= r.right; ++x) {
                if (inside(r, x, y)) continue;
                bool other = false;
                // The region itself is in this list as well, which does no harm because its own
                // pixels were skipped above.
                for (const Region& next : regions()) other = other || inside(next.source, x, y);
                if (!other) {
                    ASSERT_EQ(pixel(atlas, x, y), 0u) << x << "," << y;
                }
            }
        }
    }
    // The loop above looks at the centre and the ring of a transparent region; this one requires
    // the whole block, columns 300 to 337 and rows 360 to 399, to be zero.
    for (int y = 360; y < 400; ++y) {
        for (int x = 300; x < 338; ++x) ASSERT_EQ(pixel(atlas, x, y), 0u) << "scroll and spin buttons";
    }
}

TEST(SkinAtlas, NineSliceBandsAreUniformAlongTheirLength) {
    const Image& atlas = wd::widget_atlas();
    for (const Region& region : regions()) {
        if (!region.slice || region.transparent) continue;
        SCOPED_TRACE(region.name);
        const Rect& r = region.source;
        // Insets are stored as left, top, right, bottom, in atlas pixels. The four results bound
        // the middle cell, with right and bottom exclusive.
        const int left = static_cast<int>(r.left + region.slice->insets[0]);
        const int top = static_cast<int>(r.top + region.slice->insets[1]);
        const int right = static_cast<int>(r.right - region.slice->insets[2]);
        const int bottom = static_cast<int>(r.bottom - region.slice->insets[3]);
        // Columns of the top and bottom bands, and of the middle, repeat
        // across the stretched span; rows of the left and right bands repeat
        // down it. Without bands on two opposite sides the whole
        // cross-section is stretched, and nothing needs to repeat across it.
        const bool across = region.slice->insets[0] > 0 || region.slice->insets[2] > 0;
        const bool down = region.slice->insets[1] > 0 || region.slice->insets[3] > 0;
        // The flag sits in the loop condition, so a slice without side insets skips the check.
        // With a region 64 wide and side insets of 16, columns 16 to 47 must equal column 16 in
        // every row, corner rows included.
        for (int y = static_cast<int>(r.top); across && y < r.bottom; ++y) {
            for (int x = left; x < right; ++x) ASSERT_EQ(pixel(atlas, x, y), pixel(atlas, left, y)) << x << "," << y;
        }
        // The same check turned by a quarter: each row between the top and bottom insets must
        // equal the first of them over the full width.
        for (int y = top; down && y < bottom; ++y) {
            for (int x = static_cast<int>(r.left); x < r.right; ++x) {
                ASSERT_EQ(pixel(atlas, x, y), pixel(atlas, x, top)) << x << "," << y;
            }
        }
    }
}

TEST(SkinAtlas, StateVariantsHaveTheirOwnCentreColours) {
    const Image& atlas = wd::widget_atlas();
    const std::vector<std::vector<Rect>> variants = {
        {skin::button_normal.source, skin::button_hovered.source, skin::button_pressed.source},
        {skin::combo_normal.source, skin::combo_active.source},
        {skin::tab_selected.source, skin::tab_normal.source},
        {skin::scroll_thumb.source, skin::scroll_thumb_pressed.source},
        {skin::track_horizontal.source, skin::track_horizontal_fill.source},
        {skin::track_vertical.source, skin::track_vertical_fill.source},
        {skin::progress_track.source, skin::progress_fill.source},
        {skin::knob, skin::knob_active},
        {skin::radio_unchecked, skin::radio_checked, skin::radio_checked_hovered},
        {skin::combo_arrow, skin::combo_arrow_active},
    };
    // Each pair within a group is compared once; groups are not compared with each other, so two
    // different controls may share a colour. The centre pixel alone decides, so variants that
    // differ just at their border would fail.
    for (const auto& group : variants) {
        for (size_t i = 0; i < group.size(); ++i) {
            for (size_t j = i + 1; j < group.size(); ++j) {
                EXPECT_NE(centre(atlas, group[i]), centre(atlas, group[j]))
                    << group[i].left << "," << group[i].top << " vs " << group[j].left << "," << group[j].top;
            }
        }
    }
}

// The calibration patch below the production artwork: 64 x 64 at (0, 700),
// 16-pixel bands, each band and the centre in its own colour.
constexpr uint32_t kTopLeft = 0xFFE02020, kTop = 0xFFE020E0, kTopRight = 0xFF20E020;
// All nine colours have alpha 0xFF, so blending replaces the canvas pixel and the samples can be
// compared with these values exactly.
constexpr uint32_t kLeft = 0xFF804000, kCentre = 0xFF808080, kRight = 0xFF004080;
constexpr uint32_t kBottomLeft = 0xFF2020E0, kBottom = 0xFF20E0E0, kBottomRight = 0xFFE0E020;

// The insets are in atlas pixels, and the final 2 is the density that divides them on the canvas:
// an inset of 16 is drawn 8 pixels wide.
SkinSlice calibration(float left, float top, float right, float bottom) {
    return SkinSlice{{0, 700, 64, 764}, {left, top, right, bottom}, 2};
}

TEST(SkinNineSlice, CornersKeepTheirSizeAndBandsStretch) {
    Canvas canvas(120, 100);
    const SkinSlice slice = calibration(16, 16, 16, 16);
    ASSERT_TRUE(draw_nine_slice(canvas.dc(), &slice, 0, 0, 100, 80));
    // Density 2: 16 atlas pixels make 8-pixel corners.
    struct Sample {
        int x, y;
        uint32_t colour;
    };
    // The destination splits into columns 0-7, 8-91 and 92-99 and rows 0-7, 8-71 and 72-79. Many
    // samples sit on the first or last pixel of a cell, so a boundary that is off by one shows up
    // as the wrong colour.
    const Sample samples[] = {
        {0, 0, kTopLeft},      {7, 7, kTopLeft},    {8, 0, kTop},          {91, 7, kTop},     {92, 0, kTopRight},
        {99, 7, kTopRight},    {0, 8, kLeft},       {7, 71, kLeft},        {8, 8, kCentre},   {91, 71, kCentre},
        {92, 40, kRight},      {0, 72, kBottomLeft}, {50, 79, kBottom},    {99, 79, kBottomRight},
    };
    for (const Sample& s : samples) EXPECT_EQ(canvas.at(s.x, s.y), s.colour) << s.x << "," << s.y;
    // The first column and the first row past the destination must stay untouched.
    EXPECT_EQ(canvas.at(100, 40), 0u);
    EXPECT_EQ(canvas.at(50, 80), 0u);
    canvas.dump("nine_slice");
}

TEST(SkinNineSlice, ADestinationSmallerThanTheCornersShrinksThemToHalfEach) {
    Canvas canvas(20, 20);
    const SkinSlice slice = calibration(16, 16, 16, 16);
    // Two 8-pixel corners do not fit into 10 x 6, so each becomes 5 wide and 3 high. They then
    // meet between columns 4 and 5 and between rows 2 and 3, with no room left for a band or the
    // centre.
    ASSERT_TRUE(draw_nine_slice(canvas.dc(), &slice, 0, 0, 10, 6));
    EXPECT_EQ(canvas.at(4, 2), kTopLeft);
    EXPECT_EQ(canvas.at(5, 2), kTopRight);
    EXPECT_EQ(canvas.at(4, 3), kBottomLeft);
    EXPECT_EQ(canvas.at(9, 5), kBottomRight);
    EXPECT_EQ(canvas.at(10, 0), 0u);
}

TEST(SkinNineSlice, ZeroSideInsetsDrawOnlyTheMiddleColumn) {
    Canvas canvas(130, 90);
    const SkinSlice slice = calibration(0, 16, 0, 16);
    // The 64 source columns cover 128 pixels, so the patch's own 16-pixel side bands become 32
    // wide: columns 0-31 show the left colours and 96-127 the right ones. The top and bottom
    // insets still give rows of 8 pixels.
    ASSERT_TRUE(draw_nine_slice(canvas.dc(), &slice, 0, 0, 128, 80));
    // The whole width of the patch is the middle column, stretched 2:1.
    EXPECT_EQ(canvas.at(10, 3), kTopLeft);
    EXPECT_EQ(canvas.at(64, 7), kTop);
    EXPECT_EQ(canvas.at(120, 3), kTopRight);
    EXPECT_EQ(canvas.at(10, 40), kLeft);
    EXPECT_EQ(canvas.at(64, 8), kCentre);
    EXPECT_EQ(canvas.at(120, 76), kBottomRight);
}

TEST(SkinNineSlice, CellsOutsideTheAtlasFailAlone) {
    Canvas canvas(40, 40);
    // Only the top-left cell of this slice lies inside the atlas.
    const SkinSlice edge{{780, 1380, 820, 1420}, {10, 10, 10, 10}, 1};
    // One drawn cell is enough for true. The top-left cell reads 780-790 by 1380-1390, while the
    // next column reaches 810 and the next row 1410, past the atlas size of 800 x 1400.
    EXPECT_TRUE(draw_nine_slice(canvas.dc(), &edge, 0, 0, 40, 40));
    // This source starts at the exclusive right edge, so not one of its cells can be drawn.
    const SkinSlice outside{{800, 0, 840, 40}, {10, 10, 10, 10}, 1};
    EXPECT_FALSE(draw_nine_slice(canvas.dc(), &outside, 0, 0, 40, 40));

    // A plain region is a single piece, so crossing an edge by any amount refuses the whole draw.
    // The three failing cases cross the right, left and bottom edges in turn.
    EXPECT_FALSE(draw_skin_region(canvas.dc(), 790, 0, 810, 10, 0, 0, 20, 10));
    EXPECT_FALSE(draw_skin_region(canvas.dc(), -1, 0, 10, 10, 0, 0, 20, 10));
    EXPECT_FALSE(draw_skin_region(canvas.dc(), 0, 1390, 10, 1401, 0, 0, 20, 10));
    // Ending exactly at 800 and 1400 is allowed, because those edges are exclusive.
    EXPECT_TRUE(draw_skin_region(canvas.dc(), 790, 1390, 800, 1400, 0, 0, 20, 10));
}

TEST(SkinRegion, AOneToOneDrawCopiesTheAtlasPixels) {
    const Image& atlas = wd::widget_atlas();
    const Rect& r = skin::button_hovered.source;
    const int width = static_cast<int>(r.right - r.left);
    const int height = static_cast<int>(r.bottom - r.top);
    Canvas canvas(width + 4, height + 4);
    // Source and destination have the same size, so each canvas pixel must equal one atlas pixel
    // exactly. The offset of 2 also shows that the destination origin is honoured.
    ASSERT_TRUE(draw_skin_region(canvas.dc(), r.left, r.top, r.right, r.bottom, 2, 2, 2.0f + width, 2.0f + height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(canvas.at(x + 2, y + 2), pixel(atlas, static_cast<int>(r.left) + x, static_cast<int>(r.top) + y))
                << x << "," << y;
        }
    }
}

TEST(SkinRegion, FittedKeepsTheAspectInsideAMargin) {
    Canvas canvas(100, 100);
    ui::fmx::detail::Node node;
    node.scale = 2;
    // 30 x 36 into 100 x 60 less 8: the height limits, 52 / 36.
    const Rect destination{0, 0, 100, 60};
    ASSERT_TRUE(wd::draw_skin_region_fitted(&node, canvas.dc(), &skin::spin_arrow_left, &destination));
    // The expected width is 43.3, which puts the left edge at 28. The region's proportions are
    // kept, so it does not fill the 100-pixel width.
    const float width = 30 * 52.0f / 36;
    const int left = static_cast<int>(std::lround((100 - width) / 2));
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 100; ++y) {
            // One pixel of slack is left around the expected 28-71 by 4-56 for what a stretching
            // filter may add at the border.
            if (x < left - 1 || x > left + width + 1 || y < 3 || y > 57) {
                ASSERT_EQ(canvas.at(x, y), 0u) << x << "," << y;
            }
        }
    }
    // Without this check a call that drew nothing would pass the loop above.
    EXPECT_GT(canvas.at(50, 30) >> 24, 0u);
}

TEST(SkinBackground, ClippedTilesShowTheMatchingPartOfTheTexture) {
    Canvas canvas(1000, 800);
    const Rect destination{0, 0, 1000, 800};
    ASSERT_TRUE(wd::tile_skin_background(canvas.dc(), &destination, 1));
    // An opaque pixel everywhere means that the tiles cover the destination without a gap or a
    // seam.
    EXPECT_TRUE(canvas.all(0, 0, 1000, 800, [](uint32_t p) { return (p >> 24) == 0xFF; }));
    // Tiles of 400 x 350: the 200-pixel right column is the left half of a
    // full tile, the 100-pixel bottom row its top part. A filter may sample
    // the last column or row of a clipped tile differently.
    for (int y = 0; y < 800; ++y) {
        // Two full tiles end at column 800, so columns 800 to 998 must repeat columns 0 to 198.
        // Rows are folded by 350 to compare with the first tile.
        for (int x = 0; x < 199; ++x) ASSERT_EQ(canvas.at(800 + x, y), canvas.at(x, y % 350)) << x << "," << y;
    }
    for (int y = 0; y < 99; ++y) {
        for (int x = 0; x < 1000; ++x) ASSERT_EQ(canvas.at(x, 700 + y), canvas.at(x % 400, y)) << x << "," << y;
    }
    // The comparisons above would also hold for a single flat colour, so the first tile must
    // contain at least two.
    EXPECT_FALSE(canvas.all(0, 0, 400, 350, [&](uint32_t p) { return p == canvas.at(0, 0); })) << "flat texture";
    canvas.dump("background");
}

TEST(SkinBackground, AScaleOfZeroOrLessCountsAsATenth) {
    // 0.1 is the reference value: at that scale a tile is 40 x 35, and the other two must show the
    // same period.
    for (const float scale : {0.0f, -3.0f, 0.1f}) {
        SCOPED_TRACE(scale);
        Canvas canvas(200, 120);
        const Rect destination{0, 0, 200, 120};
        ASSERT_TRUE(wd::tile_skin_background(canvas.dc(), &destination, scale));
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 200; ++x) {
                ASSERT_EQ(canvas.at(x, y), canvas.at(x % 40, y % 35)) << x << "," << y;
            }
        }
    }
    Canvas canvas(10, 10);
    const Rect empty{0, 0, 0, 10};
    // A destination with no width has nothing to tile, and the call reports that as false.
    EXPECT_FALSE(wd::tile_skin_background(canvas.dc(), &empty, 1));
}

TEST(SkinBackground, EachScaleTilesWithItsOwnPeriod) {
    // More scales than the painter keeps stretched textures for, and back;
    // each with whole-pixel tiles.
    for (const float scale : {1.0f, 0.5f, 2.0f, 0.2f, 1.5f, 0.6f, 1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        // The cast cuts off the fraction, so a scale added to the list needs products that come
        // out whole: 0.6 gives 240 x 210.
        const int period_x = static_cast<int>(400 * scale);
        const int period_y = static_cast<int>(350 * scale);
        // Two periods each way give every tile a neighbour to be compared with.
        Canvas canvas(2 * period_x, 2 * period_y);
        const Rect destination{0, 0, 2.0f * period_x, 2.0f * period_y};
        ASSERT_TRUE(wd::tile_skin_background(canvas.dc(), &destination, scale));
        // Steps of 7 and 5 keep the count down: at scale 2 the canvas is 1600 x 1400, and 64,000
        // points are compared instead of 2,240,000.
        for (int y = 0; y < 2 * period_y; y += 7) {
            for (int x = 0; x < 2 * period_x; x += 5) {
                ASSERT_EQ(canvas.at(x, y), canvas.at(x % period_x, y % period_y)) << x << "," << y;
            }
        }
    }
}

TEST(SkinBackground, HugeTilesAreStretchedOneByOne) {
    // At scale 8 a tile is 3200 x 2800: too large to keep stretched.
    Canvas canvas(300, 300);
    const Rect destination{0, 0, 300, 300};
    // The canvas shows a corner of the first tile, so there is no period to compare. The test
    // settles for full coverage and more than one colour.
    ASSERT_TRUE(wd::tile_skin_background(canvas.dc(), &destination, 8));
    EXPECT_TRUE(canvas.all(0, 0, 300, 300, [](uint32_t p) { return (p >> 24) == 0xFF; }));
    EXPECT_FALSE(canvas.all(0, 0, 300, 300, [&](uint32_t p) { return p == canvas.at(0, 0); }));
}

TEST(SkinBackground, TilesOutsideTheClipAreSkippedWithoutMovingTheOthers) {
    Canvas large(300, 300);
    Canvas close(300, 300);
    // Tiles of 400 x 350 from (-1234, -987) have an edge at (-34, -287), as
    // those from (-34, -287) do.
    const Rect distant_destination{-1234, -987, 100000, 80000};
    // Two columns and three rows of whole tiles, 800 x 1050, so no clipped tile can affect the
    // comparison.
    const Rect close_destination{-34, -287, 766, 763};  // whole tiles over the canvas
    ASSERT_TRUE(wd::tile_skin_background(large.dc(), &distant_destination, 1));
    ASSERT_TRUE(wd::tile_skin_background(close.dc(), &close_destination, 1));
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) ASSERT_EQ(large.at(x, y), close.at(x, y)) << x << "," << y;
    }
}

TEST(SkinAtlas, DrawsFromSeveralThreadsAtOnce) {
    // Every draw selects the one atlas bitmap into a memory DC; they must
    // not refuse each other.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures] {
            // Each thread draws on a canvas of its own, which leaves the skin code and its atlas
            // as what the threads share.
            Canvas canvas(200, 100);
            for (int i = 0; i < 300; ++i) {
                // Failures are counted here and checked once after the join, over 2,400 draws in
                // all.
                if (!draw_nine_slice(canvas.dc(), &skin::button_normal, 0, 0, 200, 100)) ++failures;
                if (!draw_skin_region(canvas.dc(), skin::knob.left, skin::knob.top, skin::knob.right,
                                      skin::knob.bottom, 0, 0, 24, 24)) {
                    ++failures;
                }
            }
        });
    }
    // The threads hold a reference to the local counter, so they must end before it is read and
    // before it goes out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
