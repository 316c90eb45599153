// The playback commands over the fake libVLC and a recording host.
#include "player/commands/playback_commands.h"

#include "player/playback/vlc_lib_media.h"
#include "test_support/fake_vlc/fake_player_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace player_core {
namespace {

using Calls = std::vector<std::string>;

// Stands in for the host: texts, calls and opened paths go into separate lists, so a test can
// compare each list whole. The two flags set what the host answers.
struct RecordingHost : PlaybackHost {
    std::vector<std::wstring> osd;
    Calls calls;
    bool passthrough = false;
    // What an opening reports, both as the return value and to the callback.
    bool open_result = true;
    std::vector<std::wstring> opened;

    void StopNarration() override { calls.push_back("StopNarration"); }
    bool IsPassthroughActive() override { return passthrough; }
    void ShowNoVolumeControl() override { calls.push_back("ShowNoVolumeControl"); }
    void UpdateNarratorVolume() override { calls.push_back("UpdateNarratorVolume"); }
    // Returns the built-in text, which is why the expected texts are the Polish fallbacks in the
    // commands.
    const wchar_t* LocalizedText(const char*, const wchar_t* fallback) override { return fallback; }
    void ShowOsdText(const wchar_t* text) override { osd.emplace_back(text); }
    // Only notes the path. The state is left alone, so changes after a reopening come from the
    // command's own callback.
    bool OpenMedia(PlayerState&, const std::wstring& path) override {
        opened.push_back(path);
        return open_result;
    }
    bool OpenMediaThen(PlayerState& state, const std::wstring& path, std::function<void(bool)> done) override {
        // The callback runs before the return, so a test can check its effects right after the
        // command.
        const bool result = OpenMedia(state, path);
        done(result);
        return result;
    }
    // The argument is written into the entry, so one comparison checks both the call and its
    // value.
    void SetNarratorPaused(bool paused) override { calls.push_back(paused ? "NarratorPaused(1)" : "NarratorPaused(0)"); }
    void RefreshOverlay() override { calls.push_back("RefreshOverlay"); }
};

// Joins a fake player, a fresh state and the recording host. The player appears as p1 in the
// expected libVLC calls.
class PlaybackCommands : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        // The base goes first, as player_ is read right after it.
        PlayerTest::SetUp();
        state_.media_player = player_;
    }

    // libVLC's time point at `time_ms`, read back unchanged by the
    // interpolation (the clock stands at the point's date).
    void SetPlaybackTime(int64_t time_ms) {
        // The media is opened on the first call only; later calls in the same test just move the
        // time.
        if (!media_open_) {
            ASSERT_TRUE(vlc_lib::OpenAndPlay(player_, L"C:\\clip.mkv", nullptr, nullptr, false, false, nullptr));
            fake_vlc::ReportMedia(player_, fake_vlc::PlayerMedia(player_));
            media_open_ = true;
        }
        // The point is in microseconds, so 10'000 ms is passed as 10'000'000.
        const libvlc_media_player_time_point_t point{0.0, 1.0, time_ms * 1000, 600'000'000, 5'000'000};
        fake_vlc::FireWatch(player_, [&](auto& cbs, void* o) { cbs.on_update(o, &point); });
        fake_vlc::SetClock(5'000'000);
        // Last, so that the calls made by the opening do not show up in a test's own checks.
        fake_vlc::ClearCalls();
    }

    // Empty when nothing was shown, so a missing text fails the comparison instead of reading an
    // empty list.
    std::wstring LastOsd() const { return host_.osd.empty() ? L"" : host_.osd.back(); }

    PlayerState state_;
    RecordingHost host_;
    bool media_open_ = false;
};

TEST_F(PlaybackCommands, NothingHappensWithoutAPlayer) {
    state_.media_player = nullptr;
    ChangeVolume(state_, host_, 8);
    ChangePlaybackRate(state_, host_, 0.1f);
    ChangeSubtitleDelay(state_, host_, 1);
    EXPECT_EQ(SeekPlaybackRelative(state_, host_, 1000, nullptr, -1), -1);
    TogglePause(&state_, host_);
    CycleRepeatFragment(&state_, host_, nullptr);
    // With a resume pending, the false below can only come from the missing player.
    state_.resume_pending = 1;
    EXPECT_FALSE(ApplyResumeSeek(&state_, nullptr));
    EXPECT_FALSE(AutoSelectPreferredTracks(&state_, 10'000));
    StopPlayback(nullptr, host_);
    TogglePause(nullptr, host_);
    CycleRepeatFragment(nullptr, host_, nullptr);
    EXPECT_FALSE(ApplyResumeSeek(nullptr, nullptr));
    EXPECT_FALSE(AutoSelectPreferredTracks(nullptr, 10'000));
    EXPECT_TRUE(host_.osd.empty());
    EXPECT_TRUE(fake_vlc::Calls().empty());
    // The value a new state starts with; the step of 8 above would have made it 158.
    EXPECT_EQ(state_.settings.Volume, 150);

    state_.resume_pending = 1;
    // A state without a player differs from a null state: its resume is cleared and the narration
    // ended, but no text is shown.
    StopPlayback(&state_, host_);
    EXPECT_EQ(host_.calls, Calls{"StopNarration"}) << "the resume is cleared and the narration stops even so";
    EXPECT_EQ(state_.resume_pending, 0);
    EXPECT_TRUE(host_.osd.empty());
}

TEST_F(PlaybackCommands, VolumeStaysWithinItsRangeAndUnmutesOnlyUpwards) {
    // One step from a stored volume; `unmuted` tells whether an unmute call is expected.
    struct Case {
        int stored;
        int delta;
        int mute;
        const wchar_t* text;
        int volume;
        bool unmuted;
    };
    // The extreme values show the order of the two clamps: INT_MAX becomes 200 before the step, so
    // -8 gives 192, and INT_MIN becomes 0 and stays there. The two muted rows differ only in the
    // direction of the step.
    const Case cases[] = {
        {196, 8, 0, L"Głośność: 200%", 200, false},
        {5, -8, 0, L"Głośność: 0%", 0, false},
        {50, 8, 1, L"Głośność: 58%", 58, true},
        {50, -8, 1, L"Głośność: 42%", 42, false},
        {INT_MAX, 8, 0, L"Głośność: 200%", 200, false},
        {INT_MAX, -8, 0, L"Głośność: 192%", 192, false},
        {INT_MIN, -8, 0, L"Głośność: 0%", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SCOPED_TRACE(c.delta);
        fake_vlc::ClearCalls();
        // A new host for each row, as the lists are compared whole.
        host_ = RecordingHost{};
        fake_vlc::script().mute = c.mute;
        state_.settings.Volume = c.stored;
        ChangeVolume(state_, host_, c.delta);
        EXPECT_EQ(host_.osd, std::vector<std::wstring>{c.text});
        EXPECT_EQ(state_.settings.Volume, c.volume);
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_audio_set_volume"),
                  Calls{"libvlc_audio_set_volume(p1, " + std::to_string(c.volume) + ")"});
        // Counts the calls, so a muted player turned down must see none at all.
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_audio_set_mute").size(), c.unmuted ? 1u : 0u);
        if (c.unmuted) {
            EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_audio_set_mute")[0], "libvlc_audio_set_mute(p1, 0)");
        }
        EXPECT_EQ(host_.calls, Calls{"UpdateNarratorVolume"});
    }

    fake_vlc::ClearCalls();
    host_ = RecordingHost{};
    // With passthrough the command ends early: the setting keeps its 100, and neither volume nor
    // mute reaches libVLC.
    host_.passthrough = true;
    state_.settings.Volume = 100;
    ChangeVolume(state_, host_, 8);
    EXPECT_EQ(host_.calls, Calls{"ShowNoVolumeControl"});
    EXPECT_TRUE(host_.osd.empty());
    EXPECT_EQ(state_.settings.Volume, 100);
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_audio_set").empty());
}

TEST_F(PlaybackCommands, RateStaysWithinBoundsFromASaneBase) {
    // `reported` is the rate the player holds before the step.
    struct Case {
        float reported;
        float delta;
        const wchar_t* text;
        float rate;
    };
    // Two rows go past a bound, as 3.95 + 0.1 is 4.05 and 0.55 - 0.1 is 0.45. The rows with 0 and
    // -2 start from 1 instead, giving 1.1 and 0.9.
    const Case cases[] = {
        {3.95f, 0.1f, L"Prędkość: 4.00x", 4.0f},
        {0.55f, -0.1f, L"Prędkość: 0.50x", 0.5f},
        {0.0f, 0.1f, L"Prędkość: 1.10x", 1.1f},
        {-2.0f, -0.1f, L"Prędkość: 0.90x", 0.9f},
        {1.25f, 0.1f, L"Prędkość: 1.35x", 1.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        host_.osd.clear();
        // Set straight on the fake, since the command takes its base from the player and not from
        // the state.
        libvlc_media_player_set_rate(player_, c.reported);
        ChangePlaybackRate(state_, host_, c.delta);
        EXPECT_EQ(host_.osd, std::vector<std::wstring>{c.text});
        // Sums such as 1.25 + 0.1 are not exact in float, hence the tolerance.
        EXPECT_NEAR(vlc_lib::GetRate(player_), c.rate, 1e-5);
    }
}

// The steps add up in the player: 1, then 0, then -2 seconds. Zero is shown with a plus sign
// because the format asks for a sign.
TEST_F(PlaybackCommands, SubtitleDelayMovesInWholeSeconds) {
    ChangeSubtitleDelay(state_, host_, 1);
    EXPECT_EQ(LastOsd(), L"Napisy: +1.0 s");
    ChangeSubtitleDelay(state_, host_, -1);
    EXPECT_EQ(LastOsd(), L"Napisy: +0.0 s");
    ChangeSubtitleDelay(state_, host_, -2);
    EXPECT_EQ(LastOsd(), L"Napisy: -2.0 s");
    // The same -2 seconds in libVLC's microseconds.
    EXPECT_EQ(vlc_lib::GetSubtitleDelay(player_), -2'000'000);
}

TEST_F(PlaybackCommands, RelativeSeekClampsToTheMedia) {
    // The length is in microseconds, as in the fake's script; the other times are in milliseconds.
    struct Case {
        int64_t time_ms;   // the interpolated time
        int64_t length_us;
        int delta_ms;
        long long base_ms;
        long long target;
    };
    // 4'000 - 10'000 stops at 0, and 96'000 + 10'000 stops at the length of 100'000. With a length
    // of -1 or 0 the same step is not capped and gives 106'000.
    const Case cases[] = {
        {4'000, 100'000'000, -10'000, -1, 0},
        {96'000, 100'000'000, 10'000, -1, 100'000},
        {96'000, -1, 10'000, -1, 106'000},
        {96'000, 0, 10'000, -1, 106'000},
        {1'000, 100'000'000, 5'000, 30'000, 35'000},  // a repeating key's previous target
        {1'000, 100'000'000, -5'000, -7, 0},           // a negative base is the current time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        SetPlaybackTime(c.time_ms);
        fake_vlc::script().length_us = c.length_us;
        // Set again for each row, to show that every accepted seek cancels the resume.
        state_.resume_pending = 1;
        std::vector<long long> sought;
        const long long target = SeekPlaybackRelative(state_, host_, c.delta_ms,
                                                      [&](long long t) { sought.push_back(t); }, c.base_ms);
        EXPECT_EQ(target, c.target);
        // The callback runs exactly once and gets the value that is also returned.
        EXPECT_EQ(sought, std::vector<long long>{c.target});
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_time"),
                  Calls{"libvlc_media_player_set_time(p1, " + std::to_string(c.target * 1000) + ", precise)"});
        EXPECT_EQ(state_.resume_pending, 0);
    }

    // 25'000 + 10'000 is 35'000, which is 35% of the 100 seconds. The null callback must be
    // accepted.
    SetPlaybackTime(25'000);
    fake_vlc::script().length_us = 100'000'000;
    host_.osd.clear();
    EXPECT_EQ(SeekPlaybackRelative(state_, host_, 10'000, nullptr, -1), 35'000);
    EXPECT_EQ(host_.osd, std::vector<std::wstring>{L"Do przodu 10 s (35%)"});

    // A media that cannot be sought: the result is -1, with no text, no libVLC seek and no
    // callback.
    fake_vlc::script().seekable = false;
    fake_vlc::ClearCalls();
    host_.osd.clear();
    state_.resume_pending = 1;
    // FAIL in the callback turns any report of a seek into a test failure.
    EXPECT_EQ(SeekPlaybackRelative(state_, host_, 10'000, [](long long) { FAIL(); }, -1), -1);
    EXPECT_TRUE(host_.osd.empty());
    EXPECT_EQ(state_.resume_pending, 1) << "the resume stays pending";
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_media_player_set_time").empty());
}

// Follows one state through the whole cycle, so each step relies on the marks left by the one
// before.
TEST_F(PlaybackCommands, RepeatFragmentCyclesThroughAAndBAndOff) {
    fake_vlc::script().length_us = 600'000'000;
    std::vector<long long> sought;
    const auto on_seek = [&](long long t) { sought.push_back(t); };

    // The first call only notes A; libVLC hears nothing of it yet.
    SetPlaybackTime(10'000);
    CycleRepeatFragment(&state_, host_, on_seek);
    EXPECT_EQ(LastOsd(), L"Powtarzanie A: 00:00:10");
    EXPECT_EQ(state_.repeat_a_ms, 10'000);
    EXPECT_EQ(state_.repeat_b_ms, -1);

    // Now 5 seconds before A. The end is refused, A stays at 10'000 and libVLC is not called.
    SetPlaybackTime(5'000);
    CycleRepeatFragment(&state_, host_, on_seek);
    EXPECT_EQ(LastOsd(), L"Koniec fragmentu musi być późniejszy niż początek");
    EXPECT_EQ(state_.repeat_a_ms, 10'000);
    EXPECT_TRUE(fake_vlc::Calls().empty());

    // Later than A, so the loop is set and playback jumps back to its start.
    SetPlaybackTime(20'000);
    CycleRepeatFragment(&state_, host_, on_seek);
    EXPECT_EQ(LastOsd(), L"Powtarzanie A\u2013B: 00:00:10 \u2013 00:00:20");
    EXPECT_EQ(state_.repeat_b_ms, 20'000);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_abloop_time"),
              Calls{"libvlc_media_player_set_abloop_time(p1, 10000000, 20000000)"});
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_time"),
              Calls{"libvlc_media_player_set_time(p1, 10000000, precise)"});
    // Setting A and the refused end made no seek, so the jump to A is the only report so far.
    EXPECT_EQ(sought, std::vector<long long>{10'000});

    // Cleared so that the next check can compare the whole list: switching off makes one call and
    // no seek.
    fake_vlc::ClearCalls();
    CycleRepeatFragment(&state_, host_, on_seek);
    EXPECT_EQ(LastOsd(), L"Powtarzanie A\u2013B: wyłączone");
    EXPECT_EQ(fake_vlc::Calls(), Calls{"libvlc_media_player_reset_abloop(p1)"});
    EXPECT_EQ(state_.repeat_a_ms, -1);
    EXPECT_EQ(state_.repeat_b_ms, -1);

    // libVLC refuses the loop: A stays, no seek.
    CycleRepeatFragment(&state_, host_, on_seek);
    // The call just above set a new A at 20'000, where the clock still stands; from here on the
    // fake refuses a loop.
    fake_vlc::script().abloop_result = -1;
    SetPlaybackTime(30'000);
    CycleRepeatFragment(&state_, host_, on_seek);
    EXPECT_EQ(LastOsd(), L"Powtarzanie fragmentu jest niedostępne");
    EXPECT_EQ(state_.repeat_a_ms, 20'000);
    EXPECT_EQ(state_.repeat_b_ms, -1);
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_media_player_set_time").empty());
    // Still the one seek from the first loop.
    EXPECT_EQ(sought.size(), 1u);

    // Stopped or unseekable: not available, A kept.
    host_.osd.clear();
    // The marks hold A without B here, so the call reaches the check for a stopped media instead
    // of switching a loop off.
    state_.playback_failed = 1;
    CycleRepeatFragment(&state_, host_, on_seek);
    // Cleared, so that the second refusal comes from the seekable check alone.
    state_.playback_failed = 0;
    fake_vlc::script().seekable = false;
    CycleRepeatFragment(&state_, host_, on_seek);
    EXPECT_EQ(host_.osd, (std::vector<std::wstring>{L"Powtarzanie fragmentu jest niedostępne",
                                                    L"Powtarzanie fragmentu jest niedostępne"}));
    EXPECT_EQ(state_.repeat_a_ms, 20'000);
}

TEST_F(PlaybackCommands, StopLeavesTheMediaPausedAtItsStart) {
    // Every field the stop has to clear starts with a value other than its cleared one.
    state_.resume_pending = 1;
    state_.resume_time_ms = 5000;
    state_.resume_position = 0.5f;
    state_.resume_pause = 1;
    state_.seek_accel.active = 1;
    state_.repeat_a_ms = 1000;
    state_.repeat_b_ms = 2000;
    StopPlayback(&state_, host_);
    // The whole list is compared, so the order counts too: loop off, pause, then the fast seek to
    // 0.
    EXPECT_EQ(fake_vlc::Calls(), (Calls{"libvlc_media_player_reset_abloop(p1)", "libvlc_media_player_set_pause(p1, 1)",
                                        "libvlc_media_player_set_time(p1, 0, fast)"}));
    EXPECT_EQ(host_.calls, Calls{"StopNarration"});
    EXPECT_EQ(host_.osd, std::vector<std::wstring>{L"Stop"});
    EXPECT_EQ(state_.playback_failed, 1);
    EXPECT_EQ(state_.resume_pending, 0);
    EXPECT_EQ(state_.resume_time_ms, 0);
    EXPECT_EQ(state_.resume_position, 0.0f);
    EXPECT_EQ(state_.resume_pause, 0);
    EXPECT_EQ(state_.seek_accel.active, 0);
    EXPECT_EQ(state_.repeat_a_ms, -1);
    EXPECT_EQ(state_.repeat_b_ms, -1);

    // Without a loop there is nothing to reset.
    fake_vlc::ClearCalls();
    // The first stop set B back to -1, so this one must not touch the loop.
    StopPlayback(&state_, host_);
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_media_player_reset_abloop").empty());
}

TEST_F(PlaybackCommands, PauseTogglesOrReopensAStoppedMedia) {
    // `reopened` tells whether the path must reach the host, even when the opening then fails.
    struct Case {
        libvlc_state_t vlc_state;
        const wchar_t* path;
        bool open_result;
        Calls vlc_calls;
        Calls host_calls;
        std::vector<std::wstring> osd;
        bool reopened;
    };
    // Stopped and failed players are reopened and get no pause call. With an empty path there is
    // nothing to open, so the stopped player gets the plain toggle and is asked to play.
    const Case cases[] = {
        {libvlc_Playing, L"C:\\a.mkv", true, {"libvlc_media_player_set_pause(p1, 1)"}, {"NarratorPaused(1)"}, {L"Pauza"}, false},
        {libvlc_Paused, L"C:\\a.mkv", true, {"libvlc_media_player_set_pause(p1, 0)"}, {"NarratorPaused(0)"}, {L"Odtwarzanie"}, false},
        {libvlc_Stopped, L"C:\\a.mkv", true, {}, {"RefreshOverlay"}, {L"Odtwarzanie"}, true},
        {libvlc_Error, L"C:\\a.mkv", true, {}, {"RefreshOverlay"}, {L"Odtwarzanie"}, true},
        {libvlc_Stopped, L"C:\\a.mkv", false, {}, {}, {}, true},
        {libvlc_Stopped, L"", true, {"libvlc_media_player_set_pause(p1, 0)"}, {"NarratorPaused(0)"}, {L"Odtwarzanie"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.vlc_state));
        SCOPED_TRACE(c.open_result);
        host_ = RecordingHost{};
        host_.open_result = c.open_result;
        fake_vlc::script().state = c.vlc_state;
        fake_vlc::ClearCalls();
        state_.current_path = c.path;
        // Starts at 1 in each row, as the toggle clears it in all of them, also when the opening
        // fails.
        state_.playback_failed = 1;
        state_.playback_time_ms = 7000;
        state_.playback_position = 0.5f;
        state_.paused = 1;
        TogglePause(&state_, host_);
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_pause"), c.vlc_calls);
        EXPECT_EQ(host_.calls, c.host_calls);
        EXPECT_EQ(host_.osd, c.osd);
        EXPECT_EQ(host_.opened.size(), c.reopened ? 1u : 0u);
        if (c.reopened) {
            EXPECT_EQ(host_.opened[0], L"C:\\a.mkv");
        }
        EXPECT_EQ(state_.playback_failed, 0);
        // Time and pause flag are reset only by a successful reopening; otherwise the 7000 and the
        // 1 set above must survive.
        const bool reset = c.reopened && c.open_result;
        EXPECT_EQ(state_.playback_time_ms, reset ? 0 : 7000);
        EXPECT_EQ(state_.paused, reset ? 0 : 1);
    }
}

TEST_F(PlaybackCommands, ResumeSeekWaitsForASeekableMediaAndStaysInside) {
    std::vector<long long> sought;
    const auto on_seek = [&](long long t) { sought.push_back(t); };
    // The state has a player here, so only the missing resume can give false.
    EXPECT_FALSE(ApplyResumeSeek(&state_, on_seek)) << "nothing pending";

    state_.resume_pending = 1;
    state_.resume_time_ms = 50'000;
    state_.resume_pause = 1;
    // 40 seconds, shorter than the resume point of 50, so the point has to be cut.
    fake_vlc::script().length_us = 40'000'000;
    fake_vlc::script().seekable = false;
    EXPECT_FALSE(ApplyResumeSeek(&state_, on_seek));
    EXPECT_EQ(state_.resume_pending, 1);
    // While it waits, not even the pause is sent.
    EXPECT_TRUE(fake_vlc::Calls().empty());

    fake_vlc::script().seekable = true;
    EXPECT_TRUE(ApplyResumeSeek(&state_, on_seek));
    // 50'000 is cut to 39'999 ms, which is 39'999'000 microseconds. The pause comes before the
    // seek.
    EXPECT_EQ(fake_vlc::Calls(),
              (Calls{"libvlc_media_player_set_pause(p1, 1)", "libvlc_media_player_set_time(p1, 39999000, precise)"}));
    EXPECT_EQ(sought, std::vector<long long>{39'999});
    EXPECT_EQ(state_.resume_pending, 0);
    EXPECT_EQ(state_.resume_time_ms, 0);
    EXPECT_EQ(state_.resume_pause, 0);

    // No length: by position, at most 0.999.
    fake_vlc::ClearCalls();
    // The length is now unknown, so the position is used and the stored 50'000 is ignored; the
    // callback gets -1 because no time is known.
    fake_vlc::script().length_us = -1;
    state_.resume_pending = 1;
    state_.resume_time_ms = 50'000;
    state_.resume_position = 1.0f;
    EXPECT_TRUE(ApplyResumeSeek(&state_, on_seek));
    EXPECT_EQ(fake_vlc::Calls(), Calls{"libvlc_media_player_set_position(p1, 0.999, precise)"});
    EXPECT_EQ(sought.back(), -1);
    EXPECT_EQ(state_.resume_position, 0.0f);

    // No length and no position: by time, not clamped.
    fake_vlc::ClearCalls();
    // The resume before has zeroed the position, so this one goes by time: -5 is raised to 0. The
    // callback is null and must be skipped.
    state_.resume_pending = 1;
    state_.resume_time_ms = -5;
    EXPECT_TRUE(ApplyResumeSeek(&state_, nullptr));
    EXPECT_EQ(fake_vlc::Calls(), Calls{"libvlc_media_player_set_time(p1, 0, precise)"});
}

// One track of a fixture: type 'a' audio, 's' subtitle.
struct TrackSpec {
    // The id goes into both the fake's track and the state's entry, so the expected calls can name
    // the track.
    char type;
    const char* id;
    const wchar_t* name;
    const wchar_t* language;
    bool selected;
    bool forced;
};

// One media with its tracks and the calls expected from libVLC. The order of the tracks matters,
// as the first match wins.
struct TrackCase {
    const char* what;
    const wchar_t* preferred;  // CSubLang
    std::vector<TrackSpec> tracks;
    // Select calls come first and unselect calls after them, whatever their real order, because
    // the test collects them in that way.
    Calls selections;          // libVLC's select and unselect calls
    bool changed;
    // Last and empty by default, so only the row with a subtitle file of the user has to give it.
    const wchar_t* subtitle_file = L"";
};

TEST_F(PlaybackCommands, PreferredLanguageTracks) {
    const TrackCase cases[] = {
        {"Polish audio wins, a non-forced Polish subtitle is not taken and English is switched off",
         L"Polski",
         {{'a', "a1", L"English", L"", true, false}, {'a', "a2", L"Polish", L"", false, false},
          {'s', "s1", L"Track 1", L"pol", false, false}, {'s', "s2", L"English", L"eng", true, false}},
         {"libvlc_media_player_select_track(p1, a2)", "libvlc_media_player_unselect_track_type(p1, 2)"},
         true},
        {"a film in another language gets the subtitle in the preferred one",
         L"english",
         {{'a', "a1", L"Polish", L"pol", true, false},
          {'s', "s1", L"Polish", L"", false, false}, {'s', "s2", L"English", L"", false, false}},
         {"libvlc_media_player_select_track(p1, s2)"},
         true},
        {"Bengali before English: the whole name wins over the substring",
         L"en",
         {{'a', "a1", L"Bengali", L"", true, false}, {'a', "a2", L"English", L"", false, false}},
         {"libvlc_media_player_select_track(p1, a2)"},
         true},
        {"Belarusian before Russian",
         L"rus",
         {{'a', "a1", L"Belarusian", L"", true, false}, {'a', "a2", L"Track 2", L"ru", false, false}},
         {"libvlc_media_player_select_track(p1, a2)"},
         true},
        {"a substring still matches when nothing matches exactly",
         L"pl",
         {{'a', "a1", L"Track 1", L"", true, false}, {'a', "a2", L"Track 2 (pol)", L"", false, false}},
         {"libvlc_media_player_select_track(p1, a2)"},
         true},
        {"native audio takes only the forced subtitle in its language",
         L"pl",
         {{'a', "a1", L"Polski", L"", true, false},
          {'s', "s1", L"Polish", L"", false, false}, {'s', "s2", L"Polish forced", L"", false, true}},
         {"libvlc_media_player_select_track(p1, s2)"},
         true},
        {"a two-letter alias matches only a whole name or language",
         L"pl",
         {{'a', "a1", L"Apple commentary", L"", true, false}},
         {},
         false},
        {"the audio already selected and no subtitle shown: nothing changes",
         L"polski",
         {{'a', "a1", L"Polish", L"", true, false}, {'s', "s1", L"Polish", L"", false, false}},
         {},
         false},
        {"a subtitle file of the user keeps the subtitles",
         L"pl",
         {{'a', "a1", L"English", L"", true, false}, {'s', "s1", L"English", L"", true, false}},
         {},
         false,
         L"C:\\films\\film.srt"},
        {"a language outside the table is its own alias",
         L"pt-BR",
         {{'a', "a1", L"English", L"", true, false}, {'a', "a2", L"Portuguese", L"pt_BR", false, false}},
         {"libvlc_media_player_select_track(p1, a2)"},
         true},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each row, since the choice is made once per state.
        PlayerState state;
        state.media_player = player_;
        state.settings.CSubLang = c.preferred;
        state.subtitle_file = c.subtitle_file;
        // Any value other than 0 would do; it shows whether the command zeroed the field.
        state.window_fit_tick = 77;
        // Tracks are given twice: the state's lists are what the command chooses from, and the
        // fake's script is what libVLC can select.
        fake_vlc::script().tracks.clear();
        for (const TrackSpec& spec : c.tracks) {
            fake_vlc::Track track;
            track.type = spec.type == 'a' ? libvlc_track_audio : libvlc_track_text;
            track.id = spec.id;
            track.selected = spec.selected;
            fake_vlc::script().tracks.push_back(track);
            vlc_lib::TrackInfo info;
            info.id = spec.id;
            info.name = spec.name;
            info.language = spec.language;
            info.selected = spec.selected;
            info.forced = spec.forced;
            (spec.type == 'a' ? state.audio_tracks : state.subtitle_tracks).push_back(info);
        }
        fake_vlc::ClearCalls();
        EXPECT_EQ(AutoSelectPreferredTracks(&state, 10'000), c.changed);
        Calls selections = fake_vlc::CallsStartingWith("libvlc_media_player_select_track");
        for (const std::string& call : fake_vlc::CallsStartingWith("libvlc_media_player_unselect"))
            selections.push_back(call);
        EXPECT_EQ(selections, c.selections);
        EXPECT_EQ(state.tracks_auto_selected, 1);
        // Zeroed after a change, untouched otherwise.
        EXPECT_EQ(state.window_fit_tick, c.changed ? 0u : 77u);

        fake_vlc::ClearCalls();
        // A later time makes no difference: the flag ends the call before libVLC is asked for
        // anything.
        EXPECT_FALSE(AutoSelectPreferredTracks(&state, 20'000)) << "once per media";
        EXPECT_TRUE(fake_vlc::Calls().empty());
    }
}

TEST_F(PlaybackCommands, TrackChoiceWaitsForTracks) {
    state_.settings.CSubLang = L"";
    // The only language given, so a match on English proves that this setting was used.
    state_.settings.SelLang = L"English";
    state_.media_open_tick = 10'000;
    // The fake already has the track while the state's list is still empty, so the first call
    // finds nothing to choose from.
    fake_vlc::script().tracks = {fake_vlc::Track{}};
    fake_vlc::script().tracks[0].type = libvlc_track_audio;
    fake_vlc::script().tracks[0].id = "a2";
    // Ten seconds after the opening the wait for subtitles is over, so the empty audio list alone
    // stops the choice. The flag stays 0 and the later calls can try again.
    EXPECT_FALSE(AutoSelectPreferredTracks(&state_, 20'000)) << "no audio track yet";
    EXPECT_EQ(state_.tracks_auto_selected, 0);

    vlc_lib::TrackInfo polish;
    polish.id = "a1";
    polish.name = L"Polish";
    polish.selected = true;
    vlc_lib::TrackInfo english;
    english.id = "a2";
    english.name = L"English";
    state_.audio_tracks = {polish, english};
    // 2999 ms after the opening, one less than the wait.
    EXPECT_FALSE(AutoSelectPreferredTracks(&state_, 12'999)) << "subtitles may still appear";
    // Without its own check, the unsigned 9'000 - 10'000 would wrap to a huge number and end the
    // wait.
    EXPECT_FALSE(AutoSelectPreferredTracks(&state_, 9'000)) << "a clock before the open waits too";
    EXPECT_EQ(state_.tracks_auto_selected, 0);
    EXPECT_TRUE(fake_vlc::Calls().empty());

    // Exactly 3000 ms have passed, which is enough even with no subtitle track.
    EXPECT_TRUE(AutoSelectPreferredTracks(&state_, 13'000)) << "SelLang stands in for an empty CSubLang";
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_select"), Calls{"libvlc_media_player_select_track(p1, a2)"});
    EXPECT_EQ(state_.tracks_auto_selected, 1);

    PlayerState no_language;
    no_language.media_player = player_;
    no_language.settings.CSubLang = L"";
    no_language.settings.SelLang = L"";
    no_language.audio_tracks = {english};
    // A subtitle track is present, so there is no wait even at time 0 and the call gets as far as
    // the empty language.
    no_language.subtitle_tracks = {english};
    EXPECT_FALSE(AutoSelectPreferredTracks(&no_language, 0));
    // Nothing was chosen, yet the choice counts as made.
    EXPECT_EQ(no_language.tracks_auto_selected, 1);
}

TEST(PlaybackTracks, FindSelectedTrackAndNormalizing) {
    std::vector<vlc_lib::TrackInfo> tracks(3);
    EXPECT_EQ(FindSelectedTrack(tracks), nullptr);
    // Two tracks are selected, and the first in the list must be returned.
    tracks[1].selected = true;
    tracks[2].selected = true;
    EXPECT_EQ(FindSelectedTrack(tracks), &tracks[1]);
    // Space and brackets vanish and the parts join into one word, so the name no longer equals
    // "english" but still holds it.
    EXPECT_EQ(NormalizeTrackText(L"English (en)"), L"englishen");
    EXPECT_EQ(NormalizeTrackText(L"pt-BR"), L"ptbr");
    // The accented letter is dropped, not turned into a plain n.
    EXPECT_EQ(NormalizeTrackText(L"Hiszpański"), L"hiszpaski");
    // "polska" finds the row but is not among the aliases that come back.
    EXPECT_EQ(LanguageAliases(L"Polska"), (std::vector<std::wstring>{L"pl", L"pol", L"polski", L"polish"}));
    // A single space normalises to nothing and counts as an empty setting.
    EXPECT_EQ(LanguageAliases(L" "), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace player_core
