#pragma once

// vlc_lib: the player's only way to libVLC. Wide strings and milliseconds on
// this side, UTF-8 and microseconds toward libVLC. Every function is
// null-safe: a null instance, player or media makes it a no-op with the
// stated empty result.
//
// This header: the instance, players with their per-player State, event
// delivery, the interpolated playback time and the text conversions.

#include "player/playback/libvlc4.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vlc_lib {

enum class PlayerEventType : int32_t {
    StateChanged = 0,
    TimeChanged = 1,
    LengthChanged = 2,
    TracksChanged = 3,
    MediaEnded = 4,
    AudioDeviceChanged = 5,
    BufferingChanged = 6,
    Seeked = 7,
};

// Handed to the callback on a libVLC thread; valid only during the call.
// Fields a type does not use are 0 or empty.
struct PlayerEvent {
    PlayerEventType type = PlayerEventType::StateChanged;
    uint64_t state_id = 0;
    uint64_t media_generation = 0;
    int32_t player_state = 0;  // StateChanged: libVLC 4 state (1 opening, 2 playing, 3 paused, 4 stopped, 6 error)
    int64_t time_ms = 0;       // TimeChanged, LengthChanged, Seeked
    float buffering = 0.0f;    // BufferingChanged: 0..1, at least 1 means ready
    std::string text;          // AudioDeviceChanged: device id, empty when libVLC gave none
};

// Runs on a libVLC thread while the player's State is locked: it must only
// copy the event and hand it elsewhere, and must not call back into vlc_lib
// for the same player.
using PlayerEventCallback = void (*)(void* user_data, const PlayerEvent* event);

struct PlaybackTime {
    int64_t time_ms = 0;    // never negative
    double position = 0.0;  // 0..1
};

// Per-player state, shared between the registry and the callers that found
// it. `mutex` guards every field except `buffering`, which IsOpeningOrBuffering
// reads without it.
struct State {
    std::mutex mutex;
    uint64_t id = 0;                        // process-wide, from 1
    uint64_t media_generation = 0;          // +1 per SetCurrentMedia
    libvlc_media_t* current_media = nullptr;   // retained
    libvlc_media_t* reported_media = nullptr;  // not retained; compared only
    PlayerEventCallback callback = nullptr;
    void* user_data = nullptr;
    libvlc_media_player_time_point_t time_point{};
    bool has_time_point = false;
    std::atomic<bool> buffering{false};     // the last buffering report was below 1.0

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();  // releases current_media
};

// The player's State, or empty when the player has no registry entry.
std::shared_ptr<State> FindState(libvlc_media_player_t* player);

// libvlc_new with the player's fixed arguments, then the application id and
// user agent. Null when libVLC cannot start.
libvlc_instance_t* CreateInstance();
libvlc_instance_t* NewInstance();
void ReleaseInstance(libvlc_instance_t* instance);

// A new player with its State and time watcher, or null.
libvlc_media_player_t* CreatePlayer(libvlc_instance_t* instance);
// Clears the callback, stops the time watcher, releases the player and
// forgets its State.
void ReleasePlayer(libvlc_media_player_t* player);

// A null callback clears it; once that returns, no callback call begins.
void SetEventCallback(libvlc_media_player_t* player, PlayerEventCallback callback, void* user_data);
// The event belongs to the player's current State and media generation.
bool IsCurrentEvent(libvlc_media_player_t* player, const PlayerEvent* event);
// State 1: true; state 2: the buffering flag; anything else false.
bool IsOpeningOrBuffering(libvlc_media_player_t* player, int state);

// The playback time interpolated from libVLC's last time point.
bool GetInterpolatedTime(libvlc_media_player_t* player, PlaybackTime* out);
// GetInterpolatedTime, or zeros when it fails.
PlaybackTime InterpolatedTime(libvlc_media_player_t* player);

// libVLC microseconds to the player's milliseconds: negative gives -1.
int64_t MicrosecondsToMs(int64_t us);

// UTF-8 (with the ANSI code page as fall-back) to wide; null or empty gives
// empty. Both conversions stop at an embedded NUL.
std::wstring Utf8ToWide(const char* text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace vlc_lib
