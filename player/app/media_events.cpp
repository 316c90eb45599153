#include "player/app/media_events.h"

#include "player/state/render_context.h"
#include "player/app/window_messages.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib.h"

void RefreshMediaState(render_context*, bool) {
    // Placeholder: the status tick and media events replace this.
}

void ShowSubtitlesFoundNotice(render_context*, bool) {
    // Placeholder: the status tick and media events replace this.
}

void RefreshAudioOutputs(render_context*) {
    // Placeholder: the status tick and media events replace this.
}

void RunStatusTick(render_context*) {
    // Placeholder: the status tick and media events replace this.
}

void RunSeekPreviewTick(render_context*) {
    // Placeholder: the seek-bar preview tick replaces this.
}

void HandleWorkerMessage(render_context*, UINT message, WPARAM, LPARAM lparam) {
    // Placeholder: the status tick and media events replace this; until then
    // the libVLC event copies are only freed.
    if (message == WM_PLAYER_VLC_EVENT) delete reinterpret_cast<vlc_lib::PlayerEvent*>(lparam);
}

void InvalidateOverlayPanels(render_context* context) {
    // Placeholder: the status tick and media events replace this.
    if (context == nullptr) return;
    ExclusiveSrwLock overlay(&context->overlay_lock);
    for (OverlayLayer& layer : context->overlay_layers)
        if (layer.scene && layer.panel != nullptr) layer.panel->dirty = 1;
}
