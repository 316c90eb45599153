/*
 * Checks the level meter alone with generated signals, then the tap that passes a player's audio
 * callback to a meter and a spectrum analyser. The meter tests feed sines and square waves whose
 * levels can be worked out by hand and compare the snapshots with them. The tap tests fire blocks
 * through a fake libVLC, which also records the callback registrations, and use the meter's
 * reference count to see who still holds it. The last two run the audio callback on a second
 * thread, to cover switching and detaching while a block is being processed.
 */
#include "player/playback/pcm_level_meter.h"

#include "player/playback/audio_visualization_tap.h"
#include "player/playback/vlc_lib.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using player_core::PcmLevelMeter;
using Calls = std::vector<std::string>;

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 48000;

// Interleaved PCM of one signal on every channel, in the three formats.
struct Pcm {
    std::vector<float> f32;
    std::vector<int16_t> s16;
    std::vector<int32_t> s32;
};

// `wave(t)` in -1..1 at frame t.
template <typename Wave>
Pcm Generate(size_t frames, uint32_t channels, Wave wave) {
    Pcm pcm;
    for (size_t f = 0; f < frames; ++f) {
        const double v = wave(f);
        for (uint32_t c = 0; c < channels; ++c) {
            pcm.f32.push_back(static_cast<float>(v));
            // Full scale is asymmetric: -1.0 maps to -32768 exactly, while +1.0 would give 32768
            // and is clamped to 32767. The difference is below 0.001 dB, well inside the
            // tolerances used here.
            pcm.s16.push_back(static_cast<int16_t>(std::lround(std::clamp(v * 32768.0, -32768.0, 32767.0))));
            pcm.s32.push_back(static_cast<int32_t>(std::llround(std::clamp(v * 2147483648.0, -2147483648.0, 2147483647.0))));
        }
    }
    return pcm;
}

Pcm Sine(size_t frames, uint32_t channels, double amplitude, double hz = 1000.0) {
    // At 1000 Hz and 48000 frames per second a period is 48 frames, so each 10 ms block holds ten
    // whole periods and has a mean square of half the amplitude squared. The frame rate is fixed
    // at kRate even when the samples are later fed at another rate.
    return Generate(frames, channels, [&](size_t f) { return amplitude * std::sin(2.0 * kPi * hz * f / kRate); });
}

Pcm Square(size_t frames, uint32_t channels) {
    // The sign flips every 24 frames, which also gives 1000 Hz. Every sample has magnitude 1, so
    // the mean square is 1 and the level 0 dB.
    return Generate(frames, channels, [](size_t f) { return (f / 24) % 2 ? -1.0 : 1.0; });
}

// Feeds the signal in blocks of 10 ms.
void Feed(PcmLevelMeter& meter, const Pcm& pcm, uint32_t channels, int format, uint32_t rate = kRate) {
    // Samples, not frames: 48000 / 100 * 2 = 960 for stereo. A tail shorter than one block is not
    // fed.
    const size_t block = rate / 100 * channels;
    // The three vectors have equal length, so the float one gives the size for every format.
    const size_t total = pcm.f32.size();
    for (size_t at = 0; at + block <= total; at += block) {
        const void* data = format == PcmLevelMeter::kFloat32 ? static_cast<const void*>(pcm.f32.data() + at)
                           : format == PcmLevelMeter::kInt16 ? static_cast<const void*>(pcm.s16.data() + at)
                                                             : static_cast<const void*>(pcm.s32.data() + at);
        meter.ProcessSamples(data, block, channels, rate, format);
    }
}

TEST(PcmLevelMeter, LevelsOfSquareAndSineInEveryFormat) {
    const Pcm square = Square(kRate, 2);
    const Pcm sine = Sine(kRate, 2, 1.0);
    for (int format : {PcmLevelMeter::kFloat32, PcmLevelMeter::kInt16, PcmLevelMeter::kInt32}) {
        SCOPED_TRACE(format);
        PcmLevelMeter meter;
        meter.SetEnabled(true);
        // Enabling moved the generation on, and nothing has been published for it yet.
        EXPECT_FALSE(meter.GetSnapshot().valid);
        Feed(meter, square, 2, format);
        PcmLevelMeter::Snapshot snapshot = meter.GetSnapshot();
        // One second holds two complete 0.4 s blocks, which is exactly the 0.8 s needed; the last
        // 0.2 s stays in an unfinished block.
        EXPECT_TRUE(snapshot.valid);
        EXPECT_NEAR(snapshot.long_term_db, 0.0, 0.01);
        EXPECT_NEAR(snapshot.smoothed_db, 0.0, 0.01);

        meter.Reset();
        Feed(meter, sine, 2, format);
        snapshot = meter.GetSnapshot();
        EXPECT_TRUE(snapshot.valid);
        // A full-scale sine has a mean square of 0.5, and 10 * log10(0.5) = -3.0103.
        EXPECT_NEAR(snapshot.long_term_db, -3.0103, 0.01);
        // The smoothed level climbs from zero with a time constant of 0.08 s, so after one second
        // it is within a few millionths of its target.
        EXPECT_NEAR(snapshot.smoothed_db, -3.0103, 0.05);
    }
}

TEST(PcmLevelMeter, ValidOnlyAfterEnoughLoudAudio) {
    PcmLevelMeter meter;
    meter.SetEnabled(true);
    // 0.4 s of sine: one block counted, not yet valid.
    Feed(meter, Sine(kRate * 4 / 10, 1, 0.5), 1, PcmLevelMeter::kFloat32);
    PcmLevelMeter::Snapshot snapshot = meter.GetSnapshot();
    EXPECT_FALSE(snapshot.valid);
    // Half amplitude takes off 6.02 dB and the sine shape 3.01 dB, about -9.03 dB in all. The
    // long-term level is already published here, although the snapshot is not valid.
    EXPECT_NEAR(snapshot.long_term_db, 20.0 * std::log10(0.5) - 3.0103, 0.01);
    // Silence and -70 dB audio add nothing to the long-term level.
    Feed(meter, Generate(kRate * 2, 1, [](size_t) { return 0.0; }), 1, PcmLevelMeter::kFloat32);
    // The square root of 2 cancels the sine's factor of one half: the mean square is 1e-7, which
    // is -70 dB. Two seconds make five whole blocks, so the loud audio that follows starts a block
    // of its own.
    Feed(meter, Sine(kRate * 2, 1, std::pow(10.0, -70.0 / 20.0) * std::sqrt(2.0)), 1, PcmLevelMeter::kFloat32);
    snapshot = meter.GetSnapshot();
    EXPECT_FALSE(snapshot.valid);
    EXPECT_NEAR(snapshot.long_term_db, 20.0 * std::log10(0.5) - 3.0103, 0.01);
    // 0.4 s more of loud audio: 0.8 s in all.
    Feed(meter, Sine(kRate * 4 / 10, 1, 0.5), 1, PcmLevelMeter::kFloat32);
    EXPECT_TRUE(meter.GetSnapshot().valid);

    PcmLevelMeter quiet;
    quiet.SetEnabled(true);
    // The mean square is about 4.5e-8, or -73 dB, so no block passes the -60 dB gate, however long
    // the signal runs.
    Feed(quiet, Sine(kRate * 3, 2, 0.0003), 2, PcmLevelMeter::kInt16);
    snapshot = quiet.GetSnapshot();
    EXPECT_FALSE(snapshot.valid);
    // The long-term power is still zero and is raised to the 1e-12 floor, which is -120 dB.
    EXPECT_EQ(snapshot.long_term_db, -120.0);
}

TEST(PcmLevelMeter, GenerationsHideStaleLevels) {
    PcmLevelMeter meter;
    const Pcm loud = Sine(kRate, 2, 1.0);
    // Disabled: nothing is published.
    Feed(meter, loud, 2, PcmLevelMeter::kFloat32);
    EXPECT_EQ(meter.GetSnapshot().long_term_db, -120.0);

    meter.SetEnabled(true);
    Feed(meter, loud, 2, PcmLevelMeter::kFloat32);
    ASSERT_TRUE(meter.GetSnapshot().valid);

    meter.Reset();
    EXPECT_FALSE(meter.GetSnapshot().valid);
    // The first block of the new generation publishes fresh levels, not yet valid.
    const Pcm half = Square(kRate / 2, 2);
    meter.ProcessSamples(half.f32.data(), 2 * 480, 2, kRate, PcmLevelMeter::kFloat32);
    PcmLevelMeter::Snapshot snapshot = meter.GetSnapshot();
    EXPECT_FALSE(snapshot.valid);
    // 480 frames are only 10 ms, so no 0.4 s block has closed and the long-term power is still the
    // zero set by the restart.
    EXPECT_EQ(snapshot.long_term_db, -120.0);
    Feed(meter, Square(kRate, 2), 2, PcmLevelMeter::kFloat32);
    snapshot = meter.GetSnapshot();
    EXPECT_TRUE(snapshot.valid);
    EXPECT_NEAR(snapshot.long_term_db, 0.0, 0.01);

    // Disabling hides the levels; the last published ones stay.
    meter.SetEnabled(false);
    // The second call changes nothing, so it must not start another generation or disturb the
    // stored levels.
    meter.SetEnabled(false);
    snapshot = meter.GetSnapshot();
    EXPECT_FALSE(snapshot.valid);
    EXPECT_NEAR(snapshot.long_term_db, 0.0, 0.01);
    Feed(meter, Sine(kRate, 2, 0.1), 2, PcmLevelMeter::kFloat32);
    // A disabled meter returns before it touches its accumulators or its published levels.
    EXPECT_NEAR(meter.GetSnapshot().long_term_db, 0.0, 0.01);

    // Enabling again starts over.
    meter.SetEnabled(true);
    EXPECT_FALSE(meter.GetSnapshot().valid);
    Feed(meter, Sine(kRate, 2, 0.1), 2, PcmLevelMeter::kFloat32);
    // Amplitude 0.1 gives -20 - 3.0103 dB. The earlier 0 dB level must leave no trace, since the
    // first loud block of a generation sets the level outright.
    EXPECT_NEAR(meter.GetSnapshot().long_term_db, -23.0103, 0.01);
}

TEST(PcmLevelMeter, FormatChangesAndBadBlocks) {
    PcmLevelMeter meter;
    meter.SetEnabled(true);
    Feed(meter, Sine(kRate, 2, 1.0), 2, PcmLevelMeter::kInt16);
    ASSERT_TRUE(meter.GetSnapshot().valid);

    // A new rate restarts the accumulators.
    const Pcm at44 = Sine(441, 2, 1.0);
    meter.ProcessSamples(at44.s16.data(), at44.s16.size(), 2, 44100, PcmLevelMeter::kInt16);
    // The generation has not changed here; the snapshot is invalid because the restart set the
    // counted loud time back to zero.
    EXPECT_FALSE(meter.GetSnapshot().valid);
    // Going back to 48000 is a change too, so the meter starts over once more and needs a full 0.8
    // s again.
    Feed(meter, Sine(kRate, 2, 1.0), 2, PcmLevelMeter::kInt16);
    ASSERT_TRUE(meter.GetSnapshot().valid);
    // So does a new channel count.
    const Pcm mono = Sine(480, 1, 1.0);
    meter.ProcessSamples(mono.f32.data(), mono.f32.size(), 1, kRate, PcmLevelMeter::kFloat32);
    EXPECT_FALSE(meter.GetSnapshot().valid);
    Feed(meter, Sine(kRate, 2, 1.0), 2, PcmLevelMeter::kInt16);
    ASSERT_TRUE(meter.GetSnapshot().valid);

    // Ignored: a count that is not a multiple of the channels, an unknown
    // format, a zero rate or channel count, no samples.
    const Pcm loud = Square(kRate, 2);
    const PcmLevelMeter::Snapshot before = meter.GetSnapshot();
    // 961 samples cannot be split into stereo frames.
    meter.ProcessSamples(loud.f32.data(), 2 * 480 + 1, 2, kRate, PcmLevelMeter::kFloat32);
    meter.ProcessSamples(loud.f32.data(), 2 * 480, 2, kRate, 4);
    meter.ProcessSamples(loud.f32.data(), 2 * 480, 2, 0, PcmLevelMeter::kFloat32);
    // The meter has to reject zero channels before it takes the count modulo the channels, which
    // would divide by zero.
    meter.ProcessSamples(loud.f32.data(), 2 * 480, 0, kRate, PcmLevelMeter::kFloat32);
    meter.ProcessSamples(nullptr, 2 * 480, 2, kRate, PcmLevelMeter::kFloat32);
    const PcmLevelMeter::Snapshot after = meter.GetSnapshot();
    EXPECT_EQ(after.smoothed_db, before.smoothed_db);
    EXPECT_EQ(after.long_term_db, before.long_term_db);
    EXPECT_TRUE(after.valid);

    // Samples that are not finite are left out of the sum.
    std::vector<float> broken(2 * 480, std::numeric_limits<float>::quiet_NaN());
    broken[0] = std::numeric_limits<float>::infinity();
    meter.ProcessSamples(broken.data(), broken.size(), 2, kRate, PcmLevelMeter::kFloat32);
    EXPECT_TRUE(std::isfinite(meter.GetSnapshot().smoothed_db));
    EXPECT_TRUE(std::isfinite(meter.GetSnapshot().long_term_db));
}

// --- The tap ------------------------------------------------------------------

class AudioTap : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        meter_ = std::make_shared<PcmLevelMeter>();
        // The meter has its own switch, separate from the tap's, which governs the analyser.
        meter_->SetEnabled(true);
    }

    // The fixture keeps one reference, so a use count of 2 means the tap holds the meter too, and
    // 1 means it has let go.
    std::shared_ptr<PcmLevelMeter> meter_;
};

TEST_F(AudioTap, AttachAndDetach) {
    auto tap = std::make_unique<AudioVisualizationTap>();
    std::shared_ptr<PcmLevelMeter> meter = meter_;
    // Attach takes the pointer by rvalue reference, so std::move alone does not empty it; a
    // refused null player must leave the argument as it was.
    EXPECT_FALSE(tap->Attach(nullptr, std::move(meter)));
    EXPECT_EQ(meter, meter_);  // untouched

    EXPECT_TRUE(tap->Attach(player_, std::move(meter)));
    EXPECT_EQ(meter, nullptr);
    auto second = std::make_shared<PcmLevelMeter>();
    std::shared_ptr<PcmLevelMeter> second_argument = second;
    // A repeated attach to the same player reports success without taking the new meter or
    // registering the callback again, as the call list at the end confirms.
    EXPECT_TRUE(tap->Attach(player_, std::move(second_argument)));
    EXPECT_EQ(second_argument, second);  // the first meter stays

    const Pcm loud = Square(kRate, 2);
    // 96000 samples in steps of 960 make 100 callbacks of 10 ms, enough for a valid level.
    for (size_t at = 0; at < loud.f32.size(); at += 960) {
        ASSERT_TRUE(fake_vlc::FireAudio(player_, loud.f32.data() + at, 960, 2, kRate, PcmLevelMeter::kFloat32));
    }
    EXPECT_TRUE(meter_->GetSnapshot().valid);
    EXPECT_EQ(meter_.use_count(), 2);

    tap->Detach();
    EXPECT_EQ(meter_.use_count(), 1);
    EXPECT_FALSE(fake_vlc::FireAudio(player_, loud.f32.data(), 960, 2, kRate, PcmLevelMeter::kFloat32));
    // Detaching twice and then destroying the tap must not remove the callback again: only one
    // null registration is expected below.
    tap->Detach();
    tap.reset();
    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "libvlc_audio_visualization_set_callback(p1, cb)",
                                     "libvlc_audio_visualization_set_callback(p1, null)",
                                 }));
}

TEST_F(AudioTap, FailedAttachForgetsThePlayerAndKeepsTheMeter) {
    auto tap = std::make_unique<AudioVisualizationTap>();
    // Makes the fake refuse the registration.
    fake_vlc::script().visualization_result = -1;
    std::shared_ptr<PcmLevelMeter> meter = meter_;
    EXPECT_FALSE(tap->Attach(player_, std::move(meter)));
    EXPECT_EQ(meter, nullptr);
    // The tap took the meter before the registration failed, and holds it until Detach.
    EXPECT_EQ(meter_.use_count(), 2);
    tap->Detach();  // no player: nothing to remove
    EXPECT_EQ(meter_.use_count(), 1);
    EXPECT_EQ(fake_vlc::Calls(), Calls{"libvlc_audio_visualization_set_callback(p1, cb)"});

    fake_vlc::script().visualization_result = 0;
    meter = meter_;
    // The earlier failure must not block a later attach.
    EXPECT_TRUE(tap->Attach(player_, std::move(meter)));
}

TEST_F(AudioTap, AnalyserRunsOnlyWhileEnabledInEveryFormat) {
    auto tap = std::make_unique<AudioVisualizationTap>();
    std::shared_ptr<PcmLevelMeter> meter = meter_;
    ASSERT_TRUE(tap->Attach(player_, std::move(meter)));
    const Pcm sine = Sine(2048, 2, 0.5);
    fake_vlc::FireAudio(player_, sine.f32.data(), sine.f32.size(), 2, kRate, PcmLevelMeter::kFloat32);
    // The block reached the callback, but the tap's analyser is off by default, so no spectrum was
    // published.
    EXPECT_EQ(tap->GetSnapshot().sequence, 0u);

    tap->SetEnabled(true);
    uint64_t sequence = 0;
    for (int format : {PcmLevelMeter::kFloat32, PcmLevelMeter::kInt16, PcmLevelMeter::kInt32}) {
        SCOPED_TRACE(format);
        const void* data = format == PcmLevelMeter::kFloat32 ? static_cast<const void*>(sine.f32.data())
                           : format == PcmLevelMeter::kInt16 ? static_cast<const void*>(sine.s16.data())
                                                             : static_cast<const void*>(sine.s32.data());
        fake_vlc::FireAudio(player_, data, sine.f32.size(), 2, kRate, format);
        const AudioSpectrumSnapshot snapshot = tap->GetSnapshot();
        // Each accepted block must publish exactly one new spectrum.
        EXPECT_EQ(snapshot.sequence, ++sequence);
        // The sine reaches exactly 0.5 at frame 12, a quarter of its 48-frame period; its RMS is
        // 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(snapshot.left_peak, 0.5f, 1e-3f);
        EXPECT_NEAR(snapshot.right_rms, 0.5f / std::sqrt(2.0f), 1e-3f);
    }
    // An unknown format, an empty block, missing samples and zero channels must each leave the
    // sequence alone.
    fake_vlc::FireAudio(player_, sine.f32.data(), sine.f32.size(), 2, kRate, 9);
    fake_vlc::FireAudio(player_, sine.f32.data(), 0, 2, kRate, PcmLevelMeter::kFloat32);
    fake_vlc::FireAudio(player_, nullptr, 4, 2, kRate, PcmLevelMeter::kFloat32);
    fake_vlc::FireAudio(player_, sine.f32.data(), 4, 0, kRate, PcmLevelMeter::kFloat32);
    EXPECT_EQ(tap->GetSnapshot().sequence, sequence);
    // Called directly with a null context; the test passes this point if the call returns.
    AudioVisualizationTap::OnAudioSamples(nullptr, sine.f32.data(), 4, 2, kRate, PcmLevelMeter::kFloat32);

    tap->SetEnabled(false);
    fake_vlc::FireAudio(player_, sine.f32.data(), sine.f32.size(), 2, kRate, PcmLevelMeter::kFloat32);
    EXPECT_EQ(tap->GetSnapshot().sequence, sequence);

    // Attaching another player starts the analysis over, disabled.
    libvlc_media_player_t* other = vlc_lib::CreatePlayer(instance_);
    meter = std::make_shared<PcmLevelMeter>();
    ASSERT_TRUE(tap->Attach(other, std::move(meter)));
    EXPECT_EQ(tap->GetSnapshot().sequence, 0u);
    // Moving to another player must have removed the callback from the first one.
    EXPECT_FALSE(fake_vlc::FireAudio(player_, sine.f32.data(), 4, 2, kRate, PcmLevelMeter::kFloat32));
    // The tap is still attached to the other player, so it goes before that player is released.
    tap.reset();
    vlc_lib::ReleasePlayer(other);
}

TEST_F(AudioTap, SwitchingWhileBlocksArrive) {
    auto tap = std::make_unique<AudioVisualizationTap>();
    std::shared_ptr<PcmLevelMeter> meter = meter_;
    ASSERT_TRUE(tap->Attach(player_, std::move(meter)));
    const Pcm sine = Sine(4800, 2, 0.5);
    std::atomic<bool> stop{false};
    // Sends the same 10 ms block over and over, so callbacks overlap the switching below.
    std::thread audio([&] {
        while (!stop) fake_vlc::FireAudio(player_, sine.s16.data(), 960, 2, kRate, PcmLevelMeter::kInt16);
    });
    for (int i = 0; i < 200; ++i) {
        // The different divisors 2, 3 and 7 bring up many combinations of analyser on or off,
        // meter on or off, and reset.
        tap->SetEnabled(i % 2 == 0);
        meter_->SetEnabled(i % 3 != 0);
        if (i % 7 == 0) meter_->Reset();
        (void)tap->GetSnapshot();
        (void)meter_->GetSnapshot();
        std::this_thread::yield();
    }
    // Must come before join, or the audio thread would loop forever.
    stop = true;
    audio.join();
    meter_->SetEnabled(true);
    for (size_t at = 0; at + 960 <= sine.s16.size(); at += 960) {
        fake_vlc::FireAudio(player_, sine.s16.data() + at, 960, 2, kRate, PcmLevelMeter::kInt16);
    }
    // Ten blocks of 10 ms are too short for a valid long-term level, so only the smoothed one is
    // checked.
    EXPECT_GT(meter_->GetSnapshot().smoothed_db, -120.0);
}

TEST_F(AudioTap, DetachWaitsForTheCallInFlight) {
    auto tap = std::make_unique<AudioVisualizationTap>();
    std::shared_ptr<PcmLevelMeter> meter = meter_;
    ASSERT_TRUE(tap->Attach(player_, std::move(meter)));
    // One long block: the meter publishes only at its end.
    const std::vector<float> long_block(2 * kRate * 120, 1.0f);
    // Read before the thread starts, so the wait below cannot miss the call.
    const int begun = fake_vlc::AudioCallsBegun();
    std::thread audio([&] {
        fake_vlc::FireAudio(player_, long_block.data(), long_block.size(), 2, kRate, PcmLevelMeter::kFloat32);
    });
    while (fake_vlc::AudioCallsBegun() == begun) std::this_thread::yield();
    // Gives the call, which has only just begun, time to get into the meter.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tap->Detach();
    // The call had finished with the meter before Detach returned.
    EXPECT_EQ(meter_.use_count(), 1);
    // A level near 0 dB shows that the whole block was processed and published; before that the
    // meter would read -120.
    EXPECT_NEAR(meter_->GetSnapshot().smoothed_db, 0.0, 0.01);
    audio.join();
}

}  // namespace
