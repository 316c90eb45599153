/*
 * Checks the libVLC wrapper against a fake libVLC that records calls, fails on request, and fires
 * player, watch-time and log callbacks on demand. The player tests share a fixture with one
 * instance, one player and an event log, and its teardown checks that no fake object stays alive.
 * A typical test makes a media current in the wrapper, lets the fake report it, fires a callback
 * and takes the resulting events from the log. The fake keeps its state between tests, so a test
 * that uses it resets it before creating anything.
 */
#include "player/playback/vlc_lib.h"

#include "player/playback/vlc_lib_media.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using vlc_lib::PlayerEvent;
using vlc_lib::PlayerEventType;


// Copies of the events a player delivered.
struct EventLog {
    // Guards events on both the delivering and the reading side, so the log also works when a
    // callback arrives on another thread.
    std::mutex mutex;
    std::vector<PlayerEvent> events;

    // The wrapper takes a plain function pointer, so the log travels through user_data. The event
    // is copied, which lets a test inspect it after the callback has returned.
    static void Callback(void* user_data, const PlayerEvent* event) {
        auto* log = static_cast<EventLog*>(user_data);
        std::lock_guard lock(log->mutex);
        log->events.push_back(*event);
    }
    // Moves the events out and leaves the log empty, so each call returns just what arrived since
    // the previous one.
    std::vector<PlayerEvent> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
};

// Holds one player wired to an event log. The log is a member, so it is still alive while TearDown
// releases the player that points to it.
class VlcLibPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears recorded calls, scripted failures and object numbering left by an earlier test;
        // expectations such as p2 and m2 depend on a fresh count.
        fake_vlc::Reset();
        instance_ = vlc_lib::CreateInstance();
        ASSERT_NE(instance_, nullptr);
        player_ = vlc_lib::CreatePlayer(instance_);
        ASSERT_NE(player_, nullptr);
        vlc_lib::SetEventCallback(player_, &EventLog::Callback, &log_);
    }
    // The player goes before the instance it was created from. The live counts are read only after
    // both releases, so a reference kept by the wrapper or by a test shows up here as a failure.
    void TearDown() override {
        vlc_lib::ReleasePlayer(player_);
        vlc_lib::ReleaseInstance(instance_);
        EXPECT_EQ(fake_vlc::LivePlayers(), 0);
        EXPECT_EQ(fake_vlc::LiveInstances(), 0);
        EXPECT_EQ(fake_vlc::LiveMedia(), 0);
    }

    // A media the wrapper made current and, when `report`, libVLC reported.
    libvlc_media_t* OpenMedia(bool report = true) {
        // The returned pointer carries no reference of its own: the one from creation is dropped
        // below, and the media lives on through the wrapper and the player. Callers must not
        // release it.
        libvlc_media_t* media = libvlc_media_new_location("file:///C:/movie.mkv");
        vlc_lib::SetCurrentMedia(player_, media);
        libvlc_media_player_set_media(player_, media);
        libvlc_media_release(media);
        // Without this step the wrapper and libVLC disagree about the current media, which is the
        // state between asking for a new media and libVLC switching to it.
        if (report) fake_vlc::ReportMedia(player_, media);
        return media;
    }

    // Calls a player callback with the table and opaque pointer the wrapper registered, on the
    // calling thread, so the event is already in the log when this returns.
    void Fire(const std::function<void(const libvlc_media_player_cbs&, void*)>& fire) {
        fake_vlc::FirePlayer(player_, fire);
    }
    // Does the same for the watch-time callbacks, which have a table of their own and feed the
    // interpolated clock.
    void Watch(const std::function<void(const libvlc_media_player_watch_time_cbs&, void*)>& fire) {
        fake_vlc::FireWatch(player_, fire);
    }

    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    EventLog log_;
};

TEST(VlcLibInstance, StartsLibvlcWithTheFixedArgumentsAndIdentity) {
    fake_vlc::Reset();
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    ASSERT_NE(instance, nullptr);
    // The recorded calls are compared as a whole list, so a changed argument, a different order or
    // an extra call fails the test. The identity has to follow libvlc_new because it needs the
    // instance.
    EXPECT_EQ(fake_vlc::Calls(),
              (std::vector<std::string>{
                  "libvlc_new(--ignore-config, --quiet, --no-volume-save, --mmdevice-passthrough=0, --spdif, "
                  "--subsdec-encoding=system) -> i1",
                  "libvlc_set_app_id(i1, pl.devurorov.DUREzoduvA-next, V10.0, DEVUrorov)",
                  "libvlc_set_user_agent(i1, DUREzoduvA-next, DEVUrorov v10.0)",
              }));
    vlc_lib::ReleaseInstance(instance);
    EXPECT_EQ(fake_vlc::LiveInstances(), 0);

    fake_vlc::Reset();
    // With libvlc_new failing, the single recorded call is that attempt. Releasing a null instance
    // must then add no call, so the count stays at 1.
    fake_vlc::script().new_fails = true;
    EXPECT_EQ(vlc_lib::CreateInstance(), nullptr);
    EXPECT_EQ(fake_vlc::Calls().size(), 1u) << "no identity for a failed start";
    vlc_lib::ReleaseInstance(nullptr);
    EXPECT_EQ(fake_vlc::Calls().size(), 1u);
}

TEST(VlcLibInstance, PlayerCreationFailuresLeaveNothingBehind) {
    fake_vlc::Reset();
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    // A null instance is refused with a null player.
    EXPECT_EQ(vlc_lib::CreatePlayer(nullptr), nullptr);

    fake_vlc::script().player_new_fails = true;
    EXPECT_EQ(vlc_lib::CreatePlayer(instance), nullptr);

    fake_vlc::script().player_new_fails = false;
    // This failure comes later than the previous one: the player already exists when registering
    // the time watcher fails, so the wrapper has to release it again.
    fake_vlc::script().watch_time_result = -1;
    // Drops the calls recorded so far, so the expected list holds only the attempt below: create
    // p1, fail to watch it, release p1.
    fake_vlc::ClearCalls();
    EXPECT_EQ(vlc_lib::CreatePlayer(instance), nullptr);
    EXPECT_EQ(fake_vlc::Calls(), (std::vector<std::string>{"libvlc_media_player_new(i1) -> p1",
                                                           "libvlc_media_player_watch_time(p1, 0)",
                                                           "libvlc_media_player_release(p1)"}));
    EXPECT_EQ(fake_vlc::LivePlayers(), 0);
    vlc_lib::ReleaseInstance(instance);
}

TEST_F(VlcLibPlayer, StateIdsCountUpAndReleaseStopsTheWatcherFirst) {
    // Created right after the fixture's player with none in between, which is what makes the two
    // state ids consecutive further down.
    libvlc_media_player_t* second = vlc_lib::CreatePlayer(instance_);
    ASSERT_NE(second, nullptr);
    OpenMedia();
    Fire([](const libvlc_media_player_cbs& cbs, void* opaque) { cbs.on_state_changed(opaque, libvlc_Playing); });
    const std::vector<PlayerEvent> events = log_.Take();
    ASSERT_EQ(events.size(), 1u);
    // Only a lower bound is checked, because earlier tests in the same process may have used up
    // ids. The generation, by contrast, counts per player and is 1 for its first media.
    EXPECT_GE(events[0].state_id, 1u);
    EXPECT_EQ(events[0].media_generation, 1u);

    EventLog second_log;
    vlc_lib::SetEventCallback(second, &EventLog::Callback, &second_log);
    libvlc_media_t* media = libvlc_media_new_location("file:///C:/other.mkv");
    vlc_lib::SetCurrentMedia(second, media);
    // Drops the test's own reference. The wrapper still holds one, which appears as the last call
    // when the player is released.
    libvlc_media_release(media);
    fake_vlc::ReportMedia(second, media);
    fake_vlc::FirePlayer(second, [](const libvlc_media_player_cbs& cbs, void* opaque) {
        cbs.on_state_changed(opaque, libvlc_Opening);
    });
    const std::vector<PlayerEvent> second_events = second_log.Take();
    ASSERT_EQ(second_events.size(), 1u);
    // Both events carry generation 1, since each player has had one media. Only the state id tells
    // them apart, so without it the first player would accept the second one's event.
    EXPECT_EQ(second_events[0].state_id, events[0].state_id + 1);
    EXPECT_FALSE(vlc_lib::IsCurrentEvent(player_, &second_events[0])) << "another player's event";

    fake_vlc::ClearCalls();
    vlc_lib::ReleasePlayer(second);
    // The watcher must stop before the player goes, so that no time callback reaches state being
    // torn down. The wrapper's media reference, m2, is dropped last.
    EXPECT_EQ(fake_vlc::Calls(), (std::vector<std::string>{"libvlc_media_player_unwatch_time(p2)",
                                                           "libvlc_media_player_release(p2)",
                                                           "libvlc_media_release(m2)"}));
    EXPECT_FALSE(vlc_lib::IsCurrentEvent(second, &second_events[0])) << "no registry entry any more";
    // Neither a released handle nor a null one may crash the wrapper. There is nothing to compare
    // here; the test passes by getting through both calls.
    vlc_lib::SetEventCallback(second, &EventLog::Callback, &second_log);
    vlc_lib::ReleasePlayer(nullptr);
}

// The rule every handler follows: nothing reaches the application unless the
// wrapper's current media is the one libVLC reports.
TEST_F(VlcLibPlayer, EventsOnlyForTheReportedCurrentMedia) {
    // Pairs one libVLC callback with the event type it should produce; the label names the failing
    // row in the output.
    struct Handler {
        const char* label;
        std::function<void(const libvlc_media_player_cbs&, void*)> fire;
        PlayerEventType type;
    };
    // The order of the rows matters: the checks further down pick events by index, for example 1
    // for buffering and 6 for the audio device.
    const Handler handlers[] = {
        {"state", [](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Paused); }, PlayerEventType::StateChanged},
        {"buffering", [](auto& cbs, void* o) { cbs.on_buffering_changed(o, 0.25f); },
         PlayerEventType::BufferingChanged},
        {"time", [](auto& cbs, void* o) { cbs.on_position_changed(o, 5000, 0.5); }, PlayerEventType::TimeChanged},
        {"length", [](auto& cbs, void* o) { cbs.on_length_changed(o, 7000); }, PlayerEventType::LengthChanged},
        {"track list", [](auto& cbs, void* o) { cbs.on_track_list_changed(o, libvlc_list_action_added,
                                                                          libvlc_track_audio, "audio/1"); },
         PlayerEventType::TracksChanged},
        {"track selection", [](auto& cbs, void* o) { cbs.on_track_selection_changed(o, libvlc_track_text,
                                                                                   nullptr, "spu/2"); },
         PlayerEventType::TracksChanged},
        {"audio device", [](auto& cbs, void* o) { cbs.on_audio_device_changed(o, "{dev}"); },
         PlayerEventType::AudioDeviceChanged},
        {"media end", [](auto& cbs, void* o) { cbs.on_media_stopping(o, nullptr, libvlc_stopping_reason_eos); },
         PlayerEventType::MediaEnded},
    };

    // No current media yet.
    for (const Handler& h : handlers) Fire(h.fire);
    EXPECT_TRUE(log_.Take().empty());

    // The wrapper has a media that libVLC has not reported yet.
    libvlc_media_t* media = OpenMedia(false);
    // The wrapper has its media but libVLC reports none, so the whole table must again produce
    // nothing. The 0.25 buffering row must not set the flag either, which the check after it
    // confirms.
    for (const Handler& h : handlers) Fire(h.fire);
    EXPECT_TRUE(log_.Take().empty());
    EXPECT_FALSE(vlc_lib::IsOpeningOrBuffering(player_, libvlc_Playing)) << "buffering of no media changed the flag";

    fake_vlc::ReportMedia(player_, media);
    for (const Handler& h : handlers) Fire(h.fire);
    const std::vector<PlayerEvent> events = log_.Take();
    // One event per row, in firing order, which allows the loop to compare events and rows by the
    // same index.
    ASSERT_EQ(events.size(), std::size(handlers));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, handlers[i].type) << handlers[i].label;
        EXPECT_EQ(events[i].media_generation, 1u) << handlers[i].label;
        EXPECT_TRUE(vlc_lib::IsCurrentEvent(player_, &events[i])) << handlers[i].label;
    }
    EXPECT_EQ(events[0].player_state, libvlc_Paused);
    EXPECT_FLOAT_EQ(events[1].buffering, 0.25f);
    // libVLC gives times in microseconds and events carry milliseconds: 5000 becomes 5 here, and
    // the length of 7000 becomes 7.
    EXPECT_EQ(events[2].time_ms, 5);
    EXPECT_EQ(events[3].time_ms, 7);
    EXPECT_EQ(events[6].text, "{dev}");
    EXPECT_EQ(events[0].time_ms, 0) << "unused fields stay zero";
    EXPECT_TRUE(events[0].text.empty());
    // The 0.25 from the buffering row is still in force, so a playing player counts as buffering
    // until a callback reports 1.0.
    EXPECT_TRUE(vlc_lib::IsOpeningOrBuffering(player_, libvlc_Playing));

    // A new media: libVLC still reports the old one, whose events are dropped
    // and leave the buffering flag alone.
    Fire([](auto& cbs, void* o) { cbs.on_buffering_changed(o, 1.0f); });
    EXPECT_EQ(log_.Take().size(), 1u);
    EXPECT_FALSE(vlc_lib::IsOpeningOrBuffering(player_, libvlc_Playing));
    // Now the wrapper holds the second media while libVLC still reports the first. The late 0.1
    // below would switch buffering back on if it were not dropped.
    OpenMedia(false);
    for (const Handler& h : handlers) Fire(h.fire);
    Fire([](auto& cbs, void* o) { cbs.on_buffering_changed(o, 0.1f); });
    EXPECT_TRUE(log_.Take().empty());
    EXPECT_FALSE(vlc_lib::IsOpeningOrBuffering(player_, libvlc_Playing));
    // Opening counts whatever the buffering flag says, while Paused does not count here with the
    // flag off. A null player gives false.
    EXPECT_TRUE(vlc_lib::IsOpeningOrBuffering(player_, libvlc_Opening));
    EXPECT_FALSE(vlc_lib::IsOpeningOrBuffering(player_, libvlc_Paused));
    EXPECT_FALSE(vlc_lib::IsOpeningOrBuffering(nullptr, libvlc_Playing));
}

TEST_F(VlcLibPlayer, EventPayloads) {
    // Eight callbacks are fired and five events are expected. The three that vanish are the stops
    // by user and by error, and the end of a media that is not current.
    libvlc_media_t* media = OpenMedia();
    Fire([](auto& cbs, void* o) { cbs.on_position_changed(o, -5, 0.0); });
    Fire([](auto& cbs, void* o) { cbs.on_position_changed(o, 1999, 0.0); });
    Fire([](auto& cbs, void* o) { cbs.on_length_changed(o, -1); });
    Fire([](auto& cbs, void* o) { cbs.on_audio_device_changed(o, nullptr); });
    // Media end: only end of stream, only of the current media (or none).
    Fire([](auto& cbs, void* o) { cbs.on_media_stopping(o, nullptr, libvlc_stopping_reason_user); });
    Fire([](auto& cbs, void* o) { cbs.on_media_stopping(o, nullptr, libvlc_stopping_reason_error); });
    libvlc_media_t* other = libvlc_media_new_location("file:///C:/other.mkv");
    // The reason is right but the media is not the current one, so no end event may come of it.
    Fire([other](auto& cbs, void* o) { cbs.on_media_stopping(o, other, libvlc_stopping_reason_eos); });
    libvlc_media_release(other);
    Fire([media](auto& cbs, void* o) { cbs.on_media_stopping(o, media, libvlc_stopping_reason_eos); });

    const std::vector<PlayerEvent> events = log_.Take();
    ASSERT_EQ(events.size(), 5u);
    // Negative times mean unknown and come out as -1, whatever the value was: -5 gives -1, where a
    // plain division by 1000 would give 0. The next one, 1999, is cut down to 1 and not rounded to
    // 2.
    EXPECT_EQ(events[0].time_ms, -1);
    EXPECT_EQ(events[1].time_ms, 1);
    EXPECT_EQ(events[2].type, PlayerEventType::LengthChanged);
    EXPECT_EQ(events[2].time_ms, -1);
    EXPECT_EQ(events[3].type, PlayerEventType::AudioDeviceChanged);
    // A null device name arrives as empty text, so the event is still delivered.
    EXPECT_EQ(events[3].text, "");
    EXPECT_EQ(events[4].type, PlayerEventType::MediaEnded);
}

TEST_F(VlcLibPlayer, QueuedEventOfThePreviousMediaIsStale) {
    OpenMedia();
    Fire([](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Playing); });
    // Stands for an event that was queued for the application and is looked at only after the
    // media has changed.
    const std::vector<PlayerEvent> before = log_.Take();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_TRUE(vlc_lib::IsCurrentEvent(player_, &before[0]));

    OpenMedia();
    // The player and its state id are the same as before. Only the generation has moved from 1 to
    // 2, and that alone makes the saved event stale.
    EXPECT_FALSE(vlc_lib::IsCurrentEvent(player_, &before[0]));
    Fire([](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Playing); });
    const std::vector<PlayerEvent> after = log_.Take();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].media_generation, 2u);
    EXPECT_TRUE(vlc_lib::IsCurrentEvent(player_, &after[0]));
    EXPECT_FALSE(vlc_lib::IsCurrentEvent(player_, nullptr));
}

TEST_F(VlcLibPlayer, InterpolatesBetweenTimePoints) {
    vlc_lib::PlaybackTime time;
    EXPECT_FALSE(vlc_lib::GetInterpolatedTime(player_, &time)) << "no point yet";
    // The two functions differ when no point exists: one returns false, the other returns zeros
    // the caller can use directly.
    const vlc_lib::PlaybackTime zeros = vlc_lib::InterpolatedTime(player_);
    EXPECT_EQ(zeros.time_ms, 0);
    EXPECT_EQ(zeros.position, 0.0);
    EXPECT_FALSE(vlc_lib::GetInterpolatedTime(player_, nullptr));
    EXPECT_FALSE(vlc_lib::GetInterpolatedTime(nullptr, &time));

    // The fields are position, rate, media time, length and system date, the last three in
    // microseconds: 10 s into a 100 s media at normal speed, measured when the clock showed 1 s.
    const libvlc_media_player_time_point_t point{0.1, 1.0, 10'000'000, 100'000'000, 1'000'000};
    Watch([&](auto& cbs, void* o) { cbs.on_update(o, &point); });
    EXPECT_FALSE(vlc_lib::GetInterpolatedTime(player_, &time)) << "a point of no current media is ignored";

    OpenMedia();
    Watch([&](auto& cbs, void* o) { cbs.on_update(o, &point); });
    // The clock equals the date of the point, so no time has passed and the result is the point
    // itself, 10,000 ms.
    fake_vlc::SetClock(1'000'000);
    ASSERT_TRUE(vlc_lib::GetInterpolatedTime(player_, &time));
    EXPECT_EQ(time.time_ms, 10'000);
    fake_vlc::SetClock(2'500'000);
    ASSERT_TRUE(vlc_lib::GetInterpolatedTime(player_, &time));
    // 1.5 s have passed since the point, so 10 s becomes 11.5 s, and the position is 11.5 / 100 =
    // 0.115.
    EXPECT_EQ(time.time_ms, 11'500);
    EXPECT_NEAR(time.position, 0.115, 1e-9);

    // Paused at 3 s: the point moves to the pause and stays there.
    Watch([](auto& cbs, void* o) { cbs.on_paused(o, 3'000'000); });
    fake_vlc::SetClock(9'000'000);
    ASSERT_TRUE(vlc_lib::GetInterpolatedTime(player_, &time));
    // The pause came 2 s after the point, which gives 10 + 2 = 12 s. The clock has moved on to 9
    // s, but a paused point no longer advances.
    EXPECT_EQ(time.time_ms, 12'000);

    // A seek stores its point as paused until the next update, and is told.
    const libvlc_media_player_time_point_t seek{0.3, 1.0, 30'000'000, 100'000'000, 8'000'000};
    Watch([&](auto& cbs, void* o) { cbs.on_seek(o, &seek); });
    // A null point marks the end of the seek. It must neither erase the stored point nor send a
    // second event.
    Watch([](auto& cbs, void* o) { cbs.on_seek(o, nullptr); });
    fake_vlc::SetClock(20'000'000);
    ASSERT_TRUE(vlc_lib::GetInterpolatedTime(player_, &time));
    // The clock is 12 s past the date of the seek point, yet the time stays at 30 s because no
    // update has followed.
    EXPECT_EQ(time.time_ms, 30'000);
    EXPECT_NEAR(time.position, 0.3, 1e-9);
    const std::vector<PlayerEvent> events = log_.Take();
    // Updates and pauses are silent; of all the watch callbacks so far only the seek with a point
    // produced an event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PlayerEventType::Seeked);
    EXPECT_EQ(events[0].time_ms, 30'000);

    // Paused without a usable date: only the marker.
    const libvlc_media_player_time_point_t running{0.5, 2.0, 50'000'000, 100'000'000, 20'000'000};
    Watch([&](auto& cbs, void* o) { cbs.on_update(o, &running); });
    Watch([](auto& cbs, void* o) { cbs.on_paused(o, 0); });
    fake_vlc::SetClock(90'000'000);
    // With a date of 0 the point cannot be moved to the moment of the pause, so it stays at 50 s.
    // Had it kept running at rate 2, the 70 s since its date would have added 140 s.
    EXPECT_EQ(vlc_lib::InterpolatedTime(player_).time_ms, 50'000);

    // A new media forgets the point; so does libVLC's media change.
    OpenMedia(false);
    EXPECT_FALSE(vlc_lib::GetInterpolatedTime(player_, &time));
}

TEST_F(VlcLibPlayer, NoCallbackBeginsAfterTheCallbackIsCleared) {
    OpenMedia();
    // A callback is running on the libVLC thread while the UI clears it.
    struct Blocking {
        std::promise<void> entered;
        std::shared_future<void> release;
        int calls = 0;
    };
    std::promise<void> release;
    Blocking blocking{{}, release.get_future().share(), 0};
    vlc_lib::SetEventCallback(
        player_,
        [](void* user_data, const PlayerEvent*) {
            auto* b = static_cast<Blocking*>(user_data);
            // Only the first call signals and waits. A promise can be set just once, so a second
            // set_value would throw.
            if (++b->calls == 1) {
                b->entered.set_value();
                b->release.wait();
            }
        },
        &blocking);

    std::thread libvlc_side([&] { Fire([](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Playing); }); });
    // The clearing thread may start only after the callback is known to be running; otherwise it
    // could win the race and nothing would be tested.
    blocking.entered.get_future().wait();
    std::atomic<bool> cleared{false};
    std::thread ui_side([&] {
        vlc_lib::SetEventCallback(player_, nullptr, nullptr);
        cleared = true;
    });
    // Gives a clear that does not wait enough time to return and set the flag, so that the check
    // below can catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cleared.load()) << "clearing waits for the running callback";
    // Must come before the joins: the callback waits for it, and the clearing thread waits for the
    // callback.
    release.set_value();
    ui_side.join();
    libvlc_side.join();
    EXPECT_TRUE(cleared.load());

    // Both threads are joined, so the counter can be read without a lock. It stays at 1 because
    // the cleared callback is not called for this event.
    Fire([](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Paused); });
    EXPECT_EQ(blocking.calls, 1);
}

// A new player at the address of one that was released behind the wrapper's
// back: the registry must hold the State libVLC now calls back with.
TEST_F(VlcLibPlayer, NewPlayerAtAReusedAddressGetsItsOwnState) {
    libvlc_media_player_t* stale = vlc_lib::CreatePlayer(instance_);
    // Released through libVLC directly and not through the wrapper, so the wrapper is not told and
    // its entry for this address is left behind.
    libvlc_media_player_release(stale);
    libvlc_media_player_t* reused = vlc_lib::CreatePlayer(instance_);
    // The rest proves something only if the address really is the same, so the test stops here
    // when it is not.
    ASSERT_EQ(reused, stale) << "the fake reuses released players";

    EventLog reused_log;
    vlc_lib::SetEventCallback(reused, &EventLog::Callback, &reused_log);
    libvlc_media_t* media = libvlc_media_new_location("file:///C:/again.mkv");
    vlc_lib::SetCurrentMedia(reused, media);
    libvlc_media_release(media);
    fake_vlc::ReportMedia(reused, media);
    fake_vlc::FirePlayer(reused, [](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Playing); });
    const std::vector<PlayerEvent> events = reused_log.Take();
    ASSERT_EQ(events.size(), 1u);
    // Holds only if the lookup by address finds the state that produced the event; an old entry
    // would have a different state id.
    EXPECT_TRUE(vlc_lib::IsCurrentEvent(reused, &events[0]));
    vlc_lib::ReleasePlayer(reused);
}

TEST(VlcLibText, Utf8ToWide) {
    struct Case {
        const char* input;
        std::wstring expected;
    };
    // Covers null and empty input, Polish letters of two bytes each, a character outside the
    // 16-bit range (four UTF-8 bytes, and a surrogate pair where wchar_t has 16 bits), and a
    // terminator in the middle, where reading stops.
    const Case cases[] = {
        {nullptr, L""},
        {"", L""},
        {"a", L"a"},
        {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84",
         L"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144"},
        {"\xF0\x9F\x8E\xAC", L"\U0001F3AC"},
        {"ab\0cd", L"ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(vlc_lib::Utf8ToWide(c.input), c.expected) << (c.input ? c.input : "null");

    // The literal is split in two because a hex escape takes every hex digit that follows, and b
    // is one. Only the ends and the presence of a replacement character are checked, not how many
    // there are.
    const std::wstring invalid = vlc_lib::Utf8ToWide("a\xFF" "b");
    EXPECT_EQ(invalid.front(), L'a');
    EXPECT_EQ(invalid.back(), L'b');
    EXPECT_NE(invalid.find(L'\uFFFD'), std::wstring::npos) << "invalid bytes become replacement characters";
}

TEST(VlcLibText, WideToUtf8) {
    struct Case {
        std::wstring input;
        std::string expected;
    };
    // The last row passes its length explicitly to keep the embedded zero in the string.
    // Conversion still stops there, so the result is ab and not five bytes.
    const Case cases[] = {
        {L"", ""},
        {L"x", "x"},
        {L"\u017C\u00F3\u0142w", "\xC5\xBC\xC3\xB3\xC5\x82w"},
        {L"\U0001F3AC", "\xF0\x9F\x8E\xAC"},
        {std::wstring(L"ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(vlc_lib::WideToUtf8(c.input), c.expected);
    // A Windows path with Polish letters must survive the way to UTF-8 and back unchanged.
    EXPECT_EQ(vlc_lib::Utf8ToWide(vlc_lib::WideToUtf8(L"C:\\Filmy\\\u017Ar\u00F3d\u0142o.mkv").c_str()),
              L"C:\\Filmy\\\u017Ar\u00F3d\u0142o.mkv");
}

// The shell installs its log callback on the instance; libVLC calls it on
// its own threads with a printf-style line and a context to read.
TEST(VlcLibInstance, LogLinesArriveWithTheirModule) {
    fake_vlc::Reset();
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    struct Line {
        int level = 0;
        std::string module;
        std::string text;
    } line;
    libvlc_log_set(
        instance,
        [](void* data, int level, const libvlc_log_t* ctx, const char* fmt, va_list args) {
            auto* out = static_cast<Line*>(data);
            char text[256];
            std::vsnprintf(text, sizeof text, fmt, args);
            const char* module = nullptr;
            libvlc_log_get_context(ctx, &module, nullptr, nullptr);
            *out = {level, module ? module : "", text};
        },
        &line);
    // The percent sign in the message has to arrive as plain text and not be taken for a format
    // directive.
    fake_vlc::FireLog(instance, LIBVLC_ERROR, "mmdevice", "cannot open 100% of the device");
    EXPECT_EQ(line.level, LIBVLC_ERROR);
    EXPECT_EQ(line.module, "mmdevice");
    EXPECT_EQ(line.text, "cannot open 100% of the device");
    vlc_lib::ReleaseInstance(instance);
}

}  // namespace
