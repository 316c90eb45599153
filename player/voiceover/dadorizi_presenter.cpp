/*
 * Turns the player's state and the settings controls into a request, runs it on a background job
 * and lets the answer come back as queued updates, with the host told that some are waiting.
 * Account checks and narration requests share get_job_, while owned_job_ looks up and downloads a
 * narration the account already owns. UpdateForMovie drives that lookup and the notice for it, and
 * forgets both when the movie or the account changes. Shutdown stops the jobs before it lets go of
 * the attached state.
 */
#include "player/voiceover/dadorizi_presenter.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/render_context.h"
#include "player/subtitles/camera_names.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/narration_job.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "player/voiceover/voiceover_service.h"
#include "ui/fmx/node_access.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace player_core {

namespace {

// 20 minutes; the movie has to be longer than this, not equal to it.
constexpr int64_t kOwnedCheckMinLengthMs = 1200000;
constexpr int64_t kNoticeMs = 7000;

// An empty path means that no movie is open, whatever audio_only says.
bool MediaHasVideo(const render_context& context) { return !context.current_path.empty() && !context.audio_only; }

// A drive or UNC path: a bare name would resolve against the current folder.
bool IsFullPath(const std::wstring& path) {
    // The separator is required because "C:film.mkv" would still depend on the current folder of
    // drive C.
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    // Without a separator the whole text is the name; a path that ends in one gives an empty name.
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The pointer may lead into the map, so it is valid only while translations lives unchanged. An
// entry that exists but is empty is returned as it is; the default stands in only for a missing or
// null key, and the result is never null.
const wchar_t* LocalizedText(const TranslationMap& translations, const char* key, const wchar_t* default_text) {
    if (key != nullptr) {
        const auto found = translations.find(key);
        if (found != translations.end()) return found->second.c_str();
    }
    return default_text != nullptr ? default_text : L"";
}

// The host is kept as a plain pointer and is used by the workers and by Shutdown in the
// destructor, so it has to outlive the presenter.
DadoriZIPresenter::DadoriZIPresenter(DadoriZIPresenterHost* host) : host_(host) {}

DadoriZIPresenter::~DadoriZIPresenter() {
    // At the end of the process the state it was attached to may be gone
    // (the shell shuts the voice-over down before; a test may not): the
    // destructor touches none of it.
    context_ = nullptr;
    settings_scene_ = nullptr;
    volume_scene_ = nullptr;
    // The job bodies capture this, so they are joined while the members they use still exist.
    reference_job_.Shutdown();
    owned_job_.Shutdown();
    status_job_.Shutdown();
    get_job_.Shutdown();
    // As context_ is already null, this reaches the timer and the players only if a player is
    // still there.
    Shutdown();
}

// The pointers are borrowed and used on later calls, so they must stay valid until Shutdown or
// another Attach.
void DadoriZIPresenter::Attach(render_context* context, ui::fmx::Scene* settings_scene, ui::fmx::Scene* volume_scene) {
    context_ = context;
    settings_scene_ = settings_scene;
    volume_scene_ = volume_scene;
}

DadoriZIRequest DadoriZIPresenter::CaptureRequest(bool fresh_tracks) { return Capture(fresh_tracks, true); }

// Copies what a job needs at one moment, so the body can work from its own values while the player
// and the controls move on. Without a context only the service address is filled in. Leaving the
// translations out saves copying the map on calls that show no message.
DadoriZIRequest DadoriZIPresenter::Capture(bool fresh_tracks, bool with_translations) {
    DadoriZIRequest request;
    request.service_base_url = VoiceoverServiceBaseUrl();
    if (context_ == nullptr) return request;
    const render_context& context = *context_;
    const auto& settings = context.settings;
    const bool has_video = MediaHasVideo(context);
    request.play_beside_film = !(settings.AudioSPDIF || settings.AudioHDMIPassthrough) && has_video;
    request.language_folder = settings.language_folder;
    request.ui_language = settings.SelLang;
    if (with_translations) request.translations = settings.translations;
    request.movie_path = context.current_path;
    // This token belongs to get_job_. A request meant for owned_job_ must replace it, as
    // UpdateForMovie and DownloadOwnedNarration do, or it would be compared with the wrong
    // counter.
    request.generation = get_job_.Generation();
    request.has_video_movie = has_video;
    // With a player open its own times are asked for; otherwise the last ones kept in the context
    // have to do.
    if (context.media_player != nullptr) {
        request.movie_time_ms = host_->PlayerTimeMs(context.media_player);
        request.movie_length_ms = vlc_lib::GetLengthMs(context.media_player);
    } else {
        request.movie_time_ms = context.playback_time_ms;
        request.movie_length_ms = context.playback_length_ms;
    }
    request.video_width = context.video_width;
    request.video_height = context.video_height;
    // Clamped before and after the subtraction: a volume of 250 with a reduction of 30 gives 200 -
    // 30 = 170, and 20 with 30 gives 0 instead of -10. The volume control read below can replace
    // the result.
    request.narrator_volume = std::clamp(std::clamp(settings.Volume, 0, 200) - settings.AITrackVolumeDiv, 0, 200);

    if (settings_scene_ != nullptr) {
        ui::fmx::get_node_text(settings_scene_, "eDadoriZIUserEmail", &request.email);
        ui::fmx::get_node_text(settings_scene_, "eDadoriZIUserCode", &request.code);
        ui::fmx::get_node_text(settings_scene_, "cVorizuLang", &request.voice_language_label);
        request.voice_language_code = VoiceLanguageCode(request.voice_language_label);
        ui::fmx::get_node_checked(settings_scene_, "chkVorizuVoiceSample", &request.use_voice_sample);
        ui::fmx::get_node_checked(settings_scene_, "chkVorizuInsertAudioTrack", &request.insert_audio_track);
        ui::fmx::get_node_checked(settings_scene_, "chkVorizuRebuild", &request.request_again);
        // A narration that goes into the film as a track is not also played beside it.
        if (request.insert_audio_track) request.play_beside_film = false;
        ui::fmx::get_node_value(settings_scene_, "SpeechAIVolume", &request.narrator_volume);
    }

    request.voice_sample_path = chosen_voice_sample_;
    // The typed path is tried only when the chosen sample is empty or its file is gone, and it
    // counts only if it is a full path to an existing file.
    if (chosen_voice_sample_.empty() || !host_->FileExists(chosen_voice_sample_)) {
        std::wstring typed;
        if (settings_scene_ != nullptr && ui::fmx::get_node_text(settings_scene_, "eVorizuVoiceSample", &typed) &&
            IsFullPath(typed) && host_->FileExists(typed))
            request.voice_sample_path = typed;
    }

    if (!context.subtitles_off) {
        std::vector<vlc_lib::TrackInfo> fresh;
        const std::vector<vlc_lib::TrackInfo>* tracks = &context.subtitle_tracks;
        // Fresh tracks are read from the player and the known subtitle file is left out, so the
        // selected track alone decides. Otherwise the cached list is used, and a known file makes
        // the search below unnecessary.
        if (fresh_tracks) {
            vlc_lib::GetSubtitleTracks(context.media_player, &fresh);
            tracks = &fresh;
        } else {
            request.external_subtitle_file = context.subtitle_file;
        }
        if (request.external_subtitle_file.empty()) {
            // Counts only embedded tracks, since slave tracks come from separate files. With an
            // embedded track, a slave and then a selected embedded one, the index is 1, not the
            // list position 2.
            int32_t embedded = 0;
            for (const vlc_lib::TrackInfo& track : *tracks) {
                const bool slave = vlc_lib::IsSlaveTrackId(track.id);
                if (track.selected) {
                    if (slave)
                        request.slave_subtitle_id = track.id;
                    else
                        request.embedded_subtitle_index = embedded;
                    request.subtitle_codec = track.codec;
                    break;
                }
                if (!slave) ++embedded;
            }
        }
    }

    for (size_t i = 0; i < context.audio_tracks.size(); ++i) {
        // The first selected track wins and its list position becomes the index. A channel count
        // of 0 leaves the request's default in place.
        if (!context.audio_tracks[i].selected) continue;
        request.audio_track_index = static_cast<int32_t>(i);
        if (context.audio_tracks[i].channels != 0)
            request.audio_channels = static_cast<int32_t>(context.audio_tracks[i].channels);
        break;
    }
    return request;
}

void DadoriZIPresenter::QueueUpdate(DadoriZIUpdate update, const Snapshot& snapshot) {
    // The callback holds the host pointer rather than this, so it needs nothing else from the
    // presenter.
    DadoriZIPresenterHost* host = host_;
    get_job_.PostUpdate(snapshot.movie_path, snapshot.generation, std::move(update),
                        [host]() { host->NotifyUpdatesPending(); });
}

// The change goes through the queue even when asked for on the UI thread, so it keeps its order
// with what the worker posts.
void DadoriZIPresenter::QueueEnabled(const Snapshot& snapshot, const char* control, bool enabled) {
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::SetEnabled;
    update.control = control;
    update.flag = enabled;
    QueueUpdate(std::move(update), snapshot);
}

namespace {

// Start that treats a thread that cannot be made as a refusal.
bool TryStart(DadoriZIJob& job, std::function<void()> body) {
    // A running job and a failed thread creation both come back as false, so callers have one path
    // for undoing what they prepared.
    try {
        return job.Start(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

void DadoriZIPresenter::StartDadoriZIUserWorker(Snapshot snapshot, bool quiet) {
    // Queued before the thread starts, so an enable posted by the worker can only come after it.
    QueueEnabled(snapshot, "btnDadoriZICheck", false);
    auto body = [this, snapshot, quiet]() {
        try {
            std::unique_ptr<DadoriZIWorkerPlatform> platform = host_->CreateWorkerPlatform(get_job_);
            // Thrown so that a missing platform takes the same way out as a failed job and the
            // button comes back.
            if (platform == nullptr) throw std::runtime_error("no worker platform");
            RunDadoriZIUserJob(snapshot, quiet, *platform);
        } catch (...) {
            // Posting can throw as well, for example when memory runs out; that second failure is
            // dropped.
            try {
                QueueEnabled(snapshot, "btnDadoriZICheck", true);
            } catch (...) {
            }
        }
    };
    if (!TryStart(get_job_, std::move(body))) QueueEnabled(snapshot, "btnDadoriZICheck", true);
}

void DadoriZIPresenter::VerifyAccount(bool quiet) {
    DadoriZIRequest request = CaptureRequest(false);
    // With either field empty nothing starts and no message is shown, even when quiet is false.
    if (!request.email.empty() && !request.code.empty()) StartDadoriZIUserWorker(std::move(request), quiet);
}

void DadoriZIPresenter::RequestNarration() {
    // Asks for fresh tracks because the subtitle selected right now decides what is narrated.
    DadoriZIRequest request = CaptureRequest(true);
    if (!request.has_video_movie) {
        host_->ShowMessage(LocalizedText(request.translations, "PlayVideoFirst", L"Proszę najpierw włączyć film"),
                           kMessageInformation);
        return;
    }
    if (request.voice_language_code.empty()) {
        host_->ShowMessage(LocalizedText(request.translations, "ChooseVoiceLanguage", L"Wybierz język Dadoriz"),
                           kMessageInformation);
        return;
    }
    // Comes after both checks, so their early returns leave the button alone. From here on
    // StartDadoriZIGetWorker has to enable it again on each path that starts no job.
    QueueEnabled(request, "btnDadoriZIGet", false);
    StartDadoriZIGetWorker(std::move(request));
}

void DadoriZIPresenter::StartDadoriZIGetWorker(Snapshot snapshot) {
    // A slave subtitle is known only by its track id, so its file is looked up here, before the
    // job starts. An empty path ends the request with a message.
    if (!snapshot.slave_subtitle_id.empty()) {
        vlc_lib::TrackInfo track;
        track.id = snapshot.slave_subtitle_id;
        snapshot.external_subtitle_file =
            vlc_lib::GetSlaveFilePath(context_ != nullptr ? context_->media_player : nullptr, track);
        if (snapshot.external_subtitle_file.empty()) {
            host_->ShowMessage(LocalizedText(snapshot.translations, "SubtitleSelectError",
                                             L"Nie udało się wybrać zewnętrznych napisów."),
                               kMessageInformation);
            QueueEnabled(snapshot, "btnDadoriZIGet", true);
            return;
        }
    }
    // The folder matters only for a narration inserted as a track. Declining clears the status
    // line and gives the button back.
    if (snapshot.insert_audio_track && !host_->ConfirmOutputFolder(snapshot.output_folder)) {
        ui::fmx::set_node_text(settings_scene_, "LDadoriZIStatus", L"");
        QueueEnabled(snapshot, "btnDadoriZIGet", true);
        return;
    }
    // The body takes snapshot by move, so a copy is kept for the case where the job does not
    // start.
    const Snapshot refused = snapshot;
    auto body = [this, snapshot = std::move(snapshot)]() {
        try {
            std::unique_ptr<DadoriZIWorkerPlatform> platform = host_->CreateWorkerPlatform(get_job_);
            if (platform == nullptr) throw std::runtime_error("no worker platform");
            RunDadoriZIGetJob(snapshot, *platform);
        } catch (...) {
            try {
                QueueEnabled(snapshot, "btnDadoriZIGet", true);
            } catch (...) {
            }
        }
    };
    if (!TryStart(get_job_, std::move(body))) QueueEnabled(refused, "btnDadoriZIGet", true);
}

// Serves both the lookup and the download, told apart by the flag. The request must carry a token
// of owned_job_.
bool DadoriZIPresenter::StartMovieNoticeWorker(DadoriZIRequest request, bool download) {
    // The key is copied before the request moves into the body; MatchesOwnedNarration later
    // compares against it to tell whether the narration found still fits.
    owned_key_movie_ = request.movie_path;
    owned_key_email_ = request.email;
    owned_key_code_ = request.code;
    auto body = [this, request = std::move(request), download]() {
        try {
            std::unique_ptr<DadoriZIWorkerPlatform> platform = host_->CreateWorkerPlatform(owned_job_);
            if (platform == nullptr) throw std::runtime_error("Cannot create movie notice worker");
            RunOwnedMovieRequest(request, download, *platform);
        } catch (...) {
            try {
                DadoriZIUpdate update;
                update.kind = DadoriZIUpdateKind::ShowMessage;
                // Tells the receiver whether a download or only the background lookup failed.
                update.flag = download;
                update.text = LocalizedText(request.translations, "ConnectionError",
                                            L"Problem z połączeniem, spróbuj ponownie później...");
                DadoriZIPresenterHost* host = host_;
                // Posted to owned_job_ directly, because QueueUpdate would put it into the queue
                // of get_job_.
                owned_job_.PostUpdate(request.movie_path, request.generation, std::move(update),
                                      [host]() { host->NotifyUpdatesPending(); });
            } catch (...) {
            }
        }
    };
    return TryStart(owned_job_, std::move(body));
}

// Clears everything learned for the old key. With check_started_ false the next eligible call may
// look again, and -1 stands for no audio track.
void DadoriZIPresenter::ForgetOwnedCheck() {
    check_started_ = false;
    owned_narration_id_.clear();
    owned_audio_track_ = -1;
    download_started_ = false;
    notice_armed_ = false;
    notice_until_ = 0;
    previous_subtitles_notice_ = false;
}

// Meant to be called again and again; each call compares the state with the last one and returns
// whether the notice should be visible now.
bool DadoriZIPresenter::UpdateForMovie(bool subtitles_notice_visible) {
    if (context_ == nullptr) return false;
    DadoriZIRequest request = Capture(false, false);
    if (request.movie_path != owned_key_movie_ || request.email != owned_key_email_ ||
        request.code != owned_key_code_) {
        // Cancel does not wait, so the old lookup may still be running. Its token is stale from
        // here on, and the new lookup below holds off until a later call finds the job idle.
        owned_job_.Cancel();
        owned_key_movie_ = request.movie_path;
        owned_key_email_ = request.email;
        owned_key_code_ = request.code;
        ForgetOwnedCheck();
    }
    const bool no_account = request.email.empty() || request.code.empty();
    const bool eligible = request.has_video_movie && context_->tracks_known != 0;
    const int64_t now = host_->NowMs();
    const auto arm = [&]() {
        notice_armed_ = true;
        // Armed at 10,000 ms, the notice shows while the time is below 17,000.
        notice_until_ = now + kNoticeMs;
    };
    if (subtitles_notice_visible) {
        // Arms when the subtitle notice appears, not while it stays up, or each call would push
        // the end back and the notice would never go.
        if (eligible && (!notice_armed_ || !previous_subtitles_notice_)) arm();
    } else if (!no_account && eligible && !owned_narration_id_.empty() && !notice_armed_) {
        // Without a subtitle notice, a known narration arms it once. The armed flag stays set
        // after the time runs out, so the notice does not return for the same movie and account.
        arm();
    }
    previous_subtitles_notice_ = subtitles_notice_visible;

    if (eligible) {
        // An active narrator or a started download hides the notice even before its time is up.
        notice_visible_ = !(IsNarratorActive() || download_started_) && notice_armed_ && now < notice_until_;
    } else {
        notice_visible_ = false;
    }

    if (eligible && !check_started_ && !owned_job_.IsRunning() && request.movie_length_ms > kOwnedCheckMinLengthMs &&
        !no_account) {
        const std::wstring name = FileNameOf(request.movie_path);
        // Camera recordings and paths that are not existing files get no lookup.
        if (!IsCameraRecordingName(name.c_str(), name.size()) && host_->FileExists(request.movie_path)) {
            // Replaces the token of get_job_ and adds the translations Capture left out, which the
            // failure message needs.
            request.generation = owned_job_.Generation();
            request.translations = context_->settings.translations;
            // If the start is refused this stays false, so the next call tries again.
            check_started_ = StartMovieNoticeWorker(std::move(request), false);
        }
    }
    return notice_visible_;
}

// A found id alone is not enough: the movie, email and code must still be those it was looked up
// for.
bool DadoriZIPresenter::MatchesOwnedNarration(const DadoriZIRequest& request) const {
    return !request.email.empty() && !request.code.empty() && !owned_narration_id_.empty() &&
           request.movie_path == owned_key_movie_ && request.email == owned_key_email_ &&
           request.code == owned_key_code_;
}

// True means that no owned narration fits and the caller may go on to something else. False covers
// a started download as well as a busy job or a refused start.
bool DadoriZIPresenter::DownloadOwnedNarration() {
    DadoriZIRequest request = CaptureRequest(false);
    if (!MatchesOwnedNarration(request)) return true;
    if (download_started_ || owned_job_.IsRunning() || get_job_.IsRunning()) return false;
    // A match needs an email, which Capture reads only with a context, so context_ is not null
    // here.
    const auto& settings = context_->settings;
    request.use_voice_sample = false;
    request.request_again = false;
    // Worked out afresh because Capture turns it off when a track is to be inserted.
    request.play_beside_film = !(settings.AudioSPDIF || settings.AudioHDMIPassthrough);
    request.owned_narration_id = owned_narration_id_;
    request.owned_audio_track = owned_audio_track_;
    request.generation = owned_job_.Generation();
    download_started_ = StartMovieNoticeWorker(std::move(request), true);
    // Hides the notice at once instead of at the next UpdateForMovie.
    if (download_started_) notice_visible_ = false;
    return false;
}

// Returns true only when there is neither an active narrator to mute nor an owned narration to
// fetch.
bool DadoriZIPresenter::ToggleNarrator() {
    if (IsNarratorActive()) {
        vlc_lib::ToggleMute(narrator_player_);
        return false;
    }
    const DadoriZIRequest request = Capture(false, false);
    if (MatchesOwnedNarration(request)) {
        // Captures again, this time with the translations that the worker's failure message needs.
        DownloadOwnedNarration();
        return false;
    }
    return true;
}

void DadoriZIPresenter::DeleteIfTemporary(const DadoriZIUpdate& update) {
    // For this kind of update text is a file path and flag marks the file as temporary. An update
    // that is never played would otherwise leave its file behind.
    if (update.kind == DadoriZIUpdateKind::PlayNarration && update.flag && !update.text.empty())
        host_->DeleteFile(update.text);
}

void DadoriZIPresenter::Shutdown() {
    std::vector<DadoriZIUpdate> taken;
    // Stop rather than the job's own Shutdown, which would drop the pending updates before their
    // temporary files could be deleted.
    reference_job_.Stop();
    owned_job_.Stop();
    // Taken after the join, so the worker can post nothing more.
    taken = owned_job_.TakeUpdates();
    status_job_.Stop();
    get_job_.Stop();
    std::vector<DadoriZIUpdate> get_updates = get_job_.TakeUpdates();
    taken.insert(taken.end(), std::make_move_iterator(get_updates.begin()), std::make_move_iterator(get_updates.end()));
    for (const DadoriZIUpdate& update : taken) DeleteIfTemporary(update);
    // If nothing was attached and no player exists, the host's timer is left alone.
    if (context_ != nullptr || preview_player_ != nullptr || narrator_player_ != nullptr) {
        host_->StopTimer();
        StopNarrator();
        ReleasePreviewPlayer();
    }
    context_ = nullptr;
    settings_scene_ = nullptr;
    volume_scene_ = nullptr;
}

}  // namespace player_core
