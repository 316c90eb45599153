#pragma once

// vlc_lib: the tracks of the playing media with their display names, track
// selection, subtitle and audio slaves and their track ids, the subtitle
// delay, text scale and colour, and language codes.
//
// Called on the UI thread; each call holds libVLC's track list only for its
// own duration.

#include "player/playback/libvlc4.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlc_lib {

struct TrackInfo {
    std::string id;         // libVLC's string id, the key for selecting the track again
    std::wstring name;      // display name
    std::wstring language;  // libVLC's language text, unchanged (may be empty)
    bool selected = false;
    bool forced = false;    // the name or description says "forced" or "wymusz"
    uint32_t codec = 0;     // FourCC
    uint32_t bitrate = 0;   // 0 when libVLC gives none
    uint32_t channels = 0;  // audio
    uint32_t rate = 0;      // audio, Hz
    float aspect = 0.0f;    // video: display aspect ratio
    uint32_t width = 0;     // video
    uint32_t height = 0;    // video
    double frame_rate = 0.0;  // video
};

// Clears the list, then fills it in libVLC's order. Tracks are numbered from
// 1; a track without id is skipped but still uses up its number. A null list
// does nothing; a null player leaves the list empty.
void GetTracks(libvlc_media_player_t* player, libvlc_track_type_t type, std::vector<TrackInfo>* tracks);
void GetAudioTracks(libvlc_media_player_t* player, std::vector<TrackInfo>* tracks);
void GetVideoTracks(libvlc_media_player_t* player, std::vector<TrackInfo>* tracks);
void GetSubtitleTracks(libvlc_media_player_t* player, std::vector<TrackInfo>* tracks);

// Selects the track with the entry's id; true when it was found. Text tracks
// are always selected again, audio and video tracks only when not selected
// yet. A slave subtitle id is searched from the end of the list.
bool SelectTrack(libvlc_media_player_t* player, libvlc_track_type_t type, const TrackInfo& track);
bool SelectAudioTrack(libvlc_media_player_t* player, const TrackInfo& track);
bool SelectVideoTrack(libvlc_media_player_t* player, const TrackInfo& track);
bool SelectSubtitleTrack(libvlc_media_player_t* player, const TrackInfo& track);
// Unselects every track of the type; by default the subtitles, so that none
// is shown.
void UnselectTrackType(libvlc_media_player_t* player, libvlc_track_type_t type = libvlc_track_text);

// Adds the file as a slave of the playing media; true when libVLC takes it.
bool AddSubtitleSlave(libvlc_media_player_t* player, const std::wstring& path, bool select);
bool AddAudioSlave(libvlc_media_player_t* player, const std::wstring& path, bool select);

// A slave subtitle's track id begins with the hex MD5 of the file's URI and
// has its first "/" at index 32.
bool IsSlaveTrackId(std::string_view id);
// The lower-case hex MD5 of the bytes; empty when MD5 is not available.
std::string Md5Hex(std::string_view bytes);
// The first 32 characters of the id are the hex MD5 of the URI.
bool TrackIdMatchesUri(const TrackInfo& track, const std::string& uri);
// The track is the slave subtitle of this file.
bool TrackMatchesSlaveFile(const TrackInfo& track, const std::wstring& path);
// The local path of the subtitle slave of the playing media that the slave
// track id belongs to; empty otherwise.
std::wstring GetSlaveFilePath(libvlc_media_player_t* player, const TrackInfo& track);
// The UTF-8 local path of a "file:" URI (percent-decoded, query and fragment
// dropped, Windows separators); empty for any other URI.
std::string UriToLocalPath(std::string_view uri);

int64_t GetSubtitleDelay(libvlc_media_player_t* player);  // µs; 0 without player
void SetSubtitleDelay(libvlc_media_player_t* player, int64_t delay_us);
// Raised to 0.1 when smaller.
void SetSubtitleTextScale(libvlc_media_player_t* player, float scale);
// Only the low 24 bits are passed.
void SetSubtitleTextColor(libvlc_media_player_t* player, uint32_t color);

// The normalised tag with its primary subtag replaced by the ISO 639-1 code
// (or 639-2/T when the language has no two-letter code); the primary subtag
// may be a code or an English language name. Empty when the primary subtag
// is empty or unknown.
std::wstring NormalizeLanguageCode(const std::wstring& tag);

}  // namespace vlc_lib
