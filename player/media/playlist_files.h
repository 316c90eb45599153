#pragma once

// The playlist files' text and path services. Stateless; any thread.

#include "player/media/playlist_row.h"

#include <cstdint>
#include <string>
#include <vector>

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

struct PlsEntry {
    std::wstring title;
    std::wstring path;  // the File value as written
};

// The File and Title entries of a .pls text, in index order (1 to 9999).
std::vector<PlsEntry> ParsePlsText(PlaylistServices& services, const std::vector<uint8_t>& bytes);
// A .pls or .m3u list (chosen by the list path's name) into rows; false for
// another name, empty bytes or no row kept, true for an explicitly empty
// .pls. Entries of a list named by a URL pass IsAllowedNetworkEntry first.
bool LoadPlaylistFile(PlaylistServices& services, const std::wstring& list_path,
                      const std::vector<uint8_t>& bytes, std::vector<PlaylistRow>* out);
// "[playlist]" with FileN, TitleN and LengthN=-1, CR LF line ends, no BOM.
std::vector<uint8_t> SerializePls(PlaylistServices& services, const std::vector<PlaylistRow>& rows);
std::wstring ResolvePlaylistEntryPath(PlaylistServices& services, const std::wstring& list_path,
                                      const std::wstring& entry);
// Empty on failure.
std::wstring ResolveRelativeUrl(const std::wstring& base, const std::wstring& ref);
// ext with its dot; URLs are cut before their query or fragment.
bool HasExtensionNoCase(const std::wstring& path, const std::wstring& ext);
bool IsMediaFileName(const std::wstring& path);
std::wstring FileNamePart(const std::wstring& path);
std::string TrimSpaces(const std::string& text);
// What a list from the network may name: an http, https, mms, rtsp or rtmp
// URL; http or https only for another list.
bool IsAllowedNetworkEntry(const std::wstring& location, bool sub_list);

}  // namespace player_core

namespace player_windows {

// The process-wide stateless Windows services.
player_core::PlaylistServices& PlaylistServicesInstance();

}  // namespace player_windows
