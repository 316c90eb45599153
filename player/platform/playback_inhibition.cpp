/*
 * Turns each thread's play and stop requests into execution-state calls, with one record per
 * thread. The record is made by the first request or the first qualifying power command, and
 * making it resets the thread to a known state. SetPlaybackInhibited then calls the adapter only
 * when the request differs from what is known to be in force. When the thread ends, the record's
 * destructor releases what may still be held.
 */
#include "player/platform/playback_inhibition.h"

#include <atomic>
#include <optional>

namespace player::platform {

namespace {

// Shared by all threads, unlike the records, and also read while a thread is ending.
std::atomic<ExecutionStateFunction> g_executionState{nullptr};

EXECUTION_STATE CallExecutionState(EXECUTION_STATE flags) {
    ExecutionStateFunction function = g_executionState.load();
    return function ? function(flags) : SetThreadExecutionState(flags);
}

struct PlaybackInhibitionState {
    WindowsPlaybackInhibition windows_adapter;
    // Points into the struct itself, so a copy would still refer to the original's adapter;
    // emplace builds the record in place.
    player_core::PlaybackInhibitionAdapter* adapter = &windows_adapter;
    bool requested = false;
    bool known = false;    // the state was set successfully at least once
    bool applied = false;  // what was last set successfully
};

void PlaybackInhibitionThreadExit(PlaybackInhibitionState& state) {
    state.requested = false;
    // Only a state known to be released is skipped; an unknown one is released as well.
    if (state.known && !state.applied) return;
    state.adapter->SetInhibited(false);
}

// Owns the thread's record; its destructor is the thread-exit hook.
struct ThreadRecord {
    std::optional<PlaybackInhibitionState> state;
    ~ThreadRecord() {
        if (state) PlaybackInhibitionThreadExit(*state);
    }
};

thread_local ThreadRecord t_record;

PlaybackInhibitionState& InitPlaybackInhibitionState() {
    if (!t_record.state) {
        PlaybackInhibitionState& state = t_record.state.emplace();
        // If this fails, known stays false and the next SetPlaybackInhibited calls the adapter
        // even when asked for false.
        if (CallExecutionState(ES_CONTINUOUS) != 0) {
            state.known = true;
            state.applied = false;
        }
    }
    return *t_record.state;
}

}  // namespace

bool WindowsPlaybackInhibition::SetInhibited(bool inhibit) {
    const EXECUTION_STATE flags =
        inhibit ? (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED) : ES_CONTINUOUS;
    return CallExecutionState(flags) != 0;
}

void SetPlaybackInhibited(bool playing) {
    PlaybackInhibitionState& state = InitPlaybackInhibitionState();
    state.requested = playing;
    if (state.known && state.applied == playing) return;
    // A failed call leaves applied and known as they were, so repeating the same request tries
    // again.
    if (state.adapter->SetInhibited(playing)) {
        state.applied = playing;
        state.known = true;
    }
}

bool ShouldSwallowPowerCommand(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_SYSCOMMAND) return false;
    const UINT command = static_cast<UINT>(wparam & 0xFFF0);
    // For SC_MONITORPOWER an lParam of -1 means on, 1 low power and 2 off, so only powering down
    // qualifies.
    const bool qualifies = command == SC_SCREENSAVE || (command == SC_MONITORPOWER && lparam >= 0);
    if (!qualifies) return false;
    // The request decides, not applied: the command is swallowed even if the execution-state call
    // failed.
    return InitPlaybackInhibitionState().requested;
}

void SetExecutionStateFunctionForTesting(ExecutionStateFunction function) {
    g_executionState.store(function);
}

}  // namespace player::platform
