/*
 * Turns performance counter ticks into milliseconds, so callers subtract two readings; the tick
 * rate is read once and kept.
 */
#pragma once

#include <windows.h>

namespace bench {

// Milliseconds on the performance counter.
inline double NowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / frequency;
}

}  // namespace bench
