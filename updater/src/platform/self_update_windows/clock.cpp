/*
 * Turns nominal durations into deadlines and sleeps, both stretched or shortened by one
 * process-wide atomic factor.
 */
#include "updater/src/platform/self_update_windows/clock.h"

#include <atomic>
#include <thread>

namespace platform::self_update_windows {

namespace {

std::atomic<double> g_scale{1.0};

std::chrono::microseconds scaled(std::chrono::milliseconds duration) {
    // Scaling happens in microseconds so that small factors keep precision: 50 ms at 0.01 becomes
    // 500 us, not 0 ms.
    return std::chrono::microseconds(static_cast<long long>(static_cast<double>(duration.count()) * 1000.0 * g_scale.load()));
}

}  // namespace

Deadline deadline_after(std::chrono::milliseconds duration) {
    return Deadline(std::chrono::steady_clock::now() + scaled(duration));
}

void pause_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(scaled(duration)); }

void set_time_scale_for_testing(double scale) {
    // Zero or a negative factor is ignored and the previous scale stays.
    if (scale > 0.0) g_scale.store(scale);
}

}  // namespace platform::self_update_windows
