#pragma once

// One end of the stand-in's connection: thread-safe calls with request ids,
// posts, replies and events over one socket, read by one reader thread.
//
// Once the connection is lost (the other process ended, a corrupt message,
// Close) every waiting and every later call fails at once; nothing waits
// longer than its time-out.

#include "standins/vlc/wire/message.h"
#include "standins/vlc/wire/socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vlc_standin::wire {

class Peer {
public:
    // Incoming request (id != 0, to be answered with Reply) or post (id 0).
    using RequestHandler = std::function<void(uint32_t id, uint16_t op, Reader& payload)>;
    using EventHandler = std::function<void(uint16_t op, Reader& payload)>;
    using ClosedHandler = std::function<void()>;

    explicit Peer(Socket socket);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Starts the reader thread. The handlers run on it, one message at a
    // time, in arrival order; exceptions they throw are swallowed.
    void Start(RequestHandler on_request, EventHandler on_event, ClosedHandler on_closed);

    // The reply's payload, or nothing when the other side failed the request,
    // the connection is lost or the time-out passed.
    // `timed_out` (may be null) tells the time-out apart.
    std::optional<std::vector<uint8_t>> Call(uint16_t op, const Writer& payload, std::chrono::milliseconds timeout,
                                             bool* timed_out = nullptr);
    bool Post(uint16_t op, const Writer& payload);
    bool Reply(uint32_t id, const Writer& payload);
    bool Fail(uint32_t id);
    bool Notify(uint16_t op, const Writer& payload);

    bool alive() const { return alive_.load(); }
#ifndef _WIN32
    // The other side ended the connection, even while the reader is held up.
    bool PeerClosed() const { return socket_.PeerClosed(); }
#endif
    // Ends the connection: pending and later calls fail. Safe from any
    // thread, the handlers included.
    void Close();

private:
    struct Pending {
        bool done = false;
        bool ok = false;
        std::vector<uint8_t> payload;
    };

    bool Send(Kind kind, uint32_t id, uint16_t op, uint8_t status, const std::vector<uint8_t>& payload);
    void ReadLoop();
    void Lost();

    Socket socket_;
    std::atomic<bool> alive_{true};
    std::mutex send_mutex_;

    std::mutex pending_mutex_;
    std::condition_variable pending_cv_;
    std::map<uint32_t, std::shared_ptr<Pending>> pending_;
    uint32_t next_id_ = 1;

    RequestHandler on_request_;
    EventHandler on_event_;
    ClosedHandler on_closed_;
    std::thread reader_;
};

}  // namespace vlc_standin::wire
