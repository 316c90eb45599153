#pragma once

// Loudness of the playing audio: a fast-smoothed level and a long-term level
// (20 s time constant over 0.4 s blocks louder than -60 dB), in dB of the
// mean square of samples scaled to -1..1 (0 dB: a full-scale square wave).
//
// ProcessSamples runs on libVLC's audio thread and alone owns the
// accumulators; SetEnabled, Reset and GetSnapshot run on the UI thread.
// Every enable, disable and reset starts a new generation: levels computed
// across it are never published, and the snapshot is not valid until the
// new generation has published.

#include <atomic>
#include <cstdint>

namespace player_core {

class PcmLevelMeter {
public:
    struct Snapshot {
        double long_term_db = -120.0;
        double smoothed_db = -120.0;
        bool valid = false;
    };

    // Sample formats: 1 float, 2 signed 16-bit, 3 signed 32-bit, interleaved.
    static constexpr int kFloat32 = 1;
    static constexpr int kInt16 = 2;
    static constexpr int kInt32 = 3;

    PcmLevelMeter() = default;
    PcmLevelMeter(const PcmLevelMeter&) = delete;
    PcmLevelMeter& operator=(const PcmLevelMeter&) = delete;

    void SetEnabled(bool enabled);
    void Reset();
    Snapshot GetSnapshot() const;

    // `count` over all channels; ignored unless enabled, with a non-zero
    // rate and channel count, a known format and a count that is a multiple
    // of the channels. Does not allocate.
    void ProcessSamples(const void* samples, uint64_t count, uint32_t channels, uint32_t rate, int format);

private:
    std::atomic<bool> enabled_{false};
    std::atomic<bool> valid_{false};
    std::atomic<int32_t> generation_{1};
    std::atomic<int32_t> published_generation_{0};
    // The audio thread's accumulators.
    int32_t block_generation_ = 0;
    uint32_t block_rate_ = 0;
    uint32_t block_channels_ = 0;
    double block_sum_ = 0.0;          // sum over the block's frames of the per-frame mean square
    double smoothed_power_ = 0.0;
    double long_term_power_ = 0.0;
    double long_term_seconds_ = 0.0;  // audio folded into long_term_power_
    uint64_t block_frames_ = 0;
    // Published levels.
    std::atomic<double> long_term_db_{-120.0};
    std::atomic<double> smoothed_db_{-120.0};
};

}  // namespace player_core
