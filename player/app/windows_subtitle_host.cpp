/*
 * Connects the portable subtitle logic to the window's render_context. WindowsSubtitleHost
 * forwards requests to the loaders, the OSD and the three subtitle services, and without a context
 * it gives false, 0 or nothing, except that LocalizedText still runs with null settings. The free
 * functions build such a host on the stack for the call. Service results wait in queues until a
 * window message makes ApplySubtitleServiceUpdates run the matching apply step. Newly opened media
 * goes through PrepareSubtitlesForOpenedMedia, which clears the previous state before it looks for
 * local files.
 */
#include "player/app/windows_subtitle_host.h"

#include "player/state/render_context.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/shell_clock.h"
#include "player/app/window_messages.h"
#include "player/app/windows_file_adapters.h"
#include "player/commands/menu_fillers.h"
#include "player/platform/files.h"
#include "player/platform/localized_text.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/subtitles/subtitle_files.h"
#include "player/subtitles/subtitle_front_end.h"
#include "player/subtitles/subtitle_queues.h"
#include "player/subtitles/subtitle_workers.h"

using player_windows::ShellNowMs;

namespace queues = player::core::subtitle_services;

// The pointer leads into entries and must not be used after that vector changes. Null means no
// match; with duplicates the first one wins.
const player_core::LocalSubtitleCandidate* FindLocalSubtitleEntry(
    const std::vector<player_core::LocalSubtitleCandidate>& entries, const std::wstring& path) {
    for (const player_core::LocalSubtitleCandidate& entry : entries)
        if (player::platform::PathEqualsIgnoreCase(entry.path, path)) return &entry;
    return nullptr;
}

uint64_t WindowsSubtitleHost::NowMs() { return context_ != nullptr ? ShellNowMs() : 0; }

// Asks the player when there is one; without it the length stored in the context has to do.
int64_t WindowsSubtitleHost::MediaLengthMs() {
    if (context_ == nullptr) return 0;
    if (context_->media_player == nullptr) return context_->playback_length_ms;
    return vlc_lib::GetLengthMs(context_->media_player);
}

bool WindowsSubtitleHost::IsUrl(const std::wstring& path) { return context_ != nullptr && vlc_lib::HasUriScheme(path); }

bool WindowsSubtitleHost::SamePath(const std::wstring& a, const std::wstring& b) {
    return context_ != nullptr && player::platform::PathEqualsIgnoreCase(a, b);
}

bool WindowsSubtitleHost::PolishServicesEnabled() {
    return context_ != nullptr && ::PolishServicesEnabled(context_);
}

std::wstring WindowsSubtitleHost::LocalizedText(const char* key, const wchar_t* fallback) {
    return player::settings::LocalizedText(context_ ? &context_->settings : nullptr, key, fallback);
}

void WindowsSubtitleHost::ShowOsdText(const std::wstring& text) {
    if (context_ != nullptr) ::ShowOsdText(context_, text.c_str(), 2200);
}

void WindowsSubtitleHost::ShowSubtitlesFoundNotice(bool show) {
    if (context_ != nullptr) ::ShowSubtitlesFoundNotice(context_, show);
}

// A path from the list of local subtitles goes through SelectSubtitleFile with its whole entry;
// another path is loaded directly.
bool WindowsSubtitleHost::LoadSubtitleFile(const std::wstring& path) {
    if (context_ == nullptr) return false;
    if (const player_core::LocalSubtitleCandidate* entry = FindLocalSubtitleEntry(context_->local_subtitles, path)) {
        // A copy: selecting may refresh local_subtitles.
        const player_core::LocalSubtitleCandidate chosen = *entry;
        return SelectSubtitleFile(context_, chosen);
    }
    return ::LoadSubtitleFile(context_, path);
}

void WindowsSubtitleHost::RefreshAfterSubtitleLoad() {
    if (context_ != nullptr) RefreshMediaState(context_, true);
}

bool WindowsSubtitleHost::SaveDownloadedSubtitle(const std::wstring& media_path, const std::wstring& extension,
                                                 const std::vector<uint8_t>& data, std::wstring* saved_path) {
    return context_ != nullptr && SaveSubtitleNextToMedia(media_path, extension, data, saved_path);
}

bool WindowsSubtitleHost::StartOpenSubtitlesSearch(bool automatic, bool download_first) {
    return context_ != nullptr && opensubtitles::StartSearch(context_, automatic, download_first);
}

bool WindowsSubtitleHost::StartOpenSubtitlesDownload(const opensubtitles::Result& result) {
    return context_ != nullptr && opensubtitles::StartDownload(context_, result);
}

bool WindowsSubtitleHost::IsOpenSubtitlesBusy() { return context_ != nullptr && opensubtitles::IsBusy(); }

bool WindowsSubtitleHost::IsNapiProjektInstalled() { return context_ != nullptr && napiprojekt::FindProgram(nullptr); }

bool WindowsSubtitleHost::StartNapiProjektCheck() {
    return context_ != nullptr && napiprojekt::StartAutomaticCheck(context_);
}

bool WindowsSubtitleHost::StartNapiProjektDownload() {
    return context_ != nullptr && napiprojekt::RunProgramDownload(context_);
}

bool WindowsSubtitleHost::StartNapiProjektUpload() {
    return context_ != nullptr && napiprojekt::RunProgramUpload(context_);
}

bool WindowsSubtitleHost::StartNapisy24Download(bool automatic) {
    return context_ != nullptr && napisy24::StartDownload(context_, automatic);
}

bool WindowsSubtitleHost::StartNapisy24Upload() { return context_ != nullptr && napisy24::StartUpload(context_); }

// The queue lies outside the context. Without a context the host does not pop, so a waiting update
// stays there.
bool WindowsSubtitleHost::TakeNapisy24Update(napisy24::Update* out) {
    return context_ != nullptr && queues::Napisy24Queue().TryPop(out);
}

bool WindowsSubtitleHost::TakeNapiProjektUpdate(napiprojekt::Update* out) {
    return context_ != nullptr && queues::NapiProjektQueue().TryPop(out);
}

bool WindowsSubtitleHost::TakeOpenSubtitlesUpdate(opensubtitles::Update* out) {
    return context_ != nullptr && queues::OpenSubtitlesQueue().TryPop(out);
}

// One message serves one service: it picks the updates to apply, and a message of another kind
// does nothing.
void ApplySubtitleServiceUpdates(render_context* context, UINT message) {
    if (context == nullptr) return;
    WindowsSubtitleHost host(context);
    if (message == WM_PLAYER_NAPISY24_UPDATE) player_core::ApplyNapisy24Updates(context, host);
    else if (message == WM_PLAYER_NAPIPROJEKT_UPDATE) player_core::ApplyNapiProjektUpdates(context, host);
    else if (message == WM_PLAYER_OPENSUBTITLES_UPDATE) player_core::ApplyOpenSubtitlesUpdates(context, host);
}

void RunAutomaticSubtitleServices(render_context* context) {
    if (context == nullptr) return;
    WindowsSubtitleHost host(context);
    player_core::RunAutomaticSubtitleServices(context, host);
}

// Waits, call by call, for a subtitle file to appear next to the film. Each call looks once and
// returns, so it has to be called repeatedly until the file is there or the deadline passes.
void PollPendingSubtitleFile(render_context* context) {
    constexpr unsigned kOsdMs = 2200;
    if (context == nullptr) return;
    player_core::SubtitleServiceState& service = context->subtitle_service_state;
    // Deadline 0 means nothing is being waited for.
    if (service.napiprojekt_request != player_core::NapiProjektRequest::Download || service.napiprojekt_deadline == 0)
        return;
    // The .txt name is tried first and wins if both files exist; a.mkv gives a.txt, then a.srt.
    std::wstring candidate = ReplaceExtension(service.napiprojekt_media_path, L".txt");
    if (!IsExistingFile(candidate)) candidate = ReplaceExtension(service.napiprojekt_media_path, L".srt");
    if (!IsExistingFile(candidate)) {
        // Tested after the files, so one that appears late is still accepted. With a deadline of
        // 10,000 a call at 9,999 returns and keeps waiting; at 10,000 it shows the error and falls
        // through to the reset.
        if (ShellNowMs() < service.napiprojekt_deadline) return;
        ::ShowOsdText(context,
                      player::settings::LocalizedText(&context->settings, "SubtitleLoadError",
                                                      L"Nie udało się wczytać napisów"),
                      kOsdMs);
    } else if (player::platform::PathEqualsIgnoreCase(service.napiprojekt_media_path, context->current_path) &&
               ::LoadSubtitleFile(context, candidate)) {
        // Reached when the film is still the one the download was started for; after a change of
        // film the file is left unloaded.
        RefreshMediaState(context, true);
    }
    // Ends the wait after a load, a failed load, a change of film and a timeout. Without this the
    // next call would go through the same file again.
    service.napiprojekt_request = player_core::NapiProjektRequest::None;
    service.napiprojekt_media_path.clear();
    service.napiprojekt_deadline = 0;
}

void AcceptFoundSubtitles(render_context* context) {
    if (context == nullptr) return;
    WindowsSubtitleHost host(context);
    player_core::AcceptFoundSubtitles(context, host);
}

// Order matters: the old service and subtitle state goes before the early returns, so a URL or a
// missing player also ends with nothing left from the previous film.
void PrepareSubtitlesForOpenedMedia(render_context* context) {
    if (context == nullptr) return;
    WindowsSubtitleHost host(context);
    player_core::ResetSubtitleServiceState(context, host);
    context->subtitle_file.clear();
    context->subtitle_track_name.clear();
    context->subtitles_off = 0;
    context->local_subtitles.clear();
    if (context->media_player == nullptr || context->current_path.empty() || vlc_lib::HasUriScheme(context->current_path))
        return;
    WindowsLocalSubtitleServices& files = WindowsLocalSubtitleServicesInstance();
    player_core::FindLocalSubtitles(context->current_path, files, &context->local_subtitles);
    // An empty choice is normal: the candidates stay listed in local_subtitles, but none is
    // loaded.
    const std::wstring chosen = player_core::ChooseLocalSubtitle(context->current_path, context->local_subtitles, files);
    if (chosen.empty()) return;
    // Raised before the call so that it is already set if adding the track sets off an event. It
    // stays 1 on success and is taken back on failure.
    context->subtitle_file_pending = 1;
    if (vlc_lib::AddSubtitleSlave(context->media_player, chosen, true)) {
        context->subtitle_file = chosen;
    } else {
        context->subtitle_file_pending = 0;
    }
}
