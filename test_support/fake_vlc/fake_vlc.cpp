/*
 * Implements libVLC functions in memory, so that player code can run without a media engine.
 * Answers come from the test's script or from values set by earlier calls, and most calls that
 * matter to a test leave a line of text in one record. Objects get short names from counters,
 * which keeps those lines the same from run to run. Player, log and parser reports run on one
 * queue thread, video output on a second. One mutex guards the shared state, and it must be free
 * while a callback runs, since the callback may call these functions again.
 */
#include "test_support/fake_vlc/fake_vlc.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>

// The fake's objects. libvlc4.h declares them incomplete; they are defined
// here at global scope, as libVLC does.
struct libvlc_instance_t {
    std::string name;
    // The creator's own reference. libvlc_retain adds one, and the release that brings the count
    // to zero deletes the instance.
    int refs = 1;
    libvlc_log_cb log_cb = nullptr;
    void* log_data = nullptr;
};

struct libvlc_media_t {
    std::string name;
    // References are held by the creator, by a player the media is set on and by a subitem list.
    // The one who gives up the last deletes the media.
    int refs = 1;
    std::string location;
    bool is_path = false;
    std::vector<std::string> options;
    // Filled for subitems only, from the script; other media have no metadata.
    std::map<int, std::string> meta;
};

struct libvlc_media_list_t {
    // The list holds one reference to each item that is not null. A null item keeps its place in
    // the count but cannot be fetched.
    std::vector<libvlc_media_t*> items;
};

struct vlc_player_t {
    std::string name;
};

// A player has no reference count: one release ends it, and its memory goes to free_players
// instead of the heap.
struct libvlc_media_player_t {
    std::string name;
    libvlc_instance_t* instance = nullptr;
    // The table is kept by address, not copied, so it must stay alive as long as the player can
    // fire events.
    const libvlc_media_player_cbs* cbs = nullptr;
    void* cbs_opaque = nullptr;
    const libvlc_media_player_watch_time_cbs* watch = nullptr;
    void* watch_opaque = nullptr;
    libvlc_media_t* media = nullptr;
    int volume = 100;
    float rate = 1.0f;
    int64_t audio_delay = 0;
    int64_t spu_delay = 0;
    libvlc_audio_visualization_cb audio_cb = nullptr;
    void* audio_opaque = nullptr;
    // Once set, pause and stop change this value and leave the script's state alone, so several
    // players can be in different states.
    std::optional<libvlc_state_t> state;  // none: the script's state
    // Part of the player, so it ends with it. Its address is the key for its name and its
    // variables.
    vlc_player_t core;
};

struct libvlc_parser_task_t {
    std::string name;
    libvlc_media_t* media = nullptr;
    const libvlc_parser_cbs* cbs = nullptr;
    void* opaque = nullptr;
    // Lets on_parsed run at most once for a task. It is read and written on the libVLC thread
    // alone, so it needs no lock.
    bool reported = false;
};

struct libvlc_parser_t {
    std::string name;
    // Not owned. libvlc_parser_destroy still walks these tasks, so a task is released after its
    // parser, not before.
    std::vector<libvlc_parser_task_t*> tasks;
};

struct libvlc_media_tracklist_t {
    std::vector<libvlc_media_track_t*> tracks;
    // Runs parallel to tracks: index i here belongs to track i, so both must grow together.
    std::vector<bool> null_entries;
};

// The context lives on the stack of FireLog, so it can be read only while the log callback runs.
struct libvlc_log_t {
    const char* module;
    const char* file;
    unsigned line;
};

namespace fake_vlc {

namespace {

// Keeps a track together with the strings and details it points to. The pointers lead into this
// same object, so it stays at one heap address and must not be copied or moved.
struct TrackHolder {
    libvlc_media_track_t track{};
    libvlc_audio_track_t audio{};
    libvlc_video_track_t video{};
    libvlc_subtitle_track_t subtitle{};
    std::string id, name, language, description;
};

// Stands for a video output, of which the code under test sees just the address.
struct CoreObject {
    std::string name;
};

// Everything the fake knows. Leaked on purpose: it must outlive the static
// destructors of the code under test.
struct World {
    // Guards the fields below except the atomic counter, and the video callback map too. It is not
    // recursive: functions ending in Locked, and NewName, expect it held, while Record and Name
    // take it themselves and would deadlock under it.
    std::mutex mutex;
    Script script;
    std::vector<std::string> calls;
    // The last number given out for each kind of name. Reset clears them, so the next player is p1
    // again.
    std::map<std::string, int> counters;
    // Entries go when the object is released, so a stale pointer is shown as "?" and not under its
    // old name.
    std::unordered_map<const void*, std::string> names;
    int64_t clock = 0;
    int live_media = 0;
    int live_players = 0;
    int live_instances = 0;
    int live_slave_lists = 0;
    // Atomic so that a test can read it while another thread is inside an audio callback. Reset
    // leaves it alone, so compare it with a value taken beforehand.
    std::atomic<int> audio_calls_begun{0};
    // Owns the tracks handed out, found by the address the caller has. Erasing an entry frees the
    // track with its strings.
    std::unordered_map<libvlc_media_track_t*, std::unique_ptr<TrackHolder>> tracks;
    // Keyed by object and name together, so the same variable name on two objects means two
    // values.
    std::map<std::pair<const void*, std::string>, std::string> variables;
    std::vector<std::unique_ptr<CoreObject>> vouts;
    // Released players, reused by the next libvlc_media_player_new so that a
    // new player can have the address of a released one, as with a real heap.
    std::vector<libvlc_media_player_t*> free_players;
    libvlc_video_output_cfg_t last_output_cfg{};
};

World& W() {
    static World* world = new World;
    return *world;
}

// The fake's own "libVLC thread": a queue of work run in order.
class LibvlcThread {
public:
    // Loop never returns and the object is never destroyed, so there is no thread to join.
    LibvlcThread() : thread_([this] { Loop(); }) { thread_.detach(); }

    // Queues the work and returns without waiting, so whatever the work refers to must still exist
    // when its turn comes.
    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

    // Runs the work on this thread and waits until it is done. Since the queue keeps its order,
    // work posted earlier has finished by then too.
    void Run(const std::function<void()>& work) {
        // Work already running here may call Run again. Queueing it would wait for a queue that
        // only this thread empties, so it runs in place.
        if (std::this_thread::get_id() == id_) {
            work();
            return;
        }
        std::promise<void> done;
        // Capturing by reference is enough, because Run does not return before done is set.
        Post([&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    void Loop() {
        // Set by the thread itself before it takes any work, so work it runs always finds its own
        // id. Until then the default id matches no running thread.
        id_ = std::this_thread::get_id();
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // Called after the lock is gone, so the work can post more work to this queue.
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::atomic<std::thread::id> id_{};
    // Declared last: the constructor starts the thread, and Loop uses the members above at once.
    std::thread thread_;
};

LibvlcThread& Thread() {
    static LibvlcThread* thread = new LibvlcThread;
    return *thread;
}

// The video output's own thread.
LibvlcThread& VoutThread() {
    // Separate from Thread(), so that a video callback can wait for work on the libVLC thread
    // without blocking its own queue.
    static LibvlcThread* thread = new LibvlcThread;
    return *thread;
}

// What libvlc_video_set_output_callbacks and the composition call were given.
struct VideoCallbacks {
    libvlc_video_output_setup_cb setup = nullptr;
    libvlc_video_output_cleanup_cb cleanup = nullptr;
    libvlc_video_output_set_window_cb window = nullptr;
    libvlc_video_update_output_cb update_output = nullptr;
    libvlc_video_swap_cb swap = nullptr;
    libvlc_video_makeCurrent_cb make_current = nullptr;
    libvlc_video_output_select_plane_cb select_plane = nullptr;
    void* opaque = nullptr;
    libvlc_video_composition_cb composition = nullptr;
    void* composition_opaque = nullptr;
    // The running output.
    void* output_opaque = nullptr;  // after setup
    // Comes from the setup answer and is handed to the test's draw function.
    void* device_context = nullptr;
    // Set after a successful setup and cleared by StopVideoOutput. Updating, drawing and stopping
    // do nothing while it is false.
    bool started = false;
    std::vector<std::pair<unsigned, unsigned>> reported_sizes;
};

// A std::map keeps its elements in place when others are added, so the output code can go on using
// a pointer after dropping the lock. Only Reset removes entries.
std::map<const void*, VideoCallbacks>& VideoCallbacksOf() {
    static auto* callbacks = new std::map<const void*, VideoCallbacks>;
    return *callbacks;
}

// Uses malloc because the receiver frees the text with libvlc_free, which calls std::free; memory
// from new would not match.
char* Dup(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Shows null as "(null)", so the record tells a missing argument from an empty one.
std::string Text(const char* text) { return text ? text : "(null)"; }

// %g drops trailing zeros and keeps six significant digits: 1.0 is recorded as "1", and the float
// 1.1 as "1.1" without its rounding tail.
std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Under W().mutex.
std::string NewName(const void* object, const std::string& kind) {
    World& w = W();
    // Numbers run per kind and start at 1: the first player is p1, the first media m1. Naming an
    // address again replaces its old name.
    const std::string name = kind + std::to_string(++w.counters[kind]);
    w.names[object] = name;
    return name;
}

// Searches by address and does not touch the object, so a released pointer can be passed; it
// yields "?".
std::string NameLocked(const void* object) {
    if (!object) return "null";
    World& w = W();
    const auto it = w.names.find(object);
    return it == w.names.end() ? "?" : it->second;
}

void RecordLocked(std::string call) { W().calls.push_back(std::move(call)); }

// For callers that do not hold the mutex. Names in the text are looked up before this takes the
// lock, so the two locks follow one another and do not nest.
void Record(std::string call) {
    std::lock_guard lock(W().mutex);
    RecordLocked(std::move(call));
}

std::string Name(const void* object) {
    std::lock_guard lock(W().mutex);
    return NameLocked(object);
}

// Null is allowed because players without media and lists with null items pass it. Other holders
// keep the media alive until the count reaches zero.
void ReleaseMediaLocked(libvlc_media_t* media) {
    if (!media) return;
    if (--media->refs > 0) return;
    World& w = W();
    w.names.erase(media);
    --w.live_media;
    delete media;
}

// The new media has one reference, which belongs to whoever asked for it.
libvlc_media_t* NewMediaLocked(const std::string& location, bool is_path) {
    auto* media = new libvlc_media_t;
    media->name = NewName(media, "m");
    media->location = location;
    media->is_path = is_path;
    ++W().live_media;
    return media;
}

// Copies the script's track, so changing the script later does not alter a track already handed
// out.
libvlc_media_track_t* NewTrackLocked(const Track& source) {
    auto holder = std::make_unique<TrackHolder>();
    holder->id = source.id;
    holder->name = source.name;
    holder->language = source.language;
    holder->description = source.description;
    libvlc_media_track_t& t = holder->track;
    t.i_codec = source.codec;
    t.i_type = source.type;
    t.i_bitrate = source.bitrate;
    // The pointers lead into the holder's strings, not the script's. The name is never null,
    // though it may be empty, while an empty language or description becomes null.
    t.psz_id = source.null_id ? nullptr : holder->id.c_str();
    t.id_stable = true;
    t.psz_name = holder->name.data();
    t.psz_language = source.language.empty() ? nullptr : holder->language.data();
    t.psz_description = source.description.empty() ? nullptr : holder->description.data();
    t.selected = source.selected;
    // One of the three details is set, chosen by type; a type that is neither audio nor video is
    // handled as a subtitle.
    if (source.type == libvlc_track_audio) {
        holder->audio = {source.channels, source.rate};
        t.audio = &holder->audio;
    } else if (source.type == libvlc_track_video) {
        holder->video.i_width = source.width;
        holder->video.i_height = source.height;
        holder->video.i_sar_num = source.sar_num;
        holder->video.i_sar_den = source.sar_den;
        holder->video.i_frame_rate_num = source.frame_rate_num;
        holder->video.i_frame_rate_den = source.frame_rate_den;
        t.video = &holder->video;
    } else {
        t.subtitle = &holder->subtitle;
    }
    // The address is taken before the holder is moved into the map. The move empties the
    // unique_ptr but leaves the track where it is.
    libvlc_media_track_t* track = &holder->track;
    W().tracks.emplace(track, std::move(holder));
    return track;
}

// The log callback takes a va_list, which only a function with variable arguments can make, hence
// this step between FireLog and the callback.
void CallLog(libvlc_log_cb cb, void* data, int level, const libvlc_log_t* ctx, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    cb(data, level, ctx, fmt, args);
    va_end(args);
}

// --- The media library's file operations -----------------------------------

// libvlc_errmsg of the thread that called an operation that returned -1.
thread_local std::string t_error;
// Tells whether t_error applies. While false, libvlc_errmsg answers with the script's general
// text.
thread_local bool t_has_error = false;

template <typename Function>
const char* Callback(Function* callback, const char* name) {
    // Records whether a callback was given and not its address, which could differ from run to
    // run.
    return callback ? name : "null";
}

// Reports the scripted progress on a thread of its own, asking the cancel
// callback (when given and `ask_cancel`) before each step. True: cancelled.
bool RunProgress(libvlc_devurorov_progress_cb progress, libvlc_devurorov_cancel_cb cancel, void* opaque,
                 bool ask_cancel) {
    // A copy, so that the lock is not held while the callbacks run.
    std::vector<int> steps;
    {
        std::lock_guard lock(W().mutex);
        steps = W().script.extension.progress;
    }
    bool cancelled = false;
    // The callbacks come on a different thread from the caller's. Joining before the return makes
    // it possible to read cancelled without a lock and keeps the captured references alive.
    std::thread worker([&] {
        for (int percent : steps) {
            // Asked before a step and not after the last one. With steps 25 and 50 and a cancel
            // that turns true after the first report, 25 is reported and 50 is not.
            if (ask_cancel && cancel && cancel(opaque)) {
                cancelled = true;
                return;
            }
            if (progress) progress(opaque, percent);
        }
    });
    worker.join();
    return cancelled;
}

// The scripted result; a -1 sets the calling thread's error text.
int Finish(int result) {
    // Cleared first, so that an error from an earlier operation does not show after this one.
    t_has_error = false;
    // Only -1 brings an error text; the -2 of a cancelled operation leaves none. This runs on the
    // calling thread and not on the progress worker, because the text is per thread.
    if (result == -1) {
        std::lock_guard lock(W().mutex);
        if (!W().script.extension.error.empty()) {
            t_error = W().script.extension.error;
            t_has_error = true;
        }
    }
    return result;
}

int ScriptedResult() {
    std::lock_guard lock(W().mutex);
    return W().script.extension.result;
}

// The scripted result for an operation writing `output`; on success the
// scripted bytes (when any) are written there.
int ScriptedOutput(const char* output, const std::optional<std::string> fake_vlc::Extension::*bytes) {
    std::optional<std::string> content;
    int result = 0;
    {
        std::lock_guard lock(W().mutex);
        const fake_vlc::Extension& e = W().script.extension;
        result = e.result;
        const std::string path = output != nullptr ? output : "";
        // Compares the end of the output path, so a test can fail one output without knowing its
        // folder: suffix "2.wav" matches "C:\t\part2.wav". The loop does not stop at a match, so
        // the last one in order wins.
        for (const auto& [suffix, value] : e.result_by_output) {
            if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                result = value;
        }
        content = e.*bytes;
    }
    // The file is written with the lock released. A negative result writes nothing, and a script
    // without content leaves the disk untouched even on success.
    if (result >= 0 && content && output != nullptr) {
        if (FILE* file = std::fopen(output, "wb")) {
            std::fwrite(content->data(), 1, content->size(), file);
            std::fclose(file);
        }
    }
    return result;
}

template <typename Value>
std::string List(const Value* values, int count) {
    // Prints values as "[a, b]"; a null array or a count of zero or less gives "[]".
    std::string text = "[";
    for (int i = 0; values && i < count; ++i) {
        if (i) text += ", ";
        // Decided at compile time, because std::to_string does not accept text. A null entry is
        // shown as "(null)".
        if constexpr (std::is_same_v<Value, const char*>) {
            text += Text(values[i]);
        } else {
            text += std::to_string(values[i]);
        }
    }
    return text + "]";
}

// --- Core functions -----------------------------------------------------------

int CoreVarType(void* object, const char* name) {
    std::lock_guard lock(W().mutex);
    RecordLocked("var_Type(" + NameLocked(object) + ", " + Text(name) + ")");
    // Zero means that the object has no such variable; one that exists is reported as a string
    // whatever type it was created with.
    return W().variables.count({object, Text(name)}) ? vlc_lib::kCoreVarString : 0;
}

int CoreVarCreate(void* object, const char* name, int type) {
    std::lock_guard lock(W().mutex);
    RecordLocked("var_Create(" + NameLocked(object) + ", " + Text(name) + ", " + std::to_string(type) + ")");
    // emplace leaves an existing value alone, so creating a variable twice does not empty it.
    W().variables.emplace(std::make_pair(object, Text(name)), std::string());
    return 0;
}

int CoreVarGet(void* object, const char* name, int, vlc_lib::CoreValue* value) {
    std::lock_guard lock(W().mutex);
    RecordLocked("var_GetChecked(" + NameLocked(object) + ", " + Text(name) + ")");
    const auto it = W().variables.find({object, Text(name)});
    // Value stays unwritten on failure, so the caller must check the result before using it.
    if (it == W().variables.end()) return -1;
    // A copy that the caller has to free.
    value->psz_string = Dup(it->second);
    return 0;
}

int CoreVarSet(void* object, const char* name, int, vlc_lib::CoreValue value) {
    std::lock_guard lock(W().mutex);
    RecordLocked("var_SetChecked(" + NameLocked(object) + ", " + Text(name) + ", " + Text(value.psz_string) + ")");
    // A scripted failure is still recorded but leaves the old value. On success the next line also
    // creates a variable that did not exist.
    if (W().script.core_set_result != 0) return W().script.core_set_result;
    W().variables[{object, Text(name)}] = Text(value.psz_string);
    return 0;
}

void** CoreHoldAll(vlc_player_t* player, size_t* count) {
    std::lock_guard lock(W().mutex);
    World& w = W();
    RecordLocked("vlc_player_vout_HoldAll(" + NameLocked(player) + ")");
    // Outputs are added as needed and kept until Reset, so repeated calls give the same addresses
    // and names. Lowering vout_count returns just the first ones.
    while (static_cast<int>(w.vouts.size()) < w.script.vout_count) {
        auto vout = std::make_unique<CoreObject>();
        vout->name = NewName(vout.get(), "vout");
        w.vouts.push_back(std::move(vout));
    }
    *count = static_cast<size_t>(w.script.vout_count);
    // One slot more than needed, so that zero outputs still give a block that is not null. The
    // caller frees the array.
    auto** array = static_cast<void**>(std::malloc(sizeof(void*) * (*count + 1)));
    for (size_t i = 0; i < *count; ++i) array[i] = w.vouts[i].get();
    return array;
}

// Outputs carry no count here; a test finds a missing release by comparing the recorded lines.
void CoreVoutRelease(void* vout) { Record("vout_Release(" + Name(vout) + ")"); }

char* CoreUriFixup(const char* uri) {
    std::lock_guard lock(W().mutex);
    RecordLocked("vlc_uri_fixup(" + Text(uri) + ")");
    // Null when the script has no corrected URI; otherwise a copy for the caller to free.
    return W().script.uri_fixup ? Dup(*W().script.uri_fixup) : nullptr;
}

constexpr vlc_lib::CoreFunctions kCoreFunctions{&CoreVarType,  &CoreVarCreate,   &CoreVarGet,  &CoreVarSet,
                                                &CoreHoldAll, &CoreVoutRelease, &CoreUriFixup};

}  // namespace

// Clears the script, the record and the counters, but not the live counts, the names or the
// players, since objects made earlier may still be in use. A fixture can so create its player and
// call this for an empty record. An object made afterwards may get the same name as one made
// before.
void Reset() {
    World& w = W();
    std::lock_guard lock(w.mutex);
    w.script = Script{};
    w.calls.clear();
    w.counters.clear();
    w.variables.clear();
    w.vouts.clear();
    w.clock = 0;
    w.last_output_cfg = libvlc_video_output_cfg_t{};
    // Players that still exist lose their video callbacks, so StartVideoOutput returns false for
    // them until new ones are set.
    VideoCallbacksOf().clear();
}

// Gives the live script without the lock, so change it while no other thread is making calls.
Script& script() { return W().script; }

std::vector<std::string> Calls() {
    std::lock_guard lock(W().mutex);
    return W().calls;
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> matching;
    for (std::string& call : Calls()) {
        // rfind with position 0 looks at the start only. Calls() returned a copy, so moving lines
        // out of it leaves the record whole.
        if (call.rfind(prefix, 0) == 0) matching.push_back(std::move(call));
    }
    return matching;
}

// Leaves the script and the counters, so names go on from where they were.
void ClearCalls() {
    std::lock_guard lock(W().mutex);
    W().calls.clear();
}

// Meant for finding leaks. Reset does not zero this count, so it includes media made before it.
int LiveMedia() {
    std::lock_guard lock(W().mutex);
    return W().live_media;
}

int LivePlayers() {
    std::lock_guard lock(W().mutex);
    return W().live_players;
}

int LiveInstances() {
    std::lock_guard lock(W().mutex);
    return W().live_instances;
}

// Counts slave arrays not yet released; an empty answer allocates none and is not counted.
int LiveSlaveLists() {
    std::lock_guard lock(W().mutex);
    return W().live_slave_lists;
}

// Counts tracks from lists and from libvlc_media_player_get_selected_track together, until they
// are released.
int LiveTracks() {
    std::lock_guard lock(W().mutex);
    return static_cast<int>(W().tracks.size());
}

// From here on the player has a state of its own and no longer follows the script's. No event is
// sent; fire one with FirePlayer if the code under test needs it.
void SetPlayerState(libvlc_media_player_t* player, libvlc_state_t state) {
    std::lock_guard lock(W().mutex);
    player->state = state;
}

// The clock stands still between calls, so time-dependent results can be predicted.
void SetClock(int64_t us) {
    std::lock_guard lock(W().mutex);
    W().clock = us;
}

// Waits for the work. A test can pass an empty function to make sure that reports queued earlier
// have been delivered.
void OnLibvlcThread(const std::function<void()>& work) { Thread().Run(work); }

namespace {

// Null when the player never had callbacks set. The pointer stays valid after the lock is dropped,
// until Reset.
VideoCallbacks* CallbacksLocked(const libvlc_media_player_t* player) {
    auto found = VideoCallbacksOf().find(player);
    return found == VideoCallbacksOf().end() ? nullptr : &found->second;
}

// The opaque value is the VideoCallbacks that StartVideoOutput passed along. It takes the lock,
// which is why the window callback must be called without it.
void ReportSize(void* report_opaque, unsigned width, unsigned height) {
    std::lock_guard lock(W().mutex);
    static_cast<VideoCallbacks*>(report_opaque)->reported_sizes.emplace_back(width, height);
}

}  // namespace

// Runs setup, then the window callback, then a first update, in that order. The result is that of
// the update: when it is refused this returns false, yet the output counts as started and can be
// updated again or stopped.
bool StartVideoOutput(libvlc_media_player_t* player, unsigned width, unsigned height) {
    bool started = false;
    VoutThread().Run([&] {
        VideoCallbacks* callbacks = nullptr;
        {
            std::lock_guard lock(W().mutex);
            callbacks = CallbacksLocked(player);
        }
        // The mutex is released before this point. Output state such as started is used on this
        // thread alone, and the callbacks may call back into the fake.
        if (callbacks == nullptr || callbacks->setup == nullptr) return;
        // Setup gets the address of a copy and may replace the value. Later callbacks receive the
        // replaced one, while the registered value stays ready for the next start.
        void* opaque = callbacks->opaque;
        libvlc_video_setup_device_cfg_t config{true};
        libvlc_video_setup_device_info_t info{};
        // A refused setup leaves started false, so no cleanup follows.
        if (!callbacks->setup(&opaque, &config, &info)) return;
        callbacks->output_opaque = opaque;
        callbacks->device_context = info.d3d11.device_context;
        callbacks->started = true;
        // The receiver may call ReportSize at once or keep it for later size changes; the other
        // three report functions are null.
        if (callbacks->window) callbacks->window(opaque, ReportSize, nullptr, nullptr, nullptr, callbacks);
        // Already on the output thread, so the Run inside it executes in place instead of waiting
        // for itself.
        started = UpdateVideoOutput(player, width, height);
    });
    return started;
}

bool UpdateVideoOutput(libvlc_media_player_t* player, unsigned width, unsigned height) {
    bool updated = false;
    VoutThread().Run([&] {
        VideoCallbacks* callbacks = nullptr;
        {
            std::lock_guard lock(W().mutex);
            callbacks = CallbacksLocked(player);
        }
        if (callbacks == nullptr || !callbacks->started || callbacks->update_output == nullptr) return;
        libvlc_video_render_cfg_t config{};
        config.width = width;
        config.height = height;
        config.bitdepth = 8;
        libvlc_video_output_cfg_t output{};
        // Called without the lock. The answer is stored below even when the update is refused, so
        // LastOutputConfig shows what the callback left there.
        updated = callbacks->update_output(callbacks->output_opaque, &config, &output);
        std::lock_guard lock(W().mutex);
        W().last_output_cfg = output;
    });
    return updated;
}

// Plays one picture through the callbacks: make current, select the plane, draw, compose, release,
// swap. The last two happen even when nothing was drawn, and the result tells whether something
// was.
bool RenderVideoPicture(libvlc_media_player_t* player, const VideoDraw& draw,
                        std::vector<libvlc_video_composition_region_t>* regions, int selects) {
    bool drawn = false;
    VoutThread().Run([&] {
        VideoCallbacks* callbacks = nullptr;
        {
            std::lock_guard lock(W().mutex);
            callbacks = CallbacksLocked(player);
        }
        if (callbacks == nullptr || !callbacks->started) return;
        void* opaque = callbacks->output_opaque;
        callbacks->make_current(opaque, true);
        void* target = nullptr;
        bool selected = true;
        for (int i = 0; i < selects; ++i) {
            void* view = nullptr;
            // The call stands left of &&, so it is made each time even after a failure. With two
            // selects of which the first fails, both are called and the picture is not drawn.
            selected = callbacks->select_plane(opaque, 0, &view) && selected;
            // The last view that is not null becomes the target.
            if (view != nullptr) target = view;
        }
        if (selected && target != nullptr) {
            if (draw) draw(callbacks->device_context, target);
            // Composition comes after the picture is drawn, so regions land on top of it, in the
            // order of the vector.
            if (regions != nullptr && callbacks->composition != nullptr) {
                for (libvlc_video_composition_region_t& region : *regions)
                    callbacks->composition(callbacks->composition_opaque, &region);
            }
            drawn = true;
        }
        callbacks->make_current(opaque, false);
        callbacks->swap(opaque);
    });
    return drawn;
}

// A second stop does nothing, since started is false by then. The callbacks stay registered, so
// the output can be started again.
void StopVideoOutput(libvlc_media_player_t* player) {
    VoutThread().Run([&] {
        VideoCallbacks* callbacks = nullptr;
        {
            std::lock_guard lock(W().mutex);
            callbacks = CallbacksLocked(player);
        }
        if (callbacks == nullptr || !callbacks->started) return;
        if (callbacks->cleanup) callbacks->cleanup(callbacks->output_opaque);
        callbacks->started = false;
    });
}

libvlc_video_output_cfg_t LastOutputConfig() {
    std::lock_guard lock(W().mutex);
    return W().last_output_cfg;
}

// Returns a copy of the sizes reported since the last Reset; starting the output again does not
// empty the list.
std::vector<std::pair<unsigned, unsigned>> ReportedVideoSizes(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    VideoCallbacks* callbacks = CallbacksLocked(player);
    return callbacks ? callbacks->reported_sizes : std::vector<std::pair<unsigned, unsigned>>{};
}

// Calls the player's callbacks on the libVLC thread and returns when they have finished, so a test
// can check their effect at once.
void FirePlayer(libvlc_media_player_t* player,
                const std::function<void(const libvlc_media_player_cbs&, void*)>& fire) {
    OnLibvlcThread([&] {
        const libvlc_media_player_cbs* cbs = nullptr;
        void* opaque = nullptr;
        {
            // Read when the work runs and not when it is queued. Releasing a player sets cbs to
            // null, so an event fired afterwards reaches nobody.
            std::lock_guard lock(W().mutex);
            cbs = player->cbs;
            opaque = player->cbs_opaque;
        }
        // The lock is gone here, because handlers may call player functions that take it.
        if (cbs) fire(*cbs, opaque);
    });
}

// Works like FirePlayer for the time callbacks, and does nothing before a watch is set or after it
// is removed.
void FireWatch(libvlc_media_player_t* player,
               const std::function<void(const libvlc_media_player_watch_time_cbs&, void*)>& fire) {
    OnLibvlcThread([&] {
        const libvlc_media_player_watch_time_cbs* cbs = nullptr;
        void* opaque = nullptr;
        {
            std::lock_guard lock(W().mutex);
            cbs = player->watch;
            opaque = player->watch_opaque;
        }
        if (cbs) fire(*cbs, opaque);
    });
}

// Passes the media on without adding a reference, so a handler that keeps it must retain it.
void ReportMedia(libvlc_media_player_t* player, libvlc_media_t* media) {
    FirePlayer(player, [&](const libvlc_media_player_cbs& cbs, void* opaque) {
        if (cbs.on_media_changed) cbs.on_media_changed(opaque, media);
    });
}

void FireLog(libvlc_instance_t* instance, int level, const char* module, const char* text) {
    OnLibvlcThread([&] {
        libvlc_log_cb cb = nullptr;
        void* data = nullptr;
        {
            std::lock_guard lock(W().mutex);
            cb = instance->log_cb;
            data = instance->log_data;
        }
        const libvlc_log_t ctx{module, "fake_vlc.cpp", 1};
        // The text goes through "%s", so a percent sign in it is not taken as a format.
        if (cb) CallLog(cb, data, level, &ctx, "%s", text);
    });
}

// Runs the callback on the calling thread, not the libVLC thread, so a test can play the part of
// the audio thread. False when no callback is set.
bool FireAudio(libvlc_media_player_t* player, const void* samples, uint64_t count, unsigned channels, unsigned rate,
               int format) {
    libvlc_audio_visualization_cb cb = nullptr;
    void* opaque = nullptr;
    {
        std::lock_guard lock(W().mutex);
        cb = player->audio_cb;
        opaque = player->audio_opaque;
    }
    if (!cb) return false;
    // Counted before the call, so another thread can see that a callback has begun even while it
    // is blocked.
    ++W().audio_calls_begun;
    cb(opaque, samples, count, channels, rate, format);
    return true;
}

int AudioCallsBegun() { return W().audio_calls_begun.load(); }

// Adds no reference and records nothing, unlike libvlc_media_player_get_media, so a test can look
// without changing what it checks.
libvlc_media_t* PlayerMedia(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    return player->media;
}

std::string MediaLocation(libvlc_media_t* media) {
    std::lock_guard lock(W().mutex);
    return media->location;
}

std::vector<std::string> MediaOptions(libvlc_media_t* media) {
    std::lock_guard lock(W().mutex);
    return media->options;
}

std::string NameOf(const void* object) { return Name(object); }

const vlc_lib::CoreFunctions& CoreFunctions() { return kCoreFunctions; }

// No value means that the variable does not exist, which differs from one that exists and is
// empty.
std::optional<std::string> CoreVariable(const void* object, const std::string& name) {
    std::lock_guard lock(W().mutex);
    const auto it = W().variables.find({object, name});
    if (it == W().variables.end()) return std::nullopt;
    return it->second;
}

// Creates the variable if needed and leaves no line in the record, so a test can prepare the state
// before the code under test runs.
void SetCoreVariable(const void* object, const std::string& name, const std::string& value) {
    std::lock_guard lock(W().mutex);
    W().variables[{object, name}] = value;
}

// Lists the outputs that vlc_player_vout_HoldAll has made so far; it makes none itself.
std::vector<void*> Vouts() {
    std::lock_guard lock(W().mutex);
    std::vector<void*> vouts;
    for (const auto& vout : W().vouts) vouts.push_back(vout.get());
    return vouts;
}

}  // namespace fake_vlc

// --- The libVLC calls ---------------------------------------------------------

using fake_vlc::Callback;
using fake_vlc::Dup;
using fake_vlc::Finish;
using fake_vlc::List;
using fake_vlc::RunProgress;
using fake_vlc::ScriptedOutput;
using fake_vlc::ScriptedResult;
using fake_vlc::Name;
using fake_vlc::NameLocked;
using fake_vlc::Number;
using fake_vlc::Record;
using fake_vlc::RecordLocked;
using fake_vlc::Text;
using fake_vlc::W;
using fake_vlc::VideoCallbacks;
using fake_vlc::VideoCallbacksOf;

extern "C" {

libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
    std::lock_guard lock(W().mutex);
    std::string call = "libvlc_new(";
    // Arguments are recorded in the order given, so a test can check the options as one line.
    for (int i = 0; i < argc; ++i) call += (i ? ", " : "") + Text(argv[i]);
    // The failed attempt is recorded too, with "-> null" in place of a name.
    if (W().script.new_fails) {
        RecordLocked(call + ") -> null");
        return nullptr;
    }
    auto* instance = new libvlc_instance_t;
    instance->name = fake_vlc::NewName(instance, "i");
    ++W().live_instances;
    RecordLocked(call + ") -> " + instance->name);
    return instance;
}

void libvlc_release(libvlc_instance_t* instance) {
    std::lock_guard lock(W().mutex);
    // Recorded before the count is lowered, because the name is gone once the instance is deleted.
    RecordLocked("libvlc_release(" + NameLocked(instance) + ")");
    if (--instance->refs > 0) return;
    W().names.erase(instance);
    --W().live_instances;
    delete instance;
}

libvlc_instance_t* libvlc_retain(libvlc_instance_t* instance) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_retain(" + NameLocked(instance) + ")");
    ++instance->refs;
    return instance;
}

void libvlc_set_app_id(libvlc_instance_t* instance, const char* id, const char* version, const char* icon) {
    Record("libvlc_set_app_id(" + Name(instance) + ", " + Text(id) + ", " + Text(version) + ", " + Text(icon) + ")");
}

void libvlc_set_user_agent(libvlc_instance_t* instance, const char* name, const char* http) {
    Record("libvlc_set_user_agent(" + Name(instance) + ", " + Text(name) + ", " + Text(http) + ")");
}

// One callback per instance: a new one replaces the old, and null makes FireLog do nothing.
void libvlc_log_set(libvlc_instance_t* instance, libvlc_log_cb cb, void* data) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_log_set(" + NameLocked(instance) + ")");
    instance->log_cb = cb;
    instance->log_data = data;
}

void libvlc_log_get_context(const libvlc_log_t* ctx, const char** module, const char** file, unsigned* line) {
    // Each result pointer may be null when the caller does not want it. Without a context the
    // texts are null and the line is 0.
    if (module) *module = ctx ? ctx->module : nullptr;
    if (file) *file = ctx ? ctx->file : nullptr;
    if (line) *line = ctx ? ctx->line : 0;
}

void libvlc_free(void* ptr) { std::free(ptr); }

const char* libvlc_errmsg(void) {
    // The calling thread's own error comes first. Its text stays valid until a later failure on
    // this thread replaces it.
    if (fake_vlc::t_has_error) return fake_vlc::t_error.c_str();
    std::lock_guard lock(W().mutex);
    return W().script.errmsg;
}

int64_t libvlc_clock(void) {
    std::lock_guard lock(W().mutex);
    return W().clock;
}

libvlc_media_t* libvlc_media_new_location(const char* mrl) {
    std::lock_guard lock(W().mutex);
    // Works for a location and a path alike; only is_path tells them apart afterwards.
    libvlc_media_t* media = fake_vlc::NewMediaLocked(Text(mrl), false);
    RecordLocked("libvlc_media_new_location(" + Text(mrl) + ") -> " + media->name);
    return media;
}

libvlc_media_t* libvlc_media_new_path(const char* path) {
    std::lock_guard lock(W().mutex);
    libvlc_media_t* media = fake_vlc::NewMediaLocked(Text(path), true);
    RecordLocked("libvlc_media_new_path(" + Text(path) + ") -> " + media->name);
    return media;
}

void libvlc_media_add_option(libvlc_media_t* media, const char* option) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_add_option(" + NameLocked(media) + ", " + Text(option) + ")");
    media->options.push_back(Text(option));
}

libvlc_media_t* libvlc_media_retain(libvlc_media_t* media) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_retain(" + NameLocked(media) + ")");
    ++media->refs;
    return media;
}

void libvlc_media_release(libvlc_media_t* media) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_release(" + NameLocked(media) + ")");
    fake_vlc::ReleaseMediaLocked(media);
}

char* libvlc_media_get_meta(libvlc_media_t* media, libvlc_meta_t meta) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_get_meta(" + NameLocked(media) + ", " + std::to_string(meta) + ")");
    const auto it = media->meta.find(meta);
    // Null when the field is absent; otherwise a copy that the caller frees with libvlc_free.
    return it == media->meta.end() ? nullptr : Dup(it->second);
}

// Builds new media on each call, so two calls for the same parent give different objects under
// different names.
libvlc_media_list_t* libvlc_media_subitems(libvlc_media_t* media) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_subitems(" + NameLocked(media) + ")");
    auto* list = new libvlc_media_list_t;
    // A list scripted for this location goes before the general one. Subitems are named after
    // their parent with "#sub", so a test can script deeper levels: the children of "x" are found
    // under "x#sub".
    const auto at = W().script.subitems_at.find(media->location);
    const std::vector<std::optional<fake_vlc::SubItem>>& items =
        at != W().script.subitems_at.end() ? at->second : W().script.subitems;
    for (const std::optional<fake_vlc::SubItem>& item : items) {
        if (!item) {
            list->items.push_back(nullptr);
            continue;
        }
        libvlc_media_t* sub = fake_vlc::NewMediaLocked(media->location + "#sub", false);
        if (!item->title.empty()) sub->meta[libvlc_meta_Title] = item->title;
        if (!item->artist.empty()) sub->meta[libvlc_meta_Artist] = item->artist;
        if (!item->album.empty()) sub->meta[libvlc_meta_Album] = item->album;
        // The reference from creation passes to the list, which gives it up in
        // libvlc_media_list_release.
        list->items.push_back(sub);
    }
    return list;
}

unsigned int libvlc_media_slaves_get(libvlc_media_t* media, libvlc_media_slave_t*** slaves) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_slaves_get(" + NameLocked(media) + ")");
    const std::vector<fake_vlc::Slave>& source = W().script.slaves;
    if (!slaves) return 0;
    *slaves = nullptr;
    // With no slaves the array stays null and nothing is allocated, so live_slave_lists does not
    // change.
    if (source.empty()) return 0;
    // The array, each entry and each URI are separate malloc blocks, because the release function
    // frees them one by one.
    auto** array = static_cast<libvlc_media_slave_t**>(std::malloc(sizeof(libvlc_media_slave_t*) * source.size()));
    for (size_t i = 0; i < source.size(); ++i) {
        auto* slave = static_cast<libvlc_media_slave_t*>(std::malloc(sizeof(libvlc_media_slave_t)));
        slave->psz_uri = Dup(source[i].uri);
        slave->i_type = source[i].type;
        slave->i_priority = source[i].priority;
        array[i] = slave;
    }
    *slaves = array;
    ++W().live_slave_lists;
    return static_cast<unsigned>(source.size());
}

// Null is accepted, matching the empty answer of libvlc_media_slaves_get. The count must be the
// one returned there, or entries are missed or read past the end.
void libvlc_media_slaves_release(libvlc_media_slave_t** slaves, unsigned int count) {
    if (!slaves) return;
    for (unsigned i = 0; i < count; ++i) {
        std::free(slaves[i]->psz_uri);
        std::free(slaves[i]);
    }
    std::free(slaves);
    std::lock_guard lock(W().mutex);
    --W().live_slave_lists;
}

// Locks nothing; the line lets a test check that the list is read between lock and unlock.
void libvlc_media_list_lock(libvlc_media_list_t*) { Record("libvlc_media_list_lock"); }

void libvlc_media_list_unlock(libvlc_media_list_t*) { Record("libvlc_media_list_unlock"); }

int libvlc_media_list_count(libvlc_media_list_t* list) { return static_cast<int>(list->items.size()); }

libvlc_media_t* libvlc_media_list_item_at_index(libvlc_media_list_t* list, int index) {
    std::lock_guard lock(W().mutex);
    if (index < 0 || static_cast<size_t>(index) >= list->items.size()) return nullptr;
    libvlc_media_t* item = list->items[static_cast<size_t>(index)];
    // The caller gets its own reference and must release it. A null item and an index out of range
    // both give null.
    if (item) ++item->refs;
    return item;
}

void libvlc_media_list_release(libvlc_media_list_t* list) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_list_release");
    // Gives up the list's references only; an item fetched by the caller lives on until that
    // reference is released.
    for (libvlc_media_t* item : list->items) fake_vlc::ReleaseMediaLocked(item);
    delete list;
}

libvlc_parser_t* libvlc_parser_new(libvlc_instance_t* instance, const struct libvlc_parser_cfg* cfg) {
    std::lock_guard lock(W().mutex);
    // The timeout appears in the record only, since nothing here ever times out.
    const std::string call = "libvlc_parser_new(" + NameLocked(instance) + ", timeout " + std::to_string(cfg->timeout);
    if (W().script.parser_new_fails) {
        RecordLocked(call + ") -> null");
        return nullptr;
    }
    auto* parser = new libvlc_parser_t;
    parser->name = fake_vlc::NewName(parser, "parser");
    RecordLocked(call + ") -> " + parser->name);
    return parser;
}

libvlc_parser_task_t* libvlc_parser_task_new_parse(libvlc_parser_t* parser, const libvlc_parser_request_t* request,
                                                   const struct libvlc_parser_cbs* cbs, void* opaque) {
    std::lock_guard lock(W().mutex);
    const std::string call = "libvlc_parser_task_new_parse(" + NameLocked(parser) + ", " +
                             NameLocked(request->media) + ", flags " + std::to_string(request->parse_flags);
    if (W().script.task_new_fails) {
        RecordLocked(call + ") -> null");
        return nullptr;
    }
    auto* task = new libvlc_parser_task_t;
    task->name = fake_vlc::NewName(task, "task");
    // Takes no reference, so the caller keeps the media alive while the task can report.
    task->media = request->media;
    task->cbs = cbs;
    task->opaque = opaque;
    parser->tasks.push_back(task);
    RecordLocked(call + ") -> " + task->name);
    return task;
}

// Returns before the report is delivered, or at the same time, because on_parsed runs on the
// libVLC thread. What the callback needs must be ready before this call.
int libvlc_parser_submit(libvlc_parser_t* parser, libvlc_parser_task_t* task) {
    std::optional<libvlc_parser_status_t> status;
    {
        std::lock_guard lock(W().mutex);
        RecordLocked("libvlc_parser_submit(" + NameLocked(parser) + ", " + NameLocked(task) + ")");
        // A scripted failure queues nothing, so no report follows the submit itself.
        if (W().script.submit_result != 0) return W().script.submit_result;
        status = W().script.parse_status;
    }
    // Without a status the task stays pending, which lets a test hold a parse open until the
    // parser is destroyed.
    if (status) {
        fake_vlc::Thread().Post([task, status] {
            // The task may have been reported by earlier work in the queue, for instance when it
            // was submitted twice.
            if (task->reported) return;
            task->reported = true;
            task->cbs->on_parsed(task->opaque, task, *status);
        });
    }
    return 0;
}

void libvlc_parser_destroy(libvlc_parser_t* parser) {
    // Records with a lock of its own, because the callbacks below must run with the mutex free.
    Record("libvlc_parser_destroy(" + Name(parser) + ")");
    // Pending tasks end as cancelled, after any report already queued.
    fake_vlc::OnLibvlcThread([parser] {
        for (libvlc_parser_task_t* task : parser->tasks) {
            if (task->reported) continue;
            task->reported = true;
            // The caller waits for this work, so no report for these tasks is still running or
            // queued when the parser is deleted.
            task->cbs->on_parsed(task->opaque, task, libvlc_parser_status_cancelled);
        }
    });
    std::lock_guard lock(W().mutex);
    W().names.erase(parser);
    // The tasks live on until their own release, but have no callbacks left to report to.
    for (libvlc_parser_task_t* task : parser->tasks) task->cbs = nullptr;
    delete parser;
}

// Frees the task alone; its media was never retained and stays with the caller.
void libvlc_parser_task_release(libvlc_parser_task_t* task) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_parser_task_release(" + NameLocked(task) + ")");
    W().names.erase(task);
    delete task;
}

libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t* instance, const struct libvlc_media_player_cbs* cbs,
                                               void* cbs_opaque) {
    std::lock_guard lock(W().mutex);
    if (W().script.player_new_fails) {
        RecordLocked("libvlc_media_player_new(" + NameLocked(instance) + ") -> null");
        return nullptr;
    }
    libvlc_media_player_t* player = nullptr;
    if (!W().free_players.empty()) {
        // Takes the player released last, so releasing one and making another gives the same
        // address. The assignment wipes what the old one left, such as its volume, rate and own
        // state.
        player = W().free_players.back();
        W().free_players.pop_back();
        *player = libvlc_media_player_t{};
    } else {
        player = new libvlc_media_player_t;
    }
    player->name = fake_vlc::NewName(player, "p");
    // The core object has its own name, so calls made on it can be told from calls on the player.
    player->core.name = fake_vlc::NewName(&player->core, "core");
    player->instance = instance;
    player->cbs = cbs;
    player->cbs_opaque = cbs_opaque;
    ++W().live_players;
    RecordLocked("libvlc_media_player_new(" + NameLocked(instance) + ") -> " + player->name);
    return player;
}

void libvlc_media_player_release(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_release(" + NameLocked(player) + ")");
    // Drops the reference taken by libvlc_media_player_set_media; media that the caller still
    // holds survives.
    fake_vlc::ReleaseMediaLocked(player->media);
    W().names.erase(player);
    W().names.erase(&player->core);
    --W().live_players;
    // The memory stays allocated, so an event fired for the old pointer reads these fields, finds
    // null and calls nothing.
    player->cbs = nullptr;
    player->audio_cb = nullptr;
    player->audio_opaque = nullptr;
    player->watch = nullptr;
    player->media = nullptr;
    W().free_players.push_back(player);
}

int libvlc_media_player_watch_time(libvlc_media_player_t* player, libvlc_time_t min_period_us,
                                   const struct libvlc_media_player_watch_time_cbs* cbs, void* opaque) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_watch_time(" + NameLocked(player) + ", " + std::to_string(min_period_us) + ")");
    // A failed watch leaves the previous one in place. The period is recorded but starts no timer;
    // ticks come from FireWatch.
    if (W().script.watch_time_result != 0) return W().script.watch_time_result;
    player->watch = cbs;
    player->watch_opaque = opaque;
    return 0;
}

void libvlc_media_player_unwatch_time(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_unwatch_time(" + NameLocked(player) + ")");
    player->watch = nullptr;
    player->watch_opaque = nullptr;
}

// Works out the time for a moment after the point was taken. With ts 10 s, rate 2, length 40 s and
// position 0.25, half a second later the drift is 1 s, so the time is 11 s and the position 0.25 +
// 1/40 = 0.275.
int libvlc_media_player_time_point_interpolate(const libvlc_media_player_time_point_t* point,
                                               libvlc_time_t system_now_us, libvlc_time_t* out_ts_us,
                                               double* out_pos) {
    if (!point || !out_ts_us || !out_pos) return -1;
    // The largest possible date means that there is no moment to count from, so the point comes
    // back unchanged; subtracting it would give a meaningless drift.
    if (point->system_date_us == std::numeric_limits<int64_t>::max()) {
        *out_ts_us = point->ts_us;
        *out_pos = point->position;
        return 0;
    }
    const double drift = static_cast<double>(system_now_us - point->system_date_us) * point->rate;
    libvlc_time_t ts = point->ts_us + static_cast<libvlc_time_t>(drift);
    // A moment before the point can give a negative time, which is held at 0. The upper limit
    // applies only when the length is known.
    if (ts < 0) ts = 0;
    if (point->length_us > 0 && ts > point->length_us) ts = point->length_us;
    double position = point->position;
    // With a length of 0 the position does not move, which also avoids dividing by zero.
    if (point->length_us > 0) position += drift / static_cast<double>(point->length_us);
    *out_ts_us = ts;
    *out_pos = position < 0.0 ? 0.0 : (position > 1.0 ? 1.0 : position);
    return 0;
}

void libvlc_media_player_set_media(libvlc_media_player_t* player, libvlc_media_t* media) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_set_media(" + NameLocked(player) + ", " + NameLocked(media) + ")");
    // The new media is retained before the old one is released. Setting the same media again could
    // otherwise delete it in between.
    if (media) ++media->refs;
    fake_vlc::ReleaseMediaLocked(player->media);
    player->media = media;
}

libvlc_media_t* libvlc_media_player_get_media(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_get_media(" + NameLocked(player) + ")");
    // The reference is for the caller, who must release it; null when no media is set.
    if (player->media) ++player->media->refs;
    return player->media;
}

int libvlc_media_player_play(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_play(" + NameLocked(player) + ")");
    // Changes no state and fires no event. A test that wants a playing player sets the state and
    // sends the events itself.
    return W().script.play_result;
}

// Changes whichever state StateLocked reads for this player, so the next question about it answers
// stopped. No event is sent.
int libvlc_media_player_stop_async(libvlc_media_player_t* player) {
    Record("libvlc_media_player_stop_async(" + Name(player) + ")");
    std::lock_guard lock(W().mutex);
    // The stop takes effect at once.
    if (player != nullptr && player->state)
        player->state = libvlc_Stopped;
    else
        W().script.state = libvlc_Stopped;
    return 0;
}

void libvlc_media_player_set_pause(libvlc_media_player_t* player, int do_pause) {
    Record("libvlc_media_player_set_pause(" + Name(player) + ", " + std::to_string(do_pause) + ")");
    std::lock_guard lock(W().mutex);
    // Has an effect only on a player with its own state; the script's state stays as the test set
    // it. Any value but 0 pauses.
    if (player != nullptr && player->state) player->state = do_pause ? libvlc_Paused : libvlc_Playing;
}

namespace {

libvlc_state_t StateLocked(const libvlc_media_player_t* player) {
    // The player's own state goes before the script's, for both functions that ask for it.
    return player != nullptr && player->state ? *player->state : W().script.state;
}

}  // namespace

bool libvlc_media_player_is_playing(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    return StateLocked(player) == libvlc_Playing;
}

libvlc_state_t libvlc_media_player_get_state(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    return StateLocked(player);
}

float libvlc_media_player_get_rate(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    return player->rate;
}

int libvlc_media_player_set_rate(libvlc_media_player_t* player, float rate) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_set_rate(" + NameLocked(player) + ", " + Number(rate) + ")");
    player->rate = rate;
    return 0;
}

libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t*) {
    std::lock_guard lock(W().mutex);
    // Comes from the script and is not moved by a seek, so a test sets it to simulate progress.
    return W().script.time_us;
}

libvlc_time_t libvlc_media_player_get_length(libvlc_media_player_t*) {
    std::lock_guard lock(W().mutex);
    return W().script.length_us;
}

// Records the seek and nothing more. "fast" or "precise" shows which kind was asked for.
int libvlc_media_player_set_time(libvlc_media_player_t* player, libvlc_time_t time, bool fast) {
    Record("libvlc_media_player_set_time(" + Name(player) + ", " + std::to_string(time) + ", " +
           (fast ? "fast" : "precise") + ")");
    return 0;
}

double libvlc_media_player_get_position(libvlc_media_player_t*) {
    std::lock_guard lock(W().mutex);
    return W().script.position;
}

int libvlc_media_player_set_position(libvlc_media_player_t* player, double position, bool fast) {
    Record("libvlc_media_player_set_position(" + Name(player) + ", " + Number(position) + ", " +
           (fast ? "fast" : "precise") + ")");
    return 0;
}

bool libvlc_media_player_is_seekable(libvlc_media_player_t*) {
    std::lock_guard lock(W().mutex);
    return W().script.seekable;
}

int libvlc_media_player_set_abloop_time(libvlc_media_player_t* player, libvlc_time_t a, libvlc_time_t b) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_set_abloop_time(" + NameLocked(player) + ", " + std::to_string(a) + ", " +
                 std::to_string(b) + ")");
    // The loop is not played; the test sees the two bounds in the record and chooses the result.
    return W().script.abloop_result;
}

int libvlc_media_player_reset_abloop(libvlc_media_player_t* player) {
    Record("libvlc_media_player_reset_abloop(" + Name(player) + ")");
    return 0;
}

void libvlc_media_player_next_frame(libvlc_media_player_t* player) {
    Record("libvlc_media_player_next_frame(" + Name(player) + ")");
}

void libvlc_media_player_set_hwnd(libvlc_media_player_t* player, void*) {
    Record("libvlc_media_player_set_hwnd(" + Name(player) + ")");
}

// Gives back the last value set, or 100 for a new player. Like the other plain getters here it
// leaves no record, so polling does not fill it.
int libvlc_audio_get_volume(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    return player->volume;
}

int libvlc_audio_set_volume(libvlc_media_player_t* player, int volume) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_audio_set_volume(" + NameLocked(player) + ", " + std::to_string(volume) + ")");
    player->volume = volume;
    return 0;
}

void libvlc_audio_set_mute(libvlc_media_player_t* player, int status) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_audio_set_mute(" + NameLocked(player) + ", " + std::to_string(status) + ")");
    // Kept in the script, so the mute state is shared by all players, and a test can set it
    // directly.
    W().script.mute = status;
}

// Recorded only: the scripted mute value does not flip, so a test that needs the change makes it
// itself.
void libvlc_audio_toggle_mute(libvlc_media_player_t* player) {
    Record("libvlc_audio_toggle_mute(" + Name(player) + ")");
}

int libvlc_audio_get_mute(libvlc_media_player_t*) {
    std::lock_guard lock(W().mutex);
    return W().script.mute;
}

int64_t libvlc_audio_get_delay(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    return player->audio_delay;
}

int libvlc_audio_set_delay(libvlc_media_player_t* player, int64_t delay_us) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_audio_set_delay(" + NameLocked(player) + ", " + std::to_string(delay_us) + ")");
    // Stored per player in microseconds, for libvlc_audio_get_delay to return.
    player->audio_delay = delay_us;
    return 0;
}

int libvlc_audio_set_mixmode(libvlc_media_player_t* player, libvlc_audio_output_mixmode_t mode) {
    Record("libvlc_audio_set_mixmode(" + Name(player) + ", " + std::to_string(mode) + ")");
    return 0;
}

void libvlc_video_set_aspect_ratio(libvlc_media_player_t* player, const char* aspect) {
    Record("libvlc_video_set_aspect_ratio(" + Name(player) + ", " + Text(aspect) + ")");
}

void libvlc_video_set_adjust_int(libvlc_media_player_t* player, unsigned option, int value) {
    Record("libvlc_video_set_adjust_int(" + Name(player) + ", " + std::to_string(option) + ", " +
           std::to_string(value) + ")");
}

void libvlc_video_set_adjust_float(libvlc_media_player_t* player, unsigned option, float value) {
    Record("libvlc_video_set_adjust_float(" + Name(player) + ", " + std::to_string(option) + ", " + Number(value) +
           ")");
}

int libvlc_video_get_size(libvlc_media_player_t*, unsigned num, unsigned* px, unsigned* py) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_video_get_size(" + std::to_string(num) + ")");
    // A failure leaves both sizes unwritten, so the caller must check the result first.
    if (W().script.video_size_result != 0) return W().script.video_size_result;
    *px = W().script.video_width;
    *py = W().script.video_height;
    return 0;
}

void libvlc_video_set_key_input(libvlc_media_player_t* player, unsigned on) {
    Record("libvlc_video_set_key_input(" + Name(player) + ", " + std::to_string(on) + ")");
}

void libvlc_video_set_mouse_input(libvlc_media_player_t* player, unsigned on) {
    Record("libvlc_video_set_mouse_input(" + Name(player) + ", " + std::to_string(on) + ")");
}

bool libvlc_video_set_output_callbacks(libvlc_media_player_t* player, libvlc_video_engine_t engine,
                                       libvlc_video_output_setup_cb setup, libvlc_video_output_cleanup_cb cleanup,
                                       libvlc_video_output_set_window_cb window,
                                       libvlc_video_update_output_cb update_output, libvlc_video_swap_cb swap,
                                       libvlc_video_makeCurrent_cb make_current,
                                       libvlc_video_getProcAddress_cb get_proc_address,
                                       libvlc_video_frameMetadata_cb metadata,
                                       libvlc_video_output_select_plane_cb select_plane, void* opaque) {
    // The engine, and whether the two callbacks without a use here were given, are noted in the
    // record only.
    Record("libvlc_video_set_output_callbacks(" + Name(player) + ", engine " + std::to_string(engine) +
           (get_proc_address ? ", get_proc_address" : "") + (metadata ? ", metadata" : "") + ")");
    std::lock_guard lock(W().mutex);
    // Finds or creates the entry, so this call and the composition one can come in either order.
    // Replacing the callbacks leaves the composition callback and the running output's state as
    // they were.
    VideoCallbacks& callbacks = VideoCallbacksOf()[player];
    callbacks.setup = setup;
    callbacks.cleanup = cleanup;
    callbacks.window = window;
    callbacks.update_output = update_output;
    callbacks.swap = swap;
    callbacks.make_current = make_current;
    callbacks.select_plane = select_plane;
    callbacks.opaque = opaque;
    return true;
}

libvlc_media_tracklist_t* libvlc_media_player_get_tracklist(libvlc_media_player_t* player, libvlc_track_type_t type,
                                                            bool selected) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_get_tracklist(" + NameLocked(player) + ", " + std::to_string(type) + ")");
    auto* list = new libvlc_media_tracklist_t;
    for (const fake_vlc::Track& track : W().script.tracks) {
        // With selected set, only the selected tracks of the type are listed; otherwise every
        // track of the type is.
        if (track.type != type || (selected && !track.selected)) continue;
        list->tracks.push_back(fake_vlc::NewTrackLocked(track));
        // A null entry still takes a place: the count includes it, but libvlc_media_tracklist_at
        // gives null there, so callers must check each track.
        list->null_entries.push_back(track.null_entry);
    }
    return list;
}

size_t libvlc_media_tracklist_count(const libvlc_media_tracklist_t* list) { return list->tracks.size(); }

libvlc_media_track_t* libvlc_media_tracklist_at(libvlc_media_tracklist_t* list, size_t index) {
    if (index >= list->tracks.size() || list->null_entries[index]) return nullptr;
    return list->tracks[index];
}

// Frees the tracks along with the list, so a pointer from libvlc_media_tracklist_at ends here.
void libvlc_media_tracklist_delete(libvlc_media_tracklist_t* list) {
    std::lock_guard lock(W().mutex);
    for (libvlc_media_track_t* track : list->tracks) W().tracks.erase(track);
    delete list;
}

libvlc_media_track_t* libvlc_media_player_get_selected_track(libvlc_media_player_t* player, libvlc_track_type_t type) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_get_selected_track(" + NameLocked(player) + ", " + std::to_string(type) + ")");
    for (const fake_vlc::Track& track : W().script.tracks) {
        // The first selected track of the type, as a new copy that the caller releases with
        // libvlc_media_track_release.
        if (track.type == type && track.selected) return fake_vlc::NewTrackLocked(track);
    }
    return nullptr;
}

void libvlc_media_track_release(libvlc_media_track_t* track) {
    std::lock_guard lock(W().mutex);
    // Erasing an address that is not in the map does nothing, so null has no effect.
    W().tracks.erase(track);
}

// Recorded only; the selected flags in the script do not change. The name follows the id in
// brackets when there is one, so that tracks with equal or null ids can be told apart.
void libvlc_media_player_select_track(libvlc_media_player_t* player, const libvlc_media_track_t* track) {
    std::lock_guard lock(W().mutex);
    std::string call = "libvlc_media_player_select_track(" + NameLocked(player) + ", " + Text(track ? track->psz_id : nullptr);
    if (track && track->psz_name && *track->psz_name) call += std::string(" [") + track->psz_name + "]";
    RecordLocked(call + ")");
}

void libvlc_media_player_unselect_track_type(libvlc_media_player_t* player, libvlc_track_type_t type) {
    Record("libvlc_media_player_unselect_track_type(" + Name(player) + ", " + std::to_string(type) + ")");
}

int libvlc_media_player_add_slave(libvlc_media_player_t* player, libvlc_media_slave_type_t type, const char* uri,
                                  bool select) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_media_player_add_slave(" + NameLocked(player) + ", " + std::to_string(type) + ", " + Text(uri) +
                 ", " + (select ? "select" : "keep") + ")");
    if (W().script.add_slave_result != 0) return W().script.add_slave_result;
    // The new slave joins the script, so a later libvlc_media_slaves_get lists it after those
    // already there. A failed call adds nothing.
    W().script.slaves.push_back({Text(uri), type, 0});
    return 0;
}

int64_t libvlc_video_get_spu_delay(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    return player->spu_delay;
}

int libvlc_video_set_spu_delay(libvlc_media_player_t* player, int64_t delay_us) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_video_set_spu_delay(" + NameLocked(player) + ", " + std::to_string(delay_us) + ")");
    // Kept apart from the audio delay, so setting one does not move the other.
    player->spu_delay = delay_us;
    return 0;
}

void libvlc_video_set_spu_text_scale(libvlc_media_player_t* player, float scale) {
    Record("libvlc_video_set_spu_text_scale(" + Name(player) + ", " + Number(scale) + ")");
}

int libvlc_audio_output_set(libvlc_media_player_t* player, const char* module) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_audio_output_set(" + NameLocked(player) + ", " + Text(module) + ")");
    return W().script.audio_output_set_result;
}

int libvlc_audio_output_device_set(libvlc_media_player_t* player, const char* device_id) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_audio_output_device_set(" + NameLocked(player) + ", " + Text(device_id) + ")");
    // Success does not change current_device; the test sets what libvlc_audio_output_device_get
    // answers.
    return W().script.device_set_result;
}

char* libvlc_audio_output_device_get(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_audio_output_device_get(" + NameLocked(player) + ")");
    // Null stands for no known device; otherwise a copy that the caller frees.
    return W().script.current_device ? Dup(*W().script.current_device) : nullptr;
}

vlc_player_t* libvlc_devurorov_get_player_object(libvlc_media_player_t* player) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_devurorov_get_player_object(" + NameLocked(player) + ")");
    // Null lets a test run the path without a core player. Otherwise the pointer leads into the
    // player and must not be freed or used after its release.
    return W().script.has_core_player ? &player->core : nullptr;
}

int libvlc_video_set_composition_callback(libvlc_media_player_t* player, libvlc_video_composition_cb cb,
                                          void* opaque) {
    Record("libvlc_video_set_composition_callback(" + Name(player) + (cb ? ", cb" : ", null") + ")");
    std::lock_guard lock(W().mutex);
    VideoCallbacks& callbacks = VideoCallbacksOf()[player];
    // Null turns composition off: RenderVideoPicture then skips the regions but still draws the
    // picture.
    callbacks.composition = cb;
    callbacks.composition_opaque = opaque;
    return 0;
}

int libvlc_video_set_subtitle_region_callback(libvlc_media_player_t* player, libvlc_video_subtitle_region_cb cb,
                                              void*) {
    Record("libvlc_video_set_subtitle_region_callback(" + Name(player) + (cb ? ", cb" : ", null") + ")");
    return 0;
}

int libvlc_audio_visualization_set_callback(libvlc_media_player_t* player, libvlc_audio_visualization_cb cb,
                                            void* opaque) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_audio_visualization_set_callback(" + NameLocked(player) + (cb ? ", cb" : ", null") + ")");
    // A scripted failure applies only when a callback is set. Removing one always works, so
    // cleaning up is possible in a test of the failure.
    if (cb && W().script.visualization_result != 0) return W().script.visualization_result;
    player->audio_cb = cb;
    // Removed together with the callback, so no pointer to the old receiver is kept.
    player->audio_opaque = cb ? opaque : nullptr;
    return 0;
}

void libvlc_video_set_spu_text_color(libvlc_media_player_t* player, uint32_t rgb) {
    char buffer[16];
    // At least six upper-case digits with leading zeros: 255 is recorded as 0000FF.
    std::snprintf(buffer, sizeof buffer, "%06X", static_cast<unsigned>(rgb));
    Record("libvlc_video_set_spu_text_color(" + Name(player) + ", " + buffer + ")");
}

int libvlc_devurorov_analyze_audio_level(const char* path, unsigned a, unsigned b, unsigned c, float out[2],
                                         libvlc_devurorov_progress_cb progress, void* opaque) {
    Record("libvlc_devurorov_analyze_audio_level(" + Text(path) + ", " + std::to_string(a) + ", " + std::to_string(b) +
           ", " + std::to_string(c) + ", " + Callback(progress, "progress") + ")");
    // Progress runs first and with the lock free, as in the operations below, so a callback sees
    // no results yet and may call the fake.
    RunProgress(progress, nullptr, opaque, false);
    {
        std::lock_guard lock(W().mutex);
        // The levels are written even when the scripted result is a failure.
        out[0] = W().script.extension.levels[0];
        out[1] = W().script.extension.levels[1];
    }
    return Finish(ScriptedResult());
}

int libvlc_devurorov_get_audio_info(const char* path, int track, int64_t* duration_us, int32_t* second,
                                    int32_t* channels) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_devurorov_get_audio_info(" + Text(path) + ", " + std::to_string(track) + ")");
    const fake_vlc::Extension& e = W().script.extension;
    *duration_us = e.duration_us;
    *second = e.second_count;
    *channels = e.channels;
    // Clears the error and returns the result without Finish, so after a -1 here libvlc_errmsg
    // gives the script's general text.
    fake_vlc::t_has_error = false;
    return e.result;
}

int libvlc_devurorov_analyze_audio_profile_segment(const char* path, int track, int64_t from_us, int64_t to_us,
                                                   int64_t step_us, libvlc_devurorov_profile_point_t* points,
                                                   int32_t capacity, int32_t* count,
                                                   libvlc_devurorov_progress_cb progress, void* opaque) {
    Record("libvlc_devurorov_analyze_audio_profile_segment(" + Text(path) + ", " + std::to_string(track) + ", " +
           std::to_string(from_us) + ", " + std::to_string(to_us) + ", " + std::to_string(step_us) + ", capacity " +
           std::to_string(capacity) + ", " + Callback(progress, "progress") + ")");
    RunProgress(progress, nullptr, opaque, false);
    {
        std::lock_guard lock(W().mutex);
        const fake_vlc::Extension& e = W().script.extension;
        std::vector<libvlc_devurorov_profile_point_t> profile;
        for (const libvlc_devurorov_profile_point_t& point : e.profile) {
            // The range includes its start but not its end, so neighbouring segments return a
            // point on their border once. For points at 0, 10 and 20, the range from 10 to 20
            // gives just the one at 10. Without profile_by_range the points are not filtered.
            if (!e.profile_by_range || (point.time_us >= from_us && point.time_us < to_us)) profile.push_back(point);
        }
        // Never writes more than the caller has room for; a negative capacity counts as 0. The
        // reported count can be scripted to differ from the number written.
        const size_t written = std::min(profile.size(), static_cast<size_t>(capacity < 0 ? 0 : capacity));
        for (size_t i = 0; i < written; ++i) points[i] = profile[i];
        *count = e.profile_count ? *e.profile_count : static_cast<int32_t>(written);
    }
    return Finish(ScriptedResult());
}

int libvlc_devurorov_mix_ai_audio(const char* source, const char* narration, const char* output, int track,
                                  unsigned channels, const char* language, libvlc_devurorov_progress_cb progress,
                                  void* opaque, float voice_gain, float film_gain, float film_level_db, float fourth) {
    Record("libvlc_devurorov_mix_ai_audio(" + Text(source) + ", " + Text(narration) + ", " + Text(output) + ", " +
           std::to_string(track) + ", " + std::to_string(channels) + ", " + Text(language) + ", " +
           Callback(progress, "progress") + ", " + Number(voice_gain) + ", " +
           Number(film_gain) + ", " + Number(film_level_db) + ", " + Number(fourth) + ")");
    RunProgress(progress, nullptr, opaque, false);
    // ScriptedOutput picks the result and writes the file, and Finish then sets the error text for
    // a -1, also when it was scripted for this output alone.
    return Finish(ScriptedOutput(output, &fake_vlc::Extension::output_bytes));
}

int libvlc_devurorov_mix_ai_audio_segment(const char* source, const char* narration, const char* part_output,
                                          int track, unsigned channels, const char* language, int64_t start_frame,
                                          int64_t frame_count, float voice_gain, float film_gain,
                                          float film_level_db, float fourth, int64_t lead_in_frames,
                                          libvlc_devurorov_progress_cb progress, void* opaque) {
    Record("libvlc_devurorov_mix_ai_audio_segment(" + Text(source) + ", " + Text(narration) + ", " +
           Text(part_output) + ", " + std::to_string(track) + ", " + std::to_string(channels) + ", " +
           Text(language) + ", " + std::to_string(start_frame) + ", " + std::to_string(frame_count) + ", " +
           Number(voice_gain) + ", " + Number(film_gain) + ", " + Number(film_level_db) + ", " + Number(fourth) +
           ", " + std::to_string(lead_in_frames) + ", " + Callback(progress, "progress") +
           ")");
    RunProgress(progress, nullptr, opaque, false);
    // The result can depend on the end of the part's path, so a test can let one segment fail
    // while the others succeed.
    return Finish(ScriptedOutput(part_output, &fake_vlc::Extension::output_bytes));
}

int libvlc_devurorov_concat_ai_audio_chunk_files(const char* const* part_paths, const int64_t* skip_frames,
                                                 const int64_t* keep_frames, int count, const char* output,
                                                 const char* language) {
    Record("libvlc_devurorov_concat_ai_audio_chunk_files(" + List(part_paths, count) + ", " +
           List(skip_frames, count) + ", " + List(keep_frames, count) + ", " + std::to_string(count) + ", " +
           Text(output) + ", " + Text(language) + ")");
    // The part files are not opened: the output gets the scripted bytes, and what was to be joined
    // shows only in the record.
    return Finish(ScriptedOutput(output, &fake_vlc::Extension::output_bytes));
}

int libvlc_devurorov_extract_audio_track(const char* film, unsigned track, const char* output,
                                         int64_t* stream_value, libvlc_devurorov_progress_cb progress,
                                         libvlc_devurorov_cancel_cb cancel, void* opaque) {
    Record("libvlc_devurorov_extract_audio_track(" + Text(film) + ", " + std::to_string(track) + ", " + Text(output) +
           ", " + Callback(progress, "progress") + ", " +
           Callback(cancel, "cancel") + ")");
    // A cancel ends with -2 before the result is looked up: no file is written and stream_value
    // keeps what the caller had.
    if (RunProgress(progress, cancel, opaque, true)) return Finish(-2);
    {
        std::lock_guard lock(W().mutex);
        // The value may be skipped by passing null. A test can compare it with what is later given
        // to libvlc_devurorov_mux_audio_track.
        if (stream_value) *stream_value = W().script.extension.stream_value;
    }
    return Finish(ScriptedOutput(output, &fake_vlc::Extension::output_bytes));
}

int libvlc_devurorov_mux_audio_track(const char* film, const char* audio_track, const char* output,
                                     int64_t stream_value, const char* title, const char* language,
                                     libvlc_devurorov_progress_cb progress, libvlc_devurorov_cancel_cb cancel,
                                     void* opaque) {
    // The language stands in quotes when given, so an empty one shows as "" and a missing one as
    // (null).
    Record("libvlc_devurorov_mux_audio_track(" + Text(film) + ", " + Text(audio_track) + ", " + Text(output) + ", " +
           std::to_string(stream_value) + ", " + Text(title) + ", " + (language ? "\"" + std::string(language) + "\"" : "(null)") +
           ", " + Callback(progress, "progress") + ", " +
           Callback(cancel, "cancel") + ")");
    // As in the extraction, the cancel callback is asked before each scripted step, so a script
    // without steps cannot be cancelled.
    if (RunProgress(progress, cancel, opaque, true)) return Finish(-2);
    return Finish(ScriptedOutput(output, &fake_vlc::Extension::output_bytes));
}

int libvlc_devurorov_get_subtitle_stream_index(const char* path, int track, int32_t* index) {
    std::lock_guard lock(W().mutex);
    RecordLocked("libvlc_devurorov_get_subtitle_stream_index(" + Text(path) + ", " + std::to_string(track) + ")");
    *index = W().script.extension.subtitle_index;
    // Clears the error like libvlc_devurorov_get_audio_info, so a failure here leaves no text of
    // its own.
    fake_vlc::t_has_error = false;
    return W().script.extension.result;
}

int libvlc_devurorov_extract_subtitle(const char* input, int track, const char* srt_output, int32_t* out) {
    {
        std::lock_guard lock(W().mutex);
        // Reads out before it is overwritten below, so the record shows the value the caller
        // passed in. It must therefore be set before the call.
        RecordLocked("libvlc_devurorov_extract_subtitle(" + Text(input) + ", " + std::to_string(track) + ", " +
                     Text(srt_output) + ", " + std::to_string(*out) + ")");
        *out = W().script.extension.subtitle_out;
    }
    fake_vlc::t_has_error = false;
    // Called after the block has released the mutex, because ScriptedOutput takes it again. It
    // writes subtitle_text instead of the audio bytes.
    return ScriptedOutput(srt_output, &fake_vlc::Extension::subtitle_text);
}

}  // extern "C"
