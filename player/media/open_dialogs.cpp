// The open-file dialogs, the Open-URL action and files dropped on the main
// window. UI thread.

#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/media/open_url_dialog.h"
#include "player/media/playlist_controller.h"
#include "player/media/playlist_files.h"
#include "player/media/playlist_loader.h"
#include "player/platform/srw_lock_guard.h"
#include "player/settings_ui/settings_facade.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_files.h"
#include "player/subtitles/local_subtitles.h"
#include "player/windows/fmx_bridge.h"

#include <cwchar>

using player::platform::SharedSrwLock;

namespace {

constexpr DWORD kOpenFileBufferChars = 260;
// Large, because a multiple selection returns the folder and all chosen names in this one buffer.
constexpr DWORD kAddFilesBufferChars = 65536;
constexpr unsigned kOsdNoticeMs = 2200;
// These values are what PlaylistLoadResult::mode carries back, so the two have to change together.
constexpr int kLoaderAppend = 0;
constexpr int kLoaderOpenSingle = 1;
constexpr int kLoaderReplace = 2;

// The video and audio lists below joined; an extension added to one of them belongs here too.
constexpr wchar_t kOpenMediaPatterns[] =
    L"*.mkv;*.mp4;*.avi;*.mov;*.wmv;*.ts;*.m2ts;*.mp3;*.flac;*.wav;*.ogg;*.m4a;*.aac";
constexpr wchar_t kVideoPatterns[] = L"*.mkv;*.mp4;*.avi;*.mov;*.wmv;*.ts;*.m2ts";
constexpr wchar_t kAudioPatterns[] = L"*.mp3;*.flac;*.wav;*.ogg;*.m4a;*.aac";
constexpr wchar_t kAddFilesPatterns[] =
    L"*.mkv;*.mp4;*.avi;*.mov;*.wmv;*.ts;*.m2ts;*.mp3;*.flac;*.wav;*.ogg;*.m4a;*.aac;*.ape;*.ac3";
constexpr wchar_t kDefaultOpenTitle[] = L"DEVUrorov - Otwórz plik";
constexpr wchar_t kDefaultMediaFilterName[] = L"Pliki multimedialne";

// Writes one name and pattern pair, each ended by a null. The extra null that closes the whole
// list is left to the caller, so pairs can be added one after another.
void AppendFilter(std::wstring& filter, const std::wstring& name, const wchar_t* patterns) {
    filter += name;
    filter += L'\0';
    filter += patterns;
    filter += L'\0';
}

bool IsPlaylistFileName(const wchar_t* path) { return HasExtension(path, L".pls") || HasExtension(path, L".m3u"); }

// A name whose attributes cannot be read counts as a folder.
bool IsFolderOrMissing(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsTorrentFile(const std::wstring& path) { return HasExtension(path.c_str(), L".torrent"); }

void ShowNotice(render_context* context, const wchar_t* text) { ShowOsdText(context, text, kOsdNoticeMs); }

void StartPlaylistWithNotice(render_context* context, const std::wstring& path, int mode) {
    std::vector<std::wstring> paths{path};
    // True means only that the loader started; the rows arrive later by message, so the notice
    // says loading, not loaded.
    if (StartPlaylistLoader(context, paths, false, mode)) {
        ShowNotice(context, LocalizedText(&context->settings, "PlaylistLoading", L"Wczytywanie playlisty..."));
    } else {
        ShowNotice(context,
                   LocalizedText(&context->settings, "PlaylistLoadError", L"Nie udało się wczytać playlisty"));
    }
}

// The drop point lies on the playlist's list: the panel shows the playlist
// and the point is inside "PanelList" (edges included).
bool DropLandsOnPlaylist(render_context* context, HDROP drop) {
    POINT point{};
    // Zero means that the drop fell outside the client area.
    if (!DragQueryPoint(drop, &point)) return false;
    // Held until the return, so the layer's visibility, its scene and the node's bounds are read
    // under the same lock.
    SharedSrwLock lock(&context->overlay_lock);
    const OverlayLayer& layer = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
    if (layer.visible == 0 || context->list_panel_mode != 0 || layer.scene == nullptr) return false;
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!player_windows::fmx_bridge::get_node_bounds(layer.scene.get(), "PanelList", &left, &top, &right, &bottom)) {
        return false;
    }
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    return x >= left && x <= right && y >= top && y <= bottom;
}

// A dialog's nested loop may have let the shutdown begin.
bool WindowGoing(render_context* context) {
    const HWND window = context->main_hwnd.load();
    return context->stop_requested != 0 || (window != nullptr && !IsWindow(window));
}

}  // namespace

bool HasExtension(const wchar_t* path, const wchar_t* extension) {
    if (path == nullptr || extension == nullptr) return false;
    // Compares from the last dot to the end, so "a.pls.txt" is no ".pls", and for "C:\a.pls\film"
    // the tail is ".pls\film", which fails as well.
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot != nullptr && _wcsicmp(dot, extension) == 0;
}

std::wstring OpenMediaDialogFilter(render_context* context) {
    const player::settings::PlayerSettings* settings = context != nullptr ? &context->settings : nullptr;
    std::wstring filter;
    // The order fixes the one-based filter_index of ShowOpenMediaDialog: 1 media, 2 video, 3
    // audio, 4 all files. Without a context the built-in names serve.
    AppendFilter(filter, settings != nullptr ? settings->media_filter_name : kDefaultMediaFilterName,
                 kOpenMediaPatterns);
    AppendFilter(filter, settings != nullptr ? settings->video_filter_name : L"Pliki wideo", kVideoPatterns);
    AppendFilter(filter, settings != nullptr ? settings->audio_filter_name : L"Pliki audio", kAudioPatterns);
    AppendFilter(filter, settings != nullptr ? settings->all_files_filter_name : L"Wszystkie pliki", L"*.*");
    // A second null in a row tells the dialog that the list ends.
    filter += L'\0';
    return filter;
}

std::wstring AddFilesDialogFilter(render_context* context, int kind) {
    std::wstring filter;
    // Kind 1 offers playlist files, with the combined pattern first and so preselected; any other
    // kind offers media.
    if (kind == 1) {
        AppendFilter(filter, L"PLS / M3U", L"*.pls;*.m3u");
        AppendFilter(filter, L"PLS", L"*.pls");
        AppendFilter(filter, L"M3U", L"*.m3u");
    } else {
        AppendFilter(filter, context != nullptr ? context->settings.media_filter_name : kDefaultMediaFilterName,
                     kAddFilesPatterns);
    }
    filter += L'\0';
    return filter;
}

// Takes the two layouts of an Explorer-style dialog. One file is a full path followed by two
// nulls. Several are the folder and then bare names, so "C:\m", "a.mkv", "b.mkv" give "C:\m\a.mkv"
// and "C:\m\b.mkv". An empty buffer, or one without a null, gives no paths.
std::vector<std::wstring> ParseMultiSelectBuffer(const wchar_t* buffer, size_t size) {
    std::vector<std::wstring> paths;
    if (buffer == nullptr || size == 0) return paths;
    const size_t first_end = std::wstring_view(buffer, size).find(L'\0');
    if (first_end == std::wstring_view::npos || first_end == 0) return paths;
    const std::wstring first(buffer, first_end);
    if (first_end + 1 >= size || buffer[first_end + 1] == L'\0') {
        paths.push_back(first);
        return paths;
    }
    std::wstring folder = first;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    size_t at = first_end + 1;
    // An empty name ends the list. The size test also covers a buffer that ends without the second
    // null, where `at` lands past the end.
    while (at < size && buffer[at] != L'\0') {
        size_t end = at;
        while (end < size && buffer[end] != L'\0') ++end;
        paths.push_back(folder + std::wstring(buffer + at, end - at));
        at = end + 1;
    }
    return paths;
}

void ShowOpenMediaDialog(render_context* context, int filter_index) {
    if (context == nullptr) return;
    const std::wstring filter = OpenMediaDialogFilter(context);
    // All nulls, so the dialog starts without a preset name. This string, the filter and the title
    // are only pointed to by `dialog` and must live until it returns.
    std::wstring file(kOpenFileBufferChars, L'\0');
    const std::wstring& title = context->settings.open_media_title;
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = context->main_hwnd.load();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(filter_index);
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kOpenFileBufferChars;
    dialog.lpstrTitle = title.empty() ? kDefaultOpenTitle : title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!RunOpenFileDialog(&dialog)) return;
    file[kOpenFileBufferChars - 1] = L'\0';
    // Stops at the first null; `file` itself still has its full 260 characters.
    const std::wstring chosen(file.c_str());
    if (!chosen.empty()) OpenMedia(context, chosen, false, true);
}

std::vector<std::wstring> ShowAddFilesDialog(render_context* context, int kind) {
    const std::wstring filter = AddFilesDialogFilter(context, kind);
    std::vector<wchar_t> buffer(kAddFilesBufferChars, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = context != nullptr ? context->main_hwnd.load() : nullptr;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kAddFilesBufferChars;
    dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!RunOpenFileDialog(&dialog)) return {};
    // The whole buffer is handed over, since further names lie behind the first null and a plain
    // string copy would keep just the first part.
    return ParseMultiSelectBuffer(buffer.data(), buffer.size());
}

void OpenUrlFromDialog(render_context* context) {
    if (context == nullptr) return;
    // Gets the settings' own history by pointer. The save below depends on history_changed alone,
    // so it happens even when no action follows.
    const OpenUrlDialogResult result = RunOpenUrlDialog(context, &context->settings.url_history);
    if (WindowGoing(context)) return;  // the shutdown saves
    if (result.history_changed) SavePlayerSettings(context);
    ActOnOpenUrlResult(context, result);
}

void ActOnOpenUrlResult(render_context* context, const OpenUrlDialogResult& result) {
    if (context == nullptr || result.action == 0 || result.url.empty()) return;
    const bool play = result.action == 1;
    // A playlist URL is loaded as a list for either action, so this check precedes playing and
    // adding. Playing uses mode 1, adding mode 0.
    if (UrlPathHasExtension(result.url, L".pls") || UrlPathHasExtension(result.url, L".m3u")) {
        StartPlaylistWithNotice(context, result.url, play ? kLoaderOpenSingle : kLoaderAppend);
        return;
    }
    if (play) {
        if (!OpenMedia(context, result.url, true, true)) {
            ShowNotice(context,
                       LocalizedText(&context->settings, "UrlOpenError", L"Nie udało się otworzyć adresu URL"));
        }
        return;
    }
    if (result.action != 2) return;
    player_core::PlaylistRow row;
    // Only the title loses the password; the row's path keeps the full URL, so that the row can
    // still be opened with it.
    const std::wstring shown = player_core::StripUrlPassword(result.url);
    row.title = player_core::FileNamePart(shown);
    if (row.title.empty()) row.title = shown;
    row.path = result.url;
    const auto [first, count] = player_core::PlaylistController::AppendRows(*context, {row});
    // The new row becomes current but is not opened. With no row appended the index stays as it
    // was.
    if (count > 0) context->playlist_current = first;
    SavePlaylist(context);
    RefreshPlaylistPanel(context);
    ShowNotice(context, LocalizedText(&context->settings, "UrlAdded", L"Dodano adres do playlisty"));
}

// Names are read first, then the first rule that fits decides: a lone playlist file, a drop on the
// list, a lone file, several files. The handle is not released here, so it stays with the caller.
void HandleDroppedFiles(render_context* context, HDROP drop) {
    if (context == nullptr || drop == nullptr) return;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (count == 0) return;
    std::vector<std::wstring> names;
    for (UINT i = 0; i < count; ++i) {
        // The length leaves out the terminator, hence the extra character below; resize then cuts
        // the name to what was copied.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring name(length + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(copied);
        if (!name.empty()) names.push_back(std::move(name));
    }
    if (names.empty()) return;

    // Comes before the test of the drop point, so a single playlist file replaces the rows even
    // when it lands on the list.
    if (names.size() == 1 && !IsFolderOrMissing(names.front()) && IsPlaylistFileName(names.front().c_str())) {
        StartPlaylistWithNotice(context, names.front(), kLoaderReplace);
        return;
    }
    // Folders go to the loader too; they are filtered out only for drops elsewhere.
    if (DropLandsOnPlaylist(context, drop)) {
        StartPlaylistLoader(context, names, true, kLoaderAppend);
        return;
    }
    if (names.size() == 1) {
        const std::wstring& name = names.front();
        if (IsFolderOrMissing(name)) return;
        if (IsSubtitleFileName(name)) {
            if (LoadSubtitleFile(context, name)) RefreshMediaState(context, true);
        } else if (!IsTorrentFile(name)) {
            OpenMedia(context, name, false, true);
        }
        return;
    }
    // Opens the first name that OpenMedia accepts and leaves the others unqueued; one that fails
    // passes the turn to the next.
    for (const std::wstring& name : names) {
        if (IsFolderOrMissing(name) || IsSubtitleFileName(name) || IsTorrentFile(name)) continue;
        if (OpenMedia(context, name, false, true)) return;
    }
}
