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
