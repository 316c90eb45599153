/*
 * Checks the per-thread inhibition logic with the execution-state call replaced by a recorder. The
 * fixture empties the recorder and installs the fake before each test, and takes it out
 * afterwards. OnThread runs a body on a new thread, joins it and returns the flags recorded under
 * its id, in order. An expected list therefore includes the reset on first use and any release
 * made as the thread ends.
 */
#include "player/platform/playback_inhibition.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace player::platform;

// Records every execution-state call with the thread that made it.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<DWORD, EXECUTION_STATE>> calls;
    // What the fake returns to the code under test: non-zero counts as success, 0 as failure.
    EXECUTION_STATE result = ES_CONTINUOUS;
};
Recorder g_recorder;

EXECUTION_STATE WINAPI FakeExecutionState(EXECUTION_STATE flags) {
    std::lock_guard lock(g_recorder.mutex);
    g_recorder.calls.emplace_back(GetCurrentThreadId(), flags);
    return g_recorder.result;
}

constexpr EXECUTION_STATE kInhibit = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;

class PlaybackInhibition : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard lock(g_recorder.mutex);
            g_recorder.calls.clear();
            g_recorder.result = ES_CONTINUOUS;
        }
        SetExecutionStateFunctionForTesting(&FakeExecutionState);
    }
    void TearDown() override { SetExecutionStateFunctionForTesting(nullptr); }

    static void SetResult(EXECUTION_STATE result) {
        std::lock_guard lock(g_recorder.mutex);
        g_recorder.result = result;
    }

    // Each test body runs on a fresh thread, so it starts with no record.
    template <typename F>
    static std::vector<EXECUTION_STATE> OnThread(F body) {
        DWORD id = 0;
        std::thread thread([&] {
            id = GetCurrentThreadId();
            body();
        });
        // The join must come before the list is read: the thread's record is destroyed as the
        // thread ends, and that can add one more call.
        thread.join();
        std::vector<EXECUTION_STATE> flags;
        std::lock_guard lock(g_recorder.mutex);
        for (const auto& [thread_id, state] : g_recorder.calls) {
            if (thread_id == id) flags.push_back(state);
        }
        return flags;
    }
};

TEST_F(PlaybackInhibition, ChangesTheStateOnlyWhenTheRequestChanges) {
    const auto calls = OnThread([] {
        SetPlaybackInhibited(true);
        SetPlaybackInhibited(true);
        SetPlaybackInhibited(false);
        SetPlaybackInhibited(false);
    });
    // The reset on first use, one inhibit, one release; the exit adds nothing.
    EXPECT_EQ(calls, (std::vector<EXECUTION_STATE>{ES_CONTINUOUS, kInhibit, ES_CONTINUOUS}));
}

// The failed inhibit leaves the record at released, so the same request calls out again; once that
// succeeds, the third request is silent. The list is the reset, two inhibits and one release.
TEST_F(PlaybackInhibition, RetriesAfterAFailedCall) {
    const auto calls = OnThread([] {
        SetPlaybackInhibited(false);  // creates the record
        SetResult(0);
        SetPlaybackInhibited(true);
        SetResult(ES_CONTINUOUS);
        SetPlaybackInhibited(true);
        SetPlaybackInhibited(true);
        SetPlaybackInhibited(false);
    });
    EXPECT_EQ(calls, (std::vector<EXECUTION_STATE>{ES_CONTINUOUS, kInhibit, kInhibit, ES_CONTINUOUS}));
}

// The first SetPlaybackInhibited makes two calls, the reset and then a release, because the failed
// reset left the state unknown. The release fails too, so the second request makes the third call.
// That one succeeds, and the last request and the thread's end add nothing.
TEST_F(PlaybackInhibition, AFailedResetOnFirstUseIsNotTrusted) {
    const auto calls = OnThread([] {
        SetResult(0);
        SetPlaybackInhibited(false);  // reset failed: state unknown
        SetResult(ES_CONTINUOUS);
        SetPlaybackInhibited(false);  // so the release is asked for
        SetPlaybackInhibited(false);
    });
    EXPECT_EQ(calls, (std::vector<EXECUTION_STATE>{ES_CONTINUOUS, ES_CONTINUOUS, ES_CONTINUOUS}));
}

// The inhibiting thread does not ask for a release, so its final ES_CONTINUOUS comes from the
// record's destructor. The idle thread ends in a state known to be released, which leaves just the
// reset.
TEST_F(PlaybackInhibition, AThreadEndingWhileInhibitingReleases) {
    const auto inhibiting = OnThread([] { SetPlaybackInhibited(true); });
    EXPECT_EQ(inhibiting, (std::vector<EXECUTION_STATE>{ES_CONTINUOUS, kInhibit, ES_CONTINUOUS}));

    const auto idle = OnThread([] { SetPlaybackInhibited(false); });
    EXPECT_EQ(idle, (std::vector<EXECUTION_STATE>{ES_CONTINUOUS}));
}

// The table is run three times: before any request, while playing and after the release. Only the
// middle pass may answer true, and only for the rows marked so. For example, 0x1F140 & 0xFFF0 is
// 0xF140, which is SC_SCREENSAVE.
TEST_F(PlaybackInhibition, SwallowsScreenSaverAndMonitorOffWhilePlaying) {
    struct Case {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        bool while_playing;
    };
    const Case cases[] = {
        {WM_SYSCOMMAND, SC_SCREENSAVE, 0, true},
        {WM_SYSCOMMAND, 0xF142, 0, true},           // low bits are the system's
        {WM_SYSCOMMAND, SC_MONITORPOWER, 2, true},  // off
        {WM_SYSCOMMAND, SC_MONITORPOWER, 1, true},  // low power
        {WM_SYSCOMMAND, SC_MONITORPOWER, -1, false},  // on
        {WM_SYSCOMMAND, SC_CLOSE, 0, false},
        {WM_SYSCOMMAND, 0x1F140, 0, true},  // only the low 16 bits count
        {WM_KEYDOWN, SC_SCREENSAVE, 0, false},
    };
    OnThread([&] {
        for (const Case& c : cases) {
            EXPECT_FALSE(ShouldSwallowPowerCommand(c.message, c.wparam, c.lparam)) << std::hex << c.wparam;
        }
        SetPlaybackInhibited(true);
        for (const Case& c : cases) {
            EXPECT_EQ(ShouldSwallowPowerCommand(c.message, c.wparam, c.lparam), c.while_playing)
                << std::hex << c.wparam << " " << c.lparam;
        }
        SetPlaybackInhibited(false);
        for (const Case& c : cases) {
            EXPECT_FALSE(ShouldSwallowPowerCommand(c.message, c.wparam, c.lparam)) << std::hex << c.wparam;
        }
    });
}

// The query alone builds the record, and its successful reset already satisfies the later request
// for false, so one call is recorded.
TEST_F(PlaybackInhibition, AskingFirstCreatesTheRecordAndSaysNo) {
    const auto calls = OnThread([] {
        EXPECT_FALSE(ShouldSwallowPowerCommand(WM_SYSCOMMAND, SC_SCREENSAVE, 0));
        SetPlaybackInhibited(false);  // the record exists: nothing to change
    });
    EXPECT_EQ(calls, (std::vector<EXECUTION_STATE>{ES_CONTINUOUS}));
}

// The requesting side here is the test's own thread, whose record outlives the test; the last call
// puts it back to released for whatever runs there next.
TEST_F(PlaybackInhibition, RequestsOfOneThreadDoNotReachAnother) {
    SetPlaybackInhibited(true);
    OnThread([] { EXPECT_FALSE(ShouldSwallowPowerCommand(WM_SYSCOMMAND, SC_SCREENSAVE, 0)); });
    EXPECT_TRUE(ShouldSwallowPowerCommand(WM_SYSCOMMAND, SC_SCREENSAVE, 0));
    SetPlaybackInhibited(false);
}

}  // namespace
