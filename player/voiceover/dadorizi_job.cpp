/*
 * Runs one body at a time on a worker thread and carries its updates back through a locked queue.
 * Start clears the cancelled flag and launches the body, which is expected to poll IsCancelled
 * with the token it was given; Stop joins it. A thread-local pointer separately holds the platform
 * in force for the code running on that thread.
 */
#include "player/voiceover/dadorizi_job.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace player_core {

namespace {

std::atomic<bool> g_fail_next_thread{false};
thread_local DadoriZIWorkerPlatform* t_platform = nullptr;

}  // namespace

DadoriZIJob::~DadoriZIJob() { Shutdown(); }

bool DadoriZIJob::Start(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (running_.load()) return false;
    // A finished body leaves its thread joinable, and assigning over a joinable std::thread ends
    // the process.
    if (worker_.joinable()) worker_.join();
    cancelled_.store(false);
    // Set before the thread exists; set afterwards, it could overwrite the false of a body that
    // had already finished.
    running_.store(true);
    try {
        // The exchange uses the flag up, so one Start fails and the next works.
        if (g_fail_next_thread.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        worker_ = std::thread([this, body = std::move(body)]() {
            try {
                body();
            } catch (...) {
                // The job functions catch their own failures; nothing may end the process here.
            }
            running_.store(false);
        });
    } catch (const std::system_error& error) {
        running_.store(false);
        throw std::system_error(error.code(), "thread constructor failed");
    }
    return true;
}

void DadoriZIJob::Cancel() {
    cancelled_.store(true);
    // Start clears cancelled_ but not this counter, so old tokens stay stale after a restart.
    generation_.fetch_add(1);
}

bool DadoriZIJob::IsCancelled(uint64_t token) const { return cancelled_.load() || token != generation_.load(); }

void DadoriZIJob::Stop() {
    // Set before the join so that a polling body can end. Must not be called from the body, which
    // would join itself.
    cancelled_.store(true);
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (worker_.joinable()) worker_.join();
    running_.store(false);
}

void DadoriZIJob::Shutdown() {
    // Joining first means the worker can add nothing after the clear.
    Stop();
    std::lock_guard<std::mutex> lock(queue_mutex_);
    pending_.clear();
}

void DadoriZIJob::PostUpdate(const std::wstring& movie_key, uint64_t token, DadoriZIUpdate update,
                             const std::function<void()>& notify) {
    update.movie_path = movie_key;
    update.generation = token;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        pending_.push_back(std::move(update));
    }
    if (notify) notify();
}

void DadoriZIJob::PostProgress(const std::wstring& movie_key, uint64_t token, int percent,
                               const std::function<void()>& notify) {
    percent = std::clamp(percent, 0, 100);
    DadoriZIUpdate value;
    value.kind = DadoriZIUpdateKind::SetValue;
    value.control = "ProgressBarDadoriZI";
    value.value = percent;
    PostUpdate(movie_key, token, std::move(value), notify);
    DadoriZIUpdate text;
    text.kind = DadoriZIUpdateKind::SetText;
    text.control = "LProgressAI";
    text.text = std::to_wstring(percent) + L"%";
    PostUpdate(movie_key, token, std::move(text), notify);
}

std::vector<DadoriZIUpdate> DadoriZIJob::TakeUpdates() {
    std::vector<DadoriZIUpdate> taken;
    std::lock_guard<std::mutex> lock(queue_mutex_);
    taken.swap(pending_);
    return taken;
}

void DadoriZIJob::FailNextThreadCreationForTesting() { g_fail_next_thread.store(true); }

DadoriZIWorkerPlatform* CurrentWorkerPlatform() { return t_platform; }

DadoriZIWorkerPlatform& RequireWorkerPlatform() {
    if (t_platform == nullptr) throw std::logic_error("DadoriZI worker platform is not installed");
    return *t_platform;
}

ScopedWorkerPlatform::ScopedWorkerPlatform(DadoriZIWorkerPlatform* platform) : previous_(t_platform) {
    t_platform = platform;
}

ScopedWorkerPlatform::~ScopedWorkerPlatform() { t_platform = previous_; }

}  // namespace player_core
