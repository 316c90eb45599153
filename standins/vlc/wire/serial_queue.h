#pragma once

// One thread that runs tasks in the order they were pushed. The DLL calls
// the player's callbacks on such threads (never on the reader thread, never
// on a native thread), one queue per player and purpose.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vlc_standin::wire {

class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void Push(std::function<void()> task);
    // Returns once every task pushed before the call has run; from the
    // queue's own thread it returns at once.
    void Drain();
    // Drops what has not started, waits for the running task, ends the thread.
    void Stop();
    bool OnThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    uint64_t pushed_ = 0;
    uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vlc_standin::wire
