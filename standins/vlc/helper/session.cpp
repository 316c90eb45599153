/*
 * Carries out numbered requests from a peer by calling libVLC 3 and sends the results back. Handle
 * sorts each request by its op into instance, media, player or job work; the handler looks up the
 * object by its handle, reads the arguments in wire order, fills a Writer and ends in Answer or
 * Refuse. Instances, media and players draw their handles from one counter. Parse requests are
 * answered later by a libVLC event, and audio decoding by a thread of its own. Events read the
 * media map too, so media_mutex_ guards it, while instances_ and players_ have no lock and need
 * Handle to be called by one thread at a time.
 */
#include "standins/vlc/helper/session.h"

#include "standins/vlc/helper/media_jobs.h"
#include "standins/vlc/helper/subtitles.h"
#include "standins/vlc/helper/translate.h"
#include "standins/vlc/wire/ops.h"
#include "standins/vlc/wire/tracks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vlc_standin::helper {
namespace {

// Takes over a string that libVLC allocated: it is copied, then freed with libVLC's own function.
// Null becomes nullopt, so "no value" stays distinct from an empty string.
std::optional<std::string> Owned(char* s) {
    if (!s) return std::nullopt;
    std::string out(s);
    libvlc_free(s);
    return out;
}

}  // namespace

Session::Session(wire::Peer& peer) : peer_(peer) {}

// Tears down users before what they use: jobs and threads first, then the worker that runs the
// players' deferred tasks, then the players, the media and last the instances.
Session::~Session() {
    file_jobs_.reset();
    // Makes each DecodeAudio loop quit at its next check, at most about 10 ms later, so the joins
    // below do not wait for a whole file to be transcoded.
    ending_.store(true);
    {
        // DecodeAudio never takes this mutex, so joining while holding it cannot deadlock.
        std::lock_guard lock(jobs_mutex_);
        for (auto& job : jobs_) job.join();
        jobs_.clear();
    }
    worker_.Stop();
    players_.clear();
    {
        std::lock_guard lock(media_mutex_);
        for (auto& [handle, m] : media_) {
            libvlc_event_detach(libvlc_media_event_manager(m.vlc), libvlc_MediaParsedChanged, OnMediaParsed, this);
            libvlc_media_release(m.vlc);
        }
        media_.clear();
    }
    for (auto& [handle, instance] : instances_) {
        // The log callback holds a pointer to the Instance, so it is switched off while that
        // object still exists.
        if (instance->log) libvlc_log_unset(instance->vlc);
        libvlc_release(instance->vlc);
    }
}

void Session::Defer(std::function<void()> task) { worker_.Push(std::move(task)); }

// An id of 0 marks a request whose sender expects no reply; the result is then dropped.
void Session::Answer(uint32_t id, const wire::Writer& w) {
    if (id != 0) peer_.Reply(id, w);
}

void Session::Refuse(uint32_t id) {
    if (id != 0) peer_.Fail(id);
}

// The tests run from special to general: the two single ops come first, then the job ops, which
// have no upper bound, then the instance and media ranges. Whatever is left goes to HandlePlayer,
// which refuses an op it does not know.
void Session::Handle(uint32_t id, uint16_t op, wire::Reader& r) {
    if (op == wire::kHello) {
        wire::Writer w;
        w.U32(wire::kProtocolVersion).U32(static_cast<uint32_t>(getpid()));
        Answer(id, w);
    } else if (op == wire::kDecodeAudio) {
        auto* instance = InstanceOf(r.U32());
        auto path = r.Str();
        int track = r.I32();
        // The reply is the only way the path of the decoded file gets out, so a request without an
        // id is not worth starting.
        if (!r.ok() || !instance || id == 0) return Refuse(id);
        std::lock_guard lock(jobs_mutex_);
        // The thread gets copies of the id and arguments and replies by itself, so Handle returns
        // at once and can serve other requests meanwhile. The thread object stays in jobs_ until
        // the destructor joins it.
        jobs_.emplace_back([this, id, instance, path, track] { DecodeAudio(id, instance, path, track); });
    } else if (op >= wire::kJobExtractAudio) {
        HandleJob(id, op, r);
    } else if (op >= wire::kInstanceNew && op < wire::kMediaNewLocation) {
        HandleInstance(id, op, r);
    } else if (op >= wire::kMediaNewLocation && op < wire::kPlayerNew) {
        HandleMedia(id, op, r);
    } else {
        HandlePlayer(id, op, r);
    }
}

// Gives null for an unknown handle, which the callers turn into a refusal.
libvlc_instance_t* Session::InstanceOf(uint32_t handle) {
    auto it = instances_.find(handle);
    return it == instances_.end() ? nullptr : it->second->vlc;
}

// libVLC 3 transcodes the track into a WAV file as fast as it can decode.
void Session::DecodeAudio(uint32_t id, libvlc_instance_t* instance, const std::string& path, int track) {
    // The process id keeps two running helpers apart, and the counter keeps apart the decodes of
    // one helper, which may run side by side.
    std::string wav = "/tmp/devurorov-vlc-" + std::to_string(getpid()) + "-audio-" + std::to_string(next_job_++) + ".wav";
    int status = -1;
    if (auto* media = libvlc_media_new_path(instance, path.c_str())) {
        std::string sout = ":sout=#transcode{acodec=s16l,vcodec=none,scodec=none}:std{access=file,mux=wav,dst=" + wav + "}";
        // Video and subtitles are left out so that only audio is decoded. A negative track becomes
        // 0, the first audio track; 2 stays 2, the third.
        for (const std::string& option : {sout, std::string(":no-sout-video"), std::string(":no-sout-spu"),
                                          ":audio-track=" + std::to_string(std::max(track, 0))})
            libvlc_media_add_option(media, option.c_str());
        if (auto* mp = libvlc_media_player_new_from_media(media)) {
            if (libvlc_media_player_play(mp) == 0) {
                // Polls the state instead of listening for events. Only reaching the end sets
                // status to 0; an error or the session's shutdown leaves it at -1.
                for (;;) {
                    int state = libvlc_media_player_get_state(mp);
                    if (state == libvlc_Ended) {
                        status = 0;
                        break;
                    }
                    if (state == libvlc_Error || ending_.load()) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            // Stopping closes the stream output, so the file is fully written before its size is
            // looked at below.
            libvlc_media_player_stop(mp);
            libvlc_media_player_release(mp);
        }
        libvlc_media_release(media);
    }
    // A media that cannot be opened also "ends"; it leaves no samples.
    struct stat info {};
    // A plain PCM WAV header takes 44 bytes, so a file of that size or less holds no sample and
    // counts as a failure even though playback ended normally.
    if (status == 0 && (stat(wav.c_str(), &info) != 0 || info.st_size <= 44)) status = -1;
    // A failed decode leaves no file behind. A successful one is left in place, and its path goes
    // to the requester in the reply.
    if (status != 0) unlink(wav.c_str());
    wire::Writer w;
    w.I32(status).Str(status == 0 ? wav : std::string());
    peer_.Reply(id, w);
}

// --- Jobs -----------------------------------------------------------------------

void Session::HandleJob(uint32_t id, uint16_t op, wire::Reader& r) {
    // Polling and cancelling act on a job already started and return early. Every other op only
    // builds a body here, which Start receives at the end once all its arguments have been read.
    wire::Writer w;
    if (op == wire::kJobPoll) {
        auto status = file_jobs_->Poll(r.U32());
        if (!r.ok() || !status) return Refuse(id);
        w.I32(static_cast<int32_t>(status->state)).I32(status->percent).I64(status->value).Str(status->message);
        return Answer(id, w);
    }
    if (op == wire::kJobCancel) {
        file_jobs_->Cancel(r.U32());
        return Answer(id, w);
    }
    Jobs::Body body;
    if (op == wire::kJobSubtitleIndex || op == wire::kJobExtractSubtitle) {
        auto path = r.Str();
        int track = r.I32();
        auto output = op == wire::kJobExtractSubtitle ? r.Str() : std::string();
        // Captures by value, because the body outlives this call and its locals. The output path
        // alone tells the two ops apart inside: kJobSubtitleIndex leaves it empty and gets the
        // stream index as its result.
        body = [=](JobContext& job) {
            if (!output.empty()) return ExtractSubtitleTrack(path, track, output, job);
            std::string why;
            auto index = SubtitleStreamIndex(path, track, &why);
            return index ? JobResult::Ok(*index) : JobResult::Fail(why);
        };
    } else {
        libvlc_instance_t* vlc = InstanceOf(r.U32());
        if (!vlc) return Refuse(id);
        // The job keeps the instance alive when the DLL releases it.
        libvlc_retain(vlc);
        // All copies of the body share this one reference, and the last to go releases it. That
        // also covers the refusals below, where the body is dropped without ever running.
        std::shared_ptr<libvlc_instance_t> instance(vlc, libvlc_release);
        if (op == wire::kJobExtractAudio) {
            auto input = r.Str();
            unsigned track = r.U32();
            auto output = r.Str();
            body = [=](JobContext& job) { return ExtractAudioTrack(instance.get(), input, track, output, job); };
        } else if (op == wire::kJobMixAudio) {
            MixJob mix;
            mix.source = r.Str();
            mix.narration = r.Str();
            mix.output = r.Str();
            mix.track = r.I32();
            mix.channels = r.U32();
            mix.gains.voice_gain = r.F32();
            mix.gains.film_gain = r.F32();
            mix.gains.film_level_db = r.F32();
            mix.gains.duck_db = r.F32();
            mix.start_frame = r.I64();
            mix.frame_count = r.I64();
            mix.lead_frames = r.I64();
            mix.language = r.Str();
            body = [=](JobContext& job) { return MixNarration(instance.get(), mix, job); };
        } else if (op == wire::kJobConcatAudio) {
            // The count comes off the wire and is used before r.ok() is checked, so it is capped
            // at 65536 to bound the allocation.
            std::vector<ChunkPart> parts(std::min<uint32_t>(r.U32(), 1u << 16));
            for (auto& part : parts) {
                part.path = r.Str();
                part.skip = r.I64();
                part.keep = r.I64();
            }
            auto output = r.Str();
            auto language = r.Str();
            body = [=](JobContext& job) { return ConcatChunks(instance.get(), parts, output, language, job); };
        } else if (op == wire::kJobMuxAudio) {
            MuxJob mux;
            mux.film = r.Str();
            mux.narration = r.Str();
            mux.output = r.Str();
            mux.length_us = r.I64();
            mux.title = r.Str();
            mux.language = r.Str();
            body = [=](JobContext& job) { return MuxNarrationTrack(instance.get(), mux, job); };
        } else {
            return Refuse(id);
        }
    }
    // One check covers the reads of all the branches above, so a job never starts with arguments
    // from a request cut short.
    if (!r.ok()) return Refuse(id);
    // The reply carries the new job's number and does not wait for the job; the peer follows it
    // with kJobPoll and can end it with kJobCancel.
    w.U32(file_jobs_->Start(std::move(body)));
    Answer(id, w);
}

// --- Instances ------------------------------------------------------------------

void Session::OnLog(void* data, int level, const libvlc_log_t* ctx, const char* fmt, va_list args) {
    // This is the pointer given to libvlc_log_set. It stays valid as the map grows, because
    // instances_ holds each Instance through a unique_ptr.
    auto* instance = static_cast<Instance*>(data);
    // vsnprintf cuts a longer message to 1023 characters and always ends it with a zero byte.
    char text[1024];
    // Formatting uses up a va_list, so it works on a copy and leaves the caller's untouched.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(text, sizeof text, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(ctx, &module, &file, &line);
    wire::Writer w;
    w.U32(instance->handle).I32(level).OptStr(module).OptStr(file).U32(line).Str(text);
    instance->session->peer_.Notify(wire::kEventLog, w);
}

void Session::HandleInstance(uint32_t id, uint16_t op, wire::Reader& r) {
    wire::Writer w;
    if (op == wire::kInstanceNew) {
        std::vector<std::string> args(r.U32());
        for (auto& a : args) a = r.Str();
        if (!r.ok()) return Refuse(id);
        // argv below only points into these strings, so they must stay alive and unchanged until
        // libvlc_new returns.
        auto own = InstanceArgs(args);
        std::vector<const char*> argv;
        for (auto& a : own) argv.push_back(a.c_str());
        libvlc_instance_t* vlc = libvlc_new(static_cast<int>(argv.size()), argv.data());
        uint32_t handle = 0;
        // When libVLC cannot create the instance the request is still answered, with handle 0, and
        // nothing is stored.
        if (vlc) {
            handle = next_handle_++;
            auto instance = std::make_unique<Instance>();
            instance->vlc = vlc;
            instance->handle = handle;
            instance->session = this;
            instances_[handle] = std::move(instance);
        }
        w.U32(handle);
        return Answer(id, w);
    }
    uint32_t handle = r.U32();
    auto it = instances_.find(handle);
    if (it == instances_.end()) return Refuse(id);
    Instance& instance = *it->second;
    switch (op) {
    case wire::kInstanceRelease:
        // The callback's data pointer is this Instance, which the erase below destroys, so logging
        // has to end first.
        if (instance.log) libvlc_log_unset(instance.vlc);
        libvlc_release(instance.vlc);
        instances_.erase(it);
        break;
    case wire::kInstanceSetAppId: {
        // Declarators of one declaration are evaluated from left to right, so the three strings
        // are read in wire order. As arguments of a single call their order would be unspecified.
        auto app = r.Str(), version = r.Str(), icon = r.Str();
        libvlc_set_app_id(instance.vlc, app.c_str(), version.c_str(), icon.c_str());
        break;
    }
    case wire::kInstanceSetUserAgent: {
        auto name = r.Str(), http = r.Str();
        libvlc_set_user_agent(instance.vlc, name.c_str(), http.c_str());
        break;
    }
    case wire::kInstanceSetLog: {
        bool on = r.Bool();
        // libVLC is called only when the setting changes; repeating the current one does nothing.
        // The stored flag also tells the release and the destructor whether there is a callback to
        // remove.
        if (on && !instance.log) libvlc_log_set(instance.vlc, OnLog, &instance);
        if (!on && instance.log) libvlc_log_unset(instance.vlc);
        instance.log = on;
        break;
    }
    default: return Refuse(id);
    }
    Answer(id, w);
}

// --- Media ----------------------------------------------------------------------

uint32_t Session::AddMedia(libvlc_media_t* media) {
    // Takes over the caller's reference, which kMediaRelease or the destructor gives back. Null
    // gives handle 0, so a failed creation can be passed straight in.
    if (!media) return 0;
    uint32_t handle = next_handle_++;
    libvlc_event_attach(libvlc_media_event_manager(media), libvlc_MediaParsedChanged, OnMediaParsed, this);
    std::lock_guard lock(media_mutex_);
    media_[handle].vlc = media;
    return handle;
}

// Searches by pointer, since libVLC's callbacks know only that. The result is 0 for a media that
// has no handle.
uint32_t Session::MediaHandleOf(libvlc_media_t* media) {
    std::lock_guard lock(media_mutex_);
    for (auto& [handle, m] : media_)
        if (m.vlc == media) return handle;
    return 0;
}

void Session::OnMediaParsed(const libvlc_event_t* event, void* opaque) {
    auto* self = static_cast<Session*>(opaque);
    auto* media = static_cast<libvlc_media_t*>(event->p_obj);
    int status = ParseStatusFrom3(event->u.media_parsed_changed.new_status);
    // The waiting ids are taken out under the lock and answered after it is dropped, so sending
    // never holds up other users of the media map.
    std::vector<uint32_t> waiters;
    {
        std::lock_guard lock(self->media_mutex_);
        for (auto& [handle, m] : self->media_)
            if (m.vlc == media) waiters.swap(m.parse_waiters);
    }
    for (uint32_t id : waiters) {
        wire::Writer w;
        w.I32(status);
        self->peer_.Reply(id, w);
    }
}

void Session::HandleMedia(uint32_t id, uint16_t op, wire::Reader& r) {
    wire::Writer w;
    if (op == wire::kMediaNewLocation || op == wire::kMediaNewPath) {
        auto* instance = InstanceOf(r.U32());
        auto text = r.Str();
        if (!r.ok() || !instance) return Refuse(id);
        auto* media = op == wire::kMediaNewLocation ? libvlc_media_new_location(instance, text.c_str())
                                                    : libvlc_media_new_path(instance, text.c_str());
        w.U32(AddMedia(media));
        return Answer(id, w);
    }
    uint32_t handle = r.U32();
    libvlc_media_t* media = nullptr;
    {
        // Only the lookup needs the lock. The pointer stays good for the rest of the request,
        // because entries are removed only by kMediaRelease in this same handler and by the
        // destructor.
        std::lock_guard lock(media_mutex_);
        auto it = media_.find(handle);
        if (it != media_.end()) media = it->second.vlc;
    }
    if (!media) return Refuse(id);
    switch (op) {
    case wire::kMediaAddOption: {
        auto option = r.Str();
        // An option that KeepMediaOption turns down is skipped silently, and the request still
        // succeeds.
        if (KeepMediaOption(option)) libvlc_media_add_option(media, option.c_str());
        break;
    }
    case wire::kMediaRelease: {
        std::vector<uint32_t> waiters;
        {
            std::lock_guard lock(media_mutex_);
            // Parse requests still waiting are taken out before the entry goes and refused below;
            // with the media gone, no event would ever answer them.
            waiters.swap(media_[handle].parse_waiters);
            media_.erase(handle);
        }
        // Done after media_mutex_ is dropped: libVLC holds its event lock while a callback runs,
        // and OnMediaParsed may at that moment be waiting for media_mutex_.
        libvlc_event_detach(libvlc_media_event_manager(media), libvlc_MediaParsedChanged, OnMediaParsed, this);
        libvlc_media_release(media);
        for (uint32_t waiter : waiters) Refuse(waiter);
        break;
    }
    case wire::kMediaGetMeta:
        w.OptStr(Owned(libvlc_media_get_meta(media, static_cast<libvlc_meta_t>(r.I32()))));
        break;
    case wire::kMediaParse: {
        int flags = r.I32();
        int64_t timeout_us = r.I64();
        // The parse status is the only result, so nothing is started when nobody waits for it.
        if (id == 0) return;
        // libVLC 3 counts milliseconds and takes 0 as no limit. So 2500 us becomes 2 ms, but 500
        // us is raised to 1 ms, because the division would give 0 and turn a short limit into
        // none. Zero and negative values do mean no limit.
        int timeout_ms = timeout_us <= 0 ? 0 : static_cast<int>(std::max<int64_t>(1, timeout_us / 1000));
        bool start;
        {
            // The status check and the queueing form one step under the lock. A parse that ends
            // meanwhile either shows in the status read here or raises its event afterwards, when
            // OnMediaParsed finds the id queued.
            std::lock_guard lock(media_mutex_);
            Media& m = media_[handle];
            start = !m.parse_asked;
            int done = libvlc_media_get_parsed_status(media);
            // Only the first request starts a parse. A later one gets the known result at once if
            // parsing has finished, or else joins the waiters of the running parse.
            if (!start && done != 0) {
                w.I32(ParseStatusFrom3(done));
                return Answer(id, w);
            }
            m.parse_asked = true;
            m.parse_waiters.push_back(id);
        }
        // Called without the lock, which OnMediaParsed needs as well. If the parse cannot start,
        // no event will follow, so the queued id is withdrawn and answered here with status 0.
        if (start && libvlc_media_parse_with_options(media, static_cast<libvlc_media_parse_flag_t>(ParseFlagsTo3(flags)),
                                                     timeout_ms) != 0) {
            {
                std::lock_guard lock(media_mutex_);
                media_[handle].parse_waiters.clear();
            }
            w.I32(0);
            return Answer(id, w);
        }
        return;  // answered by OnMediaParsed
    }
    case wire::kMediaParseStop:
        libvlc_media_parse_stop(media);
        break;
    case wire::kMediaSubitems: {
        std::vector<std::pair<uint32_t, std::string>> items;
        if (auto* list = libvlc_media_subitems(media)) {
            // libVLC requires the list to be locked while its items are counted and fetched.
            libvlc_media_list_lock(list);
            int n = libvlc_media_list_count(list);
            for (int i = 0; i < n; ++i) {
                auto* item = libvlc_media_list_item_at_index(list, i);  // retained
                if (!item) continue;
                auto mrl = Owned(libvlc_media_get_mrl(item)).value_or("");
                // The new handle takes over the reference that came with the item, so the item
                // outlives the list released below.
                items.emplace_back(AddMedia(item), mrl);
            }
            libvlc_media_list_unlock(list);
            libvlc_media_list_release(list);
        }
        // The count is taken from the collected items, not from n, because null entries were
        // skipped.
        w.U32(static_cast<uint32_t>(items.size()));
        for (auto& [h, mrl] : items) w.U32(h).Str(mrl);
        break;
    }
    case wire::kMediaSlaves: {
        libvlc_media_slave_t** slaves = nullptr;
        unsigned n = libvlc_media_slaves_get(media, &slaves);
        w.U32(n);
        for (unsigned i = 0; i < n; ++i)
            w.Str(slaves[i]->psz_uri ? slaves[i]->psz_uri : "").I32(slaves[i]->i_type).U32(slaves[i]->i_priority);
        // The array and its strings belong to libVLC, so they are released only after being
        // written to the reply.
        if (slaves) libvlc_media_slaves_release(slaves, n);
        break;
    }
    default: return Refuse(id);
    }
    Answer(id, w);
}

// --- Players --------------------------------------------------------------------

void Session::HandlePlayer(uint32_t id, uint16_t op, wire::Reader& r) {
    wire::Writer w;
    if (op == wire::kPlayerNew) {
        auto* instance = InstanceOf(r.U32());
        if (!r.ok() || !instance) return Refuse(id);
        uint32_t handle = 0;
        if (auto* mp = libvlc_media_player_new(instance)) {
            handle = next_handle_++;
            // The Player owns mp from here on, and its destructor stops and releases it. Its
            // callbacks capture this session, which is why the session's destructor clears the
            // players before the media.
            players_[handle] = std::make_unique<Player>(
                handle, mp, peer_, [this](libvlc_media_t* m) { return MediaHandleOf(m); },
                [this](std::function<void()> task) {
                    if (task)
                        Defer(std::move(task));
                    else
                        worker_.Drain();
                });
        }
        w.U32(handle);
        return Answer(id, w);
    }
    uint32_t handle = r.U32();
    auto it = players_.find(handle);
    if (it == players_.end()) return Refuse(id);
    Player& p = *it->second;
    libvlc_media_player_t* mp = p.vlc();
    // Cases without a result leave w empty and are still answered, so a waiting sender learns that
    // the call is done.
    switch (op) {
    // This runs the Player's destructor, after which p and mp are dangling; nothing behind the
    // switch may use them.
    case wire::kPlayerRelease: players_.erase(it); break;
    case wire::kPlayerSetMedia: {
        uint32_t media = r.U32();
        libvlc_media_t* m = nullptr;
        // Handle 0 stands for no media and passes null on to the player. Any other handle must be
        // known, or the request is refused.
        if (media) {
            std::lock_guard lock(media_mutex_);
            auto mi = media_.find(media);
            if (mi == media_.end()) return Refuse(id);
            m = mi->second.vlc;
        }
        // The lock is gone by now because the lookup given to the player takes media_mutex_ too;
        // calling it from inside SetMedia would otherwise deadlock.
        p.SetMedia(m);
        break;
    }
    case wire::kPlayerPlay: w.I32(libvlc_media_player_play(mp)); break;
    // libVLC 3's stop returns nothing, so the reply always reports 0.
    case wire::kPlayerStop: libvlc_media_player_stop(mp); w.I32(0); break;
    case wire::kPlayerSetPause: libvlc_media_player_set_pause(mp, r.I32()); break;
    case wire::kPlayerIsPlaying: w.Bool(libvlc_media_player_is_playing(mp) != 0); break;
    case wire::kPlayerGetState: w.I32(StateFrom3(libvlc_media_player_get_state(mp))); break;
    case wire::kPlayerGetRate: w.F32(libvlc_media_player_get_rate(mp)); break;
    case wire::kPlayerSetRate: w.I32(libvlc_media_player_set_rate(mp, r.F32())); break;
    case wire::kPlayerGetTime: w.I64(p.GetTime()); break;
    // libVLC 3 gives the length in milliseconds, while times on the wire are in microseconds.
    case wire::kPlayerGetLength: w.I64(UsFromMs(libvlc_media_player_get_length(mp))); break;
    case wire::kPlayerSetTime: {
        // Read into locals one by one, since C++ does not fix the order in which a call's
        // arguments are evaluated and the reader has to follow the wire order.
        int64_t us = r.I64();
        bool fast = r.Bool();  // libVLC 3 seeks the same way either way
        w.I32(p.SetTime(us, fast));
        break;
    }
    case wire::kPlayerGetPosition: w.F64(p.GetPosition()); break;
    case wire::kPlayerSetPosition: {
        double position = r.F64();
        bool fast = r.Bool();
        w.I32(p.SetPosition(position, fast));
        break;
    }
    case wire::kPlayerIsSeekable: w.Bool(libvlc_media_player_is_seekable(mp) != 0); break;
    case wire::kPlayerNextFrame: libvlc_media_player_next_frame(mp); break;
    case wire::kPlayerSetAbLoop: {
        int64_t a = r.I64(), b = r.I64();
        w.I32(p.SetAbLoop(a, b));
        break;
    }
    case wire::kPlayerResetAbLoop: w.I32(p.ResetAbLoop()); break;

    case wire::kAudioGetVolume: w.I32(p.GetVolume()); break;
    case wire::kAudioSetVolume: w.I32(p.SetVolume(r.I32())); break;
    case wire::kAudioSetMute: p.SetMute(r.I32()); break;
    case wire::kAudioGetMute: w.I32(p.GetMute()); break;
    // libVLC 3 already counts delays in microseconds, so they pass through unconverted, as the
    // subtitle delays do further down.
    case wire::kAudioGetDelay: w.I64(libvlc_audio_get_delay(mp)); break;
    case wire::kAudioSetDelay: w.I32(libvlc_audio_set_delay(mp, r.I64())); break;
    case wire::kAudioSetMixMode: w.I32(p.SetMixMode(r.I32())); break;
    case wire::kAudioOutputSet: w.I32(p.SetOutputModule(r.Str())); break;
    case wire::kAudioDeviceSet: w.I32(p.SetDevice(r.OptStr())); break;
    case wire::kAudioDeviceGet: w.OptStr(p.GetDevice()); break;
    case wire::kAudioSetTap: p.SetTap(r.Bool()); break;
    case wire::kAudioMapped: p.AudioMapped(r.U32()); break;

    case wire::kVideoSetAspectRatio: {
        // A missing value and "fill" both become null, which puts libVLC back to the video's own
        // ratio; a value such as "16:9" is passed on as it is.
        auto aspect = r.OptStr();
        // "fill" is the DLL's business: it places the picture.
        libvlc_video_set_aspect_ratio(mp, aspect && *aspect != "fill" ? aspect->c_str() : nullptr);
        break;
    }
    case wire::kVideoSetAdjustInt: {
        unsigned option = r.U32();
        libvlc_video_set_adjust_int(mp, option, r.I32());
        break;
    }
    case wire::kVideoSetAdjustFloat: {
        unsigned option = r.U32();
        libvlc_video_set_adjust_float(mp, option, r.F32());
        break;
    }
    case wire::kVideoGetSize: {
        // Zeroed so that the reply holds 0 by 0 beside the error code when libVLC has no size to
        // give.
        unsigned x = 0, y = 0;
        int rc = libvlc_video_get_size(mp, r.U32(), &x, &y);
        w.I32(rc).U32(x).U32(y);
        break;
    }
    case wire::kVideoSetSpuTextScale: p.SetSpuTextScale(r.F32()); break;
    case wire::kVideoSetSpuTextColor: p.SetSpuTextColor(r.U32()); break;
    case wire::kVideoGetSpuDelay: w.I64(libvlc_video_get_spu_delay(mp)); break;
    case wire::kVideoSetSpuDelay: w.I32(libvlc_video_set_spu_delay(mp, r.I64())); break;
    case wire::kVideoMapped: p.VideoMapped(r.U32()); break;

    case wire::kTracksGet: {
        int type = r.I32();
        bool only_selected = r.Bool();
        auto tracks = p.GetTracks(type, only_selected);
        w.U32(static_cast<uint32_t>(tracks.size()));
        for (auto& t : tracks) wire::WriteTrack(w, t);
        break;
    }
    case wire::kTrackSelect: {
        int type = r.I32();
        w.Bool(p.SelectTrack(type, r.Str()));
        break;
    }
    case wire::kTrackUnselectType: p.UnselectType(r.I32()); break;
    case wire::kPlayerAddSlave: {
        int type = r.I32();
        auto uri = r.Str();
        bool select = r.Bool();
        auto prefix = r.Str();
        w.I32(p.AddSlave(type, uri, select, prefix));
        break;
    }
    default: return Refuse(id);
    }
    // One check serves the arguments of every case; when it fails, results already written to w
    // are dropped.
    if (!r.ok()) return Refuse(id);
    Answer(id, w);
}

}  // namespace vlc_standin::helper
