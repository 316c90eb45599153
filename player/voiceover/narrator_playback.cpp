// The narrator player beside the film: start, keeping step through seeks
// and pauses, its volume and the film's reference loudness. UI thread.

#include "player/voiceover/dadorizi_presenter.h"

#include "player/playback/pcm_level_meter.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/render_context.h"
#include "ui/fmx/node_access.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace player_core {

namespace {

constexpr int kNarratorTimerMs = 200;
constexpr int64_t kMaxDriftMs = 250;
// Serves twice: as the shortest hold after a seek and as the shortest gap between two drift
// checks.
constexpr int64_t kMinHoldMs = 1000;
constexpr int kNoStateVolume = 80;

bool IsPlaying(libvlc_media_player_t* player) { return vlc_lib::GetState(player) == libvlc_Playing; }
bool IsPaused(libvlc_media_player_t* player) { return vlc_lib::GetState(player) == libvlc_Paused; }

// The pointer leads into the caller's vector and holds only until that changes. The index is
// written only when a track is found.
const vlc_lib::TrackInfo* FirstSelected(const std::vector<vlc_lib::TrackInfo>& tracks, size_t* index = nullptr) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].selected) continue;
        if (index != nullptr) *index = i;
        return &tracks[i];
    }
    return nullptr;
}

}  // namespace

int DadoriZIPresenter::NarratorSliderValue() const {
    if (context_ == nullptr) return kNoStateVolume;
    const auto& settings = context_->settings;
    // The setting stores how far the narrator lies below the film, so its volume moves along with
    // the film's. With the film at 100 and a difference of 30 the result is 70; with the film at
    // 20 it stops at 0.
    return std::clamp(std::clamp(settings.Volume, 0, 200) - settings.AITrackVolumeDiv, 0, 200);
}

// Reads context_ without a check, so callers must have made sure it is set. With S/PDIF or HDMI
// passthrough the sound leaves undecoded, and there are no samples to measure a level from.
bool DadoriZIPresenter::Following() const {
    const auto& settings = context_->settings;
    return follow_enabled_ && !(settings.AudioSPDIF || settings.AudioHDMIPassthrough) && !context_->current_path.empty() &&
           !context_->audio_only;
}

bool DadoriZIPresenter::StartNarrator(const std::wstring& path, int volume, bool temporary, bool follow,
                                      double level) {
    if (context_ == nullptr || context_->vlc_instance == nullptr || context_->media_player == nullptr ||
        path.empty())
        return false;
    render_context& context = *context_;
    // The selected track has to be noted before the film's text tracks are unselected further
    // down, or the choice would be lost.
    if (context.subtitle_track_name.empty())
        if (const vlc_lib::TrackInfo* track = FirstSelected(context.subtitle_tracks))
            context.subtitle_track_name = track->id;
    // Must come before the follow flag is set, because StopNarrator clears it. It also releases an
    // earlier player and tries to delete its temporary file.
    StopNarrator();
    narrator_player_ = vlc_lib::CreatePlayer(context.vlc_instance);
    if (narrator_player_ == nullptr) return false;

    follow_enabled_ = follow;
    // Following() reads the flag itself, so the wish is stored first and then narrowed by the
    // audio settings and the kind of film.
    follow_enabled_ = Following();
    if (follow_enabled_) follower_.SetReference(level);

    const std::string device = NarratorDevice();
    std::vector<std::string> options = {":demux=avformat"};
    // Keeps the narrator from speaking over a film that is paused or not yet running.
    if (!IsPlaying(context.media_player)) options.emplace_back(":start-paused");
    if (const std::optional<int> caching = host_->NarratorFileCachingMs())
        options.push_back(":file-caching=" + std::to_string(*caching));

    if (!vlc_lib::OpenAndPlay(narrator_player_, path, nullptr, device.empty() ? nullptr : &device, false, false,
                              &options)) {
        // The file is not taken over on this path: narrator_temporary_file_ is set only after a
        // successful start, so a later stop will not delete it.
        follow_enabled_ = false;
        vlc_lib::StopAsync(narrator_player_);
        vlc_lib::ReleasePlayer(narrator_player_);
        narrator_player_ = nullptr;
        return false;
    }
    vlc_lib::UnselectTrackType(context.media_player, libvlc_track_text);
    context.subtitles_off = 1;
    vlc_lib::SetVolume(narrator_player_, std::clamp(volume, 0, 200));
    int64_t film_ms = host_->PlayerTimeMs(context.media_player);
    // A negative time means the player has none to give; the last known playback time takes its
    // place.
    if (film_ms < 0) film_ms = context.playback_time_ms;
    ResyncNarrator(film_ms);
    // Set after the resync, so the first drift check once the hold is over seeks again if the
    // narrator still stands at its start while the film has moved on.
    narrator_force_resync_ = true;
    // From here on the presenter owns the file, and StopNarrator sees to its deletion.
    if (temporary) narrator_temporary_file_ = path;
    host_->StartTimer(kNarratorTimerMs);
    UpdateNarratorVolume();
    return true;
}

// Acts only on a narrator that is playing or paused; one that is still opening is left alone until
// a later call. Any film state other than playing counts as paused. Callers check the context and
// the narrator beforehand.
void DadoriZIPresenter::MirrorNarratorPause() {
    const bool main_playing = IsPlaying(context_->media_player);
    const int state = vlc_lib::GetState(narrator_player_);
    if ((state == libvlc_Paused && main_playing) || (state == libvlc_Playing && !main_playing))
        vlc_lib::SetPause(narrator_player_, !main_playing);
}

// Seeks the narrator to the film time and holds the drift check.
void DadoriZIPresenter::ResyncNarrator(int64_t film_ms) {
    if (context_ == nullptr || context_->media_player == nullptr || narrator_player_ == nullptr) return;
    // Levels and timing gathered before the jump belong to another place in the film and would
    // distort the volume that is followed.
    if (context_->level_meter) context_->level_meter->Reset();
    follower_.ResetClock();
    const int64_t t = std::max<int64_t>(film_ms, 0);
    vlc_lib::SeekToTime(narrator_player_, t, vlc_lib::SeekMode::Precise);
    narrator_last_synced_ = t;
    narrator_synced_ = true;
    int hold = host_->NarratorResyncHoldMs();
    // A host value of 400 becomes 1000, while 1500 stays. Until the hold ends, SyncNarratorToMovie
    // measures no drift, so a seek still under way is not answered with another.
    if (hold <= kMinHoldMs) hold = static_cast<int>(kMinHoldMs);
    narrator_hold_until_ = host_->NowMs() + hold;
    MirrorNarratorPause();
}

void DadoriZIPresenter::SeekNarrator(int64_t ms) {
    // This seek takes the place of the forced resync that StartNarrator may have left pending.
    narrator_force_resync_ = false;
    ResyncNarrator(ms);
}

void DadoriZIPresenter::SyncNarratorToMovie() {
    if (context_ == nullptr || context_->media_player == nullptr || narrator_player_ == nullptr) return;
    int64_t a = host_->PlayerTimeMs(context_->media_player);
    if (a < 0) a = context_->playback_time_ms;
    const int64_t now = host_->NowMs();
    const int64_t n = host_->PlayerTimeMs(narrator_player_);
    MirrorNarratorPause();
    const int64_t t = std::max<int64_t>(a, 0);
    if (now >= narrator_hold_until_) {
        // With both standing still at the same film time there is nothing to correct, and repeated
        // seeks on a paused narrator are avoided.
        const bool unchanged = narrator_synced_ && IsPaused(narrator_player_) && !IsPlaying(context_->media_player) &&
                               t == narrator_last_synced_ && !narrator_force_resync_;
        if (!unchanged) {
            // With the film at 10000 and the narrator at 9700 the gap of 300 leads to a seek; at
            // 9800 the gap of 200 is tolerated. The forced case catches a narrator still at 0
            // while the film is at 100, which the drift limit alone would let pass.
            const bool resync = (narrator_force_resync_ && n < 1 && a > 0) ||
                                std::llabs(t - std::max<int64_t>(n, 0)) > kMaxDriftMs;
            if (resync) ResyncNarrator(t);
        }
        narrator_force_resync_ = false;
        // Without a seek the next check is a second away. After one, the longer hold set by
        // ResyncNarrator is kept by the max.
        narrator_hold_until_ = std::max(narrator_hold_until_, now + kMinHoldMs);
    }
    // Updated during the hold too, so the comparison above is with the film time of the previous
    // call.
    narrator_last_synced_ = t;
    narrator_synced_ = true;
    UpdateNarratorVolume();
}

void DadoriZIPresenter::SetNarratorPaused(bool paused) {
    if (narrator_player_ == nullptr) return;
    const int state = vlc_lib::GetState(narrator_player_);
    // A request for the state the narrator is already in sends nothing, nor does one made while it
    // is opening or has ended.
    if ((state == libvlc_Playing && paused) || (state == libvlc_Paused && !paused))
        vlc_lib::SetPause(narrator_player_, paused);
}

bool DadoriZIPresenter::IsNarratorActive() {
    if (narrator_player_ == nullptr) return false;
    const int state = vlc_lib::GetState(narrator_player_);
    return state == libvlc_Playing || state == libvlc_Paused;
}

bool DadoriZIPresenter::IsNarratorMuted() { return narrator_player_ != nullptr && vlc_lib::IsMuted(narrator_player_); }

void DadoriZIPresenter::UpdateNarratorVolume() {
    if (context_ == nullptr) return;
    const int v = NarratorSliderValue();
    if (narrator_player_ != nullptr) {
        const bool following = Following();
        // Needs both players running, since only then do film and narration sound together and the
        // level mean something.
        const bool active = following && IsPlaying(context_->media_player) && IsPlaying(narrator_player_);
        if (context_->level_meter) context_->level_meter->SetEnabled(active);
        // On every change between active and idle the clock restarts, so that the time spent
        // paused is not counted as elapsed.
        if (follow_active_ != active) {
            follower_.ResetClock();
            follow_active_ = active;
        }
        if (following) {
            UpdateNarratorMovieReference();
            const PcmLevelMeter::Snapshot snapshot =
                context_->level_meter ? context_->level_meter->GetSnapshot() : PcmLevelMeter::Snapshot{};
            const unsigned film = static_cast<unsigned>(std::clamp(context_->settings.Volume, 0, 200));
            // Called while idle as well, with the last argument saying so. The slider value and
            // the film volume both go in, so moving either takes effect here.
            const int volume =
                follower_.ComputeVolume(snapshot, film, v, static_cast<uint64_t>(host_->NowMs()), !active);
            vlc_lib::SetVolumeExtended(narrator_player_, volume);
        } else {
            vlc_lib::SetVolume(narrator_player_, v);
        }
    }
    // The preview takes the slider value directly and is served even when no narrator exists.
    if (preview_player_ != nullptr) vlc_lib::SetVolume(preview_player_, v);
    ShowNarratorVolume();
}

void DadoriZIPresenter::ShowNarratorVolume() {
    const int v = NarratorSliderValue();
    if (settings_scene_ != nullptr) ui::fmx::set_node_value(settings_scene_, "SpeechAIVolume", v);
    if (volume_scene_ == nullptr) return;
    ui::fmx::Scene* scene = volume_scene_;
    // The overlay's scene is changed and its redraw requested under the overlay lock; the settings
    // scene above is set without it.
    host_->WithOverlayLock([this, scene, v]() {
        ui::fmx::set_node_value(scene, "SliderVolumeAI", v);
        host_->RequestOverlayRedraw();
    });
}

void DadoriZIPresenter::SetNarratorVolume(int slider) {
    if (context_ == nullptr) return;
    auto& settings = context_->settings;
    // The inverse of NarratorSliderValue: with the film at 100 and the slider at 130 the
    // difference is -30, and 100 + 30 gives 130 again.
    settings.AITrackVolumeDiv = std::clamp(settings.Volume, 0, 200) - std::clamp(slider, 0, 200);
    UpdateNarratorVolume();
}

void DadoriZIPresenter::UpdateNarratorMovieReference() {
    if (context_ == nullptr) return;
    size_t index = 0;
    const vlc_lib::TrackInfo* track = FirstSelected(context_->audio_tracks, &index);
    const std::string id = track != nullptr ? track->id : std::string();
    // A different audio track makes the measured level worthless, so the running job, the override
    // and the gathered levels are all dropped together. Having no selected track counts as an
    // empty id.
    if (id != reference_track_) {
        reference_job_.Cancel();
        reference_started_ = false;
        reference_track_ = id;
        follower_.ClearOverride();
        if (context_->level_meter) context_->level_meter->Reset();
        follower_.ResetClock();
    }
    const uint64_t generation = reference_job_.Generation();
    // Results are accepted only for the current generation and for the film still playing, so a
    // late one cannot set the level of another.
    for (const DadoriZIUpdate& update : reference_job_.TakeUpdates())
        if (update.generation == generation && IsPlayingMovie(update.movie_path)) follower_.SetOverride(update.value);
    // One measurement is started per track; later calls only collect its results.
    if (track == nullptr || reference_started_) return;
    const std::wstring film = context_->current_path;
    const int audio_track = static_cast<int>(index);
    try {
        // The path, track and generation are captured by value because the job runs beside the UI
        // thread, where these may change.
        reference_started_ = reference_job_.Start([this, generation, film, audio_track]() {
            try {
                MeasureMovieReferenceLevel(reference_job_, generation, film, audio_track);
            } catch (...) {
            }
        });
    } catch (const std::system_error&) {
        // The thread could not be created; clearing the flag lets the next call try again.
        reference_started_ = false;
    }
}

void DadoriZIPresenter::StopNarrator() {
    if (context_ != nullptr && context_->level_meter) context_->level_meter->SetEnabled(false);
    if (narrator_player_ != nullptr) {
        // The player is stopped and released before the file is deleted below, because it may
        // still hold the file open.
        vlc_lib::StopAsync(narrator_player_);
        vlc_lib::ReleasePlayer(narrator_player_);
        narrator_player_ = nullptr;
    }
    follow_enabled_ = false;
    follow_active_ = false;
    reference_job_.Cancel();
    reference_started_ = false;
    reference_track_.clear();
    if (!narrator_temporary_file_.empty()) {
        // The path moves to the list first, and an entry leaves the list only when its deletion
        // succeeds.
        undeleted_narrations_.push_back(narrator_temporary_file_);
        narrator_temporary_file_.clear();
    }
    // A file libVLC still held open is tried again at the next stop.
    std::erase_if(undeleted_narrations_, [this](const std::wstring& file) { return host_->DeleteFile(file); });
}

void DadoriZIPresenter::ReleasePreviewPlayer() {
    if (preview_player_ == nullptr) return;
    vlc_lib::StopAsync(preview_player_);
    vlc_lib::ReleasePlayer(preview_player_);
    preview_player_ = nullptr;
}

void DadoriZIPresenter::StopNarration() {
    // The timer goes first, so that no sync is due while the players and their state are taken
    // down. StopNarrator alone leaves the timer and the preview running, which is what a restart
    // of the narrator needs.
    host_->StopTimer();
    StopNarrator();
    ReleasePreviewPlayer();
    narrator_synced_ = false;
    narrator_force_resync_ = false;
    narrator_hold_until_ = 0;
    narrator_last_synced_ = 0;
}

}  // namespace player_core
