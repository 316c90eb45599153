/*
 * Checks the FFT against a direct DFT and the analyser through its public calls. The analyser
 * cases feed synthetic blocks and compare the returned snapshot with values worked out by hand. A
 * block of 2048 frames fills the rings completely, so a case can reuse one analyser without traces
 * of the block before, though the sequence number counts on. Comparisons are exact where the
 * expected float can be represented and use tolerances where sines, the window or the FFT round.
 */
#include "player/playback/audio_analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Equal as bytes; the snapshot has no padding before `sequence`.
bool SameSnapshot(const AudioSpectrumSnapshot& a, const AudioSpectrumSnapshot& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every channel gets the same value. With 32 cycles per 2048 frames one period is 64 samples and
// the energy centres on FFT bin 32.
std::vector<float> Sine(size_t frames, uint32_t channels, double cycles_per_2048, double amplitude) {
    std::vector<float> samples(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
        const float value = static_cast<float>(amplitude * std::sin(2.0 * kPi * cycles_per_2048 * f / 2048.0));
        for (uint32_t c = 0; c < channels; ++c) samples[f * channels + c] = value;
    }
    return samples;
}

TEST(Fft2048, MatchesANaiveDft) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> data(4096);
    for (float& v : data) v = value(random);
    const std::vector<float> input = data;
    Fft2048(data.data());

    double largest_error = 0.0;
    double largest_value = 0.0;
    for (size_t k = 0; k < 2048; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < 2048; ++n) {
            // The exponential repeats every 2048 steps, so reducing k * n first keeps the angle
            // small and precise: 2047 * 2047 leaves 1.
            sum += std::complex<double>(input[2 * n], input[2 * n + 1]) *
                   std::polar(1.0, -2.0 * kPi * static_cast<double>((k * n) % 2048) / 2048.0);
        }
        largest_error = std::max(largest_error, std::abs(sum - std::complex<double>(data[2 * k], data[2 * k + 1])));
        largest_value = std::max(largest_value, std::abs(sum));
    }
    EXPECT_LT(largest_error / largest_value, 1e-3);
}

TEST(AudioSpectrumAnalyzer, BandTable) {
    struct Row {
        size_t first_band, last_band, first_bin, last_bin;
    };
    // The bins here are inclusive while BandEndBin is exclusive, hence the + 1 below. The rows
    // pick the repeated one-bin bands, some wider ones and the top band, which ends at bin 1023.
    const Row rows[] = {
        {0, 6, 1, 1},     {7, 10, 2, 2},     {22, 22, 10, 11},   {32, 32, 32, 34},
        {48, 48, 181, 200}, {62, 62, 824, 917}, {63, 63, 918, 1023},
    };
    for (const Row& row : rows) {
        for (size_t band = row.first_band; band <= row.last_band; ++band) {
            SCOPED_TRACE(band);
            EXPECT_EQ(AudioSpectrumAnalyzer::BandFirstBin(band), row.first_bin);
            EXPECT_EQ(AudioSpectrumAnalyzer::BandEndBin(band), row.last_bin + 1);
        }
    }
    // Every band has a bin, and the bands tile bins 1..1023 in order.
    size_t expected_first = 1;
    for (size_t band = 0; band < 64; ++band) {
        const size_t first = AudioSpectrumAnalyzer::BandFirstBin(band);
        EXPECT_LT(first, AudioSpectrumAnalyzer::BandEndBin(band));
        // A band starts where the previous one ended, or one bin earlier when it repeats a one-bin
        // band: bands 0 and 1 both cover [1, 2), so first is 1 while expected_first is 2.
        EXPECT_TRUE(first == expected_first || first + 1 == expected_first) << band;
        expected_first = AudioSpectrumAnalyzer::BandEndBin(band);
    }
}

TEST(AudioSpectrumAnalyzer, FullScaleSineLandsInItsBand) {
    auto analyzer = std::make_unique<AudioSpectrumAnalyzer>();
    const std::vector<float> sine = Sine(2048, 2, 32.0, 1.0);
    analyzer->ProcessFloat(sine.data(), sine.size(), 2);
    const AudioSpectrumSnapshot snapshot = analyzer->GetSnapshot();
    EXPECT_NEAR(snapshot.bands[32], 1.0f, 0.01f);
    // The window widens the peak into neighbouring bins, so bands 28 to 36 are exempt. Beyond them
    // the limit of 0.2 stands for -48 dB.
    for (size_t band = 0; band < 64; ++band) {
        if (band < 28 || band > 36) {
            EXPECT_LT(snapshot.bands[band], 0.2f) << band;
        }
    }
    // Over 32 whole periods sin squared averages one half. Sample 16 of a period hits the crest,
    // so the peak reaches 1.
    EXPECT_NEAR(snapshot.left_rms, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(snapshot.right_rms, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(snapshot.left_peak, 1.0f, 1e-4f);

    // A sine at -20 dB shows one third below full scale.
    const std::vector<float> quiet = Sine(2048, 2, 32.0, 0.1);
    // 2048 new frames replace the loud sine entirely. The level is (-20 + 60) / 60 = 2/3.
    analyzer->ProcessFloat(quiet.data(), quiet.size(), 2);
    EXPECT_NEAR(analyzer->GetSnapshot().bands[32], 2.0f / 3.0f, 0.01f);
}

TEST(AudioSpectrumAnalyzer, SilenceAndTheLouderChannel) {
    auto analyzer = std::make_unique<AudioSpectrumAnalyzer>();
    const std::vector<float> silence(2 * 2048, 0.0f);
    analyzer->ProcessFloat(silence.data(), silence.size(), 2);
    AudioSpectrumSnapshot snapshot = analyzer->GetSnapshot();
    // Silence hits the magnitude floor at -100 dB, below the -60 dB end of the scale, so the clamp
    // gives exactly 0.
    for (float band : snapshot.bands) EXPECT_EQ(band, 0.0f);
    EXPECT_EQ(snapshot.left_rms, 0.0f);
    EXPECT_EQ(snapshot.right_peak, 0.0f);
    EXPECT_EQ(snapshot.sequence, 1u);

    // Only the right channel carries the sine: the band still shows it.
    std::vector<float> right_only = Sine(2048, 2, 32.0, 1.0);
    for (size_t f = 0; f < 2048; ++f) right_only[2 * f] = 0.0f;
    analyzer->ProcessFloat(right_only.data(), right_only.size(), 2);
    snapshot = analyzer->GetSnapshot();
    EXPECT_NEAR(snapshot.bands[32], 1.0f, 0.01f);
    EXPECT_EQ(snapshot.left_rms, 0.0f);
    EXPECT_NEAR(snapshot.right_peak, 1.0f, 1e-4f);
    // With left at 0 the mid signal is half the right one. Point 1 is sample 8 of the sine, about
    // 0.71; point 0 would be 0 on both sides.
    EXPECT_NEAR(snapshot.mid_waveform[1], 0.5f * snapshot.right_waveform[1], 1e-6f);
}

TEST(AudioSpectrumAnalyzer, SampleConversions) {
    auto analyzer = std::make_unique<AudioSpectrumAnalyzer>();
    auto stored = [&] { return analyzer->GetSnapshot().left_waveform[0]; };
    auto int16 = [&](int16_t value) {
        // 2048 equal mono samples fill the ring, so point 0, the oldest, already shows the new
        // value.
        const std::vector<int16_t> block(2048, value);
        analyzer->ProcessInt16(block.data(), block.size(), 1);
        return stored();
    };
    auto int32 = [&](int32_t value) {
        const std::vector<int32_t> block(2048, value);
        analyzer->ProcessInt32(block.data(), block.size(), 1);
        return stored();
    };
    auto real = [&](float value) {
        const std::vector<float> block(2048, value);
        analyzer->ProcessFloat(block.data(), block.size(), 1);
        return stored();
    };
    EXPECT_EQ(int16(-32768), -1.0f);
    EXPECT_EQ(int16(32767), 32767.0f / 32768.0f);
    EXPECT_EQ(int16(16384), 0.5f);
    EXPECT_EQ(int32(std::numeric_limits<int32_t>::min()), -1.0f);
    // The largest int32 is 1 - 2^-31 of full scale, closer to 1 than to the next lower float, so
    // it reads as exactly 1.
    EXPECT_EQ(int32(std::numeric_limits<int32_t>::max()), 1.0f);
    EXPECT_EQ(int32(1 << 30), 0.5f);
    EXPECT_EQ(real(1.7f), 1.0f);
    EXPECT_EQ(real(-2.0f), -1.0f);
    EXPECT_EQ(real(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(real(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(real(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(real(-0.25f), -0.25f);
    // Clipped samples peak at 1.
    real(1.7f);
    EXPECT_EQ(analyzer->GetSnapshot().left_peak, 1.0f);
    EXPECT_EQ(analyzer->GetSnapshot().left_rms, 1.0f);
}

TEST(AudioSpectrumAnalyzer, ChannelLayouts) {
    auto analyzer = std::make_unique<AudioSpectrumAnalyzer>();
    // Mono: the right channel is the left one.
    std::vector<float> mono(2048);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = (i % 2 ? 0.5f : -0.25f);
    analyzer->ProcessFloat(mono.data(), mono.size(), 1);
    AudioSpectrumSnapshot snapshot = analyzer->GetSnapshot();
    EXPECT_EQ(snapshot.left_rms, snapshot.right_rms);
    EXPECT_EQ(snapshot.left_peak, 0.5f);
    EXPECT_EQ(snapshot.right_peak, 0.5f);
    EXPECT_EQ(std::memcmp(snapshot.left_waveform, snapshot.right_waveform, sizeof snapshot.left_waveform), 0);
    EXPECT_EQ(std::memcmp(snapshot.left_waveform, snapshot.mid_waveform, sizeof snapshot.left_waveform), 0);

    // 5.1: the first two channels are left and right, the rest is not used.
    std::vector<float> surround(6 * 2048);
    for (size_t f = 0; f < 2048; ++f) {
        // The four extra channels sit at full scale, so reading them would show in the peaks. The
        // mid value is (0.5 - 0.25) / 2 = 0.125.
        const float rest[] = {0.5f, -0.25f, 1.0f, 1.0f, 1.0f, 1.0f};
        std::memcpy(&surround[6 * f], rest, sizeof rest);
    }
    analyzer->ProcessFloat(surround.data(), surround.size(), 6);
    snapshot = analyzer->GetSnapshot();
    EXPECT_EQ(snapshot.left_peak, 0.5f);
    EXPECT_EQ(snapshot.right_peak, 0.25f);
    EXPECT_EQ(snapshot.mid_waveform[0], 0.125f);
    EXPECT_EQ(snapshot.right_waveform[255], -0.25f);

    // A count that is not a multiple of the channels changes nothing.
    const AudioSpectrumSnapshot before = analyzer->GetSnapshot();
    // 603 samples over six channels leave three over. The next calls have no samples, no channels
    // and no buffer. As the sequence is part of the comparison, even republishing equal data would
    // fail.
    analyzer->ProcessFloat(surround.data(), 6 * 100 + 3, 6);
    analyzer->ProcessFloat(surround.data(), 0, 6);
    analyzer->ProcessFloat(surround.data(), 12, 0);
    analyzer->ProcessFloat(nullptr, 12, 6);
    EXPECT_TRUE(SameSnapshot(analyzer->GetSnapshot(), before));
}

TEST(AudioSpectrumAnalyzer, WaveformOrderSequenceAndReset) {
    auto analyzer = std::make_unique<AudioSpectrumAnalyzer>();
    EXPECT_EQ(analyzer->GetSnapshot().sequence, 0u);
    std::vector<int16_t> ramp(2048);
    // The largest value, 2047 * 16 = 32752, still fits int16.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 16);
    // Two halves show that the rings carry over between blocks: after the second the write index
    // is back at 0 and point j is ramp[8 * j].
    analyzer->ProcessInt16(ramp.data(), 1024, 1);
    analyzer->ProcessInt16(ramp.data() + 1024, 1024, 1);
    AudioSpectrumSnapshot snapshot = analyzer->GetSnapshot();
    EXPECT_EQ(snapshot.sequence, 2u);
    for (size_t j = 0; j < 256; ++j) ASSERT_EQ(snapshot.left_waveform[j], (8 * j * 16) / 32768.0f) << j;

    // Eight newer samples push the oldest eight out.
    const std::vector<int16_t> newer(8, 32767);
    analyzer->ProcessInt16(newer.data(), newer.size(), 1);
    snapshot = analyzer->GetSnapshot();
    // The oldest sample is now ramp[8]. Point 254 lies 2032 samples later at ramp[2040], and point
    // 255 is the first of the new ones.
    EXPECT_EQ(snapshot.left_waveform[0], (8 * 16) / 32768.0f);
    EXPECT_EQ(snapshot.left_waveform[254], (2040 * 16) / 32768.0f);
    EXPECT_EQ(snapshot.left_waveform[255], 32767 / 32768.0f);
    EXPECT_EQ(snapshot.sequence, 3u);

    analyzer->Reset();
    AudioSpectrumSnapshot zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_TRUE(SameSnapshot(analyzer->GetSnapshot(), zero));
    // After Reset the eight samples land at positions 0 to 7, and point 255 reads position (8 +
    // 2040) & 2047 = 0; the other points read zeros.
    analyzer->ProcessInt16(newer.data(), newer.size(), 1);
    snapshot = analyzer->GetSnapshot();
    EXPECT_EQ(snapshot.sequence, 1u);
    EXPECT_EQ(snapshot.left_waveform[0], 0.0f);  // the buffers were cleared too
    EXPECT_EQ(snapshot.left_waveform[254], 0.0f);
    EXPECT_EQ(snapshot.left_waveform[255], 32767 / 32768.0f);
}

}  // namespace
