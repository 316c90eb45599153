// The OSD text and OSD time panels under the mouse: hover, drag, the
// settings strip and the wheel's font size. Callers hold overlay_lock
// exclusively, except for the two wheel operations.

#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/media/playlist_panel_view.h"
#include "player/platform/localized_text.h"
#include "player/platform/srw_lock_guard.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <algorithm>
#include <cmath>

using player::platform::ExclusiveSrwLock;

namespace bridge = player_windows::fmx_bridge;

namespace {

// The enum value is the array index. The result is a reference, so changes made through it land in
// the context itself.
OverlayLayer& Layer(render_context* context, OverlayLayerId id) {
    return context->overlay_layers[static_cast<size_t>(id)];
}

// The layer keeps ownership. The pointer is null while the layer has no scene, which the entry
// points below treat as nothing to do.
ui::fmx::Scene* SceneOf(render_context* context, OverlayLayerId id) { return Layer(context, id).scene.get(); }

// The layer's full-screen factor.
float FullScreenFactor(render_context* context, OverlayLayerId id) {
    // In full screen the floor of 0.1 keeps a zero or tiny scale from collapsing the panel sizes
    // multiplied by this factor; a windowed player uses exactly 1.
    return context->full_screen != 0 ? std::max(Layer(context, id).scale, 0.1f) : 1.0f;
}

const wchar_t* SettingsLabel(render_context* context) {
    return player::settings::LocalizedText(&context->settings, "OsdSetting", L"Ustawienia OSD");
}

// Ends the hover of one panel: the panel and its layer hidden.
void EndHover(render_context* context, OverlayLayerId id, const char* panel, uint8_t* hovered, uint8_t* dragging) {
    *hovered = 0;
    *dragging = 0;
    // The flags above are cleared even without a scene, so a drag in progress ends together with
    // the hover.
    if (ui::fmx::Scene* scene = SceneOf(context, id)) bridge::set_node_visible(scene, panel, false);
    SetOverlayLayerVisible(context, id, false);
}

// Starts a drag when the press lies on the panel but not on its settings strip, and remembers
// where inside the panel it was grabbed. With the panel's left edge at 100 and a press at 130,
// grab_x is 30. On a false return the flag and both offsets keep their earlier values.
bool BeginDrag(ui::fmx::Scene* scene, const char* panel, const char* strip, float x, float y, uint8_t* dragging,
               int32_t* grab_x, int32_t* grab_y) {
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!IsPointInControl(scene, panel, x, y) || IsPointInControl(scene, strip, x, y) ||
        !bridge::get_node_bounds(scene, panel, &left, &top, &right, &bottom))
        return false;
    *dragging = 1;
    *grab_x = static_cast<int32_t>(std::lround(x - left));
    *grab_y = static_cast<int32_t>(std::lround(y - top));
    return true;
}

// Moves the panel so that the grabbed point stays under the pointer, within the client area. The
// size comes from the current bounds, so a panel resized during the drag is still limited
// correctly.
void DragStep(render_context* context, OverlayLayerId id, const char* panel, float x, float y, int32_t grab_x,
              int32_t grab_y) {
    ui::fmx::Scene* scene = SceneOf(context, id);
    float left = 0, top = 0, right = 0, bottom = 0;
    if (scene == nullptr || !bridge::get_node_bounds(scene, panel, &left, &top, &right, &bottom)) return;
    const float w = std::max(right - left, 0.0f);
    const float h = std::max(bottom - top, 0.0f);
    const float client_width = static_cast<float>(context->client_width.load());
    const float client_height = static_cast<float>(context->client_height.load());
    // With a client 800 wide, a panel 200 wide and a grab of 30, a pointer at 790 asks for 760 and
    // gets 600, while a pointer at 10 asks for -20 and gets 0. The outer max wins when the panel
    // is wider than the client, pinning it to the left edge.
    const float to_x = std::max(std::min(client_width - w, x - static_cast<float>(grab_x)), 0.0f);
    const float to_y = std::max(std::min(client_height - h, y - static_cast<float>(grab_y)), 0.0f);
    bridge::set_node_pixel_position(scene, panel, to_x, to_y);
    if (OverlayPanel* overlay = Layer(context, id).panel) overlay->dirty = 1;
}

// New font size of a wheel step; false when the size cannot be read.
bool StepFontSize(ui::fmx::Scene* scene, const char* text, int delta) {
    float size = 0;
    if (!bridge::get_node_font_size(scene, text, &size)) return false;
    // Each wheel step is worth 2 units: size 20 with a delta of -240 becomes 16. At 95, one step
    // up gives 97, clamped to 96; reaching a limit still counts as success.
    bridge::set_node_font_size(scene, text, std::clamp(size + 2.0f * static_cast<float>(OsdWheelStep(delta)), 10.0f, 96.0f));
    return true;
}

}  // namespace

// Turns a wheel delta into whole steps. A fine-grained delta below one notch of 120 still counts
// as a full step, so 30 gives 1 and -30 gives -1. Larger deltas are cut towards zero, so -300
// gives -2 and the remainder is not carried over.
int32_t OsdWheelStep(int delta) {
    if (delta == 0) return 0;
    if (delta > -120 && delta < 120) return delta < 0 ? -1 : 1;
    return delta / 120;
}

// While the pointer is over the panel, shows it faintly with the settings label in place of its
// text. Does nothing while the settings are open or the buffering notice is in state 2, so neither
// display is overwritten by a passing mouse.
void OsdTextHoverStep(render_context* context, float x, float y) {
    if (context == nullptr) return;
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdText);
    if (scene == nullptr || context->osd_text_setup_open != 0 || context->buffering_notice.state == 2) return;
    if (IsPointInControl(scene, "PanelOSDText", x, y)) {
        const float c = FullScreenFactor(context, OverlayLayerId::OsdText);
        context->osd_text_until = 0;
        context->osd_text_hovered = 1;
        bridge::set_node_text(scene, "OSDText", SettingsLabel(context));
        bridge::set_node_size(scene, "PanelOSDTextSet", 0, 54 * c);
        // The layout measures OSDText, so it has to follow the new label; otherwise the panel
        // would keep the size of the previous text.
        LayoutOsdTextPanel(context);
        bridge::set_node_visible(scene, "PanelOSDText", true);
        bridge::set_node_visible(scene, "PanelOSDTextSet", false);
        bridge::set_node_visible(scene, "OSDVolume", false);
        bridge::set_node_opacity(scene, "PanelOSDText", 0.3f);
        SetOverlayLayerVisible(context, OverlayLayerId::OsdText, true);
    } else if (context->osd_text_hovered != 0) {
        // Reached only if a hover was begun, so a text shown for another reason is not hidden just
        // because the mouse is elsewhere.
        EndHover(context, OverlayLayerId::OsdText, "PanelOSDText", &context->osd_text_hovered,
                 &context->osd_text_dragging);
    }
}

void OsdTimeHoverStep(render_context* context, float x, float y) {
    if (context == nullptr) return;
    OverlayLayer& layer = Layer(context, OverlayLayerId::OsdTime);
    ui::fmx::Scene* scene = layer.scene.get();
    // With a mode above 0 the panel stays on screen without a hover, as closing the settings
    // shows, so hovering must neither dim nor hide it.
    if (scene == nullptr || context->osd_time_setup_open != 0 || context->osd_time_mode > 0) return;
    // A hidden panel is laid out first, because the hit test below needs its current place.
    if (layer.panel == nullptr || layer.panel->visible == 0) LayoutOverlayLayer(context, OverlayLayerId::OsdTime);
    const OverlayLayer& list = Layer(context, OverlayLayerId::Playlist);
    // The playlist takes precedence where the two overlap: a pointer over the list counts as
    // having left the time panel and ends its hover.
    const bool over_list = list.panel != nullptr &&
                           player_core::IsInPlaylistPanel(list.scene.get(), list.panel->visible != 0, x, y);
    if (!over_list && IsPointInControl(scene, "PanelOSDTime", x, y)) {
        context->osd_time_hovered = 1;
        ShowOsdTimePanel(context, false, 0.3f);
    } else if (context->osd_time_hovered != 0) {
        EndHover(context, OverlayLayerId::OsdTime, "PanelOSDTime", &context->osd_time_hovered,
                 &context->osd_time_dragging);
    }
}

// Hides the panel only if a hover is what showed it. Opening the settings clears the hover flag,
// so this call leaves an open settings panel alone.
void EndOsdTextHover(render_context* context) {
    if (context == nullptr || SceneOf(context, OverlayLayerId::OsdText) == nullptr || context->osd_text_hovered == 0)
        return;
    EndHover(context, OverlayLayerId::OsdText, "PanelOSDText", &context->osd_text_hovered, &context->osd_text_dragging);
}

void EndOsdTimeHover(render_context* context) {
    if (context == nullptr || SceneOf(context, OverlayLayerId::OsdTime) == nullptr || context->osd_time_hovered == 0)
        return;
    EndHover(context, OverlayLayerId::OsdTime, "PanelOSDTime", &context->osd_time_hovered, &context->osd_time_dragging);
}

// Does not look at the hover or settings state; only the position of the press decides.
void BeginOsdTextDrag(render_context* context, float x, float y) {
    if (context == nullptr) return;
    BeginDrag(SceneOf(context, OverlayLayerId::OsdText), "PanelOSDText", "PanelOSDTextSet", x, y,
              &context->osd_text_dragging, &context->osd_text_grab_x, &context->osd_text_grab_y);
}

void BeginOsdTimeDrag(render_context* context, float x, float y) {
    if (context == nullptr) return;
    BeginDrag(SceneOf(context, OverlayLayerId::OsdTime), "PanelOSDTime", "PanelOSDTimeSet", x, y,
              &context->osd_time_dragging, &context->osd_time_grab_x, &context->osd_time_grab_y);
}

// Does nothing until BeginOsdTextDrag has set the flag. EndHover and closing the settings both
// clear it.
void DragOsdTextStep(render_context* context, float x, float y) {
    if (context == nullptr || context->osd_text_dragging == 0) return;
    DragStep(context, OverlayLayerId::OsdText, "PanelOSDText", x, y, context->osd_text_grab_x, context->osd_text_grab_y);
}

void DragOsdTimeStep(render_context* context, float x, float y) {
    if (context == nullptr || context->osd_time_dragging == 0) return;
    DragStep(context, OverlayLayerId::OsdTime, "PanelOSDTime", x, y, context->osd_time_grab_x, context->osd_time_grab_y);
}

// Switches the text panel between its settings form, with the strip at full opacity, and hidden.
// Both directions run the same steps, so closing also puts the label and the strip's size back to
// a known state for the next hover.
void SetOsdTextSetupOpen(render_context* context, bool open) {
    if (context == nullptr) return;
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdText);
    if (scene == nullptr) return;
    if (!open && Layer(context, OverlayLayerId::OsdTextColor).scene)
        SetOverlayLayerVisible(context, OverlayLayerId::OsdTextColor, false);
    context->buffering_notice.Suppress();
    // Must be set before LayoutOsdTextPanel, which reads it to decide whether the strip adds to
    // the width.
    context->osd_text_setup_open = open ? 1 : 0;
    // A leftover hover flag would let EndOsdTextHover hide the panel while its settings are open.
    context->osd_text_hovered = 0;
    if (!open) context->osd_text_dragging = 0;
    const float c = FullScreenFactor(context, OverlayLayerId::OsdText);
    context->osd_text_until = 0;
    bridge::set_node_text(scene, "OSDText", SettingsLabel(context));
    // At a factor of 2 the open strip is 58 x 108; closed, it has no width but keeps its height.
    bridge::set_node_size(scene, "PanelOSDTextSet", open ? 29 * c : 0, 54 * c);
    LayoutOsdTextPanel(context);
    bridge::set_node_visible(scene, "PanelOSDText", open);
    bridge::set_node_visible(scene, "PanelOSDTextSet", open);
    bridge::set_node_visible(scene, "OSDVolume", false);
    // Undoes the 0.3 that a hover leaves on the panel.
    bridge::set_node_opacity(scene, "PanelOSDText", 1.0f);
    SetOverlayLayerVisible(context, OverlayLayerId::OsdText, open);
}

// Closing has two outcomes, chosen by osd_time_mode: above 0 the panel stays on screen at full
// opacity, otherwise it is hidden along with its layer. A drag ends only on closing.
void SetOsdTimeSetupOpen(render_context* context, bool open) {
    if (context == nullptr) return;
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdTime);
    if (scene == nullptr) return;
    context->osd_time_hovered = 0;
    context->osd_time_setup_open = open ? 1 : 0;
    if (open) {
        ShowOsdTimePanel(context, true, 1.0f);
        return;
    }
    context->osd_time_dragging = 0;
    // The colour panel is a node of this same scene, whereas the text panel's colours have a layer
    // of their own, so hiding the node is enough.
    bridge::set_node_visible(scene, "PanelOSDTimeColor", false);
    if (context->osd_time_mode > 0) {
        ShowOsdTimePanel(context, false, 1.0f);
        return;
    }
    bridge::set_node_visible(scene, "PanelOSDTimeSet", false);
    bridge::set_node_visible(scene, "PanelOSDTime", false);
    SetOverlayLayerVisible(context, OverlayLayerId::OsdTime, false);
}

bool OsdTextWheel(render_context* context, int delta) {
    if (context == nullptr || delta == 0) return false;
    // SRW locks are not recursive, so a caller that already holds overlay_lock would deadlock
    // here.
    ExclusiveSrwLock overlay(&context->overlay_lock);
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdText);
    // The font step comes last in the test because it changes the scene; with the settings closed
    // the size stays untouched.
    if (scene == nullptr || context->osd_text_setup_open == 0 || !StepFontSize(scene, "OSDText", delta)) return false;
    const float c = FullScreenFactor(context, OverlayLayerId::OsdText);
    bridge::set_node_size(scene, "PanelOSDTextSet", 29 * c, 54 * c);
    // The new font size changes the measured text, so the panel is fitted again after the step.
    LayoutOsdTextPanel(context);
    if (OverlayPanel* panel = Layer(context, OverlayLayerId::OsdText).panel) panel->dirty = 1;
    return true;
}

// Works like OsdTextWheel and takes the lock itself too, but sizes its strip by the scene's scale
// instead of the full-screen factor.
bool OsdTimeWheel(render_context* context, int delta) {
    if (context == nullptr || delta == 0) return false;
    ExclusiveSrwLock overlay(&context->overlay_lock);
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdTime);
    if (scene == nullptr || context->osd_time_setup_open == 0 || !StepFontSize(scene, "OSDTime", delta)) return false;
    const float sc = bridge::get_scene_scale(scene);
    bridge::set_node_size(scene, "PanelOSDTimeSet", 29 * sc, 50 * sc);
    LayoutOsdTimePanel(context);
    if (OverlayPanel* panel = Layer(context, OverlayLayerId::OsdTime).panel) panel->dirty = 1;
    return true;
}

// Fits the panel around its wrapped text plus the strip when the settings are open. If the text
// cannot be measured, size and position stay as they are.
void LayoutOsdTextPanel(render_context* context) {
    if (context == nullptr) return;
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdText);
    float w = 0, h = 0;
    if (scene == nullptr || !bridge::measure_node_text_wrapped(scene, "OSDText", &w, &h)) return;
    const float c = FullScreenFactor(context, OverlayLayerId::OsdText);
    const float strip = context->osd_text_setup_open != 0 ? 29 * c : 0.0f;
    // At a factor of 1, text of 100 x 20 gives 116 x 42, or 145 x 42 with the strip. The minimum
    // height of 24 matters only for text less than 2 high. Rounding up keeps fractions from
    // cutting the text.
    bridge::set_node_size(scene, "PanelOSDText", std::ceil(w + 16 * c + strip), std::ceil(std::max(24 * c, h + 22 * c)));
    // Comes after the resize, since a panel that has just grown may reach past the client edge.
    KeepControlInClient(context, scene, "PanelOSDText");
}

void LayoutOsdTimePanel(render_context* context) {
    if (context == nullptr) return;
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdTime);
    if (scene == nullptr) return;
    float left = 0, top = 0, right = 0, bottom = 0;
    // Taken before the resize so that the same top left corner can be set again afterwards;
    // without bounds the position is not written.
    const bool placed = bridge::get_node_bounds(scene, "PanelOSDTime", &left, &top, &right, &bottom);
    float w = 0, h = 0;
    if (!bridge::measure_node_text_wrapped(scene, "OSDTime", &w, &h)) return;
    const float c = FullScreenFactor(context, OverlayLayerId::OsdTime);
    const float sc = bridge::get_scene_scale(scene);
    const float strip = context->osd_time_setup_open != 0 ? 29 * sc : 0.0f;
    // With both scales at 1, text of 80 x 20 gives 132 x 50, or 161 x 50 with the strip; text 40
    // high raises the height to 62. Text margins follow the full-screen factor, while the strip
    // and the minimum height follow the scene's scale.
    bridge::set_node_size(scene, "PanelOSDTime", std::ceil(w + 52 * c + strip), std::ceil(std::max(50 * sc, h + 22 * c)));
    if (placed) bridge::set_node_pixel_position(scene, "PanelOSDTime", left, top);
    // Must run last: the restored corner combined with a larger size can put the far edge outside
    // the client area.
    KeepControlInClient(context, scene, "PanelOSDTime");
}
