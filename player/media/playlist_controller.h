#pragma once

// The playlist's commands. UI thread.
// Placeholder: the playlist rows and controller replace this header.

#include <cstdint>

namespace player_core {
struct PlayerState;

enum PlaylistCommand : int32_t { kPlaylistRemoveSelected = 0, kPlaylistClear = 1, kPlaylistPlaySelected = 2, kPlaylistNext = 3 };
enum PlaylistRowAction : int32_t { kPlaylistRowNone = 0, kOpenPlaylistRow = 1, kOpenListRow = 2 };

struct PlaylistCommandResult {
    bool handled = false;
    bool refresh_panel = false;
    bool playlist_emptied = false;
    bool save_playlist = false;
    int32_t action = kPlaylistRowNone;
    int32_t index = -1;
};

class PlaylistController {
public:
    // Placeholder: only Next is answered.
    static PlaylistCommandResult RunCommand(PlayerState& state, int32_t command, bool wrap);
};

}  // namespace player_core
