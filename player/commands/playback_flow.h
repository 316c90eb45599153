#pragma once

// What follows the end of a media or the user's request for the next one:
// the countdown of a chosen after-playback action, a repeat, the next
// episode, numbered part, playlist row or file of the folder, or a rewind.
// Platform-free; it reaches the window and the file system only through
// PlaybackFlowServices, which the window module builds on the stack next to
// each call. UI thread only; no lock is taken.

#include "player/state/player_state.h"
#include "player/media/next_file_search.h"
#include "player/platform/player_settings.h"

#include <cstdint>
#include <string>

namespace player_core {

// What the user chose to happen after playback; the menu commands 34..40
// choose 1..7.
enum AfterPlaybackAction : int32_t {
    kAfterPlaybackNone = 0,
    kAfterPlaybackShutdown = 1,
    kAfterPlaybackForcedShutdown = 2,
    kAfterPlaybackHibernate = 3,
    kAfterPlaybackSuspend = 4,
    kAfterPlaybackLogOff = 5,
    kAfterPlaybackMonitorOff = 6,
    kAfterPlaybackClosePlayer = 7,
};

enum AfterPlaybackEventKind : int32_t {
    kAfterPlaybackNothing = 0,
    kAfterPlaybackTick = 1,      // show the seconds left
    kAfterPlaybackFinished = 2,  // perform the action
};

// What the countdown hands to the window.
struct AfterPlaybackEvent {
    int32_t kind = kAfterPlaybackNothing;
    int32_t action = kAfterPlaybackNone;
    int32_t seconds = 0;  // left, for a tick
};

inline constexpr uint64_t kAfterPlaybackCountdownMs = 30000;

class PlaybackFlowServices {
public:
    virtual ~PlaybackFlowServices() = default;

    // Monotonic milliseconds.
    virtual uint64_t NowMs() = 0;
    // The repeat button of the bottom menu is on.
    virtual bool IsRepeatOn() = 0;
    // The current media was reopened from its start.
    virtual bool RestartCurrent() = 0;
    virtual NextFileCandidate FindNextEpisode(const std::wstring& path) = 0;
    virtual NextFileCandidate FindNextNumberedFile(const std::wstring& path) = 0;
    // A playlist row was opened; with true only the row after the one being
    // played counts.
    virtual bool PlayNextPlaylistRow(bool from_playing_row) = 0;
    virtual NextFileCandidate FindNextFileInFolder(const std::wstring& path) = 0;
    virtual bool OpenCandidate(const NextFileCandidate& candidate) = 0;
    // The OSD text naming the kind of successor.
    virtual void ShowNextFileNotice(const NextFileCandidate& candidate) = 0;
    // Leaves the current media stopped at its start.
    virtual void RewindToStart() = 0;
    virtual void RefreshOverlay() = 0;
    // A tick shows the label and the seconds; the end performs the action.
    virtual void HandleAfterPlaybackAction(const AfterPlaybackEvent& event) = 0;
};

// user_request false at the end of a media, true for the next-file key,
// button, remote command and application command. Nothing without a
// current media.
void AdvanceToNextMedia(PlayerState* state, bool user_request, PlaybackFlowServices& services);

// Starts the countdown of the chosen action (a tick of 30 s); nothing when
// none is chosen or one already runs.
AfterPlaybackEvent StartAfterPlaybackCountdown(PlayerState& state, uint64_t now);
// A tick when the whole seconds left changed, the end at the deadline.
AfterPlaybackEvent TickAfterPlaybackCountdown(PlayerState& state, uint64_t now);
// True when a countdown ran; the chosen action stays.
bool CancelAfterPlaybackCountdown(PlayerState& state);

// The file start-up opens: the command line's, else with resume allowed and
// AutoResume on the last file played (may be empty).
std::wstring ResolveStartupFile(const player::settings::PlayerSettings& settings,
                                const std::wstring& command_line_file, bool allow_resume);

}  // namespace player_core
