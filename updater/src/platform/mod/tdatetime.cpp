#include <cmath>

#include "updater/src/platform/mod/platform.h"

namespace platform {

namespace {

using namespace std::chrono;

constexpr int64_t kMicrosecondsPerDay = 86'400'000'000LL;
constexpr char kOutsideDates[] = "TDateTime w rejestrze jest poza zakresem dat";

local_days epoch() { return local_days(year(1899) / December / 30); }

}  // namespace

double to_tdatetime(core::LocalDateTime at) {
    int64_t micros = (at - epoch()).count();
    return static_cast<double>(micros) / static_cast<double>(kMicrosecondsPerDay);
}

Result<core::LocalDateTime> from_tdatetime(double days) {
    if (!std::isfinite(days)) return core::Error("TDateTime w rejestrze nie jest liczbą skończoną");
    double approximate = days * static_cast<double>(kMicrosecondsPerDay);
    if (approximate >= 9223372036854775808.0 || approximate < -9223372036854775808.0) {
        return core::Error("TDateTime w rejestrze jest poza zakresem");
    }
    // Far beyond the years 1 to 9999 (and the exact product below fits).
    if (std::fabs(days) >= 1e8) return core::Error(kOutsideDates);
    // The product of the whole days is exact; the fraction's keeps the
    // microsecond that a plain double product of this size can lose.
    double whole = std::trunc(days);
    double fraction = days - whole;
    int64_t micros = static_cast<int64_t>(whole) * kMicrosecondsPerDay +
                     static_cast<int64_t>(std::round(fraction * static_cast<double>(kMicrosecondsPerDay)));
    core::LocalDateTime at = epoch() + microseconds(micros);
    // The calendar years 1 to 9999.
    if (at < local_days(year(1) / January / 1) || at >= local_days(year(10000) / January / 1)) {
        return core::Error(kOutsideDates);
    }
    return at;
}

}  // namespace platform
