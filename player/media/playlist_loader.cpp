/*
 * Turns paths into playlist rows on a background thread, and saves and restores the playlist on
 * the caller's. StartPlaylistLoader packs a job, PlaylistLoaderThread sends each path through
 * AppendPathRows, and the rows of folders, lists and single files gather in one
 * PlaylistLoadResult. That result is posted to the window, which then owns it. The thread works
 * from the job alone and never touches render_context, while SavePlaylist and RestorePlaylist use
 * it directly.
 */
#include "player/media/playlist_loader.h"

#include "player/app/window_messages.h"
#include "player/media/media_sources.h"
#include "player/media/playlist_files.h"
#include "player/platform/text.h"
#include "player/platform/files.h"
#include "player/platform/http.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"

#include <windows.h>

#include <cwctype>
#include <memory>
#include <utility>

std::string WideToUtf8(const std::wstring& text) { return player::platform::WideToUtf8(text.c_str()); }

// The output is emptied before anything can fail, so a caller never sees bytes of an earlier read.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) {
    if (bytes == nullptr) return false;
    bytes->clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // Checked before the buffer is allocated; the limit also keeps the size within the DWORD that
    // ReadFile takes.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
              static_cast<uint64_t>(size.QuadPart) <= kPlaylistFileMaxBytes;
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ::ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read > 0;
        // The file may shrink between the size query and the read: with 100 bytes expected and 60
        // read, the vector ends at 60.
        bytes->resize(ok ? read : 0);
    }
    CloseHandle(file);
    return ok;
}

namespace {

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        if (i >= text.size() || std::towlower(text[i]) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes) {
    if (bytes == nullptr) return false;
    bytes->clear();
    if (!StartsWithIgnoringCase(url, L"http://") && !StartsWithIgnoringCase(url, L"https://")) return false;
    std::wstring escaped;
    escaped.reserve(url.size());
    for (wchar_t c : url) {
        // Nothing else is escaped, so a URL that is already encoded stays intact: "a b%20c"
        // becomes "a%20b%20c".
        if (c == L' ')
            escaped += L"%20";
        else
            escaped += c;
    }
    return player_core::HttpGetBytes(WideToUtf8(escaped), bytes, kPlaylistFileMaxBytes);
}

namespace {

bool HasListExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    const std::wstring ext = path.substr(dot);
    return _wcsicmp(ext.c_str(), L".pls") == 0 || _wcsicmp(ext.c_str(), L".m3u") == 0;
}

// A failed list marks the whole result but does not stop the load, so rows from other paths still
// arrive. The local vector is needed because LoadPlaylistFile replaces what its output holds.
void AppendListRows(const std::wstring& list_path, const std::vector<uint8_t>& bytes, bool read,
                    PlaylistLoadResult* result) {
    std::vector<player_core::PlaylistRow> rows;
    if (!read ||
        !player_core::LoadPlaylistFile(player_windows::PlaylistServicesInstance(), list_path, bytes, &rows)) {
        result->failed = true;
        return;
    }
    for (player_core::PlaylistRow& row : rows) result->rows.push_back(std::move(row));
}

// The order of the tests decides: list URLs go first and never reach the file system, and folders
// come before extensions, so a folder named mix.pls is listed and not read as a file. A list that
// cannot be read sets failed, whereas a missing or non-media path is skipped silently.
void AppendPathRows(const std::wstring& path, bool recursive, PlaylistLoadResult* result) {
    std::vector<uint8_t> bytes;
    if (vlc_lib::HasUriScheme(path) && (UrlPathHasExtension(path, L".pls") || UrlPathHasExtension(path, L".m3u"))) {
        const bool read = DownloadUrl(path, &bytes);
        AppendListRows(path, bytes, read, result);
        return;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        AppendFolderRows(path, recursive, result);
        return;
    }
    if (HasListExtension(path)) {
        const bool read = ReadWholeFile(path, &bytes);
        AppendListRows(path, bytes, read, result);
        return;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || !player_core::IsMediaFileName(path)) return;
    player_core::PlaylistRow row;
    row.title = player_core::FileNamePart(path);
    row.path = path;
    result->rows.push_back(std::move(row));
}

bool IsCdTrack(const std::wstring& path) { return path.size() > 4 && _wcsnicmp(path.c_str(), L"cdda:", 5) == 0; }

}  // namespace

bool UrlPathHasExtension(const std::wstring& url, const wchar_t* extension) {
    if (extension == nullptr) return false;
    const std::wstring text = url.substr(0, url.find_first_of(L"#?"));
    const size_t dot = text.rfind(L'.');
    return dot != std::wstring::npos && _wcsicmp(text.c_str() + dot, extension) == 0;
}

// A folder that cannot be listed adds nothing and does not set failed. Subfolder rows land where
// the subfolder stands in the listing.
void AppendFolderRows(const std::wstring& folder, bool recursive, PlaylistLoadResult* result) {
    if (result == nullptr) return;
    std::wstring dir = folder;
    if (dir.empty() || (dir.back() != L'\\' && dir.back() != L'/')) dir += L'\\';
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // Entering "." or ".." would recurse without end; continue still runs FindNextFileW in the
        // loop condition.
        if (name == L"." || name == L"..") continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A junction or link can point back to a parent folder, which would make the recursion
            // endless.
            if (recursive && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                AppendFolderRows(dir + name, true, result);
            }
        } else if (player_core::IsMediaFileName(dir + name)) {
            player_core::PlaylistRow row;
            row.title = name;
            row.path = dir + name;
            result->rows.push_back(std::move(row));
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

DWORD WINAPI PlaylistLoaderThread(void* parameter) {
    // Takes ownership at once, so the job is freed on every way out.
    std::unique_ptr<PlaylistLoadJob> job(static_cast<PlaylistLoadJob*>(parameter));
    // An exception leaving the thread function would end the process.
    try {
        auto result = std::make_unique<PlaylistLoadResult>();
        result->mode = job->mode;
        // Set only when opening or replacing with exactly one path; appending leaves it empty.
        if ((job->mode == 1 || job->mode == 2) && job->paths.size() == 1) result->single_path = job->paths[0];
        for (const std::wstring& path : job->paths) AppendPathRows(path, job->recursive, result.get());
        // Ownership passes to the window only once the message is queued. If posting fails, for
        // example because the window is gone, the unique_ptr frees the result.
        if (PostMessageW(job->notify_window, WM_PLAYER_PLAYLIST_LOADED, 0,
                         reinterpret_cast<LPARAM>(result.get()))) {
            result.release();
        }
    } catch (...) {
        // Out of memory: nothing is posted.
    }
    return 0;
}

bool StartPlaylistLoader(render_context* context, std::vector<std::wstring>& paths, bool recursive, int mode) {
    if (context == nullptr || context->main_hwnd.load() == nullptr || paths.empty()) return false;
    auto job = std::make_unique<PlaylistLoadJob>();
    job->notify_window = context->main_hwnd.load();
    job->paths = std::move(paths);
    // A moved-from vector has no promised content; this makes it empty for certain.
    paths.clear();
    job->recursive = recursive;
    job->mode = mode;
    HANDLE thread = CreateThread(nullptr, 0, PlaylistLoaderThread, job.get(), 0, nullptr);
    if (thread == nullptr) return false;
    // Released only after the thread exists, so a failed start still frees the job. The thread may
    // already have deleted it here, which is harmless as release() does not touch the object.
    job.release();
    // Closing the handle does not stop the thread.
    CloseHandle(thread);
    return true;
}

bool WritePlaylistFile(const std::wstring& path, const std::vector<player_core::PlaylistRow>& rows) {
    if (path.empty()) return false;
    const std::vector<uint8_t> bytes = player_core::SerializePls(player_windows::PlaylistServicesInstance(), rows);
    return player::platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool SavePlaylist(render_context* context) {
    if (context == nullptr) return false;
    return WritePlaylistFile(context->settings.playlist_file, context->playlist);
}

// An explicitly empty list is a successful restore. When loading fails, context->playlist keeps
// its rows and only the source header is reset.
void RestorePlaylist(render_context* context) {
    if (context == nullptr || context->settings.playlist_file.empty()) return;
    const std::wstring& file = context->settings.playlist_file;
    std::vector<uint8_t> bytes;
    std::vector<player_core::PlaylistRow> rows;
    if (!ReadWholeFile(file, &bytes) ||
        !player_core::LoadPlaylistFile(player_windows::PlaylistServicesInstance(), file, bytes, &rows)) {
        context->settings.SourceLocation.clear();
        context->playlist_collapsed = 0;
        return;
    }
    // The first CD track speaks for the whole list; the loop ends there.
    for (const player_core::PlaylistRow& row : rows) {
        if (!IsCdTrack(row.path)) continue;
        if (!IsAudioCdInDrive(row.path)) {
            context->settings.SourceLocation.clear();
            context->playlist_collapsed = 0;
            // The saved file is emptied as well, so the next restore reads a valid empty list
            // instead of the same tracks.
            WritePlaylistFile(file, {});
            return;
        }
        break;
    }
    context->playlist = std::move(rows);
    context->playlist_collapsed = context->settings.SourceLocation.empty() ? 0 : 1;
}
