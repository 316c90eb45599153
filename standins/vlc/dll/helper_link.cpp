/*
 * Starts the native helper process, keeps the one connection to it and carries requests, answers
 * and events over that connection. Acquire counts users and starts the helper for the first one,
 * and Release closes the connection after the last. Requests take a shared copy of the peer under
 * mutex_ and then run without the lock, so slow calls do not block each other here. Events arrive
 * through the handlers given to the peer and go to sinks kept under a second mutex, so routing
 * does not wait for a start in progress. Call and Post work only between a successful Acquire and
 * its Release.
 */
#include "standins/vlc/dll/helper_link.h"

#include "standins/vlc/dll/paths.h"
#include "standins/vlc/wire/ops.h"
#include "standins/vlc/wire/shared_file.h"

#include <windows.h>

#include <condition_variable>
#include <cstdlib>
#include <random>

namespace vlc_standin::dll {

// The length from the first call includes the terminating zero, so "abc" gives 4 and the result is
// cut to 3. Text that cannot be converted gives an empty string.
std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

namespace {

// Wine starts a Linux executable named by its Windows path as a native
// process (it has no Windows process handle then).
bool StartHelperProcess(uint16_t port, const std::string& token) {
    std::wstring program = Wide(ToWindowsPath(HelperProgramPath()));
    // The port tells the helper where to connect, and the token is what it must repeat in its
    // hello.
    std::wstring command = L"\"" + program + L"\" --port " + std::to_wstring(port) + L" --token " + Wide(token);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

// How long the helper may take over a call it answers in turn:
// DEVUROROV_VLC_CALL_TIMEOUT_MS when set, else 20 s.
std::chrono::milliseconds CallTimeout() {
    if (const char* env = std::getenv("DEVUROROV_VLC_CALL_TIMEOUT_MS"); env && *env) {
        // Text that is no number parses as 0 and, like a negative value, falls through to the
        // default: "1500" gives 1.5 s, "abc" gives 20 s.
        long ms = std::strtol(env, nullptr, 10);
        if (ms > 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::seconds(20);
}

std::string HelperProgramPath() {
    if (const char* env = std::getenv("DEVUROROV_VLC_HELPER"); env && *env) return env;
    return DEVUROROV_VLC_HELPER_DEFAULT;
}

HelperLink& HelperLink::Get() {
    static HelperLink* link = new HelperLink;  // lives until the process ends
    return *link;
}

bool HelperLink::Acquire() {
    std::lock_guard lock(mutex_);
    // A start is tried only while nobody uses the link, so instances that still hold handles are
    // not moved to a new helper process.
    if ((!peer_ || !peer_->alive()) && users_ == 0 && !StartLocked()) return false;
    if (!peer_) return false;
    ++users_;
    return true;
}

void HelperLink::Release() {
    std::shared_ptr<wire::Peer> ending;
    {
        std::lock_guard lock(mutex_);
        // The peer is taken out under the lock but closed after it, so other threads find no peer
        // at once and do not wait for the close.
        if (users_ > 0 && --users_ == 0) ending = std::move(peer_);
    }
    // The helper exits when its connection ends.
    if (ending) ending->Close();
}

// Called with mutex_ held. The socket listens before the process starts, because the helper needs
// the port on its command line. The peer is published only after a hello with the right token.
bool HelperLink::StartLocked() {
    auto listener = wire::Socket::Listen();
    if (!listener) return false;
    std::mt19937_64 random(std::random_device{}() ^ GetTickCount64());
    std::string token = std::to_string(random());
    if (!StartHelperProcess(listener->LocalPort(), token)) return false;
    auto socket = listener->Accept(10000);
    if (!socket) return false;

    auto peer = std::make_shared<wire::Peer>(std::move(*socket));
    struct Greeting {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        bool ok = false;
        unsigned pid = 0;
    };
    // Shared with both handlers, which stay with the peer after this function has returned.
    auto greeting = std::make_shared<Greeting>();
    peer->Start(nullptr,
                [this, greeting, token](uint16_t op, wire::Reader& r) {
                    if (op == wire::kEventHello) {
                        unsigned pid = r.U32();
                        bool ok = r.Str() == token;
                        std::lock_guard lock(greeting->mutex);
                        greeting->done = true;
                        greeting->ok = ok;
                        greeting->pid = pid;
                        greeting->cv.notify_all();
                        return;
                    }
                    Route(op, r);
                },
                [greeting] {
                    {
                        std::lock_guard lock(greeting->mutex);
                        // Ends the wait below at once when the connection drops before a hello; ok
                        // is then still false and the start fails.
                        greeting->done = true;
                        greeting->cv.notify_all();
                    }
                    // A helper that died leaves its shared files behind.
                    if (greeting->pid) wire::SharedFile::RemoveLeftovers(greeting->pid);
                });
    std::unique_lock lock(greeting->mutex);
    greeting->cv.wait_for(lock, std::chrono::seconds(10), [&] { return greeting->done; });
    if (!greeting->ok) {
        // The handler for a closed connection locks the same mutex, so it must be free before
        // Close.
        lock.unlock();
        peer->Close();
        return false;
    }
    helper_pid_ = greeting->pid;
    peer_ = std::move(peer);
    return true;
}

// The returned copy keeps the peer alive through a call even if Release drops the link's own
// reference meanwhile.
std::shared_ptr<wire::Peer> HelperLink::peer() {
    std::lock_guard lock(mutex_);
    return peer_;
}

std::optional<std::vector<uint8_t>> HelperLink::Call(uint16_t op, const wire::Writer& w) {
    auto p = peer();
    if (!p) return std::nullopt;
    bool timed_out = false;
    auto reply = p->Call(op, w, CallTimeout(), &timed_out);
    if (timed_out) p->Close();
    return reply;
}

std::optional<std::vector<uint8_t>> HelperLink::Call(uint16_t op, const wire::Writer& w,
                                                     std::chrono::milliseconds timeout) {
    auto p = peer();
    if (!p) return std::nullopt;
    // A timeout here leaves the connection open, since other calls can still be answered.
    return p->Call(op, w, timeout);
}

bool HelperLink::Post(uint16_t op, const wire::Writer& w) {
    auto p = peer();
    return p && p->Post(op, w);
}

void HelperLink::Subscribe(uint32_t handle, EventSink sink) {
    std::lock_guard lock(sinks_mutex_);
    sinks_[handle] = std::make_shared<EventSink>(std::move(sink));
}

void HelperLink::Unsubscribe(uint32_t handle) {
    std::lock_guard lock(sinks_mutex_);
    sinks_.erase(handle);
}

void HelperLink::Route(uint16_t op, wire::Reader& r) {
    // The handle is read from a copy, so the sink gets the payload from its start, handle
    // included.
    wire::Reader peek = r;
    uint32_t handle = peek.U32();
    std::shared_ptr<EventSink> sink;
    {
        std::lock_guard lock(sinks_mutex_);
        auto it = sinks_.find(handle);
        if (it != sinks_.end()) sink = it->second;
    }
    // Runs without the lock, so a sink may itself subscribe or unsubscribe; the shared pointer
    // keeps it alive until it returns.
    if (sink) (*sink)(op, r);
}

}  // namespace vlc_standin::dll
