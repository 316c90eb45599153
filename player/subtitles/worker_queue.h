#pragma once

// One background job at a time per subtitle service, a cancel flag shared
// by the queue and its running job, and a first-in first-out list of
// update records that the job fills and the UI thread drains.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace player::core::subtitle_services {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
// A job gets its own cancel flag and tests it wherever it would wait or report.
using SubtitleJob = std::function<void(const CancelFlag&)>;

class WorkerQueueBase {
public:
    WorkerQueueBase() = default;
    virtual ~WorkerQueueBase();
    WorkerQueueBase(const WorkerQueueBase&) = delete;
    WorkerQueueBase& operator=(const WorkerQueueBase&) = delete;

    // Starts the job on a new thread with a fresh cancel flag; false while a
    // job runs. A thread that cannot be created leaves the queue idle and
    // raises std::system_error ("thread constructor failed"). UI thread.
    bool Start(SubtitleJob job);
    // Sets the current flag, waits for the job's thread and clears busy.
    // UI thread.
    void Cancel();
    // A job was accepted and has not finished. Any thread.
    bool IsBusy() const { return busy_.load(); }

    // Test-only: runs in Start just before the thread is created; a hook
    // that throws std::system_error stands for a failed thread creation.
    // Set on the thread that calls Start while no job starts.
    static void SetThreadStartHookForTesting(std::function<void()> hook);

protected:
    // Guards the derived class's pending list. Held for one push, pop or
    // clearing only; never together with job_mutex_.
    std::mutex update_mutex_;

private:
    static void RunJob(WorkerQueueBase* queue, SubtitleJob job, CancelFlag flag);

    // Held across Start and Cancel (UI thread); never taken by the worker.
    std::mutex job_mutex_;
    std::thread worker_;  // current or last job; empty before the first
    std::atomic<bool> busy_{false};
    CancelFlag cancel_flag_;  // the current job's; a new one per job
};

template <typename T>
class WorkerQueue final : public WorkerQueueBase {
public:
    WorkerQueue() = default;
    // The job may still push: it ends before the list goes.
    ~WorkerQueue() override { Cancel(); }

    // Worker thread (or any thread).
    void Push(T&& update) {
        std::lock_guard lock(update_mutex_);
        pending_.push_back(std::move(update));
    }

    // The oldest update; false for a null out or an empty list. UI thread.
    bool TryPop(T* out) {
        if (!out) return false;
        std::lock_guard lock(update_mutex_);
        if (pending_.empty()) return false;
        *out = std::move(pending_.front());
        pending_.erase(pending_.begin());
        return true;
    }

    // Destroys every pending update.
    void ClearPending() {
        std::lock_guard lock(update_mutex_);
        pending_.clear();
    }

private:
    std::vector<T> pending_;  // oldest first; guarded by update_mutex_
};

}  // namespace player::core::subtitle_services
