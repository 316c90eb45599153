#pragma once

// The one place where libVLC 3's numbers and names become libVLC 4's (and
// the Windows-only names of the player become ones Linux libVLC accepts).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlc_standin::helper {

// libVLC 4 player states.
constexpr int kState4Opening = 1;
constexpr int kState4Playing = 2;
constexpr int kState4Paused = 3;
constexpr int kState4Stopped = 4;
constexpr int kState4Error = 6;

// libVLC 4 stopping reasons.
constexpr int kStopError = 0;
constexpr int kStopEos = 1;
constexpr int kStopUser = 2;

// libVLC 3 state (0 nothing .. 7 error) to libVLC 4's: buffering counts as
// playing, ended as stopped.
int StateFrom3(int state3);

// What one libVLC 3 player event stands for in libVLC 4's callbacks.
struct StateEvent {
    std::optional<int> stopping_reason;  // on_media_stopping first
    std::optional<int> state;            // then on_state_changed
};
// Null for events that are not about the player's state.
std::optional<StateEvent> StateEventFrom3(int event_type3);

// ms -> us; a negative time stays "none" (-1).
int64_t UsFromMs(int64_t ms);
// us -> ms for libVLC 3 calls; negative stays -1.
int64_t MsFromUs(int64_t us);
// A buffering percentage (0..100) as a fraction (0..1).
float FractionFromPercent(float percent);

// libVLC 3 parse status (1 skipped, 2 failed, 3 timeout, 4 done) to
// libVLC 4's (0 failed, 1 timeout, 2 cancelled, 3 done).
int ParseStatusFrom3(int status3);
// libVLC 4 parse flags (1 local, 2 network, 4 fetch local, 8 fetch network,
// 16 interact) to libVLC 3's (0 local, 1 network, 2/4 fetch, 8 interact).
int ParseFlagsTo3(int flags4);

// String track ids: "audio/N", "video/N", "spu/N" for the ES id N; a slave's
// tracks carry "<32 hex digits>/" before that.
std::string TrackId(int type, int es_id, std::string_view prefix = {});
struct ParsedTrackId {
    int type;
    int es_id;
};
std::optional<ParsedTrackId> ParseTrackId(std::string_view id);

// The instance arguments for libVLC 3: the player's, less options of
// Windows-only modules, followed by the stand-in's own.
std::vector<std::string> InstanceArgs(const std::vector<std::string>& player_args);
// Whether a per-media option is passed on (audio output choices are not:
// every player plays into memory here).
bool KeepMediaOption(std::string_view option);
// Audio output modules the player may name; all play into memory here.
bool IsKnownAudioModule(std::string_view module);

}  // namespace vlc_standin::helper
