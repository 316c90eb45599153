/*
 * Answers the playlist code's questions about text and paths through Windows file attributes and
 * the vlc_lib helpers. The one stateless object is shared by its callers.
 */
#include "player/media/playlist_files.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"

#include <windows.h>

namespace player_windows {
namespace {

class WindowsPlaylistServices final : public player_core::PlaylistServices {
public:
    std::wstring Utf8ToWide(const char* text) override { return vlc_lib::Utf8ToWide(text); }
    std::string WideToUtf8(const std::wstring& text) override { return vlc_lib::WideToUtf8(text); }
    bool IsUrl(const std::wstring& text) override { return vlc_lib::HasUriScheme(text); }
    // The length test comes first so that `path[1]` exists. "C:\a" passes on its colon and
    // "\\server\a" on its two backslashes, while "\a" counts as relative.
    bool IsAbsolutePath(const std::wstring& path) override {
        return path.size() >= 2 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
    }
    bool IsFile(const std::wstring& path) override {
        if (path.empty()) return false;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    std::wstring FolderOf(const std::wstring& path) override {
        const size_t slash = path.find_last_of(L"\\/");
        // Keeps the separator, so "C:\a\b.mp3" gives "C:\a\" and a name can be appended directly.
        return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
};

}  // namespace

player_core::PlaylistServices& PlaylistServicesInstance() {
    static WindowsPlaylistServices instance;
    return instance;
}

}  // namespace player_windows
