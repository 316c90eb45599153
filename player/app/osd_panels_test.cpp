// The OSD decisions over a fake window: buffering notice, panel arming and
// keeping, slide distances and animation, cursor auto-hide and the cursor
// hit test.
#include "player/app/osd_panels.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace player_core {
namespace {

// A window whose answers are plain fields. By default the panels have a scene but no rectangles,
// are hidden, and something is playing, so a test sets just what it departs from.
struct FakeOsdHost : OsdHost {
    struct Panel {
        bool loaded = true;
        // Left empty, the getter reports failure and the code under test goes on to its next
        // source of size.
        std::optional<std::vector<float>> rect;     // GetPanelRect
        std::optional<std::vector<float>> content;  // GetPanelContentBounds
        bool shown = false;
        int set_shown_calls = 0;
    };
    // Starts well above 0, since a last_tick of 0 has its own meaning and tests subtract up to
    // 5000 ms from it.
    uint64_t now = 10000;
    Panel panels[kOsdPanelCount];
    std::optional<std::vector<float>> speed_root;
    bool idle = false;
    bool color_open = false;
    bool volume_open = false;
    int hit_layer = -1;  // the layer that takes the point; -1: none
    std::vector<std::pair<int, std::pair<float, float>>> hits;  // asked layers with their points

    Panel& P(OsdPanelId id) { return panels[static_cast<int>(id)]; }
    // Expects four values when set, and leaves out untouched when there are none.
    static bool Copy(const std::optional<std::vector<float>>& from, float out[4]) {
        if (!from) return false;
        for (int i = 0; i < 4; ++i) out[i] = (*from)[i];
        return true;
    }

    uint64_t NowMs() override { return now; }
    bool HasPanel(OsdPanelId id) override { return P(id).loaded; }
    bool GetPanelRect(OsdPanelId id, float out[4]) override { return Copy(P(id).rect, out); }
    bool GetPanelContentBounds(OsdPanelId id, float out[4]) override { return Copy(P(id).content, out); }
    bool GetSpeedPanelRect(float out[4]) override { return Copy(speed_root, out); }
    bool IsPlaybackIdle() override { return idle; }
    bool IsColorPanelOpen() override { return color_open; }
    bool IsVolumePanelOpen() override { return volume_open; }
    bool IsPanelShown(OsdPanelId id) override { return P(id).shown; }
    // Keeps the last value and counts the calls, so a test can tell a panel that was left alone
    // from one set to the value it already had.
    void SetPanelShown(OsdPanelId id, bool shown) override {
        P(id).shown = shown;
        ++P(id).set_shown_calls;
    }
    bool HitTestLayer(OsdHitLayer layer, float x, float y) override {
        // Recorded before the answer, so the layer that takes the point is in the list too.
        hits.push_back({static_cast<int>(layer), {x, y}});
        return static_cast<int>(layer) == hit_layer;
    }
    // Layer 6, the OSD time, answers with the I-beam and the others with the hand, which shows
    // that the cursor came from the layer that was hit.
    int32_t CursorAt(OsdHitLayer layer, float, float) override { return static_cast<int32_t>(layer) == 6 ? 1 : 4; }
};

PanelSlide& Slide(PlayerState& state, OsdPanelId id) { return state.panel_slides[static_cast<int>(id)]; }

// Follows one notice through counting, showing and hiding, with both sides of the 650 ms limit.
TEST(BufferingNotice, ShowsAfter650MsHidesWhenBufferingEndsAndWaitsWhenHeldBack) {
    BufferingNotice notice;
    // The first buffering call just starts the count at 1000.
    EXPECT_EQ(notice.Update(1000, true, true), 0);
    EXPECT_EQ(notice.Update(1649, true, true), 0) << "649 ms";
    EXPECT_EQ(notice.Update(1650, true, true), 1) << "650 ms";
    EXPECT_EQ(notice.Update(1900, true, true), 0) << "shown once";
    // The end of buffering reports 2 because the notice was on screen, and puts the state back to
    // idle.
    EXPECT_EQ(notice.Update(2000, false, true), 2);
    EXPECT_EQ(notice.state, 0);
    EXPECT_EQ(notice.Update(2100, false, true), 0) << "nothing to hide";

    // Another text within its time holds the notice back.
    EXPECT_EQ(notice.Update(3000, true, false), 0);
    // 700 ms have passed, but the notice is not allowed yet.
    EXPECT_EQ(notice.Update(3700, true, false), 0);
    // The count still runs from 3000, so the notice comes at once instead of after another 650 ms.
    EXPECT_EQ(notice.Update(3800, true, true), 1);
}

// Suppress is called in the idle, shown and counting states, and each time the effect on later
// updates is checked.
TEST(BufferingNotice, ReplacedNoticeIsNotHiddenAndANewPeriodCountsAfresh) {
    BufferingNotice notice;
    notice.Suppress();
    EXPECT_EQ(notice.state, 0) << "idle stays idle";
    notice.Update(1000, true, true);
    notice.Update(1650, true, true);
    notice.Suppress();
    EXPECT_EQ(notice.state, 3);
    EXPECT_EQ(notice.Update(1700, true, true), 0);
    // Ending from state 3 reports 0 instead of 2; a 2 here would make the caller hide the text
    // that replaced the notice.
    EXPECT_EQ(notice.Update(1800, false, true), 0) << "the other text stays";

    EXPECT_EQ(notice.Update(5000, true, true), 0);
    notice.Suppress();  // a text while still counting
    // 700 ms after the start, yet the suppressed period stays quiet until buffering ends.
    EXPECT_EQ(notice.Update(5700, true, true), 0);
    EXPECT_EQ(notice.Update(6000, false, true), 0);
    EXPECT_EQ(notice.Update(7000, true, true), 0);
    EXPECT_EQ(notice.Update(7649, true, true), 0);
    // The new period began at 7000, so 7650 is the first tick that shows the notice.
    EXPECT_EQ(notice.Update(7650, true, true), 1);
}

TEST(PanelArming, PointerNearAnEdgeArmsThatMenuForOneSecond) {
    struct Case {
        float y, height;
        bool top, bottom;
    };
    // The limits themselves arm nothing: 50 is not below 50, and 500 is not above 600 - 100. The
    // edges 0 and 600 still count as inside the window, while -1, 601 and a height of 0 are turned
    // away. At 120 pixels high, y 30 lies in both zones.
    const Case cases[] = {
        {49, 600, true, false},  {50, 600, false, false}, {501, 600, false, true}, {500, 600, false, false},
        {30, 120, true, true},   {601, 600, false, false}, {-1, 600, false, false}, {10, 0, false, false},
        {600, 600, false, true}, {0, 600, true, false},
    };
    for (const Case& c : cases) {
        // A fresh state per case, so a deadline of 0 proves that nothing was armed.
        PlayerState state;
        ArmPanelsForPointer(state, 5000, c.y, c.height);
        EXPECT_EQ(state.top_panel_until, c.top ? 6000u : 0u) << c.y << " of " << c.height;
        EXPECT_EQ(state.bottom_panel_until, c.bottom ? 6000u : 0u) << c.y << " of " << c.height;
    }

    PlayerState state;
    // An unselected menu keeps its old deadline; the selected one gets 100 + 1000.
    RevealPanelsUntil(state, false, true, 100);
    EXPECT_EQ(state.top_panel_until, 0u);
    EXPECT_EQ(state.bottom_panel_until, 1100u);
    // Overwrites the earlier 1100 with 1200, as a reveal stores a new deadline whatever was there.
    RevealAllPanels(state, 200);
    EXPECT_EQ(state.top_panel_until, 1200u);
    EXPECT_EQ(state.bottom_panel_until, 1200u);
    EXPECT_EQ(state.speed_panel_until, 1200u);
    SetOsdTextDeadline(state, 2200, 300);
    EXPECT_EQ(state.osd_text_until, 2500u);
}

// Each row removes or empties one source to reach the next one in the chain.
TEST(PanelSlideDistance, FromTheDrawnRectThenTheContentThenFixedValues) {
    using V = std::optional<std::vector<float>>;
    struct Case {
        OsdPanelId panel;
        bool loaded;
        V rect, content, speed_root;
        float distance;
    };
    const V none;
    // A drawn height of 60 gives 62. A drawn height of 0 is passed over for the content, 40 + 2,
    // and content with its bottom above its top gives 0 + 2. The speed panel is measured by its
    // width, 30 + 2, and falls back to its root control, 20 + 2. Without a scene the distance is 0
    // even though a rectangle is present.
    const Case cases[] = {
        {OsdPanelId::BottomMenu, true, V{{0, 540, 800, 600}}, none, none, 62},
        {OsdPanelId::TopMenu, true, V{{0, 0, 800, 0}}, V{{0, 0, 800, 40}}, none, 42},
        {OsdPanelId::TopMenu, true, none, V{{0, 10, 800, 5}}, none, 2},
        {OsdPanelId::TopMenu, true, none, none, none, 80},
        {OsdPanelId::BottomMenu, true, none, none, none, 100},
        {OsdPanelId::SpeedSize, true, none, none, none, 50},
        {OsdPanelId::SpeedSize, true, V{{700, 0, 730, 90}}, none, V{{0, 0, 20, 90}}, 32},
        {OsdPanelId::SpeedSize, true, V{{0, 0, 0, 0}}, none, V{{0, 0, 20, 90}}, 22},
        {OsdPanelId::BottomMenu, false, V{{0, 540, 800, 600}}, none, none, 0},
    };
    for (const Case& c : cases) {
        FakeOsdHost host;
        host.P(c.panel).loaded = c.loaded;
        host.P(c.panel).rect = c.rect;
        host.P(c.panel).content = c.content;
        host.speed_root = c.speed_root;
        EXPECT_FLOAT_EQ(PanelSlideDistance(host, c.panel), c.distance) << static_cast<int>(c.panel);
    }
}

// The deadlines have expired in the table, so a menu that is kept owes it to the other conditions.
TEST(PanelVisibility, MenusStayWhileASidePanelIsOpenNothingPlaysOrThePointerRestsOnThem) {
    struct Case {
        bool idle, color, volume, pointer_on_bottom;
        bool keep_top, keep_bottom;
    };
    const Case cases[] = {
        {true, false, false, false, true, true},   {false, true, false, false, true, true},
        {false, false, true, false, true, true},   {false, false, false, true, false, true},
        {false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        PlayerState state;
        FakeOsdHost host;
        host.idle = c.idle;
        host.color_open = c.color;
        host.volume_open = c.volume;
        // Only the bottom menu has content bounds here, so the pointer cannot keep the top one.
        host.P(OsdPanelId::BottomMenu).content = std::vector<float>{0, 540, 800, 600};
        state.mouse_in_window = 1;
        state.pointer_x = c.pointer_on_bottom ? 800 : 400;  // the right edge counts as inside
        // Together with x 800 this is the top right corner of the bounds, which tests two
        // inclusive edges at once.
        state.pointer_y = c.pointer_on_bottom ? 540 : 300;
        state.top_panel_until = state.bottom_panel_until = host.now - 1;  // expired
        UpdatePanelVisibility(state, host);
        EXPECT_EQ(Slide(state, OsdPanelId::TopMenu).shown, c.keep_top);
        EXPECT_EQ(Slide(state, OsdPanelId::BottomMenu).shown, c.keep_bottom);
        // A kept menu's target does not change, so its tick stays 0. A released one is stamped
        // with the time of the change.
        EXPECT_EQ(Slide(state, OsdPanelId::BottomMenu).last_tick, c.keep_bottom ? 0u : host.now);
        // Hidden targets still leave the panels shown until they slid out.
        EXPECT_TRUE(host.P(OsdPanelId::TopMenu).shown);
        EXPECT_TRUE(host.P(OsdPanelId::BottomMenu).shown);
    }

    // Within its time the menu stays; the until tick itself still counts.
    PlayerState state;
    FakeOsdHost host;
    // One menu expires at this very tick and the other one tick earlier, which puts the two sides
    // of the limit in a single call.
    state.top_panel_until = host.now;
    state.bottom_panel_until = host.now - 1;
    UpdatePanelVisibility(state, host);
    EXPECT_EQ(Slide(state, OsdPanelId::TopMenu).shown, 1);
    EXPECT_EQ(Slide(state, OsdPanelId::BottomMenu).shown, 0);

    // Slid out completely: nothing re-shows it.
    host.P(OsdPanelId::BottomMenu).shown = false;
    // An offset equal to the distance is no longer in view, so the update must leave the panel
    // hidden.
    Slide(state, OsdPanelId::BottomMenu).offset = 100.0f;  // the fallback distance
    UpdatePanelVisibility(state, host);
    EXPECT_FALSE(host.P(OsdPanelId::BottomMenu).shown);
}

// Runs a whole slide out at 16 ms a step, then turns round to check the limits of a single step.
TEST(PanelSlide, SixtyPixelBottomMenuSlidesOutInAbout110MsAndHidesAt61AndAHalf) {
    PlayerState state;
    FakeOsdHost host;
    host.P(OsdPanelId::BottomMenu).rect = std::vector<float>{0, 540, 800, 600};
    host.P(OsdPanelId::BottomMenu).shown = true;
    PanelSlide& slide = Slide(state, OsdPanelId::BottomMenu);
    slide.shown = 0;
    // Without this stamp the first step would count no time and move just one pixel.
    slide.last_tick = host.now;

    float previous = 0.0f;
    int steps = 0;
    const uint64_t start = host.now;
    // The step limit ends the loop if the panel fails to hide.
    while (host.P(OsdPanelId::BottomMenu).shown && steps < 100) {
        host.now += 16;
        AnimatePanelSlide(state, host, OsdPanelId::BottomMenu);
        // Bounds for one step: at most the 50 ms share of the way, 62 * 50 / 110 or about 28.2
        // pixels, and at least one pixel. The 0.01 allows for float rounding.
        EXPECT_LE(slide.offset - previous, 62.0f * 50 / 110 + 0.01f);
        EXPECT_GE(slide.offset - previous, 1.0f - 0.01f);
        // The panel is hidden as soon as less than half a pixel or exactly that much of the way is
        // left.
        EXPECT_EQ(host.P(OsdPanelId::BottomMenu).shown, slide.offset < 61.5f) << slide.offset;
        previous = slide.offset;
        ++steps;
    }
    EXPECT_FLOAT_EQ(slide.offset, 62.0f);
    // A 16 ms step covers about 9 pixels, so the seventh reaches 62 after 112 ms. The tolerance is
    // one step.
    EXPECT_NEAR(double(host.now - start), 110.0, 16.0);

    // A long pause counts as 50 ms; a step is at least one pixel.
    slide.shown = 1;
    // Uncapped, 5000 ms would finish the slide in one step; capped, it moves from 62 to about
    // 33.8.
    host.now += 5000;
    AnimatePanelSlide(state, host, OsdPanelId::BottomMenu);
    EXPECT_NEAR(slide.offset, 62.0f - 62.0f * 50 / 110, 0.01f);
    AnimatePanelSlide(state, host, OsdPanelId::BottomMenu);  // no time passed
    EXPECT_NEAR(slide.offset, 62.0f - 62.0f * 50 / 110 - 1.0f, 0.01f);
    EXPECT_TRUE(host.P(OsdPanelId::BottomMenu).shown);
}

// The top menu has neither rectangle nor content here, so its distance is the fixed 80, and its
// offset runs negative.
TEST(PanelSlide, TopMenuSlidesUpTheFallbackDistanceAndMissingPanelsAreLeftAlone) {
    PlayerState state;
    FakeOsdHost host;
    host.P(OsdPanelId::TopMenu).shown = true;
    PanelSlide& top = Slide(state, OsdPanelId::TopMenu);
    top.shown = 0;
    top.last_tick = host.now;
    // 40 ms cover half the way, so the second step arrives at -80 and the third must stay there.
    for (int i = 0; i < 3; ++i) {
        host.now += 40;
        AnimatePanelSlide(state, host, OsdPanelId::TopMenu);
    }
    EXPECT_FLOAT_EQ(top.offset, -80.0f) << "80 px in 80 ms";
    EXPECT_FALSE(host.P(OsdPanelId::TopMenu).shown);
    // The tick goes on being stamped at the end of the slide, so a later turn does not count the
    // time at rest.
    EXPECT_EQ(top.last_tick, host.now);

    // Near the hidden end the panel counts as gone: 0.5 px is the edge.
    top.offset = -79.4f;
    // No time passes before the next step. The remaining 0.6 pixels are more than the snap margin,
    // so the one pixel minimum closes the gap and the clamp stops it at -80.
    top.last_tick = host.now;
    AnimatePanelSlide(state, host, OsdPanelId::TopMenu);
    EXPECT_FLOAT_EQ(top.offset, -80.0f);

    FakeOsdHost missing;
    missing.P(OsdPanelId::BottomMenu).loaded = false;
    PanelSlide& bottom = Slide(state, OsdPanelId::BottomMenu);
    // An offset between the ends shows that a step without a scene neither moves nor resets the
    // slide.
    bottom.offset = 30.0f;
    AnimatePanelSlide(state, missing, OsdPanelId::BottomMenu);
    EXPECT_FLOAT_EQ(bottom.offset, 30.0f);
    EXPECT_EQ(missing.P(OsdPanelId::BottomMenu).set_shown_calls, 0);
}

// Takes the panel through forced in, held, released out and revealed again, with the state carried
// from one stage to the next.
TEST(SpeedPanel, ForcedPanelSlidesInFromTheRightAndOutWhenReleased) {
    PlayerState state;
    FakeOsdHost host;
    host.P(OsdPanelId::SpeedSize).rect = std::vector<float>{760, 100, 800, 300};  // distance 42
    PanelSlide& slide = Slide(state, OsdPanelId::SpeedSize);

    // The panel is hidden with its offset at rest, so it is first placed 40 + 2 pixels to the
    // right. Otherwise it would appear in place without sliding.
    UpdateSpeedPanel(state, host, true);
    EXPECT_EQ(state.speed_panel_forced, 1);
    EXPECT_FLOAT_EQ(slide.offset, 42.0f);
    EXPECT_EQ(slide.shown, 1);
    EXPECT_EQ(slide.last_tick, host.now);
    EXPECT_TRUE(host.P(OsdPanelId::SpeedSize).shown);
    // A step of 20 ms moves about 9.3 of the 42 pixels, so five steps are enough and the rest
    // check that it stays put.
    for (int i = 0; i < 10; ++i) {
        host.now += 20;
        AnimatePanelSlide(state, host, OsdPanelId::SpeedSize);
    }
    EXPECT_FLOAT_EQ(slide.offset, 0.0f);

    UpdateSpeedPanel(state, host, true);
    EXPECT_FLOAT_EQ(slide.offset, 0.0f) << "an already shown panel does not jump";

    host.now += 20;
    // Releasing changes the target and stamps the tick, but the offset is still 0, so the panel
    // stays shown until the steps below carry it out.
    UpdateSpeedPanel(state, host, false);
    EXPECT_EQ(state.speed_panel_forced, 0);
    EXPECT_EQ(slide.shown, 0);
    EXPECT_EQ(slide.last_tick, host.now);
    for (int i = 0; i < 10; ++i) {
        host.now += 20;
        AnimatePanelSlide(state, host, OsdPanelId::SpeedSize);
    }
    EXPECT_FLOAT_EQ(slide.offset, 42.0f);
    EXPECT_FALSE(host.P(OsdPanelId::SpeedSize).shown);

    // A reveal keeps it up to and including its tick.
    state.speed_panel_until = host.now;
    UpdateSpeedPanel(state, host, false);
    EXPECT_EQ(slide.shown, 1);
    EXPECT_TRUE(host.P(OsdPanelId::SpeedSize).shown);
}

// The first row hides the cursor, and the rows after it each break one condition.
TEST(CursorAutoHide, HidesOnlyWhenEnabledIdleForOverASecondWithNoPanelAndSomethingPlaying) {
    struct Case {
        bool enabled, in_window;
        uint64_t since_move;
        // Used directly as an index into the fake's panels, so 0 to 2 cover the three panels that
        // hold the cursor visible.
        int shown_panel;  // -1 none
        bool idle;
        bool hide;
    };
    // The first two rows are the sides of the limit: 1001 ms hides the cursor and 1000 ms does
    // not.
    const Case cases[] = {
        {true, true, 1001, -1, false, true},  {true, true, 1000, -1, false, false},
        {false, true, 5000, -1, false, false}, {true, false, 5000, -1, false, false},
        {true, true, 5000, 0, false, false},  {true, true, 5000, 1, false, false},
        {true, true, 5000, 2, false, false},  {true, true, 5000, -1, true, false},
    };
    for (const Case& c : cases) {
        PlayerState state;
        FakeOsdHost host;
        state.mouse_in_window = c.in_window;
        state.last_mouse_move_tick = host.now - c.since_move;
        if (c.shown_panel >= 0) host.panels[c.shown_panel].shown = true;
        host.idle = c.idle;
        EXPECT_EQ(ShouldHideCursor(state, host, c.enabled), c.hide) << c.since_move << " " << c.shown_panel;
    }
    PlayerState state;
    FakeOsdHost host;
    state.mouse_in_window = 1;
    // Unsigned subtraction would turn this into a huge idle time and hide the cursor.
    state.last_mouse_move_tick = host.now + 5000;  // a move stamped after now
    EXPECT_FALSE(ShouldHideCursor(state, host, true));
}

// The offsets differ in size, so a layer asked with another panel's offset would show up in the
// recorded points.
TEST(OverlayHitTest, AsksTheLayersInOrderAtTheirSlidPositions) {
    PlayerState state;
    Slide(state, OsdPanelId::TopMenu).offset = -10.0f;
    Slide(state, OsdPanelId::BottomMenu).offset = 20.0f;
    Slide(state, OsdPanelId::SpeedSize).offset = 30.0f;

    FakeOsdHost host;
    EXPECT_EQ(HitTestOverlay(state, host, 100, 200), kOsdCursorArrow);
    // No layer takes the point, so the walk asks all ten and ends with the arrow. The assertion
    // stops the test before the indexing below if the list is shorter.
    ASSERT_EQ(host.hits.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(host.hits[i].first, i);
    EXPECT_EQ(host.hits[0].second, std::make_pair(100.0f, 200.0f));
    // The point moves against each slide: 100 - 30 for the speed panel, 200 + 10 for the top menu
    // and 200 - 20 for the bottom menu.
    EXPECT_EQ(host.hits[7].second, std::make_pair(70.0f, 200.0f)) << "speed panel";
    EXPECT_EQ(host.hits[8].second, std::make_pair(100.0f, 210.0f)) << "top menu";
    EXPECT_EQ(host.hits[9].second, std::make_pair(100.0f, 180.0f)) << "bottom menu";

    host.hits.clear();
    host.hit_layer = 6;  // the OSD clock
    EXPECT_EQ(HitTestOverlay(state, host, 5, 5), kOsdCursorIBeam);
    // Layers 0 to 6 were asked, the last being the one that took the point.
    EXPECT_EQ(host.hits.size(), 7u) << "the first hit ends the walk";

    // Offsets on the wrong side do not move the point.
    Slide(state, OsdPanelId::TopMenu).offset = 15.0f;
    Slide(state, OsdPanelId::BottomMenu).offset = -5.0f;
    Slide(state, OsdPanelId::SpeedSize).offset = -5.0f;
    host.hits.clear();
    // Back to no hit, so the walk reaches the three sliding layers at the end of the order.
    host.hit_layer = -1;
    HitTestOverlay(state, host, 100, 200);
    EXPECT_EQ(host.hits[7].second, std::make_pair(100.0f, 200.0f));
    EXPECT_EQ(host.hits[8].second, std::make_pair(100.0f, 200.0f));
    EXPECT_EQ(host.hits[9].second, std::make_pair(100.0f, 200.0f));
}

}  // namespace
}  // namespace player_core
