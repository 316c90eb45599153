/*
 * Runs the presenter's narrator against a fake VLC and a fake host, checking what it does beside a
 * playing film: start, resync, pause, volume, reference level and stop. The tests set clocks and
 * player times by hand on the host, call the presenter, then read back the recorded VLC calls, the
 * player states and the host's lists. The fixture's context stands for the film's side, and
 * presenter and tests both work on it. The call record grows until it is cleared, so tests that
 * count calls clear it right before the step they measure.
 */
#include "player/voiceover/dadorizi_presenter.h"

#include "player/playback/pcm_level_meter.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/voiceover/presenter_fakes.h"

#include "player/voiceover/file_macros.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace player_core {
namespace {

using test_support::voiceover::FakePresenterHost;

constexpr wchar_t kFilm[] = L"C:\\films\\Film.mkv";
constexpr wchar_t kNarration[] = L"C:\\temp\\narration.mp3.partial-1";

// Builds one entry of a track list. The selected flag matters most, because the tests use it to
// tell the presenter which subtitle or audio track is current.
vlc_lib::TrackInfo Track(const std::string& id, bool selected) {
    vlc_lib::TrackInfo track;
    track.id = id;
    track.selected = selected;
    return track;
}

class NarratorTest : public fake_vlc::PlayerTest {
protected:
    // The context is filled and the film set to playing before Attach, so the presenter meets a
    // film already under way. Players are counted last, which puts the film's own player in the
    // baseline; a later count equal to it means the narrator's player was released.
    void SetUp() override {
        PlayerTest::SetUp();
        context_.vlc_instance = instance_;
        context_.media_player = player_;
        context_.current_path = kFilm;
        context_.settings.Volume = 100;
        context_.settings.AITrackVolumeDiv = 0;
        // The second track is the selected one, so "spu/2" is the name the start has to remember
        // when it turns the film's subtitles off.
        context_.subtitle_tracks = {Track("spu/1", false), Track("spu/2", true)};
        fake_vlc::SetPlayerState(player_, libvlc_Playing);
        presenter_.Attach(&context_, nullptr, nullptr);
        players_at_start_ = fake_vlc::LivePlayers();
    }
    // Shutdown comes first, while the context still points to the film's player and instance. The
    // pointers are then cleared so that nothing in the context refers to them once the base class
    // tears down.
    void TearDown() override {
        presenter_.Shutdown();
        context_.media_player = nullptr;
        context_.vlc_instance = nullptr;
        PlayerTest::TearDown();
    }
    // Starts the narrator and gives it a playing state of its own.
    libvlc_media_player_t* Start(bool temporary = true, bool follow = false) {
        // A refused start gives null, which callers must check before they use the player.
        if (!presenter_.StartNarrator(kNarration, 100, temporary, follow, -20.0)) return nullptr;
        libvlc_media_player_t* narrator = presenter_.NarratorPlayer();
        fake_vlc::SetPlayerState(narrator, libvlc_Playing);
        return narrator;
    }
    // Lists the seeks of one player since the record was last cleared. The comma after the name
    // keeps out players whose names merely begin the same way.
    std::vector<std::string> Seeks(libvlc_media_player_t* player) {
        return fake_vlc::CallsStartingWith("libvlc_media_player_set_time(" + fake_vlc::NameOf(player) + ",");
    }

    render_context context_;
    FakePresenterHost host_;
    // Declared after the context and the host it points to. Members are destroyed in reverse
    // order, so the presenter goes first and its pointers stay valid to its end.
    DadoriZIPresenter presenter_{&host_};
    int players_at_start_ = 0;
};

// The device in use wins over the one in the settings, which is used only when the first is empty;
// with neither, no device option or call appears. A paused film adds ":start-paused", so the
// narrator does not speak over a still picture.
TEST_F(NarratorTest, StartsBesideThePlayingFilmWithItsOptionsAndDevice) {
    const struct {
        const char* name;
        bool film_playing;
        std::string device_in_use;
        std::wstring filter_device;
        std::vector<std::string> options;
        std::string device_call;  // empty: no device set
    } cases[] = {
        {"playing, in-use device", true, "dev-a", L"dev-b", {":mmdevice-audio-device=dev-a", ":demux=avformat"}, "dev-a"},
        {"paused, settings device", false, "", L"dev-b",
         {":mmdevice-audio-device=dev-b", ":demux=avformat", ":start-paused"}, "dev-b"},
        {"no device", true, "", L"", {":demux=avformat"}, ""},
    };
    for (const auto& c : cases) {
        // Ends the narrator of the previous case, so that each row starts a fresh one with its own
        // device and pause state.
        presenter_.StopNarration();
        fake_vlc::SetPlayerState(player_, c.film_playing ? libvlc_Playing : libvlc_Paused);
        context_.audio_device_id = c.device_in_use;
        context_.settings.FilterAudioOutId = c.filter_device;
        // Subtitle state is put back for each case, since the start itself changes it; otherwise
        // the later checks could pass on values left by an earlier row.
        context_.subtitles_off = 0;
        context_.subtitle_track_name.clear();
        host_.timers_started.clear();
        fake_vlc::ClearCalls();
        host_.player_time_ms = 42000;

        ASSERT_TRUE(presenter_.StartNarrator(kNarration, 100, false, false, -20.0)) << c.name;
        libvlc_media_player_t* narrator = presenter_.NarratorPlayer();
        ASSERT_NE(narrator, nullptr);
        EXPECT_EQ(fake_vlc::MediaOptions(fake_vlc::PlayerMedia(narrator)), c.options) << c.name;
        const auto devices =
            fake_vlc::CallsStartingWith("libvlc_audio_output_device_set(" + fake_vlc::NameOf(narrator) + ",");
        if (c.device_call.empty()) {
            EXPECT_TRUE(devices.empty()) << c.name;
        } else {
            ASSERT_EQ(devices.size(), 1u) << c.name;
            EXPECT_NE(devices[0].find(c.device_call), std::string::npos) << devices[0];
        }
        // The film's text tracks must be deselected exactly once, on the film's player and not on
        // the narrator's.
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_unselect_track_type(" +
                                              fake_vlc::NameOf(player_) + ", " +
                                              std::to_string(libvlc_track_text) + ")")
                      .size(),
                  1u)
            << c.name;
        EXPECT_EQ(context_.subtitles_off, 1) << c.name;
        EXPECT_EQ(context_.subtitle_track_name, "spu/2") << c.name;
        EXPECT_EQ(host_.timers_started, std::vector<int>{200}) << c.name;
        // The narrator has to join the film where it stands. The host's 42000 ms appear in the
        // call as 42000000, in microseconds, and the seek is a precise one.
        const auto seeks = Seeks(narrator);
        ASSERT_FALSE(seeks.empty()) << c.name;
        EXPECT_NE(seeks[0].find("42000000, precise"), std::string::npos) << seeks[0];
    }
}

// Play is scripted to fail after the start was requested with following on. Nothing may remain of
// the attempt: no narrator player, no following, no timer, and the player count is back at its
// baseline.
TEST_F(NarratorTest, AFailedOpenReleasesTheNarrator) {
    fake_vlc::script().play_result = -1;
    EXPECT_FALSE(presenter_.StartNarrator(kNarration, 100, true, true, -20.0));
    EXPECT_EQ(presenter_.NarratorPlayer(), nullptr);
    EXPECT_FALSE(presenter_.FollowEnabled());
    EXPECT_EQ(fake_vlc::LivePlayers(), players_at_start_);
    EXPECT_TRUE(host_.timers_started.empty());
    EXPECT_FALSE(presenter_.StartNarrator(L"", 100, true, false, -20.0));
}

// The limit itself is tolerated: 250 ms of drift causes no seek, 251 ms does. After a seek the
// next check waits for the host's hold time but at least 1000 ms, so a hold of 500 still waits
// 1000 while 1500 is used as it is.
TEST_F(NarratorTest, ResyncsOnDriftBeyond250MsAndHoldsAtLeastASecond) {
    const struct {
        int hold_ms;
        int64_t drift_ms;
        bool reseek;
        int64_t held_ms;  // after the re-seek, no further check before this
    } cases[] = {{1000, 250, false, 0}, {1000, 251, true, 1000}, {500, 400, true, 1000}, {1500, 400, true, 1500}};
    for (const auto& c : cases) {
        presenter_.StopNarration();
        host_.hold_ms = c.hold_ms;
        host_.player_time_ms = 10000;
        libvlc_media_player_t* narrator = Start();
        ASSERT_NE(narrator, nullptr);
        host_.player_times_ms[narrator] = 10000;
        // The clock moves well past any hold in the table, so the next sync is not held back by
        // the start.
        host_.now_ms += 5000;
        presenter_.SyncNarratorToMovie();  // clears the start's forced resync
        host_.now_ms += 5000;
        host_.player_times_ms[player_] = 20000;
        // The narrator is placed behind the film by the drift. These times stay as set even after
        // a seek, so the drift is still there when the hold ends and a second seek must follow.
        host_.player_times_ms[narrator] = 20000 - c.drift_ms;
        fake_vlc::ClearCalls();
        presenter_.SyncNarratorToMovie();
        EXPECT_EQ(Seeks(narrator).size(), c.reseek ? 1u : 0u) << c.hold_ms << "/" << c.drift_ms;
        if (!c.reseek) continue;
        // One millisecond before the hold ends the sync must do nothing; the added millisecond
        // below makes it act again.
        host_.now_ms += c.held_ms - 1;
        presenter_.SyncNarratorToMovie();
        EXPECT_EQ(Seeks(narrator).size(), 1u) << "held " << c.hold_ms;
        host_.now_ms += 1;
        presenter_.SyncNarratorToMovie();
        EXPECT_EQ(Seeks(narrator).size(), 2u) << "checked after " << c.held_ms;
        host_.player_times_ms.clear();
    }
}

// A sync carries the film's pause over to the narrator, and its resumption too.
TEST_F(NarratorTest, MirrorsThePauseAndLeavesAPausedPairAlone) {
    libvlc_media_player_t* narrator = Start();
    ASSERT_NE(narrator, nullptr);
    fake_vlc::SetPlayerState(player_, libvlc_Paused);
    host_.now_ms += 5000;
    presenter_.SyncNarratorToMovie();
    EXPECT_EQ(vlc_lib::GetState(narrator), libvlc_Paused);

    // With both players paused, a gap of 1000 ms is well over the drift limit, yet a sync after
    // the explicit seek must not seek again.
    host_.player_times_ms[player_] = 30000;
    host_.player_times_ms[narrator] = 31000;  // drifted, but nothing moved since
    presenter_.SeekNarrator(30000);
    host_.now_ms += 5000;
    fake_vlc::ClearCalls();
    presenter_.SyncNarratorToMovie();
    EXPECT_TRUE(Seeks(narrator).empty());

    fake_vlc::SetPlayerState(player_, libvlc_Playing);
    presenter_.SyncNarratorToMovie();
    EXPECT_EQ(vlc_lib::GetState(narrator), libvlc_Playing);

    // The direct call pauses and resumes the narrator without a change in the film's state.
    presenter_.SetNarratorPaused(true);
    EXPECT_EQ(vlc_lib::GetState(narrator), libvlc_Paused);
    presenter_.SetNarratorPaused(false);
    EXPECT_EQ(vlc_lib::GetState(narrator), libvlc_Playing);
    EXPECT_TRUE(presenter_.IsNarratorActive());
}

// Two ways to the volume are compared. In the first, the narrator's setting is applied as it is;
// in the second it goes through the follower's curve and loudness offset.
TEST_F(NarratorTest, VolumeFollowsTheSliderOrTheFilmLoudness) {
    // Passthrough: the slider value, 0..200.
    context_.settings.AudioSPDIF = true;
    libvlc_media_player_t* narrator = Start(false, true);
    ASSERT_NE(narrator, nullptr);
    // Following was asked for at the start, but passthrough turns it off.
    EXPECT_FALSE(presenter_.FollowEnabled());
    fake_vlc::ClearCalls();
    context_.settings.Volume = 150;
    presenter_.SetNarratorVolume(200);
    // The setting holds the film's volume minus the narrator's, here 150 - 200 = -50. When the
    // film later drops to 100, the narrator becomes 100 + 50 = 150, keeping its distance.
    EXPECT_EQ(context_.settings.AITrackVolumeDiv, -50);
    EXPECT_EQ(vlc_lib::GetVolume(narrator), 200);
    context_.settings.Volume = 100;
    presenter_.UpdateNarratorVolume();
    EXPECT_EQ(vlc_lib::GetVolume(narrator), 150);
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_audio_set_volume(" + fake_vlc::NameOf(narrator) + ", 1")
                    .size() >= 1);

    // Following: the follower's 0..1000 volume.
    presenter_.StopNarration();
    context_.settings.AudioSPDIF = false;
    context_.settings.AITrackVolumeDiv = 0;
    narrator = Start(false, true);
    ASSERT_NE(narrator, nullptr);
    EXPECT_TRUE(presenter_.FollowEnabled());
    presenter_.UpdateNarratorVolume();
    EXPECT_EQ(vlc_lib::GetVolume(narrator), 108);  // reference -20 dB, no level: offset 0
}

// The film's loudness is measured in a background job and becomes the follower's override on a
// later volume update. Updates carry a film path and a generation, and one that does not match the
// current film and job must be ignored.
TEST_F(NarratorTest, TakesTheReferenceLevelOncePerTrackForTheCurrentFilm) {
    context_.audio_tracks = {Track("audio/1", true)};
    auto& extension = fake_vlc::script().extension;
    // At 50 s the film is short enough to be measured whole, and its single point of -30 dB gives
    // -33.01 dB after the 3.01 dB deduction.
    extension.duration_us = 50000000;
    extension.channels = 2;
    extension.profile = {{0, -30.0f, -3.0f}};
    ASSERT_NE(Start(false, true), nullptr);
    while (presenter_.ReferenceJob().IsRunning()) std::this_thread::yield();
    DadoriZIJob& job = presenter_.ReferenceJob();
    job.PostUpdate(L"C:\\films\\Other.mkv", job.Generation(), DadoriZIUpdate{}, {});  // another film
    presenter_.UpdateNarratorVolume();
    EXPECT_TRUE(presenter_.Follower().OverrideSet());
    EXPECT_NEAR(presenter_.Follower().OverrideLevel(), -30.0 - 3.010299956639812, 1e-5);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_devurorov_get_audio_info(").size(), 1u);

    // Right film but wrong generation: the value of 5.0 must not reach the override.
    DadoriZIUpdate stale;
    stale.value = 5.0;
    job.PostUpdate(kFilm, job.Generation() + 7, stale, {});
    presenter_.UpdateNarratorVolume();
    EXPECT_NEAR(presenter_.Follower().OverrideLevel(), -30.0 - 3.010299956639812, 1e-5);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_devurorov_get_audio_info(").size(), 1u);  // once per track

    context_.audio_tracks = {Track("audio/1", false), Track("audio/2", true)};
    // This update notices the new selection, drops the old level and starts a second measurement.
    // No further update runs after that job ends, so its result has not been taken over when the
    // override is checked.
    presenter_.UpdateNarratorVolume();
    while (presenter_.ReferenceJob().IsRunning()) std::this_thread::yield();
    EXPECT_FALSE(presenter_.Follower().OverrideSet());  // cleared until the new track is measured
    const auto infos = fake_vlc::CallsStartingWith("libvlc_devurorov_get_audio_info(");
    ASSERT_EQ(infos.size(), 2u);
    // The second track is passed as index 1, its position in the track list, not as its id.
    EXPECT_NE(infos[1].find(", 1)"), std::string::npos) << infos[1];
}

// The host records each attempt to delete, even a failing one. A narration that is not temporary
// must cause no attempt.
TEST_F(NarratorTest, StopDeletesOnlyATemporaryNarrationAndRetriesAFailedDelete) {
    ASSERT_NE(Start(false), nullptr);
    presenter_.StopNarration();
    EXPECT_TRUE(host_.deleted.empty());
    EXPECT_EQ(fake_vlc::LivePlayers(), players_at_start_);

    host_.delete_succeeds = false;
    ASSERT_NE(Start(true), nullptr);
    // The delete fails here, but the narrator still counts as stopped and the file is kept in mind
    // for later.
    presenter_.StopNarration();
    EXPECT_EQ(host_.deleted, std::vector<std::wstring>{kNarration});
    EXPECT_FALSE(presenter_.IsNarratorActive());
    host_.delete_succeeds = true;
    // The next stop tries the remembered file again. Once that succeeds it is forgotten, so the
    // last stop adds no third attempt.
    presenter_.StopNarrator();
    EXPECT_EQ(host_.deleted.size(), 2u);
    presenter_.StopNarrator();
    EXPECT_EQ(host_.deleted.size(), 2u);
}

}  // namespace
}  // namespace player_core
