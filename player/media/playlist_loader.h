#pragma once

// The small file and network helpers that the playlist loader shares with
// the saved playlist and the internet-radio list. Any thread.

#include <cstdint>
#include <string>
#include <vector>

// The largest file ReadWholeFile reads and body DownloadUrl takes.
inline constexpr uint64_t kPlaylistFileMaxBytes = 16u * 1024u * 1024u;

// CP_UTF8, up to the first NUL; an empty input gives "".
std::string WideToUtf8(const std::wstring& text);

// The file in one read, opened with read and write sharing; false for a
// null output, a file that cannot be opened or read, an empty file or one
// above kPlaylistFileMaxBytes.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes);

// Every space becomes "%20", then one GET of an http or https URL; false for
// any other scheme and for a body above kPlaylistFileMaxBytes.
bool DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes);

#include "player/media/media_sources.h"
#include "player/media/playlist_row.h"

#include <windows.h>

struct render_context;

// What StartPlaylistLoader hands its thread; the thread frees it.
struct PlaylistLoadJob {
    HWND notify_window = nullptr;
    std::vector<std::wstring> paths;
    bool recursive = false;
    int32_t mode = 0;  // 0 append, 1 open the single item, 2 replace
};


// Takes the paths over (the caller's vector ends empty) and starts a
// thread that is never joined; false without a window, without paths or
// when the thread cannot start.
bool StartPlaylistLoader(render_context* context, std::vector<std::wstring>& paths, bool recursive, int mode);
DWORD WINAPI PlaylistLoaderThread(void* job);
// Media files of the folder in system order; folders are entered only when
// recursive, never through a reparse point.
void AppendFolderRows(const std::wstring& folder, bool recursive, PlaylistLoadResult* result);
// The extension of the text before the first '#' or '?', ignoring case.
bool UrlPathHasExtension(const std::wstring& url, const wchar_t* extension);
// The rows as a .pls, replacing the file in one step: a failed write leaves
// the old file whole.
bool WritePlaylistFile(const std::wstring& path, const std::vector<player_core::PlaylistRow>& rows);
