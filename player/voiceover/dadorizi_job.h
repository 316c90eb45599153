#pragma once

// One background job slot of the voice-over: at most one worker thread, a
// cancel flag with a generation counter by which stale results are known,
// and the queue of updates the worker hands to the UI thread.

#include "player/voiceover/dadorizi_update.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player_core {

class DadoriZIWorkerPlatform;

class DadoriZIJob {
public:
    DadoriZIJob() = default;
    ~DadoriZIJob();  // Shutdown
    DadoriZIJob(const DadoriZIJob&) = delete;
    DadoriZIJob& operator=(const DadoriZIJob&) = delete;

    // UI thread. False while a job runs. Throws std::system_error whose
    // what() begins "thread constructor failed" when no thread can be made;
    // the slot then stays startable.
    bool Start(std::function<void()> body);
    void Cancel();  // sets cancelled, then advances the generation; does not wait
    uint64_t Generation() const { return generation_.load(); }
    bool IsRunning() const { return running_.load(); }
    // Any thread: cancelled, or token is not the current generation.
    bool IsCancelled(uint64_t token) const;
    // Sets cancelled and waits for the worker.
    void Stop();
    // Stop, then drops every pending update.
    void Shutdown();

    // Any thread. Stamps the update, queues it and then calls notify (when
    // callable) with no lock held.
    void PostUpdate(const std::wstring& movie_key, uint64_t token, DadoriZIUpdate update,
                    const std::function<void()>& notify);
    // Percent clamped to 0..100: SetValue of "ProgressBarDadoriZI", then
    // SetText of "LProgressAI" ("42%").
    void PostProgress(const std::wstring& movie_key, uint64_t token, int percent, const std::function<void()>& notify);
    std::vector<DadoriZIUpdate> TakeUpdates();

    // Test-only: the next Start fails as if no thread could be created.
    static void FailNextThreadCreationForTesting();

private:
    // state_mutex_: Start/Stop on the UI thread; never held with queue_mutex_.
    std::mutex state_mutex_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<uint64_t> generation_{0};
    // queue_mutex_: leaf lock, any thread; never held with state_mutex_.
    std::mutex queue_mutex_;
    std::vector<DadoriZIUpdate> pending_;
};

// The worker platform in force on this thread; null by default.
DadoriZIWorkerPlatform* CurrentWorkerPlatform();
// The platform in force; throws std::logic_error "DadoriZI worker platform
// is not installed" when there is none.
DadoriZIWorkerPlatform& RequireWorkerPlatform();

// Installs a platform on this thread for its lifetime and restores the one
// that was in force, also when the scope ends by an exception.
class ScopedWorkerPlatform {
public:
    explicit ScopedWorkerPlatform(DadoriZIWorkerPlatform* platform);
    ~ScopedWorkerPlatform();
    ScopedWorkerPlatform(const ScopedWorkerPlatform&) = delete;
    ScopedWorkerPlatform& operator=(const ScopedWorkerPlatform&) = delete;

private:
    DadoriZIWorkerPlatform* previous_;
};

}  // namespace player_core
