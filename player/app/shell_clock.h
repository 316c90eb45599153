#pragma once

// The shell's monotonic clock in milliseconds: GetTickCount64, unless a test
// has set its own. Any thread.

#include <cstdint>

namespace player_windows {

uint64_t ShellNowMs();

// Test support: replaces the clock; null restores GetTickCount64.
void SetShellClockForTesting(uint64_t (*clock)());

}  // namespace player_windows
