#pragma once

// The player's millisecond tick clock: GetTickCount64 unless a test has
// installed its own source.

#include <cstdint>

namespace player::platform {

using TickSource = uint64_t (*)();

// Any thread.
uint64_t NowTickMs();

// Test-only: null restores GetTickCount64. The source must stay callable
// from every thread until it is replaced.
void SetTickSourceForTesting(TickSource source);

}  // namespace player::platform
