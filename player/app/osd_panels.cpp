/*
 * Decides when the on-screen panels are wanted and moves them one step at a time between their
 * resting place and just outside the view. Pointer moves and reveals write deadlines into
 * PlayerState; UpdatePanelVisibility and UpdateSpeedPanel turn these into a target in the panel's
 * PanelSlide, and AnimatePanelSlide moves the offset toward it. The offset is 0 at rest, negative
 * for a top menu on its way out and positive for the other panels. The update functions just show
 * panels, while hiding is left to AnimatePanelSlide, so a released panel needs its steps to
 * disappear. HitTestOverlay reads the same offsets to follow panels in motion.
 */
#include "player/app/osd_panels.h"

#include <algorithm>
#include <cmath>

namespace player_core {

namespace {

constexpr float kTopArmZone = 50.0f;      // pixels below the top edge
constexpr float kBottomArmZone = 100.0f;  // pixels above the bottom edge
constexpr uint64_t kCursorIdleMs = 1000;
constexpr uint64_t kLongestStepMs = 50;   // at most this much time counts for one step
// Pixels from either end at which a slide counts as finished.
constexpr float kSnap = 0.5f;

// The enum value is the index, so OsdPanelId and the order of panel_slides must agree.
PanelSlide& SlideOf(PlayerState& state, OsdPanelId panel) {
    return state.panel_slides[static_cast<int>(panel)];
}

float Height(const float rect[4]) { return rect[3] - rect[1]; }
float Width(const float rect[4]) { return rect[2] - rect[0]; }

// Milliseconds of a whole slide, per panel.
float SlideTimeMs(OsdPanelId panel) {
    switch (panel) {
    case OsdPanelId::TopMenu: return 80.0f;
    case OsdPanelId::BottomMenu: return 110.0f;
    default: return 90.0f;
    }
}

// The menu is kept while the pointer rests on its content, else until its
// reveal time runs out.
bool KeepMenu(PlayerState& state, OsdHost& host, OsdPanelId panel, uint64_t until, uint64_t now) {
    // A panel without scene or bounds falls through to the deadline. The edges of the bounds count
    // as inside.
    float bounds[4] = {};
    if (state.mouse_in_window && host.HasPanel(panel) && host.GetPanelContentBounds(panel, bounds)) {
        const float x = static_cast<float>(state.pointer_x);
        const float y = static_cast<float>(state.pointer_y);
        if (x >= bounds[0] && x <= bounds[2] && y >= bounds[1] && y <= bounds[3]) return true;
    }
    return now <= until;
}

// Stores a new target; a menu stays shown while any of it is in view.
void SetMenuTarget(PlayerState& state, OsdHost& host, OsdPanelId panel, bool keep, uint64_t now) {
    // The tick is stamped on a change of target, so the first step measures time from that change
    // and not from an older step.
    PanelSlide& slide = SlideOf(state, panel);
    if (keep != (slide.shown != 0)) {
        slide.shown = keep ? 1 : 0;
        slide.last_tick = now;
    }
    if (keep) {
        host.SetPanelShown(panel, true);
        return;
    }
    const float distance = PanelSlideDistance(host, panel);
    // The comparison is strict because a finished slide rests exactly at the distance. A menu
    // resting there is not shown again.
    const bool in_view = panel == OsdPanelId::TopMenu ? slide.offset > -distance : slide.offset < distance;
    if (in_view) host.SetPanelShown(panel, true);
}

}  // namespace

// Returns 1 when the notice is to be shown, 2 when it is to be hidden and 0 for no change. State 0
// is idle, 1 counts the delay, 2 is shown and 3 is held off until buffering ends.
int32_t BufferingNotice::Update(uint64_t now, bool buffering, bool allowed) {
    if (!buffering) {
        const bool shown = state == 2;
        state = 0;
        return shown ? 2 : 0;
    }
    if (state == 0) {
        since = now;
        state = 1;
    }
    // A call that is not allowed leaves since alone, so an overdue notice appears at the first
    // allowed call. Testing now >= since first keeps the unsigned difference from wrapping.
    if (state == 1 && allowed && now >= since && now - since >= kBufferingNoticeDelayMs) {
        state = 2;
        return 1;
    }
    return 0;
}

// State 0 is left as it is, so a text shown while nothing buffers does not cost the next period
// its notice.
void BufferingNotice::Suppress() {
    if (state == 1 || state == 2) state = 3;
}

void SetOsdTextDeadline(PlayerState& state, unsigned duration_ms, uint64_t now) {
    state.osd_text_until = now + duration_ms;
}

void RevealPanelsUntil(PlayerState& state, bool top, bool bottom, uint64_t now) {
    if (top) state.top_panel_until = now + kPanelRevealMs;
    if (bottom) state.bottom_panel_until = now + kPanelRevealMs;
}

void RevealAllPanels(PlayerState& state, uint64_t now) {
    state.top_panel_until = now + kPanelRevealMs;
    state.bottom_panel_until = now + kPanelRevealMs;
    state.speed_panel_until = now + kPanelRevealMs;
}

void ArmPanelsForPointer(PlayerState& state, uint64_t now, float y, float height) {
    // The negated test also turns away a NaN height. In a window lower than 150 pixels the two
    // zones overlap: y 30 of 120 arms both menus.
    if (!(height > 0.0f) || y > height || y < 0.0f) return;
    if (y < kTopArmZone) state.top_panel_until = now + kPanelRevealMs;
    if (y > height - kBottomArmZone) state.bottom_panel_until = now + kPanelRevealMs;
}

// Takes the first usable size and adds 2 pixels, so a 60 pixel high menu travels 62. An empty
// drawn rectangle moves on to the next source, and an inverted one there counts as size 0.
float PanelSlideDistance(OsdHost& host, OsdPanelId panel) {
    if (!host.HasPanel(panel)) return 0.0f;
    float rect[4] = {};
    if (panel == OsdPanelId::SpeedSize) {
        if (host.GetPanelRect(panel, rect) && Width(rect) > 0.0f) return Width(rect) + 2.0f;
        if (host.GetSpeedPanelRect(rect)) return std::max(Width(rect), 0.0f) + 2.0f;
        return 50.0f;
    }
    if (host.GetPanelRect(panel, rect) && Height(rect) > 0.0f) return Height(rect) + 2.0f;
    if (host.GetPanelContentBounds(panel, rect)) return std::max(Height(rect), 0.0f) + 2.0f;
    return panel == OsdPanelId::TopMenu ? 80.0f : 100.0f;
}

bool ShouldHideCursor(PlayerState& state, OsdHost& host, bool enabled) {
    const uint64_t now = host.NowMs();
    if (!enabled || !state.mouse_in_window) return false;
    // A move stamped at or after now would wrap the subtraction, so it counts as recent. Exactly
    // 1000 ms still shows the cursor.
    if (now <= state.last_mouse_move_tick || now - state.last_mouse_move_tick <= kCursorIdleMs) return false;
    if (host.IsPanelShown(OsdPanelId::TopMenu) || host.IsPanelShown(OsdPanelId::BottomMenu) ||
        host.IsPanelShown(OsdPanelId::SpeedSize)) {
        return false;
    }
    return !host.IsPlaybackIdle();
}

void UpdatePanelVisibility(PlayerState& state, OsdHost& host) {
    const bool keep_all = host.IsPlaybackIdle() || host.IsColorPanelOpen() || host.IsVolumePanelOpen();
    const uint64_t now = host.NowMs();
    const bool keep_top = keep_all || KeepMenu(state, host, OsdPanelId::TopMenu, state.top_panel_until, now);
    const bool keep_bottom =
        keep_all || KeepMenu(state, host, OsdPanelId::BottomMenu, state.bottom_panel_until, now);
    SetMenuTarget(state, host, OsdPanelId::TopMenu, keep_top, now);
    SetMenuTarget(state, host, OsdPanelId::BottomMenu, keep_bottom, now);
}

void UpdateSpeedPanel(PlayerState& state, OsdHost& host, bool force) {
    const uint64_t now = host.NowMs();
    state.speed_panel_forced = force ? 1 : 0;
    // A deadline of 0 means no reveal was asked for.
    const bool keep = force || (state.speed_panel_until != 0 && now <= state.speed_panel_until);
    PanelSlide& slide = SlideOf(state, OsdPanelId::SpeedSize);
    const float distance = PanelSlideDistance(host, OsdPanelId::SpeedSize);
    // A panel that was gone slides in from the right.
    if (keep && !host.IsPanelShown(OsdPanelId::SpeedSize) && slide.offset <= kSnap) slide.offset = distance;
    if (keep != (slide.shown != 0)) {
        slide.shown = keep ? 1 : 0;
        slide.last_tick = now;
    }
    if (keep || slide.offset < distance) host.SetPanelShown(OsdPanelId::SpeedSize, true);
}

void AnimatePanelSlide(PlayerState& state, OsdHost& host, OsdPanelId panel) {
    if (!host.HasPanel(panel)) return;
    const uint64_t now = host.NowMs();
    const float distance = PanelSlideDistance(host, panel);
    const bool top = panel == OsdPanelId::TopMenu;
    PanelSlide& slide = SlideOf(state, panel);
    const float target = slide.shown ? 0.0f : (top ? -distance : distance);
    // A last_tick of 0 means no earlier step, so no time is counted.
    const uint64_t elapsed =
        slide.last_tick == 0 || now <= slide.last_tick ? 0 : std::min(now - slide.last_tick, kLongestStepMs);
    slide.last_tick = now;
    if (distance <= 0.0f) {
        slide.offset = 0.0f;
        host.SetPanelShown(panel, slide.shown != 0);
        return;
    }
    if (std::fabs(target - slide.offset) <= kSnap) {
        slide.offset = target;
    } else {
        // At least one pixel is moved even when no time has passed, so each call makes progress.
        // The clamp to the target below prevents overshoot.
        const float step = std::max(distance * static_cast<float>(elapsed) / SlideTimeMs(panel), 1.0f);
        slide.offset = target > slide.offset ? std::min(slide.offset + step, target) : std::max(slide.offset - step, target);
    }
    const bool in_view = top ? slide.offset > kSnap - distance : slide.offset < distance - kSnap;
    host.SetPanelShown(panel, slide.shown || in_view);
}

int32_t HitTestOverlay(PlayerState& state, OsdHost& host, float x, float y) {
    // Each offset is limited to its panel's way out, so a value with the wrong sign leaves the
    // point unmoved.
    const float top_offset = std::min(SlideOf(state, OsdPanelId::TopMenu).offset, 0.0f);
    const float bottom_offset = std::max(SlideOf(state, OsdPanelId::BottomMenu).offset, 0.0f);
    const float speed_offset = std::max(SlideOf(state, OsdPanelId::SpeedSize).offset, 0.0f);
    for (int i = 0; i < kOsdHitLayerCount; ++i) {
        const auto layer = static_cast<OsdHitLayer>(i);
        float px = x;
        float py = y;
        if (layer == OsdHitLayer::BottomMenu) py = y - bottom_offset;
        // The point moves against the slide: with the menu at -10, y 200 is asked as 210.
        if (layer == OsdHitLayer::TopMenu) py = y - top_offset;
        if (layer == OsdHitLayer::SpeedSize) px = x - speed_offset;
        if (host.HitTestLayer(layer, px, py)) return host.CursorAt(layer, px, py);
    }
    return kOsdCursorArrow;
}

}  // namespace player_core
