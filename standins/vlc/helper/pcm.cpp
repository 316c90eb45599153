/*
 * Reads and writes 16-bit WAV in blocks, so that a whole film never has to sit in memory, and
 * mixes a block of voice into a block of film sound. The reader walks the chunks up to the samples
 * and then counts down the frames left. The writer puts down a header without sizes, counts the
 * bytes written and fills the sizes in on Close. The mixer carries its ducking factor from one
 * block to the next, so blocks have to be mixed in playing order.
 */
#include "standins/vlc/helper/pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace vlc_standin::helper {
namespace {

// The top byte is widened to unsigned before its shift: as an int, a byte of 0x80 or more would
// reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// --- WavReader ------------------------------------------------------------------

std::optional<WavReader> WavReader::Open(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    WavReader r;
    // From here the reader owns the file, so every early return closes it through the destructor.
    r.file_ = f;
    struct stat info {};
    // If the size cannot be read it counts as 0, and the file then opens with no frames.
    int64_t size = fstat(fileno(f), &info) == 0 ? info.st_size : 0;
    uint8_t head[12];
    if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    unsigned bits = 0;
    // The offset in the file, kept to know how many bytes can follow the data header.
    int64_t at = 12;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) return std::nullopt;
        at += 8;
        uint32_t length = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (length < 16 || std::fread(fmt, 1, 16, f) != 16) return std::nullopt;
            r.channels_ = Le16(fmt + 2);
            r.rate_ = Le32(fmt + 4);
            bits = Le16(fmt + 14);
            // RIFF chunks are padded to an even length: a format chunk of 18 bytes has 2 left to
            // skip, one of 17 has 1 and a pad byte.
            if (std::fseek(f, static_cast<long>(length - 16 + (length & 1)), SEEK_CUR) != 0) return std::nullopt;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format has to come before the samples; without it bits is still 0 and the file
            // is refused.
            if (bits != 16 || r.channels_ == 0 || r.rate_ == 0) return std::nullopt;
            // A writer that could not finish its header leaves a wrong length.
            int64_t bytes = std::min<int64_t>(length, size - at);
            if (length == 0 || length == 0xFFFFFFFFu) bytes = size - at;
            // Whole frames only: 10 bytes of stereo make 2 frames.
            r.frames_ = r.left_ = std::max<int64_t>(bytes, 0) / (2 * r.channels_);
            return r;
        } else if (std::fseek(f, static_cast<long>(length + (length & 1)), SEEK_CUR) != 0) {
            return std::nullopt;
        }
        at += length + (length & 1);
    }
}

WavReader::WavReader(WavReader&& o) noexcept
    : file_(o.file_), rate_(o.rate_), channels_(o.channels_), frames_(o.frames_), left_(o.left_) {
    o.file_ = nullptr;
}

WavReader::~WavReader() {
    if (file_) std::fclose(file_);
}

size_t WavReader::Read(int16_t* out, size_t frames) {
    // Bounded by left_, so chunks that follow the samples are not read as sound.
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(frames), left_));
    size_t got = want ? std::fread(out, 2 * channels_, want, file_) : 0;
    left_ -= static_cast<int64_t>(got);
    // A short read ends the stream for good; later calls return 0.
    if (got < want) left_ = 0;
    return got;
}

bool WavReader::Skip(int64_t frames) {
    // A skip past the end stops at the end and still succeeds.
    frames = std::clamp<int64_t>(frames, 0, left_);
    if (std::fseek(file_, static_cast<long>(frames * 2 * channels_), SEEK_CUR) != 0) return false;
    left_ -= frames;
    return true;
}

// --- WavWriter ------------------------------------------------------------------

std::optional<WavWriter> WavWriter::Create(const std::string& path, unsigned rate, unsigned channels) {
    if (rate == 0 || channels == 0) return std::nullopt;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::nullopt;
    WavWriter w;
    w.file_ = f;
    w.channels_ = channels;
    uint8_t head[44] = {};
    // The size fields at offsets 4 and 40 stay zero until Close.
    std::memcpy(head, "RIFF", 4);
    std::memcpy(head + 8, "WAVEfmt ", 8);
    Put32(head + 16, 16);
    Put16(head + 20, 1);  // PCM
    Put16(head + 22, static_cast<uint16_t>(channels));
    Put32(head + 24, rate);
    Put32(head + 28, rate * channels * 2);
    Put16(head + 32, static_cast<uint16_t>(channels * 2));
    Put16(head + 34, 16);
    std::memcpy(head + 36, "data", 4);
    if (std::fwrite(head, 1, 44, f) != 44) return std::nullopt;
    return w;
}

WavWriter::WavWriter(WavWriter&& o) noexcept : file_(o.file_), channels_(o.channels_), bytes_(o.bytes_), ok_(o.ok_) {
    o.file_ = nullptr;
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::Write(const int16_t* samples, size_t frames) {
    // A failed write is remembered in ok_, so Close reports it too.
    if (frames && std::fwrite(samples, 2 * channels_, frames, file_) != frames) ok_ = false;
    bytes_ += uint64_t{frames} * 2 * channels_;
    return ok_;
}

bool WavWriter::WriteSilence(int64_t frames) {
    std::vector<int16_t> zeros(static_cast<size_t>(kMixFrame) * channels_);
    // 1500 frames go out as blocks of 1024 and 476.
    for (; frames > 0 && ok_; frames -= kMixFrame) Write(zeros.data(), static_cast<size_t>(std::min(frames, kMixFrame)));
    return ok_;
}

bool WavWriter::Close() {
    if (!file_) return false;
    // Plain WAV holds up to 4 GiB of samples.
    bool fits = bytes_ <= 0xFFFFFFFFull - 36;
    uint8_t size[4];
    Put32(size, static_cast<uint32_t>(fits ? bytes_ + 36 : 0xFFFFFFFFu));
    ok_ = ok_ && fits && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    Put32(size, static_cast<uint32_t>(bytes_));
    ok_ = ok_ && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    // fclose comes first in the expression, so the file is closed even after an earlier failure,
    // and a failed last flush counts.
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}

// --- Mixer ----------------------------------------------------------------------

Mixer::Mixer(const MixGains& gains, unsigned channels) : gains_(gains), channels_(std::max(channels, 1u)) {}

void Mixer::MixBlock(int16_t* film, const int16_t* voice, size_t frames) {
    size_t n = frames * channels_;
    if (n == 0) return;
    double power = 0;
    for (size_t i = 0; i < n; ++i) {
        double v = voice[i] / 32768.0 * gains_.voice_gain;
        power += v * v;
    }
    // Power is summed over the channels but divided by frames: two channels at a steady 0.1 give
    // 0.02, about -17 dB. The floor keeps log10 away from zero.
    double level_db = 10.0 * std::log10(std::max(power / double(frames), 1e-12));
    bool speaking = level_db > gains_.film_level_db - 20.0;
    // A duck_db of 6 gives a factor of about 0.5; a negative one counts as 0 and leaves the film
    // alone.
    double target = speaking ? std::pow(10.0, -std::max(gains_.duck_db, 0.0f) / 20.0) : 1.0;
    double from = duck_;
    for (size_t f = 0; f < frames; ++f) {
        // The ramp reaches its target on the last frame: from 1 to 0.5 over four frames it runs
        // 0.875, 0.75, 0.625, 0.5.
        double duck = from + (target - from) * double(f + 1) / double(frames);
        for (unsigned c = 0; c < channels_; ++c) {
            size_t i = f * channels_ + c;
            double mixed = film[i] * gains_.film_gain * duck + voice[i] * double(gains_.voice_gain);
            film[i] = static_cast<int16_t>(std::lround(std::clamp(mixed, -32768.0, 32767.0)));
        }
    }
    // The next ramp starts where this one ended, so the film's level does not jump between blocks.
    duck_ = target;
}

}  // namespace vlc_standin::helper
