/*
 * Runs one end of a message connection over a single socket. Callers on any thread send through
 * one locked path, while the reader thread matches replies to waiting calls by id and hands
 * requests, posts and events to the handlers. Start must come before the first call, since only
 * the reader can complete one. A lost connection clears alive_ and wakes the waiting callers.
 */
#include "standins/vlc/wire/peer.h"

namespace vlc_standin::wire {

Peer::Peer(Socket socket) : socket_(std::move(socket)) {}

Peer::~Peer() {
    // The shutdown ends the reader's blocking receive; without it the join below could wait
    // forever.
    Close();
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id())
            reader_.detach();
        else
            reader_.join();
    }
}

void Peer::Start(RequestHandler on_request, EventHandler on_event, ClosedHandler on_closed) {
    on_request_ = std::move(on_request);
    on_event_ = std::move(on_event);
    on_closed_ = std::move(on_closed);
    reader_ = std::thread([this] { ReadLoop(); });
}

bool Peer::Send(Kind kind, uint32_t id, uint16_t op, uint8_t status, const std::vector<uint8_t>& payload) {
    if (!alive_.load()) return false;
    Header h{static_cast<uint32_t>(payload.size()), id, op, static_cast<uint8_t>(kind), status};
    bool sent;
    {
        // Header and payload go out under one lock, so messages from two threads cannot
        // interleave.
        std::lock_guard lock(send_mutex_);
        sent = socket_.SendAll(&h, sizeof h) && (payload.empty() || socket_.SendAll(payload.data(), payload.size()));
    }
    // A partly sent message leaves the stream out of step, so the connection ends.
    if (!sent) Close();
    return sent;
}

std::optional<std::vector<uint8_t>> Peer::Call(uint16_t op, const Writer& payload,
                                                std::chrono::milliseconds timeout, bool* timed_out) {
    if (timed_out) *timed_out = false;
    auto slot = std::make_shared<Pending>();
    uint32_t id;
    {
        std::lock_guard lock(pending_mutex_);
        // Checked under the lock that Lost takes: either the loss is seen here, or the slot is
        // registered before it and the wait sees it.
        if (!alive_.load()) return std::nullopt;
        id = next_id_++;
        // Id 0 marks posts and events, so after 0xFFFFFFFF the counter goes on at 1.
        if (next_id_ == 0) next_id_ = 1;
        pending_[id] = slot;
    }
    bool sent = Send(Kind::Request, id, op, kStatusOk, payload.bytes());
    std::unique_lock lock(pending_mutex_);
    if (sent) pending_cv_.wait_for(lock, timeout, [&] { return slot->done || !alive_.load(); });
    // A reply that comes after this finds no slot and is dropped.
    pending_.erase(id);
    if (timed_out) *timed_out = sent && !slot->done && alive_.load();
    if (!slot->done || !slot->ok) return std::nullopt;
    return std::move(slot->payload);
}

bool Peer::Post(uint16_t op, const Writer& payload) { return Send(Kind::Post, 0, op, kStatusOk, payload.bytes()); }

bool Peer::Reply(uint32_t id, const Writer& payload) {
    return Send(Kind::Reply, id, 0, kStatusOk, payload.bytes());
}

bool Peer::Fail(uint32_t id) { return Send(Kind::Reply, id, 0, kStatusFailed, {}); }

bool Peer::Notify(uint16_t op, const Writer& payload) {
    return Send(Kind::Event, 0, op, kStatusOk, payload.bytes());
}

void Peer::Close() {
    socket_.Shutdown();
    Lost();
}

void Peer::Lost() {
    {
        std::lock_guard lock(pending_mutex_);
        alive_.store(false);
    }
    pending_cv_.notify_all();
}

void Peer::ReadLoop() {
    std::vector<uint8_t> body;
    for (;;) {
        Header h{};
        // After an oversized length the next header cannot be located, so the loop ends.
        if (!socket_.RecvAll(&h, sizeof h) || h.size > kMaxPayload) break;
        body.resize(h.size);
        if (h.size > 0 && !socket_.RecvAll(body.data(), h.size)) break;
        // The reader only views body, which the next message overwrites, so handlers must copy
        // what they keep.
        Reader r(body);
        try {
            switch (static_cast<Kind>(h.kind)) {
            case Kind::Reply: {
                std::lock_guard lock(pending_mutex_);
                auto it = pending_.find(h.id);
                if (it != pending_.end()) {
                    it->second->done = true;
                    it->second->ok = h.status == kStatusOk;
                    it->second->payload = body;
                }
                pending_cv_.notify_all();
                break;
            }
            case Kind::Request:
            case Kind::Post:
                if (on_request_) on_request_(h.kind == static_cast<uint8_t>(Kind::Post) ? 0 : h.id, h.op, r);
                break;
            case Kind::Event:
                if (on_event_) on_event_(h.op, r);
                break;
            }
        } catch (...) {
            // A handler's failure ends nothing but its own message.
        }
    }
    socket_.Shutdown();
    Lost();
    if (on_closed_) {
        try {
            on_closed_();
        } catch (...) {
        }
    }
}

}  // namespace vlc_standin::wire
