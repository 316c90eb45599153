/*
 * Checks the conversion between local times and day counts from 1899-12-30 in both directions.
 * Exact pairs come first, then long runs of microseconds there and back, then the refused values
 * with their messages. The at() helper builds the expected times from calendar parts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "updater/src/platform/mod/platform.h"

namespace platform {
namespace {

using namespace std::chrono;

// The microseconds may be negative: -1 on a midnight gives the last microsecond of the day before.
core::LocalDateTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, int64_t us = 0) {
    return local_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + microseconds(us);
}

TEST(TDateTime, ConvertsBothWays) {
    struct Case {
        double days;
        core::LocalDateTime time;
    };
    // The fractions are exact in binary, so the doubles can be compared with ==. Negative days
    // count straight back: -1.25 is 30 hours before the epoch, which is 18:00 on December 28.
    const Case cases[] = {
        {46371.4375, at(2026, 12, 15, 10, 30, 0)},
        {45000.5, at(2023, 3, 15, 12, 0, 0)},
        {-1.25, at(1899, 12, 28, 18, 0, 0)},
        {0.0, at(1899, 12, 30, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_tdatetime(c.time), c.days);
        Result<core::LocalDateTime> read = from_tdatetime(c.days);
        ASSERT_TRUE(read.ok()) << c.days;
        EXPECT_EQ(*read, c.time) << c.days;
    }
}

TEST(TDateTime, KeepsTheMicrosecondAndRoundsHalvesAway) {
    // Microseconds of a few seconds on either side of the epoch and today;
    // the double holds a microsecond exactly until about 2042.
    for (core::LocalDateTime start : {at(2026, 12, 15, 10, 30, 0), at(2041, 12, 31, 23, 59, 57), at(1899, 12, 29, 23, 59, 59),
                                      at(1760, 1, 1, 0, 0, 0)}) {
        // The step of 7 samples three seconds without testing each microsecond.
        for (int64_t us = 0; us < 3'000'000; us += 7) {
            core::LocalDateTime time = start + microseconds(us);
            ASSERT_EQ(from_tdatetime(to_tdatetime(time)).value(), time) << us;
        }
    }
    // Half a microsecond on either side of the epoch.
    double half = 0.5 / 86'400'000'000.0;
    // std::round takes halves away from zero, so half a microsecond becomes 1 after the epoch and
    // -1 before it.
    EXPECT_EQ(from_tdatetime(half).value(), at(1899, 12, 30, 0, 0, 0, 1));
    EXPECT_EQ(from_tdatetime(-half).value(), at(1899, 12, 30, 0, 0, 0, -1));
}

TEST(TDateTime, RefusesValuesOutsideTheRange) {
    struct Case {
        double days;
        const char* text;
    };
    // 1e9 days are 8.64e19 microseconds, more than 64 bits hold, so they get the shorter message.
    // 2958466 is 10000-01-01 and -693594 is the day before 0001-01-01, each just past the calendar
    // limits.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "TDateTime w rejestrze nie jest liczbą skończoną"},
        {std::numeric_limits<double>::infinity(), "TDateTime w rejestrze nie jest liczbą skończoną"},
        {-std::numeric_limits<double>::infinity(), "TDateTime w rejestrze nie jest liczbą skończoną"},
        {1e9, "TDateTime w rejestrze jest poza zakresem"},
        {-1e9, "TDateTime w rejestrze jest poza zakresem"},
        {2958466.0, "TDateTime w rejestrze jest poza zakresem dat"},
        {-693594.0, "TDateTime w rejestrze jest poza zakresem dat"},
    };
    for (const Case& c : cases) {
        Result<core::LocalDateTime> read = from_tdatetime(c.days);
        ASSERT_FALSE(read.ok()) << c.days;
        EXPECT_EQ(read.error().text(), c.text) << c.days;
    }
    EXPECT_TRUE(from_tdatetime(2958465.5).ok());   // 9999-12-31 12:00
    EXPECT_TRUE(from_tdatetime(-693593.0).ok());   // 0001-01-01
}

}  // namespace
}  // namespace platform
