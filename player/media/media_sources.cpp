#include "player/media/media_sources.h"

void RestorePlaylist(render_context*) {
    // Placeholder: the playlist loader replaces this.
}

void RefreshPlaylistPanel(render_context*) {
    // Placeholder: the playlist panel view replaces this.
}

void HandleAudioCdRemoval(render_context*) {
    // Placeholder: audio CDs replace this.
}

void RadioLoader::Cancel() {
    // Placeholder: the internet radio list replaces this.
}
