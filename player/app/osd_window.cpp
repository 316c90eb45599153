/*
 * Puts the on-screen display into the main window by changing the overlay layers of a
 * render_context. Each layer points to a panel and the panel to an FMX scene; layer and panel both
 * carry a visible flag, and the panel's dirty flag asks for new pixels. OSD text is measured and
 * laid out here, while decisions about hiding, sliding and cursors go to player_core, which reads
 * and changes the window through a WindowsOsdHost made for the call. Panel flags and text are
 * shared under overlay_lock, an SRW lock that one thread must not take twice.
 */
#include "player/app/osd_window.h"

#include "player/media/playlist_panel_view.h"
#include "player/platform/localized_text.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;
using player_core::OverlayWindowFunctions;

namespace bridge = player_windows::fmx_bridge;
using player_core::OsdHitLayer;
using player_core::OsdPanelId;

namespace {

constexpr size_t Index(OverlayLayerId id) { return static_cast<size_t>(id); }

// Does not check the context; callers must have ruled out null.
OverlayLayer& LayerOf(render_context* context, OverlayLayerId id) { return context->overlay_layers[Index(id)]; }

OverlayPanel* PanelOf(render_context* context, OverlayLayerId id) { return LayerOf(context, id).panel; }

ui::fmx::Scene* SceneOf(render_context* context, OverlayLayerId id) {
    OverlayPanel* panel = PanelOf(context, id);
    return panel ? panel->scene : nullptr;
}

// Reads the panel's own flag, not the layer's; a layer without a panel counts as hidden.
bool PanelVisible(render_context* context, OverlayLayerId id) {
    const OverlayPanel* panel = PanelOf(context, id);
    return panel && panel->visible;
}

// For a value outside the three panels it returns false and leaves *id as it was.
bool LayerOfPanel(OsdPanelId panel, OverlayLayerId* id) {
    switch (panel) {
    case OsdPanelId::TopMenu: *id = OverlayLayerId::TopMenu; return true;
    case OsdPanelId::BottomMenu: *id = OverlayLayerId::BottomMenu; return true;
    case OsdPanelId::SpeedSize: *id = OverlayLayerId::SpeedSize; return true;
    }
    return false;
}

// The table is indexed by the value of OsdHitLayer, so its order must follow the enumerators. An
// entry left out would compile and silently become the layer with value 0.
bool LayerOfHit(OsdHitLayer layer, OverlayLayerId* id) {
    static constexpr OverlayLayerId kLayers[player_core::kOsdHitLayerCount] = {
        OverlayLayerId::SubtitlesFound, OverlayLayerId::VoiceoverFound, OverlayLayerId::ColorControl,
        OverlayLayerId::VolumeSlider,   OverlayLayerId::OsdText,        OverlayLayerId::OsdTextColor,
        OverlayLayerId::OsdTime,        OverlayLayerId::SpeedSize,      OverlayLayerId::TopMenu,
        OverlayLayerId::BottomMenu,
    };
    const auto index = static_cast<int32_t>(layer);
    if (index < 0 || index >= player_core::kOsdHitLayerCount) return false;
    *id = kLayers[index];
    return true;
}

// Takes the panel and its layer out of view; the panel is drawn once more
// as hidden.
void HideOsdTextPanel(render_context* context) {
    if (OverlayPanel* panel = PanelOf(context, OverlayLayerId::OsdText)) {
        panel->visible = 0;
        panel->dirty = 1;
        if (panel->scene) bridge::set_node_visible(panel->scene, "PanelOSDText", false);
    }
    LayerOf(context, OverlayLayerId::OsdText).visible = 0;
}

float SlideOffset(render_context* context, OsdPanelId panel) {
    return context ? context->panel_slides[static_cast<int>(panel)].offset : 0.0f;
}

}  // namespace

// --- WindowsOsdHost

OverlayPanel* WindowsOsdHost::PanelOf(OsdPanelId panel) const {
    OverlayLayerId id{};
    if (!context_ || !LayerOfPanel(panel, &id)) return nullptr;
    // The leading :: picks the file's helper; the plain name would find this member function
    // instead.
    return ::PanelOf(context_, id);
}

uint64_t WindowsOsdHost::NowMs() { return GetTickCount64(); }

bool WindowsOsdHost::HasPanel(OsdPanelId panel) {
    const OverlayPanel* p = PanelOf(panel);
    return p && p->scene;
}

// Gives the rectangle the panel was last drawn into and works without a scene, unlike
// GetPanelContentBounds, which asks the scene.
bool WindowsOsdHost::GetPanelRect(OsdPanelId panel, float out[4]) {
    const OverlayPanel* p = PanelOf(panel);
    if (!p || !out) return false;
    out[0] = static_cast<float>(p->drawn_rect.left);
    out[1] = static_cast<float>(p->drawn_rect.top);
    out[2] = static_cast<float>(p->drawn_rect.right);
    out[3] = static_cast<float>(p->drawn_rect.bottom);
    return true;
}

bool WindowsOsdHost::GetPanelContentBounds(OsdPanelId panel, float out[4]) {
    const OverlayPanel* p = PanelOf(panel);
    if (!p || !p->scene || !out) return false;
    return bridge::get_scene_bounds(p->scene, &out[0], &out[1], &out[2], &out[3]);
}

// Needs the layer's name as well as its scene, since the bounds are those of the node with that
// name.
bool WindowsOsdHost::GetSpeedPanelRect(float out[4]) {
    if (!context_ || !out) return false;
    const OverlayLayer& layer = LayerOf(context_, OverlayLayerId::SpeedSize);
    ui::fmx::Scene* scene = SceneOf(context_, OverlayLayerId::SpeedSize);
    if (!scene || !layer.name || !*layer.name) return false;
    return bridge::get_node_bounds(scene, layer.name, &out[0], &out[1], &out[2], &out[3]);
}

bool WindowsOsdHost::IsPlaybackIdle() {
    if (!context_ || !context_->media_player) return true;
    return !vlc_lib::IsPlaying(context_->media_player);
}

bool WindowsOsdHost::IsColorPanelOpen() {
    return context_ && PanelVisible(context_, OverlayLayerId::ColorControl);
}

bool WindowsOsdHost::IsVolumePanelOpen() {
    return context_ && PanelVisible(context_, OverlayLayerId::VolumeSlider);
}

bool WindowsOsdHost::IsPanelShown(OsdPanelId panel) {
    const OverlayPanel* p = PanelOf(panel);
    return p && p->visible;
}

// Sets the panel's and the layer's flag together. The menus go away through these flags alone,
// while the speed panel also has its root node switched in the scene, so it needs new pixels in
// both directions.
void WindowsOsdHost::SetPanelShown(OsdPanelId panel, bool shown) {
    OverlayPanel* p = PanelOf(panel);
    if (!p) return;
    const uint8_t value = shown ? 1 : 0;
    if (panel == OsdPanelId::SpeedSize) {
        OverlayLayer& layer = LayerOf(context_, OverlayLayerId::SpeedSize);
        // Both flags are compared, so a panel and layer that disagree are brought back in line and
        // redrawn.
        const bool changed = p->visible != value || layer.visible != value;
        p->visible = value;
        layer.visible = value;
        if (changed) {
            if (p->scene && layer.name && *layer.name) bridge::set_node_visible(p->scene, layer.name, shown);
            p->dirty = 1;
        }
        return;
    }
    if (p->visible != value) {
        p->visible = value;
        if (shown) p->dirty = 1;  // a menu going away needs no new pixels
    }
    OverlayLayerId id{};
    // Cannot fail here: PanelOf above has already mapped the same panel.
    LayerOfPanel(panel, &id);
    LayerOf(context_, id).visible = value;
}

bool WindowsOsdHost::HitTestLayer(OsdHitLayer layer, float x, float y) {
    OverlayLayerId id{};
    if (!context_ || !LayerOfHit(layer, &id)) return false;
    if (layer == OsdHitLayer::OsdTime) {
        // The clock never takes input meant for the list under it.
        const OverlayPanel* list = ::PanelOf(context_, OverlayLayerId::Playlist);
        if (list && player_core::IsInPlaylistPanel(list->scene, list->visible != 0, x, y)) return false;
    }
    return OverlayPanelHitTest(::PanelOf(context_, id), x, y);
}

// Looks only at the scene, not at the visible flag, so a hidden panel still reports a cursor;
// HitTestLayer is the call that rules hidden panels out.
int32_t WindowsOsdHost::CursorAt(OsdHitLayer layer, float x, float y) {
    OverlayLayerId id{};
    if (!context_ || !LayerOfHit(layer, &id)) return player_core::kOsdCursorArrow;
    ui::fmx::Scene* scene = SceneOf(context_, id);
    if (!scene) return player_core::kOsdCursorArrow;
    const HCURSOR cursor = bridge::cursor_at(scene, x, y);
    if (!cursor) return player_core::kOsdCursorArrow;
    // Comparing handles works because the predefined system cursors are shared, one handle for
    // each. A cursor not listed here is reported as the arrow.
    if (cursor == bridge::system_cursor(IDC_IBEAM)) return player_core::kOsdCursorIBeam;
    if (cursor == bridge::system_cursor(IDC_SIZEWE)) return player_core::kOsdCursorSizeWestEast;
    if (cursor == bridge::system_cursor(IDC_SIZEALL)) return player_core::kOsdCursorSizeAll;
    if (cursor == bridge::system_cursor(IDC_HAND)) return player_core::kOsdCursorHand;
    return player_core::kOsdCursorArrow;
}

// --- OSD text

void ShowOsdText(render_context* context, const wchar_t* text, unsigned duration_ms) {
    if (!context || !text || !*text) return;
    ExclusiveSrwLock lock(&context->overlay_lock);
    // Tested under the lock, and before the notice is touched, so a dropped text leaves the
    // buffering notice, the old text and its deadline as they were.
    if (context->osd_text_setup_open || context->osd_text_hovered) return;
    // The notice uses this same panel, and UpdateBufferingNotice hides the panel when told to end
    // it, so the notice has to give way before the new text takes over.
    context->buffering_notice.Suppress();
    SetOsdText(context, text, duration_ms);
}

// Takes no lock, which lets ShowOsdText and UpdateBufferingNotice call it while holding
// overlay_lock. Null text is treated as empty. Without a scene the layout is skipped, but text,
// deadline and layer flag are still set.
void SetOsdText(render_context* context, const wchar_t* text, unsigned duration_ms) {
    if (!context) return;
    if (!text) text = L"";
    OverlayPanel* panel = PanelOf(context, OverlayLayerId::OsdText);
    ui::fmx::Scene* scene = panel ? panel->scene : nullptr;
    if (scene) {
        // The layer's scale counts in full screen only and never below 0.1; in a window s is 1
        // whatever the layer says.
        const float s = context->full_screen ? std::max(LayerOf(context, OverlayLayerId::OsdText).scale, 0.1f) : 1.0f;
        bridge::set_node_text(scene, "OSDText", text);
        bridge::set_node_size(scene, "PanelOSDTextSet", 0.0f, 54.0f * s);

        // The widest a text with line breaks may get: 82% of the client width less the bubble's
        // side margins, but at least 120 s. A client 1000 wide gives 820 - 24 = 796 at s = 1 and
        // 820 - 48 = 772 at s = 2; one 150 wide gives 99, raised to 120.
        const float wrap = std::max(120.0f * s, 0.82f * static_cast<float>(context->client_width.load()) - 24.0f * s);
        const bool multi_line = std::wcspbrk(text, L"\r\n") != nullptr;
        float text_width = 0, text_height = 0;
        bool measured = false;
        if (multi_line && wrap > 0) {
            float left = 0, top = 0, right = 0, bottom = 0;
            if (bridge::get_node_bounds(scene, "OSDText", &left, &top, &right, &bottom)) {
                const float old_width = std::max(right - left, 1.0f);
                const float old_height = std::max(bottom - top, 1.0f);
                // The node is widened to the wrap width only for measuring, since the measurement
                // wraps at the node's own width. The old size is put back right after, so a failed
                // measurement leaves the layout unchanged.
                bridge::set_node_size(scene, "OSDText", wrap, old_height);
                measured = bridge::measure_node_text_wrapped(scene, "OSDText", &text_width, &text_height);
                bridge::set_node_size(scene, "OSDText", old_width, old_height);
                text_width = std::min(text_width, wrap);
            }
        } else {
            measured = bridge::measure_node_text_wrapped(scene, "OSDText", &text_width, &text_height);
        }
        if (measured) {
            // The bubble is the text plus margins of 24 s across and 22 s down, rounded up to
            // whole pixels. At s = 1 a text of 100.3 x 18.5 gives 125 x 41, and one 5 wide gives
            // 29, raised to 36.
            bridge::set_node_size(scene, "PanelOSDText", std::max(36.0f * s, std::ceil(24.0f * s + text_width)),
                                  std::max(20.0f * s, std::ceil(22.0f * s + text_height)));
            // At least one pixel each way, so an empty text does not leave a node without size.
            bridge::set_node_size(scene, "OSDText", std::max(text_width, 1.0f), std::max(text_height, 1.0f));
        }
        // Has to follow the resizing: a bubble that fitted with the last text may now stick out of
        // the client area.
        KeepControlInClient(context, scene, "PanelOSDText");
        bridge::set_node_visible(scene, "PanelOSDText", true);
        bridge::set_node_visible(scene, "PanelOSDTextSet", false);
        bridge::set_node_opacity(scene, "PanelOSDText", 1.0f);
        bridge::set_node_visible(scene, "OSDVolume", false);
        bridge::set_node_visible(scene, "OSDVolumeV", false);
    }
    context->osd_text = text;
    // In GetTickCount64 milliseconds, added in 64 bits so the sum does not wrap. A duration of 0
    // stores the current tick, not 0.
    context->osd_text_until = GetTickCount64() + duration_ms;
    if (panel) {
        panel->visible = 1;
        panel->dirty = 1;
    }
    LayerOf(context, OverlayLayerId::OsdText).visible = 1;
}

// Update turns the time, the buffering flag and the permission into a step: 1 shows the notice, 2
// takes it away, and other results change nothing.
void UpdateBufferingNotice(render_context* context, bool buffering) {
    if (!context) return;
    const uint64_t now = GetTickCount64();
    ExclusiveSrwLock lock(&context->overlay_lock);
    bool allowed = true;
    if (context->osd_text_hovered || context->osd_text_setup_open) {
        allowed = false;
    } else if (PanelVisible(context, OverlayLayerId::OsdText)) {
        allowed = now >= context->osd_text_until;  // a text still within its time delays the notice
    }
    switch (context->buffering_notice.Update(now, buffering, allowed)) {
    case 1:
        SetOsdText(context, player::settings::LocalizedText(&context->settings, "Buffering", L"Czekam na dane\u2026"),
                   0);
        // Replaces the tick that SetOsdText stored. With 0 the test against osd_text_until above
        // passes on later ticks, so the notice on screen does not hold itself back.
        context->osd_text_until = 0;  // stays until buffering ends
        break;
    case 2:
        HideOsdTextPanel(context);
        break;
    default:
        break;
    }
}

void KeepControlInClient(render_context* context, ui::fmx::Scene* scene, const char* control) {
    if (!context || !scene || !control || !*control || !context->main_hwnd) return;
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!bridge::get_node_bounds(scene, control, &left, &top, &right, &bottom)) return;
    const float w = std::max(right - left, 0.0f);
    const float h = std::max(bottom - top, 0.0f);
    const float client_width = static_cast<float>(context->client_width.load());
    const float client_height = static_cast<float>(context->client_height.load());
    // The inner max covers a control larger than the client: 1200 in 1000 gives a limit of 0
    // instead of -200, so its left edge stays in view. A control 200 wide at 900 goes to 800, and
    // a negative position goes to 0.
    const float x = std::max(0.0f, std::min(left, std::max(0.0f, client_width - w)));
    const float y = std::max(0.0f, std::min(top, std::max(0.0f, client_height - h)));
    // Differences up to half a pixel are ignored, so rounding does not make the control jump. If
    // one axis is off by more, both are set.
    if (std::fabs(x - left) > 0.5f || std::fabs(y - top) > 0.5f) bridge::set_node_pixel_position(scene, control, x, y);
}

// --- Panels

void UpdateResponsiveButtons(render_context* context, unsigned width) {
    if (!context) return;
    if (ui::fmx::Scene* bottom = SceneOf(context, OverlayLayerId::BottomMenu)) {
        // The limit itself still hides: 464 hides the four buttons, 465 shows them.
        const bool wide = width > 464;
        for (const char* name : {"BtBack", "btNext", "BtStep", "BtRepeat"}) bridge::set_node_visible(bottom, name, wide);
    }
    if (ui::fmx::Scene* top = SceneOf(context, OverlayLayerId::TopMenu)) {
        bridge::set_node_visible(top, "PanelSearchMovie", width > 390);
    }
}

void RevealPanels(render_context* context, bool top, bool bottom) {
    if (!context) return;
    player_core::RevealPanelsUntil(*context, top, bottom, GetTickCount64());
}

// Decides under the shared lock, then acts after releasing it. SendMessageW runs the window
// procedure before it returns, and a handler that takes overlay_lock exclusively would otherwise
// wait for this very thread.
void UpdateCursorAutoHide(render_context* context) {
    if (!context) return;
    bool hide = false;
    {
        SharedSrwLock lock(&context->overlay_lock);
        // An open playlist, a mouse capture or another window in front keeps the cursor shown.
        // GetCapture sees only captures of the calling thread, so this belongs on the window's
        // thread.
        if (!PanelVisible(context, OverlayLayerId::Playlist) && !GetCapture() &&
            GetForegroundWindow() == context->main_hwnd) {
            WindowsOsdHost host(context);
            hide = player_core::ShouldHideCursor(*context, host, context->full_screen != 0);
        }
    }
    if (hide == (context->cursor_hidden != 0)) return;
    POINT point{};
    if (!GetCursorPos(&point)) {
        context->cursor_hidden = 0;
        return;
    }
    // With another window under the pointer the cursor is not ours to hide, so the state goes back
    // to shown.
    if (context->main_hwnd && WindowFromPoint(point) == context->main_hwnd) {
        context->cursor_hidden = hide ? 1 : 0;
        // Windows sends WM_SETCURSOR when the mouse moves, and a resting pointer sends none, so
        // the message is sent by hand. The flag is set first so that a handler reading it sees the
        // new state.
        SendMessageW(context->main_hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(context->main_hwnd.load()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    } else {
        context->cursor_hidden = 0;
    }
}

void UpdatePanelAutoHide(render_context* context) {
    if (!context) return;
    WindowsOsdHost host(context);
    player_core::UpdatePanelVisibility(*context, host);
}

void UpdateSpeedPanel(render_context* context, bool force) {
    if (!context) return;
    WindowsOsdHost host(context);
    player_core::UpdateSpeedPanel(*context, host, force);
}

void AnimateTopPanel(render_context* context) {
    if (!context) return;
    ExclusiveSrwLock lock(&context->overlay_lock);
    WindowsOsdHost host(context);
    player_core::AnimatePanelSlide(*context, host, OsdPanelId::TopMenu);
}

void AnimateBottomPanel(render_context* context) {
    if (!context) return;
    ExclusiveSrwLock lock(&context->overlay_lock);
    WindowsOsdHost host(context);
    player_core::AnimatePanelSlide(*context, host, OsdPanelId::BottomMenu);
}

void AnimateSpeedPanel(render_context* context) {
    if (!context) return;
    ExclusiveSrwLock lock(&context->overlay_lock);
    WindowsOsdHost host(context);
    // Comes before the slide step, so that the step works with this frame's decision rather than
    // the last one's.
    player_core::UpdateSpeedPanel(*context, host, context->speed_panel_forced != 0);
    player_core::AnimatePanelSlide(*context, host, OsdPanelId::SpeedSize);
}

// Clamped so the menu can only be moved up: -25 stays -25, while 5 becomes 0.
float TopPanelSlideOffset(render_context* context) { return std::min(SlideOffset(context, OsdPanelId::TopMenu), 0.0f); }

float BottomPanelSlideOffset(render_context* context) {
    return std::max(SlideOffset(context, OsdPanelId::BottomMenu), 0.0f);
}

float SpeedPanelSlideOffset(render_context* context) {
    return std::max(SlideOffset(context, OsdPanelId::SpeedSize), 0.0f);
}

HCURSOR OverlayCursorAt(render_context* context, float x, float y) {
    // The IDC_ values are resource numbers in pointer form, not strings; they may be passed on but
    // not read.
    const wchar_t* cursor = IDC_ARROW;
    if (context) {
        WindowsOsdHost host(context);
        switch (player_core::HitTestOverlay(*context, host, x, y)) {
        case player_core::kOsdCursorIBeam: cursor = IDC_IBEAM; break;
        case player_core::kOsdCursorSizeWestEast: cursor = IDC_SIZEWE; break;
        case player_core::kOsdCursorSizeAll: cursor = IDC_SIZEALL; break;
        case player_core::kOsdCursorHand: cursor = IDC_HAND; break;
        default: break;
        }
    }
    return bridge::system_cursor(cursor);
}

// The checks run left to right, so the bridge is not called for a null, hidden or sceneless panel.
bool OverlayPanelHitTest(const OverlayPanel* panel, float x, float y) {
    return panel && panel->visible && panel->scene && bridge::hit_test(panel->scene, x, y);
}

// Filled by position. The three animations share one signature and so do the three offsets, so
// entries in the wrong order would still compile.
const OverlayWindowFunctions kOsdWindowFunctions = {
    UpdateResponsiveButtons, AnimateTopPanel,        AnimateBottomPanel,    AnimateSpeedPanel,
    TopPanelSlideOffset,     BottomPanelSlideOffset, SpeedPanelSlideOffset,
};
