/*
 * Feeds the shell's clock from the live FakeClock, which InstalledNow, a plain function, finds
 * through a global pointer.
 */
#include "test_support/fake_clock.h"

#include "player/app/shell_clock.h"

using player_windows::SetShellClockForTesting;

namespace test_support {

namespace {
std::atomic<FakeClock*> g_installed{nullptr};

uint64_t InstalledNow() {
    FakeClock* clock = g_installed.load();
    return clock ? clock->Now() : 0;
}
}  // namespace

// Stores the pointer before setting the hook; the destructor undoes both in reverse, so the hook
// finds a clock.
FakeClock::FakeClock(uint64_t start_ms) : now_(start_ms) {
    g_installed.store(this);
    SetShellClockForTesting(&InstalledNow);
}

FakeClock::~FakeClock() {
    SetShellClockForTesting(nullptr);
    g_installed.store(nullptr);
}

}  // namespace test_support
