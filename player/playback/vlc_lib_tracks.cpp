/*
 * Reads, selects and adds the audio, video and subtitle tracks of a libVLC player, and links
 * tracks that came from separate files back to those files. Track lists are fetched anew for each
 * call and copied into TrackInfo values, so callers hold no libVLC memory; selecting looks the
 * track up again by its id. An external track is recognised by an id that starts with 32
 * characters and a slash, and is matched to a file by the MD5 of the file's URI. Subtitle delay
 * and style setters and language code normalization complete the set.
 */
#include "player/playback/vlc_lib_tracks.h"

#include "player/platform/language_codes.h"
#include "player/platform/md5.h"
#include "player/platform/text.h"
#include "player/playback/iso639.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"

#include <cwctype>
#include <memory>

namespace vlc_lib {

namespace {

using player::platform::EqualsIgnoreCase;

std::wstring Lowered(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Frees the track list on every path.
class TrackList {
public:
    TrackList(libvlc_media_player_t* player, libvlc_track_type_t type)
        : list_(libvlc_media_player_get_tracklist(player, type, false)) {}
    ~TrackList() {
        if (list_) libvlc_media_tracklist_delete(list_);
    }
    // A copy would delete the same list twice.
    TrackList(const TrackList&) = delete;
    TrackList& operator=(const TrackList&) = delete;

    explicit operator bool() const { return list_ != nullptr; }
    size_t size() const { return list_ ? libvlc_media_tracklist_count(list_) : 0; }
    // Does not check for a null list; callers stay below size(), which is 0 in that case.
    libvlc_media_track_t* at(size_t index) const { return libvlc_media_tracklist_at(list_, index); }

private:
    libvlc_media_tracklist_t* list_;
};

// Builds a TrackInfo that does not depend on the list. The number is used only for a made-up name
// such as Audio #2, when the track has neither a name nor a language.
TrackInfo ReadTrack(const libvlc_media_track_t& track, libvlc_track_type_t type, size_t number) {
    TrackInfo info;
    info.id = track.psz_id;
    const std::wstring own_name = Utf8ToWide(track.psz_name);
    const std::wstring description = Utf8ToWide(track.psz_description);
    // The track's own name wins and the description is only a fallback. Both are kept, because the
    // search for forced subtitles below looks at both.
    info.name = own_name.empty() ? description : own_name;
    info.language = Utf8ToWide(track.psz_language);
    info.selected = track.selected;
    info.codec = track.i_codec;
    info.bitrate = track.i_bitrate;

    const std::wstring number_text = std::to_wstring(number);
    if (type == libvlc_track_video) {
        if (info.name.empty()) {
            // An unnamed first video track of 1920 by 1080 becomes "Video #1 (1920x1080)"; without
            // a known size the brackets are left out.
            info.name = L"Video #" + number_text;
            if (track.video && track.video->i_width != 0 && track.video->i_height != 0) {
                info.name += L" (" + std::to_wstring(track.video->i_width) + L"x" +
                             std::to_wstring(track.video->i_height) + L")";
            }
        }
    } else {
        // Without a name the language stands in. Otherwise it is appended, so "Commentary" with
        // "en" gives "Commentary (en)", but "EN" with "en" stays as it is.
        if (info.name.empty()) {
            info.name = info.language;
        } else if (!info.language.empty() && !EqualsIgnoreCase(info.name, info.language)) {
            info.name += L" (" + info.language + L")";
        }
        if (info.name.empty()) info.name = (type == libvlc_track_audio ? L"Audio #" : L"Subtitle #") + number_text;
    }

    // Searches name and description together in lower case, so a track named "English" and
    // described as "Forced" is found. The second word is a Polish stem that also matches longer
    // forms.
    std::wstring marks = own_name;
    if (!description.empty()) marks += L" " + description;
    marks = Lowered(std::move(marks));
    info.forced = marks.find(L"forced") != std::wstring::npos || marks.find(L"wymusz") != std::wstring::npos;

    // The audio and video pointers share a union in libVLC's track structure, so the type must be
    // checked before either is read.
    if (type == libvlc_track_audio && track.audio) {
        info.channels = track.audio->i_channels;
        info.rate = track.audio->i_rate;
    } else if (type == libvlc_track_video && track.video) {
        const libvlc_video_track_t& video = *track.video;
        info.width = video.i_width;
        info.height = video.i_height;
        if (video.i_width != 0 && video.i_height != 0) {
            double aspect = static_cast<double>(video.i_width) / static_cast<double>(video.i_height);
            // Corrects for pixels that are not square: 720x576 gives 1.25, and a sample ratio of
            // 16:15 turns it into 1.333. A zero in the ratio means unknown, and the plain value
            // stays.
            if (video.i_sar_num != 0 && video.i_sar_den != 0) {
                aspect *= static_cast<double>(video.i_sar_num) / static_cast<double>(video.i_sar_den);
            }
            info.aspect = aspect > 0.0 ? static_cast<float>(aspect) : 0.0f;
        }
        // Kept as a fraction by libVLC: 24000 / 1001 gives about 23.976. A zero denominator leaves
        // the default.
        if (video.i_frame_rate_den != 0) {
            info.frame_rate = static_cast<double>(video.i_frame_rate_num) / static_cast<double>(video.i_frame_rate_den);
        }
    }
    return info;
}

bool AddSlave(libvlc_media_player_t* player, libvlc_media_slave_type_t type, const std::wstring& path, bool select) {
    if (!player || path.empty()) return false;
    const std::string uri = PathToFileUri(path);
    if (uri.empty()) return false;
    // libVLC returns 0 on success. True means the slave was accepted, not that its tracks are
    // already in the list.
    return libvlc_media_player_add_slave(player, type, uri.c_str(), select) == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A percent sign without two hex
// digits after it is copied as it stands.
std::string PercentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

// Folds only the text, so the prefix has to be given in lower case.
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// --- Reading and selecting tracks ---------------------------------------------

void GetTracks(libvlc_media_player_t* player, libvlc_track_type_t type, std::vector<TrackInfo>* tracks) {
    if (!tracks) return;
    // Cleared before the player is checked, so a null player or a missing list leaves an empty
    // result and not old entries.
    tracks->clear();
    if (!player) return;
    const TrackList list(player, type);
    if (!list) return;
    const size_t count = list.size();
    tracks->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const libvlc_media_track_t* track = list.at(i);
        if (!track || !track->psz_id) continue;
        // The number is the place in libVLC's list, starting at 1. Tracks skipped for want of an
        // id still use up their number.
        tracks->push_back(ReadTrack(*track, type, i + 1));
    }
}

void GetAudioTracks(libvlc_media_player_t* player, std::vector<TrackInfo>* tracks) {
    GetTracks(player, libvlc_track_audio, tracks);
}

void GetVideoTracks(libvlc_media_player_t* player, std::vector<TrackInfo>* tracks) {
    GetTracks(player, libvlc_track_video, tracks);
}

void GetSubtitleTracks(libvlc_media_player_t* player, std::vector<TrackInfo>* tracks) {
    GetTracks(player, libvlc_track_text, tracks);
}

// Finds the track by id in a fresh list. True means it was found, including when it was already
// selected; false covers a null player, an empty id and a track that has disappeared.
bool SelectTrack(libvlc_media_player_t* player, libvlc_track_type_t type, const TrackInfo& track) {
    if (!player || track.id.empty()) return false;
    const TrackList list(player, type);
    const size_t count = list.size();
    // External subtitles are searched from the end, so of several entries with the same id the
    // last one is taken: with three tracks the order is 2, 1, 0.
    const bool from_end = type == libvlc_track_text && IsSlaveTrackId(track.id);
    for (size_t step = 0; step < count; ++step) {
        const libvlc_media_track_t* candidate = list.at(from_end ? count - 1 - step : step);
        if (!candidate || !candidate->psz_id || track.id != candidate->psz_id) continue;
        // An audio or video track that is already selected is left alone, while a subtitle track
        // is selected again regardless.
        if (type == libvlc_track_text || !candidate->selected) libvlc_media_player_select_track(player, candidate);
        return true;
    }
    return false;
}

bool SelectAudioTrack(libvlc_media_player_t* player, const TrackInfo& track) {
    return SelectTrack(player, libvlc_track_audio, track);
}

bool SelectVideoTrack(libvlc_media_player_t* player, const TrackInfo& track) {
    return SelectTrack(player, libvlc_track_video, track);
}

bool SelectSubtitleTrack(libvlc_media_player_t* player, const TrackInfo& track) {
    return SelectTrack(player, libvlc_track_text, track);
}

void UnselectTrackType(libvlc_media_player_t* player, libvlc_track_type_t type) {
    if (player) libvlc_media_player_unselect_track_type(player, type);
}

// --- Slaves -------------------------------------------------------------------

bool AddSubtitleSlave(libvlc_media_player_t* player, const std::wstring& path, bool select) {
    return AddSlave(player, libvlc_media_slave_type_subtitle, path, select);
}

bool AddAudioSlave(libvlc_media_player_t* player, const std::wstring& path, bool select) {
    return AddSlave(player, libvlc_media_slave_type_generic, path, select);
}

bool IsSlaveTrackId(std::string_view id) {
    // The first slash must be at index 32, the length of an MD5 in hex. An id such as "spu/2" has
    // it at 3, and one without a slash does not match either.
    return id.find('/') == 32;
}

// Returns 32 lower-case hex digits, or an empty string when any step of the hashing fails.
std::string Md5Hex(std::string_view bytes) {
    const std::unique_ptr<player::platform::Md5> md5 = player::platform::CreateMd5();
    uint8_t digest[16];
    if (!md5 || !md5->Update(bytes.data(), bytes.size()) || !md5->Finish(digest)) return {};
    return player::platform::LowerHex(digest, sizeof digest);
}

bool TrackIdMatchesUri(const TrackInfo& track, const std::string& uri) {
    if (track.id.size() < 32) return false;
    const std::string hex = Md5Hex(uri);
    // The length check keeps a failed hash from matching: comparing with an empty string must not
    // count as success.
    return hex.size() == 32 && track.id.compare(0, 32, hex) == 0;
}

bool TrackMatchesSlaveFile(const TrackInfo& track, const std::wstring& path) {
    if (!IsSlaveTrackId(track.id) || path.empty()) return false;
    // The hash covers the text of the URI, so the path has to turn into exactly the spelling the
    // track was added with. Another spelling of the same file does not match.
    return TrackIdMatchesUri(track, PathToFileUri(path));
}

// Works backwards from the track: hashes the URI of each subtitle slave of the current media until
// one fits the id. The result is empty if none does.
std::wstring GetSlaveFilePath(libvlc_media_player_t* player, const TrackInfo& track) {
    if (!player || !IsSlaveTrackId(track.id)) return {};
    libvlc_media_t* media = libvlc_media_player_get_media(player);
    if (!media) return {};
    libvlc_media_slave_t** slaves = nullptr;
    const unsigned count = libvlc_media_slaves_get(media, &slaves);
    // Gives back the reference from get_media. The slave array is a separate allocation and is
    // freed on its own after the loop.
    libvlc_media_release(media);

    std::wstring path;
    for (unsigned i = 0; slaves && i < count; ++i) {
        const libvlc_media_slave_t* slave = slaves[i];
        if (!slave || slave->i_type != libvlc_media_slave_type_subtitle || !slave->psz_uri) continue;
        if (!TrackIdMatchesUri(track, slave->psz_uri)) continue;
        path = Utf8ToWide(UriToLocalPath(slave->psz_uri).c_str());
        break;
    }
    if (slaves) libvlc_media_slaves_release(slaves, count);
    return path;
}

std::string UriToLocalPath(std::string_view uri) {
    if (!StartsWithIgnoreAsciiCase(uri, "file://")) return {};
    std::string_view rest = uri.substr(7);
    // The query and fragment are cut off before decoding, so a "%23" in a file name becomes "#"
    // without ending the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path = PercentDecode(rest);
    if (path.empty() || path[0] == ' ') return {};
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    if (path[0] == '\\') return path.substr(1);                                  // file:///C:/x
    if (StartsWithIgnoreAsciiCase(path, "localhost\\")) return path.substr(10);  // file://localhost/C:/x
    return "\\\\" + path;                                                        // file://server/share/x
}

// --- Subtitle delay and style -------------------------------------------------

int64_t GetSubtitleDelay(libvlc_media_player_t* player) {
    // The delay is in microseconds; without a player it reads as 0.
    return player ? libvlc_video_get_spu_delay(player) : 0;
}

void SetSubtitleDelay(libvlc_media_player_t* player, int64_t delay_us) {
    if (player) libvlc_video_set_spu_delay(player, delay_us);
}

void SetSubtitleTextScale(libvlc_media_player_t* player, float scale) {
    if (!player) return;
    if (!(scale >= 0.1f)) scale = 0.1f;  // NaN too
    libvlc_video_set_spu_text_scale(player, scale);
}

void SetSubtitleTextColor(libvlc_media_player_t* player, uint32_t color) {
    // Keeps the low 24 bits, so 0xFF112233 is passed on as 0x112233.
    if (player) libvlc_video_set_spu_text_color(player, color & 0xFFFFFFu);
}

// --- Language codes -----------------------------------------------------------

std::wstring NormalizeLanguageCode(const std::wstring& tag) {
    const std::wstring normalized = NormalizeLanguageTag(tag);
    const std::wstring primary = normalized.substr(0, normalized.find(L'-'));
    if (primary.empty()) return {};
    const Iso639Language* language = FindIso639(WideToUtf8(primary), true);
    if (!language) return {};
    // Not every language has the short code, so the longer one is used when it is empty.
    const char* code = language->code_1[0] != '\0' ? language->code_1 : language->code_2t;
    return NormalizeLanguageTag(Utf8ToWide(code) + normalized.substr(primary.size()));
}

}  // namespace vlc_lib
