#include "player/subtitles/worker_queue.h"

#include <cassert>
#include <system_error>

namespace player::core::subtitle_services {

namespace {
// Test-only; read and written on the thread that calls Start.
std::function<void()>& ThreadStartHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

WorkerQueueBase::~WorkerQueueBase() {
    Cancel();
    cancel_flag_.reset();
}

void WorkerQueueBase::SetThreadStartHookForTesting(std::function<void()> hook) {
    ThreadStartHook() = std::move(hook);
}

bool WorkerQueueBase::Start(SubtitleJob job) {
    assert(job && "a subtitle job must not be empty");
    std::lock_guard lock(job_mutex_);
    if (busy_.load()) return false;
    if (worker_.joinable()) worker_.join();  // that job has already ended
    cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    busy_.store(true);
    try {
        if (ThreadStartHook()) ThreadStartHook()();
        worker_ = std::thread(&WorkerQueueBase::RunJob, this, std::move(job), cancel_flag_);
    } catch (const std::system_error& error) {
        // Idle again, so the service takes its next job.
        busy_.store(false);
        cancel_flag_.reset();
        throw std::system_error(error.code(), "thread constructor failed");
    } catch (...) {
        busy_.store(false);
        cancel_flag_.reset();
        throw;
    }
    return true;
}

void WorkerQueueBase::RunJob(WorkerQueueBase* queue, SubtitleJob job, CancelFlag flag) {
    try {
        job(flag);
    } catch (...) {
        // A job's failure must not end the player; the queue takes the next job.
    }
    queue->busy_.store(false);
    // job and flag are destroyed here, on the worker thread.
}

void WorkerQueueBase::Cancel() {
    std::lock_guard lock(job_mutex_);
    if (cancel_flag_) cancel_flag_->store(true);
    if (worker_.joinable()) worker_.join();
    busy_.store(false);
}

}  // namespace player::core::subtitle_services
