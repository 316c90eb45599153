/*
 * Answers questions from player_core code about the disk and the window, using Win32 file calls
 * and the state in render_context. Both folder listings run through ForEachEntry and differ in
 * what they keep: the subtitle one drops directories, the next-file one passes them on with a
 * flag. A path whose attributes cannot be read counts as neither file nor directory. Name and path
 * comparisons all go to PathEqualsIgnoreCase, so the services agree on what is equal. The services
 * that hold a render_context accept a null one and then answer false or zero, or do nothing.
 */
#include "player/app/windows_file_adapters.h"

#include "player/state/render_context.h"
#include "player/app/overlay_panels.h"
#include "player/commands/audio_output_options.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/platform/files.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib_media.h"
#include "player/windows/fmx_bridge.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

using player::platform::SharedSrwLock;

namespace bridge = player_windows::fmx_bridge;

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool EndsInSeparator(const std::wstring& path) { return !path.empty() && IsSeparator(path.back()); }

bool IsExistingDirectory(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first comparison a missing path
    // would pass the directory test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Calls `each` for every entry the pattern lists; false when the listing
// cannot start.
template <typename Each>
bool ForEachEntry(const std::wstring& pattern, Each each) {
    WIN32_FIND_DATAW data{};
    // No short names (costly to make) and large directory reads.
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    // A pattern that matches nothing ends here too, so false does not prove that the folder is
    // missing.
    if (find == INVALID_HANDLE_VALUE) return false;
    // FindFirstFileExW has already filled data with the first entry, so the body must run once
    // before FindNextFileW overwrites it.
    do {
        each(data);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

}  // namespace

bool IsExistingFile(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// --- WindowsLocalSubtitleServices

bool WindowsLocalSubtitleServices::ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>* names) {
    // The list is emptied before the listing starts, so a failed call leaves no names from an
    // earlier folder.
    if (names == nullptr) return false;
    names->clear();
    // "C:\films" and "C:\films\" both become "C:\films\*"; a folder that ends in '/' gets only the
    // star.
    const std::wstring pattern = folder + (EndsInSeparator(folder) ? L"*" : L"\\*");
    return ForEachEntry(pattern, [names](const WIN32_FIND_DATAW& data) {
        // Only the directory bit is tested: hidden and system files are listed, while "." and ".."
        // drop out with the other folders.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names->push_back(data.cFileName);
    });
}

bool WindowsLocalSubtitleServices::IsFile(const std::wstring& path) { return IsExistingFile(path); }

bool WindowsLocalSubtitleServices::ReadFilePrefix(const std::wstring& path, uint64_t max_bytes,
                                                  std::vector<uint8_t>* bytes) {
    if (bytes == nullptr) return false;
    bytes->clear();
    if (path.empty()) return false;
    // Sharing read, write and delete lets the open succeed while another handle is writing to the
    // file; without FILE_SHARE_WRITE it would fail with a sharing violation.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != FALSE;
    if (ok) {
        // Never more than the file holds, whatever the caller asks for.
        const uint64_t wanted = std::min<uint64_t>({max_bytes, static_cast<uint64_t>(size.QuadPart), 0xFFFFFFFFull});
        // The last bound above keeps the count within the DWORD that ReadFile takes. For a 10-byte
        // file, max_bytes 4 gives 4 and 0xFFFFFFFFFF gives 10.
        bytes->resize(static_cast<size_t>(wanted));
        DWORD read = 0;
        // An empty file or a max_bytes of 0 succeeds with no bytes and without a read.
        ok = wanted == 0 || ::ReadFile(file, bytes->data(), static_cast<DWORD>(wanted), &read, nullptr) != FALSE;
        // ReadFile may deliver less than asked, for example when the file shrank after its size
        // was taken, so the buffer is cut to what arrived. A failed read leaves it empty.
        bytes->resize(ok ? read : 0);
    }
    CloseHandle(file);
    return ok;
}

bool WindowsLocalSubtitleServices::SameName(const std::wstring& a, const std::wstring& b) {
    return player::platform::PathEqualsIgnoreCase(a, b);
}

WindowsLocalSubtitleServices& WindowsLocalSubtitleServicesInstance() {
    static WindowsLocalSubtitleServices instance;
    return instance;
}

// --- WindowsNextFileServices

std::vector<player_core::NextFileEntry> WindowsNextFileServices::ListFolder(const std::wstring& pattern) {
    std::vector<player_core::NextFileEntry> entries;
    if (pattern.empty()) return entries;
    ForEachEntry(pattern, [&entries](const WIN32_FIND_DATAW& data) {
        // The "." and ".." entries come through as directories, so a caller that wants files must
        // check the flag.
        entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    });
    return entries;
}

std::wstring WindowsNextFileServices::FolderOf(const std::wstring& path) {
    // The separator stays in the result, so a file name can be appended directly. A bare "a.mkv"
    // has no folder and gives an empty string, which JoinPath accepts and returns the name alone.
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring WindowsNextFileServices::WithTrailingSeparator(const std::wstring& path) {
    // An empty path stays empty, because a lone backslash would mean the root of the current
    // drive.
    return path.empty() || EndsInSeparator(path) ? path : path + L"\\";
}

std::wstring WindowsNextFileServices::JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    return EndsInSeparator(folder) ? folder + name : folder + L"\\" + name;
}

bool WindowsNextFileServices::IsDirectory(const std::wstring& path) { return IsExistingDirectory(path); }

bool WindowsNextFileServices::IsFile(const std::wstring& path) { return IsExistingFile(path); }

bool WindowsNextFileServices::SameName(const std::wstring& a, const std::wstring& b) {
    return player::platform::PathEqualsIgnoreCase(a, b);
}

WindowsNextFileServices& WindowsNextFileServicesInstance() {
    // Never destroyed: the searches may run until the process ends.
    static WindowsNextFileServices* instance = new WindowsNextFileServices();
    return *instance;
}

// --- WindowsPlaylistOpenServices

bool WindowsPlaylistOpenServices::OpenMedia(const std::wstring& path, bool skip_resume, bool add_to_history) {
    return context_ != nullptr && ::OpenMedia(context_, path, skip_resume, add_to_history);
}

bool WindowsPlaylistOpenServices::OpenMediaThen(const std::wstring& path, bool skip_resume, bool add_to_history,
                                                std::function<void(bool)> done) {
    const bool opened = OpenMedia(path, skip_resume, add_to_history);
    // done runs before this function returns, with the same result. It is called unchecked, so an
    // empty function throws std::bad_function_call after the open was tried.
    done(opened);
    return opened;
}

void WindowsPlaylistOpenServices::RefreshPlaylistPanel() {
    if (context_ != nullptr) ::RefreshPlaylistPanel(context_);
}

void WindowsPlaylistOpenServices::RefreshOverlay() {
    if (context_ != nullptr) ::RefreshOverlay(context_);
}

// --- WindowsPlaylistPathServices

bool WindowsPlaylistPathServices::SamePath(const std::wstring& a, const std::wstring& b) {
    return player::platform::PathEqualsIgnoreCase(a, b);
}

bool WindowsPlaylistPathServices::IsUrl(const std::wstring& path) { return vlc_lib::HasUriScheme(path); }

bool WindowsPlaylistPathServices::IsFile(const std::wstring& path) { return IsExistingFile(path); }

// --- WindowsFmxActionServices

int32_t SkipStepMs(const render_context* context) {
    // The setting is taken first, so a missing form, a missing node or a form value of 0 leaves it
    // in place. With a setting of 5, a form value of 2.5 gives 2500 and 0 gives 5000; a null
    // context gives 0.
    double seconds = context != nullptr ? context->settings.SkipBackTime : 0;
    double value = 0;
    if (context != nullptr && context->setup_scene != nullptr &&
        bridge::get_node_value(context->setup_scene.get(), "ButtonSkipBack", &value) && value > 0)
        seconds = value;
    return static_cast<int32_t>(std::lround(seconds * 1000.0));
}

bool IsPassthroughActive(render_context* context) {
    return context != nullptr && context->media_player != nullptr &&
           (IsSpdifPassthroughActive(context) || IsHdmiPassthroughActive(context));
}

// The leading :: is needed: inside the class the plain name finds this method, which takes no
// argument.
bool WindowsFmxActionServices::IsPassthroughActive() { return ::IsPassthroughActive(context_); }

int32_t WindowsFmxActionServices::SkipStepMs() { return context_ != nullptr ? ::SkipStepMs(context_) : 0; }

bool WindowsFmxActionServices::IsPlaylistPanelVisible() {
    if (context_ == nullptr) return false;
    // Held until the return, so the panel pointer and its flag are read under one shared hold.
    SharedSrwLock lock(&context_->overlay_lock);
    const OverlayPanel* panel = context_->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)].panel;
    return panel != nullptr && panel->visible != 0;
}
