/*
 * Decides when the subtitle services are asked, and turns their queued answers into an offer or a
 * loaded file, with the on-screen texts that go with them. The status tick starts the automatic
 * search; an answer without subtitles moves it on along the chain Napisy24, NapiProjekt,
 * OpenSubtitles, as far as the settings allow. The steps meet in subtitle_service_state: started
 * flags hold back repeated automatic runs, and the offer fields hold a single offer until it is
 * accepted, replaced or reset. ResetSubtitleServiceState has to run between two media.
 */
#include "player/subtitles/subtitle_front_end.h"

#include "player/state/player_state.h"
#include "player/subtitles/camera_names.h"

#include <utility>

namespace player_core {
namespace {

// Both delays count from media_open_tick, not from each other: the earliest upload is at 60 s, not
// at 63 s.
constexpr uint64_t kAutomaticSearchDelayMs = 3000;
constexpr uint64_t kAutomaticUploadDelayMs = 60000;
constexpr int64_t kLongMediaMs = 1'200'000;  // 20 minutes

// Keeps such recordings out of the automatic searches; the menu commands do not ask this.
bool IsCameraRecording(const PlayerState& state) {
    return IsCameraRecordingName(state.current_path.c_str(), state.current_path.size());
}

// Leaves the visible notice alone, so callers hide it themselves. A late click then stops at the
// empty offer_data in AcceptFoundSubtitles.
void ClearOffer(SubtitleServiceState& service) {
    service.offer_kind = SubtitleOfferKind::None;
    service.offer_media_path.clear();
    service.offer_extension.clear();
    service.offer_data.clear();
}

// An open request of either kind holds back the automatic NapiProjekt upload, so an answered
// request has to be ended.
void EndNapiProjektRequest(SubtitleServiceState& service) {
    service.napiprojekt_request = NapiProjektRequest::None;
    service.napiprojekt_media_path.clear();
}

// A job may finish after the user has opened another film, so each update is compared with the
// path that is open now before it is applied.
bool ForCurrentMedia(const PlayerState& state, SubtitleHost& host, const std::wstring& media_path) {
    return host.SamePath(media_path, state.current_path);
}

// An automatic Napisy24 or NapiProjekt answer without subtitles: the next
// service of the chain.
void AutomaticFallBack(PlayerState* state, SubtitleHost& host, bool include_napiprojekt) {
    // The user may have loaded subtitles while the service was working; the chain then ends here.
    if (HasActiveSubtitles(state)) return;
    // When the check starts, its own empty answer comes back here later with include_napiprojekt
    // false. That leads on to OpenSubtitles and keeps the chain from circling.
    if (include_napiprojekt && TryAutomaticNapiProjektCheck(state, host)) return;
    TryAutomaticOpenSubtitlesSearch(state, host);
}

// A start refused because the service is busy is shown as work in progress, another refusal as a
// connection problem.
void ShowRefusedOpenSubtitlesDownload(SubtitleHost& host) {
    if (host.IsOpenSubtitlesBusy())
        host.ShowOsdText(host.LocalizedText("OpenSubSearching", L"OpenSubtitles: trwa pobieranie"));
    else
        host.ShowOsdText(host.LocalizedText("ConnectionError", L"Problem z połączeniem, spróbuj ponownie później..."));
}

}  // namespace

// Off outweighs the rest: with subtitles_off set, a remembered file or a selected track does not
// count. A file name alone is enough, so a file just added counts before its track appears in
// subtitle_tracks.
bool HasActiveSubtitles(const PlayerState* state) {
    if (state == nullptr || state->subtitles_off != 0) return false;
    if (!state->subtitle_file.empty()) return true;
    for (const auto& track : state->subtitle_tracks)
        if (track.selected) return true;
    return false;
}

// Only records the choice; nothing here tells the player. Without clearing the file,
// HasActiveSubtitles would go on counting it after a switch to a track.
void SetSubtitleTrackChoice(PlayerState* state, const std::string& track_id) {
    if (state == nullptr) return;
    state->subtitle_file.clear();
    if (track_id == "none") {
        state->subtitle_track_name.clear();
        state->subtitles_off = 1;
    } else {
        state->subtitle_track_name = track_id;
        state->subtitles_off = 0;
    }
}

// The search flags have to fall together: RunAutomaticSubtitleServices tests them as one, so a
// single flag left set would keep the next film from being searched at all.
void ResetSubtitleServiceState(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return;
    SubtitleServiceState& service = state->subtitle_service_state;
    ClearOffer(service);
    service.napiprojekt_request = NapiProjektRequest::None;
    service.napisy24_search_started = false;
    service.napisy24_upload_started = false;
    service.napiprojekt_search_started = false;
    service.napiprojekt_from_menu = false;
    service.napiprojekt_upload_started = false;
    service.napiprojekt_media_path.clear();
    service.napiprojekt_deadline = 0;
    service.opensubtitles_results.clear();
    service.opensubtitles_results_media_path.clear();
    service.offered_result_index = 0;
    service.downloaded_subtitle_sources.clear();
    service.opensubtitles_search_started = false;
    host.ShowSubtitlesFoundNotice(false);
}

// The flag is set only when the host accepts the start. Refused from the tick with no other search
// begun, it is tried again on the next tick; refused from a fallback it is not, because the
// earlier service's flag already counts as a search.
bool TryAutomaticOpenSubtitlesSearch(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return false;
    SubtitleServiceState& service = state->subtitle_service_state;
    if (service.opensubtitles_search_started || !state->settings.CSubOS || IsCameraRecording(*state)) return false;
    if (!host.StartOpenSubtitlesSearch(true, state->settings.CSubOS2)) return false;
    service.opensubtitles_search_started = true;
    return true;
}

// False means that nothing was started, whatever the reason, and both automatic callers take it as
// the sign to try OpenSubtitles. A check begun from the menu sets the same flag, so the chain then
// skips NapiProjekt for this media.
bool TryAutomaticNapiProjektCheck(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return false;
    SubtitleServiceState& service = state->subtitle_service_state;
    if (service.napiprojekt_search_started || !state->settings.CSubNapiCheck || !host.PolishServicesEnabled() ||
        IsCameraRecording(*state))
        return false;
    if (!host.StartNapiProjektCheck()) return false;
    service.napiprojekt_search_started = true;
    return true;
}

// Waits for tracks_known because HasActiveSubtitles could not yet see a selected embedded track,
// and a film that has subtitles would be searched for needlessly.
void RunAutomaticSubtitleServices(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr || state->current_path.empty() || state->tracks_known == 0 || state->audio_only != 0 ||
        host.IsUrl(state->current_path))
        return;
    SubtitleServiceState& service = state->subtitle_service_state;
    const auto& settings = state->settings;
    const uint64_t now = host.NowMs();
    const uint64_t opened = state->media_open_tick.load();

    // One chain for each media: once a service has started, the following steps come from its
    // answers and not from this tick.
    const bool searched =
        service.napisy24_search_started || service.napiprojekt_search_started || service.opensubtitles_search_started;
    // Opened at tick 10000, a film is searched from tick 13000 on. The delay is added to opened
    // instead of subtracting opened from now, which would wrap around if opened were the later
    // one. The length test is strict, so a film of exactly 1,200,000 ms is left out.
    if (!searched && now >= opened + kAutomaticSearchDelayMs && !HasActiveSubtitles(state) &&
        !IsCameraRecording(*state) && host.MediaLengthMs() > kLongMediaMs) {
        if (!host.PolishServicesEnabled()) {
            TryAutomaticOpenSubtitlesSearch(state, host);
        } else if (settings.CSubNapisy24Check) {
            // A refused start does not pass on to the other services; the flag stays false and the
            // next tick tries Napisy24 again.
            if (host.StartNapisy24Download(true)) service.napisy24_search_started = true;
        } else if (!TryAutomaticNapiProjektCheck(state, host)) {
            TryAutomaticOpenSubtitlesSearch(state, host);
        }
    }

    // The file is asked for separately because HasActiveSubtitles is also true for a selected
    // embedded track, which has no file to send.
    if (!service.napisy24_upload_started && settings.CSubNapisy24Upl && host.PolishServicesEnabled() &&
        now >= opened + kAutomaticUploadDelayMs && HasActiveSubtitles(state) && !state->subtitle_file.empty()) {
        if (host.StartNapisy24Upload()) service.napisy24_upload_started = true;
    }

    // Switching on the Napisy24 upload rules this one out, even when that upload was refused. An
    // open NapiProjekt request is waited for, since starting an upload would overwrite it.
    if (!service.napiprojekt_upload_started && !settings.CSubNapisy24Upl && settings.CSubNapiUpl &&
        host.PolishServicesEnabled() && now >= opened + kAutomaticUploadDelayMs && HasActiveSubtitles(state) &&
        service.napiprojekt_request == NapiProjektRequest::None) {
        // Reports are off because a refusal is repeated on each later tick. The test for an
        // external file is made inside the call.
        if (UploadNapiProjektSubtitles(state, host, false)) service.napiprojekt_upload_started = true;
    }
}

bool SearchOpenSubtitles(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return false;
    // The earlier results go only after the new search was accepted; a refused one leaves the list
    // usable.
    if (host.StartOpenSubtitlesSearch(false, false)) {
        state->subtitle_service_state.opensubtitles_results.clear();
        state->subtitle_service_state.opensubtitles_results_media_path.clear();
        host.ShowOsdText(host.LocalizedText("OpenSubSearching", L"OpenSubtitles: wyszukiwanie..."));
        return true;
    }
    if (host.IsOpenSubtitlesBusy())
        host.ShowOsdText(host.LocalizedText("OpenSubSearching", L"OpenSubtitles: wyszukiwanie..."));
    else
        host.ShowOsdText(host.LocalizedText("PlayVideoFirst", L"Najpierw uruchom film"));
    return false;
}

bool DownloadOpenSubtitlesResult(PlayerState* state, SubtitleHost& host, size_t index) {
    if (state == nullptr) return false;
    const SubtitleServiceState& service = state->subtitle_service_state;
    // An index means something only for the film whose search filled the list. With three results,
    // 0 to 2 pass and 3 is refused without a text.
    if (index >= service.opensubtitles_results.size() ||
        !host.SamePath(service.opensubtitles_results_media_path, state->current_path))
        return false;
    // A copy: the results may be replaced while the job starts.
    const opensubtitles::Result result = service.opensubtitles_results[index];
    if (host.StartOpenSubtitlesDownload(result)) {
        host.ShowOsdText(host.LocalizedText("OpenSubSearching", L"OpenSubtitles: wyszukiwanie..."));
        return true;
    }
    ShowRefusedOpenSubtitlesDownload(host);
    return false;
}

bool DownloadNapiProjektSubtitles(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return false;
    SubtitleServiceState& service = state->subtitle_service_state;
    if (state->current_path.empty() || host.IsUrl(state->current_path)) {
        host.ShowOsdText(host.LocalizedText("NoMediaFile", L"Brak otwartego filmu"));
        return false;
    }
    // With the program installed, the download is handed over to it. Otherwise the check fetches
    // the subtitles, and they come back through ApplyNapiProjektUpdates as an offer.
    if (host.IsNapiProjektInstalled()) {
        if (!host.StartNapiProjektDownload()) {
            host.ShowOsdText(host.LocalizedText("ProgramStartError", L"Nie udało się uruchomić programu pomocniczego"));
            return false;
        }
        service.napiprojekt_request = NapiProjektRequest::Download;
        service.napiprojekt_media_path = state->current_path;
        service.napiprojekt_deadline = 0;
        return true;
    }
    if (!host.StartNapiProjektCheck()) {
        host.ShowOsdText(host.LocalizedText("ConnectionError", L"Problem z połączeniem, spróbuj ponownie później..."));
        return false;
    }
    service.napiprojekt_search_started = true;
    // Makes the answer be offered even when subtitles are already active, and makes a failure show
    // a text instead of starting the automatic fallback.
    service.napiprojekt_from_menu = true;
    service.napiprojekt_request = NapiProjektRequest::Download;
    service.napiprojekt_media_path = state->current_path;
    host.ShowOsdText(host.LocalizedText("OpenSubSearching", L"NapiProjekt: wyszukiwanie napisów..."));
    return true;
}

// The report flag silences only the refusals; the return value is the same either way. The request
// is recorded after the start succeeded, so a failed start leaves an earlier one untouched.
bool UploadNapiProjektSubtitles(PlayerState* state, SubtitleHost& host, bool report) {
    if (state == nullptr) return false;
    SubtitleServiceState& service = state->subtitle_service_state;
    if (state->current_path.empty() || state->subtitle_file.empty() || host.IsUrl(state->current_path)) {
        if (report) host.ShowOsdText(host.LocalizedText("NoSubtitlesUpload", L"Brak napisów do wysłania"));
        return false;
    }
    if (!host.IsNapiProjektInstalled()) {
        if (report) host.ShowOsdText(host.LocalizedText("NapiNotFound", L"Nie znaleziono NapiProjektu"));
        return false;
    }
    if (!host.StartNapiProjektUpload()) {
        if (report)
            host.ShowOsdText(host.LocalizedText("ProgramStartError", L"Nie udało się uruchomić programu pomocniczego"));
        return false;
    }
    service.napiprojekt_request = NapiProjektRequest::Upload;
    service.napiprojekt_media_path = state->current_path;
    service.napiprojekt_deadline = 0;
    return true;
}

// Each failure shows its own text, so callers add one only on success. A file that was written but
// could not be loaded is not removed here.
bool SaveAndLoadSubtitle(PlayerState* state, SubtitleHost& host, const std::wstring& media_path,
                         const std::wstring& extension, const std::vector<uint8_t>& data,
                         const std::wstring& source_link) {
    if (state == nullptr) return false;
    std::wstring saved_path;
    if (!host.SaveDownloadedSubtitle(media_path, extension, data, &saved_path)) {
        host.ShowOsdText(host.LocalizedText("FileWriteError", L"Błąd zapisu do pliku!"));
        return false;
    }
    auto& sources = state->subtitle_service_state.downloaded_subtitle_sources;
    // The path may have held an earlier download. Its link is dropped before loading, so new bytes
    // never keep an old link when the load fails or no link is given.
    sources.erase(saved_path);
    if (!host.LoadSubtitleFile(saved_path)) {
        host.ShowOsdText(host.LocalizedText("SubtitleLoadError", L"Nie udało się wczytać napisów"));
        return false;
    }
    host.RefreshAfterSubtitleLoad();
    if (!source_link.empty()) sources[saved_path] = source_link;
    return true;
}

void AcceptFoundSubtitles(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return;
    SubtitleServiceState& service = state->subtitle_service_state;
    // A click on a notice left from another film does nothing.
    if (!host.SamePath(service.offer_media_path, state->current_path)) return;
    if (service.offer_kind == SubtitleOfferKind::OpenSubtitlesResult) {
        // This kind of offer holds only an index, and a newer search may have replaced the list:
        // index 2 is refused once only two results remain.
        if (service.offered_result_index >= service.opensubtitles_results.size()) return;
        const opensubtitles::Result result = service.opensubtitles_results[service.offered_result_index];
        // Only the notice goes; the offer stays, because the bytes arrive later as a Downloaded
        // update, which clears it.
        if (host.StartOpenSubtitlesDownload(result))
            host.ShowSubtitlesFoundNotice(false);
        else
            ShowRefusedOpenSubtitlesDownload(host);
        return;
    }
    // The other kinds carry their bytes with them, so empty data means that there is nothing to
    // save, as after ClearOffer.
    if (service.offer_data.empty()) return;
    // Copies: the save and load may run the message loop's other handlers.
    const std::vector<uint8_t> data = service.offer_data;
    const std::wstring extension = service.offer_extension;
    const std::wstring media_path = state->current_path;
    // Read now because ClearOffer resets the kind before the closing text needs it.
    const bool napiprojekt = service.offer_kind == SubtitleOfferKind::NapiProjekt;
    // On failure the offer and its notice stay, so the user can click again.
    if (!SaveAndLoadSubtitle(state, host, media_path, extension, data, std::wstring())) return;
    ClearOffer(service);
    host.ShowSubtitlesFoundNotice(false);
    host.ShowOsdText(std::wstring(napiprojekt ? L"NapiProjekt" : L"Napisy24") + L": " +
                     host.LocalizedText("SubtitleDownloaded", L"napisy pobrane"));
}

void ApplyNapisy24Updates(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return;
    SubtitleServiceState& service = state->subtitle_service_state;
    napisy24::Update update;
    while (host.TakeNapisy24Update(&update)) {
        // An update for another film is still taken off the queue, just not applied.
        if (!ForCurrentMedia(*state, host, update.media_path)) continue;
        switch (update.type) {
        case napisy24::UpdateType::Downloaded:
            if (SaveAndLoadSubtitle(state, host, update.media_path, update.extension, update.data, std::wstring()))
                host.ShowOsdText(host.LocalizedText("SubtitleDownloaded", L"Napisy pobrane"));
            break;
        case napisy24::UpdateType::Saved:
            // The file is already written in this case, so only loading is left; a link kept for
            // the same path would belong to the former contents.
            service.downloaded_subtitle_sources.erase(update.saved_path);
            if (host.LoadSubtitleFile(update.saved_path)) {
                host.RefreshAfterSubtitleLoad();
                host.ShowOsdText(host.LocalizedText("SubtitleDownloaded", L"Napisy pobrane"));
            } else {
                host.ShowOsdText(host.LocalizedText("SubtitleLoadError", L"Nie udało się wczytać napisów"));
            }
            break;
        case napisy24::UpdateType::SaveFailed:
            host.ShowOsdText(host.LocalizedText("FileWriteError", L"Błąd zapisu do pliku!"));
            break;
        case napisy24::UpdateType::Offered:
            // Tested again because the user may have loaded subtitles or switched the services off
            // since the search began. An earlier offer is left as it is.
            if (!host.PolishServicesEnabled() || HasActiveSubtitles(state)) break;
            service.offer_kind = SubtitleOfferKind::Napisy24;
            service.offer_media_path = std::move(update.media_path);
            service.offer_extension = std::move(update.extension);
            service.offer_data = std::move(update.data);
            host.ShowSubtitlesFoundNotice(true);
            break;
        case napisy24::UpdateType::NotFound:
            // An automatic miss stays silent and moves the chain on; a search the user asked for
            // ends with a text.
            if (update.automatic)
                AutomaticFallBack(state, host, true);
            else
                host.ShowOsdText(host.LocalizedText("SubtitleNotFound", L"Nie znaleziono napisów"));
            break;
        case napisy24::UpdateType::Failed:
            if (update.automatic)
                AutomaticFallBack(state, host, true);
            else
                host.ShowOsdText(host.LocalizedText("NoInternet", L"Brak połączenia z internetem!"));
            break;
        }
    }
}

void ApplyNapiProjektUpdates(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return;
    SubtitleServiceState& service = state->subtitle_service_state;
    napiprojekt::Update update;
    while (host.TakeNapiProjektUpdate(&update)) {
        if (!ForCurrentMedia(*state, host, update.media_path)) continue;
        if (update.type == napiprojekt::UpdateType::Found) {
            // What the user asked for is offered regardless; an automatic find only while it is
            // still wanted.
            const bool keep =
                service.napiprojekt_from_menu || (host.PolishServicesEnabled() && !HasActiveSubtitles(state));
            if (keep) {
                service.offer_kind = SubtitleOfferKind::NapiProjekt;
                service.offer_media_path = std::move(update.media_path);
                service.offer_extension = L".srt";
                service.offer_data = std::move(update.data);
                service.napiprojekt_from_menu = false;
                // Ends a download only; an upload request that is open at this moment goes on.
                if (service.napiprojekt_request == NapiProjektRequest::Download) EndNapiProjektRequest(service);
                host.ShowSubtitlesFoundNotice(true);
            }
        } else if (service.napiprojekt_from_menu) {
            // Lowered with the first answer, so that a later automatic one is not taken for the
            // user's.
            service.napiprojekt_from_menu = false;
            EndNapiProjektRequest(service);
            if (update.type == napiprojekt::UpdateType::NotFound)
                host.ShowOsdText(host.LocalizedText("SubtitleNotFound", L"Nie znaleziono napisów"));
            else
                host.ShowOsdText(
                    host.LocalizedText("ConnectionError", L"Problem z połączeniem, spróbuj ponownie później..."));
        } else {
            AutomaticFallBack(state, host, false);
        }
    }
}

void ApplyOpenSubtitlesUpdates(PlayerState* state, SubtitleHost& host) {
    if (state == nullptr) return;
    SubtitleServiceState& service = state->subtitle_service_state;
    opensubtitles::Update update;
    while (host.TakeOpenSubtitlesUpdate(&update)) {
        if (!ForCurrentMedia(*state, host, update.media_path)) continue;
        switch (update.type) {
        case opensubtitles::UpdateType::SearchFinished: {
            // Read before the results are moved away.
            const bool found = !update.results.empty();
            // An empty list replaces the old one too, so results and path continue to describe the
            // same search.
            service.opensubtitles_results = std::move(update.results);
            service.opensubtitles_results_media_path = std::move(update.media_path);
            // An automatic search fills the list quietly. A ResultOffered update brings the
            // notice, and its index points into the list stored here, so it has to come after this
            // one.
            if (update.automatic) break;
            if (found)
                host.ShowOsdText(host.LocalizedText("OpenSubFound", L"OpenSubtitles: znaleziono napisy!"));
            else
                host.ShowOsdText(host.LocalizedText("OpenSubNotFound", L"OpenSubtitles: nie znaleziono napisów!"));
            break;
        }
        case opensubtitles::UpdateType::ResultOffered:
            if (HasActiveSubtitles(state) || update.result_index >= service.opensubtitles_results.size()) break;
            service.offer_kind = SubtitleOfferKind::OpenSubtitlesResult;
            service.offer_media_path = std::move(update.media_path);
            // The offer fields are shared by the services; bytes and extension from an earlier
            // Napisy24 or NapiProjekt offer must not stay under the new kind.
            service.offer_extension.clear();
            service.offer_data.clear();
            service.offered_result_index = update.result_index;
            host.ShowSubtitlesFoundNotice(true);
            break;
        case opensubtitles::UpdateType::Downloaded:
            // The error text has already been shown, and a pending offer survives. On success the
            // zip link is remembered for the saved path.
            if (!SaveAndLoadSubtitle(state, host, update.media_path, update.extension, update.data, update.zip_link))
                break;
            // Withdraws whatever offer is open, whichever service made it, because the film now
            // has its subtitles.
            ClearOffer(service);
            host.ShowSubtitlesFoundNotice(false);
            host.ShowOsdText(host.LocalizedText("OpenSubDownloaded", L"OpenSubtitles: napisy pobrane!"));
            break;
        case opensubtitles::UpdateType::Failed:
            // OpenSubtitles is the last in the chain, so an automatic failure has nothing to fall
            // back to and ends without a text.
            if (!update.automatic)
                host.ShowOsdText(host.LocalizedText("NoInternet", L"Brak połączenia z internetem!"));
            break;
        }
    }
}

}  // namespace player_core
