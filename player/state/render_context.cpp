/*
 * Builds, resets and tears down the player's state object. The constructor ties each overlay layer
 * to its panel, ResetMediaState clears what belongs to one media while the context lives on, and
 * ReleaseWindowState frees overlay pixels, visualization and audio tap, at the latest from the
 * destructor.
 */
#include "player/state/render_context.h"

#include "player/platform/srw_lock_guard.h"

using player::platform::ExclusiveSrwLock;

render_context::render_context() {
    for (size_t id = 0; id < kOverlayLayerCount; ++id) {
        // The layers point into this object's own panels, and the two lines after the loop rely on
        // these pointers.
        overlay_layers[id].panel = &overlay_panels[OverlayPanelIndex(static_cast<OverlayLayerId>(id))];
    }
    overlay_layers[static_cast<size_t>(OverlayLayerId::TopMenu)].panel->visible = 1;
    overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].panel->visible = 1;
}

render_context::~render_context() {
    ReleaseWindowState(this);
}

void ResetMediaState(render_context* context) {
    if (context == nullptr) {
        return;
    }
    // Tells holders of older generation values, such as an open menu, that their media is gone.
    ++context->media_generation;
    context->seek_accel.active = 0;
    context->seek_accel.direction = 0;
    context->seek_accel.target_ms = -1;
    context->video_output_seen = 0;
    context->tracks_known = 0;
    context->previous_media_had_video = 0;
    context->full_screen_start_pending = 0;
    context->video_frame_available = 0;
    context->video_aspect = 0.0f;
    context->video_width = 0;
    context->video_height = 0;
    context->window_fit_tick = 0;
    context->window_fit_hold_until = 0;
    // libVLC's output-window callback reads the output size.
    {
        ExclusiveSrwLock lock(&context->output_size_lock);
        context->video_output_width = 0;
        context->video_output_height = 0;
    }
    context->video_tracks.clear();
    context->audio_tracks.clear();
    context->subtitle_tracks.clear();
    context->local_subtitles.clear();
    context->subtitle_file_pending = 0;
    context->tracks_auto_selected = 0;
}

void ReleaseWindowState(render_context* context) noexcept {
    if (context == nullptr) {
        return;
    }
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::wstring().swap(context->windowed_media_path);
    for (OverlayPanel& panel : context->overlay_panels) {
        std::vector<uint8_t>().swap(panel.pixels);
        panel.row_pitch = 0;
    }
    context->visualization_renderer.Release();
    context->audio_tap.Detach();
}
