/*
 * Produces preview pictures for a seek bar by running a second, silent libVLC player on its own
 * thread. The public calls only store the wish under the mutex, raise request_counter and wake
 * Run, which opens media and seeks. Serve starts the seek and returns; the picture comes back
 * later through FrameArrived, which judges it and leaves a result for Run to deliver. Work whose
 * generation no longer equals request_counter is dropped without an answer, so just the newest
 * request matters. The user callback runs on the worker thread with the mutex released.
 */
#include "player/playback/preview_worker.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace player_core {

namespace {

// A seek is late once more than this has passed; exactly 400 ms is still on time.
constexpr uint64_t kLateMs = 400;
constexpr int64_t kMatchWindowMs = 1500;
constexpr uint64_t kLengthWaitMs = 3000;
// From this age on, a request without an accepted picture is answered empty instead of waiting for
// another one.
constexpr uint64_t kNoPictureMs = 4800;
// Late requests add up until an accepted picture arrives on time, which sets the count back to
// zero.
constexpr int32_t kGiveUpLateRequests = 12;

// A copy made under the mutex, so Serve can work through a request unlocked while RequestFrame
// overwrites the stored fields.
struct TakenRequest {
    int64_t time_ms = 0;
    double position = 0.0;
    int32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t generation = 0;
};

}  // namespace

// Tells whether the picture on hand belongs to the seek target or is left over from before the
// seek. With a target of 60000, a clock of 58500 is accepted (distance 1500) and 58499 is not. An
// unknown target accepts any picture, while an unknown clock, given as a negative value, rejects
// it.
bool PreviewPictureMatches(const PreviewPictureFacts& f) {
    if (!f.target_known) return true;
    if (f.current_ms < 0) return false;
    const int64_t distance = f.current_ms > f.target_ms ? f.current_ms - f.target_ms : f.target_ms - f.current_ms;
    if (distance > kMatchWindowMs) return false;
    // A clock that still shows the time from before the seek suggests the old picture, unless that
    // time is exactly what was asked for.
    if (f.start_known && f.current_ms == f.start_ms && f.target_ms != f.current_ms) return false;
    // The same reasoning applies to the picture accepted last: an unchanged clock would deliver it
    // again for a different target.
    if (f.last_accepted_known && f.current_ms == f.last_accepted_ms && f.target_ms != f.current_ms) return false;
    return true;
}

// Chooses what to do after each picture event and keeps the late count in timing. Giving up goes
// ahead of an accepted picture: with 11 late requests behind it, a picture accepted at 401 ms
// makes the count 12 and returns GiveUp, while one accepted at 400 ms is delivered and resets the
// count to 0.
PreviewOutcome DecidePreviewOutcome(bool accepted, uint64_t elapsed_ms, bool preview_failed, PreviewTiming* timing) {
    const bool no_more_waiting = elapsed_ms >= kNoPictureMs || preview_failed;
    if (elapsed_ms > kLateMs) {
        // Several pictures can arrive for one seek, so the flag keeps a single slow request from
        // being counted more than once.
        if (!timing->counted_late) {
            timing->counted_late = true;
            ++timing->late_requests;
        }
        if (timing->late_requests >= kGiveUpLateRequests) return PreviewOutcome::GiveUp;
        if (accepted) return PreviewOutcome::Deliver;
        return no_more_waiting ? PreviewOutcome::DeliverEmpty : PreviewOutcome::Wait;
    }
    if (accepted) {
        timing->late_requests = 0;
        return PreviewOutcome::Deliver;
    }
    if (timing->late_requests >= kGiveUpLateRequests) return PreviewOutcome::GiveUp;
    return no_more_waiting ? PreviewOutcome::DeliverEmpty : PreviewOutcome::Wait;
}

// Every field below `condition` is guarded by `mutex`.
struct PreviewWorker::Impl {
    Impl(libvlc_instance_t* instance, std::shared_ptr<PreviewPlatform> platform, PreviewFrameCallback callback,
         void* user_data);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Run();
    void OpenPreviewMedia(const std::wstring& path);
    bool EnsurePreviewPlayer();
    void FrameArrived();
    void Serve(const TakenRequest& request);
    // Takes the preview player out and forgets what belonged to it.
    libvlc_media_player_t* TakePlayerLocked();
    bool AbandonedLocked(uint64_t generation) const;
    bool Abandoned(uint64_t generation);
    void Answer(const TakenRequest& request, bool cleared);

    PreviewFrameCallback callback = nullptr;
    void* user_data = nullptr;
    libvlc_instance_t* instance = nullptr;
    std::shared_ptr<PreviewPlatform> platform;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable condition;

    bool stop = false;
    bool media_changed = false;
    bool request_pending = false;
    bool result_ready = false;
    // Set by FrameArrived, which leaves the pause call itself to Run.
    bool pause_requested = false;
    std::wstring media_path;
    int64_t request_time_ms = 0;
    double request_position = 0.0;
    int32_t request_id = 0;
    int32_t request_width = 0;
    int32_t request_height = 0;
    uint64_t request_counter = 0;     // +1 per set, clear and request: older work is stale
    // Since request_counter is raised before it is used, real generations start at 1 and 0 matches
    // none of them.
    uint64_t serving_generation = 0;  // 0: none
    uint64_t result_generation = 0;
    int32_t serving_request_id = 0;
    int64_t target_time_ms = 0;
    uint64_t seek_start = 0;          // NowMs at the seek
    bool media_ready = false;
    // Once set, Serve answers further requests at once as cleared, until new media is set.
    bool preview_failed = false;
    int32_t late_requests = 0;
    bool counted_late = false;
    // True from the seek until the request is answered or found stale; FrameArrived ignores
    // pictures while it is false.
    bool awaiting_frame = false;
    bool playing_for_frame = false;
    bool active = true;
    bool active_changed = false;
    bool target_known = false;
    bool start_time_known = false;
    int64_t start_time_ms = 0;
    bool last_accepted_known = false;
    int64_t last_accepted_time_ms = 0;
    PreviewFrame result{};
    // Replaced only on the worker thread, and by the destructor after the join, so Run and Serve
    // may go on using a copied pointer without the lock.
    libvlc_media_player_t* preview_player = nullptr;
};

PreviewWorker::Impl::Impl(libvlc_instance_t* instance_in, std::shared_ptr<PreviewPlatform> platform_in,
                          PreviewFrameCallback callback_in, void* user_data_in)
    : callback(callback_in), user_data(user_data_in), instance(instance_in), platform(std::move(platform_in)) {
    try {
        // Started in the body and not in the initializer list, because thread is declared ahead of
        // the mutex, the condition and the state that Run uses at once.
        thread = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "thread constructor failed");
    }
}

// Must not run on the worker thread, and so not from inside the callback, since a thread cannot
// join itself. The join comes first, so that Serve no longer uses the player when it is stopped
// and released.
PreviewWorker::Impl::~Impl() {
    {
        // Setting stop under the mutex keeps Run from missing the wake-up between its test and its
        // wait; a running Serve sees it through Abandoned.
        std::lock_guard lock(mutex);
        request_pending = false;
        stop = true;
    }
    condition.notify_all();
    if (thread.joinable()) thread.join();
    platform->ResetForMedia();
    libvlc_media_player_t* player = nullptr;
    {
        std::lock_guard lock(mutex);
        player = TakePlayerLocked();
    }
    if (player) {
        vlc_lib::StopAsync(player);
        vlc_lib::ReleasePlayer(player);
    }
    platform->DetachPlayer();
}

// The caller holds the mutex, and becomes responsible for stopping and releasing the returned
// player, which may be null. Clearing awaiting_frame makes a late FrameArrived return early.
libvlc_media_player_t* PreviewWorker::Impl::TakePlayerLocked() {
    libvlc_media_player_t* player = preview_player;
    preview_player = nullptr;
    media_ready = false;
    awaiting_frame = false;
    playing_for_frame = false;
    serving_generation = 0;
    target_known = false;
    start_time_known = false;
    last_accepted_known = false;
    return player;
}

// Needs the mutex held. Any later SetMedia or RequestFrame changes the counter, so a request is
// stale even if the new one asks for the same time.
bool PreviewWorker::Impl::AbandonedLocked(uint64_t generation) const {
    return stop || media_changed || request_counter != generation || !active;
}

bool PreviewWorker::Impl::Abandoned(uint64_t generation) {
    std::lock_guard lock(mutex);
    return AbandonedLocked(generation);
}

// Replies without a picture: has_frame and the size stay zero. Call it with the mutex released, so
// that the callback can make a new request; the frame lives only for the duration of the call.
void PreviewWorker::Impl::Answer(const TakenRequest& request, bool cleared) {
    if (!callback) return;
    PreviewFrame frame{};
    frame.request_id = request.id;
    frame.time_ms = request.time_ms;
    frame.cleared = cleared ? 1 : 0;
    callback(user_data, &frame);
}

// Each round collects all pending flags under one lock and then acts on them unlocked in a fixed
// order: deliver, pause, open, serve.
void PreviewWorker::Impl::Run() {
    bool initialized = false;
    try {
        initialized = platform->InitializeThread();
        for (;;) {
            bool deliver = false;
            PreviewFrame delivered{};
            bool pause = false;
            bool open_media = false;
            std::wstring path;
            bool serve = false;
            TakenRequest request;
            {
                std::unique_lock lock(mutex);
                // A request made while inactive does not wake the loop; it stays pending until
                // SetActive turns previews on again.
                condition.wait(lock, [this] {
                    return stop || media_changed || result_ready || pause_requested || active_changed ||
                           (request_pending && active);
                });
                if (stop) break;
                if (result_ready) {
                    // A result overtaken by a newer request, new media or deactivation is consumed
                    // but not delivered.
                    deliver = result_generation == request_counter && !media_changed && active;
                    delivered = result;
                    result_ready = false;
                }
                // One pause covers both reasons, so active_changed is used up too. Becoming active
                // needs no action here, because Serve starts playback itself.
                if (pause_requested) {
                    pause_requested = false;
                    active_changed = false;
                    pause = true;
                } else if (active_changed) {
                    active_changed = false;
                    pause = !active;
                }
                if (pause) playing_for_frame = false;
                if (media_changed) {
                    path = media_path;
                    open_media = true;
                    media_changed = false;
                    awaiting_frame = false;
                    playing_for_frame = false;
                    serving_generation = 0;
                }
                // A deliverable result belongs to the newest request, which has therefore been
                // taken already, so skipping this branch loses nothing.
                if (!deliver && request_pending && active) {
                    request.time_ms = request_time_ms;
                    request.position = request_position;
                    request.id = request_id;
                    request.width = request_width;
                    request.height = request_height;
                    request.generation = request_counter;
                    request_pending = false;
                    serve = true;
                }
            }
            if (deliver && callback) callback(user_data, &delivered);
            if (pause) {
                platform->CancelFrameRequest();
                libvlc_media_player_t* player = nullptr;
                {
                    std::lock_guard lock(mutex);
                    player = preview_player;
                }
                vlc_lib::SetPause(player, true);
            }
            // Opening comes before serving: SetMedia drops the older request, so one that is
            // pending now was made for the new media.
            if (open_media) OpenPreviewMedia(path);
            if (serve) Serve(request);
        }
    } catch (...) {
        // Nothing escapes the worker thread; previews stop for this run.
    }
    if (initialized) platform->UninitializeThread();
}

// Gets the length by playing briefly, pauses, seeks, records what FrameArrived needs and resumes.
// It returns without an answer when the request is abandoned, since its result is no longer
// wanted.
void PreviewWorker::Impl::Serve(const TakenRequest& request) {
    libvlc_media_player_t* player = nullptr;
    bool failed = false;
    {
        std::lock_guard lock(mutex);
        if (media_ready && !preview_failed) player = preview_player;
        failed = preview_failed;
    }
    if (!player) {
        Answer(request, failed);
        return;
    }

    // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
    platform->SetFrameSize(static_cast<uint32_t>(std::max(request.width, 0)),
                           static_cast<uint32_t>(std::max(request.height, 0)));
    {
        std::lock_guard lock(mutex);
        if (AbandonedLocked(request.generation)) return;
        playing_for_frame = false;
    }
    platform->CancelFrameRequest();

    vlc_lib::Play(player);
    const uint64_t wait_start = platform->NowMs();
    int64_t length_ms = 0;
    // The length becomes known only some time after playback starts. Checking for abandonment in
    // every 10 ms round keeps a newer request or a shutdown from waiting out the full 3000 ms.
    for (;;) {
        if (Abandoned(request.generation)) return;
        length_ms = vlc_lib::GetLengthMs(player);
        if (length_ms > 0) break;
        if (platform->NowMs() - wait_start >= kLengthWaitMs) {
            platform->CancelFrameRequest();
            vlc_lib::SetPause(player, true);
            bool cleared = false;
            {
                std::lock_guard lock(mutex);
                cleared = preview_failed;
            }
            Answer(request, cleared);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    vlc_lib::SetPause(player, true);
    if (Abandoned(request.generation)) return;

    // An explicit time wins over the position. Position 0.25 of a 120000 ms length gives 30000;
    // with neither given, the target is the start, 0, and counts as known.
    int64_t target = 0;
    bool known = true;
    if (request.time_ms != 0) {
        target = request.time_ms;
    } else if (request.position > 0.0) {
        length_ms = vlc_lib::GetLengthMs(player);
        if (length_ms > 0) {
            target = static_cast<int64_t>(request.position * static_cast<double>(length_ms));
        } else {
            // Without a length the position cannot be turned into a time, so PreviewPictureMatches
            // will accept whichever picture comes.
            known = false;
        }
    }
    // Has to be read before the seek, as it is the old clock value that a leftover picture would
    // still show.
    const int64_t start = vlc_lib::GetTimeMs(player);
    if (request.time_ms >= 1) {
        // The call takes microseconds, so 1500 ms is passed as 1500000; false asks for a precise
        // seek rather than a fast one.
        libvlc_media_player_set_time(player, request.time_ms * 1000, false);
    } else {
        libvlc_media_player_set_position(player, request.position, false);
    }

    {
        // Everything FrameArrived judges by changes in one locked step, so it cannot pair the new
        // target with an old generation or start time.
        std::lock_guard lock(mutex);
        if (AbandonedLocked(request.generation)) return;
        target_time_ms = target;
        target_known = known;
        serving_generation = request.generation;
        serving_request_id = request.id;
        start_time_ms = start;
        start_time_known = start >= 0;
        // Lateness is measured from here, so time spent waiting for the length does not count
        // against the request.
        seek_start = platform->NowMs();
        counted_late = false;
        awaiting_frame = true;
        playing_for_frame = true;
        platform->BeginFrameRequest();
    }
    // The player has to run to produce the picture at the new place; FrameArrived asks for the
    // pause afterwards.
    vlc_lib::SetPause(player, false);
}

// Called through the platform's callback for the attached player. It takes the lock twice, because
// the clock is read in between, and so repeats its checks the second time.
void PreviewWorker::Impl::FrameArrived() {
    libvlc_media_player_t* player = nullptr;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex);
        if (!awaiting_frame) return;
        player = preview_player;
        generation = serving_generation;
    }
    // libVLC is asked outside the lock; the answer is judged under it.
    const int64_t current = player ? vlc_lib::GetTimeMs(player) : -1;

    bool notify = false;
    {
        std::lock_guard lock(mutex);
        if (!awaiting_frame) return;
        const PreviewPoll poll = platform->PollFrame();
        if (!poll.ok) return;
        const uint64_t now = platform->NowMs();
        const uint64_t elapsed = seek_start == 0 ? 0 : now - seek_start;
        // A newer request is being served: this picture was judged for nothing.
        if (serving_generation != generation) return;
        // A newer request exists but is not being served yet, so waiting ends without a result.
        if (serving_generation != request_counter || media_changed || !active) {
            awaiting_frame = false;
            return;
        }

        const bool usable = poll.frame_ready && poll.width != 0 && poll.height != 0;
        bool accepted = false;
        if (usable) {
            PreviewPictureFacts facts;
            facts.target_known = target_known;
            facts.target_ms = target_time_ms;
            facts.current_ms = current;
            facts.start_known = start_time_known;
            facts.start_ms = start_time_ms;
            facts.last_accepted_known = last_accepted_known;
            facts.last_accepted_ms = last_accepted_time_ms;
            if (!PreviewPictureMatches(facts)) {
                platform->RejectFrame();
            } else if (platform->AcceptFrame()) {
                accepted = true;
                if (current >= 0) {
                    last_accepted_known = true;
                    last_accepted_time_ms = current;
                }
            }
        }

        // Passed as a copy and written back, so the decision itself needs no access to the
        // worker's state.
        PreviewTiming timing{late_requests, counted_late};
        const PreviewOutcome outcome = DecidePreviewOutcome(accepted, elapsed, preview_failed, &timing);
        late_requests = timing.late_requests;
        counted_late = timing.counted_late;
        // awaiting_frame stays set, so the next picture for this seek gets another try.
        if (outcome == PreviewOutcome::Wait) return;

        const bool give_up = outcome == PreviewOutcome::GiveUp;
        if (give_up) {
            preview_failed = true;
            accepted = false;
        }
        result = PreviewFrame{};
        result.request_id = serving_request_id;
        // An accepted picture reports its real time: for a target of 60000 and a clock of 59800
        // the answer says 59800. Otherwise the target is reported.
        result.time_ms = accepted && current >= 0 ? current : target_time_ms;
        result.has_frame = accepted ? 1 : 0;
        result.cleared = preview_failed ? 1 : 0;
        if (usable && !give_up) {
            result.width = poll.width;
            result.height = poll.height;
        }
        result_generation = serving_generation;
        result_ready = true;
        awaiting_frame = false;
        if (playing_for_frame) {
            playing_for_frame = false;
            pause_requested = true;
        }
        notify = true;
    }
    if (notify) condition.notify_all();
}

// Tears down the old player and builds a new one on the worker thread. Any early return leaves
// media_ready false, so Serve answers requests without a picture; an empty path stops right after
// the teardown.
void PreviewWorker::Impl::OpenPreviewMedia(const std::wstring& path) {
    platform->ResetForMedia();
    libvlc_media_player_t* old_player = nullptr;
    {
        std::lock_guard lock(mutex);
        old_player = TakePlayerLocked();
    }
    if (old_player) {
        vlc_lib::StopAsync(old_player);
        vlc_lib::ReleasePlayer(old_player);
    }
    platform->DetachPlayer();
    {
        std::lock_guard lock(mutex);
        preview_failed = false;
        late_requests = 0;
    }
    if (path.empty() || !instance || !EnsurePreviewPlayer()) return;

    std::string location;
    if (!platform->ToUtf8Path(path, &location) || location.empty()) return;
    libvlc_media_t* media = vlc_lib::NewMedia(location);
    if (!media) return;
    // The options belong to this media alone and are added before the player gets it.
    libvlc_media_add_option(media, ":no-audio");
    libvlc_media_add_option(media, ":no-sub-autodetect-file");
    libvlc_media_add_option(media, ":sub-autodetect-fuzzy=0");
    libvlc_media_add_option(media, ":no-input-fast-seek");
    libvlc_media_add_option(media, platform->UseHardwareDecoding() ? ":hw-dec=1" : ":hw-dec=0");
    libvlc_media_add_option(media, ":video-title=0");
    platform->ConfigureMedia(media);

    libvlc_media_player_t* player = nullptr;
    {
        std::lock_guard lock(mutex);
        player = preview_player;
    }
    vlc_lib::SetCurrentMedia(player, media);
    libvlc_media_player_set_media(player, media);
    // The player keeps its own reference, so the one from NewMedia is given back here.
    libvlc_media_release(media);
    std::lock_guard lock(mutex);
    playing_for_frame = false;
    media_ready = true;
}

bool PreviewWorker::Impl::EnsurePreviewPlayer() {
    {
        std::lock_guard lock(mutex);
        if (preview_player) return true;
    }
    if (!platform->EnsureDevice()) return false;
    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);
    if (!player) return false;
    {
        std::lock_guard lock(mutex);
        // Stored ahead of AttachPlayer, because FrameArrived takes the player from this field.
        preview_player = player;
    }
    vlc_lib::SetKeyInput(player, false);
    vlc_lib::SetMouseInput(player, false);
    // The callback holds a bare this, which is why the destructor calls DetachPlayer before the
    // object goes away.
    platform->AttachPlayer(player, [this] { FrameArrived(); });
    return true;
}

// --- PreviewWorker ------------------------------------------------------------

PreviewWorker::~PreviewWorker() = default;

// The caller owns the result and must pass it to Destroy. The platform must not be null, as the
// worker thread uses it at once. If the thread cannot start, the exception passes through and the
// unique_ptr frees the half-built worker.
PreviewWorker* PreviewWorker::Create(libvlc_instance_t* instance, PreviewFrameCallback callback, void* user_data,
                                     std::shared_ptr<PreviewPlatform> platform) {
    std::unique_ptr<PreviewWorker> worker(new PreviewWorker());
    worker->platform = std::move(platform);
    worker->impl = std::make_unique<Impl>(instance, worker->platform, callback, user_data);
    return worker.release();
}

// Accepts null, and otherwise blocks until the worker thread has ended.
void PreviewWorker::Destroy(PreviewWorker* worker) {
    delete worker;
}

// Only marks the change; the worker thread does the opening. A pending request is dropped without
// an answer, and raising the counter makes the one in progress stale.
void PreviewWorker::SetMedia(PreviewWorker* worker, const std::wstring& path) {
    if (!worker) return;
    Impl& impl = *worker->impl;
    {
        std::lock_guard lock(impl.mutex);
        impl.media_path = path;
        impl.media_changed = true;
        impl.request_pending = false;
        impl.result_ready = false;
        impl.preview_failed = false;
        impl.late_requests = 0;
        ++impl.request_counter;
        impl.platform->ResetForMedia();
    }
    impl.condition.notify_all();
}

void PreviewWorker::ClearMedia(PreviewWorker* worker) {
    SetMedia(worker, std::wstring());
}

// Turning previews off makes Serve abandon its work and Run pause the player. A request not yet
// taken is kept and served after reactivation.
void PreviewWorker::SetActive(PreviewWorker* worker, bool on) {
    if (!worker) return;
    Impl& impl = *worker->impl;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.active == on) return;
        impl.active = on;
        impl.active_changed = true;
        if (!on) impl.platform->CancelFrameRequest();
    }
    impl.condition.notify_all();
}

// There is no queue: a new request overwrites one not yet taken, which then gets no answer.
void PreviewWorker::RequestFrame(PreviewWorker* worker, int64_t time_ms, int32_t request_id, int32_t width,
                                 int32_t height, double position) {
    if (!worker) return;
    Impl& impl = *worker->impl;
    {
        std::lock_guard lock(impl.mutex);
        impl.request_time_ms = std::max<int64_t>(time_ms, 0);
        // Limits the position to 0 to 1, so 1.7 becomes 1.0; NaN fails the comparison and becomes
        // 0.
        impl.request_position = position > 0.0 ? std::min(position, 1.0) : 0.0;
        impl.request_id = request_id;
        impl.request_width = width;
        impl.request_height = height;
        impl.platform->CancelFrameRequest();
        impl.request_pending = true;
        ++impl.request_counter;
    }
    impl.condition.notify_all();
}

// Asks the platform directly without taking the worker's mutex, so it does not wait for Run or
// Serve.
bool PreviewWorker::GetFrame(PreviewWorker* worker, void** shared_texture, int32_t* width, int32_t* height,
                             uint64_t* serial) {
    if (!worker || !worker->platform) return false;
    return worker->platform->GetSharedFrameSerial(shared_texture, width, height, serial);
}

}  // namespace player_core
