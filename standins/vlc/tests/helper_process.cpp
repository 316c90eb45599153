/*
 * Launches the helper program as a child process, connects to it over a socket and keeps the
 * events it sends in a list that tests can copy or wait on. Start listens first, so that the child
 * can be given a port that already exists, and hands back an object once the child's hello event
 * has repeated the token. The peer's callbacks append to the list under a mutex and signal a
 * condition variable, which WaitFor sleeps on. Destruction closes the connection before it waits
 * for the child.
 */
#include "standins/vlc/tests/helper_process.h"

#include "standins/vlc/wire/ops.h"
#include "standins/vlc/wire/shared_file.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace vlc_standin::testing {

uint32_t RecordedEvent::subject() const {
    wire::Reader r(payload);
    return r.U32();
}

std::unique_ptr<HelperProcess> HelperProcess::Start() {
    auto listener = wire::Socket::Listen();
    if (!listener) return nullptr;
    std::string port = std::to_string(listener->LocalPort());
    std::string token = std::to_string(std::random_device{}());
    std::string program = DEVUROROV_VLC_HELPER;
    char* argv[] = {program.data(), const_cast<char*>("--port"), port.data(), const_cast<char*>("--token"),
                    token.data(), nullptr};
    std::unique_ptr<HelperProcess> h(new HelperProcess);
    if (posix_spawn(&h->pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) return nullptr;
    auto socket = listener->Accept(10000);
    if (!socket) return nullptr;
    h->peer_ = std::make_unique<wire::Peer>(std::move(*socket));
    // The callbacks keep a raw pointer because h is moved out on return; the object itself stays
    // at the same address.
    auto* self = h.get();
    self->peer_->Start(nullptr,
                       [self](uint16_t op, wire::Reader& r) {
                           RecordedEvent e{op, {}, std::chrono::steady_clock::now()};
                           while (r.left() > 0) e.payload.push_back(r.U8());
                           std::lock_guard lock(self->mutex_);
                           self->events_.push_back(std::move(e));
                           self->cv_.notify_all();
                       },
                       [self] {
                           std::lock_guard lock(self->mutex_);
                           self->cv_.notify_all();
                       });
    bool greeted = h->WaitFor(
        [&](const std::vector<RecordedEvent>& events) {
            for (auto& e : events) {
                if (e.op != wire::kEventHello) continue;
                wire::Reader r(e.payload);
                r.U32();
                return r.Str() == token;
            }
            return false;
        },
        std::chrono::seconds(10));
    return greeted ? std::move(h) : nullptr;
}

HelperProcess::~HelperProcess() {
    if (peer_) peer_->Close();
    if (pid_ > 0) {
        // The helper exits when its connection ends; give it a few seconds.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // After 100 checks 50 ms apart, about 5 s, the child is killed and reaped.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        wire::SharedFile::RemoveLeftovers(static_cast<unsigned>(pid_));
    }
}

void HelperProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        wire::SharedFile::RemoveLeftovers(static_cast<unsigned>(pid_));
        // Keeps the destructor from waiting for or signalling a process that has been reaped
        // already. peer_ stays, so a test can still see its calls fail.
        pid_ = -1;
    }
}

std::optional<std::vector<uint8_t>> HelperProcess::Call(uint16_t op, const wire::Writer& w,
                                                        std::chrono::milliseconds timeout) {
    return peer_->Call(op, w, timeout);
}

std::vector<RecordedEvent> HelperProcess::Events() {
    std::lock_guard lock(mutex_);
    return events_;
}

// The predicate runs with mutex_ held and is tried first on the events already recorded. It must
// not call Events() or WaitFor, which take the same lock.
bool HelperProcess::WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                            std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return done(events_); });
}

}  // namespace vlc_standin::testing
