#pragma once

// vlc_lib: media opening, synchronous parsing and playback control.
// Milliseconds here, microseconds at libVLC; the conversions happen in
// GetTimeMs, GetLengthMs, SeekToTime, ReseekToCurrentTime, SetAbLoop and
// ParseMediaSync. Audio and subtitle delays stay in microseconds.

#include "player/playback/libvlc4.h"
#include "player/playback/core_functions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlc_lib {

// One sub-item of a parsed location (an audio-CD track).
struct MediaItemInfo {
    int32_t index = 0;  // from 1, in libVLC's order
    std::wstring title;
    std::wstring artist;
    std::wstring album;
};

// How a seek lands: on the exact time, or on a nearby key frame.
enum class SeekMode : uint8_t { Precise, Fast };

// --- Locations and media ----------------------------------------------------

// An ASCII letter, then letters, digits, "+", "-" or ".", up to a ":" at index
// 2 or later: so a drive path is not a URL.
bool HasUriScheme(const std::wstring& text);
bool HasUriSchemeUtf8(std::string_view text);
// False for a null out or an empty text. Text without a scheme is copied;
// otherwise libVLC's URI fix-up is stored (false when it gives nothing).
bool FixupUri(const std::wstring& text, std::wstring* out);
// "file:" URI of a local path (drive, UNC, rooted or relative); a "\\?\"
// prefix is dropped first. Empty for an empty path.
std::string PathToFileUri(const std::wstring& path);
// Keeps ASCII letters, digits and "-./:_~"; every other byte becomes %XX.
std::string PercentEncodePath(std::string_view text);

// A new media for a URL or a local path (caller releases), or null. Local
// files whose fingerprint finds text before MPEG program-stream data get
// ":demux=ps".
libvlc_media_t* NewMedia(const std::string& location);

// Sets the output module, creates the media with the audio-CD track, the
// audio and the extra options, makes it current, sets it on the player, sets
// the device (when an id is given, even an empty one) and plays. On success
// the UTF-8 location goes to `utf8_location`. False on any failure; after the
// media is set it stays set even when play fails. Does not stop the previous
// media.
bool OpenAndPlay(libvlc_media_player_t* player, const std::wstring& location, std::string* utf8_location,
                 const std::string* device_id, bool spdif_passthrough, bool hdmi_passthrough,
                 const std::vector<std::string>* extra_options);

// Blocks until the parse ends or the time-out plus 500 ms passes (a time-out
// of 0 or less waits without limit); destroying the parser afterwards joins
// its thread, so the bound is not hard. True only for a completed parse.
bool ParseMediaSync(libvlc_instance_t* instance, libvlc_media_t* media, int timeout_ms);
// Parses the location and lists its sub-items; true when there is one.
bool ListSubitems(libvlc_instance_t* instance, const std::wstring& url, std::vector<MediaItemInfo>* items,
                  int timeout_ms);

// Makes the media current in the player's State: retains it, starts a new
// media generation, forgets the time point and releases the previous media.
void SetCurrentMedia(libvlc_media_player_t* player, libvlc_media_t* media);

// --- Playback control -------------------------------------------------------

int Play(libvlc_media_player_t* player);  // 0 on success; 0 without player
void StopAsync(libvlc_media_player_t* player);
void SetPause(libvlc_media_player_t* player, bool pause);
bool IsPlaying(libvlc_media_player_t* player);
int GetState(libvlc_media_player_t* player);  // libVLC 4 state; 0 without player

int GetVolume(libvlc_media_player_t* player);  // -1 without player
void SetVolume(libvlc_media_player_t* player, int volume);          // clamped to 0..200
void SetVolumeExtended(libvlc_media_player_t* player, int volume);  // clamped to 0..1000
void SetMute(libvlc_media_player_t* player, bool mute);
void ToggleMute(libvlc_media_player_t* player);
// libVLC's -1 ("undefined", before an output exists) counts as muted.
bool IsMuted(libvlc_media_player_t* player);
int64_t GetAudioDelay(libvlc_media_player_t* player);  // µs
void SetAudioDelay(libvlc_media_player_t* player, int64_t delay_us);
bool SetMixMode(libvlc_media_player_t* player, int mode);

float GetRate(libvlc_media_player_t* player);  // 1.0 without player
void SetRate(libvlc_media_player_t* player, float rate);
int64_t GetTimeMs(libvlc_media_player_t* player);    // -1 when none; 0 without player
int64_t GetLengthMs(libvlc_media_player_t* player);  // -1 when none; 0 without player
float GetPosition(libvlc_media_player_t* player);
bool IsSeekable(libvlc_media_player_t* player);

// Seeks; when paused with a selected video track, steps one frame so that
// the picture at the new time shows.
void SeekToTime(libvlc_media_player_t* player, int64_t time_ms, SeekMode mode);
void SeekToPosition(libvlc_media_player_t* player, SeekMode mode, float position);
// When seekable, seeks precisely to the current time (after a subtitle
// change, so that it shows at once).
void ReseekToCurrentTime(libvlc_media_player_t* player);

bool SetAbLoop(libvlc_media_player_t* player, int64_t a_ms, int64_t b_ms);  // only 0 <= a < b
bool ResetAbLoop(libvlc_media_player_t* player);
void NextFrame(libvlc_media_player_t* player);

// "16:9", "4:3", "fill"; null restores the media's own ratio.
void SetAspectRatio(libvlc_media_player_t* player, const char* ratio);
// The transform filter ("90", "180", "270", "hflip", "vflip", "transpose",
// "antitranspose") on the player and its live video outputs; null removes it.
bool SetVideoTransform(libvlc_media_player_t* player, const char* type);
// The filter chain without its transform pieces, plus "transform{type=...}"
// when a type is given.
std::string ReplaceTransformFilter(const char* chain, const char* type);
void SetVideoAdjustInt(libvlc_media_player_t* player, bool enable);
void SetVideoAdjustFloat(libvlc_media_player_t* player, float brightness, float contrast, float saturation);
bool GetVideoSize(libvlc_media_player_t* player, unsigned* width, unsigned* height);
void SetKeyInput(libvlc_media_player_t* player, bool on);
void SetMouseInput(libvlc_media_player_t* player, bool on);

// --- Video output hooks -----------------------------------------------------

void SetHwnd(libvlc_media_player_t* player, void* hwnd);
bool SetVideoOutputCallbacks(libvlc_media_player_t* player, libvlc_video_engine_t engine,
                             libvlc_video_output_setup_cb setup, libvlc_video_output_cleanup_cb cleanup,
                             libvlc_video_output_set_window_cb window, libvlc_video_update_output_cb update_output,
                             libvlc_video_swap_cb swap, libvlc_video_makeCurrent_cb make_current,
                             libvlc_video_getProcAddress_cb get_proc_address, libvlc_video_frameMetadata_cb metadata,
                             libvlc_video_output_select_plane_cb select_plane, void* opaque);
bool SetCompositionCallback(libvlc_media_player_t* player, libvlc_video_composition_cb callback, void* opaque);
bool SetSubtitleRegionCallback(libvlc_media_player_t* player, libvlc_video_subtitle_region_cb callback,
                               void* opaque);

}  // namespace vlc_lib
