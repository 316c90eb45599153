#pragma once

// What the online subtitle service clients share: the answer of one HTTP
// call and the per-thread slots that hold the running job's cancel flag and
// platform while its body runs.

#include "player/subtitles/subtitle_platform.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace player::core::subtitle_services {

struct ServiceResponse {
    int32_t status = 0;
    std::vector<uint8_t> body;
};

// A unit's two slots. Each unit defines its own thread_local instance.
struct JobSlots {
    const std::atomic<bool>* cancel = nullptr;
    const SubtitlePlatformServices* platform = nullptr;

    bool Cancelled() const { return cancel && cancel->load(); }
};

// Fills the slots for the scope and empties them on every way out,
// exceptions included. The job owns what the pointers point at.
class ScopedJobSlots {
public:
    ScopedJobSlots(JobSlots& slots, const std::atomic<bool>* cancel, const SubtitlePlatformServices* platform)
        : slots_(slots) {
        slots_.cancel = cancel;
        slots_.platform = platform;
    }
    ~ScopedJobSlots() {
        slots_.cancel = nullptr;
        slots_.platform = nullptr;
    }
    ScopedJobSlots(const ScopedJobSlots&) = delete;
    ScopedJobSlots& operator=(const ScopedJobSlots&) = delete;

private:
    JobSlots& slots_;
};

}  // namespace player::core::subtitle_services
