/*
 * Runs pushed tasks one by one on a private thread. Drain compares two counters: with pushed_ at 5
 * and done_ at 3 it waits for 5, whatever is pushed later. Stop counts the dropped tasks as done
 * and refuses later pushes.
 */
#include "standins/vlc/wire/serial_queue.h"

namespace vlc_standin::wire {

// thread_ is declared last, so the mutex and queue exist before Loop starts.
SerialQueue::SerialQueue() : thread_([this] { Loop(); }) {}

SerialQueue::~SerialQueue() { Stop(); }

void SerialQueue::Push(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        ++pushed_;
    }
    cv_.notify_all();
}

void SerialQueue::Drain() {
    if (OnThisThread()) return;
    std::unique_lock lock(mutex_);
    uint64_t target = pushed_;
    cv_.wait(lock, [&] { return done_ >= target || stopping_; });
}

void SerialQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        done_ += tasks_.size();
        tasks_.clear();
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        if (OnThisThread())
            thread_.detach();
        else
            thread_.join();
    }
}

void SerialQueue::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked while the task runs, so it may push further tasks itself.
        lock.unlock();
        try {
            task();
        } catch (...) {
        }
        lock.lock();
        ++done_;
        cv_.notify_all();
        if (stopping_ && tasks_.empty()) return;
    }
}

}  // namespace vlc_standin::wire
