/*
 * Turns blocks of PCM into mean-square power and keeps two running averages of it, converted to dB
 * when they are published. Each accepted call first checks that its accumulators still belong to
 * the current generation, rate and channel count, then folds its power in and stores the results
 * in atomics that GetSnapshot reads. A reset bumps a counter instead of touching the accumulators,
 * which leaves them to one thread without a lock.
 */
#include "player/playback/pcm_level_meter.h"

#include <algorithm>
#include <cmath>

namespace player_core {

namespace {

constexpr double kFloorPower = 1e-12;  // -120 dB
constexpr double kBlockSeconds = 0.4;
constexpr double kQuietBlockDb = -60.0;
constexpr double kLongTermSeconds = 20.0;
constexpr double kValidSeconds = 0.8;

double ToDb(double power) { return 10.0 * std::log10(std::max(power, kFloorPower)); }

template <typename Sample, typename Scale>
double SumOfSquares(const void* samples, uint64_t count, Scale scale) {
    const auto* values = static_cast<const Sample*>(samples);
    double sum = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const double value = scale(values[i]);
        // A skipped NaN or infinity still counts in the caller's divisor, so it weighs as a silent
        // sample.
        if (std::isfinite(value)) sum += value * value;
    }
    return sum;
}

}  // namespace

void PcmLevelMeter::SetEnabled(bool enabled) {
    // The exchange makes a repeated call with the same value a no-op, so current levels stay
    // valid.
    if (enabled_.exchange(enabled) != enabled) {
        valid_ = false;
        ++generation_;
    }
}

void PcmLevelMeter::Reset() {
    valid_ = false;
    ++generation_;
}

PcmLevelMeter::Snapshot PcmLevelMeter::GetSnapshot() const {
    Snapshot snapshot;
    snapshot.long_term_db = long_term_db_.load();
    snapshot.smoothed_db = smoothed_db_.load();
    snapshot.valid = valid_.load() && enabled_.load() && published_generation_.load() == generation_.load();
    return snapshot;
}

void PcmLevelMeter::ProcessSamples(const void* samples, uint64_t count, uint32_t channels, uint32_t rate, int format) {
    if (!enabled_ || rate == 0 || channels == 0 || !samples) return;
    if (format != kFloat32 && format != kInt16 && format != kInt32) return;
    if (count % channels != 0) return;

    // Read once, so the check before publishing compares against the generation these sums were
    // made for.
    const int32_t generation = generation_.load();
    if (generation != block_generation_ || rate != block_rate_ || channels != block_channels_) {
        block_generation_ = generation;
        block_rate_ = rate;
        block_channels_ = channels;
        block_sum_ = 0.0;
        smoothed_power_ = 0.0;
        long_term_power_ = 0.0;
        long_term_seconds_ = 0.0;
        block_frames_ = 0;
        valid_ = false;
    }

    double sum = 0.0;
    if (format == kFloat32) {
        sum = SumOfSquares<float>(samples, count, [](float v) { return static_cast<double>(v); });
    } else if (format == kInt16) {
        sum = SumOfSquares<int16_t>(samples, count, [](int16_t v) { return v / 32768.0; });
    } else {
        sum = SumOfSquares<int32_t>(samples, count, [](int32_t v) { return v / 2147483648.0; });
    }
    const uint64_t frames = count / channels;
    const double mean_square = count == 0 ? 0.0 : sum / static_cast<double>(count);

    // Rises faster than it falls: a 10 ms block closes about 11.8% of the gap upward, 2.2%
    // downward.
    const double tau = mean_square > smoothed_power_ ? 0.08 : 0.45;
    const double a = std::exp(-(static_cast<double>(frames) / rate) / tau);
    smoothed_power_ += (1.0 - a) * (mean_square - smoothed_power_);

    block_sum_ += sum / channels;
    block_frames_ += frames;
    if (static_cast<double>(block_frames_) >= kBlockSeconds * rate) {
        const double block_power = block_sum_ / static_cast<double>(block_frames_);
        if (ToDb(block_power) > kQuietBlockDb) {
            const double seconds = static_cast<double>(block_frames_) / rate;
            // Zero power means no loud block yet; starting from the first one avoids a slow climb
            // from silence.
            if (long_term_power_ == 0.0) {
                long_term_power_ = block_power;
            } else {
                long_term_power_ += (1.0 - std::exp(-seconds / kLongTermSeconds)) * (block_power - long_term_power_);
            }
            long_term_seconds_ += seconds;
        }
        block_sum_ = 0.0;
        block_frames_ = 0;
    }

    // A reset or disable that arrived during the sums drops the results here, before any level is
    // stored.
    if (generation_.load() != generation || !enabled_) return;
    long_term_db_ = ToDb(long_term_power_);
    smoothed_db_ = ToDb(smoothed_power_);
    published_generation_ = generation;
    valid_ = long_term_seconds_ >= kValidSeconds;
}

}  // namespace player_core
