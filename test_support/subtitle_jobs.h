#pragma once

// Waiting for an online subtitle service job in tests: the callback types
// it reported and the updates it left in its queue.

#include "player/subtitles/worker_queue.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace test_support {

// Records every type a job's callback reports (worker thread).
template <typename Type>
class CallbackRecorder {
public:
    auto Callback() {
        return [this](Type type) {
            std::lock_guard lock(mutex_);
            types_.push_back(type);
        };
    }
    std::vector<Type> Types() const {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    mutable std::mutex mutex_;  // guards types_; leaf lock, any thread
    std::vector<Type> types_;
};

// Waits (generously, against hangs only) for the queue's job to end.
inline bool WaitForIdle(const player::core::subtitle_services::WorkerQueueBase& queue) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 3000 && queue.IsBusy(); ++i) std::this_thread::sleep_for(10ms);
    return !queue.IsBusy();
}

template <typename Update>
std::vector<Update> DrainUpdates(player::core::subtitle_services::WorkerQueue<Update>& queue) {
    std::vector<Update> out;
    Update update;
    while (queue.TryPop(&update)) out.push_back(std::move(update));
    return out;
}

// Polls until the predicate holds; false after the generous bound.
template <typename Predicate>
bool WaitUntil(Predicate predicate) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 3000; ++i) {
        if (predicate()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return predicate();
}

}  // namespace test_support
