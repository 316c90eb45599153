#include "player/app/overlay_input.h"

#include "player/app/window_geometry_math.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"

#include <cstdio>

int32_t PlaylistGripAt(render_context*, float, float) {
    // Placeholder: overlay pointer input replaces this.
    return 0;
}

bool CancelCountdownOnPress(render_context*) {
    // Placeholder: overlay pointer input replaces this.
    return false;
}

bool HandleOverlayMouseMove(render_context*, int32_t, int32_t, WPARAM) {
    // Placeholder: overlay pointer input replaces this.
    return false;
}

bool HandleOverlayButtonDown(render_context*, int32_t, int32_t) {
    // Placeholder: overlay pointer input replaces this.
    return false;
}

void HandleOverlayButtonUp(render_context*, int32_t, int32_t) {
    // Placeholder: overlay pointer input replaces this.
}

void HandleOverlayMouseLeave(render_context*) {
    // Placeholder: overlay pointer input replaces this.
}

void HandleOverlayClick(render_context*, const ui::fmx::InputEvent&) {
    // Placeholder: overlay commands replace this.
}

void ShowSidePanel(render_context*, SidePanel, bool) {
    // Placeholder: the overlay side panels replace this.
}

float EffectiveVideoAspect(render_context* context) {
    // Placeholder: the seek-bar hint and preview replace this; until then the
    // forced ratio ("fill" 0), else the video's aspect, else libVLC's video
    // size, else the client size, else 16:9.
    if (context == nullptr) return 0.0f;
    if (context->aspect_ratio != nullptr) {
        const double cycle = AspectRatioValue(context->aspect_ratio);
        if (cycle >= 0.0) return static_cast<float>(cycle);
        float w = 0.0f;
        float h = 0.0f;
        if (std::sscanf(context->aspect_ratio, "%f:%f", &w, &h) == 2 && w > 0.0f && h > 0.0f) return w / h;
    }
    if (context->video_aspect > 0.0f) return context->video_aspect;
    unsigned width = 0;
    unsigned height = 0;
    if (context->media_player != nullptr && vlc_lib::GetVideoSize(context->media_player, &width, &height) &&
        width > 0 && height > 0)
        return static_cast<float>(width) / static_cast<float>(height);
    const uint32_t client_w = context->client_width.load();
    const uint32_t client_h = context->client_height.load();
    if (client_w > 0 && client_h > 0) return static_cast<float>(client_w) / static_cast<float>(client_h);
    return kWideAspect;
}

void RequestSeekPreview(render_context*, int64_t) {
    // Placeholder: the seek-bar hint and preview replace this.
}

void ResetSeekPreview(render_context*) {
    // Placeholder: the seek-bar hint and preview replace this.
}

void PlacePreviewInHint(render_context*) {
    // Placeholder: the seek-bar hint and preview replace this.
}

void LayoutOsdTimePanel(render_context*) {
    // Placeholder: the OSD time panel interaction replaces this.
}
