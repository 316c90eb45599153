/*
 * Reads the time through an atomic function pointer, so a test can swap the clock while other
 * threads read it.
 */
#include "player/app/shell_clock.h"

#include <windows.h>

#include <atomic>

namespace player_windows {
namespace {

std::atomic<uint64_t (*)()> g_test_clock{nullptr};

}  // namespace

uint64_t ShellNowMs() {
    uint64_t (*clock)() = g_test_clock.load();
    return clock ? clock() : GetTickCount64();
}

void SetShellClockForTesting(uint64_t (*clock)()) { g_test_clock.store(clock); }

}  // namespace player_windows
