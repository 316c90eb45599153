/*
 * Pins format_rfc3339 to exact strings for hand-built instants, then puts a live local_now()
 * through the same formatter. The fixed cases set wall time and offset independently, so they do
 * not depend on the time zone of the machine; the live test checks the shape of the text and the
 * closeness to the system clock.
 */
#include "updater/src/core/local_time.h"

#include <gtest/gtest.h>

#include <regex>

namespace core {
namespace {

using namespace std::chrono;

LocalInstant at(int y, unsigned mo, unsigned d, int h, int mi, int s, int64_t ticks, int offset_minutes) {
    LocalInstant instant;
    instant.local = local_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + Ticks(ticks);
    instant.offset = minutes(offset_minutes);
    return instant;
}

TEST(FormatRfc3339, FractionAndOffset) {
    struct Case {
        LocalInstant instant;
        const char* text;
    };
    // Ticks are 100 ns: 2500000 make 0.25 s, written .250; 1230 make 123 µs and need six digits; a
    // single tick needs nine. An offset of -330 minutes becomes -05:30.
    const Case cases[] = {
        {at(2026, 12, 27, 5, 1, 18, 0, 0), "2026-12-27T05:01:18+00:00"},
        {at(2026, 12, 27, 5, 1, 18, 2500000, 60), "2026-12-27T05:01:18.250+01:00"},
        {at(2026, 7, 1, 23, 59, 59, 1230, 120), "2026-07-01T23:59:59.000123+02:00"},
        {at(2026, 7, 1, 0, 0, 0, 1, -330), "2026-07-01T00:00:00.000000100-05:30"},
        {at(2026, 7, 1, 0, 0, 0, 9999999, 345), "2026-07-01T00:00:00.999999900+05:45"},
        {at(1999, 1, 2, 3, 4, 5, 10000, -600), "1999-01-02T03:04:05.001-10:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_rfc3339(c.instant), c.text);
}

TEST(LocalNow, IsLocalWallTimeWithWholeMinuteOffset) {
    LocalInstant now = local_now();
    std::string text = format_rfc3339(now);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")))
        << text;
    // Local time minus the offset is UTC, close to the system clock.
    auto utc = now.local.time_since_epoch() - now.offset;
    auto system = system_clock::now().time_since_epoch();
    // The clocks are read one after the other, hence a tolerance instead of equality.
    EXPECT_LT(abs(duration_cast<seconds>(utc - system).count()), 5);
}

}  // namespace
}  // namespace core
