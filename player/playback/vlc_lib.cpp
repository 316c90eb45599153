/*
 * Wraps libVLC players so that their events and playback time reach the program tied to one media.
 * Each player gets a State, which libVLC hands back to the handlers as the opaque pointer; a
 * registry finds the same State for calls made by the program. Events are checked against the
 * current media under the State's mutex, stamped and delivered, while time points are stored and
 * interpolated on request. Releasing a player silences the callback, stops the time watch and
 * releases the player before its State leaves the registry.
 */
#include "player/playback/vlc_lib.h"

#include "player/platform/text.h"
#include "player/platform/version.h"

#include <windows.h>

#include <limits>
#include <unordered_map>

namespace vlc_lib {

namespace {

// As a time point's system date, this value tells libVLC's interpolation that the clock is paused,
// so the stored time comes back unchanged.
constexpr int64_t kPausedSystemDate = std::numeric_limits<int64_t>::max();

// Ids are not reused, so an event of a released player cannot match a new player that got the same
// address.
std::atomic<uint64_t> g_next_state_id{1};

// Player -> State. Held only while the map is searched or changed, never
// together with a State's mutex.
struct StateRegistry {
    std::mutex mutex;
    std::unordered_map<libvlc_media_player_t*, std::shared_ptr<State>> states;
};

StateRegistry& Registry() {
    static StateRegistry registry;
    return registry;
}

State* FromOpaque(void* opaque) { return static_cast<State*>(opaque); }

// Events of a media other than the wrapper's current one are dropped.
bool MediaRuleHolds(const State& state) {
    // While current_media and the media libVLC last reported differ, as during a switch, nothing
    // passes. Two null pointers do not count as a match.
    return state.current_media != nullptr && state.reported_media == state.current_media;
}

// Emission under the State's mutex, which the caller holds.
void EmitLocked(State& state, PlayerEvent& event) {
    // The callback runs with the mutex held. SetEventCallback takes the same mutex, so once it
    // returns, no other thread is still inside the previous callback.
    if (!state.callback) return;
    event.state_id = state.id;
    event.media_generation = state.media_generation;
    state.callback(state.user_data, &event);
}

void Emit(State& state, PlayerEvent& event) {
    std::lock_guard lock(state.mutex);
    if (!MediaRuleHolds(state)) return;
    // Stored before EmitLocked checks for a callback, so IsOpeningOrBuffering works without one. A
    // fraction of 0.4 means buffering, 1.0 means done.
    if (event.type == PlayerEventType::BufferingChanged) state.buffering = event.buffering < 1.0f;
    EmitLocked(state, event);
}

// libVLC calls the handlers on its own threads: nothing may escape them.
template <typename Body>
void Guarded(void* opaque, Body&& body) noexcept {
    if (!opaque) return;
    // Locking and copying text can throw, and an exception must not unwind into libVLC; the event
    // is lost instead.
    try {
        body(*FromOpaque(opaque));
    } catch (...) {
    }
}

PlayerEvent MakeEvent(PlayerEventType type) {
    PlayerEvent event;
    event.type = type;
    return event;
}

}  // namespace

// --- libVLC callback handlers (the player and time-watch tables) ----------

void OnPlayerMediaChanged(void* opaque, libvlc_media_t* media) {
    Guarded(opaque, [&](State& state) {
        std::lock_guard lock(state.mutex);
        // No media check here, since this report is what lets the check pass again. The old time
        // point goes too, so the new media does not start with the previous one's time.
        state.reported_media = media;
        state.has_time_point = false;
    });
}

void OnPlayerMediaEnded(void* opaque, libvlc_media_t* media, libvlc_media_player_stopping_reason_t reason) {
    // A stop by the user or after an error also arrives here and gives no MediaEnded.
    if (reason != libvlc_stopping_reason_eos) return;
    Guarded(opaque, [&](State& state) {
        PlayerEvent event = MakeEvent(PlayerEventType::MediaEnded);
        std::lock_guard lock(state.mutex);
        if (!MediaRuleHolds(state)) return;
        // A null media is taken as the current one; the end of another media is dropped.
        if (media != nullptr && media != state.current_media) return;
        EmitLocked(state, event);
    });
}

void OnPlayerStateChanged(void* opaque, libvlc_state_t new_state) {
    Guarded(opaque, [&](State& state) {
        PlayerEvent event = MakeEvent(PlayerEventType::StateChanged);
        event.player_state = static_cast<int32_t>(new_state);
        Emit(state, event);
    });
}

void OnPlayerBuffering(void* opaque, float fraction) {
    Guarded(opaque, [&](State& state) {
        PlayerEvent event = MakeEvent(PlayerEventType::BufferingChanged);
        event.buffering = fraction;
        Emit(state, event);
    });
}

void OnPlayerTimeChanged(void* opaque, libvlc_time_t time_us, double /*position*/) {
    Guarded(opaque, [&](State& state) {
        PlayerEvent event = MakeEvent(PlayerEventType::TimeChanged);
        event.time_ms = MicrosecondsToMs(time_us);
        Emit(state, event);
    });
}

void OnPlayerLengthChanged(void* opaque, libvlc_time_t length_us) {
    Guarded(opaque, [&](State& state) {
        PlayerEvent event = MakeEvent(PlayerEventType::LengthChanged);
        event.time_ms = MicrosecondsToMs(length_us);
        Emit(state, event);
    });
}

void OnPlayerTracksChanged(void* opaque) {
    Guarded(opaque, [&](State& state) {
        // Changes of the list and of the selection both end here without details, so a receiver
        // has to read the tracks again.
        PlayerEvent event = MakeEvent(PlayerEventType::TracksChanged);
        Emit(state, event);
    });
}

namespace {

void OnPlayerTrackListChanged(void* opaque, libvlc_list_action_t, libvlc_track_type_t, const char*) {
    OnPlayerTracksChanged(opaque);
}

void OnPlayerTrackSelectionChanged(void* opaque, libvlc_track_type_t, const char*, const char*) {
    OnPlayerTracksChanged(opaque);
}

}  // namespace

void OnPlayerAudioDeviceChanged(void* opaque, const char* device) {
    Guarded(opaque, [&](State& state) {
        PlayerEvent event = MakeEvent(PlayerEventType::AudioDeviceChanged);
        if (device) event.text = device;
        Emit(state, event);
    });
}

void OnTimeUpdate(void* opaque, const libvlc_media_player_time_point_t* point) {
    if (!point) return;
    Guarded(opaque, [&](State& state) {
        std::lock_guard lock(state.mutex);
        if (!MediaRuleHolds(state)) return;
        // Stored without an event; GetInterpolatedTime works out the current time from it when
        // asked.
        state.time_point = *point;
        state.has_time_point = true;
    });
}

void OnTimePaused(void* opaque, libvlc_time_t system_date_us) {
    Guarded(opaque, [&](State& state) {
        std::lock_guard lock(state.mutex);
        if (!state.has_time_point) return;
        libvlc_time_t ts = 0;
        double position = 0.0;
        // Moves the point to the moment of the pause, so the frozen time does not fall back to the
        // last update. With a date below 1 or a failed interpolation, the point freezes where it
        // was.
        if (system_date_us >= 1 &&
            libvlc_media_player_time_point_interpolate(&state.time_point, system_date_us, &ts, &position) == 0) {
            state.time_point.ts_us = ts;
            state.time_point.position = position;
        }
        state.time_point.system_date_us = kPausedSystemDate;
    });
}

void OnTimeSeek(void* opaque, const libvlc_media_player_time_point_t* point) {
    if (!point) return;
    Guarded(opaque, [&](State& state) {
        PlayerEvent event = MakeEvent(PlayerEventType::Seeked);
        event.time_ms = MicrosecondsToMs(point->ts_us);
        std::lock_guard lock(state.mutex);
        if (!MediaRuleHolds(state)) return;
        // The point's own date is not copied: the paused date holds the time at the seek target
        // until OnTimeUpdate replaces the whole point.
        state.time_point.position = point->position;
        state.time_point.rate = point->rate;
        state.time_point.ts_us = point->ts_us;
        state.time_point.length_us = point->length_us;
        state.time_point.system_date_us = kPausedSystemDate;
        state.has_time_point = true;
        EmitLocked(state, event);
    });
}

namespace {

constexpr libvlc_media_player_cbs MakePlayerCallbacks() {
    libvlc_media_player_cbs cbs{};
    cbs.version = 0;
    cbs.on_media_changed = &OnPlayerMediaChanged;
    cbs.on_media_stopping = &OnPlayerMediaEnded;
    cbs.on_state_changed = &OnPlayerStateChanged;
    cbs.on_buffering_changed = &OnPlayerBuffering;
    cbs.on_position_changed = &OnPlayerTimeChanged;
    cbs.on_length_changed = &OnPlayerLengthChanged;
    cbs.on_track_list_changed = &OnPlayerTrackListChanged;
    cbs.on_track_selection_changed = &OnPlayerTrackSelectionChanged;
    cbs.on_audio_device_changed = &OnPlayerAudioDeviceChanged;
    return cbs;
}

// libVLC keeps pointers to both tables for the players' lifetime.
constexpr libvlc_media_player_cbs kPlayerCallbacks = MakePlayerCallbacks();
constexpr libvlc_media_player_watch_time_cbs kWatchTimeCallbacks{0, &OnTimeUpdate, &OnTimePaused, &OnTimeSeek};

}  // namespace

// --- State, instance and players ------------------------------------------

State::~State() {
    // The State owns a reference to its media. It is dropped with the last shared_ptr, which can
    // be after the player's release if a FindState caller still holds one.
    if (current_media) libvlc_media_release(current_media);
}

std::shared_ptr<State> FindState(libvlc_media_player_t* player) {
    if (!player) return {};
    StateRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.states.find(player);
    // The shared_ptr keeps the State alive after the registry is unlocked, even if another thread
    // releases the player meanwhile.
    return it == registry.states.end() ? nullptr : it->second;
}

libvlc_instance_t* NewInstance() {
    static const char* const kArguments[] = {
        "--ignore-config", "--quiet", "--no-volume-save", "--mmdevice-passthrough=0", "--spdif",
        "--subsdec-encoding=system",
    };
    // The count must match kArguments: a smaller one drops the last options, a larger one reads
    // past the array.
    return libvlc_new(6, kArguments);
}

libvlc_instance_t* CreateInstance() {
    libvlc_instance_t* instance = NewInstance();
    if (!instance) return nullptr;
    libvlc_set_app_id(instance, "pl.devurorov.DUREzoduvA-next", player::platform::kPlayerVersionTag, "DEVUrorov");
    libvlc_set_user_agent(instance, "DUREzoduvA-next", player::platform::kVlcUserAgent);
    return instance;
}

void ReleaseInstance(libvlc_instance_t* instance) {
    if (instance) libvlc_release(instance);
}

namespace {

libvlc_media_player_t* CreatePlayerWithState(libvlc_instance_t* instance) {
    auto state = std::make_shared<State>();
    state->id = g_next_state_id.fetch_add(1);

    // libVLC gets a bare pointer, so the local shared_ptr must hold the State until the registry
    // takes it over.
    libvlc_media_player_t* player = libvlc_media_player_new(instance, &kPlayerCallbacks, state.get());
    if (!player) return nullptr;
    if (libvlc_media_player_watch_time(player, 0, &kWatchTimeCallbacks, state.get()) != 0) {
        libvlc_media_player_release(player);
        return nullptr;
    }

    // libVLC calls back with this State from now on. A stale entry under the
    // same address belongs to a released player and is replaced.
    StateRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.states.insert_or_assign(player, std::move(state));
    return player;
}

void DestroyPlayerWithState(libvlc_media_player_t* player) {
    if (std::shared_ptr<State> state = FindState(player)) {
        {
            // Waits for a callback in progress and stops later ones. The lock ends before the
            // libVLC calls, which could otherwise wait for a handler that is itself waiting for
            // this mutex.
            std::lock_guard lock(state->mutex);
            state->callback = nullptr;
        }
        libvlc_media_player_unwatch_time(player);
    }
    // Comes before the erase, because the registry's reference keeps the State alive while
    // handlers may still run.
    libvlc_media_player_release(player);

    // Locals are destroyed in reverse order, so this must stay above the lock; otherwise ~State
    // could release its media with the registry locked.
    std::shared_ptr<State> erased;
    StateRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.states.find(player);
    if (it != registry.states.end()) {
        erased = std::move(it->second);  // destroyed after the registry lock is released
        registry.states.erase(it);
    }
}

}  // namespace

libvlc_media_player_t* CreatePlayer(libvlc_instance_t* instance) {
    if (!instance) return nullptr;
    return CreatePlayerWithState(instance);
}

void ReleasePlayer(libvlc_media_player_t* player) {
    if (player) DestroyPlayerWithState(player);
}

void SetEventCallback(libvlc_media_player_t* player, PlayerEventCallback callback, void* user_data) {
    const std::shared_ptr<State> state = FindState(player);
    if (!state) return;
    std::lock_guard lock(state->mutex);
    // Both change under the mutex, so a handler cannot pair the new callback with the old
    // user_data.
    state->callback = callback;
    state->user_data = user_data;
}

bool IsCurrentEvent(libvlc_media_player_t* player, const PlayerEvent* event) {
    if (!event) return false;
    const std::shared_ptr<State> state = FindState(player);
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    // An event stamped with generation 5 is stale once the State has reached 6.
    return event->state_id == state->id && event->media_generation == state->media_generation;
}

bool IsOpeningOrBuffering(libvlc_media_player_t* player, int state) {
    // Opening counts without a lookup. Of the other states only Playing looks at the buffering
    // flag, so a paused player gives false even while it buffers.
    if (state == libvlc_Opening) return true;
    if (state != libvlc_Playing) return false;
    const std::shared_ptr<State> found = FindState(player);
    return found && found->buffering.load();
}

bool GetInterpolatedTime(libvlc_media_player_t* player, PlaybackTime* out) {
    if (!out) return false;
    const std::shared_ptr<State> state = FindState(player);
    if (!state) return false;
    libvlc_media_player_time_point_t point;
    {
        std::lock_guard lock(state->mutex);
        if (!state->has_time_point) return false;
        // Copied so that the interpolation runs without holding up the handlers.
        point = state->time_point;
    }
    libvlc_time_t ts = 0;
    double position = 0.0;
    if (libvlc_media_player_time_point_interpolate(&point, libvlc_clock(), &ts, &position) != 0) return false;
    // 1234567 us gives 1234 ms. A negative time becomes 0 here, not -1 as in MicrosecondsToMs, and
    // a position of 1.02 becomes 1.0.
    out->time_ms = ts < 0 ? 0 : ts / 1000;
    out->position = position < 0.0 ? 0.0 : (position > 1.0 ? 1.0 : position);
    return true;
}

PlaybackTime InterpolatedTime(libvlc_media_player_t* player) {
    PlaybackTime time;
    if (!GetInterpolatedTime(player, &time)) return PlaybackTime{};
    return time;
}

int64_t MicrosecondsToMs(int64_t us) {
    // The sign is tested first because -500 / 1000 truncates to 0 and would look like the start.
    return us < 0 ? -1 : us / 1000;
}

// --- Text ------------------------------------------------------------------

std::wstring Utf8ToWide(const char* text) {
    if (!text || !*text) return {};
    UINT code_page = CP_UTF8;
    int needed = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // With a length of -1 the count includes the final NUL, so 1 or less means no text.
    if (needed <= 1) {
        code_page = CP_ACP;
        needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (needed <= 1) return {};
    }
    std::wstring result(static_cast<size_t>(needed), L'\0');
    int written = MultiByteToWideChar(code_page, 0, text, -1, result.data(), needed);
    if (written <= 0 && code_page == CP_UTF8) written = MultiByteToWideChar(CP_ACP, 0, text, -1, result.data(), needed);
    if (written <= 0) return {};
    result.resize(static_cast<size_t>(written));
    // For "abc" 4 characters are written; the NUL is removed so that the string's size is 3.
    if (!result.empty() && result.back() == L'\0') result.pop_back();
    return result;
}

// As far as the first NUL, like the NUL-terminated conversion.
std::string WideToUtf8(const std::wstring& text) { return player::platform::WideToUtf8(text.c_str()); }

}  // namespace vlc_lib
