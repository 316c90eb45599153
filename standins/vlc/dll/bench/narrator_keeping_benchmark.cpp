// The narrator's keeping step through the libVLC stand-in: after each of ten
// precise seeks of the playing film, the time until the narrator is within
// 300 ms of it. Prints: median and worst (ms); -1 when a seek was not kept
// up with inside 5 s.

#include "standins/vlc/dll/tests/narrator_pair.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int wmain() {
    narrator_standin::NarratorPair pair;
    if (!pair.Open(DEVUROROV_VLC_MEDIA)) {
        std::fprintf(stderr, "the film and its narrator did not start\n");
        pair.Close();
        return 1;
    }
    // The narration lasts 3 s: the targets stay inside it.
    const int64_t targets[] = {2000, 400, 1600, 800, 2400, 200, 1200, 2200, 600, 1800};
    std::vector<int64_t> steps;
    bool missed = false;
    for (int64_t target : targets) {
        const int64_t step = pair.SeekAndTimeKeepingStep(target, 300, 5000);
        if (step < 0) missed = true;
        steps.push_back(step);
    }
    pair.Close();
    std::sort(steps.begin(), steps.end());
    std::printf("%lld %lld\n", static_cast<long long>(missed ? -1 : steps[steps.size() / 2]),
                static_cast<long long>(missed ? -1 : steps.back()));
    return 0;
}
