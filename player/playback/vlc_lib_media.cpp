/*
 * Wraps libVLC for the player: it turns locations into media, starts playback, forwards control
 * calls and rewrites the video filter chain. OpenAndPlay is the main path: it picks the audio
 * output, splits off a disc track, builds the media through NewMedia, records it in the per-player
 * State, hands it to the player and starts it. ParseMediaSync blocks on a libVLC parse, and
 * ListSubitems reads titles from its result. Times cross this interface in milliseconds and are
 * scaled to libVLC's microseconds, except the audio delay, which stays in microseconds. The
 * control wrappers accept a null player and then do nothing or return a neutral value.
 */
#include "player/playback/vlc_lib_media.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_audio.h"
#include "player/subtitles/media_fingerprint.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace vlc_lib {

namespace {

// Plain range checks keep the result independent of the C locale. The unsigned parameter keeps
// UTF-8 bytes above 0x7F out of both ranges.
bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// substr clamps the length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Splits "cdda://...@N" into the location and the track. False for a track
// part that is empty, not all digits or zero. Without "@" the text stays.
bool SplitAudioCdTrack(std::string& location, std::string* track) {
    track->clear();
    if (!StartsWith(location, "cdda://")) return true;
    const size_t at = location.rfind('@');
    if (at == std::string::npos) return true;
    const std::string digits = location.substr(at + 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return IsAsciiDigit(c); })) {
        return false;
    }
    // strtoul reports overflow only through errno, so errno must be zero beforehand. The number
    // serves only for the range check; the digits themselves are passed on as text.
    errno = 0;
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
    if (value == 0 || errno == ERANGE) return false;
    *track = digits;
    location.resize(at);
    return true;
}

// The paused-picture refresh after a seek: a paused player with a selected
// video track steps one frame so that the new picture shows.
void RefreshPausedPicture(libvlc_media_player_t* player) {
    // Stepping a frame is only wanted while paused; a running player shows the new picture by
    // itself.
    if (libvlc_media_player_get_state(player) != libvlc_Paused) return;
    libvlc_media_track_t* video = libvlc_media_player_get_selected_track(player, libvlc_track_video);
    if (!video) return;
    // The track was fetched only to learn whether one is selected, but the call returns a
    // reference that has to be given back.
    libvlc_media_track_release(video);
    libvlc_media_player_next_frame(player);
}

// Shared between the thread blocked in ParseMediaSync and the parser callback. The status starts
// as failed, so a parse that never reports counts as a failure.
struct ParseWait {
    HANDLE event = nullptr;
    std::atomic<int> status{libvlc_parser_status_failed};
};

void OnParseDone(void* opaque, libvlc_parser_task_t*, libvlc_parser_status_t status) {
    auto* wait = static_cast<ParseWait*>(opaque);
    if (!wait) return;
    // The status is stored before the event is set, so a waiter woken by the event already sees
    // the result.
    wait->status.store(static_cast<int>(status));
    SetEvent(wait->event);
}

// Must stay alive until on_parsed ran.
constexpr libvlc_parser_cbs kParseCallbacks{0, &OnParseDone, nullptr};

// Copies the string out and frees libVLC's buffer. A missing field gives an empty string.
std::wstring TakeMeta(libvlc_media_t* media, libvlc_meta_t meta) {
    char* value = libvlc_media_get_meta(media, meta);
    if (!value) return {};
    std::wstring text = Utf8ToWide(value);
    libvlc_free(value);
    return text;
}

// Tells whether one piece of a filter chain is the transform filter, with or without options.
// Leading whitespace is skipped, and the character after the name is checked so that a longer name
// such as "transformer" is not taken for it.
bool IsTransformPiece(std::string_view piece) {
    const size_t start = piece.find_first_not_of("\t\n\r ");
    if (start == std::string_view::npos) return false;
    const std::string_view name = piece.substr(start);
    if (!StartsWith(name, "transform")) return false;
    // "transform" has nine characters; returning here for the bare name keeps the read of name[9]
    // in bounds.
    if (name.size() == 9) return true;
    const char next = name[9];
    return next == '{' || next == ' ' || next == '\t';
}

// Reads "video-filter" from one core object, swaps its transform entry and writes the chain back.
// If the read fails or gives no string, the chain starts out empty, so the result holds just the
// new transform, or nothing.
bool RebuildFilterVariable(const CoreFunctions& core, void* object, const char* type) {
    CoreValue value{};
    std::string chain;
    if (core.var_GetChecked(object, "video-filter", kCoreVarString, &value) == 0 && value.psz_string) {
        chain = value.psz_string;
        libvlc_free(value.psz_string);
    }
    // This string has to outlive the var_SetChecked call, because the value passed there only
    // points into it.
    const std::string rebuilt = ReplaceTransformFilter(chain.c_str(), type);
    CoreValue next{};
    next.psz_string = const_cast<char*>(rebuilt.c_str());  // the core copies the string
    return core.var_SetChecked(object, "video-filter", kCoreVarString, next) == 0;
}

}  // namespace

// --- Locations and media ----------------------------------------------------

bool HasUriSchemeUtf8(std::string_view text) {
    if (text.empty() || !IsAsciiLetter(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':') return i >= 2;
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

bool HasUriScheme(const std::wstring& text) {
    return HasUriSchemeUtf8(WideToUtf8(text));
}

// Text without a scheme, such as a file path, is copied as it is. A URI goes through the core's
// fixup function, and the call fails if that function is unavailable or returns nothing usable.
// The output is written only on success.
bool FixupUri(const std::wstring& text, std::wstring* out) {
    if (!out || text.empty()) return false;
    if (!HasUriScheme(text)) {
        *out = text;
        return true;
    }
    const CoreFunctions& core = GetCoreFunctions();
    if (!core.vlc_uri_fixup) return false;
    char* fixed = core.vlc_uri_fixup(WideToUtf8(text).c_str());
    if (!fixed) return false;
    std::wstring wide = Utf8ToWide(fixed);
    libvlc_free(fixed);
    if (wide.empty()) return false;
    *out = std::move(wide);
    return true;
}

// Encodes byte by byte, so a multi-byte UTF-8 character becomes several escapes: "é" gives
// "%C3%A9". Slash and colon stay, which preserves the path structure and the drive. A percent sign
// becomes "%25", so the input must not be encoded already.
std::string PercentEncodePath(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_' ||
            c == '~') {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            // The unsigned byte matters here: a negative char would produce an index outside kHex.
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0x0F]);
        }
    }
    return encoded;
}

std::string PathToFileUri(const std::wstring& path) {
    // A long-path prefix is no part of the location: "\\?\C:\x" is C:\x and
    // "\\?\UNC\server\share" is \\server\share.
    std::wstring plain = path;
    // The longer UNC prefix is tested first because it also begins with the shorter one. Dropping
    // its 8 characters and adding two backslashes restores the normal share form.
    if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        plain = L"\\\\" + plain.substr(8);
    } else if (plain.rfind(L"\\\\?\\", 0) == 0) {
        plain = plain.substr(4);
    }
    std::string text = WideToUtf8(plain);
    if (text.empty()) return {};
    // Done before encoding, since a backslash would otherwise turn into "%5C" and no longer
    // separate folders.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.size() >= 2 && text[1] == ':') return "file:///" + PercentEncodePath(text);
    if (StartsWith(text, "//")) return "file:" + PercentEncodePath(text);
    if (StartsWith(text, "/")) return "file://" + PercentEncodePath(text);
    return "file:///" + PercentEncodePath(text);
}

// Returns a media reference that the caller must release, or null. Text with a scheme is opened as
// a location, anything else as a path, and only paths are looked up for a fingerprint.
libvlc_media_t* NewMedia(const std::string& location) {
    if (location.empty()) return nullptr;
    if (HasUriSchemeUtf8(location)) return libvlc_media_new_location(location.c_str());

    const std::shared_ptr<const media_fingerprint::Fingerprint> fingerprint =
        media_fingerprint::GetForMedia(Utf8ToWide(location.c_str()));
    libvlc_media_t* media = libvlc_media_new_path(location.c_str());
    // A fingerprint with a nonzero text_length makes the media open with the "ps" demuxer instead
    // of leaving the choice to libVLC.
    if (media && fingerprint && fingerprint->text_length != 0) libvlc_media_add_option(media, ":demux=ps");
    return media;
}

// Makes the State hold its own reference to the media; passing null clears it. Without a State for
// the player nothing is retained, so the caller's reference count is unaffected.
void SetCurrentMedia(libvlc_media_player_t* player, libvlc_media_t* media) {
    const std::shared_ptr<State> state = FindState(player);
    if (!state) return;
    // Retained before the old reference is dropped, so setting the same media again cannot destroy
    // it in between.
    if (media) libvlc_media_retain(media);
    libvlc_media_t* previous = nullptr;
    {
        std::lock_guard lock(state->mutex);
        previous = state->current_media;
        state->current_media = media;
        // The generation grows on each call, even for the same media, and the stored time point is
        // dropped because it belongs to the earlier playback. Both change under the same lock as
        // the pointer, so a reader holding the mutex sees them together.
        ++state->media_generation;
        state->has_time_point = false;
    }
    // Released after the lock is gone, so libVLC cleanup does not run while the State mutex is
    // held.
    if (previous) libvlc_media_release(previous);
}

// Returns true once libVLC accepts the play request, not when pictures or sound appear. If only
// that last request fails, the new media stays set in the State and the player.
bool OpenAndPlay(libvlc_media_player_t* player, const std::wstring& location, std::string* utf8_location,
                 const std::string* device_id, bool spdif_passthrough, bool hdmi_passthrough,
                 const std::vector<std::string>* extra_options) {
    if (!player || location.empty()) return false;
    // The output module is chosen before the media is created, and a failure here ends the call
    // with the current media untouched.
    if (!SetAudioOutputModule(player, spdif_passthrough)) return false;

    std::string utf8 = WideToUtf8(location);
    if (utf8.empty()) return false;
    std::string track;
    if (!SplitAudioCdTrack(utf8, &track)) return false;

    libvlc_media_t* media = NewMedia(utf8);
    if (!media) return false;
    if (!track.empty()) libvlc_media_add_option(media, (":cdda-track=" + track).c_str());
    AddAudioMediaOptions(media, spdif_passthrough, hdmi_passthrough, device_id);
    // Caller options are added after the track and audio options, and before the player gets the
    // media. Empty strings are skipped.
    if (extra_options) {
        for (const std::string& option : *extra_options) {
            if (!option.empty()) libvlc_media_add_option(media, option.c_str());
        }
    }

    // The State is updated before the player switches, so callbacks triggered by the switch
    // already find the new media and generation.
    SetCurrentMedia(player, media);
    libvlc_media_player_set_media(player, media);
    libvlc_media_release(media);  // the State and the player hold it now

    if (device_id) SetAudioOutputDeviceId(player, *device_id);
    if (libvlc_media_player_play(player) != 0) return false;
    // Converted again from the input because utf8 may have lost its "@N" suffix; the caller gets
    // the full location back.
    if (utf8_location) *utf8_location = WideToUtf8(location);
    return true;
}

// Runs a parse of local media and blocks until it ends or times out. Only a finished parse with
// status done gives true. A timeout of zero or less waits without a limit.
bool ParseMediaSync(libvlc_instance_t* instance, libvlc_media_t* media, int timeout_ms) {
    if (!instance || !media) return false;
    ParseWait wait;
    wait.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wait.event) return false;

    libvlc_parser_cfg config{};
    // The parser counts in microseconds: 5000 ms becomes 5,000,000. The cast comes before the
    // multiplication so that large values do not overflow int.
    config.timeout = timeout_ms > 0 ? static_cast<libvlc_time_t>(timeout_ms) * 1000 : 0;
    libvlc_parser_t* parser = libvlc_parser_new(instance, &config);
    if (!parser) {
        CloseHandle(wait.event);
        return false;
    }

    libvlc_parser_request_t request{};
    request.media = media;
    request.parse_flags = libvlc_media_parse_local;
    libvlc_parser_task_t* task = libvlc_parser_task_new_parse(parser, &request, &kParseCallbacks, &wait);
    if (!task) {
        libvlc_parser_destroy(parser);
        CloseHandle(wait.event);
        return false;
    }
    if (libvlc_parser_submit(parser, task) != 0) {
        libvlc_parser_destroy(parser);
        libvlc_parser_task_release(task);
        CloseHandle(wait.event);
        return false;
    }

    // Waits 500 ms longer than the parser's own limit, so the parser can normally report its
    // timeout first. With 5000 ms the wait ends after 5500 ms at the latest.
    WaitForSingleObject(wait.event, timeout_ms > 0 ? static_cast<DWORD>(timeout_ms) + 500 : INFINITE);
    // The callback uses the event and the ParseWait on this stack frame, so the parser must be
    // gone before the handle is closed and the function returns.
    libvlc_parser_destroy(parser);  // joins: on_parsed has run when this returns
    libvlc_parser_task_release(task);
    CloseHandle(wait.event);
    return wait.status.load() == libvlc_parser_status_done;
}

// Parses a URL and lists the entries found beneath it, such as the tracks of a disc. The list is
// emptied first, and a successful parse without entries still returns false.
bool ListSubitems(libvlc_instance_t* instance, const std::wstring& url, std::vector<MediaItemInfo>* items,
                  int timeout_ms) {
    if (items) items->clear();
    if (!instance || !items || url.empty()) return false;
    libvlc_media_t* media = libvlc_media_new_location(WideToUtf8(url).c_str());
    if (!media) return false;
    if (!ParseMediaSync(instance, media, timeout_ms)) {
        libvlc_media_release(media);
        return false;
    }
    if (libvlc_media_list_t* list = libvlc_media_subitems(media)) {
        // libVLC requires the list lock around counting and item access.
        libvlc_media_list_lock(list);
        const int count = libvlc_media_list_count(list);
        if (count > 0) items->reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            libvlc_media_t* item = libvlc_media_list_item_at_index(list, i);
            if (!item) continue;
            MediaItemInfo info;
            // Numbers follow the list position and start at 1. A null item leaves a gap: if the
            // second of three is missing, the entries carry 1 and 3.
            info.index = i + 1;
            info.title = TakeMeta(item, libvlc_meta_Title);
            info.artist = TakeMeta(item, libvlc_meta_Artist);
            info.album = TakeMeta(item, libvlc_meta_Album);
            items->push_back(std::move(info));
            libvlc_media_release(item);
        }
        libvlc_media_list_unlock(list);
        libvlc_media_list_release(list);
    }
    libvlc_media_release(media);
    return !items->empty();
}

// --- Playback control -------------------------------------------------------

int Play(libvlc_media_player_t* player) { return player ? libvlc_media_player_play(player) : 0; }

void StopAsync(libvlc_media_player_t* player) {
    if (player) libvlc_media_player_stop_async(player);
}

void SetPause(libvlc_media_player_t* player, bool pause) {
    if (player) libvlc_media_player_set_pause(player, pause ? 1 : 0);
}

bool IsPlaying(libvlc_media_player_t* player) { return player && libvlc_media_player_is_playing(player); }

int GetState(libvlc_media_player_t* player) {
    return player ? static_cast<int>(libvlc_media_player_get_state(player)) : 0;
}

int GetVolume(libvlc_media_player_t* player) { return player ? libvlc_audio_get_volume(player) : -1; }

// Limits the volume to 0 to 200, so 250 becomes 200. SetVolumeExtended allows up to 1000 and would
// keep 250.
void SetVolume(libvlc_media_player_t* player, int volume) {
    if (player) libvlc_audio_set_volume(player, std::clamp(volume, 0, 200));
}

void SetVolumeExtended(libvlc_media_player_t* player, int volume) {
    if (player) libvlc_audio_set_volume(player, std::clamp(volume, 0, 1000));
}

void SetMute(libvlc_media_player_t* player, bool mute) {
    if (player) libvlc_audio_set_mute(player, mute ? 1 : 0);
}

void ToggleMute(libvlc_media_player_t* player) {
    if (player) libvlc_audio_toggle_mute(player);
}

bool IsMuted(libvlc_media_player_t* player) { return player && libvlc_audio_get_mute(player) != 0; }

int64_t GetAudioDelay(libvlc_media_player_t* player) { return player ? libvlc_audio_get_delay(player) : 0; }

// The delay is in microseconds and is passed on unscaled, unlike the millisecond times used for
// seeking.
void SetAudioDelay(libvlc_media_player_t* player, int64_t delay_us) {
    if (player) libvlc_audio_set_delay(player, delay_us);
}

bool SetMixMode(libvlc_media_player_t* player, int mode) {
    return player && libvlc_audio_set_mixmode(player, static_cast<libvlc_audio_output_mixmode_t>(mode)) == 0;
}

float GetRate(libvlc_media_player_t* player) { return player ? libvlc_media_player_get_rate(player) : 1.0f; }

void SetRate(libvlc_media_player_t* player, float rate) {
    if (player) libvlc_media_player_set_rate(player, rate);
}

int64_t GetTimeMs(libvlc_media_player_t* player) {
    return player ? MicrosecondsToMs(libvlc_media_player_get_time(player)) : 0;
}

int64_t GetLengthMs(libvlc_media_player_t* player) {
    return player ? MicrosecondsToMs(libvlc_media_player_get_length(player)) : 0;
}

float GetPosition(libvlc_media_player_t* player) {
    return player ? static_cast<float>(libvlc_media_player_get_position(player)) : 0.0f;
}

bool IsSeekable(libvlc_media_player_t* player) { return player && libvlc_media_player_is_seekable(player); }

void SeekToTime(libvlc_media_player_t* player, int64_t time_ms, SeekMode mode) {
    if (!player) return;
    // Each negative time becomes -1 rather than being scaled; 1500 ms becomes 1,500,000. Fast mode
    // lets libVLC trade accuracy for speed.
    libvlc_media_player_set_time(player, time_ms < 0 ? -1 : time_ms * 1000, mode == SeekMode::Fast);
    RefreshPausedPicture(player);
}

void SeekToPosition(libvlc_media_player_t* player, SeekMode mode, float position) {
    if (!player) return;
    libvlc_media_player_set_position(player, static_cast<double>(position), mode == SeekMode::Fast);
    RefreshPausedPicture(player);
}

// Seeks precisely to where playback already is. The interpolated time is preferred; without it the
// player's own time is used, and a negative one means there is no time to seek to.
void ReseekToCurrentTime(libvlc_media_player_t* player) {
    if (!player || !libvlc_media_player_is_seekable(player)) return;
    int64_t time_ms = 0;
    PlaybackTime interpolated;
    if (GetInterpolatedTime(player, &interpolated)) {
        time_ms = interpolated.time_ms;
    } else {
        const libvlc_time_t time_us = libvlc_media_player_get_time(player);
        if (time_us < 0) return;
        time_ms = time_us / 1000;
    }
    libvlc_media_player_set_time(player, time_ms * 1000, false);
    RefreshPausedPicture(player);
}

bool SetAbLoop(libvlc_media_player_t* player, int64_t a_ms, int64_t b_ms) {
    // The start must lie strictly before the end, so equal points are refused. With a start of at
    // least 0 the end is then above 0 as well.
    if (!player || a_ms < 0 || a_ms >= b_ms) return false;
    return libvlc_media_player_set_abloop_time(player, a_ms * 1000, b_ms * 1000) == 0;
}

bool ResetAbLoop(libvlc_media_player_t* player) {
    return player && libvlc_media_player_reset_abloop(player) == 0;
}

void NextFrame(libvlc_media_player_t* player) {
    if (player) libvlc_media_player_next_frame(player);
}

// A null ratio is passed through and makes libVLC return to the default aspect ratio.
void SetAspectRatio(libvlc_media_player_t* player, const char* ratio) {
    if (player) libvlc_video_set_aspect_ratio(player, ratio);
}

// Drops each transform entry from a filter chain and appends one for the given type; a null or
// empty type only removes. For "adjust:transform{type=90}:x{a=1:b=2}" and "hflip" the result is
// "adjust:x{a=1:b=2}:transform{type=hflip}". Empty pieces vanish, and the other filters keep their
// order.
std::string ReplaceTransformFilter(const char* chain, const char* type) {
    const std::string_view text = chain ? chain : "";
    std::vector<std::string_view> pieces;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (depth > 0) --depth;
        } else if (text[i] == ':' && depth == 0) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last filter has no colon after it, so it is added here. An empty chain yields one empty
    // piece, which is skipped below.
    pieces.push_back(text.substr(start));

    std::string result;
    const auto append = [&](std::string_view piece) {
        if (!result.empty()) result.push_back(':');
        result.append(piece);
    };
    for (const std::string_view piece : pieces) {
        if (!piece.empty() && !IsTransformPiece(piece)) append(piece);
    }
    if (type && *type) append(std::string("transform{type=") + type + "}");
    return result;
}

// Applies the transform in two places: on the player, for outputs created later, and on each
// output that exists now. True needs every rebuild to succeed.
bool SetVideoTransform(libvlc_media_player_t* player, const char* type) {
    if (!player) return false;
    const CoreFunctions& core = GetCoreFunctions();
    if (!core.var_Type || !core.var_Create || !core.var_GetChecked || !core.var_SetChecked) return false;

    // The media player is a core object: its variable is what new outputs inherit.
    if (core.var_Type(player, "video-filter") < kCoreVarVoid) {
        core.var_Create(player, "video-filter", kCoreVarString | kCoreVarDoInherit);
    }
    bool result = RebuildFilterVariable(core, player, type);

    vlc_player_t* core_player = libvlc_devurorov_get_player_object(player);
    if (core_player && core.vlc_player_vout_HoldAll && core.vout_Release) {
        size_t count = 0;
        void** vouts = core.vlc_player_vout_HoldAll(core_player, &count);
        for (size_t i = 0; vouts && i < count; ++i) {
            // The rebuild stands before "&& result" so that a failure on one output does not stop
            // the others from being updated.
            result = RebuildFilterVariable(core, vouts[i], type) && result;
            // HoldAll takes a reference on each output, so each is released on its own; the array
            // that carried them is freed after the loop.
            core.vout_Release(vouts[i]);
        }
        libvlc_free(vouts);
    }
    return result;
}

void SetVideoAdjustInt(libvlc_media_player_t* player, bool enable) {
    if (player) libvlc_video_set_adjust_int(player, libvlc_adjust_Enable, enable ? 1 : 0);
}

// Only stores the three values; whether libVLC applies them depends on the switch set through
// SetVideoAdjustInt.
void SetVideoAdjustFloat(libvlc_media_player_t* player, float brightness, float contrast, float saturation) {
    if (!player) return;
    libvlc_video_set_adjust_float(player, libvlc_adjust_Brightness, brightness);
    libvlc_video_set_adjust_float(player, libvlc_adjust_Contrast, contrast);
    libvlc_video_set_adjust_float(player, libvlc_adjust_Saturation, saturation);
}

// Both sizes are zeroed first, so a failed query does not leave old values behind. A zero width or
// height also counts as no size yet.
bool GetVideoSize(libvlc_media_player_t* player, unsigned* width, unsigned* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!player || !width || !height) return false;
    return libvlc_video_get_size(player, 0, width, height) == 0 && *width != 0 && *height != 0;
}

void SetKeyInput(libvlc_media_player_t* player, bool on) {
    if (player) libvlc_video_set_key_input(player, on ? 1 : 0);
}

void SetMouseInput(libvlc_media_player_t* player, bool on) {
    if (player) libvlc_video_set_mouse_input(player, on ? 1 : 0);
}

// --- Video output hooks -----------------------------------------------------

void SetHwnd(libvlc_media_player_t* player, void* hwnd) {
    if (player) libvlc_media_player_set_hwnd(player, hwnd);
}

bool SetVideoOutputCallbacks(libvlc_media_player_t* player, libvlc_video_engine_t engine,
                             libvlc_video_output_setup_cb setup, libvlc_video_output_cleanup_cb cleanup,
                             libvlc_video_output_set_window_cb window, libvlc_video_update_output_cb update_output,
                             libvlc_video_swap_cb swap, libvlc_video_makeCurrent_cb make_current,
                             libvlc_video_getProcAddress_cb get_proc_address, libvlc_video_frameMetadata_cb metadata,
                             libvlc_video_output_select_plane_cb select_plane, void* opaque) {
    if (!player) return false;
    return libvlc_video_set_output_callbacks(player, engine, setup, cleanup, window, update_output, swap, make_current,
                                             get_proc_address, metadata, select_plane, opaque);
}

// libVLC reports success as 0, which is turned into true here. The opaque pointer is handed back
// to the callback, so what it points to must live as long as the callback can run.
bool SetCompositionCallback(libvlc_media_player_t* player, libvlc_video_composition_cb callback, void* opaque) {
    return player && libvlc_video_set_composition_callback(player, callback, opaque) == 0;
}

bool SetSubtitleRegionCallback(libvlc_media_player_t* player, libvlc_video_subtitle_region_cb callback,
                               void* opaque) {
    return player && libvlc_video_set_subtitle_region_callback(player, callback, opaque) == 0;
}

}  // namespace vlc_lib
