// The hint over the seek bar: the time under the pointer and the preview
// worker's picture of it, the 50 ms request throttle and the reset on a new
// media. overlay_lock (exclusive for changes) is taken before preview_lock
// (shared for reading the worker's result), never the other way.

#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_clock.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_geometry_math.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/preview_worker.h"
#include "player/playback/snapshot.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;
using player_windows::ShellNowMs;

namespace bridge = player_windows::fmx_bridge;

namespace {

constexpr uint64_t kRequestIntervalMs = 50;

// Takes no lock. Where another thread could change the layer, the caller must hold overlay_lock
// for as long as it uses the reference.
OverlayLayer& Layer(render_context* context, OverlayLayerId id) {
    return context->overlay_layers[static_cast<size_t>(id)];
}

ui::fmx::Scene* SceneOf(render_context* context, OverlayLayerId id) { return Layer(context, id).scene.get(); }

// Without a player the length is 0. Callers treat anything below 1 as unknown.
int64_t LengthMs(render_context* context) {
    return context->media_player != nullptr ? vlc_lib::GetLengthMs(context->media_player) : 0;
}

// current_path names a file system entry; asked once per media.
bool SourceIsEntry(render_context* context) {
    player_core::SeekPreviewState& state = context->seek_preview_state;
    // The answer is kept for the current media_generation, so the disk is not asked on each mouse
    // move. ResetSeekPreview clears source_checked to force a new look.
    if (state.source_checked == 0 || state.source_generation != context->media_generation) {
        state.source_checked = 1;
        state.source_generation = context->media_generation;
        // Paths under two characters are ruled out without a disk call. A stream URL has no file
        // attributes and so gives false, which keeps the hint hidden for it.
        state.source_is_entry =
            context->current_path.size() >= 2 && GetFileAttributesW(context->current_path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    return state.source_is_entry != 0;
}

// EffectiveVideoAspect gives 0 for "fill", and the track's own shape is used then. Writing the
// test as !(aspect > 0) also catches NaN, which a plain <= would let through.
float PreviewAspect(render_context* context) {
    float aspect = EffectiveVideoAspect(context);
    if (!(aspect > 0.0f)) aspect = VideoTrackAspect(context);
    if (!(aspect > 0.0f)) aspect = kWideAspect;
    return aspect;
}

// The larger of the two heights wins, so the setting can enlarge the preview but not shrink it
// below the default for this aspect: a setting of 150 against a default of 180 gives 180.
int PreviewHeight(render_context* context, float aspect) {
    return std::max(ClampPreviewHeight(context->settings.ShowPreviewHeight), DefaultPreviewHeight(aspect));
}

// Keeps the scene node, the layer and its panel in agreement, then marks the panel for redrawing.
// The caller must hold overlay_lock exclusively.
void SetHintShown(render_context* context, bool shown) {
    OverlayLayer& layer = Layer(context, OverlayLayerId::PositionHint);
    if (!layer.scene) return;
    bridge::set_node_visible(layer.scene.get(), "SliderPosHint", shown);
    layer.visible = shown ? 1 : 0;
    if (layer.panel != nullptr) {
        layer.panel->visible = shown ? 1 : 0;
        layer.panel->dirty = 1;
    }
}

// A quarter turn swaps width and height, so 16:9 (1.78) becomes 9:16 (0.56). A value of 0 passes
// through unchanged, which also avoids dividing by it.
float Inverted(float aspect, const render_context* context) {
    return aspect > 0.0f && context->video_transform.rotate_90 != 0 ? 1.0f / aspect : aspect;
}

// "W:H" with both parts positive numbers; 0 otherwise.
float ForcedRatio(const char* ratio) {
    // "16:9" gives 16 / 9, about 1.78. "16", "0:9" and "a:b" all give 0, which the caller takes as
    // no forced ratio. The pointer must not be null.
    const char* colon = std::strchr(ratio, ':');
    if (colon == nullptr) return 0.0f;
    const std::string width(ratio, colon);
    const double w = std::atof(width.c_str());
    const double h = std::atof(colon + 1);
    if (!(w > 0) || !(h > 0)) return 0.0f;
    const double quotient = w / h;
    // Extreme numbers can overflow to infinity or shrink to zero in the division; both are turned
    // into 0.
    return quotient > 0 && std::isfinite(quotient) ? static_cast<float>(quotient) : 0.0f;
}

}  // namespace

// Runs for pointer positions over or near the seek bar: it decides whether the hint may show,
// turns x into a time, updates the text and place, and asks the worker for a picture. It takes
// overlay_lock itself, so the caller must not hold it.
void UpdateSeekHint(render_context* context, bool dragging_seek_bar, float x, float y) {
    if (context == nullptr) return;
    bool possible = false;
    {
        // The result leaves the block in a variable because HideSeekHint takes the same lock
        // exclusively, and an SRW lock can't be taken again by a thread that already holds it.
        SharedSrwLock overlay(&context->overlay_lock);
        const OverlayLayer& volume = Layer(context, OverlayLayerId::VolumeSlider);
        // Both scenes are needed, and an open volume slider suppresses the hint.
        possible = SceneOf(context, OverlayLayerId::BottomMenu) != nullptr &&
                   SceneOf(context, OverlayLayerId::PositionHint) != nullptr &&
                   !(volume.panel != nullptr && volume.panel->visible != 0);
    }
    if (!possible || !SourceIsEntry(context)) {
        HideSeekHint(context);
        return;
    }
    float left = 0, top = 0, right = 0, bottom = 0;
    {
        SharedSrwLock overlay(&context->overlay_lock);
        ui::fmx::Scene* menu = SceneOf(context, OverlayLayerId::BottomMenu);
        // The menu is looked up again, since the lock was released after the first check. If it is
        // gone, the hint stays as it was.
        if (menu == nullptr || !bridge::get_node_bounds(menu, "SliderPos", &left, &top, &right, &bottom)) return;
    }
    // The bounds describe the menu at rest while the panel may be drawn shifted, so the pointer is
    // moved back by the shift: y 700 with an offset of 20 is tested as 680.
    const float menu_y = y - BottomPanelSlideOffset(context);
    const bool over = left <= x && x <= right && top <= menu_y && menu_y <= bottom;
    // During a drag the hint stays even when the pointer leaves the bar.
    if (!dragging_seek_bar && !over) {
        HideSeekHint(context);
        return;
    }
    int64_t time_ms = 0;
    const int64_t length = LengthMs(context);
    if (length >= 1) {
        // With a bar from 100 to 500, x = 200 gives 0.25, and in a 60000 ms film that is 15000 ms.
        // The clamp holds a drag past either end to the start or the end, and the minimum width of
        // 1 avoids dividing by zero. An unknown length leaves the time at 0.
        const double fraction = std::clamp(static_cast<double>(x - left) / std::max(right - left, 1.0f), 0.0, 1.0);
        time_ms = std::llround(fraction * static_cast<double>(length));
    }
    player_core::SeekPreviewState& state = context->seek_preview_state;
    // Read before shown is set, because the old picture is to be cleared only when the hint
    // appears; clearing on each move would wipe the picture all the time.
    const bool was_shown = state.shown.load() != 0;
    state.shown.store(1);
    state.armed = 1;
    state.hover_time_ms = time_ms;
    if (context->preview_worker != nullptr) player_core::PreviewWorker::SetActive(context->preview_worker, true);
    {
        // The helpers called in this block take no overlay_lock of their own and rely on this one.
        ExclusiveSrwLock overlay(&context->overlay_lock);
        if (ui::fmx::Scene* hint = SceneOf(context, OverlayLayerId::PositionHint)) {
            bridge::set_node_text(hint, "SliderPosHintTime", FormatHms(time_ms));
            PlaceSeekHintAt(context, x);
            if (!was_shown) ClearSeekHintPicture(context);
            SetHintShown(context, true);
        }
    }
    RequestSeekPreview(context, time_ms);
}

// Safe to repeat on every pointer move: the worker and the waiting request are reset each time,
// but the scene is touched only if the hint was shown or armed. It takes both locks itself, so it
// must be called with neither held.
void HideSeekHint(render_context* context) {
    if (context == nullptr) return;
    player_core::SeekPreviewState& state = context->seek_preview_state;
    if (context->preview_worker != nullptr) player_core::PreviewWorker::SetActive(context->preview_worker, false);
    state.request_pending = 0;
    state.pending_time_ms = 0;
    {
        // Released before overlay_lock is taken below, so the two are never nested here in the
        // wrong order.
        ExclusiveSrwLock preview(&context->preview_lock);
        state.frame_time_ms = 0;
    }
    // Leaves early when the hint is already hidden, which saves the exclusive lock and a needless
    // redraw.
    if (state.shown.load() == 0 && state.armed == 0) return;
    state.shown.store(0);
    state.armed = 0;
    ExclusiveSrwLock overlay(&context->overlay_lock);
    SetHintShown(context, false);
}

void RequestSeekPreview(render_context* context, int64_t time_ms) {
    if (context == nullptr || context->preview_worker == nullptr || !context->settings.ShowPreview) return;
    const int64_t length = LengthMs(context);
    if (length < 1) return;
    player_core::SeekPreviewState& state = context->seek_preview_state;
    state.hover_time_ms = std::max<int64_t>(time_ms, 0);
    const uint64_t now = ShellNowMs();
    // With the last request at 1000, a call at 1030 is only noted and one at 1050 goes out. A
    // later call overwrites the noted time, so only the newest position is kept. A tick of 0 means
    // nothing was sent yet and lets the first request through.
    if (state.last_request_tick != 0 && now - state.last_request_tick < kRequestIntervalMs) {
        state.request_pending = 1;
        state.pending_time_ms = state.hover_time_ms;
        return;
    }
    state.last_request_tick = now;
    state.request_pending = 0;
    state.pending_time_ms = 0;
    // The length may be shorter than the remembered hover time, so the share is held to at most 1.
    const double fraction =
        std::clamp(static_cast<double>(state.hover_time_ms) / static_cast<double>(length), 0.0, 1.0);
    const float aspect = PreviewAspect(context);
    const SeekHintMetrics metrics = SeekPreviewHintLayout(PreviewHeight(context, aspect), aspect);
    // The picture is as wide as the hint without its margin on both sides: 328 with a margin of 4
    // gives 320. Rounding can't produce a size below 1.
    const int32_t width = std::max<int32_t>(static_cast<int32_t>(std::lround(metrics.width - 2 * metrics.picture_margin)), 1);
    const int32_t height = std::max<int32_t>(static_cast<int32_t>(std::lround(metrics.picture_height)), 1);
    // The generation travels with the request, so a picture asked for under an earlier media can
    // be told from a current one.
    player_core::PreviewWorker::RequestFrame(context->preview_worker, state.hover_time_ms, state.generation.load(),
                                             width, height, fraction);
}

// Called with neither lock held: each block takes the one it needs, and HideSeekHint at the end
// takes both in turn.
void ResetSeekPreview(render_context* context) {
    if (context == nullptr) return;
    player_core::SeekPreviewState& state = context->seek_preview_state;
    // Raised first, so requests already on their way carry an outdated number from here on.
    state.generation.fetch_add(1);
    state.hover_time_ms = 0;
    // Zero lifts the throttle, so the new media's first request does not have to wait.
    state.last_request_tick = 0;
    state.pending_time_ms = 0;
    state.request_pending = 0;
    state.source_checked = 0;
    context->preview_frame_posted.exchange(0);
    if (context->preview_worker != nullptr) player_core::PreviewWorker::ClearMedia(context->preview_worker);
    {
        ExclusiveSrwLock preview(&context->preview_lock);
        state.frame_time_ms = 0;
        state.frame_cleared = 0;
        // A zero size tells ClearSeekHintPicture that there is no picture yet, so the next hint
        // starts with the time alone.
        state.frame_width = 0;
        state.frame_height = 0;
    }
    ClearPreviewImage(context);
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        if (ui::fmx::Scene* hint = SceneOf(context, OverlayLayerId::PositionHint)) {
            bridge::clear_node_bitmap(hint, "ImagePreview");
            LayoutSeekHint(context, false);
        }
    }
    HideSeekHint(context);
}

// Removes the bitmap and picks the matching layout. The caller must hold overlay_lock exclusively;
// preview_lock is taken inside it, and only while the worker's result is read.
void ClearSeekHintPicture(render_context* context) {
    if (context == nullptr) return;
    ui::fmx::Scene* hint = SceneOf(context, OverlayLayerId::PositionHint);
    if (hint == nullptr) return;
    bool without_picture = !context->settings.ShowPreview;
    if (!without_picture) {
        SharedSrwLock preview(&context->preview_lock);
        const player_core::SeekPreviewState& state = context->seek_preview_state;
        // With previews switched on, the time-only form is still used while the last result has no
        // size or is marked as cleared.
        without_picture = state.frame_width == 0 || state.frame_height == 0 || state.frame_cleared != 0;
    }
    bridge::clear_node_bitmap(hint, "ImagePreview");
    LayoutSeekHint(context, without_picture);
}

// Lays the hint out in one of two forms, the time alone or the picture with the time on it. It
// changes the scene without locking, so the caller must hold overlay_lock.
void LayoutSeekHint(render_context* context, bool without_picture) {
    if (context == nullptr) return;
    OverlayLayer& layer = Layer(context, OverlayLayerId::PositionHint);
    ui::fmx::Scene* hint = layer.scene.get();
    if (hint == nullptr) return;
    if (without_picture) {
        bridge::set_node_visible(hint, "ImagePreview", false);
        // The font size is set before the text is measured, because the width depends on it. If
        // measuring fails, 72 stands in.
        bridge::set_node_font_size(hint, "SliderPosHintTime", 18);
        float width = 0, height = 0;
        if (!bridge::measure_node_text_wrapped(hint, "SliderPosHintTime", &width, &height)) width = 72;
        const SeekHintMetrics metrics = TimeHintLayout(width);
        bridge::set_node_margins(hint, "SliderPosHintTime", 0, 0, 0, 18);
        bridge::set_node_size(hint, "SliderPosHintTime", metrics.width, 26);
        // The height of 44 is the 26 high label plus the 18 margin beneath it; the three numbers
        // have to change together.
        bridge::set_node_size(hint, "SliderPosHint", metrics.width, 44);
    } else {
        const float aspect = PreviewAspect(context);
        const int height = PreviewHeight(context, aspect);
        // Uses the same height and aspect as RequestSeekPreview, so the picture area fits the
        // frame the worker was asked for.
        const SeekHintMetrics metrics = SeekPreviewHintLayout(height, aspect);
        const float margin = metrics.picture_margin;
        bridge::set_node_visible(hint, "ImagePreview", true);
        bridge::set_node_size(hint, "SliderPosHint", metrics.width, static_cast<float>(height));
        bridge::set_node_margins(hint, "ImagePreview", margin, margin, margin, margin);
        bridge::set_node_size(hint, "SliderPosHintTime", metrics.width, metrics.label_height);
        bridge::set_node_margins(hint, "SliderPosHintTime", 0, 0, 0, metrics.label_bottom_margin);
        bridge::set_node_font_size(hint, "SliderPosHintTime", metrics.font_size);
    }
    float client_width = 0, client_height = 0;
    OverlayClientSize(context, &client_width, &client_height);
    bridge::set_scene_viewport(hint, client_width, client_height, GetDpiScale(context->main_hwnd.load()));
    if (layer.panel != nullptr) layer.panel->dirty = 1;
}

// The reverse of the calculation in UpdateSeekHint, for when no pointer position is at hand: 15000
// of 60000 ms on a bar from 100 to 500 gives x = 200. An unknown length or a hover time of 0 gives
// the left edge. On false, *x is left untouched.
bool SeekHintAnchorX(render_context* context, float* x) {
    if (context == nullptr || x == nullptr) return false;
    ui::fmx::Scene* menu = SceneOf(context, OverlayLayerId::BottomMenu);
    float left = 0, top = 0, right = 0, bottom = 0;
    if (menu == nullptr || !bridge::get_node_bounds(menu, "SliderPos", &left, &top, &right, &bottom)) return false;
    const int64_t hover = context->seek_preview_state.hover_time_ms;
    const int64_t length = LengthMs(context);
    double fraction = 0;
    if (hover > 0 && length > 0)
        fraction = std::clamp(static_cast<double>(hover) / static_cast<double>(length), 0.0, 1.0);
    *x = left + static_cast<float>(fraction) * (right - left);
    return true;
}

void PlaceSeekHintAt(render_context* context, float x) {
    if (context == nullptr) return;
    ui::fmx::Scene* hint = SceneOf(context, OverlayLayerId::PositionHint);
    ui::fmx::Scene* menu = SceneOf(context, OverlayLayerId::BottomMenu);
    float left = 0, top = 0, right = 0, bottom = 0;
    float menu_left = 0, menu_top = 0, menu_right = 0, menu_bottom = 0;
    if (hint == nullptr || menu == nullptr || !bridge::get_node_bounds(hint, "SliderPosHint", &left, &top, &right, &bottom) ||
        !bridge::get_node_bounds(menu, "PanelBottomMenu", &menu_left, &menu_top, &menu_right, &menu_bottom))
        return;
    float client_width = 0, client_height = 0;
    OverlayClientSize(context, &client_width, &client_height);
    // The slide offset is added to the menu's top, so the hint follows the menu while it moves.
    // The hint's current bounds supply its size, so a layout change only counts if it was applied
    // before this call.
    const SeekHintPlace place = PlaceSeekHint(x, menu_top + BottomPanelSlideOffset(context), right - left,
                                              bottom - top, client_width);
    bridge::set_node_pixel_position(hint, "SliderPosHint", place.left, place.top);
    // The offset was computed for exactly this left position; applying one without the other would
    // make the callout point beside x.
    bridge::set_callout_offset(hint, "SliderPosHint", place.callout_offset);
}

// Refits the hint when its content changes while the pointer rests. The layout goes first because
// the placement reads the new size. The caller must hold overlay_lock exclusively.
void PlacePreviewInHint(render_context* context) {
    if (context == nullptr || SceneOf(context, OverlayLayerId::PositionHint) == nullptr) return;
    ClearSeekHintPicture(context);
    float x = 0;
    if (SeekHintAnchorX(context, &x)) PlaceSeekHintAt(context, x);
}

// The first usable source wins: the forced ratio, the known video aspect, the player's video size,
// the client area, then kWideAspect. So the result is 0 only for "fill", which has no ratio of its
// own.
float EffectiveVideoAspect(render_context* context) {
    if (context == nullptr) return kWideAspect;
    float aspect = 0.0f;
    if (context->aspect_ratio != nullptr) {
        if (std::strcmp(context->aspect_ratio, "fill") == 0) return 0.0f;
        aspect = ForcedRatio(context->aspect_ratio);
    }
    if (!(aspect > 0.0f) && context->video_aspect > 0.0f) aspect = context->video_aspect;
    unsigned width = 0;
    unsigned height = 0;
    if (!(aspect > 0.0f) && context->media_player != nullptr &&
        vlc_lib::GetVideoSize(context->media_player, &width, &height) && width > 0 && height > 0)
        aspect = static_cast<float>(width) / static_cast<float>(height);
    // Both sizes are loaded once, so the zero test and the division see the same values even if
    // the window is resized meanwhile.
    const uint32_t client_width = context->client_width.load();
    const uint32_t client_height = context->client_height.load();
    if (!(aspect > 0.0f) && client_width > 0 && client_height > 0)
        aspect = static_cast<float>(client_width) / static_cast<float>(client_height);
    if (!(aspect > 0.0f)) aspect = kWideAspect;
    return Inverted(aspect, context);
}

// Prefers the selected track, then the first track with a usable aspect, then the player's video
// size. 0 means that none was found, or that there is no player. The result is turned for rotated
// video like the one above.
float VideoTrackAspect(render_context* context) {
    if (context == nullptr || context->media_player == nullptr) return 0.0f;
    std::vector<vlc_lib::TrackInfo> tracks;
    vlc_lib::GetVideoTracks(context->media_player, &tracks);
    float aspect = 0.0f;
    for (const vlc_lib::TrackInfo& track : tracks)
        if (track.selected && track.aspect > 0.0f) {
            aspect = track.aspect;
            break;
        }
    // Once a track has supplied a value, the first condition skips the rest, so the earliest
    // usable track wins.
    for (const vlc_lib::TrackInfo& track : tracks)
        if (!(aspect > 0.0f) && track.aspect > 0.0f) aspect = track.aspect;
    unsigned width = 0;
    unsigned height = 0;
    if (!(aspect > 0.0f) && vlc_lib::GetVideoSize(context->media_player, &width, &height) && width > 0 && height > 0)
        aspect = static_cast<float>(width) / static_cast<float>(height);
    return Inverted(aspect, context);
}
