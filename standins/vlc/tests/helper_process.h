#pragma once

// Starts the helper as the DLL does (listen on loopback, start the process,
// accept its connection, check its token) and records its events.

#include "standins/vlc/wire/peer.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vlc_standin::testing {

struct RecordedEvent {
    uint16_t op;
    std::vector<uint8_t> payload;
    std::chrono::steady_clock::time_point at;
    // The leading u32 of every event (player, instance or pid).
    uint32_t subject() const;
};

class HelperProcess {
public:
    static std::unique_ptr<HelperProcess> Start();
    ~HelperProcess();

    wire::Peer& peer() { return *peer_; }
    pid_t pid() const { return pid_; }
    void Kill();

    std::optional<std::vector<uint8_t>> Call(uint16_t op, const wire::Writer& w,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<RecordedEvent> Events();
    // Waits until the recorded events satisfy `done`.
    bool WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                 std::chrono::milliseconds timeout);

private:
    HelperProcess() = default;
    pid_t pid_ = -1;
    std::unique_ptr<wire::Peer> peer_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<RecordedEvent> events_;
};

}  // namespace vlc_standin::testing
