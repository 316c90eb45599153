#pragma once

// A scriptable libVLC for unit tests, linked into test programs in place of
// the import library of libvlc.dll. It records every call as text, returns
// scripted values, keeps reference counts of its objects, and fires the
// player, time-watch, parser and log callbacks from its own "libVLC thread"
// when a test asks. Its clock is set by the test; time points interpolate
// with libVLC's rule.
//
// Call records look like "libvlc_media_add_option(m1, :spdif)": objects are
// named i<N> (instance), m<N> (media), p<N> (player), core<N> (core player),
// vout<N>, parser<N> and task<N>, numbered from 1 after each Reset.
//
// A released player's memory is reused by the next player, so the two share
// an address.
//
// The extension calls of the media library (libvlc_devurorov_analyze_*,
// _mix_*, _extract_*, _mux_*, _get_audio_info, ...) are not part of it.

#include "player/playback/core_functions.h"
#include "player/playback/libvlc4.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fake_vlc {

struct Track {
    libvlc_track_type_t type = libvlc_track_video;
    std::string id;
    std::string name;
    std::string language;
    std::string description;
    uint32_t codec = 0;
    unsigned bitrate = 0;
    bool selected = false;
    unsigned channels = 0;  // audio
    unsigned rate = 0;      // audio
    unsigned width = 0;     // video
    unsigned height = 0;
    unsigned sar_num = 1;
    unsigned sar_den = 1;
    unsigned frame_rate_num = 0;
    unsigned frame_rate_den = 0;
};

struct SubItem {
    std::string title;
    std::string artist;
    std::string album;
};

// What the fake answers. Change it before the calls that read it.
struct Script {
    bool new_fails = false;
    bool player_new_fails = false;
    int watch_time_result = 0;

    int audio_output_set_result = 0;
    int device_set_result = 0;
    std::optional<std::string> current_device;  // libvlc_audio_output_device_get; none gives null

    int play_result = 0;
    libvlc_state_t state = libvlc_NothingSpecial;
    bool seekable = true;
    libvlc_time_t time_us = -1;
    libvlc_time_t length_us = -1;
    double position = 0.0;
    int abloop_result = 0;
    int mute = 0;  // libvlc_audio_get_mute
    int video_size_result = 0;
    unsigned video_width = 0;
    unsigned video_height = 0;
    std::vector<Track> tracks;  // of every player

    bool parser_new_fails = false;
    bool task_new_fails = false;
    int submit_result = 0;
    // Reported on the libVLC thread right after a submit; none: only the
    // cancellation when the parser is destroyed.
    std::optional<libvlc_parser_status_t> parse_status;
    std::vector<std::optional<SubItem>> subitems;  // of every parsed media; none: a null item

    bool has_core_player = false;  // libvlc_devurorov_get_player_object
    int vout_count = 0;            // the core's live video outputs
    int core_set_result = 0;       // var_SetChecked
    std::optional<std::string> uri_fixup;  // vlc_uri_fixup result; none gives null

    const char* errmsg = nullptr;
};

// A fresh script and call record, object numbering from 1. Objects the test
// still holds stay valid.
void Reset();
Script& script();

std::vector<std::string> Calls();
// The records that start with this prefix, e.g. "libvlc_media_add_option(".
std::vector<std::string> CallsStartingWith(const std::string& prefix);
void ClearCalls();

int LiveMedia();
int LivePlayers();
int LiveInstances();
int LiveTracks();

void SetClock(int64_t us);

// Runs `work` on the fake's libVLC thread and waits for it.
void OnLibvlcThread(const std::function<void()>& work);

// The callback tables libVLC was given for a player, called on the libVLC
// thread. Nothing is called once the player was released or unwatched.
void FirePlayer(libvlc_media_player_t* player,
                const std::function<void(const libvlc_media_player_cbs&, void*)>& fire);
void FireWatch(libvlc_media_player_t* player,
               const std::function<void(const libvlc_media_player_watch_time_cbs&, void*)>& fire);
// libVLC reports `media` as the player's media (on_media_changed).
void ReportMedia(libvlc_media_player_t* player, libvlc_media_t* media);
// One log line through the instance's log callback, formatted with "%s".
void FireLog(libvlc_instance_t* instance, int level, const char* module, const char* text);

libvlc_media_t* PlayerMedia(libvlc_media_player_t* player);  // not retained
std::string MediaLocation(libvlc_media_t* media);
std::vector<std::string> MediaOptions(libvlc_media_t* media);
// The name the call records use ("m3", "p1", ...).
std::string NameOf(const void* object);

// A fake of the core functions: variables kept per (object, name), video
// outputs from the script.
const vlc_lib::CoreFunctions& CoreFunctions();
std::optional<std::string> CoreVariable(const void* object, const std::string& name);
void SetCoreVariable(const void* object, const std::string& name, const std::string& value);
// The script's video outputs of the player's core object (after HoldAll).
std::vector<void*> Vouts();

}  // namespace fake_vlc
