/*
 * Checks the window arithmetic with fixed numbers, mostly a 704 x 396 client, a 450 x 330 minimum
 * and a 1280 x 1024 work area. Accepted calls are compared by size, anchor or centre. Refused
 * calls mostly get an output filled with a marker value, which must still be there afterwards. The
 * two fixtures hold only constant inputs, so the tests do not depend on their order.
 */
#include "player/app/window_geometry_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A float, widened where a helper takes a double; the small difference disappears when sizes are
// rounded to whole pixels.
constexpr float k169 = 16.0f / 9.0f;
// Both frame values are totals of the two opposite sides, so a 704 x 396 client has a 720 x 435
// window.
constexpr int kFrameW = 16;
constexpr int kFrameH = 39;

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// RECT has no equality operator of its own, so the edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One drag: the outer rectangle as proposed, the client size before it, and the outer rectangle
// that must come back.
struct SizingCase {
    const char* name;
    int edge;
    RECT drag;
    // The last client size matters only for corners and code 0, where it decides which side leads.
    int last_w;
    int last_h;
    RECT expected;
};

// Each edge and corner is checked for both the size and the edges that must not move.
TEST(ConstrainSizingRect, EdgesCornersFloorsAndAnchors) {
    // Client 640 x 360 with a 16 x 39 frame sits at (100, 100)-(756, 499).
    const SizingCase cases[] = {
        // The right edge widened to 800: the height follows (450).
        {"right", kSizingRight, Rect(100, 100, 916, 499), 640, 360, Rect(100, 100, 916, 589)},
        // The left edge: the right side stays.
        {"left", kSizingLeft, Rect(-60, 100, 756, 499), 640, 360, Rect(-60, 100, 756, 589)},
        // The bottom edge to 450 high: the width follows (800).
        {"bottom", kSizingBottom, Rect(100, 100, 756, 589), 640, 360, Rect(100, 100, 916, 589)},
        // The top edge: the bottom stays.
        {"top", kSizingTop, Rect(100, 10, 756, 499), 640, 360, Rect(100, 10, 916, 499)},
        // Corner: the height moved more (360 -> 450, width 640 -> 660), the width follows.
        {"corner height", kSizingBottomRight, Rect(100, 100, 776, 589), 640, 360, Rect(100, 100, 916, 589)},
        // Corner: the width moved more (640 -> 800, height 360 -> 370), the height follows.
        {"corner width", kSizingBottomRight, Rect(100, 100, 916, 509), 640, 360, Rect(100, 100, 916, 589)},
        // Top-left corner anchors the bottom-right.
        {"top left", kSizingTopLeft, Rect(-60, 10, 756, 499), 640, 360, Rect(-60, 10, 756, 499)},
        // Top-right corner anchors left and bottom.
        {"top right", kSizingTopRight, Rect(100, 10, 916, 499), 640, 360, Rect(100, 10, 916, 499)},
        // Bottom-left anchors right and top.
        {"bottom left", kSizingBottomLeft, Rect(-60, 100, 756, 589), 640, 360, Rect(-60, 100, 756, 589)},
        // Narrower than 450: 450 x lround(450 / (16/9)) = 253, then the 330 floor: 587 x 330.
        {"width floor", kSizingRight, Rect(100, 100, 400, 499), 640, 360, Rect(100, 100, 703, 469)},
        // Lower than 330: 587 x 330.
        {"height floor", kSizingBottom, Rect(100, 100, 756, 300), 640, 360, Rect(100, 100, 703, 469)},
        // Code 0 behaves as a corner.
        {"none", kSizingNone, Rect(100, 100, 916, 509), 640, 360, Rect(100, 100, 916, 589)},
    };
    for (const SizingCase& c : cases) {
        // The helper edits its argument in place, so each case works on a copy of the table's
        // rectangle.
        RECT rect = c.drag;
        ConstrainSizingRect(&rect, c.edge, kFrameW, kFrameH, c.last_w, c.last_h, 450, k169);
        // The name and the actual edges are printed on failure, since all cases share this one
        // check.
        EXPECT_TRUE(Same(rect, c.expected))
            << c.name << ": " << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
}

// The rectangle is smaller than the frame, so any work done on it would show as a change.
TEST(ConstrainSizingRect, NoAspectLeavesTheRectangle) {
    for (float aspect : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        RECT rect = Rect(1, 2, 3, 4);
        ConstrainSizingRect(&rect, kSizingRight, kFrameW, kFrameH, 0, 0, 450, aspect);
        EXPECT_TRUE(Same(rect, Rect(1, 2, 3, 4)));
    }
    // Passes by returning at all: a null rectangle must be turned away before it is read.
    ConstrainSizingRect(nullptr, kSizingRight, 0, 0, 0, 0, 450, k169);
}

TEST(ConstrainSizingRect, ScaledMinimumWidth) {
    RECT rect = Rect(0, 0, 100, 100);
    // The minimum is 450 x 1.5 = 675, and at aspect 1 the height floor of 330 plays no part. Both
    // sides differ from the last size by 675, so this also runs the tie, where the height follows.
    ConstrainSizingRect(&rect, kSizingBottomRight, 0, 0, 0, 0, MinClientWidth(1.5f), 1.0f);
    EXPECT_EQ(rect.right - rect.left, 675);
    EXPECT_EQ(rect.bottom - rect.top, 675);
}

TEST(SizingEdgeCode, MapsEachWmszCode) {
    // Indexed by the WMSZ code. The jump from 3 to 5, 6 and then 4 is where the two numberings
    // differ; 0 and 9 lie outside the Windows range.
    const int expected[] = {0, 1, 2, 3, 5, 6, 4, 7, 8, 0};
    for (unsigned code = 0; code < 10; ++code) EXPECT_EQ(SizingEdgeCode(code), expected[code]) << code;
}

// Covers each floor alone, both in turn, and the same floors without an aspect.
TEST(ClientSizeForAspect, GrowsToTheMinimumAtTheAspect) {
    struct Case {
        int w, h;
        float aspect;
        int ew, eh;
    } cases[] = {
        {1280, 720, k169, 1280, 720},  // big enough
        {300, 200, k169, 587, 330},    // both floors
        {450, 600, 1.0f, 450, 450},    // at the width floor the height follows
        {800, 100, k169, 587, 330},    // height floor: the width follows
        {300, 100, 0.0f, 450, 330},    // no aspect: plain floors
        {800, 100, 0.0f, 800, 330},
    };
    for (const Case& c : cases) {
        int w = c.w;
        int h = c.h;
        // The width may also go down here: 800 x 100 comes back as 587 wide once the height floor
        // sets the size.
        ClientSizeForAspectValues(&w, &h, 450, c.aspect);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

// Zero has to come through unchanged, because it means "no aspect" to the sizing helpers.
TEST(FitAspect, PortraitBecomesWideUnlessForced) {
    EXPECT_FLOAT_EQ(FitAspect(0.5f, false), k169);
    EXPECT_FLOAT_EQ(FitAspect(0.5f, true), 0.5f);
    EXPECT_FLOAT_EQ(FitAspect(2.0f, false), 2.0f);
    EXPECT_FLOAT_EQ(FitAspect(0.0f, false), 0.0f);
}

// Supplies the work area and builds windows whose frame always matches kFrameW and kFrameH.
class StepWindow : public ::testing::Test {
protected:
    const RECT work_ = Rect(0, 0, 1280, 1024);
    // Takes a client size and returns the outer rectangle, so the frame worked out by the helper
    // is never negative.
    RECT Window(int left, int top, int cw, int ch) const { return Rect(left, top, left + cw + kFrameW, top + ch + kFrameH); }
};

TEST_F(StepWindow, GrowsAndShrinksAtSixteenByNine) {
    RECT out{};
    // A quarter of 396 is 99, more than the fixed 60, so the height becomes 495 and the width 880.
    ASSERT_TRUE(StepVideoWindowSize(Window(280, 300, 704, 396), SIZE{704, 396}, SIZE{450, 330}, true, work_, &out, k169));
    EXPECT_EQ(out.right - out.left, 880 + kFrameW);
    EXPECT_EQ(out.bottom - out.top, 495 + kFrameH);
    // The centre is kept: 280 + 360 - 448.
    EXPECT_EQ(out.left, 192);
    // Copied so that the next call reads its window from one object and writes to another.
    const RECT second = out;
    // A quarter of 495 rounds to 124, giving 619; the width of 1100.4 rounds to 1100.
    ASSERT_TRUE(StepVideoWindowSize(second, SIZE{880, 495}, SIZE{450, 330}, true, work_, &out, k169));
    EXPECT_EQ(out.right - out.left, 1100 + kFrameW);
    EXPECT_EQ(out.bottom - out.top, 619 + kFrameH);
    // 1376 would not fit 1280: refused, nothing written.
    RECT untouched = Rect(7, 7, 7, 7);
    EXPECT_FALSE(StepVideoWindowSize(out, SIZE{1100, 619}, SIZE{450, 330}, true, work_, &untouched, k169));
    EXPECT_TRUE(Same(untouched, Rect(7, 7, 7, 7)));

    // A fifth of 396 rounds to 79 and would leave 317, so the 330 floor takes over and the width
    // becomes 587.
    ASSERT_TRUE(StepVideoWindowSize(Window(280, 300, 704, 396), SIZE{704, 396}, SIZE{450, 330}, false, work_, &out, k169));
    EXPECT_EQ(out.right - out.left, 587 + kFrameW);
    EXPECT_EQ(out.bottom - out.top, 330 + kFrameH);
    // At the minimum the same size comes back.
    ASSERT_TRUE(StepVideoWindowSize(Window(0, 0, 587, 330), SIZE{587, 330}, SIZE{450, 330}, false, work_, &out, k169));
    EXPECT_EQ(out.bottom - out.top, 330 + kFrameH);
}

TEST_F(StepWindow, ClampsIntoTheWorkArea) {
    RECT out{};
    // The centred position would be (-288, 850). The left is raised to 0, and the top is lowered
    // to 1024 - 534 = 490, which puts the bottom on the work area's edge.
    ASSERT_TRUE(StepVideoWindowSize(Window(-200, 900, 704, 396), SIZE{704, 396}, SIZE{450, 330}, true, work_, &out, k169));
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.bottom, 1024);
    // The opposite corner: centring gives (912, -350), and both are pulled back inside.
    ASSERT_TRUE(StepVideoWindowSize(Window(1000, -300, 704, 396), SIZE{704, 396}, SIZE{450, 330}, true, work_, &out, k169));
    EXPECT_EQ(out.right, 1280);
    EXPECT_EQ(out.top, 0);
}

// Each call spoils one argument and leaves the others valid, so a refusal can be traced to that
// argument.
TEST_F(StepWindow, RefusesBadInput) {
    const RECT window = Window(0, 0, 704, 396);
    const SIZE client{704, 396};
    const SIZE minimum{450, 330};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RECT out = Rect(9, 9, 9, 9);
    EXPECT_FALSE(StepVideoWindowSize(window, client, minimum, true, work_, nullptr, k169));
    EXPECT_FALSE(StepVideoWindowSize(Rect(0, 0, 100, 100), client, minimum, true, work_, &out, k169));  // negative frame
    EXPECT_FALSE(StepVideoWindowSize(window, client, minimum, true, Rect(0, 0, 0, 0), &out, k169));
    EXPECT_FALSE(StepVideoWindowSize(window, SIZE{0, 396}, minimum, true, work_, &out, k169));
    EXPECT_FALSE(StepVideoWindowSize(window, client, minimum, true, work_, &out, nan));
    EXPECT_FALSE(StepVideoWindowSize(window, client, minimum, true, work_, &out, inf));
    EXPECT_FALSE(StepVideoWindowSize(window, client, minimum, true, work_, &out, 0.0));
    EXPECT_FALSE(StepVideoWindowSize(window, client, SIZE{-1, 330}, true, work_, &out, k169));
    // The width is still finite here, about 5e302, so it is the 4.0e18 limit that refuses it.
    EXPECT_FALSE(StepVideoWindowSize(window, client, minimum, true, work_, &out, 1e300));
    // The width rounds to 0 and is raised to 450; dividing that by the aspect gives a height far
    // past the second limit.
    EXPECT_FALSE(StepVideoWindowSize(window, client, minimum, true, work_, &out, 1e-300));
    // One check serves all the calls above, as they share the same output.
    EXPECT_TRUE(Same(out, Rect(9, 9, 9, 9)));
}

// The offsets are turned back into sizes as client + right - left.
TEST(ZoomVideoRect, StepsAboutTheCentreDownToAThird) {
    const int whole[4] = {0, 0, 0, 0};
    int out[4] = {};
    ASSERT_TRUE(ZoomVideoRect(1280, 1024, whole, true, out));
    // 1344 x 1075 about (640, 512).
    EXPECT_EQ(out[0], -32);
    // The new height of 1075 is odd. Half of it is cut to 537, so the spare pixel goes to the
    // bottom: -25 above, 26 below.
    EXPECT_EQ(out[1], -25);
    EXPECT_EQ(out[2], 32);
    EXPECT_EQ(out[3], 26);
    ASSERT_TRUE(ZoomVideoRect(1280, 1024, whole, false, out));
    EXPECT_EQ(1280 + out[2] - out[0], 1216);
    // A picture of 440 x 352 may not shrink below a third (426 x 341).
    const int small[4] = {420, 336, -420, -336};
    int refused[4] = {5, 5, 5, 5};
    // A step down would give 418 x 334, under both limits.
    EXPECT_FALSE(ZoomVideoRect(1280, 1024, small, false, refused));
    EXPECT_EQ(refused[0], 5);
    // At least 120 px on a small client.
    const int tiny[4] = {0, 0, 0, 0};
    // 125 x 0.95 rounds to 119. A third of the client is only 41, so the 120 floor is what refuses
    // it.
    EXPECT_FALSE(ZoomVideoRect(125, 125, tiny, false, refused));
    EXPECT_FALSE(ZoomVideoRect(0, 1024, whole, true, out));
    // Left is 10 and right is 1280 - 1280 = 0, so the width is negative.
    const int empty[4] = {10, 0, -1280, 0};
    EXPECT_FALSE(ZoomVideoRect(1280, 1024, empty, true, out));
    EXPECT_FALSE(ZoomVideoRect(1280, 1024, whole, true, nullptr));
}

TEST(OffsetAndStretchVideoRect, MoveAndStretch) {
    const int rect[4] = {1, 2, 3, 4};
    int out[4] = {};
    // All four offsets move by the same shift along their axis, which keeps the picture's size.
    OffsetVideoRect(rect, 10, -10, out);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], -8);
    EXPECT_EQ(out[2], 13);
    EXPECT_EQ(out[3], -6);

    const int whole[4] = {0, 0, 0, 0};
    ASSERT_TRUE(StretchVideoRect(720, whole, 10, out));
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[3], -10);
    // A negative step pushes both edges outside the client, which makes the picture taller than
    // the window.
    ASSERT_TRUE(StretchVideoRect(720, whole, -10, out));
    EXPECT_EQ(out[1], -10);
    EXPECT_EQ(out[3], 10);
    // 720 - 2 x 250 = 220 < 240: refused.
    int refused[4] = {7, 7, 7, 7};
    EXPECT_FALSE(StretchVideoRect(720, whole, 250, refused));
    EXPECT_EQ(refused[1], 7);
    EXPECT_FALSE(StretchVideoRect(-1, whole, 10, out));
    EXPECT_FALSE(StretchVideoRect(720, whole, 10, nullptr));
}

// Holds the window at the start of the gesture; every call scales from it, not from the previous
// result.
class PinchWindow : public ::testing::Test {
protected:
    const RECT work_ = Rect(0, 0, 1280, 1024);
    const RECT start_ = Rect(200, 200, 200 + 704 + kFrameW, 200 + 396 + kFrameH);
    const SIZE client_{704, 396};
    const SIZE minimum_{450, 330};
};

TEST_F(PinchWindow, ScalesAboutTheCentreWithinBounds) {
    RECT out{};
    ASSERT_TRUE(WindowSizeForVideo(start_, client_, minimum_, work_, &out, k169, 4.0));
    // sqrt(4) x 396 = 792 high is beyond (1280 - 16) / (16/9) = 711: clamped.
    EXPECT_EQ(out.right - out.left, 1264 + kFrameW);
    EXPECT_EQ(out.left, 0);
    // The root of 0.01 is 0.1, which would give about 40 high; the minimum of 330 is used instead.
    ASSERT_TRUE(WindowSizeForVideo(start_, client_, minimum_, work_, &out, k169, 0.01));
    EXPECT_EQ(out.bottom - out.top, 330 + kFrameH);
    const int centre_x = (start_.left + start_.right) / 2;
    // One pixel of slack allows for the halves that are cut to whole numbers.
    EXPECT_NEAR((out.left + out.right) / 2, centre_x, 1);
    // The root of 1.21 is 1.1, and 396 x 1.1 = 435.6 rounds to 436.
    ASSERT_TRUE(WindowSizeForVideo(start_, client_, minimum_, work_, &out, k169, 1.21));
    EXPECT_EQ(out.bottom - out.top, 436 + kFrameH);
}

// A minimum of zero is refused here, whereas StepVideoWindowSize turns away only negative ones.
TEST_F(PinchWindow, Refusals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RECT out = Rect(3, 3, 3, 3);
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, minimum_, work_, nullptr, k169, 1.0));
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, SIZE{0, 330}, work_, &out, k169, 1.0));
    EXPECT_FALSE(WindowSizeForVideo(start_, SIZE{704, 0}, minimum_, work_, &out, k169, 1.0));
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, minimum_, work_, &out, nan, 1.0));
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, minimum_, work_, &out, k169, inf));
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, minimum_, work_, &out, k169, -1.0));
    EXPECT_FALSE(WindowSizeForVideo(Rect(0, 0, 10, 10), client_, minimum_, work_, &out, k169, 1.0));
    // The work area is 10 wide, less than the 16 of the frame, so no client could fit.
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, minimum_, Rect(0, 0, 10, 1024), &out, k169, 1.0));
    // The minimum does not fit the work area.
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, SIZE{2000, 330}, work_, &out, k169, 1.0));
    // A work area beyond 32 bits.
    const RECT huge = Rect(-2000000000, 0, 2000000000, 1024);
    // Each edge fits a LONG, but the width of 4000000000 does not fit a signed 32-bit value.
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, minimum_, huge, &out, k169, 1.0));
    // The minimum width divided by this aspect asks for an enormous height, so the lowest bound
    // lies above the highest.
    EXPECT_FALSE(WindowSizeForVideo(start_, client_, minimum_, work_, &out, 1e-300, 1.0));
    EXPECT_TRUE(Same(out, Rect(3, 3, 3, 3)));
}

TEST(ScaleVideoZoomRect, BoundsAndRefusals) {
    const int whole[4] = {0, 0, 0, 0};
    int out[4] = {};
    ASSERT_TRUE(ScaleVideoZoomRect(SIZE{1280, 1024}, whole, out, 4.0));
    // The root of 4 doubles the side to 2560, and half of the extra 1280 goes to each side, hence
    // -640 on the left.
    EXPECT_EQ(1280 + out[2] - out[0], 2560);
    EXPECT_EQ(out[0], -640);
    ASSERT_TRUE(ScaleVideoZoomRect(SIZE{1280, 1024}, whole, out, 1000.0));
    EXPECT_EQ(1280 + out[2] - out[0], 5120);  // four times at most
    ASSERT_TRUE(ScaleVideoZoomRect(SIZE{1280, 1024}, whole, out, 0.0001));
    EXPECT_EQ(1280 + out[2] - out[0], 426);  // a third at least
    // A third of 200 is 66, so 120 decides and the factor is 0.6.
    ASSERT_TRUE(ScaleVideoZoomRect(SIZE{200, 200}, whole, out, 0.0001));
    EXPECT_EQ(200 + out[2] - out[0], 120);  // at least 120 px

    int refused[4] = {8, 8, 8, 8};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ScaleVideoZoomRect(SIZE{1280, 1024}, whole, refused, nan));
    EXPECT_FALSE(ScaleVideoZoomRect(SIZE{1280, 1024}, whole, refused, 0.0));
    EXPECT_FALSE(ScaleVideoZoomRect(SIZE{0, 1024}, whole, refused, 1.0));
    EXPECT_FALSE(ScaleVideoZoomRect(SIZE{1280, 1024}, whole, nullptr, 1.0));
    // The right offset cancels the client's width, leaving a picture 0 wide.
    const int empty[4] = {0, 0, -1280, 0};
    EXPECT_FALSE(ScaleVideoZoomRect(SIZE{1280, 1024}, empty, refused, 1.0));
    // The 120 floor exceeds four times a client 20 high.
    EXPECT_FALSE(ScaleVideoZoomRect(SIZE{1000, 20}, whole, refused, 1.0));
    // Offsets near the 32-bit limit.
    const int distant[4] = {2147483000, 0, 2147483000, 0};
    // The factor is 4, so the width becomes 5120. The left offset still fits, but the right one
    // reaches 2147484920, past the limit of 2147483647.
    EXPECT_FALSE(ScaleVideoZoomRect(SIZE{1280, 1024}, distant, refused, 16.0));
    EXPECT_EQ(refused[0], 8);
}

// Feeds each result back in, so a missing or misplaced entry in the table stops the walk at that
// name.
TEST(NextAspectRatio, WalksTheCycle) {
    const char* expected[] = {"16:10", "16:9", "4:3", "185:100", "221:100", "235:100",
                              "239:100", "5:3", "5:4", "1:1", "fill"};
    const char* current = nullptr;
    for (const char* name : expected) {
        current = NextAspectRatio(current);
        ASSERT_NE(current, nullptr);
        EXPECT_STREQ(current, name);
    }
    EXPECT_EQ(NextAspectRatio(current), nullptr);
    EXPECT_EQ(NextAspectRatio("2:1"), nullptr);
    // A caller's literal with the same text.
    const std::string copy = "4:3";
    // The string has its own storage, so this passes only if ratios are compared by text and not
    // by pointer.
    EXPECT_STREQ(NextAspectRatio(copy.c_str()), "185:100");
    EXPECT_DOUBLE_EQ(AspectRatioValue("fill"), 0.0);
    EXPECT_DOUBLE_EQ(AspectRatioValue("4:3"), 4.0 / 3.0);
    EXPECT_LT(AspectRatioValue(nullptr), 0.0);
}

// Every refusal returns the client size unchanged, so the result can be used without a separate
// check.
TEST(DoubleInitialWindowSize, DoublesOnlyOnLargeWorkAreas) {
    const SIZE client{704, 396};
    const SIZE frame{kFrameW, kFrameH};
    // The height test gives 3915 against 4320, and the doubled width with its frame is 1424 of
    // 3840.
    SIZE out = DoubleInitialWindowSize(client, SIZE{3840, 2160}, frame);
    EXPECT_EQ(out.cx, 1408);
    EXPECT_EQ(out.cy, 792);
    // (396 + 39) x 9 = 3915 is not below 2 x 1024.
    out = DoubleInitialWindowSize(client, SIZE{1280, 1024}, frame);
    EXPECT_EQ(out.cx, 704);
    // Tall enough but too narrow.
    out = DoubleInitialWindowSize(client, SIZE{1400, 2160}, frame);
    // The height passes as before, but 1424 is more than 1400.
    EXPECT_EQ(out.cx, 704);
    out = DoubleInitialWindowSize(client, SIZE{3840, 2160}, SIZE{-1, 0});
    EXPECT_EQ(out.cx, 704);
    out = DoubleInitialWindowSize(SIZE{0, 396}, SIZE{3840, 2160}, frame);
    // An unusable client size is handed back as it came, not replaced by a default.
    EXPECT_EQ(out.cx, 0);
}

}  // namespace
