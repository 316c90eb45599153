#include <cmath>

#include "updater/src/platform/mod/platform.h"

namespace platform {

namespace {

using namespace std::chrono;

constexpr int64_t kMicrosecondsPerDay = 86'400'000'000LL;

local_days epoch() { return local_days(year(1899) / December / 30); }

}  // namespace

double to_tdatetime(core::LocalDateTime at) {
    int64_t micros = (at - epoch()).count();
    return static_cast<double>(micros) / static_cast<double>(kMicrosecondsPerDay);
}

Result<core::LocalDateTime> from_tdatetime(double days) {
    if (!std::isfinite(days)) return core::Error("TDateTime w rejestrze nie jest liczbą skończoną");
    double micros = std::round(days * static_cast<double>(kMicrosecondsPerDay));  // halves away from zero
    if (micros >= 9223372036854775808.0 || micros < -9223372036854775808.0) {
        return core::Error("TDateTime w rejestrze jest poza zakresem");
    }
    core::LocalDateTime at = epoch() + microseconds(static_cast<int64_t>(micros));
    // The calendar years 1 to 9999.
    if (at < local_days(year(1) / January / 1) || at >= local_days(year(10000) / January / 1)) {
        return core::Error("TDateTime w rejestrze jest poza zakresem dat");
    }
    return at;
}

}  // namespace platform
