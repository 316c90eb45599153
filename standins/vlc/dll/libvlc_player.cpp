// Media players: the helper's events as the player's callbacks (on a DLL
// thread per player, in order), the time watcher on the DLL's own clock,
// playback control, audio, tracks and the video and audio taps. Cues of the
// subtitle files the player adds are drawn here, not by the helper.

#include "player/platform/md5.h"
#include "player/playback/core_functions.h"
#include "standins/vlc/dll/common.h"
#include "standins/vlc/dll/core/core_objects.h"
#include "standins/vlc/dll/paths.h"
#include "standins/vlc/dll/srt.h"
#include "standins/vlc/wire/layout.h"
#include "standins/vlc/wire/ops.h"
#include "standins/vlc/wire/tracks.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace vlc_standin;
using namespace vlc_standin::dll;

namespace vlc_standin::dll {

// Translates exported libvlc calls into requests carrying the player's helper handle, and turns
// the events coming back into callbacks. One shared PlayerCore holds each player's state: OnEvent
// parses an event on the thread that delivers it, then queues the callback work on events or
// audio, or hands picture events straight to video. The mutex guards the playback fields and is
// released before player and watcher callbacks run, while the PCM callback runs under audio_mutex.
// The playback time is kept as one dated point that the watcher and the subtitle drawing extend to
// the present. A core must be filled in before it subscribes to events, and unsubscribed and its
// queues stopped before its media and instance are released.
struct PlayerCore {
    // The mapping notice captures the handle by value and not the core, so it can tell the helper
    // about a generation without touching any of the fields below.
    explicit PlayerCore(uint32_t h)
        : handle(h), video([h](uint32_t generation) {
              wire::Writer w;
              w.U32(h).U32(generation);
              Post(wire::kVideoMapped, w);
          }) {
        // The way back from the bare PlayerObject to this core: HoldAll is a static function and
        // gets nothing but the object pointer.
        object.owner = this;
        object.hold_all = HoldAll;
        // SubtitleNow takes the mutex, which is not recursive, so nothing may ask video for a
        // subtitle while holding it.
        video.SetSubtitleSource([this] { return SubtitleNow(); });
    }

    const uint32_t handle;
    libvlc_instance_t* instance = nullptr;  // retained
    // Written once before the core subscribes to events and not changed after, which is why the
    // queue reads it without the mutex. It may be null, and so may the entries in it.
    const libvlc_media_player_cbs* cbs = nullptr;
    void* cbs_opaque = nullptr;
    wire::SerialQueue events;  // the player callbacks and the time watcher
    VideoOutput video;

    std::mutex mutex;  // the fields below
    libvlc_media_t* media = nullptr;     // retained
    libvlc_media_t* previous = nullptr;  // retained: its late events still find it
    const libvlc_media_player_watch_time_cbs* watch = nullptr;
    void* watch_opaque = nullptr;
    // The last known playback time. Its system_date_us is the clock reading the time belongs to,
    // or INT64_MAX when the time stands still, as in a pause or after a seek.
    libvlc_media_player_time_point_t point{};
    // False until the current media has a usable time, from a position event or a fast seek. A
    // change of media clears it, so the old media's time is not carried into the new one.
    bool has_point = false;
    int state = libvlc_NothingSpecial;
    void* hwnd = nullptr;
    // Atomic because queued tasks test it without the mutex, to turn into no-ops once release has
    // begun.
    std::atomic<bool> closed{false};
    // Subtitles drawn here: the track the player sees selected, the delay
    // and text scale it set, the cues of its subtitle files by URI.
    std::optional<std::string> selected_text;
    // Taken off the playback time before the cue lookup, so a positive delay shows cues later.
    int64_t spu_delay_us = 0;
    float text_scale = 1;
    // The full set is kept here so that changing one callback pair can resend the other unchanged.
    CompositionCallbacks composition;
    std::map<std::string, std::vector<SubtitleCue>> cue_files;

    // What libvlc_devurorov_get_player_object gives.
    struct Object : core::PlayerObject {
        PlayerCore* owner = nullptr;
    } object;
    static void** HoldAll(core::PlayerObject* self, size_t* count);

    // PCM tap.
    wire::SerialQueue audio;
    std::mutex audio_mutex;  // vis, vis_opaque, ring
    libvlc_audio_visualization_cb vis = nullptr;
    void* vis_opaque = nullptr;
    std::unique_ptr<wire::SharedFile> ring;
    // Tells which format event the ring came from, so that a late end event cannot drop a newer
    // ring.
    uint32_t ring_generation = 0;

    // Finds the media object behind a helper handle; zero and handles of older media give null.
    // Both the current and the previous media are searched because set_media switches the fields
    // before the helper has finished reporting on the outgoing one. The result is borrowed from
    // the core, not retained for the caller.
    libvlc_media_t* MediaOf(uint32_t remote) {
        std::lock_guard lock(mutex);
        if (!remote) return nullptr;
        if (media && media->remote == remote) return media;
        if (previous && previous->remote == remote) return previous;
        return nullptr;
    }

    void OnEvent(uint16_t op, wire::Reader& r);
    std::optional<SubtitleText> SubtitleNow();
};

// Gives an array holding the one video output, or null with the count untouched when there is
// none. The caller takes over both the malloc'ed array and the hold on the output.
void** PlayerCore::HoldAll(core::PlayerObject* self, size_t* count) {
    core::VoutObject* vout = static_cast<Object*>(self)->owner->video.HoldVout();
    if (!vout) return nullptr;
    auto** all = static_cast<void**>(std::malloc(sizeof(void*)));  // freed with libvlc_free
    if (!all) {
        // The hold was already taken, so it has to be given back when there is no array to return
        // it in.
        vout->release(vout);
        return nullptr;
    }
    all[0] = vout;
    *count = 1;
    return all;
}

// Reads happen here, in wire order, before anything is queued: the tasks capture plain values
// because the reader belongs to this call. Changing the order of reads in a case shifts every
// later field of that message.
void PlayerCore::OnEvent(uint16_t op, wire::Reader& r) {
    // Read only to move the reader past it; the fields of the event come next.
    r.U32();  // the player handle
    // Wraps a callback for the events queue. The closed flag is tested when the task runs, not
    // when it is pushed, so tasks still waiting when the player is released do nothing.
    auto run = [this](auto&& f) {
        events.Push([this, f] {
            if (!closed.load()) f();
        });
    };
    switch (op) {
    case wire::kEventMediaChanged: {
        uint32_t remote = r.U32();
        run([this, remote] {
            {
                std::lock_guard lock(mutex);
                has_point = false;
            }
            // The media is looked up when the task runs, after the lock above is gone, since
            // MediaOf takes the same mutex.
            if (cbs && cbs->on_media_changed) cbs->on_media_changed(cbs_opaque, MediaOf(remote));
        });
        break;
    }
    case wire::kEventMediaStopping: {
        uint32_t remote = r.U32();
        auto reason = static_cast<libvlc_media_player_stopping_reason_t>(r.I32());
        run([this, remote, reason] {
            if (cbs && cbs->on_media_stopping) cbs->on_media_stopping(cbs_opaque, MediaOf(remote), reason);
        });
        break;
    }
    case wire::kEventState: {
        auto s = static_cast<libvlc_state_t>(r.I32());
        // The clock is read on arrival, so the time a task spends waiting in the queue does not
        // count as playing time.
        int64_t at = ClockUs();
        run([this, s, at] {
            const libvlc_media_player_watch_time_cbs* w;
            void* wo;
            bool paused_point;
            {
                std::lock_guard lock(mutex);
                state = s;
                w = watch;
                wo = watch_opaque;
                // A pause before any time is known has nothing to freeze, and the watcher is then
                // not told of it.
                paused_point = s == libvlc_Paused && has_point;
                // Moves the point forward to the moment of the pause and then stops it. With
                // 10,000,000 us dated 500,000, rate 1 and a pause at 700,000, the point becomes
                // 10,200,000. The date may be set to INT64_MAX only after the interpolation, which
                // needs the old one.
                if (paused_point) {
                    libvlc_time_t ts;
                    double pos;
                    if (libvlc_media_player_time_point_interpolate(&point, at, &ts, &pos) == 0) {
                        point.ts_us = ts;
                        point.position = pos;
                    }
                    point.system_date_us = INT64_MAX;
                }
            }
            // The watcher pointers were copied under the lock and are used after it, so a callback
            // may call player functions that take the mutex. The state callback comes before the
            // watcher's on_paused.
            if (cbs && cbs->on_state_changed) cbs->on_state_changed(cbs_opaque, s);
            if (paused_point && w && w->on_paused) w->on_paused(wo, at);
        });
        break;
    }
    case wire::kEventBuffering: {
        float fraction = r.F32();
        run([this, fraction] {
            if (cbs && cbs->on_buffering_changed) cbs->on_buffering_changed(cbs_opaque, fraction);
        });
        break;
    }
    case wire::kEventPosition: {
        libvlc_media_player_time_point_t p{};
        p.ts_us = r.I64();
        p.position = r.F64();
        p.rate = r.F64();
        p.length_us = r.I64();
        // Dates the point with this DLL's clock at arrival, the same clock SubtitleNow later
        // interpolates against.
        p.system_date_us = ClockUs();
        run([this, p] {
            const libvlc_media_player_watch_time_cbs* w;
            void* wo;
            libvlc_media_player_time_point_t now = p;
            {
                std::lock_guard lock(mutex);
                // A position reported during a pause, such as after a seek, must not start to
                // advance; the INT64_MAX date holds it still.
                if (state == libvlc_Paused) now.system_date_us = INT64_MAX;
                // The adjusted copy is stored and is also what the watcher gets, so the player and
                // the subtitle drawing work from the same time.
                point = now;
                has_point = true;
                w = watch;
                wo = watch_opaque;
            }
            if (cbs && cbs->on_position_changed) cbs->on_position_changed(cbs_opaque, now.ts_us, now.position);
            if (w && w->on_update) w->on_update(wo, &now);
        });
        break;
    }
    case wire::kEventLength: {
        libvlc_time_t length = r.I64();
        run([this, length] {
            if (cbs && cbs->on_length_changed) cbs->on_length_changed(cbs_opaque, length);
        });
        break;
    }
    case wire::kEventTrackList: {
        auto action = static_cast<libvlc_list_action_t>(r.I32());
        auto type = static_cast<libvlc_track_type_t>(r.I32());
        std::string id = r.Str();
        run([this, action, type, id] {
            if (cbs && cbs->on_track_list_changed) cbs->on_track_list_changed(cbs_opaque, action, type, id.c_str());
        });
        break;
    }
    case wire::kEventTrackSelection: {
        auto type = static_cast<libvlc_track_type_t>(r.I32());
        auto before = r.OptStr();
        auto after = r.OptStr();
        // Stored at once and not through the queue, so drawing follows the new track without
        // waiting for earlier callbacks. A missing id clears the selection, and a message that did
        // not parse leaves it as it was.
        if (type == libvlc_track_text && r.ok()) {
            std::lock_guard lock(mutex);
            selected_text = after;
        }
        run([this, type, before, after] {
            if (cbs && cbs->on_track_selection_changed)
                cbs->on_track_selection_changed(cbs_opaque, type, before ? before->c_str() : nullptr,
                                                after ? after->c_str() : nullptr);
        });
        break;
    }
    case wire::kEventAudioDevice: {
        auto id = r.OptStr();
        run([this, id] {
            if (cbs && cbs->on_audio_device_changed) cbs->on_audio_device_changed(cbs_opaque, id ? id->c_str() : nullptr);
        });
        break;
    }
    // The picture events go to video directly, without the events queue, so a slow player callback
    // does not hold them up.
    case wire::kEventVideoFormat: {
        uint32_t generation = r.U32();
        std::string path = r.Str();
        uint32_t w = r.U32(), h = r.U32(), pitch = r.U32(), sar_num = r.U32(), sar_den = r.U32();
        // Tested after the last read, so a message cut short anywhere is dropped whole.
        if (r.ok()) video.OnFormat(generation, path, w, h, pitch, sar_num, sar_den);
        break;
    }
    case wire::kEventVideoPicture: {
        uint32_t generation = r.U32(), slot = r.U32();
        uint64_t sequence = r.U64();
        if (r.ok()) video.OnPicture(generation, slot, sequence);
        break;
    }
    case wire::kEventVideoEnd: video.OnEnd(r.U32()); break;
    case wire::kEventAudioFormat: {
        uint32_t generation = r.U32();
        std::string path = r.Str();
        uint64_t capacity = r.U64();
        // Opening, reading and closing the ring all go through the audio queue, which keeps them
        // in the order the helper sent them.
        audio.Push([this, generation, path, capacity] {
            std::lock_guard lock(audio_mutex);
            ring = wire::SharedFile::Open(ToWindowsPath(path), wire::AudioFileSize(capacity));
            // Recorded even when the mapping fails, so the matching end event still applies to
            // this generation.
            ring_generation = generation;
            // Only a ring that really opened is reported as mapped.
            if (ring) {
                wire::Writer w;
                w.U32(handle).U32(generation);
                Post(wire::kAudioMapped, w);
            }
        });
        break;
    }
    case wire::kEventAudioData:
        audio.Push([this] {
            std::lock_guard lock(audio_mutex);
            // Data can be announced when no ring could be opened or after it was closed; there is
            // nothing to read then.
            if (!ring) return;
            wire::AudioRecord meta{};
            std::vector<uint8_t> samples;
            // Empties the ring at one go, so a later data event may find nothing left. Blocks are
            // taken out even when no callback is set, which keeps stale sound from reaching a
            // callback set afterwards.
            while (wire::AudioRingRead(ring->data(), meta, samples)) {
                // The callback runs under audio_mutex, so it cannot be swapped in the middle of a
                // block. The count passed is samples over all channels, 1024 frames of 2 channels
                // giving 2048, and is widened to 64 bits before the multiplication.
                if (vis && !closed.load())
                    vis(vis_opaque, samples.data(), uint64_t{meta.frames} * meta.channels, meta.channels, meta.rate,
                        static_cast<int>(meta.format));
            }
        });
        break;
    case wire::kEventAudioEnd: {
        uint32_t generation = r.U32();
        audio.Push([this, generation] {
            std::lock_guard lock(audio_mutex);
            // If the end of generation 3 is handled after the format of generation 4, the numbers
            // differ and the new ring stays.
            if (ring_generation == generation) ring.reset();
        });
        break;
    }
    default: break;
    }
}

}  // namespace vlc_standin::dll

namespace {

// Null in, null out, so the exported functions can check the player and fetch its core in one
// step. The pointer does not keep the core alive.
PlayerCore* Core(libvlc_media_player_t* player) { return player ? player->core.get() : nullptr; }

// Starts a request with the player's handle, the first field of the player requests here; the
// caller appends the rest in wire order. The player must not be null.
wire::Writer For(libvlc_media_player_t* player) {
    wire::Writer w;
    w.U32(player->core->handle);
    return w;
}

// The id prefix of a subtitle slave's tracks: the MD5 of its URI in hex.
std::string Md5Hex(const std::string& text) {
    auto md5 = player::platform::CreateMd5();
    uint8_t digest[16];
    // Any failing step gives an empty prefix and not a partial digest.
    if (!md5 || !md5->Update(text.data(), text.size()) || !md5->Finish(digest)) return {};
    std::string out;
    for (uint8_t b : digest) {
        // High half first, as hex is written: byte 0x3a becomes "3a". The 16 bytes give 32
        // characters, the length SubtitleNow expects.
        out.push_back("0123456789abcdef"[b >> 4]);
        out.push_back("0123456789abcdef"[b & 15]);
    }
    return out;
}

// The cues of a subtitle file; none when it cannot be read.
std::vector<SubtitleCue> ReadCues(const std::string& uri) {
    std::string path = WindowsPathOfFileUri(uri);
    // With a length of -1 the count includes the ending zero, so an empty path still gives 1 and
    // needs its own test below.
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (path.empty() || n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    // Full sharing lets other programs keep the subtitle file open for writing, or rename or
    // delete it, while it is read.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size{};
    std::string bytes;
    // 16 MiB, or 16,777,216 bytes, with a file of exactly that size still read. The bound also
    // keeps the size within the DWORD that ReadFile takes.
    constexpr LONGLONG kLargest = 16 << 20;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kLargest) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
        // Cuts the buffer to what was really read; a failed read counts as zero bytes, so no zero
        // padding reaches the parser.
        bytes.resize(read);
    }
    CloseHandle(file);
    return ParseSrt(bytes);
}

// Tracks handed out to the player, with the texts they point into.
struct TrackHolder {
    libvlc_media_track_t track{};
    libvlc_audio_track_t audio{};
    libvlc_video_track_t video{};
    libvlc_subtitle_track_t subtitle{};
    // Owns the strings that track points to. The holder must stay at one address for as long as
    // the player has the track, so it is passed around by unique_ptr and not copied.
    wire::TrackRecord record;
};

// Null for an absent text, otherwise a pointer into the record's own string, which stays good only
// while that string is left unchanged.
char* Text(std::optional<std::string>& s) { return s ? s->data() : nullptr; }

// Builds the public track from a wire record. Its pointers lead into the holder itself, so freeing
// the holder ends the track and all its texts together.
std::unique_ptr<TrackHolder> MakeTrack(wire::TrackRecord record) {
    auto h = std::make_unique<TrackHolder>();
    // The record must be in its final place before any text pointer is taken, because short
    // strings keep their characters inside the string object and a later move would leave the
    // pointers behind.
    h->record = std::move(record);
    auto& r = h->record;
    auto& t = h->track;
    t.i_codec = r.codec;
    t.i_original_fourcc = r.original_fourcc;
    t.i_id = r.legacy_id;
    t.i_type = static_cast<libvlc_track_type_t>(r.type);
    t.i_profile = r.profile;
    t.i_level = r.level;
    // The detail struct is picked by the record type, and just one pointer is set. Any type other
    // than audio or video takes the subtitle branch.
    if (r.type == libvlc_track_audio) {
        h->audio.i_channels = r.channels;
        h->audio.i_rate = r.rate;
        t.audio = &h->audio;
    } else if (r.type == libvlc_track_video) {
        h->video.i_width = r.width;
        h->video.i_height = r.height;
        h->video.i_sar_num = r.sar_num;
        h->video.i_sar_den = r.sar_den;
        h->video.i_frame_rate_num = r.frame_rate_num;
        h->video.i_frame_rate_den = r.frame_rate_den;
        t.video = &h->video;
    } else {
        h->subtitle.psz_encoding = Text(r.encoding);
        t.subtitle = &h->subtitle;
    }
    t.i_bitrate = r.bitrate;
    t.psz_language = Text(r.language);
    t.psz_description = Text(r.description);
    t.psz_id = r.id.c_str();
    t.id_stable = true;
    t.psz_name = Text(r.name);
    t.selected = r.selected;
    return h;
}

// Asks the helper for the tracks of one type. No reply gives an empty list, which callers cannot
// tell from having no tracks.
std::vector<wire::TrackRecord> GetTracks(libvlc_media_player_t* player, int type, bool only_selected) {
    std::vector<wire::TrackRecord> out;
    auto w = For(player);
    w.I32(type).Bool(only_selected);
    auto reply = Call(wire::kTracksGet, w);
    if (!reply) return out;
    wire::Reader r(*reply);
    uint32_t n = r.U32();
    // The count comes from the message, so the loop also stops as soon as the reader fails and
    // does not trust a large number alone.
    for (uint32_t i = 0; i < n && r.ok(); ++i) out.push_back(wire::ReadTrack(r));
    return out;
}

std::mutex g_held_tracks_mutex;
// Owners of tracks handed out singly, which have no tracklist to free them. The key is the address
// of the track inside its holder, the same pointer the player later gives back for release.
std::map<const libvlc_media_track_t*, std::unique_ptr<TrackHolder>> g_held_tracks;

// The player hears of the seek at once. A precise seek's time becomes the
// player's own once the helper reports it taken in (a position event).
void EmitSeek(PlayerCore* core, libvlc_time_t time, double position, bool fast) {
    // Goes through the events queue so that on_seek keeps its place among the position and state
    // callbacks.
    core->events.Push([core, time, position, fast] {
        if (core->closed.load()) return;
        libvlc_media_player_time_point_t p{};
        const libvlc_media_player_watch_time_cbs* w;
        void* wo;
        {
            std::lock_guard lock(core->mutex);
            p = core->point;
            // A time of zero or more is the target; below zero the position is. With a length of
            // 200,000,000 us, time 50,000,000 gives position 0.25, and position 0.5 gives time
            // 100,000,000. When the length is unknown, the other value keeps what the last point
            // had.
            if (time >= 0) {
                p.ts_us = time;
                if (p.length_us > 0) p.position = double(time) / double(p.length_us);
            } else {
                p.position = position;
                if (p.length_us > 0) p.ts_us = static_cast<libvlc_time_t>(position * double(p.length_us));
            }
            // The target must not advance before playback has reached it; the next position event
            // brings a dated point.
            p.system_date_us = INT64_MAX;
            // Only a fast seek moves the stored point now. For a precise one the subtitles keep
            // following the old time until the helper reports.
            if (fast) {
                core->point = p;
                core->has_point = true;
            }
            w = core->watch;
            wo = core->watch_opaque;
        }
        if (w && w->on_seek) w->on_seek(wo, &p);
    });
}

// Changes one of the player's composition callbacks; 0, or -1 without a player.
template <class Change>
int SetComposition(libvlc_media_player_t* player, Change change) {
    auto* core = Core(player);
    if (!core) return -1;
    CompositionCallbacks callbacks;
    {
        std::lock_guard lock(core->mutex);
        change(core->composition);
        callbacks = core->composition;
    }
    // Works on a copy after the lock is released, since video's subtitle source takes the same
    // mutex.
    core->video.SetCompositionCallbacks(callbacks);
    return 0;
}

}  // namespace

namespace vlc_standin::dll {

// The static_cast comes first so that the opaque pointer is the address of the PlayerObject base;
// the reinterpret_cast does not adjust addresses by itself.
vlc_player_t* PlayerObjectOf(libvlc_media_player_t* player) {
    auto* owner = Core(player);
    return owner ? reinterpret_cast<vlc_player_t*>(static_cast<core::PlayerObject*>(&owner->object)) : nullptr;
}

// The cue of the selected subtitle file at the picture's time (the
// interpolated playback time less the subtitle delay).
std::optional<SubtitleText> PlayerCore::SubtitleNow() {
    // Held to the end, since the selection, the point, the delay and the cue list must all belong
    // to the same moment. The media's mutex is taken inside it, and code needing both must keep
    // that order.
    std::lock_guard lock(mutex);
    if (!selected_text || !has_point || !media) return std::nullopt;
    const std::string& id = *selected_text;
    // Ids of slave tracks are 32 hex digits, a slash and the rest, so anything shorter than 33
    // characters or without the slash there is not a file added by the player.
    if (id.size() < 33 || id[32] != '/') return std::nullopt;
    std::string uri;
    {
        std::lock_guard media_lock(media->mutex);
        // Finds the slave whose URI hashes to the id's prefix. The cheap type and URI tests come
        // first, so the MD5 is worked out only for files drawn here.
        for (const auto& slave : media->slaves)
            if (slave.type == libvlc_media_slave_type_subtitle && wire::IsDrawnSubtitleFile(slave.uri) &&
                id.compare(0, 32, Md5Hex(slave.uri)) == 0) {
                uri = slave.uri;
                break;
            }
    }
    if (uri.empty()) return std::nullopt;
    auto it = cue_files.find(uri);
    // The file is read at the first picture that needs it and kept by URI for the life of the
    // core. An unreadable file is kept as an empty list, so it is not opened again for each
    // picture.
    if (it == cue_files.end()) it = cue_files.emplace(uri, ReadCues(uri)).first;
    libvlc_time_t now = 0;
    double position = 0;
    if (libvlc_media_player_time_point_interpolate(&point, ClockUs(), &now, &position) != 0) return std::nullopt;
    // At a playback time of 12,000,000 us and a delay of 500,000, the cue for 11,500,000 is shown.
    // Between cues there is none.
    const SubtitleCue* cue = CueAt(it->second, now - spu_delay_us);
    if (!cue) return std::nullopt;
    return SubtitleText{cue->text, text_scale};
}

}  // namespace vlc_standin::dll

extern "C" {

// Asks the helper for a player first and builds the local side only if that works. Null comes back
// without an instance or when the helper gives no handle.
libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t* instance, const struct libvlc_media_player_cbs* cbs,
                                               void* cbs_opaque) {
    if (!instance) return nullptr;
    wire::Writer w;
    w.U32(instance->handle);
    auto reply = Call(wire::kPlayerNew, w);
    // Zero stands for both no reply and a refusal.
    uint32_t handle = reply ? wire::Reader(*reply).U32() : 0;
    if (!handle) return nullptr;
    auto core = std::make_shared<PlayerCore>(handle);
    core->instance = libvlc_retain(instance);
    core->cbs = cbs;
    core->cbs_opaque = cbs_opaque;
    // The callbacks and the instance are set before this line because events may arrive as soon as
    // the subscription exists. The handler shares ownership, so the core outlives an event still
    // being delivered.
    HelperLink::Get().Subscribe(handle, [core](uint16_t op, wire::Reader& r) { core->OnEvent(op, r); });
    auto* player = new libvlc_media_player_t;
    player->core = core;
    // The player keeps its transform in the core variable "video-filter"
    // (the stand-in's libvlccore.dll holds it).
    core->video.SetTransformSource([player] {
        vlc_lib::CoreValue value{};
        // A variable that is missing or has no string means no transform, given as an empty chain.
        if (var_GetChecked(player, "video-filter", vlc_lib::kCoreVarString, &value) != 0 || !value.psz_string)
            return std::string();
        std::string chain = value.psz_string;
        // The string read from the variable belongs to the reader; it is copied first and then
        // freed with free.
        std::free(value.psz_string);
        return chain;
    });
    return player;
}

// Takes the player down from the outside in: no new events, then no callbacks, then no pictures or
// sound, and only then the helper's player and the references held here.
void libvlc_media_player_release(libvlc_media_player_t* player) {
    auto* core = Core(player);
    if (!core) return;
    // First of all, so that nothing more is pushed on the queues about to be stopped.
    HelperLink::Get().Unsubscribe(core->handle);
    // Set before the stop, so tasks still waiting in the queue skip their callbacks.
    core->closed.store(true);
    core->events.Stop();
    core->video.Shutdown();
    {
        // The ring is read under this lock, so taking it waits for a running PCM callback, and
        // none starts afterwards.
        std::lock_guard lock(core->audio_mutex);
        core->vis = nullptr;
    }
    core->audio.Stop();
    // The request needs the handle, so it has to go out while the core still exists.
    Call(wire::kPlayerRelease, For(player));
    {
        std::lock_guard lock(core->mutex);
        libvlc_media_release(core->media);
        libvlc_media_release(core->previous);
        core->media = core->previous = nullptr;
    }
    libvlc_release(core->instance);
    // The variable is tied to the player's address, so it goes before the delete. It also has to
    // outlast video, whose transform source reads it.
    var_Destroy(player, "video-filter");
    delete player;
}

// One watcher at a time: a second call fails until the first is removed. The period argument is
// ignored, and the watcher hears of the time at each position event.
int libvlc_media_player_watch_time(libvlc_media_player_t* player, libvlc_time_t,
                                   const struct libvlc_media_player_watch_time_cbs* cbs, void* opaque) {
    auto* core = Core(player);
    if (!core || !cbs) return -1;
    std::lock_guard lock(core->mutex);
    if (core->watch) return -1;
    core->watch = cbs;
    core->watch_opaque = opaque;
    return 0;
}

void libvlc_media_player_unwatch_time(libvlc_media_player_t* player) {
    auto* core = Core(player);
    if (!core) return;
    {
        std::lock_guard lock(core->mutex);
        core->watch = nullptr;
        core->watch_opaque = nullptr;
    }
    // A task may have copied the old watcher before it was cleared, so the queue is drained before
    // the player may free its data. The lock is released first because those tasks take it.
    core->events.Drain();
}

// Carries a dated point forward to the given clock time. A point of 1,000,000 us dated 5,000,000
// at rate 2 gives 2,000,000 at clock 5,500,000, and position 0.25 if the length is 8,000,000. With
// a null argument it fails and writes nothing.
int libvlc_media_player_time_point_interpolate(const libvlc_media_player_time_point_t* point,
                                               libvlc_time_t system_now_us, libvlc_time_t* out_ts_us,
                                               double* out_pos) {
    if (!point || !out_ts_us || !out_pos) return -1;
    double ts = static_cast<double>(point->ts_us);
    // An INT64_MAX date marks a time that stands still, which is returned without any advance.
    if (point->system_date_us != INT64_MAX) {
        ts += static_cast<double>(system_now_us - point->system_date_us) * point->rate;
    }
    // The result is held between 0 and the length, as a clock reading before the date or a late
    // position event would carry it outside. Without a known length there is no upper bound, and
    // the point's own position is returned.
    if (ts < 0) ts = 0;
    if (point->length_us > 0 && ts > static_cast<double>(point->length_us)) ts = static_cast<double>(point->length_us);
    *out_ts_us = static_cast<libvlc_time_t>(ts);
    *out_pos = point->length_us > 0 ? ts / static_cast<double>(point->length_us) : point->position;
    return 0;
}

// The local fields change before the helper is told, so that the first events about the new media
// already find it in MediaOf. A null media is sent as handle 0.
void libvlc_media_player_set_media(libvlc_media_player_t* player, libvlc_media_t* media) {
    auto* core = Core(player);
    if (!core) return;
    uint32_t remote = media ? RemoteMedia(media, core->instance->handle) : 0;
    libvlc_media_t* dropped = nullptr;
    {
        std::lock_guard lock(core->mutex);
        // Two media are kept: the outgoing one becomes previous, and the one before that is let
        // go, after the lock is released.
        dropped = core->previous;
        core->previous = core->media;
        core->media = libvlc_media_retain(media);
        core->has_point = false;
        core->selected_text.reset();
        core->spu_delay_us = 0;  // a delay belongs to the playing media
    }
    libvlc_media_release(dropped);
    auto w = For(player);
    w.U32(remote);
    Call(wire::kPlayerSetMedia, w);
}

// The reference returned is the caller's own and must be released by the caller.
libvlc_media_t* libvlc_media_player_get_media(libvlc_media_player_t* player) {
    auto* core = Core(player);
    if (!core) return nullptr;
    std::lock_guard lock(core->mutex);
    return libvlc_media_retain(core->media);
}

int libvlc_media_player_play(libvlc_media_player_t* player) {
    return player ? CallI32(wire::kPlayerPlay, For(player), -1) : -1;
}

// The request is posted without waiting, so 0 means only that there was a player to send it for.
int libvlc_media_player_stop_async(libvlc_media_player_t* player) {
    if (!player) return -1;
    // In order with the calls after it; the player learns of the stop
    // through its state callbacks.
    Post(wire::kPlayerStop, For(player));
    return 0;
}

void libvlc_media_player_set_pause(libvlc_media_player_t* player, int do_pause) {
    if (!player) return;
    auto w = For(player);
    w.I32(do_pause);
    Call(wire::kPlayerSetPause, w);
}

bool libvlc_media_player_is_playing(libvlc_media_player_t* player) {
    return player && CallBool(wire::kPlayerIsPlaying, For(player));
}

// Asks the helper and does not use the state kept from events, which may still be waiting in the
// queue. A negative answer, or none, is reported as an error state.
libvlc_state_t libvlc_media_player_get_state(libvlc_media_player_t* player) {
    if (!player) return libvlc_NothingSpecial;
    int32_t s = CallI32(wire::kPlayerGetState, For(player), -1);
    return s < 0 ? libvlc_Error : static_cast<libvlc_state_t>(s);
}

// Normal speed is the answer both without a player and without a reply.
float libvlc_media_player_get_rate(libvlc_media_player_t* player) {
    if (!player) return 1.0f;
    auto reply = Call(wire::kPlayerGetRate, For(player));
    return reply ? wire::Reader(*reply).F32() : 1.0f;
}

int libvlc_media_player_set_rate(libvlc_media_player_t* player, float rate) {
    if (!player) return -1;
    auto w = For(player);
    w.F32(rate);
    return CallI32(wire::kPlayerSetRate, w, -1);
}

libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t* player) {
    return player ? CallI64(wire::kPlayerGetTime, For(player), -1) : -1;
}

libvlc_time_t libvlc_media_player_get_length(libvlc_media_player_t* player) {
    return player ? CallI64(wire::kPlayerGetLength, For(player), -1) : -1;
}

int libvlc_media_player_set_time(libvlc_media_player_t* player, libvlc_time_t time, bool fast) {
    if (!player) return -1;
    auto w = For(player);
    w.I64(time).Bool(fast);
    int rc = CallI32(wire::kPlayerSetTime, w, -1);
    // The watcher is told only of a seek the helper accepted. A negative time makes EmitSeek use
    // the position given here, 0, the start of the media.
    if (rc == 0) EmitSeek(player->core.get(), time, 0, fast);
    return rc;
}

double libvlc_media_player_get_position(libvlc_media_player_t* player) {
    if (!player) return -1;
    auto reply = Call(wire::kPlayerGetPosition, For(player));
    return reply ? wire::Reader(*reply).F64() : -1;
}

int libvlc_media_player_set_position(libvlc_media_player_t* player, double position, bool fast) {
    if (!player) return -1;
    auto w = For(player);
    w.F64(position).Bool(fast);
    int rc = CallI32(wire::kPlayerSetPosition, w, -1);
    // The -1 tells EmitSeek that the position is the target and the time has to be worked out from
    // it.
    if (rc == 0) EmitSeek(player->core.get(), -1, position, fast);
    return rc;
}

bool libvlc_media_player_is_seekable(libvlc_media_player_t* player) {
    return player && CallBool(wire::kPlayerIsSeekable, For(player));
}

int libvlc_media_player_set_abloop_time(libvlc_media_player_t* player, libvlc_time_t a, libvlc_time_t b) {
    if (!player) return -1;
    auto w = For(player);
    w.I64(a).I64(b);
    return CallI32(wire::kPlayerSetAbLoop, w, -1);
}

int libvlc_media_player_reset_abloop(libvlc_media_player_t* player) {
    return player ? CallI32(wire::kPlayerResetAbLoop, For(player), -1) : -1;
}

void libvlc_media_player_next_frame(libvlc_media_player_t* player) {
    if (player) Call(wire::kPlayerNextFrame, For(player));
}

void libvlc_media_player_set_hwnd(libvlc_media_player_t* player, void* hwnd) {
    // Pictures cannot reach a window from the helper; they are only decoded.
    if (auto* core = Core(player)) {
        std::lock_guard lock(core->mutex);
        core->hwnd = hwnd;
    }
}

// --- Audio ------------------------------------------------------------------------

int libvlc_audio_get_volume(libvlc_media_player_t* player) {
    return player ? CallI32(wire::kAudioGetVolume, For(player), -1) : -1;
}

int libvlc_audio_set_volume(libvlc_media_player_t* player, int volume) {
    if (!player) return -1;
    auto w = For(player);
    w.I32(volume);
    return CallI32(wire::kAudioSetVolume, w, -1);
}

void libvlc_audio_set_mute(libvlc_media_player_t* player, int status) {
    if (!player) return;
    auto w = For(player);
    w.I32(status);
    Call(wire::kAudioSetMute, w);
}

void libvlc_audio_toggle_mute(libvlc_media_player_t* player) {
    if (!player) return;
    int mute = libvlc_audio_get_mute(player);
    // A mute state of -1 means it is unknown, and then nothing is changed.
    if (mute >= 0) libvlc_audio_set_mute(player, !mute);
}

int libvlc_audio_get_mute(libvlc_media_player_t* player) {
    return player ? CallI32(wire::kAudioGetMute, For(player), -1) : -1;
}

int64_t libvlc_audio_get_delay(libvlc_media_player_t* player) {
    return player ? CallI64(wire::kAudioGetDelay, For(player), 0) : 0;
}

int libvlc_audio_set_delay(libvlc_media_player_t* player, int64_t delay_us) {
    if (!player) return -1;
    auto w = For(player);
    w.I64(delay_us);
    return CallI32(wire::kAudioSetDelay, w, -1);
}

int libvlc_audio_set_mixmode(libvlc_media_player_t* player, libvlc_audio_output_mixmode_t mode) {
    if (!player) return -1;
    auto w = For(player);
    w.I32(mode);
    return CallI32(wire::kAudioSetMixMode, w, -1);
}

int libvlc_audio_output_set(libvlc_media_player_t* player, const char* module) {
    if (!player || !module) return -1;
    auto w = For(player);
    w.Str(module);
    return CallI32(wire::kAudioOutputSet, w, -1);
}

// The device id may be null, unlike the module name above, and is sent as absent.
int libvlc_audio_output_device_set(libvlc_media_player_t* player, const char* device_id) {
    if (!player) return -1;
    auto w = For(player);
    w.OptStr(device_id);
    return CallI32(wire::kAudioDeviceSet, w, -1);
}

// The string is a fresh copy owned by the caller. Null means there was no player, no reply or no
// device named.
char* libvlc_audio_output_device_get(libvlc_media_player_t* player) {
    if (!player) return nullptr;
    auto reply = Call(wire::kAudioDeviceGet, For(player));
    if (!reply) return nullptr;
    auto id = wire::Reader(*reply).OptStr();
    return id ? Duplicate(*id) : nullptr;
}

// Stores the callback before the tap is switched on, so that the first blocks already find it; a
// null callback is in place before the tap is switched off.
int libvlc_audio_visualization_set_callback(libvlc_media_player_t* player, libvlc_audio_visualization_cb cb,
                                            void* opaque) {
    auto* core = Core(player);
    if (!core) return -1;
    {
        std::lock_guard lock(core->audio_mutex);
        core->vis = cb;
        core->vis_opaque = opaque;
    }
    auto w = For(player);
    w.Bool(cb != nullptr);
    // An unanswered request counts as a failure only when switching on. When switching off the
    // callback is already gone, so the call still succeeds.
    if (!Call(wire::kAudioSetTap, w) && cb) return -1;
    // Once the tap is off, a block already taken is done before we return.
    if (!cb) core->audio.Drain();
    return 0;
}

// --- Video ------------------------------------------------------------------------

void libvlc_video_set_aspect_ratio(libvlc_media_player_t* player, const char* aspect) {
    // The ratio goes both to the local video output, which shows the pictures, and to the helper.
    auto* core = Core(player);
    if (!core) return;
    core->video.SetAspectRatio(aspect);
    auto w = For(player);
    w.OptStr(aspect);
    Post(wire::kVideoSetAspectRatio, w);
}

void libvlc_video_set_adjust_int(libvlc_media_player_t* player, unsigned option, int value) {
    if (!player) return;
    auto w = For(player);
    w.U32(option).I32(value);
    Post(wire::kVideoSetAdjustInt, w);
}

void libvlc_video_set_adjust_float(libvlc_media_player_t* player, unsigned option, float value) {
    if (!player) return;
    auto w = For(player);
    w.U32(option).F32(value);
    Post(wire::kVideoSetAdjustFloat, w);
}

// Either output pointer may be null. All three reply fields are read before the result is decided,
// so a reply cut short gives -1 whatever its first field said.
int libvlc_video_get_size(libvlc_media_player_t* player, unsigned num, unsigned* px, unsigned* py) {
    if (!player) return -1;
    auto w = For(player);
    w.U32(num);
    auto reply = Call(wire::kVideoGetSize, w);
    if (!reply) return -1;
    wire::Reader r(*reply);
    int rc = r.I32();
    unsigned x = r.U32(), y = r.U32();
    if (px) *px = x;
    if (py) *py = y;
    return r.ok() ? rc : -1;
}

void libvlc_video_set_key_input(libvlc_media_player_t*, unsigned) {}
void libvlc_video_set_mouse_input(libvlc_media_player_t*, unsigned) {}

bool libvlc_video_set_output_callbacks(libvlc_media_player_t* player, libvlc_video_engine_t engine,
                                       libvlc_video_output_setup_cb setup, libvlc_video_output_cleanup_cb cleanup,
                                       libvlc_video_output_set_window_cb window,
                                       libvlc_video_update_output_cb update_output, libvlc_video_swap_cb swap,
                                       libvlc_video_makeCurrent_cb make_current,
                                       libvlc_video_getProcAddress_cb, libvlc_video_frameMetadata_cb,
                                       libvlc_video_output_select_plane_cb select_plane, void* opaque) {
    auto* core = Core(player);
    if (!core) return false;
    // Disabling swaps in an empty set of callbacks and counts as success.
    if (engine == libvlc_video_engine_disable) {
        core->video.SetCallbacks({});
        return true;
    }
    // Any engine but Direct3D 11 is refused, with the earlier callbacks left in place. The two
    // arguments without names are not passed on.
    if (engine != libvlc_video_engine_d3d11) return false;
    core->video.SetCallbacks({setup, cleanup, window, update_output, swap, make_current, select_plane, opaque});
    return true;
}

// Called with the region of every cue drawn here (libVLC 3 blends the
// subtitles it draws itself into the picture: those have no region).
int libvlc_video_set_composition_callback(libvlc_media_player_t* player, libvlc_video_composition_cb cb,
                                          void* opaque) {
    // Capturing by reference holds here because SetComposition runs the change before it returns.
    return SetComposition(player, [&](CompositionCallbacks& c) {
        c.composition = cb;
        c.composition_opaque = opaque;
    });
}

int libvlc_video_set_subtitle_region_callback(libvlc_media_player_t* player, libvlc_video_subtitle_region_cb cb,
                                              void* opaque) {
    return SetComposition(player, [&](CompositionCallbacks& c) {
        c.region = cb;
        c.region_opaque = opaque;
    });
}

void libvlc_video_set_spu_text_color(libvlc_media_player_t* player, uint32_t rgb) {
    if (!player) return;
    auto w = For(player);
    w.U32(rgb);
    Post(wire::kVideoSetSpuTextColor, w);
}

void libvlc_video_set_spu_text_scale(libvlc_media_player_t* player, float scale) {
    auto* core = Core(player);
    if (!core) return;
    // Only a positive scale is used for the cues drawn here; the helper is sent the value either
    // way.
    if (scale > 0) {
        std::lock_guard lock(core->mutex);
        core->text_scale = scale;
    }
    auto w = For(player);
    w.F32(scale);
    Post(wire::kVideoSetSpuTextScale, w);
}

int64_t libvlc_video_get_spu_delay(libvlc_media_player_t* player) {
    return player ? CallI64(wire::kVideoGetSpuDelay, For(player), 0) : 0;
}

int libvlc_video_set_spu_delay(libvlc_media_player_t* player, int64_t delay_us) {
    if (!player) return -1;
    auto w = For(player);
    w.I64(delay_us);
    int rc = CallI32(wire::kVideoSetSpuDelay, w, -1);
    // Kept only once the helper has accepted it, so that cues drawn here and subtitles drawn by
    // the helper stay on the same delay.
    if (rc == 0) {
        std::lock_guard lock(player->core->mutex);
        player->core->spu_delay_us = delay_us;
    }
    return rc;
}

// --- Tracks -----------------------------------------------------------------------

struct libvlc_media_tracklist_t {
    // Held by pointer so that the tracks handed out keep their addresses. They are good until the
    // list is deleted.
    std::vector<std::unique_ptr<TrackHolder>> tracks;
};

// With a player the list is never null; a helper that does not answer gives an empty one.
libvlc_media_tracklist_t* libvlc_media_player_get_tracklist(libvlc_media_player_t* player, libvlc_track_type_t type,
                                                            bool selected) {
    if (!player) return nullptr;
    auto* list = new libvlc_media_tracklist_t;
    for (auto& record : GetTracks(player, type, selected)) list->tracks.push_back(MakeTrack(std::move(record)));
    return list;
}

size_t libvlc_media_tracklist_count(const libvlc_media_tracklist_t* list) { return list ? list->tracks.size() : 0; }

// The track still belongs to the list and must not outlive it; an index past the end gives null.
libvlc_media_track_t* libvlc_media_tracklist_at(libvlc_media_tracklist_t* list, size_t index) {
    if (!list || index >= list->tracks.size()) return nullptr;
    return &list->tracks[index]->track;
}

void libvlc_media_tracklist_delete(libvlc_media_tracklist_t* list) { delete list; }

// Gives the first selected track of the type, or null if there is none. The caller must hand it
// back to libvlc_media_track_release, which frees the holder stored here.
libvlc_media_track_t* libvlc_media_player_get_selected_track(libvlc_media_player_t* player, libvlc_track_type_t type) {
    if (!player) return nullptr;
    auto tracks = GetTracks(player, type, true);
    if (tracks.empty()) return nullptr;
    auto holder = MakeTrack(std::move(tracks.front()));
    auto* track = &holder->track;
    std::lock_guard lock(g_held_tracks_mutex);
    g_held_tracks[track] = std::move(holder);
    return track;
}

// Frees only what the held map knows. A null pointer or a track from a tracklist is not found
// there, and nothing happens.
void libvlc_media_track_release(libvlc_media_track_t* track) {
    std::lock_guard lock(g_held_tracks_mutex);
    g_held_tracks.erase(track);
}

// Only the type and the id string are sent, so the helper matches the track by id and the pointer
// may be released after the call.
void libvlc_media_player_select_track(libvlc_media_player_t* player, const libvlc_media_track_t* track) {
    if (!player || !track || !track->psz_id) return;
    auto w = For(player);
    w.I32(track->i_type).Str(track->psz_id);
    Call(wire::kTrackSelect, w);
}

void libvlc_media_player_unselect_track_type(libvlc_media_player_t* player, libvlc_track_type_t type) {
    if (!player) return;
    auto w = For(player);
    w.I32(type);
    Call(wire::kTrackUnselectType, w);
}

int libvlc_media_player_add_slave(libvlc_media_player_t* player, libvlc_media_slave_type_t type, const char* uri,
                                  bool select) {
    auto* core = Core(player);
    if (!core || !uri || !*uri) return -1;
    // The player recognises the slave's tracks by the MD5 of the URI it gave.
    std::string prefix = type == libvlc_media_slave_type_subtitle ? Md5Hex(uri) : std::string();
    auto w = For(player);
    // The helper gets the URI in its own form, while the prefix is the hash of the URI as the
    // player gave it.
    w.I32(type).Str(HelperUri(uri)).Bool(select).Str(prefix);
    int rc = CallI32(wire::kPlayerAddSlave, w, -1);
    if (rc == 0) {
        libvlc_media_t* media;
        {
            std::lock_guard lock(core->mutex);
            // Retained under the core's lock so that a set_media on another thread cannot free it
            // before its slave list is updated.
            media = libvlc_media_retain(core->media);
        }
        if (media) {
            std::lock_guard lock(media->mutex);
            // Recorded only after the helper accepted the slave, and with the player's own URI, as
            // SubtitleNow hashes this text again to match the track id.
            media->slaves.push_back({uri, type, 4});
        }
        libvlc_media_release(media);
    }
    return rc;
}

}  // extern "C"
