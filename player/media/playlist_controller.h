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

#include "player/media/playlist_row.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace player_core {

struct PlayerState;

enum PlaylistRowAction : int32_t {
    kPlaylistRowNone = 0,
    kOpenPlaylistRow = 1,
    kOpenListRow = 2,
};

enum PlaylistCommand : int32_t {
    kPlaylistRemoveSelected = 0,
    kPlaylistClear = 1,
    kPlaylistPlaySelected = 2,
    kPlaylistNext = 3,
};

struct PlaylistClickResult {
    bool refresh_panel = false;
    int32_t action = kPlaylistRowNone;
    int32_t index = -1;
};

struct PlaylistCommandResult {
    bool handled = false;
    bool refresh_panel = false;
    bool playlist_emptied = false;
    bool save_playlist = false;
    int32_t action = kPlaylistRowNone;
    int32_t index = -1;
};

struct PreviousFile {
    bool found = false;
    std::wstring path;
    int32_t row = -1;
};

// The playlist's changes. UI thread; no lock.
class PlaylistController {
public:
    // Switches the panel to the playlist; true when it must end up visible.
    static bool TakePendingFlag(PlayerState& state, bool panel_visible);
    static void ReplaceRows(PlayerState& state, std::vector<PlaylistRow> rows, std::wstring source,
                            bool opened_single);
    // First new index (-1 when none) and the count appended.
    static std::pair<int32_t, int32_t> AppendRows(PlayerState& state, const std::vector<PlaylistRow>& rows);
    // kind: 1 click, 2 double click, 0 other.
    static PlaylistClickResult HandleGridClick(PlayerState& state, int32_t kind, int32_t grid_row,
                                               int32_t grid_column);
    static PlaylistCommandResult RunCommand(PlayerState& state, int32_t command, bool wrap);
    // changed, emptied.
    static std::pair<bool, bool> RemoveSelected(PlayerState& state);
    static std::pair<bool, bool> Clear(PlayerState& state);
    // Opens a row without resuming; the completion marks it playing only
    // while it still holds the same path.
    static bool OpenFileRow(PlayerState& state, int32_t row, bool add_to_history,
                            PlaylistOpenServices& services, std::function<void(bool)> done);
};

// A URL's "user:password@" becomes "user@"; other texts stay as they are.
std::wstring StripUrlPassword(const std::wstring& location);

PreviousFile FindPreviousFile(PlayerState& state, PlaylistPathServices& paths);
void DropLastHistoryEntry(PlayerState& state, bool opened);

}  // namespace player_core
