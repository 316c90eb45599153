#pragma once

// 16-bit PCM in WAV files, read and written in blocks (films are long), and
// the arithmetic of the narration mix.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vlc_standin::helper {

// The mixes count in frames of this many samples at 48 kHz.
constexpr int64_t kMixFrame = 1024;
constexpr unsigned kMixRate = 48000;

class WavReader {
public:
    static std::optional<WavReader> Open(const std::string& path);
    WavReader(WavReader&& other) noexcept;
    WavReader& operator=(WavReader&&) = delete;
    ~WavReader();

    unsigned rate() const { return rate_; }
    unsigned channels() const { return channels_; }
    int64_t frames() const { return frames_; }  // sample frames in the file
    // Up to `frames` interleaved sample frames from the current place; fewer
    // (or none) at the end.
    size_t Read(int16_t* out, size_t frames);
    bool Skip(int64_t frames);

private:
    WavReader() = default;
    FILE* file_ = nullptr;
    unsigned rate_ = 0;
    unsigned channels_ = 0;
    int64_t frames_ = 0;
    int64_t left_ = 0;  // frames not read yet
};

class WavWriter {
public:
    static std::optional<WavWriter> Create(const std::string& path, unsigned rate, unsigned channels);
    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&&) = delete;
    ~WavWriter();  // closes without finishing the header when Close was not called

    bool Write(const int16_t* samples, size_t frames);
    bool WriteSilence(int64_t frames);
    bool Close();  // finishes the header

private:
    WavWriter() = default;
    FILE* file_ = nullptr;
    unsigned channels_ = 0;
    uint64_t bytes_ = 0;
    bool ok_ = true;
};

// How the narration goes into the film's sound (all chosen by the caller):
// out = film * film_gain * duck + voice * voice_gain, clipped. While the
// narration speaks (a block of its gained voice louder than film_level_db
// minus 20 dB) the film is lowered by a further duck_db, ramped over one block.
struct MixGains {
    float voice_gain = 1.0f;
    float film_gain = 1.0f;
    float film_level_db = -23.0f;
    float duck_db = 0.0f;
};

class Mixer {
public:
    Mixer(const MixGains& gains, unsigned channels);
    // Mixes one block of interleaved frames in place into `film`.
    void MixBlock(int16_t* film, const int16_t* voice, size_t frames);

private:
    MixGains gains_;
    unsigned channels_;
    double duck_ = 1.0;  // film factor of the ducking at the end of the last block
};

}  // namespace vlc_standin::helper
