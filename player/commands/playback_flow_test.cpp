// The end-of-media flow over recording services, the after-playback
// countdown at explicit times, its window-side tick and the start-up file.
#include "player/commands/playback_flow.h"

#include "player/state/render_context.h"
#include "player/app/power_actions.h"
#include "player/app/shell_clock.h"
#include "player/commands/after_playback_window.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using player_windows::SetShellClockForTesting;

namespace player_core {
namespace {

using Calls = std::vector<std::string>;

// Cuts each wchar_t to a char, which keeps the text only for ASCII, as all paths in these tests
// are.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Answers each service from preset fields and logs the calls in order, so a test can compare the
// whole sequence and not just the outcome.
struct RecordingFlow : PlaybackFlowServices {
    uint64_t now = 1'000'000;
    bool repeat = false;
    bool restart = true;
    // An empty string makes that search find nothing.
    std::wstring episode, numbered, folder;  // the successors the searches find
    bool playlist_row = false;
    bool open = true;
    Calls calls;
    std::vector<AfterPlaybackEvent> events;

    // An empty path yields a default candidate, which the flow reads as no successor and follows
    // with the next search.
    NextFileCandidate Candidate(const std::wstring& path, int32_t kind) {
        NextFileCandidate candidate;
        if (!path.empty()) {
            candidate.path = path;
            candidate.kind = kind;
        }
        return candidate;
    }

    // Not logged, so reading the clock never appears in the expected calls.
    uint64_t NowMs() override { return now; }
    bool IsRepeatOn() override {
        calls.push_back("IsRepeatOn");
        return repeat;
    }
    bool RestartCurrent() override {
        calls.push_back("RestartCurrent");
        return restart;
    }
    NextFileCandidate FindNextEpisode(const std::wstring& path) override {
        calls.push_back("FindNextEpisode " + Narrow(path));
        // The three searches use different kinds, 3, 1 and 4, so the logged notice shows which of
        // them supplied the candidate.
        return Candidate(episode, 3);
    }
    NextFileCandidate FindNextNumberedFile(const std::wstring& path) override {
        calls.push_back("FindNextNumberedFile " + Narrow(path));
        return Candidate(numbered, 1);
    }
    bool PlayNextPlaylistRow(bool from_playing_row) override {
        calls.push_back(from_playing_row ? "PlayNextPlaylistRow(1)" : "PlayNextPlaylistRow(0)");
        return playlist_row;
    }
    NextFileCandidate FindNextFileInFolder(const std::wstring& path) override {
        calls.push_back("FindNextFileInFolder " + Narrow(path));
        return Candidate(folder, 4);
    }
    bool OpenCandidate(const NextFileCandidate& candidate) override {
        calls.push_back("OpenCandidate " + Narrow(candidate.path));
        return open;
    }
    void ShowNextFileNotice(const NextFileCandidate& candidate) override {
        calls.push_back("ShowNextFileNotice " + std::to_string(candidate.kind));
    }
    void RewindToStart() override { calls.push_back("RewindToStart"); }
    void RefreshOverlay() override { calls.push_back("RefreshOverlay"); }
    void HandleAfterPlaybackAction(const AfterPlaybackEvent& event) override {
        calls.push_back("HandleAfterPlaybackAction " + std::to_string(event.kind));
        events.push_back(event);
    }
};

// The expected entries contain the path, so a match also proves that each search was given the
// current media.
const std::string kEpisodes = "FindNextEpisode C:\\tv\\a.mkv";
const std::string kNumbered = "FindNextNumberedFile C:\\tv\\a.mkv";
const std::string kPlaylist = "PlayNextPlaylistRow(1)";
const std::string kFolder = "FindNextFileInFolder C:\\tv\\a.mkv";

// One row of the precedence table: what the services answer, the setting, and the exact calls
// expected in return.
struct FlowCase {
    const char* what;
    bool user_request;
    bool repeat;
    bool restart;
    const wchar_t* episode;
    const wchar_t* numbered;
    bool playlist_row;
    const wchar_t* folder;
    bool auto_next;
    bool open;
    Calls calls;
};

TEST(AdvanceToNextMedia, PrecedenceOfSuccessors) {
    // The precedence rows leave lower-ranked successors available: the episode row also offers a
    // numbered part, a playlist row and a folder file, so a wrong order would show up in the
    // calls.
    const FlowCase cases[] = {
        {"repeat restarts the media", false, true, true, L"e", L"n", true, L"f", true, true,
         {"IsRepeatOn", "RestartCurrent"}},
        {"a failed restart goes on", false, true, false, L"e", L"", false, L"", true, true,
         {"IsRepeatOn", "RestartCurrent", kEpisodes, "OpenCandidate e", "ShowNextFileNotice 3", "RefreshOverlay"}},
        {"a user request skips repeat", true, true, true, L"e", L"", false, L"", true, true,
         {kEpisodes, "OpenCandidate e", "ShowNextFileNotice 3", "RefreshOverlay"}},
        {"an episode before a numbered part", false, false, true, L"e", L"n", true, L"f", true, true,
         {"IsRepeatOn", kEpisodes, "OpenCandidate e", "ShowNextFileNotice 3", "RefreshOverlay"}},
        {"a numbered part before the playlist", false, false, true, L"", L"n", true, L"f", true, true,
         {"IsRepeatOn", kEpisodes, kNumbered, "OpenCandidate n", "ShowNextFileNotice 1", "RefreshOverlay"}},
        {"the playlist row before the folder; it refreshes itself", false, false, true, L"", L"", true, L"f", true, true,
         {"IsRepeatOn", kEpisodes, kNumbered, kPlaylist}},
        {"the folder's next file", false, false, true, L"", L"", false, L"f", true, true,
         {"IsRepeatOn", kEpisodes, kNumbered, kPlaylist, kFolder, "OpenCandidate f", "ShowNextFileNotice 4",
          "RefreshOverlay"}},
        {"no folder search without AutoStartNextFile: rewind", false, false, true, L"", L"", false, L"f", false, true,
         {"IsRepeatOn", kEpisodes, kNumbered, kPlaylist, "RewindToStart", "RefreshOverlay"}},
        {"no successor at the end: rewind", false, false, true, L"", L"", false, L"", true, true,
         {"IsRepeatOn", kEpisodes, kNumbered, kPlaylist, kFolder, "RewindToStart", "RefreshOverlay"}},
        {"no successor on request: nothing changes", true, false, true, L"", L"", false, L"", true, true,
         {kEpisodes, kNumbered, kPlaylist, kFolder, "RefreshOverlay"}},
        {"a failed open: no notice and no rewind", false, false, true, L"", L"", false, L"f", true, false,
         {"IsRepeatOn", kEpisodes, kNumbered, kPlaylist, kFolder, "OpenCandidate f", "RefreshOverlay"}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.what);
        // State and services are new for each row, so no calls or fields carry over from the one
        // before.
        PlayerState state;
        state.current_path = L"C:\\tv\\a.mkv";
        state.settings.AutoStartNextFile = c.auto_next;
        RecordingFlow flow;
        flow.repeat = c.repeat;
        flow.restart = c.restart;
        flow.episode = c.episode;
        flow.numbered = c.numbered;
        flow.playlist_row = c.playlist_row;
        flow.folder = c.folder;
        flow.open = c.open;
        AdvanceToNextMedia(&state, c.user_request, flow);
        // Comparing the whole list also catches an extra, missing or reordered call.
        EXPECT_EQ(flow.calls, c.calls);
    }
}

TEST(AdvanceToNextMedia, NothingWithoutAMediaAndNoDiskSearchForAUrl) {
    RecordingFlow flow;
    PlayerState state;
    // With an action chosen, the first call below would start a countdown and log an event if the
    // check for an empty current_path did not come first.
    state.after_playback_action = kAfterPlaybackHibernate;
    AdvanceToNextMedia(&state, false, flow);
    AdvanceToNextMedia(&state, true, flow);
    AdvanceToNextMedia(nullptr, false, flow);
    EXPECT_TRUE(flow.calls.empty());
    EXPECT_EQ(state.after_playback_deadline, 0u);

    PlayerState stream;
    stream.current_path = L"http://radio.example/live";
    // The scheme rules out the episode, numbered and folder searches, but the playlist is still
    // asked; as it has no row to play, the end of media rewinds.
    AdvanceToNextMedia(&stream, false, flow);
    EXPECT_EQ(flow.calls, (Calls{"IsRepeatOn", kPlaylist, "RewindToStart", "RefreshOverlay"}));
}

TEST(AdvanceToNextMedia, AChosenActionCountsDownInsteadOfAdvancing) {
    PlayerState state;
    state.current_path = L"C:\\tv\\a.mkv";
    state.after_playback_action = kAfterPlaybackHibernate;
    RecordingFlow flow;
    // Repeat and an episode are both on offer, so either would appear in the calls if the chosen
    // action did not take precedence.
    flow.repeat = true;
    flow.episode = L"e";
    AdvanceToNextMedia(&state, false, flow);
    EXPECT_EQ(flow.calls, Calls{"HandleAfterPlaybackAction 1"});
    ASSERT_EQ(flow.events.size(), 1u);
    EXPECT_EQ(flow.events[0].action, kAfterPlaybackHibernate);
    EXPECT_EQ(flow.events[0].seconds, 30);
    // The clock of 1,000,000 plus the 30,000 ms countdown.
    EXPECT_EQ(state.after_playback_deadline, 1'030'000u);

    // A second end leaves the running countdown alone.
    flow.calls.clear();
    flow.now += 10'000;
    AdvanceToNextMedia(&state, false, flow);
    EXPECT_TRUE(flow.calls.empty());
    EXPECT_EQ(state.after_playback_deadline, 1'030'000u);
    // Still 30, though only 20 s are left: the stored seconds change in a tick, not when a second
    // start is refused.
    EXPECT_EQ(state.after_playback_seconds, 30);

    // The next-file key advances and the countdown keeps running.
    AdvanceToNextMedia(&state, true, flow);
    // IsRepeatOn is absent although repeat is on, because a user request skips both the countdown
    // and the repeat check.
    EXPECT_EQ(flow.calls, (Calls{kEpisodes, "OpenCandidate e", "ShowNextFileNotice 3", "RefreshOverlay"}));
    EXPECT_EQ(state.after_playback_deadline, 1'030'000u);
}

TEST(AfterPlaybackCountdown, CountsWholeSecondsToTheAction) {
    PlayerState state;
    state.after_playback_action = kAfterPlaybackClosePlayer;
    const uint64_t start = 5'000'000;
    const AfterPlaybackEvent first = StartAfterPlaybackCountdown(state, start);
    EXPECT_EQ(first.kind, kAfterPlaybackTick);
    EXPECT_EQ(first.action, kAfterPlaybackClosePlayer);
    EXPECT_EQ(first.seconds, 30);
    EXPECT_EQ(StartAfterPlaybackCountdown(state, start + 5000).kind, kAfterPlaybackNothing) << "already running";

    // 29,750 ms left rounds up to 30, the number the start already reported, so there is nothing
    // new to show.
    EXPECT_EQ(TickAfterPlaybackCountdown(state, start + 250).kind, kAfterPlaybackNothing);
    std::vector<int32_t> shown;
    // Steps of 250 ms, stopping short of the deadline, give 119 ticks, of which only those that
    // change the whole second return an event.
    for (uint64_t t = start + 250; t < start + 30'000; t += 250) {
        const AfterPlaybackEvent event = TickAfterPlaybackCountdown(state, t);
        if (event.kind == kAfterPlaybackNothing) continue;
        ASSERT_EQ(event.kind, kAfterPlaybackTick);
        EXPECT_EQ(event.action, kAfterPlaybackClosePlayer);
        // At 750 ms, 29,250 ms are left and round up to 30; only at 1000 ms does the count reach
        // 29.
        if (event.seconds == 29) {
            EXPECT_EQ(t, start + 1000);
        }
        shown.push_back(event.seconds);
    }
    // 29 down to 1: the 30 came from the start and is not repeated here.
    ASSERT_EQ(shown.size(), 29u);
    EXPECT_EQ(shown.front(), 29);
    // The last step leaves 250 ms, which rounds up to 1, so a tick never shows 0 before the end.
    EXPECT_EQ(shown.back(), 1);
    // The deadline itself already counts as finished, since a tick needs now to be below it.
    const AfterPlaybackEvent end = TickAfterPlaybackCountdown(state, start + 30'000);
    EXPECT_EQ(end.kind, kAfterPlaybackFinished);
    EXPECT_EQ(end.action, kAfterPlaybackClosePlayer);
    EXPECT_EQ(state.after_playback_deadline, 0u);
    EXPECT_EQ(state.after_playback_seconds, -1);
    EXPECT_EQ(state.after_playback_action, kAfterPlaybackClosePlayer) << "the action stays chosen";
    // The finish cleared the deadline, so later ticks stay silent although the action is still
    // chosen.
    EXPECT_EQ(TickAfterPlaybackCountdown(state, start + 31'000).kind, kAfterPlaybackNothing);

    // Cancel: true while running, then false; the action stays.
    StartAfterPlaybackCountdown(state, start + 40'000);
    EXPECT_TRUE(CancelAfterPlaybackCountdown(state));
    EXPECT_FALSE(CancelAfterPlaybackCountdown(state));
    EXPECT_EQ(state.after_playback_seconds, -1);
    EXPECT_EQ(state.after_playback_action, kAfterPlaybackClosePlayer);
    // The cancelled deadline was start + 70,000, so a leftover one would report the finish here.
    EXPECT_EQ(TickAfterPlaybackCountdown(state, start + 80'000).kind, kAfterPlaybackNothing);

    // A default state has no action chosen, so the start must leave the deadline at 0.
    PlayerState none;
    EXPECT_EQ(StartAfterPlaybackCountdown(none, start).kind, kAfterPlaybackNothing);
    EXPECT_EQ(none.after_playback_deadline, 0u);
}

TEST(AfterPlaybackCountdown, ADeadlineBeyondTheClockSaturates) {
    PlayerState state;
    state.after_playback_action = kAfterPlaybackSuspend;
    // Only 100 ms below the largest value: a plain addition of 30,000 would wrap to 29,899, long
    // past for this clock.
    const uint64_t late = std::numeric_limits<uint64_t>::max() - 100;
    EXPECT_EQ(StartAfterPlaybackCountdown(state, late).seconds, 30);
    EXPECT_EQ(state.after_playback_deadline, std::numeric_limits<uint64_t>::max());
    // 50 ms are left to the saturated deadline and round up to 1, which differs from the stored
    // 30, hence a tick.
    EXPECT_EQ(TickAfterPlaybackCountdown(state, late + 50).kind, kAfterPlaybackTick) << "1 s left";
    EXPECT_EQ(state.after_playback_seconds, 1);
}

// The clock is installed as a plain function, so its time has to live in a global that the test
// moves by hand.
uint64_t g_clock = 0;
uint64_t TestClock() { return g_clock; }
std::vector<PowerRequest> g_power_requests;
// Keeps each request instead of carrying it out, and reports success; the window handle is
// ignored.
bool RecordPowerRequest(PowerRequest request, HWND) {
    g_power_requests.push_back(request);
    return true;
}

TEST(TickAfterPlaybackAction, RunsTheCountdownOnTheShellClock) {
    // Passes as long as a null context does not crash the call; it has no result to check.
    TickAfterPlaybackAction(nullptr);
    render_context context;
    context.after_playback_action = kAfterPlaybackMonitorOff;
    // Both hooks go in before the first tick with a context, so the countdown reads TestClock and
    // its end reaches the recorder.
    SetShellClockForTesting(&TestClock);
    SetPowerActionForTesting(&RecordPowerRequest);
    g_clock = 100'000;
    // Starting at 100,000 sets the deadline to 130,000; the ticks below come at 101,000, with 29 s
    // left, and exactly at the deadline.
    StartAfterPlaybackCountdown(context, g_clock);
    g_clock += 1000;
    TickAfterPlaybackAction(&context);
    EXPECT_EQ(context.after_playback_seconds, 29);
    g_clock += 29'000;
    TickAfterPlaybackAction(&context);
    EXPECT_EQ(context.after_playback_deadline, 0u);
    EXPECT_EQ(context.after_playback_seconds, -1);
    EXPECT_EQ(context.after_playback_action, kAfterPlaybackMonitorOff);
    // Exactly one request: the tick at 29 s must not have sent any.
    EXPECT_EQ(g_power_requests, std::vector<PowerRequest>{PowerRequest::MonitorOff});
    // Clears both hooks, so that tests running later in this process do not keep the hand-moved
    // clock and the recorder.
    SetPowerActionForTesting(nullptr);
    SetShellClockForTesting(nullptr);
}

TEST(ResolveStartupFile, CommandLineThenTheResumedFile) {
    player::settings::PlayerSettings settings;
    settings.AutoResume = true;
    settings.AutoResumeFile = L"C:\\last.mkv";
    // Resume is allowed and has a file, yet the command line's file wins.
    EXPECT_EQ(ResolveStartupFile(settings, L"D:\\given.mkv", true), L"D:\\given.mkv");
    EXPECT_EQ(ResolveStartupFile(settings, L"", true), L"C:\\last.mkv");
    // From here each of the two resume conditions is switched off alone, and either one is enough
    // to give an empty result.
    EXPECT_EQ(ResolveStartupFile(settings, L"", false), L"");
    settings.AutoResume = false;
    EXPECT_EQ(ResolveStartupFile(settings, L"", true), L"");
    // The command line's file is looked at first, so it opens even with both conditions off.
    EXPECT_EQ(ResolveStartupFile(settings, L"D:\\given.mkv", false), L"D:\\given.mkv");
    settings.AutoResume = true;
    settings.AutoResumeFile.clear();
    // Here the empty string is the stored file itself; a caller cannot tell it from resume being
    // off.
    EXPECT_EQ(ResolveStartupFile(settings, L"", true), L"");
}

}  // namespace
}  // namespace player_core
