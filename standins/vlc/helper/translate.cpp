/*
 * Translates between libVLC 3 and the numbers, units and strings of libVLC 4, and filters options
 * before they are passed to libVLC 3. The functions depend only on their arguments and on two
 * constant tables, so they need no order of calls. TrackId and ParseTrackId are each other's
 * inverse through the order of kTypeNames. The module table serves the instance arguments, the
 * media options and the audio module check alike.
 */
#include "standins/vlc/helper/translate.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace vlc_standin::helper {

// Buffering counts as playing, and an ended medium as stopped, so the two can't be told apart
// here; StateEventFrom3 keeps that difference in its stop reason. States not listed give 0.
int StateFrom3(int state3) {
    switch (state3) {
    case libvlc_Opening: return kState4Opening;
    case libvlc_Buffering:
    case libvlc_Playing: return kState4Playing;
    case libvlc_Paused: return kState4Paused;
    case libvlc_Stopped:
    case libvlc_Ended: return kState4Stopped;
    case libvlc_Error: return kState4Error;
    default: return 0;
    }
}

// Only the events that end playback carry a stop reason. Events not listed, buffering among them,
// give nothing, so there is no state change to report.
std::optional<StateEvent> StateEventFrom3(int event_type3) {
    switch (event_type3) {
    case libvlc_MediaPlayerOpening: return StateEvent{std::nullopt, kState4Opening};
    case libvlc_MediaPlayerPlaying: return StateEvent{std::nullopt, kState4Playing};
    case libvlc_MediaPlayerPaused: return StateEvent{std::nullopt, kState4Paused};
    case libvlc_MediaPlayerStopped: return StateEvent{kStopUser, kState4Stopped};
    case libvlc_MediaPlayerEndReached: return StateEvent{kStopEos, kState4Stopped};
    case libvlc_MediaPlayerEncounteredError: return StateEvent{kStopError, kState4Error};
    default: return std::nullopt;
    }
}

// Any negative time becomes exactly -1 instead of being scaled: 1500 gives 1500000, and -20 gives
// -1.
int64_t UsFromMs(int64_t ms) { return ms < 0 ? -1 : ms * 1000; }

// Rounds down to whole milliseconds: 1999 gives 1.
int64_t MsFromUs(int64_t us) { return us < 0 ? -1 : us / 1000; }

// Out-of-range input is clamped: 50 gives 0.5, 130 gives 1.0.
float FractionFromPercent(float percent) { return std::clamp(percent / 100.0f, 0.0f, 1.0f); }

int ParseStatusFrom3(int status3) {
    switch (status3) {
    case libvlc_media_parsed_status_timeout: return 1;
    case libvlc_media_parsed_status_done: return 3;
    default: return 0;
    }
}

// Flags combine, so 0x05 gives network parsing plus local fetching; bits without a counterpart
// below are dropped.
int ParseFlagsTo3(int flags4) {
    // A local parse in libVLC 4 also opens locations such as cdda:// and
    // playlists that libVLC 3 counts as network items.
    int f = 0;
    if (flags4 & (0x01 | 0x02)) f |= libvlc_media_parse_network;
    if (flags4 & 0x04) f |= libvlc_media_fetch_local;
    if (flags4 & 0x08) f |= libvlc_media_fetch_network;
    if (flags4 & 0x10) f |= libvlc_media_do_interact;
    return f;
}

namespace {
// The position is the track type number used by TrackId and ParseTrackId, so the order must not
// change.
constexpr std::array<std::string_view, 3> kTypeNames{"audio", "video", "spu"};

bool IsHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}
}  // namespace

// Type 1 with es_id 256 gives "video/256", or "p/video/256" with prefix "p". An unknown type gives
// an empty string.
std::string TrackId(int type, int es_id, std::string_view prefix) {
    if (type < 0 || type > 2) return {};
    std::string id;
    if (!prefix.empty()) {
        id.append(prefix);
        id.push_back('/');
    }
    id.append(kTypeNames[static_cast<size_t>(type)]);
    id.push_back('/');
    id.append(std::to_string(es_id));
    return id;
}

std::optional<ParsedTrackId> ParseTrackId(std::string_view id) {
    // Drops an optional prefix of 32 hex digits and a slash; a prefix of any other form makes the
    // type lookup below fail.
    if (id.size() > 33 && id[32] == '/' && IsHex(id.substr(0, 32))) id.remove_prefix(33);
    size_t slash = id.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto name = id.substr(0, slash);
    auto number = id.substr(slash + 1);
    auto it = std::find(kTypeNames.begin(), kTypeNames.end(), name);
    if (it == kTypeNames.end() || number.empty()) return std::nullopt;
    int es = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), es);
    // The number must use up the rest of the string: "audio/3x" is refused, as is a value too
    // large for int.
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return ParsedTrackId{static_cast<int>(it - kTypeNames.begin()), es};
}

namespace {
// Options of modules that exist only in libVLC for Windows; libVLC 3 on
// Linux refuses to start with an option it does not know.
constexpr std::array<std::string_view, 6> kWindowsModules{"mmdevice", "waveout", "directsound", "wasapi", "directx",
                                                          "direct3d11"};

// Compares by prefix after removing leading dashes, colons and "no-", so "--no-directx-hw" matches
// "directx".
bool NamesWindowsModule(std::string_view option) {
    while (!option.empty() && (option.front() == '-' || option.front() == ':')) option.remove_prefix(1);
    if (option.substr(0, 3) == "no-") option.remove_prefix(3);
    return std::any_of(kWindowsModules.begin(), kWindowsModules.end(),
                       [&](std::string_view m) { return option.substr(0, m.size()) == m; });
}
}  // namespace

std::vector<std::string> InstanceArgs(const std::vector<std::string>& player_args) {
    std::vector<std::string> out;
    for (const auto& a : player_args)
        if (!NamesWindowsModule(a)) out.push_back(a);
    // No window, no title shown over the picture, no stray interfaces.
    // Decoding stays in software: pictures go to memory anyway.
    for (const char* own : {"--no-video-title-show", "--no-xlib", "--no-stats", "--avcodec-hw=none"})
        out.emplace_back(own);
    return out;
}

bool KeepMediaOption(std::string_view option) {
    if (NamesWindowsModule(option)) return false;
    std::string_view o = option;
    while (!o.empty() && o.front() == ':') o.remove_prefix(1);
    // Drops whatever begins with "aout", such as ":aout=x", but spdif only as the exact option or
    // its negation.
    return !(o.substr(0, 4) == "aout" || o == "spdif" || o == "no-spdif");
}

bool IsKnownAudioModule(std::string_view module) {
    // Searches only the first four table entries, the audio outputs; the video modules must stay
    // behind them.
    return std::find(kWindowsModules.begin(), kWindowsModules.begin() + 4, module) != kWindowsModules.begin() + 4 ||
           module == "amem" || module == "adummy" || module == "any";
}

}  // namespace vlc_standin::helper
