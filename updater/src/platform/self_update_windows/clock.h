#pragma once

// The waits of a self-update (the 10, 12 and 30 s deadlines, the 50 and
// 100 ms polls) through one seam, so that tests can run them faster.

#include <chrono>

namespace platform::self_update_windows {

class Deadline {
public:
    explicit Deadline(std::chrono::steady_clock::time_point end) : end_(end) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

Deadline deadline_after(std::chrono::milliseconds duration);
void pause_for(std::chrono::milliseconds duration);

// Test support: every duration above is multiplied by `scale` (1 in
// production programs, which never call this).
void set_time_scale_for_testing(double scale);

}  // namespace platform::self_update_windows
