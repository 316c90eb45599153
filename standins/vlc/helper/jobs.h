#pragma once

// Long file jobs of the helper (extraction, mixing, muxing, subtitles), each
// on a thread of its own so that other requests keep being served. The DLL
// polls a job for its progress and result and may ask it to stop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vlc_standin::helper {

enum class JobState : int32_t { Running = 0, Done = 1, Failed = 2, Cancelled = 3 };

class JobContext {
public:
    bool cancelled() const { return cancel_.load(); }
    // Progress of the whole job in percent.
    void Progress(int percent) { percent_.store(percent < 0 ? 0 : percent > 100 ? 100 : percent); }
    // Progress inside one stage spanning [from, to) of the whole.
    void StageProgress(int from, int to, double fraction) {
        Progress(from + static_cast<int>((to - from) * (fraction < 0 ? 0 : fraction > 1 ? 1 : fraction)));
    }

private:
    friend class Jobs;
    std::atomic<bool> cancel_{false};
    std::atomic<int> percent_{0};
};

// What a job's body ends with.
struct JobResult {
    JobState state = JobState::Failed;
    int64_t value = 0;    // Done: the job's value
    std::string message;  // Failed: why
    static JobResult Ok(int64_t value = 0) { return {JobState::Done, value, {}}; }
    static JobResult Fail(std::string why) { return {JobState::Failed, 0, std::move(why)}; }
    static JobResult Stopped() { return {JobState::Cancelled, 0, {}}; }
};

struct JobStatus {
    JobState state = JobState::Failed;
    int percent = 0;
    int64_t value = 0;
    std::string message;
};

class Jobs {
public:
    Jobs() = default;
    ~Jobs();  // cancels and joins every job
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    using Body = std::function<JobResult(JobContext&)>;
    uint32_t Start(Body body);  // the job's number
    // Nothing for an unknown job; a finished job is forgotten once reported.
    std::optional<JobStatus> Poll(uint32_t job);
    void Cancel(uint32_t job);

private:
    struct Job {
        JobContext context;
        std::mutex mutex;  // result, finished
        JobResult result;
        bool finished = false;
        std::thread thread;
    };
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Job>> jobs_;
    uint32_t next_ = 1;
};

}  // namespace vlc_standin::helper
