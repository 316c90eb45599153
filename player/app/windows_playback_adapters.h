#pragma once

// The window as PlaybackHost and PlaybackFlowServices: records {interface,
// render_context*} built on the stack next to each call; they own nothing.
// A null render_context makes every operation return false, 0 or nothing,
// except LocalizedText, which then gives the default. UI thread.

#include "player/commands/playback_flow.h"
#include "player/commands/playback_host.h"

#include <string>

struct render_context;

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

class WindowsPlaybackFlowServices final : public player_core::PlaybackFlowServices {
public:
    explicit WindowsPlaybackFlowServices(render_context* context) : context_(context) {}

    // The shell clock (ShellNowMs).
    uint64_t NowMs() override;
    // "BtRepeat" of the bottom menu pressed, not in its second state; read
    // under overlay_lock shared.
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
    // A tick shows "<label>: <seconds>"; the end clears the countdown and
    // performs the chosen action through the power seam. Power off, forced
    // power off and log off run the end-of-session clean-up first.
    void HandleAfterPlaybackAction(const player_core::AfterPlaybackEvent& event) override;

private:
    render_context* context_;
};

// The text of a next-file notice, cut to the kind's length (63 characters
// for kind 1, 95 for kinds 2 and 3); empty for other kinds. The labels are
// shown as text, never read as formats.
std::wstring NextFileNoticeText(const player_core::NextFileCandidate& candidate, const std::wstring& next_episode,
                                const std::wstring& season, const std::wstring& next_file_from_folder);
// "<label>: <seconds>", cut to 127 characters.
std::wstring AfterPlaybackTickText(const std::wstring& label, int32_t seconds);
