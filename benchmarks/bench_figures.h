#pragma once

#include <algorithm>
#include <vector>

namespace bench {

struct Figures {
    double median = 0;
    double worst = 0;
};

// Median and worst of a non-empty set of times.
inline Figures Summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

}  // namespace bench
