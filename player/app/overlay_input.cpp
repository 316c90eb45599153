// The overlay side of the mouse messages: every layer of the hit order sees
// each message, the first scene event wins; the playlist's resize grip, the
// light dismissal of side panels and settings strips, and the side panels.

#include "player/app/overlay_input.h"

#include "player/app/main_window.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_helpers.h"
#include "player/commands/playback_flow.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/media/playlist_controller.h"
#include "player/media/playlist_panel_view.h"
#include "player/platform/localized_text.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <algorithm>
#include <cmath>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;

namespace bridge = player_windows::fmx_bridge;

namespace {

// The index is not checked here. Functions that accept a layer id from their caller compare it
// with kOverlayLayerCount first, and the others pass fixed ids or walk the hit order.
OverlayLayer& Layer(render_context* context, OverlayLayerId id) {
    return context->overlay_layers[static_cast<size_t>(id)];
}

// Reads the panel's own visible flag, not the layer's. The two can differ: a side panel pushed
// away by another one has its panel flag cleared while its layer flag stays set.
bool PanelShown(const OverlayLayer& layer) {
    return layer.scene && layer.panel != nullptr && layer.panel->visible != 0;
}

// Independent of visibility, so a layer hidden in the middle of a drag still counts as holding the
// mouse.
bool HasCapture(const OverlayLayer& layer) { return layer.scene && bridge::has_mouse_capture(layer.scene.get()); }

void MarkDirty(OverlayLayer& layer) {
    if (layer.panel != nullptr) layer.panel->dirty = 1;
}

// The point over the shown playlist panel.
bool OverPlaylist(render_context* context, float x, float y) {
    const OverlayLayer& list = Layer(context, OverlayLayerId::Playlist);
    return list.panel != nullptr && player_core::IsInPlaylistPanel(list.scene.get(), list.panel->visible != 0, x, y);
}

// The point as the layer's scene sees it: the slid panels are moved.
void CorrectPoint(render_context* context, OverlayLayerId id, float* x, float* y) {
    // Offsets are subtracted from the window point: with the bottom panel's offset at 30, a window
    // y of 700 becomes 670 in its scene. The caller's copy is changed in place, so a point must be
    // corrected once per layer and never passed on to the next one.
    switch (id) {
    case OverlayLayerId::SpeedSize: *x -= SpeedPanelSlideOffset(context); break;
    case OverlayLayerId::BottomMenu: *y -= BottomPanelSlideOffset(context); break;
    case OverlayLayerId::TopMenu: *y -= TopPanelSlideOffset(context); break;
    default: break;
    }
}

enum class Pointer { Move, Down, Up };

// Gives one message to one layer's scene and returns the event the scene made of it. An event of
// kind None means the layer was skipped or had nothing to report. The layers are changed here
// without locking, so the message handlers hold overlay_lock exclusively around the call.
ui::fmx::InputEvent OfferToLayer(render_context* context, OverlayLayerId id, Pointer pointer, bool left_button,
                                 float x, float y) {
    if (context == nullptr || static_cast<size_t>(id) >= kOverlayLayerCount) return {};
    OverlayLayer& layer = Layer(context, id);
    const bool captured = HasCapture(layer);
    // The playlist lies over the OSD time, so a press there never reaches the time layer. Moves
    // and releases still do while that layer holds the capture, otherwise a drag that wanders over
    // the list would never see its release.
    if (id == OverlayLayerId::OsdTime && OverPlaylist(context, x, y) && (pointer == Pointer::Down || !captured)) {
        if (pointer == Pointer::Move && layer.scene) {
            // Without this the covered control would keep its hover look, as it gets no further
            // moves while the pointer is over the list.
            bridge::mouse_leave(layer.scene.get());
            MarkDirty(layer);
        }
        return {};
    }
    // A hidden layer is skipped unless it has the capture, so a drag begun before it was hidden
    // can still finish.
    if (!layer.scene || layer.panel == nullptr || (layer.panel->visible == 0 && !captured)) return {};
    CorrectPoint(context, id, &x, &y);
    ui::fmx::InputEvent event;
    switch (pointer) {
    case Pointer::Move: event = bridge::mouse_move(layer.scene.get(), left_button, x, y); break;
    case Pointer::Down: event = bridge::mouse_down(layer.scene.get(), x, y); break;
    case Pointer::Up: event = bridge::mouse_up(layer.scene.get(), x, y); break;
    }
    // Done even when no event came back, because a scene can change its hover or pressed look
    // without reporting anything.
    MarkDirty(layer);
    return event;
}

// Turns the root node's edges into position and size. Sizes never go below zero, so a left of 100
// with a right of 90 gives width 0. On false the caller's bounds are left untouched.
bool RootBounds(const OverlayLayer& layer, player_core::PlaylistPanelBounds* bounds) {
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!layer.scene || layer.name == nullptr ||
        !bridge::get_node_bounds(layer.scene.get(), layer.name, &left, &top, &right, &bottom))
        return false;
    *bounds = {left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f)};
    return true;
}

float MainDpiScale(render_context* context) { return GetDpiScale(context->main_hwnd.load()); }

// The panel's right and top edges stay fixed during a resize, so the corner grip is the bottom
// left one and needs the cursor that runs from bottom left to top right.
void SetGripCursor(bool corner) { SetCursor(bridge::system_cursor(corner ? IDC_SIZENESW : IDC_SIZEWE)); }

// Indexed by the SidePanel value minus one, as is the table of root names below. Both must follow
// the order of the enum, and a new panel needs an entry in each as well as a higher limit in
// IsSidePanel.
constexpr OverlayLayerId kSidePanelLayers[] = {OverlayLayerId::ColorControl, OverlayLayerId::VolumeSlider,
                                               OverlayLayerId::SubtitleSettings, OverlayLayerId::Playlist};
constexpr const char* kSidePanelRoots[] = {"PanelColorControl", "PanelSliderVolume", "PanelSetNapisy", "PanelList"};

// Guards the "minus one" index: 0 would wrap around to a huge unsigned number and 5 would read
// past the tables.
bool IsSidePanel(SidePanel panel) {
    const int32_t value = static_cast<int32_t>(panel);
    return value >= 1 && value <= 4;
}

// The panel must have passed IsSidePanel or be a known constant, because nothing is checked here.
OverlayLayer& SideLayer(render_context* context, SidePanel panel) {
    return Layer(context, kSidePanelLayers[static_cast<size_t>(panel) - 1]);
}

// What one message's pass over the layers found.
struct LayerPass {
    // Indexed by layer id, not by position in the hit order. FirstOverlayEvent relies on this when
    // it looks for the winner.
    ui::fmx::InputEvent events[kOverlayLayerCount];
    bool taken = false;
    bool top_hit = false;
    bool bottom_hit = false;
    bool seek_drag = false;
};

// The loop does not stop at the first layer that takes the message. Layers further down also need
// it to drop a hover or finish a capture, and choosing between their events is left to
// FirstOverlayEvent.
void PassOverLayers(render_context* context, Pointer pointer, bool left_button, float x, float y, LayerPass* pass) {
    for (OverlayLayerId id : kOverlayHitOrder) {
        OverlayLayer& layer = Layer(context, id);
        // Read before the layer gets the message, because a release may end the capture and the
        // question could not be answered afterwards.
        const bool held_before = HasCapture(layer);
        pass->events[static_cast<size_t>(id)] = OfferToLayer(context, id, pointer, left_button, x, y);
        const bool hit = HitTestOverlayLayer(context, id, x, y);
        const bool captured = HasCapture(layer);
        if (id == OverlayLayerId::TopMenu) pass->top_hit = hit;
        if (id == OverlayLayerId::BottomMenu) {
            pass->bottom_hit = hit;
            // For a move or press, a seek drag means the bottom menu holds the capture now and its
            // node is the position slider. For a release, the slider is asked only if the menu
            // held the capture beforehand; otherwise seek_drag stays false.
            if (pointer != Pointer::Up)
                pass->seek_drag = captured && bridge::is_capture_node(layer.scene.get(), "SliderPos");
            else if (held_before)
                pass->seek_drag = bridge::is_capture_node(layer.scene.get(), "SliderPos");
        }
        // A capturing layer takes the message even when the pointer has left it. Releases do not
        // set this field, and the release handler does not read it.
        if (pointer != Pointer::Up) pass->taken = pass->taken || hit || captured;
    }
}

// A hidden cursor comes first, then the grip, then the control under the point. Passing null to
// SetCursor removes the pointer, so a move over the overlay does not bring it back while it is
// meant to stay hidden.
void SetOverlayCursor(render_context* context, int32_t grip, float x, float y) {
    if (context->cursor_hidden != 0) {
        SetCursor(nullptr);
    } else if (grip != 0) {
        SetGripCursor(grip == 2);
    } else {
        SetCursor(OverlayCursorAt(context, x, y));
    }
}

// Shows or hides side panel 4 or another and refreshes at once.
void ToggleAndShow(render_context* context, SidePanel panel) {
    {
        // The lock covers only the change of state and is released before the refresh and the
        // drawing. SRW locks are not recursive, so nothing inside this block may take overlay_lock
        // again.
        ExclusiveSrwLock overlay(&context->overlay_lock);
        OverlayLayer& layer = SideLayer(context, panel);
        if (layer.panel == nullptr) return;
        // Toggling applies only to the panel recorded as open. With the volume panel open and
        // visible, asking for it again hides it, while asking for the subtitle panel shows that
        // one.
        const bool visible = context->open_side_panel == panel ? layer.panel->visible == 0 : true;
        ShowSidePanel(context, panel, visible);
    }
    RefreshOverlay(context);
    RenderSwapchainFrame(context);
}

}  // namespace

ui::fmx::InputEvent OverlayMouseMove(render_context* context, OverlayLayerId id, bool left_button, float x, float y) {
    return OfferToLayer(context, id, Pointer::Move, left_button, x, y);
}

// The button state is passed as false because only moves make use of it.
ui::fmx::InputEvent OverlayMouseDown(render_context* context, OverlayLayerId id, float x, float y) {
    return OfferToLayer(context, id, Pointer::Down, false, x, y);
}

ui::fmx::InputEvent OverlayMouseUp(render_context* context, OverlayLayerId id, float x, float y) {
    return OfferToLayer(context, id, Pointer::Up, false, x, y);
}

// Capture does not count here, only a shown panel under the point. The playlist check uses the
// window point and so has to come before the slide correction.
bool HitTestOverlayLayer(render_context* context, OverlayLayerId id, float x, float y) {
    if (context == nullptr || static_cast<size_t>(id) >= kOverlayLayerCount) return false;
    if (id == OverlayLayerId::OsdTime && OverPlaylist(context, x, y)) return false;
    OverlayLayer& layer = Layer(context, id);
    if (!PanelShown(layer)) return false;
    CorrectPoint(context, id, &x, &y);
    return bridge::hit_test(layer.scene.get(), x, y);
}

// Events of layers further down the hit order are dropped, so one mouse message leads to at most
// one scene event being handled.
ui::fmx::InputEvent FirstOverlayEvent(const ui::fmx::InputEvent events[kOverlayLayerCount]) {
    for (OverlayLayerId id : kOverlayHitOrder) {
        const ui::fmx::InputEvent& event = events[static_cast<size_t>(id)];
        if (event.kind != ui::fmx::InputEvent::None) return event;
    }
    return {};
}

// Counts a capturing layer wherever the pointer is, so a slider dragged off its panel still keeps
// the point from being treated as video.
bool AnyOverlayLayerTakes(render_context* context, float x, float y) {
    if (context == nullptr) return false;
    for (OverlayLayerId id : kOverlayHitOrder)
        if (HitTestOverlayLayer(context, id, x, y) || HasCapture(Layer(context, id))) return true;
    return false;
}

// All four edges belong to the control: with left 10 and right 50, x = 50 is inside. The dismissal
// tests further down leave out the right and bottom edges.
bool IsPointInControl(ui::fmx::Scene* scene, const char* name, float x, float y) {
    float left = 0, top = 0, right = 0, bottom = 0;
    if (scene == nullptr || name == nullptr || !bridge::get_node_bounds(scene, name, &left, &top, &right, &bottom))
        return false;
    return left <= x && x <= right && top <= y && y <= bottom;
}

// --- The playlist's grip

int32_t PlaylistGripAt(render_context* context, float x, float y) {
    if (context == nullptr) return 0;
    const OverlayLayer& layer = Layer(context, OverlayLayerId::Playlist);
    // Both the layer flag and the panel flag must be set, since a displaced panel keeps the first
    // and loses the second. With neither resize direction enabled there is no grip at all.
    if (layer.visible == 0 || !PanelShown(layer) || layer.name == nullptr ||
        (layer.resize_enabled[0] == 0 && layer.resize_enabled[1] == 0))
        return 0;
    player_core::PlaylistPanelBounds bounds;
    if (!RootBounds(layer, &bounds)) return 0;
    return player_core::PlaylistResizeHit(bounds, x, y, MainDpiScale(context));
}

// On success the start point and start size are stored for the drag steps to work from. On false
// the resize state is unchanged and the press can go on to the layers.
bool BeginPlaylistResize(render_context* context, float x, float y) {
    const int32_t grip = PlaylistGripAt(context, x, y);
    if (grip == 0) return false;
    OverlayLayer& layer = Layer(context, OverlayLayerId::Playlist);
    player_core::PlaylistPanelBounds bounds;
    if (!RootBounds(layer, &bounds)) return false;
    layer.resizing = 1;
    layer.resize_corner = grip == 2 ? 1 : 0;
    // The start point is kept in whole pixels, so 100.6 is stored as 101.
    layer.resize_start_x = static_cast<int32_t>(std::lround(x));
    layer.resize_start_y = static_cast<int32_t>(std::lround(y));
    layer.resize_start_width = bounds.width;
    layer.resize_start_height = bounds.height;
    return true;
}

// Returns false when no resize is running, which lets the move handler call it first on every move
// and go on as usual.
bool PlaylistResizeDragStep(render_context* context, float x, float y) {
    if (context == nullptr) return false;
    OverlayLayer& layer = Layer(context, OverlayLayerId::Playlist);
    player_core::PlaylistPanelBounds bounds;
    if (layer.resizing == 0 || !RootBounds(layer, &bounds)) return false;
    float client_width = 0, client_height = 0;
    OverlayClientSize(context, &client_width, &client_height);
    const float s = MainDpiScale(context);
    // Every step starts from the size at the press, not from the last step, so rounding and limits
    // do not add up over a long drag. The right edge stays put: with right at 1000 and a start
    // width of 300, the start rectangle begins at 700.
    const float right = bounds.left + bounds.width;
    const player_core::PlaylistPanelBounds start{right - layer.resize_start_width, bounds.top,
                                                 layer.resize_start_width, layer.resize_start_height};
    // The 84 is scaled by the DPI factor while the client size is already in pixels. At a client
    // height of 1000 and a scale of 1.5 the argument is 874.
    const player_core::PlaylistPanelResize resized = player_core::PlaylistPanelResizeRect(
        start, layer.resize_corner != 0, static_cast<float>(layer.resize_start_x),
        static_cast<float>(layer.resize_start_y), x, y, client_width, client_height, client_height - 84 * s, s);
    ui::fmx::Scene* scene = layer.scene.get();
    // The root gets its new size before the viewport and the layout are set. LayoutPlaylistPanel
    // is given no size, so it depends on what the scene already holds.
    bridge::set_node_size(scene, layer.name, resized.rect.width, resized.rect.height);
    bridge::set_scene_viewport(scene, client_width, client_height, s);
    player_core::LayoutPlaylistPanel(scene, context->list_panel_mode == 0 && !context->settings.SourceLocation.empty(),
                                     s);
    MarkDirty(layer);
    return true;
}

// Returns true only if a resize was running. The new ratios go into the settings in memory; saving
// them is left to the caller, outside the lock.
bool EndPlaylistResize(render_context* context) {
    if (context == nullptr) return false;
    OverlayLayer& layer = Layer(context, OverlayLayerId::Playlist);
    if (layer.resizing == 0) return false;
    // Cleared before the bounds are read, so the drag ends even if no ratios can be worked out.
    // With an empty client area the old ratios are kept.
    layer.resizing = 0;
    float client_width = 0, client_height = 0;
    OverlayClientSize(context, &client_width, &client_height);
    player_core::PlaylistPanelBounds bounds;
    if (client_width > 0 && client_height > 0 && RootBounds(layer, &bounds)) {
        const player_core::PlaylistPanelResize ratios =
            player_core::RectWithScaleRatios(bounds, client_width, client_height);
        context->settings.PanelWidthRatio = ratios.width_ratio;
        context->settings.PanelHeightRatio = ratios.height_ratio;
    }
    return true;
}

// --- Dismissal and remapping

bool IsOutsideSidePanel(SidePanel panel, bool shown, ui::fmx::Scene* scene, float x, float y) {
    // A hidden panel cannot be clicked outside of, so the answer is false. A shown panel whose
    // bounds cannot be found counts as missed, which lets a press dismiss it. The right and bottom
    // edges are outside: from 100 to 300, x = 100 is inside and x = 300 is not.
    if (!shown || panel == SidePanel::None) return false;
    if (!IsSidePanel(panel) || scene == nullptr) return true;
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!bridge::get_node_bounds(scene, kSidePanelRoots[static_cast<size_t>(panel) - 1], &left, &top, &right, &bottom))
        return true;
    return !(left <= x && x < right && top <= y && y < bottom);
}

bool IsOutsideListPanel(bool armed, bool on_overlay, ui::fmx::Scene* list_scene, float x, float y) {
    // A point on another overlay part is not outside, so using a menu leaves the list open. The
    // press handler passes a null scene while the list is hidden, and any press off the overlay
    // then counts as outside.
    if (!armed || on_overlay) return false;
    if (list_scene == nullptr) return true;
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!bridge::get_node_bounds(list_scene, "PanelList", &left, &top, &right, &bottom)) return true;
    return !(left <= x && x < right && top <= y && y < bottom);
}

// Where btNext overlaps BtStep, a click reported for BtStep is handed to btNext, turning a skip
// within the file into a change of media. Other events come back as they are. It takes
// overlay_lock itself, so the caller must not be holding it.
ui::fmx::InputEvent RemapOverlappedStep(render_context* context, const ui::fmx::InputEvent& event, float x, float y) {
    if (context == nullptr || event.kind != ui::fmx::InputEvent::Click || event.name != "BtStep") return event;
    bool inside = false;
    {
        SharedSrwLock overlay(&context->overlay_lock);
        ui::fmx::Scene* bottom = Layer(context, OverlayLayerId::BottomMenu).scene.get();
        if (bottom == nullptr) return event;
        // The scene is asked in its own coordinates, so the slide offset is removed from y just as
        // CorrectPoint does for the bottom menu.
        inside = IsPointInControl(bottom, "btNext", x, y - BottomPanelSlideOffset(context));
    }
    if (!inside) return event;
    ui::fmx::InputEvent remapped = event;
    remapped.name = "btNext";
    return remapped;
}

// Returns true only if the call really cancelled a countdown, and the message appears only then.
bool CancelCountdownOnPress(render_context* context) {
    if (context == nullptr || !player_core::CancelAfterPlaybackCountdown(*context)) return false;
    ShowOsdText(context, player::settings::LocalizedText(&context->settings, "ShutdownCancelled", L"Wyłączanie anulowane"),
                2200);
    return true;
}

// --- Side panels

void ShowSidePanel(render_context* context, SidePanel panel, bool visible) {
    if (context == nullptr || !IsSidePanel(panel)) return;
    OverlayLayer& layer = SideLayer(context, panel);
    if (layer.panel == nullptr || !layer.scene) return;
    if (visible) {
        const SidePanel open = context->open_side_panel;
        if (IsSidePanel(open) && open != panel) {
            OverlayLayer& other = SideLayer(context, open);
            if (other.panel != nullptr) {
                // The displaced panel loses its root node's visibility and its panel flag, but its
                // layer flag is left set. If the volume panel replaces the colour panel, the
                // colour layer still says visible, and reopening it takes the extra layout below.
                if (other.scene && other.name != nullptr) bridge::set_node_visible(other.scene.get(), other.name, false);
                other.panel->visible = 0;
                other.panel->dirty = 1;
            }
        }
        context->open_side_panel = panel;
        // A panel hidden by another one keeps its layer flag: lay it out anew.
        const bool displaced = layer.visible != 0 && layer.panel->visible == 0;
        SetOverlayLayerVisible(context, kSidePanelLayers[static_cast<size_t>(panel) - 1], true);
        if (displaced) LayoutOverlayLayer(context, kSidePanelLayers[static_cast<size_t>(panel) - 1]);
        return;
    }
    SetOverlayLayerVisible(context, kSidePanelLayers[static_cast<size_t>(panel) - 1], false);
    // Cleared only if this panel is the recorded one. Hiding a panel that another has already
    // replaced must not make the program forget the one now open.
    if (context->open_side_panel == panel) context->open_side_panel = SidePanel::None;
}

// Takes overlay_lock through ToggleAndShow and draws a frame, so it must be called without the
// lock.
void ToggleSidePanel(render_context* context, SidePanel panel) {
    if (context == nullptr || !IsSidePanel(panel)) return;
    ToggleAndShow(context, panel);
}

// Brings the panel's visibility in line with what the playlist controller asks for. The current
// state is copied under a shared lock, which must be released before ToggleAndShow takes the same
// lock exclusively.
void SyncPlaylistPanel(render_context* context) {
    if (context == nullptr) return;
    bool visible = false;
    bool exists = false;
    {
        SharedSrwLock overlay(&context->overlay_lock);
        const OverlayLayer& layer = Layer(context, OverlayLayerId::Playlist);
        exists = layer.panel != nullptr && layer.scene;
        visible = exists && layer.panel->visible != 0;
    }
    const bool wanted = player_core::PlaylistController::TakePendingFlag(*context, visible);
    // The rows are refreshed even if the panel is already shown, and before a hidden one is
    // opened, so it does not appear with old content.
    if (wanted) RefreshPlaylistPanel(context);
    if (wanted != visible && exists) ToggleAndShow(context, SidePanel::Playlist);
}

// --- Other

void UpdateSpeedPanelHover(render_context* context, float x, float y) {
    if (context == nullptr) return;
    const OverlayLayer& layer = Layer(context, OverlayLayerId::SpeedSize);
    if (!layer.scene || layer.name == nullptr) return;
    const float client_width = static_cast<float>(context->client_width.load());
    float left = 0, top = 0, right = 0, bottom = 0;
    // Used when the panel's bounds cannot be read: the strip 100 pixels wide at the right edge,
    // from the top down to 260.
    float zone_left = client_width - 100, zone_top = 0, zone_bottom = 260;
    if (bridge::get_node_bounds(layer.scene.get(), layer.name, &left, &top, &right, &bottom)) {
        // The zone is a little larger than the panel and reaches the right edge of the window.
        // With a client width of 1920 and a panel at left 1800, top 200, bottom 500, it spans x
        // 1740 to 1920 and y 196 to 508. The point is not corrected for the slide, so the zone
        // stays put while the panel moves.
        zone_left = std::max(left - 60, 0.0f);
        zone_top = std::max(top - 4, 0.0f);
        zone_bottom = bottom + 8;
    }
    const bool inside = zone_left <= x && x <= client_width && zone_top <= y && y <= zone_bottom;
    // A captured control keeps the panel out even when a drag leaves the zone.
    UpdateSpeedPanel(context, inside || HasCapture(layer));
}

// True only where the pointer is over the picture and nothing else. A minimised window, one being
// sized, and one maximised without full screen are ruled out before any point is looked at.
bool IsBareVideoPoint(render_context* context, POINT screen_point) {
    const HWND window = context != nullptr ? context->main_hwnd.load() : nullptr;
    if (window == nullptr || context->interactive_sizing.load() != 0 || IsIconic(window) ||
        (IsZoomed(window) && context->full_screen == 0))
        return false;
    POINT point = screen_point;
    RECT client{};
    // The point arrives in screen coordinates and is moved into the client area, as the layers
    // need. PtInRect leaves out the right and bottom edges.
    if (!ScreenToClient(window, &point) || !GetClientRect(window, &client) || !PtInRect(&client, point)) return false;
    SharedSrwLock overlay(&context->overlay_lock);
    if (context->osd_text_dragging != 0 || context->osd_time_dragging != 0) return false;
    return !AnyOverlayLayerTakes(context, static_cast<float>(point.x), static_cast<float>(point.y));
}

// The parameters are published before the window is invalidated, so the paint that follows finds
// the new values. The background is not erased.
void PublishAndInvalidate(render_context* context) {
    const HWND window = context != nullptr ? context->main_hwnd.load() : nullptr;
    if (window == nullptr) return;
    PublishRenderParams(context);
    InvalidateRect(window, nullptr, FALSE);
}

// --- The messages

bool HandleOverlayMouseMove(render_context* context, int32_t ix, int32_t iy, WPARAM keys) {
    if (context == nullptr) return false;
    const float x = static_cast<float>(ix);
    const float y = static_cast<float>(iy);
    const bool left_button = (keys & MK_LBUTTON) != 0;
    LayerPass pass;
    int32_t grip = 0;
    bool resized = false;
    bool corner = false;
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        // A running resize has the move to itself: no layer, hover or OSD drag sees it.
        resized = PlaylistResizeDragStep(context, x, y);
        corner = Layer(context, OverlayLayerId::Playlist).resize_corner != 0;
        if (!resized) {
            UpdatePanelAutoHide(context);
            // With the left button down the OSD texts can only be dragged, and without it only
            // hovered, so a drag does not set off hover effects on the way.
            if (left_button) {
                DragOsdTextStep(context, x, y);
                DragOsdTimeStep(context, x, y);
            } else {
                OsdTextHoverStep(context, x, y);
                OsdTimeHoverStep(context, x, y);
            }
            UpdateSpeedPanelHover(context, x, y);
            PassOverLayers(context, Pointer::Move, left_button, x, y, &pass);
            grip = PlaylistGripAt(context, x, y);
        }
    }
    if (resized) {
        SetGripCursor(corner);
        return true;
    }
    if (pass.taken || grip != 0) RevealPanels(context, pass.top_hit, pass.bottom_hit);
    // Runs after the block because commands can toggle side panels, and ToggleSidePanel takes
    // overlay_lock itself. Holding the lock here would deadlock.
    HandleOverlayClick(context, FirstOverlayEvent(pass.events));
    UpdateSeekHint(context, pass.seek_drag, x, y);
    if (!pass.taken && grip == 0) return false;
    SetOverlayCursor(context, grip, x, y);
    return true;
}

// Handles a press in a fixed order: the resize grip, then dismissal of open panels, then selection
// and dragging of the OSD texts, and last the layers. The first two end the press, so the later
// steps do not see it.
bool HandleOverlayButtonDown(render_context* context, int32_t ix, int32_t iy) {
    if (context == nullptr) return false;
    const float x = static_cast<float>(ix);
    const float y = static_cast<float>(iy);
    bool resizing = false;
    bool corner = false;
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        resizing = BeginPlaylistResize(context, x, y);
        corner = Layer(context, OverlayLayerId::Playlist).resize_corner != 0;
    }
    if (resizing) {
        // Capturing the mouse keeps moves and the release coming when the pointer leaves the
        // window. HandleOverlayButtonUp gives the capture back.
        if (const HWND window = context->main_hwnd.load()) SetCapture(window);
        SetGripCursor(corner);
        return true;
    }
    LayerPass pass;
    bool on_osd = false;
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        UpdatePanelAutoHide(context);
        OverlayLayer& text = Layer(context, OverlayLayerId::OsdText);
        OverlayLayer& time = Layer(context, OverlayLayerId::OsdTime);
        OverlayLayer& text_colour = Layer(context, OverlayLayerId::OsdTextColor);
        OverlayLayer& list = Layer(context, OverlayLayerId::Playlist);
        ui::fmx::Scene* time_scene = time.scene.get();
        // These tests are made before anything is closed or opened, so the decisions below
        // describe the overlay as it was when the button went down. The two time tests also give
        // way to the playlist lying over them.
        const bool on_text = PanelShown(text) && IsPointInControl(text.scene.get(), "PanelOSDText", x, y);
        const bool over_list = OverPlaylist(context, x, y);
        const bool on_time = !over_list && PanelShown(time) && IsPointInControl(time_scene, "PanelOSDTime", x, y);
        const bool on_text_colour =
            PanelShown(text_colour) && IsPointInControl(text_colour.scene.get(), "PanelOSDTextColor", x, y);
        bool time_colour_shown = false;
        // The time colour panel belongs to the OSD time scene instead of a layer of its own, so
        // its node's visibility is asked for separately.
        const bool on_time_colour = time_scene != nullptr &&
                                    bridge::get_node_visible(time_scene, "PanelOSDTimeColor", &time_colour_shown) &&
                                    time_colour_shown && !over_list &&
                                    IsPointInControl(time_scene, "PanelOSDTimeColor", x, y);

        const SidePanel open = context->open_side_panel;
        ui::fmx::Scene* side_scene = nullptr;
        bool side_shown = false;
        if (IsSidePanel(open)) {
            OverlayLayer& side = SideLayer(context, open);
            side_shown = PanelShown(side);
            side_scene = side.scene.get();
        }
        const bool outside = IsOutsideSidePanel(open, side_shown, side_scene, x, y);
        const bool list_shown = PanelShown(list);
        // With no side panel, list or settings strip open there is nothing to dismiss, and the
        // press goes straight on.
        if (side_shown || list_shown || context->osd_text_setup_open != 0 || context->osd_time_setup_open != 0) {
            const bool on_overlay = (side_shown && !outside) || on_text || on_time || on_text_colour ||
                                    on_time_colour || AnyOverlayLayerTakes(context, x, y);
            // A press off every overlay part closes all that is open and is used up by doing so.
            // Returning true here keeps it from also reaching a layer or counting as a press on
            // the video.
            if (IsOutsideListPanel(true, on_overlay, list_shown ? list.scene.get() : nullptr, x, y)) {
                if (context->osd_text_setup_open != 0) SetOsdTextSetupOpen(context, false);
                if (context->osd_time_setup_open != 0) SetOsdTimeSetupOpen(context, false);
                if (list_shown) ShowSidePanel(context, SidePanel::Playlist, false);
                // The field is read again because hiding the playlist just above may already have
                // set it to None.
                if (outside && context->open_side_panel != SidePanel::None)
                    ShowSidePanel(context, context->open_side_panel, false);
                return true;
            }
        }
        // A press on a colour panel belongs to its controls: it neither switches between the two
        // settings strips nor starts a drag. Elsewhere the time is tested before the text, so
        // where they overlap only the time is picked, and the other's strip is closed.
        if (!on_text_colour && !on_time_colour) {
            if (on_time) {
                if (context->osd_text_setup_open != 0) SetOsdTextSetupOpen(context, false);
                if (time_scene != nullptr) {
                    context->osd_time_setup_open = 1;
                    context->osd_time_hovered = 0;
                    ShowOsdTimePanel(context, true, 1.0f);
                }
                BeginOsdTimeDrag(context, x, y);
            } else if (on_text) {
                if (context->osd_time_setup_open != 0) SetOsdTimeSetupOpen(context, false);
                SetOsdTextSetupOpen(context, true);
                BeginOsdTextDrag(context, x, y);
            }
        }
        on_osd = on_text || on_time;
        // The layers get the press even when an OSD drag has just begun, so buttons within an OSD
        // panel still work.
        PassOverLayers(context, Pointer::Down, false, x, y, &pass);
    }
    HandleOverlayClick(context, FirstOverlayEvent(pass.events));
    UpdateSeekHint(context, pass.seek_drag, x, y);
    if (pass.taken) RevealPanels(context, pass.top_hit, pass.bottom_hit);
    // A press that started an OSD drag never moves the window.
    return pass.taken || on_osd;
}

// Finishes what the press began. A release that ends a resize goes no further, since the layers
// never saw that press either.
void HandleOverlayButtonUp(render_context* context, int32_t ix, int32_t iy) {
    if (context == nullptr) return;
    const float x = static_cast<float>(ix);
    const float y = static_cast<float>(iy);
    bool ended = false;
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        ended = EndPlaylistResize(context);
    }
    if (ended) {
        // Saving and refreshing wait until the lock is released. The save comes after
        // EndPlaylistResize because that call puts the new ratios into the settings.
        ReleaseCapture();
        SavePlayerSettings(context);
        RefreshPlaylistPanel(context);
        return;
    }
    LayerPass pass;
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        // Both drags end on every release, wherever the pointer is, so a text cannot stay attached
        // to the mouse.
        context->osd_text_dragging = 0;
        context->osd_time_dragging = 0;
        PassOverLayers(context, Pointer::Up, false, x, y, &pass);
    }
    // The remapping takes overlay_lock shared, so it has to run after the exclusive block has
    // ended.
    HandleOverlayClick(context, RemapOverlappedStep(context, FirstOverlayEvent(pass.events), x, y));
    UpdateSeekHint(context, pass.seek_drag, x, y);
}

// Once the pointer has left, no further move would clear hover looks, so every layer with a scene
// and a panel is told, including hidden ones. Each is marked dirty so the change gets drawn.
void HandleOverlayMouseLeave(render_context* context) {
    if (context == nullptr) return;
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        EndOsdTextHover(context);
        EndOsdTimeHover(context);
        UpdateSpeedPanel(context, false);
        for (OverlayLayerId id : kOverlayHitOrder) {
            OverlayLayer& layer = Layer(context, id);
            if (!layer.scene || layer.panel == nullptr) continue;
            bridge::mouse_leave(layer.scene.get());
            layer.panel->dirty = 1;
        }
        UpdatePanelAutoHide(context);
    }
    HideSeekHint(context);
}
