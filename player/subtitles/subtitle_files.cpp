/*
 * Makes a given path, a listed entry or a dialog choice the subtitle that libVLC plays, and
 * mirrors that choice in render_context. The dialog feeds LoadSubtitleFile, which adds the file to
 * the media and lists it; picking an entry first looks for a track the player already has and adds
 * the file only when none can be selected. These ways share subtitle_file, subtitle_track_name,
 * subtitles_off and subtitle_file_pending, so a change to one of them has to keep the others in
 * step.
 */
#include "player/subtitles/subtitle_files.h"

#include "player/app/osd_window.h"
#include "player/platform/files.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/render_context.h"

#include <vector>

namespace {

constexpr unsigned kOsdMs = 2200;
constexpr size_t kDialogFileCapacity = 260;

OpenFileDialogFunction g_open_dialog = &GetOpenFileNameW;

// Both slash kinds count as separators: films\a.srt and films/a.srt give a.srt, and a path without
// one is its own label.
std::wstring FileLabel(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The path-equality of the shell's lists.
class SameNameServices final : public player_core::LocalSubtitleServices {
public:
    // The folder and file queries answer false without touching the disk; only SameName does real
    // work here.
    bool ListFolderFiles(const std::wstring&, std::vector<std::wstring>*) override { return false; }
    bool IsFile(const std::wstring&) override { return false; }
    bool ReadFilePrefix(const std::wstring&, uint64_t, std::vector<uint8_t>*) override { return false; }
    bool SameName(const std::wstring& a, const std::wstring& b) override {
        return player::platform::PathEqualsIgnoreCase(a, b);
    }
};

// Runs only after the player took the file. The pending flag is left raised, and the track name is
// emptied because no track id is known yet.
void UseAddedFile(render_context* context, const std::wstring& path) {
    context->subtitle_file = path;
    context->subtitle_track_name.clear();
    context->subtitles_off = 0;
}

}  // namespace

bool LoadSubtitleFile(render_context* context, const std::wstring& path) {
    if (context == nullptr || context->media_player == nullptr || path.empty() || !IsSubtitleFileName(path))
        return false;
    // Raised before the call and lowered only on refusal. After success it stays 1, which
    // SelectSubtitleFile reads as this file being on its way.
    context->subtitle_file_pending = 1;
    if (!vlc_lib::AddSubtitleSlave(context->media_player, path, true)) {
        context->subtitle_file_pending = 0;
        return false;
    }
    const std::wstring label = FileLabel(path);
    SameNameServices names;
    // Listed only once the player has accepted the file, so a refused one leaves no entry.
    player_core::AddLocalSubtitleCandidate(&context->local_subtitles, path, label, names);
    UseAddedFile(context, path);
    context->window_fit_tick = 0;  // the next status tick refreshes the media state
    ShowOsdText(context, label.c_str(), kOsdMs);
    return true;
}

bool SelectSubtitleFile(render_context* context, const player_core::LocalSubtitleCandidate& entry) {
    if (context == nullptr || context->media_player == nullptr || entry.path.empty()) return false;
    // Choosing a file that is still pending counts as success and does not add it to the player a
    // second time.
    if (context->subtitle_file_pending != 0 && player::platform::PathEqualsIgnoreCase(context->subtitle_file, entry.path))
        return true;
    vlc_lib::GetSubtitleTracks(context->media_player, &context->subtitle_tracks);
    for (const vlc_lib::TrackInfo& track : context->subtitle_tracks) {
        if (!vlc_lib::TrackMatchesSlaveFile(track, entry.path)) continue;
        // A match that cannot be selected does not end the search; when no match can be, the file
        // is added below.
        if (!vlc_lib::SelectSubtitleTrack(context->media_player, track)) continue;
        context->subtitle_file_pending = 0;
        context->subtitle_file = entry.path;
        context->subtitle_track_name = track.id;
        context->subtitles_off = 0;
        vlc_lib::ReseekToCurrentTime(context->media_player);
        return true;
    }
    context->subtitle_file_pending = 1;
    if (!vlc_lib::AddSubtitleSlave(context->media_player, entry.path, true)) {
        context->subtitle_file_pending = 0;
        return false;
    }
    UseAddedFile(context, entry.path);
    vlc_lib::ReseekToCurrentTime(context->media_player);
    return true;
}

void ShowOpenSubtitleDialog(render_context* context) {
    if (context == nullptr || context->media_player == nullptr) return;
    const auto& settings = context->settings;
    std::wstring filter;
    // The dialog expects pairs of label and pattern, each closed by a NUL, so the NULs are pushed
    // as characters.
    filter.append(settings.subtitle_filter_name).push_back(L'\0');
    filter.append(L"*.txt;*.sub;*.srt;*.ssa;*.smi;*.ass").push_back(L'\0');
    filter.append(settings.all_files_filter_name).push_back(L'\0');
    filter.append(L"*.*").push_back(L'\0');
    // The zeroed first character makes the dialog start without a preset file name.
    std::vector<wchar_t> file(kDialogFileCapacity, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = context->main_hwnd.load();
    dialog.lpstrFilter = filter.c_str();  // ends in two NULs: the string's own and the last pushed
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = settings.choose_subtitles_title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // False covers a cancelled dialog as well as a failed one; the current subtitle then stays.
    if (!g_open_dialog(&dialog)) return;
    file.back() = L'\0';
    LoadSubtitleFile(context, std::wstring(file.data()));
}

// Uses the same pointer as the subtitle dialog, so one replacement covers both.
BOOL RunOpenFileDialog(OPENFILENAMEW* dialog) { return g_open_dialog(dialog); }

void SetOpenFileDialogForTesting(OpenFileDialogFunction dialog) {
    g_open_dialog = dialog != nullptr ? dialog : &GetOpenFileNameW;
}
