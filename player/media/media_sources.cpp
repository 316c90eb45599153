#include "player/media/media_sources.h"

#include "player/media/audio_cd.h"
#include "player/state/player_state.h"


void HandleAudioCdRemoval(render_context*) {
    // Placeholder: audio CDs replace this.
}

bool PlayPlaylistRow(render_context*, int, bool) {
    // Placeholder: audio CDs replace this.
    return false;
}

bool IsAudioCdInDrive(const std::wstring& mrl) { return player_core::IsAudioCdInDrive(WindowsAudioCdDrives(), mrl); }

