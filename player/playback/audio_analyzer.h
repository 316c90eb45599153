#pragma once

// What the audio visualisations draw: the last 2048 samples of the left,
// right and mid signal as 256-point waveforms, a 64-band logarithmic
// spectrum of the louder channel, and the RMS and peak of the last block.
//
// Blocks arrive on libVLC's audio thread, snapshots are read on the render
// thread, Reset runs on the UI thread. The processing lock serialises blocks
// and Reset; the snapshot lock is held only to copy the snapshot, so a reader
// never waits for an FFT. Lock order: processing, then snapshot.

#include <cstddef>
#include <cstdint>
#include <mutex>

struct AudioSpectrumSnapshot {
    float mid_waveform[256];    // (left + right) / 2, every 8th sample, oldest first
    float left_waveform[256];
    float right_waveform[256];
    float bands[64];            // 0..1 per band
    float left_rms;             // of the last block
    float right_rms;
    float left_peak;            // largest absolute sample of the last block
    float right_peak;
    uint64_t sequence;          // +1 per published snapshot; 0 after Reset
};
static_assert(offsetof(AudioSpectrumSnapshot, left_waveform) == 1024);
static_assert(offsetof(AudioSpectrumSnapshot, right_waveform) == 2048);
static_assert(offsetof(AudioSpectrumSnapshot, bands) == 3072);
static_assert(offsetof(AudioSpectrumSnapshot, left_rms) == 3328);
static_assert(offsetof(AudioSpectrumSnapshot, right_peak) == 3340);
static_assert(offsetof(AudioSpectrumSnapshot, sequence) == 3344);

class AudioSpectrumAnalyzer {
public:
    static constexpr size_t kSize = 2048;
    static constexpr size_t kBands = 64;

    AudioSpectrumAnalyzer();
    AudioSpectrumAnalyzer(const AudioSpectrumAnalyzer&) = delete;
    AudioSpectrumAnalyzer& operator=(const AudioSpectrumAnalyzer&) = delete;

    // Interleaved samples, `count` over all channels. A block whose count is
    // 0 or not a multiple of the channel count is ignored.
    void ProcessFloat(const float* samples, uint64_t count, uint32_t channels);  // NaN and infinities as 0
    void ProcessInt16(const int16_t* samples, uint64_t count, uint32_t channels);
    void ProcessInt32(const int32_t* samples, uint64_t count, uint32_t channels);

    AudioSpectrumSnapshot GetSnapshot() const;
    // Zero buffers and an all-zero snapshot with sequence 0.
    void Reset();

    // The FFT bins [first, end) of a band.
    static size_t BandFirstBin(size_t band);
    static size_t BandEndBin(size_t band);

private:
    template <typename Sample, typename Convert>
    void Process(const Sample* samples, uint64_t count, uint32_t channels, Convert convert);
    void AddSpectrum(const float* buffer, float* bands) const;

    std::mutex processing_mutex_;
    mutable std::mutex snapshot_mutex_;
    float mid_[kSize];
    float left_[kSize];
    float right_[kSize];  // the first channel again for mono
    uint64_t write_index_ = 0;  // next position, also the oldest sample
    AudioSpectrumSnapshot snapshot_;
};

// In-place radix-2 FFT of 2048 complex values (interleaved real and
// imaginary): X_k = sum over n of x_n e^(-2 pi i k n / 2048).
void Fft2048(float* data);
