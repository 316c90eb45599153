#pragma once

// The DLL's one connection to the native helper. The first instance starts
// the helper (a Linux program, started through Wine's CreateProcess on its
// Z: path) and the last one ends it. Events are routed by the handle they
// name to the sink registered for it; sinks run on the reader thread and
// only queue work.

#include "standins/vlc/wire/message.h"
#include "standins/vlc/wire/peer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vlc_standin::dll {

using EventSink = std::function<void(uint16_t op, wire::Reader& payload)>;

class HelperLink {
public:
    static HelperLink& Get();

    // One per instance; the first starts the helper. False when it cannot.
    bool Acquire();
    void Release();

    // Nothing when the helper failed the request, is gone or did not answer.
    // The helper answers these calls in turn on one thread; one that gets no
    // answer in time (libVLC 3 stuck) ends the connection, so that later
    // calls fail at once, and the helper exits.
    std::optional<std::vector<uint8_t>> Call(uint16_t op, const wire::Writer& w);
    // A call the helper answers from a thread of its own (a parse, a decode),
    // which may take up to `timeout`.
    std::optional<std::vector<uint8_t>> Call(uint16_t op, const wire::Writer& w, std::chrono::milliseconds timeout);
    bool Post(uint16_t op, const wire::Writer& w);

    void Subscribe(uint32_t handle, EventSink sink);
    void Unsubscribe(uint32_t handle);

private:
    bool StartLocked();
    void Route(uint16_t op, wire::Reader& r);
    std::shared_ptr<wire::Peer> peer();

    std::mutex mutex_;  // users_, peer_, helper_pid_
    int users_ = 0;
    std::shared_ptr<wire::Peer> peer_;
    unsigned helper_pid_ = 0;

    std::mutex sinks_mutex_;
    std::map<uint32_t, std::shared_ptr<EventSink>> sinks_;
};

// The helper program: DEVUROROV_VLC_HELPER (a Linux path) when set, else the
// native build's helper.
std::string HelperProgramPath();

std::chrono::milliseconds CallTimeout();

// UTF-8 to UTF-16 for the wide Windows calls.
std::wstring Wide(const std::string& s);

}  // namespace vlc_standin::dll
