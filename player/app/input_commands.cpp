#include "player/app/input_commands.h"

bool HandleKeyMessage(render_context*, UINT, WPARAM, LPARAM) {
    // Placeholder: keyboard and touch input replaces this.
    return false;
}

bool HandleAppCommand(render_context*, LPARAM) {
    // Placeholder: keyboard and touch input replaces this.
    return false;
}

void HandleMouseWheel(render_context*, WPARAM, LPARAM) {
    // Placeholder: keyboard and touch input replaces this.
}

void RevealPanelsOnTouch(render_context*, POINT) {
    // Placeholder: keyboard and touch input replaces this.
}

void ConfigureGestures(render_context*, HWND, const GESTURENOTIFYSTRUCT*) {
    // Placeholder: keyboard and touch input replaces this.
}

bool HandleGesture(render_context*, HGESTUREINFO) {
    // Placeholder: keyboard and touch input replaces this.
    return false;
}

void ResetGestureState(render_context*) {
    // Placeholder: keyboard and touch input replaces this.
}
