/*
 * Runs one libVLC 3 media player for a peer process: calls change the player, and libVLC's events
 * go back to the peer as notifications that start with the player's handle. Decoded pictures and
 * sound go into shared memory files, announced with a generation number. libVLC calls back on its
 * own threads, so mutex_ guards the playback state and video_mutex_ and audio_mutex_ the two
 * files, while player calls that an event leads to are handed to defer_. Two things are tracked
 * here on top of libVLC's own state: a precise seek that has not taken effect yet, and the
 * subtitle track that the peer draws itself.
 */
#include "standins/vlc/helper/player.h"

#include "standins/vlc/helper/translate.h"
#include "standins/vlc/wire/layout.h"
#include "standins/vlc/wire/ops.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vlc_standin::helper {
namespace {

// The constructor attaches and the destructor detaches this same list; an event added here also
// needs handling in HandleEvent.
constexpr libvlc_event_type_t kEvents[] = {
    libvlc_MediaPlayerMediaChanged, libvlc_MediaPlayerOpening,      libvlc_MediaPlayerBuffering,
    libvlc_MediaPlayerPlaying,      libvlc_MediaPlayerPaused,       libvlc_MediaPlayerStopped,
    libvlc_MediaPlayerEndReached,   libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerTimeChanged,
    libvlc_MediaPlayerPositionChanged, libvlc_MediaPlayerLengthChanged, libvlc_MediaPlayerSeekableChanged,
    libvlc_MediaPlayerESAdded,      libvlc_MediaPlayerESDeleted,    libvlc_MediaPlayerESSelected,
};

// Pictures larger than this are scaled down by libVLC before they are shared.
constexpr unsigned kMaxPictureWidth = 3840;
constexpr unsigned kMaxPictureHeight = 2160;

// A precise seek whose signal was missed reports libVLC's time after this.
constexpr int64_t kSeekWaitMs = 2000;

// The steady clock keeps seek deadlines right when the system time is changed.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks a picture that lives in the scratch buffer. VideoLock hands out slot pictures as slot + 1,
// so this value has to stay above the number of slots.
void* const kScratchPicture = reinterpret_cast<void*>(uintptr_t{0x1000});

// Process, kind, player and generation together keep names apart: the second video output of
// player 3 ends in "-v3-2".
std::string SharedPath(const char* kind, uint32_t player, uint32_t generation) {
    return "/dev/shm/devurorov-vlc-" + std::to_string(getpid()) + "-" + kind + std::to_string(player) + "-" +
           std::to_string(generation);
}

// Returns -1 both when nothing is selected and for a type that is not audio, video or text.
int SelectedEs(libvlc_media_player_t* mp, int type) {
    switch (type) {
    case libvlc_track_audio: return libvlc_audio_get_track(mp);
    case libvlc_track_video: return libvlc_video_get_track(mp);
    case libvlc_track_text: return libvlc_video_get_spu(mp);
    default: return -1;
    }
}

libvlc_track_description_t* Descriptions(libvlc_media_player_t* mp, int type) {
    switch (type) {
    case libvlc_track_audio: return libvlc_audio_get_track_description(mp);
    case libvlc_track_video: return libvlc_video_get_track_description(mp);
    case libvlc_track_text: return libvlc_video_get_spu_description(mp);
    default: return nullptr;
    }
}

int SetEs(libvlc_media_player_t* mp, int type, int es) {
    switch (type) {
    case libvlc_track_audio: return libvlc_audio_set_track(mp, es);
    case libvlc_track_video: return libvlc_video_set_track(mp, es);
    case libvlc_track_text: return libvlc_video_set_spu(mp, es);
    default: return -1;
    }
}

std::optional<std::string> Opt(const char* s) {
    if (!s) return std::nullopt;
    return std::string(s);
}

}  // namespace

Player::Player(uint32_t handle, libvlc_media_player_t* mp, wire::Peer& peer, MediaLookup media_lookup, Defer defer)
    : handle_(handle), mp_(mp), peer_(peer), media_lookup_(std::move(media_lookup)), defer_(std::move(defer)) {
    // libVLC keeps this pointer for its callbacks and events, so the object has to stay at its
    // address until the destructor has run.
    libvlc_video_set_callbacks(mp_, VideoLock, nullptr, VideoDisplay, this);
    libvlc_video_set_format_callbacks(mp_, VideoSetup, VideoCleanup);
    libvlc_audio_set_callbacks(mp_, AudioPlay, nullptr, nullptr, nullptr, nullptr, this);
    libvlc_audio_set_format_callbacks(mp_, AudioSetup, AudioCleanup);
    libvlc_video_set_key_input(mp_, 0);
    libvlc_video_set_mouse_input(mp_, 0);
    auto* em = libvlc_media_player_event_manager(mp_);
    for (auto type : kEvents) libvlc_event_attach(em, type, OnEvent, this);
}

Player::~Player() {
    auto* em = libvlc_media_player_event_manager(mp_);
    // Events are detached first, so no handler starts on a player being torn down; stopping then
    // ends the picture and sound callbacks, which hold this pointer too.
    for (auto type : kEvents) libvlc_event_detach(em, type, OnEvent, this);
    libvlc_media_player_stop(mp_);
    // Deferred tasks hold this player: they run before it goes.
    defer_({});
    libvlc_media_player_release(mp_);
}

wire::Writer Player::Event() const {
    wire::Writer w;
    w.U32(handle_);
    return w;
}

// Clears what belonged to the previous media; volume, mute, device and the subtitle style stay. A
// null media leaves the kept state as it is.
void Player::SetMedia(libvlc_media_t* media) {
    if (media) {
        std::lock_guard lock(mutex_);
        // The style goes in as media options, which libVLC reads when it opens the media, so they
        // have to be added before the media is set. A later change of style waits for the next
        // SetMedia.
        if (spu_text_scale_ > 0) libvlc_media_add_option(media, (":sub-text-scale=" + std::to_string(spu_text_scale_)).c_str());
        if (spu_text_color_ >= 0)
            libvlc_media_add_option(media, (":freetype-color=" + std::to_string(spu_text_color_)).c_str());
        spu_prefixes_.clear();
        selected_.clear();
        pending_slaves_.clear();
        drawn_es_.clear();
        drawn_spu_ = -1;
        position_ = 0;
        length_us_ = -1;
        loop_a_us_ = loop_b_us_ = -1;
        seek_.reset();
        // 1 means that no buffering is going on, which is how Seek reads it.
        buffering_level_ = 1;
    }
    // Called without mutex_, because libVLC can send events from within the call and HandleEvent
    // takes that mutex.
    libvlc_media_player_set_media(mp_, media);
}

// --- Seeking --------------------------------------------------------------------

int Player::SetTime(int64_t us, bool fast) {
    if (us < 0) return -1;
    Seek(fast, us, [&] { libvlc_media_player_set_time(mp_, MsFromUs(us)); });
    return 0;
}

int Player::SetPosition(double position, bool fast) {
    int64_t length;
    {
        std::lock_guard lock(mutex_);
        length = length_us_;
    }
    // With a length of 8,000,000 µs, position 0.25 becomes 2,000,000. While the length is unknown
    // the target is -1, until Seek reads the time back from libVLC.
    int64_t target = length > 0 ? static_cast<int64_t>(position * static_cast<double>(length)) : -1;
    Seek(fast, target, [&] { libvlc_media_player_set_position(mp_, static_cast<float>(position)); });
    return 0;
}

// Runs `call`, and for a precise seek on an open, seekable input also records a pending seek.
// Until that ends, GetTime and GetPosition give the old values and VideoDisplay drops pictures. It
// ends when SeekBuffering sees the input refill or when the deadline in SeekWaiting passes.
void Player::Seek(bool fast, int64_t target_us, const std::function<void()>& call) {
    // libVLC 3 stores the new time as soon as it is asked, and keeps showing
    // pictures of the old position until its input takes the seek in.
    libvlc_state_t state = libvlc_media_player_get_state(mp_);
    bool wait = !fast && (state == libvlc_Playing || state == libvlc_Paused || state == libvlc_Buffering) &&
                libvlc_media_player_is_seekable(mp_);
    if (wait) {
        PendingSeek seek;
        // Read before the call, since afterwards libVLC already reports the new time.
        seek.before_us = UsFromMs(libvlc_media_player_get_time(mp_));
        seek.before_position = libvlc_media_player_get_position(mp_);
        seek.target_us = target_us;
        seek.deadline_ms = SteadyMs() + kSeekWaitMs;
        std::lock_guard lock(mutex_);
        // A buffering run already under way would look like the one this seek causes;
        // SeekBuffering uses these two values to tell them apart.
        seek.earlier_buffering = buffering_level_ < 1;
        seek.last_level = buffering_level_;
        // Recorded before the call below, because its buffering events can arrive on another
        // thread before the call returns.
        seek_ = seek;
    } else {
        std::lock_guard lock(mutex_);
        // A fast seek, or one on a player that is not running, also drops an earlier seek still
        // waiting.
        seek_.reset();
    }
    call();
    if (!wait) return;
    // libVLC now reports the time it was asked for, which is the time to announce once the seek
    // takes effect.
    int64_t time = UsFromMs(libvlc_media_player_get_time(mp_));
    double position = libvlc_media_player_get_position(mp_);
    std::lock_guard lock(mutex_);
    // The seek may have ended while the call ran; then there is nothing left to update.
    if (!seek_) return;
    seek_->target_us = time;
    seek_->target_position = position;
}

// Tells whether a precise seek is still pending. The first call after the deadline ends the seek
// itself: a seek made at 10,000 ms is given up at 12,000 ms, its target is announced and the
// answer is false. Call it without mutex_, which it takes itself.
bool Player::SeekWaiting() {
    int64_t time;
    double position;
    {
        std::lock_guard lock(mutex_);
        if (!seek_) return false;
        if (SteadyMs() < seek_->deadline_ms) return true;
        time = seek_->target_us;
        position = seek_->target_position;
        // Cleared under the lock, so only one thread gets to announce the end of this seek.
        seek_.reset();
    }
    SeekTookEffect(time, position);
    return false;
}

// Follows a pending seek through the buffering levels: the seek has taken effect when a run that
// began after it reaches 1. With no earlier run, levels 0, 0.5, 1 start it, continue it and end
// it. If a run stood at 0.6 when the seek was made, 0.8 still belongs to that old run; a drop to
// 0, or a level below 1 after the old run has reached 1, starts the new one.
void Player::SeekBuffering(float level) {
    int64_t time = -1;
    double position = 0;
    {
        std::lock_guard lock(mutex_);
        // Kept even with no seek pending, so that the next Seek knows whether a run is under way.
        buffering_level_ = level;
        if (!seek_) return;
        PendingSeek& seek = *seek_;
        if (!seek.buffering) {
            if (level >= 1) {
                seek.earlier_buffering = false;  // a run begun before the seek ended
            } else if (!seek.earlier_buffering || level < seek.last_level) {
                // The input flushed for the seek: pictures taken for
                // decoding before are of the old position.
                seek.buffering = true;
                // With 40 pictures handed out so far, number 41 is the first of the new position;
                // VideoDisplay drops the lower ones even after the seek has ended.
                first_new_picture_.store(picture_count_.load() + 1);
            }
            seek.last_level = level;
            return;
        }
        if (level < 1) return;
        time = seek.target_us;
        position = seek.target_position;
        seek_.reset();
    }
    // Called after the lock is released, since SeekTookEffect takes mutex_ itself.
    SeekTookEffect(time, position);
}

// No libVLC call here: this runs on libVLC's threads.
void Player::SeekTookEffect(int64_t time_us, double position) {
    int64_t length;
    {
        std::lock_guard lock(mutex_);
        length = length_us_;
        // TimeChanged events send position_ along, so it has to move to the new place together
        // with the time.
        position_ = position;
    }
    // Without a known time there is nothing to announce; the position above is still kept.
    if (time_us < 0) return;
    auto w = Event();
    w.I64(time_us).F64(position).F64(libvlc_media_player_get_rate(mp_)).I64(length);
    peer_.Notify(wire::kEventPosition, w);
}

int64_t Player::GetTime() {
    if (SeekWaiting()) {
        std::lock_guard lock(mutex_);
        // Checked again because SeekWaiting has let go of the mutex and the seek can end in
        // between; then libVLC's own time is right.
        if (seek_) return seek_->before_us;
    }
    return UsFromMs(libvlc_media_player_get_time(mp_));
}

double Player::GetPosition() {
    if (SeekWaiting()) {
        std::lock_guard lock(mutex_);
        // As in GetTime, the seek can have ended since SeekWaiting looked.
        if (seek_) return seek_->before_position;
    }
    return libvlc_media_player_get_position(mp_);
}

// --- Audio state kept here (the output plays into memory) ---------------------

int Player::GetVolume() {
    std::lock_guard lock(mutex_);
    return volume_;
}

// The volume is kept to be told back; AudioPlay passes the samples on without scaling them.
// Negative values are refused and change nothing.
int Player::SetVolume(int volume) {
    if (volume < 0) return -1;
    std::lock_guard lock(mutex_);
    volume_ = volume;
    return 0;
}

void Player::SetMute(int mute) {
    std::lock_guard lock(mutex_);
    mute_ = mute != 0;
}

int Player::GetMute() {
    std::lock_guard lock(mutex_);
    return mute_;
}

int Player::SetMixMode(int mode) {
    if (mode < 0 || mode > 5) return -1;
    std::lock_guard lock(mutex_);
    mix_mode_ = mode;
    return 0;
}

// Only checks the name: the sound keeps going into memory whichever module is chosen.
int Player::SetOutputModule(const std::string& module) { return IsKnownAudioModule(module) ? 0 : -1; }

int Player::SetDevice(const std::optional<std::string>& id) {
    {
        std::lock_guard lock(mutex_);
        device_ = id;
    }
    // Sent after the mutex is released, so a slow peer does not hold up threads that need the
    // state.
    auto w = Event();
    w.OptStr(id);
    peer_.Notify(wire::kEventAudioDevice, w);
    return 0;
}

std::optional<std::string> Player::GetDevice() {
    std::lock_guard lock(mutex_);
    return device_;
}

int Player::SetAbLoop(int64_t a_us, int64_t b_us) {
    // The end has to lie after the start, so a valid end is at least 1 µs and a positive
    // loop_b_us_ can mean that the loop is on.
    if (a_us < 0 || b_us <= a_us) return -1;
    std::lock_guard lock(mutex_);
    loop_a_us_ = a_us;
    loop_b_us_ = b_us;
    return 0;
}

int Player::ResetAbLoop() {
    std::lock_guard lock(mutex_);
    loop_a_us_ = loop_b_us_ = -1;
    return 0;
}

void Player::SetSpuTextScale(float scale) {
    // libVLC 3 scales subtitle text by a percentage, read when a media opens.
    std::lock_guard lock(mutex_);
    // 1.5 becomes 150; 0.05 is raised to 10 and 7.0 lowered to 500. SetMedia passes the value on.
    spu_text_scale_ = std::clamp(static_cast<int>(std::lround(scale * 100.0f)), 10, 500);
}

void Player::SetSpuTextColor(uint32_t rgb) {
    std::lock_guard lock(mutex_);
    // Keeps the low 24 bits, so a stored colour is never negative and SetMedia can take a negative
    // value as unset.
    spu_text_color_ = rgb & 0xFFFFFF;
}

// --- Events -------------------------------------------------------------------

void Player::OnEvent(const libvlc_event_t* event, void* opaque) {
    // An exception must not travel through libVLC's C frames; one thrown here ends with this
    // event.
    try {
        static_cast<Player*>(opaque)->HandleEvent(event);
    } catch (...) {
    }
}

// Runs on libVLC's threads. mutex_ is held only to read or change state and released before a
// notification goes out, and changes to the player itself are deferred.
void Player::HandleEvent(const libvlc_event_t* e) {
    if (auto state = StateEventFrom3(e->type)) {
        if (e->type == libvlc_MediaPlayerStopped || e->type == libvlc_MediaPlayerEndReached ||
            e->type == libvlc_MediaPlayerEncounteredError) {
            std::lock_guard lock(mutex_);
            // Playback is over, so the refill that a pending seek waits for will not come; without
            // this, the old time would be reported until the deadline.
            seek_.reset();
            buffering_level_ = 1;
        }
        if (state->stopping_reason) {
            auto* media = libvlc_media_player_get_media(mp_);
            auto w = Event();
            // libvlc_media_player_get_media returns a reference of its own, released once the
            // handle has been looked up. Handle 0 stands for no media.
            w.U32(media ? media_lookup_(media) : 0).I32(*state->stopping_reason);
            if (media) libvlc_media_release(media);
            peer_.Notify(wire::kEventMediaStopping, w);
        }
        if (state->state) {
            auto w = Event();
            w.I32(*state->state);
            peer_.Notify(wire::kEventState, w);
        }
        return;
    }
    switch (e->type) {
    case libvlc_MediaPlayerMediaChanged: {
        auto w = Event();
        w.U32(e->u.media_player_media_changed.new_media ? media_lookup_(e->u.media_player_media_changed.new_media) : 0);
        peer_.Notify(wire::kEventMediaChanged, w);
        break;
    }
    case libvlc_MediaPlayerBuffering: {
        // Handled before the notification, so that when this level ends a seek the peer hears the
        // new position first.
        SeekBuffering(std::clamp(e->u.media_player_buffering.new_cache / 100.0f, 0.0f, 1.0f));
        auto w = Event();
        w.F32(FractionFromPercent(e->u.media_player_buffering.new_cache));
        peer_.Notify(wire::kEventBuffering, w);
        break;
    }
    case libvlc_MediaPlayerPositionChanged: {
        std::lock_guard lock(mutex_);
        // Only stored: the position goes to the peer with the next TimeChanged event.
        position_ = e->u.media_player_position_changed.new_position;
        break;
    }
    case libvlc_MediaPlayerLengthChanged: {
        int64_t length = UsFromMs(e->u.media_player_length_changed.new_length);
        {
            std::lock_guard lock(mutex_);
            length_us_ = length;
        }
        auto w = Event();
        w.I64(length);
        peer_.Notify(wire::kEventLength, w);
        break;
    }
    case libvlc_MediaPlayerTimeChanged: {
        // Before a seek takes effect, libVLC 3 tells the time it was asked for.
        if (SeekWaiting()) break;
        int64_t time = UsFromMs(e->u.media_player_time_changed.new_time);
        double position;
        int64_t length;
        bool loop_back = false;
        int64_t loop_to = 0;
        {
            std::lock_guard lock(mutex_);
            position = position_;
            length = length_us_;
            // With a loop from 1 s to 2 s, an event at 2.04 s sends playback back to 1 s. More
            // events past the end can arrive before the deferred jump has run; the pending flag
            // keeps them from queuing further jumps.
            if (loop_b_us_ > 0 && time >= loop_b_us_ && !loop_seek_pending_) {
                loop_back = true;
                loop_seek_pending_ = true;
                loop_to = loop_a_us_;
            }
        }
        auto w = Event();
        w.I64(time).F64(position).F64(libvlc_media_player_get_rate(mp_)).I64(length);
        peer_.Notify(wire::kEventPosition, w);
        if (loop_back) {
            // Seeking from inside an event handler could make libVLC wait for its own thread. The
            // jump goes straight to libVLC rather than through Seek, so no seek is left pending
            // and positions keep being reported.
            defer_([this, loop_to] {
                libvlc_media_player_set_time(mp_, MsFromUs(loop_to));
                std::lock_guard lock(mutex_);
                loop_seek_pending_ = false;
            });
        }
        break;
    }
    case libvlc_MediaPlayerSeekableChanged: {
        auto w = Event();
        w.Bool(e->u.media_player_seekable_changed.new_seekable != 0);
        peer_.Notify(wire::kEventSeekable, w);
        break;
    }
    case libvlc_MediaPlayerESAdded:
    case libvlc_MediaPlayerESDeleted: {
        int type = e->u.media_player_es_changed.i_type;
        int es = e->u.media_player_es_changed.i_id;
        std::string id;
        bool select = false, deleted_drawn = false;
        std::optional<std::string> before, after;
        {
            std::lock_guard lock(mutex_);
            // The event does not say which file a track came from, so a new text track without a
            // prefix is matched to the oldest subtitle file still waiting in the queue.
            if (e->type == libvlc_MediaPlayerESAdded && type == libvlc_track_text && !pending_slaves_.empty() &&
                !spu_prefixes_.count(es)) {
                const PendingSlave& slave = pending_slaves_.front();
                spu_prefixes_[es] = slave.prefix;
                if (slave.drawn) drawn_es_.insert(es);
                // Only a file drawn by the peer is selected here; for others AddSlave has already
                // asked libVLC to select the track.
                select = slave.select && slave.drawn;
                pending_slaves_.pop_front();
            }
            id = TrackIdOf(type, es);
            // The visible track is read before and after the change under one lock, so the pair
            // tells exactly what this event altered.
            before = VisibleIdLocked(type);
            if (select) drawn_spu_ = es;
            deleted_drawn = e->type == libvlc_MediaPlayerESDeleted && type == libvlc_track_text && es == drawn_spu_;
            // Once the drawn track is gone, whatever libVLC has selected becomes the visible one
            // again.
            if (deleted_drawn) drawn_spu_ = -1;
            after = VisibleIdLocked(type);
        }
        if (id.empty()) break;
        auto w = Event();
        // 0 stands for an added track, 1 for a deleted one.
        w.I32(e->type == libvlc_MediaPlayerESAdded ? 0 : 1).I32(type).Str(id);
        peer_.Notify(wire::kEventTrackList, w);
        if (select) HideFromLibvlc(-1);  // the player's choice replaces libVLC's
        NotifySelection(type, before, after);
        break;
    }
    case libvlc_MediaPlayerESSelected: {
        int type = e->u.media_player_es_changed.i_type;
        int es = e->u.media_player_es_changed.i_id;
        std::optional<std::string> before, after;
        bool hide = false;
        {
            std::lock_guard lock(mutex_);
            before = VisibleIdLocked(type);
            selected_[type] = es;
            // A text selection of -1 is left out on purpose: hiding libVLC's own subtitle causes
            // just such an event, and it must not clear the track the peer is drawing.
            if (type == libvlc_track_text && es >= 0) {
                // libVLC chose a subtitle file itself: the DLL draws it.
                hide = drawn_es_.count(es) != 0;
                drawn_spu_ = hide ? es : -1;
            }
            after = VisibleIdLocked(type);
        }
        // Only this track is hidden, so a different choice made before the deferred task runs is
        // left standing.
        if (hide) HideFromLibvlc(es);
        NotifySelection(type, before, after);
        break;
    }
    default: break;
    }
}

// The track the user sees: a drawn subtitle wins over libVLC's selection, since libVLC shows none
// while the peer draws. -1 means none. The caller holds mutex_.
int Player::VisibleLocked(int type) {
    if (type == libvlc_track_text && drawn_spu_ >= 0) return drawn_spu_;
    auto it = selected_.find(type);
    return it == selected_.end() ? -1 : it->second;
}

std::optional<std::string> Player::VisibleIdLocked(int type) {
    int es = VisibleLocked(type);
    if (es < 0) return std::nullopt;
    return TrackIdOf(type, es);
}

void Player::NotifySelection(int type, const std::optional<std::string>& before,
                             const std::optional<std::string>& after) {
    // Hiding a subtitle in libVLC while the peer draws it leaves the visible track the same, so
    // nothing is sent.
    if (before == after) return;
    auto w = Event();
    w.I32(type).OptStr(before).OptStr(after);
    peer_.Notify(wire::kEventTrackSelection, w);
}

// -1: whatever libVLC shows; else only while it still shows `es`.
void Player::HideFromLibvlc(int es) {
    // Deferred because event handlers call this. The shown track is read when the task runs, not
    // when it is queued, as it may have changed by then.
    defer_([this, es] {
        int shown = libvlc_video_get_spu(mp_);
        if (shown >= 0 && (es < 0 || shown == es)) libvlc_video_set_spu(mp_, -1);
    });
}

// Caller holds mutex_.
std::string Player::TrackIdOf(int type, int es_id) {
    std::string prefix;
    // Only text tracks can carry a prefix; it comes from the subtitle file that AddSlave was
    // given.
    if (type == libvlc_track_text) {
        auto it = spu_prefixes_.find(es_id);
        if (it != spu_prefixes_.end()) prefix = it->second;
    }
    return TrackId(type, es_id, prefix);
}

// --- Tracks -------------------------------------------------------------------

std::vector<wire::TrackRecord> Player::GetTracks(int type, bool only_selected) {
    std::vector<wire::TrackRecord> out;
    auto* descriptions = Descriptions(mp_, type);
    if (!descriptions) return out;
    int selected = SelectedEs(mp_, type);

    libvlc_media_track_t** tracks = nullptr;
    unsigned count = 0;
    if (auto* media = libvlc_media_player_get_media(mp_)) {
        count = libvlc_media_tracks_get(media, &tracks);
        libvlc_media_release(media);
    }
    // Taken only after libVLC has been asked: its event threads need mutex_, and holding it across
    // calls that may wait on libVLC could block both sides.
    std::lock_guard lock(mutex_);
    // libVLC has no subtitle selected while the peer draws one, so the kept choice replaces its
    // answer.
    if (type == libvlc_track_text && drawn_spu_ >= 0) selected = drawn_spu_;
    for (auto* d = descriptions; d; d = d->p_next) {
        if (d->i_id < 0) continue;  // the "Disable" entry
        wire::TrackRecord t;
        t.type = type;
        t.legacy_id = d->i_id;
        t.id = TrackIdOf(type, d->i_id);
        t.name = Opt(d->psz_name);
        t.selected = d->i_id == selected;
        for (unsigned i = 0; i < count; ++i) {
            const auto* m = tracks[i];
            if (m->i_id != d->i_id || static_cast<int>(m->i_type) != type) continue;
            t.codec = m->i_codec;
            t.original_fourcc = m->i_original_fourcc;
            t.profile = m->i_profile;
            t.level = m->i_level;
            t.bitrate = m->i_bitrate;
            t.language = Opt(m->psz_language);
            t.description = Opt(m->psz_description);
            if (type == libvlc_track_audio && m->audio) {
                t.channels = m->audio->i_channels;
                t.rate = m->audio->i_rate;
            } else if (type == libvlc_track_video && m->video) {
                t.width = m->video->i_width;
                t.height = m->video->i_height;
                t.sar_num = m->video->i_sar_num;
                t.sar_den = m->video->i_sar_den;
                t.frame_rate_num = m->video->i_frame_rate_num;
                t.frame_rate_den = m->video->i_frame_rate_den;
            } else if (type == libvlc_track_text && m->subtitle) {
                t.encoding = Opt(m->subtitle->psz_encoding);
            }
            break;
        }
        if (!only_selected || t.selected) out.push_back(std::move(t));
    }
    if (tracks) libvlc_media_tracks_release(tracks, count);
    libvlc_track_description_list_release(descriptions);
    return out;
}

// Selects a track by its id. The id has to parse, be of the given type and name a track the player
// has now; otherwise nothing changes and the result is false.
bool Player::SelectTrack(int type, const std::string& id) {
    auto parsed = ParseTrackId(id);
    if (!parsed || parsed->type != type) return false;
    bool exists = false;
    auto* descriptions = Descriptions(mp_, type);
    for (auto* d = descriptions; d; d = d->p_next) exists = exists || d->i_id == parsed->es_id;
    if (descriptions) libvlc_track_description_list_release(descriptions);
    if (!exists) return false;
    // For audio and video the peer is told through the ESSelected event that follows, not from
    // here.
    if (type != libvlc_track_text) return SetEs(mp_, type, parsed->es_id) == 0;
    std::optional<std::string> before, after;
    bool drawn;
    {
        std::lock_guard lock(mutex_);
        before = VisibleIdLocked(type);
        drawn = drawn_es_.count(parsed->es_id) != 0;
        // Set before libVLC is touched, so that the selection events caused below already find the
        // new choice. Choosing a track that libVLC shows itself ends the drawing.
        drawn_spu_ = drawn ? parsed->es_id : -1;
        after = VisibleIdLocked(type);
    }
    NotifySelection(type, before, after);
    if (drawn) {
        // libVLC must not show a subtitle of its own beside the drawn one.
        if (SelectedEs(mp_, type) >= 0) SetEs(mp_, type, -1);
        return true;
    }
    return SetEs(mp_, type, parsed->es_id) == 0;
}

// A drawn subtitle is unknown to libVLC as a selection, so it is cleared and announced here; the
// end of libVLC's own selection is reported by its event.
void Player::UnselectType(int type) {
    if (type == libvlc_track_text) {
        std::optional<std::string> before, after;
        {
            std::lock_guard lock(mutex_);
            before = VisibleIdLocked(type);
            drawn_spu_ = -1;
            after = VisibleIdLocked(type);
        }
        NotifySelection(type, before, after);
    }
    SetEs(mp_, type, -1);
}

int Player::AddSlave(int type, const std::string& uri, bool select, const std::string& prefix) {
    // A SubRip file of the player is drawn by the DLL: libVLC opens it
    // unselected and the player's selection is kept here.
    bool slave = type == libvlc_media_slave_type_subtitle && !prefix.empty();
    bool drawn = slave && wire::IsDrawnSubtitleFile(uri);
    if (slave) {
        std::lock_guard lock(mutex_);
        // Queued before the call, because the event for the new track can arrive before the call
        // returns and would then find no prefix.
        pending_slaves_.push_back({prefix, select, drawn});
    }
    int rc = libvlc_media_player_add_slave(mp_, static_cast<libvlc_media_slave_type_t>(type), uri.c_str(),
                                           select && !drawn);
    // A file that libVLC refused adds no track; its entry left in the queue would be matched to
    // the next text track that appears.
    if (rc != 0 && slave) {
        std::lock_guard lock(mutex_);
        if (!pending_slaves_.empty()) pending_slaves_.pop_back();
    }
    return rc;
}

// --- Video into shared memory -----------------------------------------------------

namespace {
// The picture size and aspect of the media's video track `selected` (-1:
// the first). libVLC 3 hands the memory output the decoder's padded size;
// the track has the visible one.
struct TrackPicture {
    // A width of 0 means that no video track was found; the pixel aspect then stays 1:1.
    unsigned width = 0, height = 0, sar_num = 1, sar_den = 1;
};
TrackPicture VideoTrackPicture(libvlc_media_player_t* mp, int selected) {
    TrackPicture p;
    auto* media = libvlc_media_player_get_media(mp);
    if (!media) return p;
    libvlc_media_track_t** tracks = nullptr;
    unsigned n = libvlc_media_tracks_get(media, &tracks);
    for (unsigned i = 0; i < n; ++i) {
        const auto* t = tracks[i];
        if (t->i_type != libvlc_track_video || !t->video) continue;
        // The first video track is taken at once and replaced only when the selected one comes by,
        // so with -1 or an unknown id the first one stands.
        if (p.width && t->i_id != selected) continue;
        p.width = t->video->i_width;
        p.height = t->video->i_height;
        // An aspect with a zero in it says nothing and leaves the value so far in place.
        if (t->video->i_sar_num && t->video->i_sar_den) {
            p.sar_num = t->video->i_sar_num;
            p.sar_den = t->video->i_sar_den;
        }
    }
    if (tracks) libvlc_media_tracks_release(tracks, n);
    libvlc_media_release(media);
    return p;
}
}  // namespace

// libVLC calls this when a video output starts or its format changes. It settles the picture size,
// makes a new shared file and announces it; returning 0 tells libVLC that the setup failed.
unsigned Player::VideoSetup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                            unsigned* lines) {
    auto* self = static_cast<Player*>(*opaque);
    try {
        // The selected track as the events told it: libvlc_video_get_track
        // would wait for the input lock, which a stop holds while it waits
        // for this very output to start.
        int selected;
        {
            std::lock_guard lock(self->mutex_);
            selected = self->VisibleLocked(libvlc_track_video);
        }
        TrackPicture track = VideoTrackPicture(self->mp_, selected);
        unsigned w = std::max(1u, *width), h = std::max(1u, *height);
        // The track's size is used only to crop padding, never to enlarge: a decoder size of
        // 1920x1088 with a track of 1920x1080 gives 1920x1080.
        if (track.width && track.height && track.width <= w && track.height <= h) {
            w = track.width;
            h = track.height;
        }
        if (w > kMaxPictureWidth || h > kMaxPictureHeight) {
            double scale = std::min(double(kMaxPictureWidth) / w, double(kMaxPictureHeight) / h);
            // Both sides shrink by one factor and are rounded down to even numbers: 4096x2160 is
            // scaled by 0.9375 to 3840x2025 and becomes 3840x2024.
            w = std::max(2u, unsigned(w * scale)) & ~1u;
            h = std::max(2u, unsigned(h * scale)) & ~1u;
        }
        std::memcpy(chroma, "RGBA", 4);
        *width = w;
        *height = h;
        // RGBA is a single plane of 4 bytes per pixel, with no padding between rows; the header
        // and the slot size below rely on the same pitch.
        pitches[0] = w * 4;
        lines[0] = h;

        std::lock_guard lock(self->video_mutex_);
        // Each setup gets a new number, so a late message about an earlier file cannot be taken
        // for this one.
        uint32_t generation = ++self->video_generation_;
        auto path = SharedPath("v", self->handle_, generation);
        auto file = wire::SharedFile::Create(path, wire::VideoFileSize(w * 4, h));
        if (!file) return 0;
        auto* header = static_cast<wire::VideoHeader*>(file->data());
        header->width = w;
        header->height = h;
        header->pitch = w * 4;
        header->slot_count = wire::kVideoSlots;
        header->slot_bytes = uint64_t{w} * 4 * h;
        // Stored last and with release order, so a process that sees the magic also sees the
        // fields above filled in.
        std::atomic_ref<uint32_t>(header->magic).store(wire::kVideoMagic, std::memory_order_release);
        self->video_file_ = std::move(file);
        // As large as one slot, since VideoLock gives it to libVLC in place of a slot.
        self->video_scratch_.assign(size_t{w} * 4 * h, 0);

        auto ev = self->Event();
        ev.U32(generation).Str(path).U32(w).U32(h).U32(w * 4).U32(track.sar_num).U32(track.sar_den);
        self->peer_.Notify(wire::kEventVideoFormat, ev);
        return 1;
    } catch (...) {
        return 0;
    }
}

void Player::VideoCleanup(void* opaque) {
    auto* self = static_cast<Player*>(opaque);
    std::lock_guard lock(self->video_mutex_);
    // Without a file there is nothing to end, so no event is sent. The scratch buffer stays, and
    // VideoLock falls back to it once the file is gone.
    if (!self->video_file_) return;
    self->video_file_.reset();
    auto ev = self->Event();
    ev.U32(self->video_generation_);
    self->peer_.Notify(wire::kEventVideoEnd, ev);
}

void Player::VideoMapped(uint32_t generation) {
    std::lock_guard lock(video_mutex_);
    // Once the peer has mapped the file its name is no longer needed: the memory lives on while it
    // is mapped, and no name is left behind in /dev/shm. A message about an older generation is
    // ignored.
    if (video_file_ && generation == video_generation_) video_file_->Unlink();
}

void Player::AudioMapped(uint32_t generation) {
    std::lock_guard lock(audio_mutex_);
    if (audio_file_ && generation == audio_generation_) audio_file_->Unlink();
}

// Gives libVLC the memory for its next picture: a slot of the shared file, or the scratch buffer
// when there is no file or no slot to be had. The decoder always needs somewhere to write; a
// scratch picture is simply not shown.
void* Player::VideoLock(void* opaque, void** planes) {
    auto* self = static_cast<Player*>(opaque);
    std::lock_guard lock(self->video_mutex_);
    if (!self->video_file_) {
        planes[0] = self->video_scratch_.data();
        return kScratchPicture;
    }
    auto* h = static_cast<wire::VideoHeader*>(self->video_file_->data());
    // A free slot; else the oldest announced one the DLL has not claimed
    // (that picture is late and dropped); else a slot left half-written.
    int chosen = -1;
    for (uint32_t want : {wire::kSlotFree, wire::kSlotReady, wire::kSlotWriting}) {
        uint64_t oldest = UINT64_MAX;
        for (uint32_t s = 0; s < wire::kVideoSlots; ++s) {
            // Among slots in the wanted state, the lowest sequence is the picture announced
            // longest ago.
            if (wire::SlotState(h, s).load() == want && h->slots[s].sequence < oldest) {
                oldest = h->slots[s].sequence;
                chosen = static_cast<int>(s);
            }
        }
        if (chosen >= 0) {
            uint32_t expected = want;
            // The peer can claim a ready slot between the look and this exchange. The exchange
            // then fails, and the search goes on with the next state instead of overwriting a
            // picture being read.
            if (wire::SlotState(h, chosen).compare_exchange_strong(expected, wire::kSlotWriting)) break;
            chosen = -1;
        }
    }
    if (chosen < 0) {
        planes[0] = self->video_scratch_.data();
        return kScratchPicture;
    }
    planes[0] = wire::VideoSlotPixels(h, static_cast<uint32_t>(chosen));
    // Numbers the pictures in the order they are handed out; VideoDisplay compares the number with
    // first_new_picture_ to spot those from before a seek.
    self->slot_picture_[chosen] = ++self->picture_count_;
    // One is added so that slot 0 does not become a null picture.
    return reinterpret_cast<void*>(uintptr_t(chosen) + 1);
}

void Player::VideoDisplay(void* opaque, void* picture) {
    auto* self = static_cast<Player*>(opaque);
    if (picture == kScratchPicture || !picture) return;
    uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(picture) - 1);
    // Asked before video_mutex_ is taken: it locks mutex_ and may send a position, and the two
    // mutexes are not held together.
    bool old_position = self->SeekWaiting();
    std::lock_guard lock(self->video_mutex_);
    if (!self->video_file_ || slot >= wire::kVideoSlots) return;
    // A picture handed out before the input flushed can be displayed after the seek has ended, so
    // its number is checked as well.
    old_position = old_position || self->slot_picture_[slot] < self->first_new_picture_.load();
    auto* h = static_cast<wire::VideoHeader*>(self->video_file_->data());
    if (old_position) {
        // The slot goes straight back to the free ones and the peer never hears of the picture.
        wire::SlotState(h, slot).store(wire::kSlotFree, std::memory_order_release);
        return;
    }
    uint64_t sequence = ++self->video_sequence_;
    // Written before the state is released below, so that a peer that finds the slot ready reads
    // the sequence belonging to it.
    h->slots[slot].sequence = sequence;
    wire::SlotState(h, slot).store(wire::kSlotReady, std::memory_order_release);
    auto ev = self->Event();
    ev.U32(self->video_generation_).U32(slot).U64(sequence);
    self->peer_.Notify(wire::kEventVideoPicture, ev);
}

// --- Audio into memory ----------------------------------------------------------

int Player::AudioSetup(void** opaque, char* format, unsigned* rate, unsigned* channels) {
    auto* self = static_cast<Player*>(*opaque);
    try {
        // libVLC 3's memory output plays signed 16-bit samples only.
        std::memcpy(format, "S16N", 4);
        *channels = std::clamp(*channels, 1u, 8u);
        *rate = std::clamp(*rate, 8000u, 192000u);
        // Kept for AudioPlay, which gets only a frame count from libVLC and needs both values to
        // describe and measure a block.
        self->audio_channels_ = *channels;
        self->audio_rate_ = *rate;
        // Two seconds of audio.
        uint64_t capacity = (uint64_t{*rate} * *channels * 2 * 2 + 4095) & ~uint64_t{4095};
        uint32_t generation = ++self->audio_generation_;
        auto path = SharedPath("a", self->handle_, generation);
        // The capacity is rounded up to whole blocks of 4096 bytes: two seconds of 48 kHz stereo
        // take 384,000 bytes and get 385,024.
        auto file = wire::SharedFile::Create(path, wire::AudioFileSize(capacity));
        if (!file) return -1;
        auto* h = static_cast<wire::AudioHeader*>(file->data());
        h->capacity = capacity;
        // Published last, as with the video header, so the capacity is in place for whoever sees
        // the magic.
        std::atomic_ref<uint32_t>(h->magic).store(wire::kAudioMagic, std::memory_order_release);
        std::lock_guard lock(self->audio_mutex_);
        self->audio_file_ = std::move(file);
        auto ev = self->Event();
        ev.U32(generation).Str(path).U64(capacity).U32(*rate).U32(*channels);
        self->peer_.Notify(wire::kEventAudioFormat, ev);
        return 0;
    } catch (...) {
        // Any value but 0 tells libVLC that the audio output could not be set up.
        return -1;
    }
}

void Player::AudioCleanup(void* opaque) {
    auto* self = static_cast<Player*>(opaque);
    std::lock_guard lock(self->audio_mutex_);
    if (!self->audio_file_) return;
    self->audio_file_.reset();
    auto ev = self->Event();
    // The generation tells the peer which file has ended, should a newer one follow at once.
    ev.U32(self->audio_generation_);
    self->peer_.Notify(wire::kEventAudioEnd, ev);
}

void Player::AudioPlay(void* opaque, const void* samples, unsigned count, int64_t pts) {
    auto* self = static_cast<Player*>(opaque);
    // Samples are dropped here while the tap is off, and playback goes on without them.
    if (!self->tap_on_.load() || !self->audio_file_ || count == 0) return;
    wire::AudioRecord meta{0, count, self->audio_channels_, self->audio_rate_, pts, wire::kAudioS16, 0};
    // count is in frames, so 1024 stereo frames are 4096 bytes. The peer is woken only when the
    // ring has taken the block; otherwise the block is dropped rather than holding up libVLC's
    // audio thread.
    if (wire::AudioRingWrite(self->audio_file_->data(), meta, samples, size_t{count} * self->audio_channels_ * 2)) {
        auto ev = self->Event();
        ev.U32(self->audio_generation_);
        self->peer_.Notify(wire::kEventAudioData, ev);
    }
}

}  // namespace vlc_standin::helper
