// This program carries no atlas resources: every skin operation fails and
// leaves the target untouched.

#include "ui/fmx/windows/skin.h"

#include "test_support/fmx/paint_test_canvas.h"

#include <gtest/gtest.h>

namespace {

using namespace ui::fmx;
using namespace ui::fmx::windows;
namespace wd = ui::fmx::windows::detail;
using ui::fmx::windows::test::Canvas;

TEST(SkinWithoutAtlases, EveryOperationReturnsFalseAndDrawsNothing) {
    Canvas canvas(100, 100);
    ASSERT_TRUE(canvas.ok());
    const Rect destination{0, 0, 100, 100};
    ui::fmx::detail::Node node;

    // The second pass repeats the same seven calls after the first has already tried to load, so a
    // failed load must give the same answer when it is met again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(draw_nine_slice(canvas.dc(), &skin::button_normal, 0, 0, 100, 100));
        EXPECT_FALSE(draw_skin_region(canvas.dc(), 10, 256, 42, 288, 0, 0, 16, 16));
        EXPECT_FALSE(wd::draw_skin_rect(canvas.dc(), &skin::knob, &destination));
        EXPECT_FALSE(wd::draw_skin_nine_slice(canvas.dc(), &skin::progress_track, &destination));
        EXPECT_FALSE(wd::draw_skin_region_fitted(&node, canvas.dc(), &skin::spin_arrow_left, &destination));
        EXPECT_FALSE(wd::tile_skin_background(canvas.dc(), &destination, 1));
        EXPECT_FALSE(wd::blit_image(canvas.dc(), &wd::widget_atlas(), &skin::knob, &destination));
    }
    // Nothing clears the canvas between the calls, so one check at the end covers both passes.
    EXPECT_TRUE(canvas.all_zero());
    EXPECT_FALSE(is_valid(wd::widget_atlas()));
    EXPECT_FALSE(is_valid(wd::background_atlas()));
}

TEST(SkinWithoutAtlases, ALoadIsNeverRetried) {
    Image atlas;
    bool loaded = false;
    wd::load_skin_atlas(kWidgetAtlasResource, &atlas, &loaded);
    // The flag records that a load was tried, not that it worked: it is true here although the
    // image stays invalid.
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(is_valid(atlas));

    // A set flag leaves the image alone.
    atlas.width = 3;
    // The width of 3 is a marker. A second attempt that reset the image or decoded into it would
    // lose the marker.
    wd::load_skin_atlas(kWidgetAtlasResource, &atlas, &loaded);
    EXPECT_EQ(atlas.width, 3);
}

}  // namespace
