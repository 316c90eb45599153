#pragma once

// What the online subtitle service clients share: the answer of one HTTP
// call and the per-thread slots that hold the running job's cancel flag and
// platform while its body runs.

#include "player/subtitles/subtitle_platform.h"

#include <atomic>
#include <cstdint>
#include <string_view>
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

// The request both the OpenSubtitles and the Napisy24 units send: agent
// "DEVUrorov/9.7", the system proxy, URL limits 256/2048/2048, timeouts
// 5/5/10/15 s, 32 MiB, a read of nothing ends the body, cancelled through
// the slots. url and method are borrowed.
player::platform::HttpRequestOptions ServiceRequestOptions(std::string_view url, std::string_view method,
                                                           const JobSlots& slots);

// Status and body of a complete response; status 0 and no body otherwise.
ServiceResponse CompleteResponse(player::platform::HttpResponse&& response);

}  // namespace player::core::subtitle_services
