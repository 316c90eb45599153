#pragma once

// What the playlist controller needs of the window and the file system.
// The window builds the implementations on the stack next to each call.
// UI thread.

#include <functional>
#include <string>

namespace player_core {

// Opening a playlist row.
class PlaylistOpenServices {
public:
    virtual ~PlaylistOpenServices() = default;

    // The player's one open entry; false without a window state.
    virtual bool OpenMedia(const std::wstring& path, bool skip_resume, bool add_to_history) = 0;
    // OpenMedia, then `done` with its result, then that result. `done` must
    // be set.
    virtual bool OpenMediaThen(const std::wstring& path, bool skip_resume, bool add_to_history,
                               std::function<void(bool)> done) = 0;
    virtual void RefreshPlaylistPanel() = 0;
    virtual void RefreshOverlay() = 0;
};

// The path tests of the previous-file search.
class PlaylistPathServices {
public:
    virtual ~PlaylistPathServices() = default;

    // Equal ignoring case.
    virtual bool SamePath(const std::wstring& a, const std::wstring& b) = 0;
    // The text has a URI scheme.
    virtual bool IsUrl(const std::wstring& path) = 0;
    // Not empty, exists and is not a directory.
    virtual bool IsFile(const std::wstring& path) = 0;
};

}  // namespace player_core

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

// The playlist's commands. Placeholder: the playlist rows and controller
// replace this class.
class PlaylistController {
public:
    // Placeholder: only Next is answered.
    static PlaylistCommandResult RunCommand(PlayerState& state, int32_t command, bool wrap);
};

}  // namespace player_core
