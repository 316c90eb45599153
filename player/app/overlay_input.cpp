#include "player/app/overlay_input.h"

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
    // Placeholder: the seek-bar hint and preview replace this; until then a
    // forced "w:h" ratio, else the video's aspect.
    if (context == nullptr) return 0.0f;
    if (context->aspect_ratio != nullptr) {
        float w = 0.0f;
        float h = 0.0f;
        if (std::sscanf(context->aspect_ratio, "%f:%f", &w, &h) == 2 && w > 0.0f && h > 0.0f) return w / h;
    }
    return context->video_aspect;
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
