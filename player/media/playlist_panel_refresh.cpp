// The list panel's one refresh entry, on the main window's list scene.

#include "player/app/overlay_panels.h"
#include "player/app/shell_helpers.h"
#include "player/media/media_sources.h"
#include "player/media/playlist_panel_view.h"
#include "player/platform/srw_lock_guard.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <cstddef>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;

namespace bridge = player_windows::fmx_bridge;

// UI thread. overlay_lock: shared to read the repeat button, exclusive to
// change the list scene; the model is built between the two, unlocked.
void RefreshPlaylistPanel(render_context* context) {
    // Both null checks come before the first lock, so a call without a context or a list scene
    // changes nothing.
    if (context == nullptr) return;
    OverlayLayer& layer = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
    ui::fmx::Scene* scene = layer.scene.get();
    if (scene == nullptr) return;

    // False also stands for a bottom menu without a scene or without the button, so Next is then
    // worked out as if the list did not repeat.
    bool repeat_list = false;
    {
        SharedSrwLock lock(&context->overlay_lock);
        ui::fmx::Scene* bottom = context->overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].scene.get();
        bool pressed = false;
        bool second_pressed = false;
        if (bottom != nullptr && bridge::get_button_pressed(bottom, "BtRepeat", &pressed, &second_pressed)) {
            // Both flags must be set: pressed alone is the repeat-one state, which does not let
            // Next wrap past the last row.
            repeat_list = pressed && second_pressed;
        }
    }

    const player_core::PlaylistGridModel model = player_core::BuildPlaylistGridModel(*context, repeat_list);
    float width = 0;
    float height = 0;
    OverlayClientSize(context, &width, &height);
    const float scale = GetDpiScale(context->main_hwnd.load());
    // False in radio mode although the glyph column shows there: with the check column hidden, the
    // layout still has one 24-unit column to subtract.
    const bool show_source = context->list_panel_mode == 0 && !context->settings.SourceLocation.empty();

    // Held to the end of the function, because LayoutPlaylistPanel may briefly show a hidden
    // panel.
    ExclusiveSrwLock lock(&context->overlay_lock);
    player_core::ApplyPlaylistGridModel(scene, model);
    // The viewport is set before the layout, which reads pixel bounds and divides them by this
    // same scale.
    bridge::set_scene_viewport(scene, width, height, scale);
    player_core::LayoutPlaylistPanel(scene, show_source, scale);
    if (layer.panel != nullptr) layer.panel->dirty = 1;
}
