/*
 * Runs each job body on a thread of its own and keeps the job under its number until its end has
 * been reported. Start, Poll and Cancel meet in the map guarded by mutex_, while a job's own mutex
 * guards the result its thread leaves behind. Cancelling only raises a flag, which the body has to
 * check for itself.
 */
#include "standins/vlc/helper/jobs.h"

#include <exception>
#include <optional>
#include <vector>

namespace vlc_standin::helper {

Jobs::~Jobs() {
    std::map<uint32_t, std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    // Every flag is raised before the first join, so the jobs wind down side by side instead of
    // one after another.
    for (auto& [id, job] : jobs) job->context.cancel_.store(true);
    for (auto& [id, job] : jobs) job->thread.join();
}

uint32_t Jobs::Start(Body body) {
    auto job = std::make_shared<Job>();
    std::lock_guard lock(mutex_);
    uint32_t id = next_++;
    jobs_[id] = job;
    job->thread = std::thread([job, body = std::move(body)] {
        JobResult result;
        try {
            result = body(job->context);
        } catch (const std::exception& e) {
            result = JobResult::Fail(e.what());
        } catch (...) {
            result = JobResult::Fail("the job failed");
        }
        if (result.state == JobState::Done) job->context.Progress(100);
        std::lock_guard lock(job->mutex);
        job->result = std::move(result);
        job->finished = true;
    });
    return id;
}

std::optional<JobStatus> Jobs::Poll(uint32_t id) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it == jobs_.end()) return std::nullopt;
        job = it->second;
    }
    JobStatus status;
    status.percent = job->context.percent_.load();
    {
        std::lock_guard lock(job->mutex);
        if (!job->finished) {
            status.state = JobState::Running;
            return status;
        }
        status.state = job->result.state;
        status.value = job->result.value;
        status.message = job->result.message;
    }
    {
        std::lock_guard lock(mutex_);
        // The number is unknown from here on. The local shared_ptr keeps the job alive for the
        // join, as destroying a joinable std::thread would end the process.
        jobs_.erase(id);
    }
    job->thread.join();
    return status;
}

void Jobs::Cancel(uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it != jobs_.end()) it->second->context.cancel_.store(true);
}

}  // namespace vlc_standin::helper
