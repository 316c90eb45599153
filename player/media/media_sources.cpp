#include "player/media/media_sources.h"

#include "player/state/player_state.h"


void HandleAudioCdRemoval(render_context*) {
    // Placeholder: audio CDs replace this.
}

bool PlayPlaylistRow(render_context*, int, bool) {
    // Placeholder: audio CDs replace this.
    return false;
}

bool IsAudioCdInDrive(const std::wstring&) {
    // Placeholder: audio CDs replace this; until then no disc is found.
    return false;
}

