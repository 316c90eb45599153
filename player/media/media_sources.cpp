#include "player/media/media_sources.h"

void RefreshPlaylistPanel(render_context*) {
    // Placeholder: the playlist panel view replaces this.
}

void HandleAudioCdRemoval(render_context*) {
    // Placeholder: audio CDs replace this.
}

void RadioLoader::Cancel() {
    // Placeholder: the internet radio list replaces this.
}

bool IsAudioCdInDrive(const std::wstring&) {
    // Placeholder: audio CDs replace this; until then no disc is found.
    return false;
}
