#include "player/app/remote_control.h"

#include "player/state/render_context.h"
#include "player/app/window_messages.h"

void HandleRemoteCommand(render_context*, WPARAM) {
    // Placeholder: remote control replaces this.
}

bool HandleRemoteQuery(render_context*, const COPYDATASTRUCT*) {
    // Placeholder: remote control replaces this.
    return false;
}

bool HandleNapiProjektMessage(render_context*, const COPYDATASTRUCT*) {
    // Placeholder: remote control replaces this.
    return false;
}

void PushRemoteState(render_context*, bool) {
    // Placeholder: remote control replaces this.
}

void StopRemotePush(render_context* context) {
    // Placeholder: remote control replaces this.
    if (context == nullptr) return;
    if (const HWND window = context->main_hwnd.load()) KillTimer(window, TIMER_REMOTE_STATE);
    context->remote_hwnd = nullptr;
    context->remote_last_state.clear();
}
