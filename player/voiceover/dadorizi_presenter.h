#pragma once

// The UI-thread side of the AI voice-over: captures the voice-over tab and
// the playing film into requests, runs the jobs in four slots, applies what
// they queue, checks once per long film whether the account owns a
// narration and decides the notice over the video. It reaches Windows only
// through its host.

#include "player/playback/libvlc4.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_presenter_host.h"
#include "player/voiceover/dadorizi_request.h"
#include "player/voiceover/dadorizi_update.h"
#include "player/voiceover/narrator_volume.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct render_context;

namespace ui::fmx {
struct Scene;
struct InputEvent;
}  // namespace ui::fmx

namespace player_core {

class DadoriZIPresenter {
public:
    using Snapshot = DadoriZIRequest;

    explicit DadoriZIPresenter(DadoriZIPresenterHost* host);
    ~DadoriZIPresenter();  // the four slots' Shutdown, then Shutdown
    DadoriZIPresenter(const DadoriZIPresenter&) = delete;
    DadoriZIPresenter& operator=(const DadoriZIPresenter&) = delete;

    void Attach(render_context* context, ui::fmx::Scene* settings_scene, ui::fmx::Scene* volume_scene);
    DadoriZIRequest CaptureRequest(bool fresh_tracks);

    void QueueUpdate(DadoriZIUpdate update, const Snapshot& snapshot);
    void QueueEnabled(const Snapshot& snapshot, const char* control, bool enabled);
    void StartDadoriZIUserWorker(Snapshot snapshot, bool quiet);
    void VerifyAccount(bool quiet);
    void RequestNarration();
    void StartDadoriZIGetWorker(Snapshot snapshot);
    bool StartMovieNoticeWorker(DadoriZIRequest request, bool download);
    bool UpdateForMovie(bool subtitles_notice_visible);
    bool MatchesOwnedNarration(const DadoriZIRequest& request) const;
    bool DownloadOwnedNarration();
    bool ToggleNarrator();
    void ApplyQueuedUpdates();
    void Shutdown();

    // The settings tab.
    void RefreshPanel();
    void HandleSettingsEvent(const ui::fmx::InputEvent& event);
    void TickSettings(bool visible);
    void PollSettingsStatus(bool force);
    void RefreshAccountIfNeeded();
    void SelectDefaultVoiceLanguage();
    std::string VoiceLanguageCode(const std::wstring& label);

    // The narrator beside the film.
    bool StartNarrator(const std::wstring& path, int volume, bool temporary, bool follow, double level);
    void SyncNarratorToMovie();
    void SeekNarrator(int64_t ms);
    void SetNarratorPaused(bool paused);
    void UpdateNarratorVolume();
    void ShowNarratorVolume();
    void SetNarratorVolume(int slider);
    void StopNarrator();
    void StopNarration();
    bool IsNarratorActive();
    bool IsNarratorMuted();
    void UpdateNarratorMovieReference();

    // Voice samples and previews.
    void PlayVoicePreview(const DadoriZIRequest& request);
    bool PlayPreviewFile(const std::wstring& path);
    void RequestVoiceSample(bool uncheck_on_failure);
    void CheckVoiceSample(const std::wstring& path);

    DadoriZIJob& GetJob() { return get_job_; }
    DadoriZIJob& StatusJob() { return status_job_; }
    DadoriZIJob& OwnedJob() { return owned_job_; }
    DadoriZIJob& ReferenceJob() { return reference_job_; }
    render_context* Context() const { return context_; }
    const std::string& OwnedNarrationId() const { return owned_narration_id_; }
    int32_t OwnedAudioTrack() const { return owned_audio_track_; }
    bool AccountConfirmed() const { return account_confirmed_; }
    void SetChosenVoiceSample(const std::wstring& path) { chosen_voice_sample_ = path; }
    const NarratorVolumeFollower& Follower() const { return follower_; }
    bool FollowEnabled() const { return follow_enabled_; }
    libvlc_media_player_t* NarratorPlayer() const { return narrator_player_; }
    libvlc_media_player_t* PreviewPlayer() const { return preview_player_; }

private:
    // CaptureRequest; with_translations false leaves the map empty (the
    // status tick's checks do not read it).
    DadoriZIRequest Capture(bool fresh_tracks, bool with_translations);
    void ForgetOwnedCheck();
    void DeleteIfTemporary(const DadoriZIUpdate& update);
    void ApplyRecord(const DadoriZIUpdate& update);
    void PlayNarrationRecord(const DadoriZIUpdate& update);
    bool IsPlayingMovie(const std::wstring& path) const;
    // The narrator's slider value: Volume less AITrackVolumeDiv, 0..200.
    int NarratorSliderValue() const;
    bool Following() const;
    // The audio device for the narrator and the preview: the one in use,
    // else the chosen output; empty for none.
    std::string NarratorDevice() const;
    void ResyncNarrator(int64_t film_ms);
    void MirrorNarratorPause();
    void ReleasePreviewPlayer();

    // Attachment.
    DadoriZIPresenterHost* const host_;
    render_context* context_ = nullptr;
    ui::fmx::Scene* settings_scene_ = nullptr;
    ui::fmx::Scene* volume_scene_ = nullptr;

    // Job slots.
    DadoriZIJob get_job_;
    DadoriZIJob status_job_;
    DadoriZIJob owned_job_;
    DadoriZIJob reference_job_;

    // Owned narration, keyed by (movie, e-mail, code) of the last check.
    std::wstring owned_key_movie_;
    std::wstring owned_key_email_;
    std::wstring owned_key_code_;
    std::string owned_narration_id_;
    int32_t owned_audio_track_ = -1;
    bool check_started_ = false;
    bool download_started_ = false;

    // The voice-over notice.
    bool notice_armed_ = false;
    int64_t notice_until_ = 0;
    bool previous_subtitles_notice_ = false;
    bool notice_visible_ = false;

    // Settings tab.
    std::atomic<int32_t> status_result_{-1};  // written by the status-poll job
    int64_t next_poll_ms_ = 0;
    int64_t next_account_refresh_ms_ = 0;
    bool online_ = false;
    bool tab_shown_ = false;
    bool account_check_due_ = false;
    bool account_confirmed_ = false;

    // Panel.
    std::wstring last_reset_path_;
    std::wstring narrated_movie_opening_;

    // Voice sample.
    std::wstring chosen_voice_sample_;
    bool uncheck_sample_on_failure_ = false;

    // Players.
    libvlc_media_player_t* preview_player_ = nullptr;
    libvlc_media_player_t* narrator_player_ = nullptr;
    std::wstring narrator_temporary_file_;
    std::vector<std::wstring> undeleted_narrations_;  // temporary narrations a delete failed for

    // Narrator sync and loudness.
    int64_t narrator_hold_until_ = 0;
    int64_t narrator_last_synced_ = 0;
    bool narrator_synced_ = false;
    bool narrator_force_resync_ = false;
    bool follow_enabled_ = false;
    bool follow_active_ = false;
    NarratorVolumeFollower follower_;
    std::string reference_track_;
    bool reference_started_ = false;
};

}  // namespace player_core
