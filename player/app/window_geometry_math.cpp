/*
 * Turns window rectangles, client sizes and aspects into new window rectangles or picture
 * placements, with no state beyond one constant table. The helpers that can refuse follow one
 * path: check the input, widen to 64 bits, work out the size, test it against its bounds, and
 * store only after the last test. Those that resize a window end in PlaceCentred. A picture
 * placement is four offsets, left and top from the client's origin, right and bottom from its far
 * corner, so all zeros covers the whole client.
 */
#include "player/app/window_geometry_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// `value` is width over height; 0 marks the entry that has no fixed ratio.
struct AspectRow {
    const char* name;
    double value;
};

// The order is the cycle itself: NextAspectRatio returns the entry after the match, so "fill" has
// to stay last to end it.
constexpr AspectRow kAspectCycle[] = {
    {"16:10", 1.6},     {"16:9", 16.0 / 9.0}, {"4:3", 4.0 / 3.0}, {"185:100", 1.85},
    {"221:100", 2.21},  {"235:100", 2.35},    {"239:100", 2.39},  {"5:3", 5.0 / 3.0},
    {"5:4", 1.25},      {"1:1", 1.0},         {"fill", 0.0},
};

// Held in 64 bits so that FitsInt32 compares without narrowing its argument first.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

bool FitsInt32(int64_t value) { return value >= kInt32Min && value <= kInt32Max; }

// The finite test is needed for infinity, which would pass the comparison; NaN fails both.
bool Positive(double value) { return std::isfinite(value) && value > 0.0; }

// Clamps `start` so that [start, start + size) lies within [low, high).
int64_t ClampInto(int64_t start, int64_t size, int64_t low, int64_t high) {
    // Callers have already checked that size fits the range, so at most one side needs moving.
    if (start < low) return low;
    if (start > high - size) return high - size;
    return start;
}

// Centre of `window` kept, clamped into `work`; false when it does not fit 32 bits.
bool PlaceCentred(const RECT& window, int64_t outer_w, int64_t outer_h, const RECT& work, RECT* out) {
    // Widened before subtracting, since the distance between two 32-bit edges can exceed 32 bits.
    const int64_t window_w = static_cast<int64_t>(window.right) - window.left;
    const int64_t window_h = static_cast<int64_t>(window.bottom) - window.top;
    // Each half is truncated on its own, so an odd size may shift the centre by a pixel. A 720
    // wide window at 280 that becomes 896 wide lands at 280 + 360 - 448 = 192.
    int64_t left = window.left + window_w / 2 - outer_w / 2;
    int64_t top = window.top + window_h / 2 - outer_h / 2;
    left = ClampInto(left, outer_w, work.left, work.right);
    top = ClampInto(top, outer_h, work.top, work.bottom);
    // The far edges are tested as well as the near ones, because all four are narrowed to LONG
    // below.
    if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(left + outer_w) || !FitsInt32(top + outer_h)) return false;
    *out = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + outer_w),
                static_cast<LONG>(top + outer_h)};
    return true;
}

}  // namespace

// A plain cast would not do: Windows numbers the top corners 4 and 5 and the bottom edge 6, while
// SizingEdge has them as 5, 6 and 4.
int SizingEdgeCode(WPARAM wmsz) {
    switch (wmsz) {
    case WMSZ_LEFT: return kSizingLeft;
    case WMSZ_RIGHT: return kSizingRight;
    case WMSZ_TOP: return kSizingTop;
    case WMSZ_TOPLEFT: return kSizingTopLeft;
    case WMSZ_TOPRIGHT: return kSizingTopRight;
    case WMSZ_BOTTOM: return kSizingBottom;
    case WMSZ_BOTTOMLEFT: return kSizingBottomLeft;
    case WMSZ_BOTTOMRIGHT: return kSizingBottomRight;
    default: return kSizingNone;
    }
}

// Rounded up so that a fractional scale never yields less than the scaled minimum.
int MinClientWidth(float dpi_scale) { return static_cast<int>(std::ceil(450.0f * dpi_scale)); }

// A square aspect of exactly 1 is not portrait and passes through, as do zero and negative values,
// which callers use for "no aspect".
float FitAspect(float aspect, bool ratio_forced) {
    return (!ratio_forced && aspect > 0.0f && aspect < 1.0f) ? kWideAspect : aspect;
}

// The rectangle is the outer window. The frame is taken off first, the client size is settled, and
// the frame is added back when the edges are placed.
void ConstrainSizingRect(RECT* drag_rect, int edge, int frame_w, int frame_h, int last_client_w, int last_client_h,
                         int min_client_w, float aspect) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // aspects.
    if (drag_rect == nullptr || !(aspect > 0.0f) || !std::isfinite(aspect)) return;
    long w = std::max<long>(drag_rect->right - drag_rect->left - frame_w, 1);
    long h = std::max<long>(drag_rect->bottom - drag_rect->top - frame_h, 1);
    // The width floor comes before the height floor, because the height it derives may itself be
    // too low. A client 284 wide at 16:9 with a minimum of 450 becomes 450 x 253, then 587 x 330.
    if (w <= min_client_w) {
        w = min_client_w;
        h = std::lround(min_client_w / aspect);
    }
    if (h < kWindowMinClientHeight) {
        w = std::lround(aspect * kWindowMinClientHeight);
        h = kWindowMinClientHeight;
    }
    // The height floor may have set a width under the minimum: at aspect 1 it gives 330, which is
    // raised to 450 here.
    w = std::max<long>(w, min_client_w);
    // In both helpers the floor is applied after the aspect, so the minimum wins where the two
    // disagree.
    const auto height_follows = [&] { h = std::max<long>(std::lround(w / aspect), kWindowMinClientHeight); };
    const auto width_follows = [&] { w = std::max<long>(std::lround(aspect * h), min_client_w); };
    switch (edge) {
    case kSizingLeft:
    case kSizingRight: height_follows(); break;
    case kSizingTop:
    case kSizingBottom: width_follows(); break;
    default:
        // Corners and unknown codes let the side that moved further from the last client size
        // lead. On a tie the width leads.
        if (std::labs(w - last_client_w) < std::labs(h - last_client_h)) {
            width_follows();
        } else {
            height_follows();
        }
        break;
    }
    // Only the left codes move the left edge. Dragging the top edge alone therefore widens the
    // window to the right, and dragging a side edge alone changes its height at the bottom.
    if (edge == kSizingLeft || edge == kSizingTopLeft || edge == kSizingBottomLeft) {
        drag_rect->left = drag_rect->right - (w + frame_w);
    } else {
        drag_rect->right = drag_rect->left + w + frame_w;
    }
    if (edge == kSizingTop || edge == kSizingTopLeft || edge == kSizingTopRight) {
        drag_rect->top = drag_rect->bottom - (h + frame_h);
    } else {
        drag_rect->bottom = drag_rect->top + h + frame_h;
    }
}

// A size already above both floors is left alone even when it is off the aspect: 800 x 600 stays
// as it is at 16:9.
void ClientSizeForAspectValues(int* w, int* h, int min_w, float aspect) {
    if (w == nullptr || h == nullptr) return;
    const bool has_aspect = aspect > 0.0f && std::isfinite(aspect);
    // Equality counts too, so a window resting at the minimum width still gets its height from the
    // aspect.
    if (*w <= min_w) {
        *w = min_w;
        if (has_aspect) *h = static_cast<int>(std::lround(min_w / aspect));
    }
    // This may narrow the width again: 800 x 100 at 16:9 becomes 587 x 330.
    if (*h < kWindowMinClientHeight) {
        *h = kWindowMinClientHeight;
        if (has_aspect) *w = static_cast<int>(std::lround(aspect * kWindowMinClientHeight));
    }
    *w = std::max(*w, min_w);
    *h = std::max(*h, kWindowMinClientHeight);
}

// One step larger or smaller, led by the height, with the width taken from the aspect. A step too
// big for the work area is refused rather than trimmed.
bool StepVideoWindowSize(const RECT& window, SIZE client, SIZE min_client, bool grow, const RECT& work_area,
                         RECT* out, double aspect) {
    if (out == nullptr || client.cx < 1 || client.cy < 1 || !Positive(aspect) || min_client.cx < 0 ||
        min_client.cy < 0)
        return false;
    // The frame is whatever the window has beyond its client; a negative one means the two sizes
    // do not belong together.
    const int64_t frame_w = static_cast<int64_t>(window.right) - window.left - client.cx;
    const int64_t frame_h = static_cast<int64_t>(window.bottom) - window.top - client.cy;
    const int64_t work_w = static_cast<int64_t>(work_area.right) - work_area.left;
    const int64_t work_h = static_cast<int64_t>(work_area.bottom) - work_area.top;
    if (frame_w < 0 || frame_h < 0 || work_w <= 0 || work_h <= 0) return false;
    const int64_t h = client.cy;
    // The fixed steps matter only for low windows: a quarter reaches 60 at 240 high, a fifth
    // reaches 50 at 250. From 396, growing gives 495 and shrinking 317.
    int64_t height = grow ? h + std::max<int64_t>(60, std::llround(h * 0.25))
                          : h - std::max<int64_t>(50, std::llround(h * 0.2));
    height = std::max<int64_t>(height, min_client.cy);
    const double width_value = aspect * static_cast<double>(height);
    // The limit lies well inside the 64-bit range, so neither the rounding nor adding the frame
    // can overflow.
    if (!std::isfinite(width_value) || width_value > 4.0e18) return false;
    const int64_t width = std::max<int64_t>(std::llround(width_value), min_client.cx);
    // When the minimum width took over, the height has to be found again from it. At aspect 1, 450
    // x 450 shrinks to 360 high, the width is held at 450, and the height returns to 450.
    const double height2_value = static_cast<double>(width) / aspect;
    if (!std::isfinite(height2_value) || height2_value > 4.0e18) return false;
    const int64_t height2 = std::llround(height2_value);
    const int64_t outer_w = width + frame_w;
    const int64_t outer_h = std::max(height, height2) + frame_h;
    if (outer_w < 1 || outer_h < 1 || outer_w > work_w || outer_h > work_h) return false;
    return PlaceCentred(window, outer_w, outer_h, work_area, out);
}

bool ZoomVideoRect(int client_w, int client_h, const int rect[4], bool grow, int out[4]) {
    if (out == nullptr || rect == nullptr || client_w < 1 || client_h < 1) return false;
    const int64_t left = rect[0];
    const int64_t top = rect[1];
    const int64_t right = static_cast<int64_t>(client_w) + rect[2];
    const int64_t bottom = static_cast<int64_t>(client_h) + rect[3];
    const int64_t width = right - left;
    const int64_t height = bottom - top;
    if (width <= 0 || height <= 0) return false;
    const double factor = grow ? 1.05 : 0.95;
    const int64_t new_w = std::max<int64_t>(std::llround(factor * static_cast<double>(width)), 1);
    const int64_t new_h = std::max<int64_t>(std::llround(factor * static_cast<double>(height)), 1);
    // The floor is the larger of 120 and a third of the client, and it holds for growing too: a
    // picture still below it after the step is refused.
    if (new_w < std::max(120, client_w / 3) || new_h < std::max(120, client_h / 3)) return false;
    const int64_t new_left = (left + right) / 2 - new_w / 2;
    const int64_t new_top = (top + bottom) / 2 - new_h / 2;
    // Back to offsets: the far edges are measured from the client's far corner again.
    const int64_t values[4] = {new_left, new_top, new_w + new_left - client_w, new_h + new_top - client_h};
    for (int64_t value : values)
        if (!FitsInt32(value)) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(values[i]);
    return true;
}

void OffsetVideoRect(const int rect[4], int dx, int dy, int out[4]) {
    if (rect == nullptr || out == nullptr) return;
    out[0] = rect[0] + dx;
    out[1] = rect[1] + dy;
    out[2] = rect[2] + dx;
    out[3] = rect[3] + dy;
}

// Moves top and bottom by the same amount in opposite directions, so a positive step lowers the
// height by twice the step and a negative one raises it. Left and right stay.
bool StretchVideoRect(int client_h, const int rect[4], int step, int out[4]) {
    if (client_h < 0 || out == nullptr || rect == nullptr) return false;
    if (step > 0) {
        // Only flattening has a lower limit. On a whole client 720 high a step of 240 leaves
        // exactly 240, a third, and is still accepted.
        const int64_t m = std::max(client_h, 120);
        if (m + rect[3] - static_cast<int64_t>(rect[1]) - 2 * static_cast<int64_t>(step) < m / 3) return false;
    }
    const int64_t top = static_cast<int64_t>(rect[1]) + step;
    const int64_t bottom = static_cast<int64_t>(rect[3]) - step;
    if (!FitsInt32(top) || !FitsInt32(bottom)) return false;
    out[0] = rect[0];
    out[1] = static_cast<int>(top);
    out[2] = rect[2];
    out[3] = static_cast<int>(bottom);
    return true;
}

// Takes the square root of `scale` for each side, so 4 doubles both. Unlike StepVideoWindowSize,
// it clamps the result to the bounds instead of refusing it.
bool WindowSizeForVideo(const RECT& start_window, SIZE start_client, SIZE min_client, const RECT& work_area,
                        RECT* out, double aspect, double scale) {
    if (out == nullptr || min_client.cx < 1 || min_client.cy < 1 || start_client.cx < 1 || start_client.cy < 1 ||
        !Positive(aspect) || !Positive(scale))
        return false;
    const int64_t frame_w = static_cast<int64_t>(start_window.right) - start_window.left - start_client.cx;
    const int64_t frame_h = static_cast<int64_t>(start_window.bottom) - start_window.top - start_client.cy;
    const int64_t work_w = static_cast<int64_t>(work_area.right) - work_area.left;
    const int64_t work_h = static_cast<int64_t>(work_area.bottom) - work_area.top;
    if (work_w - frame_w <= 0 || frame_w < 0 || frame_h < 0 || work_h > kInt32Max || work_h - frame_h <= 0 ||
        work_w > kInt32Max)
        return false;
    // Both limits are expressed as heights, so one clamp covers both sides. With a 450 x 330
    // minimum at 16:9, the lowest is the larger of 253 and 330.
    const double lowest = std::max(static_cast<double>(min_client.cx) / aspect, static_cast<double>(min_client.cy));
    const double highest =
        std::min(static_cast<double>(work_w - frame_w) / aspect, static_cast<double>(work_h - frame_h));
    // std::clamp requires ordered bounds; crossed ones mean that no size meets both the minimum
    // and the work area.
    if (!std::isfinite(lowest) || !std::isfinite(highest) || lowest > highest) return false;
    const double height = std::clamp(std::sqrt(scale) * static_cast<double>(start_client.cy), lowest, highest);
    const double width = aspect * height;
    if (!std::isfinite(width) || width > 4.0e18) return false;
    const int64_t outer_w = std::llround(width) + frame_w;
    const int64_t outer_h = std::llround(height) + frame_h;
    if (outer_w < 1 || outer_h < 1 || outer_w > work_w || outer_h > work_h) return false;
    return PlaceCentred(start_window, outer_w, outer_h, work_area, out);
}

// Scales the picture about its centre, again by the square root, always from the placement passed
// in as the start.
bool ScaleVideoZoomRect(SIZE client, const int start_rect[4], int out[4], double scale) {
    if (out == nullptr || start_rect == nullptr || client.cx < 1 || client.cy < 1 || !Positive(scale)) return false;
    const int64_t cw = client.cx;
    const int64_t ch = client.cy;
    const int64_t w0 = cw + start_rect[2] - static_cast<int64_t>(start_rect[0]);
    const int64_t h0 = ch + start_rect[3] - static_cast<int64_t>(start_rect[1]);
    if (w0 < 1 || h0 < 1) return false;
    // The limits are factors on the starting size, shared by both sides to keep the picture's
    // shape: at least 120 and a third of the client, at most four times the client.
    const double lowest = std::max(static_cast<double>(std::max<int64_t>(120, cw / 3)) / static_cast<double>(w0),
                                   static_cast<double>(std::max<int64_t>(120, ch / 3)) / static_cast<double>(h0));
    const double highest =
        std::min(4.0 * static_cast<double>(cw) / static_cast<double>(w0), 4.0 * static_cast<double>(ch) / static_cast<double>(h0));
    if (lowest > highest) return false;
    const double factor = std::clamp(std::sqrt(scale), lowest, highest);
    const int64_t w = std::llround(factor * static_cast<double>(w0));
    const int64_t h = std::llround(factor * static_cast<double>(h0));
    const int64_t left = start_rect[0] + w0 / 2 - w / 2;
    const int64_t top = start_rect[1] + h0 / 2 - h / 2;
    const int64_t values[4] = {left, top, w - cw + left, h - ch + top};
    for (int64_t value : values)
        if (!FitsInt32(value)) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(values[i]);
    return true;
}

// Null both starts the cycle and ends it, so feeding each result back in runs round without a
// special case. The result points at a literal and needs no freeing.
const char* NextAspectRatio(const char* current) {
    if (current == nullptr) return kAspectCycle[0].name;
    constexpr size_t count = sizeof(kAspectCycle) / sizeof(kAspectCycle[0]);
    for (size_t i = 0; i + 1 < count; ++i) {
        if (std::strcmp(current, kAspectCycle[i].name) == 0) return kAspectCycle[i + 1].name;
    }
    return nullptr;
}

// Unknown text gives -1, not 0, to keep it apart from "fill".
double AspectRatioValue(const char* ratio) {
    if (ratio == nullptr) return -1.0;
    for (const AspectRow& row : kAspectCycle) {
        if (std::strcmp(ratio, row.name) == 0) return row.value;
    }
    return -1.0;
}

SIZE DoubleInitialWindowSize(SIZE client, SIZE work_area, SIZE frame) {
    if (client.cx <= 0 || client.cy <= 0 || work_area.cx <= 0 || work_area.cy <= 0 || frame.cx < 0 || frame.cy < 0)
        return client;
    // Doubles only while the outer height is under two ninths of the work area: (396 + 39) x 9 =
    // 3915 is below 2 x 2160 = 4320. The width is tested after doubling, with the frame counted
    // once.
    const int64_t tall = (static_cast<int64_t>(client.cy) + frame.cy) * 9;
    const int64_t wide = static_cast<int64_t>(frame.cx) + 2 * static_cast<int64_t>(client.cx);
    if (tall < 2 * static_cast<int64_t>(work_area.cy) && wide <= work_area.cx) return SIZE{client.cx * 2, client.cy * 2};
    return client;
}
