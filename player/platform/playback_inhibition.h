#pragma once

#include <windows.h>

namespace player_core {

// Keeps the system and the display awake while media plays.
class PlaybackInhibitionAdapter {
public:
    virtual ~PlaybackInhibitionAdapter() = default;
    virtual bool SetInhibited(bool inhibit) = 0;
};

}  // namespace player_core

namespace player::platform {

// SetThreadExecutionState: continuous, system and display required while
// inhibiting; continuous alone otherwise. True on a non-zero previous state.
class WindowsPlaybackInhibition final : public player_core::PlaybackInhibitionAdapter {
public:
    bool SetInhibited(bool inhibit) override;
};

// Records this thread's request and changes the execution state only when
// the request differs from what is in force. Cheap when unchanged.
void SetPlaybackInhibited(bool playing);

// True for a screen-saver start or a monitor power-down system command while
// this thread asks for inhibition. Window procedures return 0 at once then.
bool ShouldSwallowPowerCommand(UINT message, WPARAM wparam, LPARAM lparam);

// Test seam: the execution-state call used by this module (process-wide).
// Null restores SetThreadExecutionState.
using ExecutionStateFunction = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
void SetExecutionStateFunctionForTesting(ExecutionStateFunction function);

}  // namespace player::platform
