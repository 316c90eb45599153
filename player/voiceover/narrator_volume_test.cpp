/*
 * Checks the level calculations with fixed numbers: the curve, the follower's first volume and its
 * smoothing, the gated loudness, and the job that measures a film. The first three need no player
 * and are called directly. The job runs on the test's own thread against a fake VLC whose script
 * supplies duration, channels and level points, and its result is read from the job's update
 * queue.
 */
#include "player/voiceover/narrator_volume.h"

#include "player/voiceover/dadorizi_job.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace player_core {
namespace {

// A value of 100 on a scale of 200 gives x = 0.5 and 8.25 - 0.25 - 6 = 2 dB. Values past the scale
// stay at 9.5 dB, and a scale of zero or less counts as x = 0, which gives -6 dB without a
// division.
TEST(VolumeCurveTest, MapsValuesOnTheirScale) {
    const struct {
        double value, scale, db;
    } cases[] = {{0, 200, -6.0}, {100, 200, 2.0}, {200, 200, 9.5}, {300, 200, 9.5}, {100, 0, -6.0}, {50, -1, -6.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(VolumeCurve(c.value, c.scale), c.db) << c.value << "/" << c.scale;
}

// Takes the long-term level first and marks the snapshot valid, unlike the empty snapshots
// elsewhere, which make the follower fall back to -20 dB.
PcmLevelMeter::Snapshot Meter(double long_term, double short_term) { return {long_term, short_term, true}; }

// With both volumes at 100 the sum is 2 dB plus the offset, and the volume is 100 * 10^(dB / 60).
// Offset 0 gives 108. A long-term level of -30 against a reference of -20, with the full crest
// bonus, gives -8 + 2 = -6 dB and so 79.
TEST(NarratorVolumeFollowerTest, ComputesTheFirstVolumeFromLevelsAndClamps) {
    const struct {
        const char* name;
        PcmLevelMeter::Snapshot snapshot;
        double reference;
        bool override_set;
        double override_level;
        unsigned film;
        int narrator;
        int volume;
    } cases[] = {
        {"offset 0", {}, -20.0, false, 0, 100, 100, 108},
        {"invalid snapshot is -20 dB", {}, 0.0, false, 0, 100, 100, 50},
        {"crest bonus clamped to 2", Meter(-30, -20), -20.0, false, 0, 100, 100, 79},
        {"no crest below 3 dB", Meter(-30, -30), -20.0, false, 0, 100, 100, 74},
        {"override wins", Meter(-30, -30), -20.0, true, -10.0, 100, 100, 158},
        {"target at most +36", {}, -100.0, false, 0, 100, 100, 430},
        {"target at least -60", {}, 100.0, false, 0, 100, 100, 11},
        {"zero narrator", {}, -20.0, false, 0, 100, 0, 0},
        {"zero film", {}, -20.0, false, 0, 0, 100, 0},
    };
    for (const auto& c : cases) {
        // A new follower for each row makes the call its first, so the target applies at once and
        // no smoothing enters the expected volume.
        NarratorVolumeFollower follower;
        follower.SetReference(c.reference);
        if (c.override_set) follower.SetOverride(c.override_level);
        EXPECT_EQ(follower.ComputeVolume(c.snapshot, c.film, c.narrator, 1000, false), c.volume) << c.name;
    }
}

// The follower's smoothing step written out again, so the test can carry its expected offset from
// call to call.
double Approach(double offset, double target, double dt, double tau) {
    return offset + (1.0 - std::exp(-dt / tau)) * (target - offset);
}

// The calls form one sequence, and each expected value builds on the one before. A changed time or
// an added call shifts all that follow.
TEST(NarratorVolumeFollowerTest, SmoothsRisingSlowerThanFallingOverItsOwnClock) {
    NarratorVolumeFollower follower;
    follower.SetReference(-20.0);
    const PcmLevelMeter::Snapshot none{};
    // The empty snapshot gives no crest bonus, so with a reference of -20 the target is the
    // override plus 20: -10 means a target of +10, and -30 a target of -10.
    const auto at = [&](double override_db, uint64_t now, bool hold = false, int narrator = 100) {
        follower.SetOverride(override_db);
        follower.ComputeVolume(none, 100, narrator, now, hold);
        return follower.SmoothedOffset();
    };
    EXPECT_DOUBLE_EQ(at(-20.0, 1000), 0.0);  // the first call jumps
    // The offset rises from 0 to about 3.93, then to 6.32 with the next step.
    double expected = Approach(0.0, 10.0, 0.5, 1.0);
    EXPECT_NEAR(at(-10.0, 1500), expected, 1e-9);  // rising: 1.0 s
    expected = Approach(expected, 10.0, 0.5, 1.0);
    EXPECT_NEAR(at(-10.0, 3500), expected, 1e-9);  // 2 s elapsed count as 0.5 s
    // Now the target lies below the offset, so the shorter time constant applies: 0.1 s brings
    // 6.32 down to about 2.71.
    expected = Approach(expected, -10.0, 0.1, 0.4);
    EXPECT_NEAR(at(-30.0, 3600), expected, 1e-9);  // falling: 0.4 s
    EXPECT_NEAR(at(-30.0, 4000, true), expected, 1e-9);   // hold
    EXPECT_NEAR(at(-30.0, 3000), expected, 1e-9);         // the clock went back
    // With the last time cleared, the next call has no span to measure. It only stores 3500, and
    // the call at 3600 then counts 0.1 s.
    follower.ResetClock();
    EXPECT_NEAR(at(-30.0, 3500), expected, 1e-9);  // no last time after the reset
    expected = Approach(expected, -10.0, 0.1, 0.4);
    EXPECT_NEAR(at(-30.0, 3600), expected, 1e-9);
    EXPECT_NEAR(at(-30.0, 3700, false, 0), expected, 1e-9);  // a zero volume only stores the time
    // The muted call stored 3700, so this step spans 0.1 s and not the 0.2 s since the last
    // audible call.
    expected = Approach(expected, -10.0, 0.1, 0.4);
    EXPECT_NEAR(at(-30.0, 3800), expected, 1e-9);
}

vlc_lib::AudioProfilePoint Point(int64_t time_us, double level, double peak = -3.0) { return {time_us, level, peak}; }

// The first three inputs have no result: no points at all, blocks that all lie under -70 dB, and a
// loud block whose peak never rises above the -120 dB start value.
TEST(GatedLoudnessTest, GatesBlocksAbsolutelyAndRelatively) {
    EXPECT_FALSE(GatedLoudness({}));
    EXPECT_FALSE(GatedLoudness({Point(0, -80.0), Point(400000, -75.0)}));
    EXPECT_FALSE(GatedLoudness({Point(0, -20.0, -120.0)}));

    // A quiet block 20 dB down falls under the relative gate.
    const auto gated = GatedLoudness({Point(0, -20.0), Point(400000, -20.0, -1.0), Point(800000, -40.0)});
    ASSERT_TRUE(gated);
    // The mean of the three blocks is about -21.7 dB, which puts the gate at about -31.7 dB. The
    // block at -40 drops out and the other two average to -20.
    EXPECT_NEAR(gated->level_db, -20.0, 1e-9);
    // The peak is the highest of all points, whether or not their block passed the gates.
    EXPECT_DOUBLE_EQ(gated->peak_db, -1.0);

    // Points of one block average by power.
    const auto one = GatedLoudness({Point(0, -10.0), Point(200000, -30.0)});
    ASSERT_TRUE(one);
    // Both times fall in the first 0.4 s block. Their powers 0.1 and 0.001 average to 0.0505,
    // about -13 dB, where a mean of the dB values would give -20.
    EXPECT_NEAR(one->level_db, 10.0 * std::log10((0.1 + 0.001) / 2.0), 1e-9);
}

class MovieReferenceTest : public ::testing::Test {
protected:
    // The fake's script and call record are global, so they are reset before each test. The
    // default profile is two equal blocks of -20 dB, which pass both gates unchanged.
    void SetUp() override {
        fake_vlc::Reset();
        auto& e = fake_vlc::script().extension;
        e.channels = 2;
        e.profile = {{0, -20.0f, -3.0f}, {400000, -20.0f, -3.0f}};
    }
    std::vector<std::string> Pieces() {
        return fake_vlc::CallsStartingWith("libvlc_devurorov_analyze_audio_profile_segment(");
    }
    DadoriZIJob job_;
};

// 50 s is under the 51.2 s limit, so one segment from 0 to the full duration is requested, in
// steps of 0.4 s.
TEST_F(MovieReferenceTest, MeasuresAShortFilmWhole) {
    fake_vlc::script().extension.duration_us = 50000000;
    MeasureMovieReferenceLevel(job_, job_.Generation(), L"C:\\f.mkv", 1);
    const std::vector<std::string> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NE(pieces[0].find("C:\\f.mkv, 1, 0, 50000000, 400000, capacity"), std::string::npos) << pieces[0];
    EXPECT_NE(pieces[0].find(", null)"), std::string::npos) << pieces[0];
    const std::vector<DadoriZIUpdate> updates = job_.TakeUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].kind, DadoriZIUpdateKind::SetValue);
    // The update names no control but carries the film's path and the job's generation, by which
    // the receiver can match it.
    EXPECT_TRUE(updates[0].control.empty());
    EXPECT_NEAR(updates[0].value, -20.0 - 3.010299956639812, 1e-5);
    EXPECT_EQ(updates[0].movie_path, L"C:\\f.mkv");
    EXPECT_EQ(updates[0].generation, job_.Generation());
}

// At two hours each piece is 1.6 s long and starts in the middle of its sixteenth of the film: 225
// s, 675 s and so on.
TEST_F(MovieReferenceTest, MeasuresALongFilmInSixteenPieces) {
    const int64_t d = 7200000000;
    fake_vlc::script().extension.duration_us = d;
    MeasureMovieReferenceLevel(job_, job_.Generation(), L"C:\\f.mkv", 0);
    const std::vector<std::string> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 16u);
    for (int k = 0; k < 16; ++k) {
        const int64_t start = d / 32 + k * (d / 16);
        const std::string span = ", " + std::to_string(start) + ", " + std::to_string(start + 1600000) + ", 400000,";
        EXPECT_NE(pieces[k].find(span), std::string::npos) << pieces[k];
    }
    // The pieces are combined into one level, so the film gives a single update.
    EXPECT_EQ(job_.TakeUpdates().size(), 1u);
}

// Each row breaks one condition and leaves the others good, so an empty queue can be traced to
// that condition.
TEST_F(MovieReferenceTest, EndsWithoutAnUpdateOnFailures) {
    const struct {
        const char* name;
        int64_t duration_us;
        int32_t channels;
        bool piece_fails;
        bool quiet;
        bool cancelled;
    } cases[] = {
        {"no duration", 0, 2, false, false, false},  {"no channels", 50000000, 0, false, false, false},
        {"failed piece", 90000000, 2, true, false, false}, {"all quiet", 50000000, 2, false, true, false},
        {"cancelled", 50000000, 2, false, false, true},
    };
    for (const auto& c : cases) {
        // Called by hand to undo the script changes of the previous row; the job object stays the
        // same throughout.
        SetUp();
        auto& e = fake_vlc::script().extension;
        e.duration_us = c.duration_us;
        e.channels = c.channels;
        if (c.piece_fails) e.profile_count = 1 << 30;
        // The level of -90 dB fails the absolute gate, while the peak of -80 would still count as
        // a peak.
        if (c.quiet) e.profile = {{0, -90.0f, -80.0f}};
        // Read before the cancellation, so that in the last row the measurement runs with a token
        // that is no longer current.
        const uint64_t token = job_.Generation();
        if (c.cancelled) job_.Cancel();
        MeasureMovieReferenceLevel(job_, token, L"C:\\f.mkv", 0);
        EXPECT_TRUE(job_.TakeUpdates().empty()) << c.name;
    }
    // Duration and channels are still good from the last row, so only the failing info call can
    // stop this run.
    fake_vlc::script().extension.result = -1;
    MeasureMovieReferenceLevel(job_, job_.Generation(), L"C:\\f.mkv", 0);
    EXPECT_TRUE(job_.TakeUpdates().empty()) << "failed info";
}

}  // namespace
}  // namespace player_core
