// Cost of the spectrum analyser on a 48 kHz stereo stream, as the share of
// one core that analysing the stream in real time takes:
//   audio_analysis_benchmark  ->  "<frames per block> <percent of one core>" per line
// for blocks of 10 ms, 1024 frames and 40 ms of 16-bit audio (the tap's usual
// sizes). Each figure is the best of five runs over 60 s of audio.
#include "benchmarks/bench_clock.h"
#include "player/playback/audio_analyzer.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kSeconds = 60;
constexpr int kRuns = 5;

}  // namespace

int wmain() {
    std::vector<int16_t> stream(size_t{2} * kRate * kSeconds);
    for (size_t f = 0; f < stream.size() / 2; ++f) {
        const double t = double(f) / kRate;
        stream[2 * f] = int16_t(12000 * std::sin(2 * 3.14159265358979 * 440 * t) + 3000 * std::sin(f * 0.37));
        stream[2 * f + 1] = int16_t(9000 * std::sin(2 * 3.14159265358979 * 1250 * t));
    }
    auto analyzer = std::make_unique<AudioSpectrumAnalyzer>();
    uint64_t sequence = 0;
    for (size_t frames : {size_t{480}, size_t{1024}, size_t{1920}}) {
        double best = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            analyzer->Reset();
            const double start = (bench::NowMs() / 1000.0);
            for (size_t at = 0; at + 2 * frames <= stream.size(); at += 2 * frames) {
                analyzer->ProcessInt16(stream.data() + at, 2 * frames, 2);
            }
            best = std::min(best, (bench::NowMs() / 1000.0) - start);
            sequence += analyzer->GetSnapshot().sequence;
        }
        std::printf("%zu %.3f\n", frames, 100.0 * best / kSeconds);
    }
    return sequence == 0 ? 1 : 0;
}
