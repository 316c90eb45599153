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

#include "player/subtitles/subtitle_front_end.h"

// The window as SubtitleHost, built on the stack next to each call.
// Placeholder: the subtitle host adapter gives it its operations.
class WindowsSubtitleHost final : public player_core::SubtitleHost {
public:
    explicit WindowsSubtitleHost(render_context* context) : context_(context) {}

private:
    [[maybe_unused]] render_context* context_;
};

#include "player/commands/playback_host.h"

// The window as PlaybackHost, built on the stack next to each command.
// Placeholder: the shell adapters replace this record's operations.
class WindowsPlaybackHost final : public player_core::PlaybackHost {
public:
    explicit WindowsPlaybackHost(render_context* context) : context_(context) {}
    void StopNarration() override;
    bool IsPassthroughActive() override;
    void ShowNoVolumeControl() override;
    void UpdateNarratorVolume() override;
    const wchar_t* LocalizedText(const char* key, const wchar_t* fallback) override;
    void ShowOsdText(const wchar_t* text) override;
    bool OpenMedia(player_core::PlayerState& state, const std::wstring& path) override;
    bool OpenMediaThen(player_core::PlayerState& state, const std::wstring& path,
                       std::function<void(bool)> done) override;
    void SetNarratorPaused(bool paused) override;
    void RefreshOverlay() override;

private:
    render_context* context_;
};
