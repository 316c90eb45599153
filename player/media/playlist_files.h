#pragma once

// The playlist files' text and path services. Stateless; any thread.

#include <string>

namespace player_core {

class PlaylistServices {
public:
    virtual ~PlaylistServices() = default;

    virtual std::wstring Utf8ToWide(const char* text) = 0;
    virtual std::string WideToUtf8(const std::wstring& text) = 0;
    // A URI scheme of two or more characters and a colon.
    virtual bool IsUrl(const std::wstring& text) = 0;
    // At least two characters: a colon second, or two backslashes first.
    virtual bool IsAbsolutePath(const std::wstring& path) = 0;
    // The attributes can be read and do not mark a directory.
    virtual bool IsFile(const std::wstring& path) = 0;
    // Up to and including the last '\' or '/'; empty without one.
    virtual std::wstring FolderOf(const std::wstring& path) = 0;
};

}  // namespace player_core

namespace player_windows {

// Placeholder: the playlist files replace this instance with their own
// WindowsPlaylistServices.
player_core::PlaylistServices& PlaylistServicesInstance();

}  // namespace player_windows
