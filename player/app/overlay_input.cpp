#include "player/app/overlay_input.h"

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
