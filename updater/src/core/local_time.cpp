/*
 * Reads the system clock once and derives both the local time and its UTC offset from that
 * reading, so the two belong together. Time is carried in 100-nanosecond ticks, moved from the
 * 1601 epoch to the 1970 one. format_rfc3339 prints such an instant with its offset, and
 * local_date_time_now drops the offset and the last tick digit.
 */
#include "updater/src/core/local_time.h"

#include <windows.h>

#include <cstdio>

namespace core {

namespace {

// Ticks between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr int64_t kFileTimeToUnix = 116444736000000000LL;

int64_t to_ticks(const FILETIME& time) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Milliseconds since 1601 of a calendar time.
bool to_milliseconds(const SYSTEMTIME& time, int64_t& out) {
    FILETIME file_time{};
    if (!SystemTimeToFileTime(&time, &file_time)) return false;
    // 10000 ticks of 100 ns make one millisecond.
    out = to_ticks(file_time) / 10000;
    return true;
}

}  // namespace

LocalInstant local_now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    int64_t utc_ticks = to_ticks(now);
    LocalInstant instant;
    SYSTEMTIME utc{}, local{};
    int64_t utc_ms = 0, local_ms = 0;
    // For 12:00:00.123 UTC and 14:00:00.123 local the difference is 7200000 ms, or 120 minutes.
    // SYSTEMTIME ends at milliseconds, so the finer digits of the result come from utc_ticks
    // instead.
    if (FileTimeToSystemTime(&now, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) &&
        to_milliseconds(utc, utc_ms) && to_milliseconds(local, local_ms)) {
        // Both carry the same millisecond, so the difference is the offset.
        instant.offset = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::milliseconds(local_ms - utc_ms));
    }
    instant.local = std::chrono::local_time<Ticks>(Ticks(utc_ticks - kFileTimeToUnix) + instant.offset);
    return instant;
}

LocalDateTime local_date_time_now() {
    return std::chrono::floor<std::chrono::microseconds>(local_now().local);
}

std::string format_rfc3339(const LocalInstant& instant) {
    using namespace std::chrono;
    // floor rounds towards the earlier day, which keeps the time of day non-negative even before
    // 1970.
    local_days day = floor<days>(instant.local);
    year_month_day date(day);
    Ticks in_day = instant.local - day;
    hh_mm_ss<Ticks> clock(in_day);
    int64_t ticks = (clock.subseconds()).count();  // 0 .. 9999999

    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                               static_cast<int>(clock.seconds().count()));
    std::string out(buffer, static_cast<size_t>(length));
    if (ticks != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, "%09lld", static_cast<long long>(ticks * 100));
        // The fraction takes the shortest of 3, 6 or 9 digits that loses nothing: 1230000 ticks
        // give .123, 1234560 give .123456 and 1234567 give .123456700. A whole second has no
        // fraction at all.
        size_t digits = ticks % 10000 == 0 ? 3 : (ticks % 10 == 0 ? 6 : 9);
        out += '.';
        out.append(fraction, digits);
    }
    int64_t offset = instant.offset.count();
    char sign = offset < 0 ? '-' : '+';
    // The sign is taken off first, since division and remainder would both carry it: -90 minutes
    // must print as -01:30. A zero offset prints as +00:00.
    if (offset < 0) offset = -offset;
    std::snprintf(buffer, sizeof buffer, "%c%02lld:%02lld", sign, static_cast<long long>(offset / 60),
                  static_cast<long long>(offset % 60));
    out += buffer;
    return out;
}

}  // namespace core
