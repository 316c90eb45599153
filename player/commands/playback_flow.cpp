/*
 * Turns the end of a media, or a request for the next one, into an ordered series of calls on the
 * services. AdvanceToNextMedia either starts the countdown or looks for a successor; the tick and
 * cancel functions then work on the same PlayerState fields. A deadline of 0 means that no
 * countdown runs, and the seconds field holds the number last reported, so a tick can tell whether
 * it changed.
 */
#include "player/commands/playback_flow.h"

#include "player/playback/vlc_lib_media.h"

#include <limits>

namespace player_core {
namespace {

// The first successor on disk or in the playlist; true when the playlist
// took over (it has opened and refreshed everything).
bool FindSuccessor(PlayerState& state, const std::wstring& path, PlaybackFlowServices& services,
                   NextFileCandidate* candidate) {
    // A URL has no neighbours on disk, but may be a playlist row.
    const bool on_disk = !vlc_lib::HasUriScheme(path);
    if (on_disk) *candidate = services.FindNextEpisode(path);
    // Each later search runs only while the candidate is still empty, so the order of these lines
    // is the precedence.
    if (on_disk && candidate->path.empty()) *candidate = services.FindNextNumberedFile(path);
    if (!candidate->path.empty()) return false;
    if (services.PlayNextPlaylistRow(true)) return true;
    if (on_disk && state.settings.AutoStartNextFile) *candidate = services.FindNextFileInFolder(path);
    return false;
}

}  // namespace

void AdvanceToNextMedia(PlayerState* state, bool user_request, PlaybackFlowServices& services) {
    if (!state || state->current_path.empty()) return;
    if (!user_request) {
        if (state->after_playback_action != kAfterPlaybackNone) {
            const AfterPlaybackEvent event = StartAfterPlaybackCountdown(*state, services.NowMs());
            // With a countdown already running the event is kAfterPlaybackNothing, so a second end
            // of media neither restarts nor reports it.
            if (event.kind == kAfterPlaybackTick) services.HandleAfterPlaybackAction(event);
            return;  // no advance while an action is chosen
        }
        // A failed restart falls through to the search for a successor.
        if (services.IsRepeatOn() && services.RestartCurrent()) return;
    }
    // A copy, so that all searches use one path even if a service changes current_path meanwhile.
    const std::wstring path = state->current_path;
    NextFileCandidate candidate;
    if (FindSuccessor(*state, path, services, &candidate)) return;
    if (!candidate.path.empty()) {
        // A failed open skips the notice, and the rewind too, which belongs to an empty candidate
        // only.
        if (services.OpenCandidate(candidate)) services.ShowNextFileNotice(candidate);
    } else if (!user_request) {
        services.RewindToStart();
    }
    services.RefreshOverlay();
}

AfterPlaybackEvent StartAfterPlaybackCountdown(PlayerState& state, uint64_t now) {
    if (state.after_playback_action == kAfterPlaybackNone || state.after_playback_deadline != 0) return {};
    state.after_playback_seconds = -1;
    const uint64_t latest = std::numeric_limits<uint64_t>::max();
    // Compared by subtraction, because now + 30000 could wrap to a small deadline and finish the
    // countdown at the first tick.
    state.after_playback_deadline = now > latest - kAfterPlaybackCountdownMs ? latest : now + kAfterPlaybackCountdownMs;
    state.after_playback_seconds = static_cast<int32_t>(kAfterPlaybackCountdownMs / 1000);
    return {kAfterPlaybackTick, state.after_playback_action, state.after_playback_seconds};
}

AfterPlaybackEvent TickAfterPlaybackCountdown(PlayerState& state, uint64_t now) {
    const uint64_t deadline = state.after_playback_deadline;
    if (deadline == 0) return {};
    if (now < deadline) {
        const uint64_t left = deadline - now;  // whole seconds, rounded up
        // For example, 29750 ms left gives 29 + 1 = 30, while exactly 29000 gives 29.
        const auto seconds = static_cast<int32_t>(left / 1000 + (left % 1000 != 0 ? 1 : 0));
        if (seconds == state.after_playback_seconds) return {};
        state.after_playback_seconds = seconds;
        return {kAfterPlaybackTick, state.after_playback_action, seconds};
    }
    // Cleared before returning, so the finish is reported once.
    state.after_playback_deadline = 0;
    state.after_playback_seconds = -1;
    return {kAfterPlaybackFinished, state.after_playback_action, 0};
}

bool CancelAfterPlaybackCountdown(PlayerState& state) {
    if (state.after_playback_deadline == 0) return false;
    state.after_playback_deadline = 0;
    state.after_playback_seconds = -1;
    return true;
}

std::wstring ResolveStartupFile(const player::settings::PlayerSettings& settings,
                                const std::wstring& command_line_file, bool allow_resume) {
    if (!command_line_file.empty()) return command_line_file;
    if (!allow_resume || !settings.AutoResume) return {};
    return settings.AutoResumeFile;
}

}  // namespace player_core
