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
// The media library's file operations (libvlc_devurorov_analyze_*, _mix_*,
// _extract_*, _mux_*, ...) record their arguments, report the scripted
// progress and ask the cancel callback on a thread of their own, and return
// the scripted result; a -1 sets libvlc_errmsg on the calling thread.

#include "player/playback/core_functions.h"
#include "player/playback/libvlc4.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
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
    bool null_id = false;     // psz_id is null
    bool null_entry = false;  // libvlc_media_tracklist_at gives null for it
};

struct Slave {
    std::string uri;
    libvlc_media_slave_type_t type = libvlc_media_slave_type_subtitle;
    unsigned priority = 0;
};

// What the media library's file operations answer.
struct Extension {
    int result = 0;             // of every operation
    std::string error;          // libvlc_errmsg on the calling thread after a -1
    // Reported to the progress callback in order, on a thread of the fake's
    // own. Extraction and muxing ask the cancel callback before each one and
    // return -2 when it answers true.
    std::vector<int> progress;
    float levels[2] = {0.0f, 0.0f};  // analyze_audio_level
    int64_t duration_us = 0;         // get_audio_info
    int32_t second_count = 0;
    int32_t channels = 0;
    // analyze_audio_profile_segment: the points written (at most the
    // capacity) and the count reported (none: the points written).
    std::vector<libvlc_devurorov_profile_point_t> profile;
    std::optional<int32_t> profile_count;
    // The points with from <= time < to only, as a real analysis gives them.
    bool profile_by_range = false;
    int64_t stream_value = 0;     // extract_audio_track
    int32_t subtitle_index = -1;  // get_subtitle_stream_index, written even on failure
    int32_t subtitle_out = 0;     // extract_subtitle, written even on failure
    // Results of the operations whose output path ends with the key, in
    // place of `result` (mix parts, say).
    std::map<std::string, int> result_by_output;
    // Written at the output path of a successful extraction, mix, join or
    // mux (none: no file is made).
    std::optional<std::string> output_bytes;
    // Written at the SRT path of a successful subtitle extraction.
    std::optional<std::string> subtitle_text;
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
    // The slaves of every media; a successful libvlc_media_player_add_slave
    // appends to it.
    std::vector<Slave> slaves;
    int add_slave_result = 0;

    bool parser_new_fails = false;
    bool task_new_fails = false;
    int submit_result = 0;
    // Reported on the libVLC thread right after a submit; none: only the
    // cancellation when the parser is destroyed.
    std::optional<libvlc_parser_status_t> parse_status;
    std::vector<std::optional<SubItem>> subitems;  // of every parsed media; none: a null item
    // The sub-items of the media of one location, in place of `subitems`.
    std::map<std::string, std::vector<std::optional<SubItem>>> subitems_at;

    bool has_core_player = false;  // libvlc_devurorov_get_player_object
    int vout_count = 0;            // the core's live video outputs
    int core_set_result = 0;       // var_SetChecked
    std::optional<std::string> uri_fixup;  // vlc_uri_fixup result; none gives null

    const char* errmsg = nullptr;

    int visualization_result = 0;  // libvlc_audio_visualization_set_callback with a callback

    Extension extension;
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
int LiveSlaveLists();  // from libvlc_media_slaves_get, not yet released

void SetClock(int64_t us);

// Gives one player a state of its own in place of the script's; its
// set_pause then pauses or resumes it and stop_async stops it.
void SetPlayerState(libvlc_media_player_t* player, libvlc_state_t state);

// Runs `work` on the fake's libVLC thread and waits for it.
void OnLibvlcThread(const std::function<void()>& work);

// The callback tables libVLC was given for a player, called on the libVLC
// thread. Nothing is called once the player was released or unwatched.
// The test-driven video output of a player, run on a thread of its own in
// libVLC's order with the callbacks of libvlc_video_set_output_callbacks:
// StartVideoOutput calls setup, window (its size report is recorded) and
// update_output; RenderVideoPicture calls make_current(true), select_plane(0)
// `selects` times, `draw` with the device context from setup and the render
// target from select_plane, the composition callback for each region,
// make_current(false) and swap; StopVideoOutput calls cleanup. Each returns
// whether its callbacks succeeded (for a picture: it was drawn).
using VideoDraw = std::function<void(void* device_context, void* render_target_view)>;
bool StartVideoOutput(libvlc_media_player_t* player, unsigned width, unsigned height);
bool UpdateVideoOutput(libvlc_media_player_t* player, unsigned width, unsigned height);
bool RenderVideoPicture(libvlc_media_player_t* player, const VideoDraw& draw,
                        std::vector<libvlc_video_composition_region_t>* regions = nullptr, int selects = 1);
void StopVideoOutput(libvlc_media_player_t* player);
libvlc_video_output_cfg_t LastOutputConfig();  // of the last update_output
std::vector<std::pair<unsigned, unsigned>> ReportedVideoSizes(libvlc_media_player_t* player);

void FirePlayer(libvlc_media_player_t* player,
                const std::function<void(const libvlc_media_player_cbs&, void*)>& fire);
void FireWatch(libvlc_media_player_t* player,
               const std::function<void(const libvlc_media_player_watch_time_cbs&, void*)>& fire);
// libVLC reports `media` as the player's media (on_media_changed).
void ReportMedia(libvlc_media_player_t* player, libvlc_media_t* media);
// One log line through the instance's log callback, formatted with "%s".
void FireLog(libvlc_instance_t* instance, int level, const char* module, const char* text);

// Calls the player's visualisation callback on the calling thread, as
// libVLC's audio thread would; false when none is registered. Removing the
// callback (registering null) returns at once, without waiting for calls in
// flight.
bool FireAudio(libvlc_media_player_t* player, const void* samples, uint64_t count, unsigned channels, unsigned rate,
               int format);
// Calls of the visualisation callback that FireAudio has begun.
int AudioCallsBegun();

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
