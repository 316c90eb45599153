// Instance, logging, memory, clock, media, media lists, parser and the
// build's extension calls.

#include "standins/vlc/dll/common.h"
#include "standins/vlc/dll/paths.h"
#include "standins/vlc/wire/ops.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace vlc_standin;
using namespace vlc_standin::dll;

namespace vlc_standin::dll {
namespace {

// Kept per thread, so a failure is seen only by the thread whose call failed.
thread_local std::string t_error;
// Handle of the instance created last, or 0. Calls that take no instance, such as reading a
// media's meta, work in this one.
std::atomic<uint32_t> g_last_instance{0};

std::mutex g_instances_mutex;
std::map<uint32_t, libvlc_instance_t*> g_instances;

// Wine's own lookup of the Linux path of a Windows path.
std::optional<std::string> WineUnixPath(const std::string& windows_path) {
    using Lookup = char* (*)(const wchar_t*);
    // Looked up once. The function exists only in Wine's kernel32, so elsewhere the pointer is
    // null and no lookup is done.
    static Lookup lookup = reinterpret_cast<Lookup>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!lookup) return std::nullopt;
    int n = MultiByteToWideChar(CP_UTF8, 0, windows_path.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, windows_path.c_str(), -1, wide.data(), n);
    char* unix_path = lookup(wide.c_str());
    if (!unix_path) return std::nullopt;
    std::string out(unix_path);
    // Wine allocates the returned path on the process heap, so it must go back there and not to
    // free().
    HeapFree(GetProcessHeap(), 0, unix_path);
    return out;
}

}  // namespace

// Wraps the link's call so that a missing answer also leaves a reason for libvlc_errmsg on the
// calling thread.
std::optional<std::vector<uint8_t>> Call(uint16_t op, const wire::Writer& w) {
    auto reply = HelperLink::Get().Call(op, w);
    if (!reply) SetError("the libVLC helper did not answer");
    return reply;
}

int32_t CallI32(uint16_t op, const wire::Writer& w, int32_t failure) {
    auto reply = Call(op, w);
    if (!reply) return failure;
    wire::Reader r(*reply);
    int32_t v = r.I32();
    // A reply too short for the value counts as a failure, just like no reply.
    return r.ok() ? v : failure;
}

int64_t CallI64(uint16_t op, const wire::Writer& w, int64_t failure) {
    auto reply = Call(op, w);
    if (!reply) return failure;
    wire::Reader r(*reply);
    int64_t v = r.I64();
    return r.ok() ? v : failure;
}

bool CallBool(uint16_t op, const wire::Writer& w) {
    auto reply = Call(op, w);
    return reply && wire::Reader(*reply).Bool();
}

// Sends without waiting; whether it could be sent is not reported, and no error text is set.
void Post(uint16_t op, const wire::Writer& w) { HelperLink::Get().Post(op, w); }

void SetError(const std::string& text) { t_error = text; }

// Allocated with malloc because the caller gives it back through libvlc_free, which calls free.
// Null when memory runs out.
char* Duplicate(const std::string& s) {
    auto* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

std::string HelperPath(const std::string& path) { return ToHelperPath(path, WineUnixPath); }
std::string HelperUri(const std::string& uri) { return ToHelperUri(uri, WineUnixPath); }

uint32_t AnyInstance() { return g_last_instance.load(); }

int64_t ClockUs() {
    // The counter's frequency is fixed while the system runs, so it is read once.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The product is taken in floating point because a 64-bit integer would overflow: at 10 MHz
    // the limit is reached after about 9.2e12 ticks, some 10.7 days of uptime.
    return static_cast<int64_t>(static_cast<long double>(now.QuadPart) * 1000000.0L / frequency);
}

// Gives the helper's handle of a media, creating it there on first need. Until then the media
// exists only on this side. Returns 0 without a media, when the helper does not answer, or when
// there is neither a handle nor an instance to create one in.
uint32_t RemoteMedia(libvlc_media_t* media, uint32_t instance) {
    if (!media) return 0;
    // Held across the request, so two threads asking at once do not create the media twice.
    std::lock_guard lock(media->mutex);
    if (media->remote || !instance) return media->remote;
    wire::Writer w;
    w.U32(instance);
    uint16_t op;
    if (media->is_path) {
        op = wire::kMediaNewPath;
        w.Str(HelperPath(media->location));
    } else {
        op = wire::kMediaNewLocation;
        w.Str(HelperUri(media->location));
    }
    auto reply = Call(op, w);
    if (!reply) return 0;
    media->remote = wire::Reader(*reply).U32();
    // Options added before the helper knew the media are sent now, in the order they were added;
    // later ones are sent by libvlc_media_add_option.
    for (const auto& option : media->options) {
        wire::Writer o;
        o.U32(media->remote).Str(option);
        Post(wire::kMediaAddOption, o);
    }
    return media->remote;
}

// Wraps a media the helper already has. With the handle set, RemoteMedia does not create another,
// and the last release gives the handle back to the helper.
libvlc_media_t* MediaFromRemote(uint32_t remote, const std::string& helper_mrl) {
    auto* m = new libvlc_media_t;
    m->location = FromHelperUri(helper_mrl);
    m->remote = remote;
    return m;
}

}  // namespace vlc_standin::dll

extern "C" {

// --- Instance -----------------------------------------------------------------

libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
    // Must come before any request, since calls fail while the link has no peer. Each later
    // failure has to undo it with Release.
    if (!HelperLink::Get().Acquire()) {
        SetError("the libVLC helper could not be started");
        return nullptr;
    }
    wire::Writer w;
    w.U32(static_cast<uint32_t>(argc > 0 ? argc : 0));
    // A null argument is sent as an empty string, so the number of strings matches the count sent
    // before them.
    for (int i = 0; i < argc; ++i) w.Str(argv && argv[i] ? argv[i] : "");
    auto reply = Call(wire::kInstanceNew, w);
    uint32_t handle = reply ? wire::Reader(*reply).U32() : 0;
    if (!handle) {
        HelperLink::Get().Release();
        return nullptr;
    }
    auto* instance = new libvlc_instance_t;
    instance->handle = handle;
    g_last_instance.store(handle);
    {
        std::lock_guard lock(g_instances_mutex);
        g_instances[handle] = instance;
    }
    // The sink runs on the connection's reader thread, so it only decodes the line and queues it;
    // the player's callback runs from the queue.
    HelperLink::Get().Subscribe(handle, [instance](uint16_t op, wire::Reader& r) {
        if (op != wire::kEventLog) return;
        // Skips the instance handle, which Route has already used to find this sink.
        r.U32();
        int level = r.I32();
        // Shared with the queued work, because the payload and this scope are gone by the time the
        // line is delivered.
        auto record = std::make_shared<libvlc_log_t>();
        record->module = r.OptStr().value_or("");
        record->file = r.OptStr().value_or("");
        record->line = r.U32();
        // The helper names its files by their Linux paths; the player knows them
        // by their Windows ones.
        auto text = std::make_shared<std::string>(WindowsPathsInText(r.Str()));
        instance->log_queue.Push([instance, level, record, text] {
            libvlc_log_cb cb;
            void* data;
            {
                // The callback is read at delivery and not when the line was queued, so a change
                // made in between takes effect. It is copied out so that the mutex is not held
                // while the player's code runs.
                std::lock_guard lock(instance->log_mutex);
                cb = instance->log_cb;
                data = instance->log_data;
            }
            if (!cb) return;
            // The callback wants a va_list: pass the line through "%s".
            struct Forward {
                // A va_list can only be made inside a function with variable arguments, hence this
                // small forwarder.
                static void Call(libvlc_log_cb cb, void* data, int level, const libvlc_log_t* ctx, const char* fmt,
                                 ...) {
                    va_list args;
                    va_start(args, fmt);
                    cb(data, level, ctx, fmt, args);
                    va_end(args);
                }
            };
            // The text goes in as an argument, so percent signs in it are not taken as formats.
            // The record and the text live only until the callback returns.
            Forward::Call(cb, data, level, record.get(), "%s", text->c_str());
        });
    });
    return instance;
}

libvlc_instance_t* libvlc_retain(libvlc_instance_t* instance) {
    if (instance) instance->refs.fetch_add(1);
    return instance;
}

void libvlc_release(libvlc_instance_t* instance) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (!instance || instance->refs.fetch_sub(1) != 1) return;
    // The order matters: first no new lines arrive, then the queue that uses the instance stops,
    // then the helper releases its side, and only then is the object deleted.
    HelperLink::Get().Unsubscribe(instance->handle);
    {
        std::lock_guard lock(g_instances_mutex);
        g_instances.erase(instance->handle);
    }
    instance->log_queue.Stop();
    wire::Writer w;
    w.U32(instance->handle);
    // Waits for the answer, because the Release below may close the connection.
    Call(wire::kInstanceRelease, w);
    // Clears the handle only if no newer instance has replaced it. Otherwise the exchange writes
    // the newer handle into instance->handle, so that field must not be used after this.
    g_last_instance.compare_exchange_strong(instance->handle, 0);
    delete instance;
    HelperLink::Get().Release();
}

void libvlc_set_app_id(libvlc_instance_t* instance, const char* id, const char* version, const char* icon) {
    if (!instance) return;
    wire::Writer w;
    w.U32(instance->handle).Str(id ? id : "").Str(version ? version : "").Str(icon ? icon : "");
    Post(wire::kInstanceSetAppId, w);
}

void libvlc_set_user_agent(libvlc_instance_t* instance, const char* name, const char* http) {
    if (!instance) return;
    wire::Writer w;
    w.U32(instance->handle).Str(name ? name : "").Str(http ? http : "");
    Post(wire::kInstanceSetUserAgent, w);
}

void libvlc_log_set(libvlc_instance_t* instance, libvlc_log_cb cb, void* data) {
    if (!instance) return;
    {
        std::lock_guard lock(instance->log_mutex);
        instance->log_cb = cb;
        instance->log_data = data;
    }
    wire::Writer w;
    // The helper is told only whether lines are wanted; the callback and its data stay on this
    // side.
    w.U32(instance->handle).Bool(cb != nullptr);
    Call(wire::kInstanceSetLog, w);
    // Done after the callback is cleared, so lines still in the queue find none and are dropped.
    if (!cb) instance->log_queue.Drain();
}

// Unknown or empty names come back as null. The pointers lead into the record, which lives only
// for the duration of the log callback.
void libvlc_log_get_context(const libvlc_log_t* ctx, const char** module, const char** file, unsigned* line) {
    if (module) *module = ctx && !ctx->module.empty() ? ctx->module.c_str() : nullptr;
    if (file) *file = ctx && !ctx->file.empty() ? ctx->file.c_str() : nullptr;
    if (line) *line = ctx ? ctx->line : 0;
}

void libvlc_free(void* ptr) { std::free(ptr); }

// The pointer leads into this thread's error text and holds until the next failure on the same
// thread changes it.
const char* libvlc_errmsg(void) { return t_error.empty() ? nullptr : t_error.c_str(); }

int64_t libvlc_clock(void) { return ClockUs(); }

// --- Media --------------------------------------------------------------------

libvlc_media_t* libvlc_media_new_location(const char* mrl) {
    if (!mrl || !*mrl) return nullptr;
    auto* m = new libvlc_media_t;
    m->location = mrl;
    return m;
}

libvlc_media_t* libvlc_media_new_path(const char* path) {
    if (!path || !*path) return nullptr;
    auto* m = new libvlc_media_t;
    m->location = path;
    // Makes RemoteMedia translate the text as a file path and not as a URI.
    m->is_path = true;
    return m;
}

void libvlc_media_add_option(libvlc_media_t* media, const char* option) {
    if (!media || !option) return;
    // The same mutex covers the creation in RemoteMedia, so an option is either in the list when
    // that is sent or finds the handle and is posted here, not both.
    std::lock_guard lock(media->mutex);
    media->options.emplace_back(option);
    if (media->remote) {
        wire::Writer w;
        w.U32(media->remote).Str(option);
        Post(wire::kMediaAddOption, w);
    }
}

libvlc_media_t* libvlc_media_retain(libvlc_media_t* media) {
    if (media) media->refs.fetch_add(1);
    return media;
}

void libvlc_media_release(libvlc_media_t* media) {
    if (!media || media->refs.fetch_sub(1) != 1) return;
    if (media->remote) {
        wire::Writer w;
        w.U32(media->remote);
        Post(wire::kMediaRelease, w);
    }
    // The media holds one reference to each subitem; an item also held by a list survives this.
    for (auto* item : media->subitems) libvlc_media_release(item);
    delete media;
}

char* libvlc_media_get_meta(libvlc_media_t* media, libvlc_meta_t meta) {
    // Creates the media in the helper if needed, so without any instance the result is null.
    uint32_t remote = RemoteMedia(media, AnyInstance());
    if (!remote) return nullptr;
    wire::Writer w;
    w.U32(remote).I32(meta);
    auto reply = Call(wire::kMediaGetMeta, w);
    if (!reply) return nullptr;
    auto value = wire::Reader(*reply).OptStr();
    // Null when the helper has no such value. Otherwise the caller owns the copy and frees it with
    // libvlc_free.
    return value ? Duplicate(*value) : nullptr;
}

// Asks the helper for the subitems unless they are marked as known, stores them in the media and
// returns a new list of them. When the helper cannot be asked, the list holds what was stored
// before, possibly nothing.
libvlc_media_list_t* libvlc_media_subitems(libvlc_media_t* media) {
    if (!media) return nullptr;
    // Done before the lock below, since RemoteMedia takes the media's mutex itself.
    uint32_t remote = RemoteMedia(media, AnyInstance());
    auto* list = new libvlc_media_list_t;
    bool known;
    {
        std::lock_guard lock(media->mutex);
        known = media->subitems_known;
    }
    if (!known && remote) {
        wire::Writer w;
        w.U32(remote);
        if (auto reply = Call(wire::kMediaSubitems, w)) {
            wire::Reader r(*reply);
            uint32_t n = r.U32();
            std::vector<libvlc_media_t*> items;
            // The check of the reader ends the loop on a cut-off reply, whatever count it
            // announced.
            for (uint32_t i = 0; i < n && r.ok(); ++i) {
                uint32_t handle = r.U32();
                std::string mrl = r.Str();
                items.push_back(MediaFromRemote(handle, mrl));
            }
            std::lock_guard lock(media->mutex);
            // Drops only the media's own references; lists handed out earlier hold theirs.
            for (auto* old : media->subitems) libvlc_media_release(old);
            media->subitems = std::move(items);
        }
    }
    std::lock_guard lock(media->mutex);
    // Each entry is retained for the list, and libvlc_media_list_release gives it back.
    for (auto* item : media->subitems) list->items.push_back(libvlc_media_retain(item));
    return list;
}

// Joins the slaves stored on this side with those the helper reports. The caller gets an array of
// separately allocated entries and frees it with libvlc_media_slaves_release and the returned
// count.
unsigned int libvlc_media_slaves_get(libvlc_media_t* media, libvlc_media_slave_t*** slaves) {
    if (!slaves) return 0;
    *slaves = nullptr;
    if (!media) return 0;
    std::vector<MediaSlave> all;
    {
        std::lock_guard lock(media->mutex);
        all = media->slaves;
    }
    // Uses the handle only if there is one; asking for slaves does not create the media in the
    // helper.
    if (uint32_t remote = media->remote) {
        wire::Writer w;
        w.U32(remote);
        if (auto reply = Call(wire::kMediaSlaves, w)) {
            wire::Reader r(*reply);
            uint32_t n = r.U32();
            for (uint32_t i = 0; i < n && r.ok(); ++i) {
                std::string uri = FromHelperUri(r.Str());
                auto type = static_cast<libvlc_media_slave_type_t>(r.I32());
                unsigned priority = r.U32();
                bool known = false;
                // Both addresses are compared in the helper's form, so two spellings that
                // translate to the same helper URI are listed once.
                for (auto& s : all) known = known || HelperUri(s.uri) == HelperUri(uri);
                if (!known) all.push_back({uri, type, priority});
            }
        }
    }
    if (all.empty()) return 0;
    auto** array = static_cast<libvlc_media_slave_t**>(std::calloc(all.size(), sizeof(libvlc_media_slave_t*)));
    for (size_t i = 0; i < all.size(); ++i) {
        array[i] = static_cast<libvlc_media_slave_t*>(std::calloc(1, sizeof(libvlc_media_slave_t)));
        array[i]->psz_uri = Duplicate(all[i].uri);
        array[i]->i_type = all[i].type;
        array[i]->i_priority = all[i].priority;
    }
    *slaves = array;
    return static_cast<unsigned>(all.size());
}

void libvlc_media_slaves_release(libvlc_media_slave_t** slaves, unsigned int count) {
    if (!slaves) return;
    for (unsigned i = 0; i < count; ++i) {
        if (!slaves[i]) continue;
        // Matches the allocation in libvlc_media_slaves_get: the text, then its entry, and the
        // array last.
        std::free(slaves[i]->psz_uri);
        std::free(slaves[i]);
    }
    std::free(slaves);
}

// Counting and indexing do not lock by themselves, so a caller sharing the list between threads
// holds this lock around them.
void libvlc_media_list_lock(libvlc_media_list_t* list) {
    if (list) list->mutex.lock();
}

void libvlc_media_list_unlock(libvlc_media_list_t* list) {
    if (list) list->mutex.unlock();
}

int libvlc_media_list_count(libvlc_media_list_t* list) {
    return list ? static_cast<int>(list->items.size()) : -1;
}

libvlc_media_t* libvlc_media_list_item_at_index(libvlc_media_list_t* list, int index) {
    if (!list || index < 0 || static_cast<size_t>(index) >= list->items.size()) return nullptr;
    // The item is retained for the caller, who must release it even after the list is gone.
    return libvlc_media_retain(list->items[static_cast<size_t>(index)]);
}

void libvlc_media_list_release(libvlc_media_list_t* list) {
    if (!list || list->refs.fetch_sub(1) != 1) return;
    for (auto* item : list->items) libvlc_media_release(item);
    delete list;
}

}  // extern "C"

// --- Parser -------------------------------------------------------------------

struct ParseState {
    // Guards the two results below, which the calling thread writes and the task's thread waits
    // for.
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;
    int status = 0;
};

struct libvlc_parser_task_t {
    libvlc_parser_t* parser = nullptr;
    libvlc_media_t* media = nullptr;  // retained
    int flags = 0;
    // Only the pointer is kept, so the table must stay valid until the parse has reported.
    const libvlc_parser_cbs* cbs = nullptr;
    void* opaque = nullptr;
    // Set by libvlc_parser_destroy and polled by RunParse.
    std::atomic<bool> cancelled{false};
    std::thread thread;
};

struct libvlc_parser_t {
    libvlc_instance_t* instance = nullptr;  // retained
    // In microseconds; 0 or less means no limit from the player.
    libvlc_time_t timeout = 0;
    std::mutex mutex;
    std::vector<libvlc_parser_task_t*> submitted;
};

namespace {

// Body of a task's thread: has the helper parse the media, waits for the answer or a cancel, then
// reports. The status stays 0 when the media could not be created in the helper or no answer came.
void RunParse(libvlc_parser_task_t* task) {
    int status = 0;
    uint32_t remote = RemoteMedia(task->media, task->parser->instance->handle);
    if (remote) {
        // The call runs apart, so that a cancel does not wait for libVLC.
        auto state = std::make_shared<ParseState>();
        int64_t timeout = task->parser->timeout;
        // Detached, so it may outlive the task and the parser; it captures only copies and the
        // shared state.
        std::thread([state, remote, flags = task->flags, timeout] {
            wire::Writer w;
            w.U32(remote).I32(flags).I64(timeout);
            // The five extra seconds let the helper's own limit run out first: a timeout of
            // 3000000 us waits 3000 + 5000 = 8000 ms. Without a limit the wait is a day.
            auto wait = timeout > 0 ? std::chrono::milliseconds(timeout / 1000 + 5000) : std::chrono::hours(24);
            auto reply = HelperLink::Get().Call(wire::kMediaParse, w, wait);
            std::lock_guard lock(state->mutex);
            state->answered = true;
            state->status = reply ? wire::Reader(*reply).I32() : 0;
            state->cv.notify_all();
        }).detach();
        std::unique_lock lock(state->mutex);
        // The cancel flag is set without waking this condition, so the wait runs in steps of 20 ms
        // to notice it.
        while (!state->answered && !task->cancelled.load())
            state->cv.wait_for(lock, std::chrono::milliseconds(20));
        // A cancel wins even over an answer that has already arrived.
        status = task->cancelled.load() ? libvlc_parser_status_cancelled : state->status;
    }
    // Called for its effect of storing the subitems in the media, so they are there before the
    // callback runs; the list itself is not needed.
    if (status == libvlc_parser_status_done) libvlc_media_list_release(libvlc_media_subitems(task->media));
    if (task->cbs && task->cbs->on_parsed)
        task->cbs->on_parsed(task->opaque, task, static_cast<libvlc_parser_status_t>(status));
}

}  // namespace

extern "C" {

libvlc_parser_t* libvlc_parser_new(libvlc_instance_t* instance, const struct libvlc_parser_cfg* cfg) {
    if (!instance) return nullptr;
    auto* parser = new libvlc_parser_t;
    // Keeps the instance, and with it the helper connection, for as long as the parser exists.
    parser->instance = libvlc_retain(instance);
    parser->timeout = cfg ? cfg->timeout : 0;
    return parser;
}

// Only prepares the task; nothing runs until libvlc_parser_submit. The media is retained, so the
// caller may release its own reference.
libvlc_parser_task_t* libvlc_parser_task_new_parse(libvlc_parser_t* parser, const libvlc_parser_request_t* request,
                                                   const struct libvlc_parser_cbs* cbs, void* opaque) {
    if (!parser || !request || !request->media) return nullptr;
    auto* task = new libvlc_parser_task_t;
    task->parser = parser;
    task->media = libvlc_media_retain(request->media);
    task->flags = request->parse_flags;
    task->cbs = cbs;
    task->opaque = opaque;
    return task;
}

int libvlc_parser_submit(libvlc_parser_t* parser, libvlc_parser_task_t* task) {
    // A joinable thread means the task was already submitted, and a task runs only once at a time.
    if (!parser || !task || task->parser != parser || task->thread.joinable()) return -1;
    // Held until the thread is started, so a destroy that finds the task in the list also finds a
    // thread to join.
    std::lock_guard lock(parser->mutex);
    parser->submitted.push_back(task);
    task->thread = std::thread(RunParse, task);
    return 0;
}

// Cancels the submitted tasks and returns when their threads have ended, callbacks included. The
// tasks themselves still belong to the caller.
void libvlc_parser_destroy(libvlc_parser_t* parser) {
    if (!parser) return;
    std::vector<libvlc_parser_task_t*> tasks;
    {
        std::lock_guard lock(parser->mutex);
        tasks.swap(parser->submitted);
    }
    // All are cancelled before the first join, so the waits overlap and do not add up.
    for (auto* task : tasks) {
        task->cancelled.store(true);
        if (task->media && task->media->remote) {
            wire::Writer w;
            w.U32(task->media->remote);
            // Asks the helper to stop its side too, since the cancel flag only ends the waiting
            // here.
            Post(wire::kMediaParseStop, w);
        }
    }
    for (auto* task : tasks)
        if (task->thread.joinable()) task->thread.join();
    libvlc_release(parser->instance);
    // Cleared only after the joins, because RunParse reads the parser through the task.
    for (auto* task : tasks) task->parser = nullptr;
    delete parser;
}

void libvlc_parser_task_release(libvlc_parser_task_t* task) {
    if (!task) return;
    // Waits for a running parse to finish and does not cancel it. A task that was not submitted
    // has no thread to wait for.
    if (task->thread.joinable()) task->thread.join();
    libvlc_media_release(task->media);
    delete task;
}

}  // extern "C"
