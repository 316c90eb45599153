/*
 * Loads the source pointer once per call, so a concurrent reset to null cannot fall between check
 * and use.
 */
#include "player/platform/clock.h"

#include <windows.h>

#include <atomic>

namespace player::platform {

namespace {
std::atomic<TickSource> g_source{nullptr};
}

uint64_t NowTickMs() {
    if (const TickSource source = g_source.load()) return source();
    return GetTickCount64();
}

void SetTickSourceForTesting(TickSource source) { g_source.store(source); }

}  // namespace player::platform
