#pragma once

// A millisecond clock that moves only when a test says so, installed into
// the shell's clock (ShellNowMs) for its lifetime. One at a time.

#include <atomic>
#include <cstdint>

namespace test_support {

class FakeClock {
public:
    explicit FakeClock(uint64_t start_ms = 1'000'000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    uint64_t Now() const { return now_.load(); }
    void Advance(uint64_t ms) { now_.fetch_add(ms); }
    void Set(uint64_t ms) { now_.store(ms); }

private:
    std::atomic<uint64_t> now_;
};

}  // namespace test_support
