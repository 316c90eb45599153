/*
 * Turns blocks of interleaved PCM into a snapshot of waveforms, band levels, RMS and peak. The
 * three public entry points differ in the sample conversion they pass to one template, which
 * appends the block to ring buffers, then derives the waveforms and runs one FFT per channel over
 * the newest 2048 frames. The rings and the write index belong to the processing lock, the
 * finished snapshot to the snapshot lock.
 */
#include "player/playback/audio_analyzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kSize = AudioSpectrumAnalyzer::kSize;
constexpr size_t kBands = AudioSpectrumAnalyzer::kBands;
constexpr size_t kWaveformPoints = 256;
constexpr size_t kWaveformStep = kSize / kWaveformPoints;
constexpr float kPi = 3.14159265358979323846f;

// Hann window over 2048 points, denominator 2047, in single precision.
const std::array<float, kSize>& Window() {
    static const std::array<float, kSize> window = [] {
        std::array<float, kSize> w{};
        for (size_t j = 0; j < kSize; ++j) {
            w[j] = 0.5f - 0.5f * std::cos(2.0f * kPi * static_cast<float>(j) / static_cast<float>(kSize - 1));
        }
        return w;
    }();
    return window;
}

// Band b covers the bins from floor(2^(10 b / 64)) to the next band's start
// (at least one bin, at most up to bin 1024). The exponent is a float; no
// value lies near enough to an integer for exp2's rounding to matter.
struct BandTable {
    std::array<uint16_t, kBands> first{};
    std::array<uint16_t, kBands> end{};
};

const BandTable& Bands() {
    static const BandTable table = [] {
        auto start = [](size_t b) {
            const float exponent = 10.0f * static_cast<float>(b) / 64.0f;
            return static_cast<size_t>(std::floor(std::exp2(static_cast<double>(exponent))));
        };
        BandTable t;
        for (size_t b = 0; b < kBands; ++b) {
            const size_t lo = start(b);
            // Low bands floor to the same bin as their neighbour, so the end is raised past the
            // start: bands 0 and 1 both become [1, 2). Higher up the next start decides: band 32
            // gets [32, 35).
            const size_t hi = std::min(std::max(start(b + 1), lo + 1), size_t{1025});
            t.first[b] = static_cast<uint16_t>(lo);
            t.end[b] = static_cast<uint16_t>(hi);
        }
        return t;
    }();
    return table;
}

float Clamp1(float value) { return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

void Fft2048(float* data) {
    // Bit-reversal permutation.
    for (size_t i = 1, j = 0; i < kSize; ++i) {
        // j counts in bit-reversed order: adding one clears the set bits from the top down and
        // sets the first clear one. For i = 1, 2, 3 it becomes 1024, 512, 1536.
        size_t bit = kSize >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
    }
    for (size_t len = 2; len <= kSize; len <<= 1) {
        const float angle = -2.0f * kPi / static_cast<float>(len);
        const float step_re = std::cos(angle);
        const float step_im = std::sin(angle);
        const size_t half = len / 2;
        for (size_t group = 0; group < kSize; group += len) {
            float w_re = 1.0f;
            float w_im = 0.0f;
            for (size_t k = 0; k < half; ++k) {
                float* a = data + 2 * (group + k);
                float* b = data + 2 * (group + k + half);
                const float t_re = b[0] * w_re - b[1] * w_im;
                const float t_im = b[0] * w_im + b[1] * w_re;
                b[0] = a[0] - t_re;
                b[1] = a[1] - t_im;
                a[0] += t_re;
                a[1] += t_im;
                // The twiddle factor advances by one complex multiplication. The old w_re is still
                // needed for w_im, hence the temporary.
                const float next_re = w_re * step_re - w_im * step_im;
                w_im = w_re * step_im + w_im * step_re;
                w_re = next_re;
            }
        }
    }
}

AudioSpectrumAnalyzer::AudioSpectrumAnalyzer() {
    std::memset(mid_, 0, sizeof mid_);
    std::memset(left_, 0, sizeof left_);
    std::memset(right_, 0, sizeof right_);
    std::memset(&snapshot_, 0, sizeof snapshot_);
    Window();
    Bands();
}

size_t AudioSpectrumAnalyzer::BandFirstBin(size_t band) { return band < kBands ? Bands().first[band] : 0; }

size_t AudioSpectrumAnalyzer::BandEndBin(size_t band) { return band < kBands ? Bands().end[band] : 0; }

void AudioSpectrumAnalyzer::ProcessFloat(const float* samples, uint64_t count, uint32_t channels) {
    // Non-finite values are caught before the clamp: a NaN would pass its comparisons unchanged,
    // and one such sample in a ring would spoil the whole FFT until it was overwritten.
    Process(samples, count, channels, [](float value) { return std::isfinite(value) ? Clamp1(value) : 0.0f; });
}

void AudioSpectrumAnalyzer::ProcessInt16(const int16_t* samples, uint64_t count, uint32_t channels) {
    Process(samples, count, channels, [](int16_t value) { return Clamp1(static_cast<float>(value) * (1.0f / 32768.0f)); });
}

void AudioSpectrumAnalyzer::ProcessInt32(const int32_t* samples, uint64_t count, uint32_t channels) {
    Process(samples, count, channels, [](int32_t value) {
        // The scaling runs in double because a float holds 24 significant bits; after the
        // narrowing the largest int32 is exactly 1.0.
        return Clamp1(static_cast<float>(static_cast<double>(value) * (1.0 / 2147483648.0)));
    });
}

template <typename Sample, typename Convert>
void AudioSpectrumAnalyzer::Process(const Sample* samples, uint64_t count, uint32_t channels, Convert convert) {
    if (count == 0 || !samples || channels == 0 || count % channels != 0) return;
    const uint64_t frames = count / channels;

    std::lock_guard processing(processing_mutex_);
    AudioSpectrumSnapshot next;
    std::memset(&next, 0, sizeof next);

    double left_squares = 0.0;
    double right_squares = 0.0;
    float left_peak = 0.0f;
    float right_peak = 0.0f;
    const Sample* frame = samples;
    // A block longer than 2048 frames overwrites its own start in the rings, yet RMS and peak
    // cover the whole block.
    for (uint64_t f = 0; f < frames; ++f, frame += channels) {
        const float left = convert(frame[0]);
        const float right = channels >= 2 ? convert(frame[1]) : left;
        left_[write_index_] = left;
        right_[write_index_] = right;
        mid_[write_index_] = (left + right) * 0.5f;
        write_index_ = (write_index_ + 1) & (kSize - 1);
        left_squares += static_cast<double>(left) * left;
        right_squares += static_cast<double>(right) * right;
        left_peak = std::max(left_peak, std::fabs(left));
        right_peak = std::max(right_peak, std::fabs(right));
    }
    next.left_rms = static_cast<float>(std::sqrt(left_squares / static_cast<double>(frames)));
    next.right_rms = static_cast<float>(std::sqrt(right_squares / static_cast<double>(frames)));
    next.left_peak = left_peak;
    next.right_peak = right_peak;

    for (size_t j = 0; j < kWaveformPoints; ++j) {
        // The write index is the oldest sample, so point 0 is the oldest and point 255 lies 2040
        // samples later, seven short of the newest.
        const size_t at = (write_index_ + kWaveformStep * j) & (kSize - 1);
        next.mid_waveform[j] = mid_[at];
        next.left_waveform[j] = left_[at];
        next.right_waveform[j] = right_[at];
    }
    // Both calls merge into the zeroed bands by maximum. Channels in opposite phase therefore
    // still show, where a mono sum would cancel.
    AddSpectrum(left_, next.bands);
    AddSpectrum(right_, next.bands);

    std::lock_guard lock(snapshot_mutex_);
    next.sequence = snapshot_.sequence + 1;
    snapshot_ = next;
}

// bands[b] = max(bands[b], level of the buffer's spectrum in band b).
void AudioSpectrumAnalyzer::AddSpectrum(const float* buffer, float* bands) const {
    const std::array<float, kSize>& window = Window();
    float data[2 * kSize];
    for (size_t j = 0; j < kSize; ++j) {
        // Reading from the write index puts the ring into time order, so the window fades the
        // oldest and newest samples and not the middle.
        data[2 * j] = window[j] * buffer[(write_index_ + j) & (kSize - 1)];
        data[2 * j + 1] = 0.0f;
    }
    Fft2048(data);
    const BandTable& table = Bands();
    for (size_t b = 0; b < kBands; ++b) {
        float largest = 0.0f;  // squared magnitude
        for (size_t k = table.first[b]; k < table.end[b]; ++k) {
            largest = std::max(largest, data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1]);
        }
        // A full-scale sine centred on a bin has a magnitude of about 2048 / 2, halved again by
        // the window's mean of 1/2, so 512 maps to m = 1.
        const float m = std::sqrt(largest) / 512.0f;
        // Maps -60..0 dB to 0..1: m = 0.1 is -20 dB and gives 40 / 60 = 0.67. The floor of 0.00001
        // keeps log10 away from 0; silence comes to -100 dB and is clamped to 0.
        const float level = (20.0f * std::log10(std::max(m, 0.00001f)) + 60.0f) / 60.0f;
        bands[b] = std::max(bands[b], std::min(std::max(level, 0.0f), 1.0f));
    }
}

AudioSpectrumSnapshot AudioSpectrumAnalyzer::GetSnapshot() const {
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_;
}

void AudioSpectrumAnalyzer::Reset() {
    // Waits for a block in progress, which could otherwise publish its old samples after the
    // snapshot was cleared.
    std::lock_guard processing(processing_mutex_);
    std::memset(mid_, 0, sizeof mid_);
    std::memset(left_, 0, sizeof left_);
    std::memset(right_, 0, sizeof right_);
    write_index_ = 0;
    std::lock_guard lock(snapshot_mutex_);
    std::memset(&snapshot_, 0, sizeof snapshot_);
}
