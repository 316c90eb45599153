#include "player/app/windows_playback_adapters.h"

#include "player/state/render_context.h"
#include "player/app/shell_clock.h"

uint64_t WindowsPlaybackFlowServices::NowMs() { return ShellNowMs(); }

// Placeholder: the shell adapters read the repeat button of the bottom menu.
bool WindowsPlaybackFlowServices::IsRepeatOn() { return false; }

// Placeholder: the shell adapters reopen the current media.
bool WindowsPlaybackFlowServices::RestartCurrent() { return false; }

// Placeholder: the shell adapters call the next-file search.
player_core::NextFileCandidate WindowsPlaybackFlowServices::FindNextEpisode(const std::wstring&) { return {}; }

// Placeholder: the shell adapters call the next-file search.
player_core::NextFileCandidate WindowsPlaybackFlowServices::FindNextNumberedFile(const std::wstring&) { return {}; }

// Placeholder: the shell adapters open the next playlist row.
bool WindowsPlaybackFlowServices::PlayNextPlaylistRow(bool) { return false; }

// Placeholder: the shell adapters call the next-file search.
player_core::NextFileCandidate WindowsPlaybackFlowServices::FindNextFileInFolder(const std::wstring&) { return {}; }

// Placeholder: the shell adapters open the candidate with OpenMedia.
bool WindowsPlaybackFlowServices::OpenCandidate(const player_core::NextFileCandidate&) { return false; }

// Placeholder: the shell adapters show the successor's notice.
void WindowsPlaybackFlowServices::ShowNextFileNotice(const player_core::NextFileCandidate&) {}

// Placeholder: the shell adapters reopen the media paused at its start.
void WindowsPlaybackFlowServices::RewindToStart() {}

// Placeholder: the shell adapters refresh the overlay panels.
void WindowsPlaybackFlowServices::RefreshOverlay() {}

// Placeholder: the shell adapters show the countdown and perform the action
// through their power-action seam; this only ends the countdown.
void WindowsPlaybackFlowServices::HandleAfterPlaybackAction(const player_core::AfterPlaybackEvent& event) {
    if (!context_ || event.kind != player_core::kAfterPlaybackFinished) return;
    context_->after_playback_deadline = 0;
    context_->after_playback_seconds = -1;
}
