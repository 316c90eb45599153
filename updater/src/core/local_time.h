#pragma once

// Local date-times: the wall clock of the user's time zone, with no zone
// attached, and the RFC 3339 writing of an instant with its UTC offset.

#include <chrono>
#include <cstdint>
#include <string>

namespace core {

// 100-nanosecond ticks, the resolution of the system clock.
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// One instant as local wall time plus the offset of local time from UTC
// at that instant (local minus UTC).
struct LocalInstant {
    std::chrono::local_time<Ticks> local;
    std::chrono::minutes offset{0};
};

// Now, from the precise system clock converted with the current time zone
// rules (daylight saving included).
LocalInstant local_now();
// Now as a local date-time of microsecond precision.
LocalDateTime local_date_time_now();

// "2026-12-27T05:01:18.25+01:00" style: seconds with no fraction, or 3, 6
// or 9 fractional digits, as few as show the value exactly; the offset is
// always numeric ("+00:00", never "Z").
std::string format_rfc3339(const LocalInstant& instant);

}  // namespace core
