#pragma once

// The window as PlaybackFlowServices: a record {interface, render_context*}
// built on the stack next to each call; owns nothing. UI thread.

#include "player/commands/playback_flow.h"

struct render_context;

// Placeholder: the shell adapters replace this record's operations with
// their own; only NowMs is real so far.
class WindowsPlaybackFlowServices final : public player_core::PlaybackFlowServices {
public:
    explicit WindowsPlaybackFlowServices(render_context* context) : context_(context) {}

    uint64_t NowMs() override;
    bool IsRepeatOn() override;
    bool RestartCurrent() override;
    player_core::NextFileCandidate FindNextEpisode(const std::wstring& path) override;
    player_core::NextFileCandidate FindNextNumberedFile(const std::wstring& path) override;
    bool PlayNextPlaylistRow(bool from_playing_row) override;
    player_core::NextFileCandidate FindNextFileInFolder(const std::wstring& path) override;
    bool OpenCandidate(const player_core::NextFileCandidate& candidate) override;
    void ShowNextFileNotice(const player_core::NextFileCandidate& candidate) override;
    void RewindToStart() override;
    void RefreshOverlay() override;
    void HandleAfterPlaybackAction(const player_core::AfterPlaybackEvent& event) override;

private:
    render_context* context_;
};
