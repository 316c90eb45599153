#pragma once

// The window as the subtitle front end's host: a record {interface,
// render_context*} built on the stack next to each call; owns nothing. A
// null render_context makes every operation return false, 0 or nothing,
// except LocalizedText, which then gives the default. UI thread.

#include "player/subtitles/local_subtitle_candidate.h"
#include "player/subtitles/subtitle_host.h"

#include <windows.h>

#include <vector>

struct render_context;

class WindowsSubtitleHost final : public player_core::SubtitleHost {
public:
    explicit WindowsSubtitleHost(render_context* context) : context_(context) {}

    // The shell clock (ShellNowMs).
    uint64_t NowMs() override;
    // libVLC's length; playback_length_ms without a player.
    int64_t MediaLengthMs() override;
    bool IsUrl(const std::wstring& path) override;
    bool SamePath(const std::wstring& a, const std::wstring& b) override;
    bool PolishServicesEnabled() override;
    std::wstring LocalizedText(const char* key, const wchar_t* fallback) override;
    void ShowOsdText(const std::wstring& text) override;
    void ShowSubtitlesFoundNotice(bool show) override;
    // Selects the local_subtitles entry of that path (ignoring case), else
    // loads the file.
    bool LoadSubtitleFile(const std::wstring& path) override;
    void RefreshAfterSubtitleLoad() override;
    bool SaveDownloadedSubtitle(const std::wstring& media_path, const std::wstring& extension,
                                const std::vector<uint8_t>& data, std::wstring* saved_path) override;
    bool StartOpenSubtitlesSearch(bool automatic, bool download_first) override;
    bool StartOpenSubtitlesDownload(const opensubtitles::Result& result) override;
    bool IsOpenSubtitlesBusy() override;
    bool IsNapiProjektInstalled() override;
    bool StartNapiProjektCheck() override;
    bool StartNapiProjektDownload() override;
    bool StartNapiProjektUpload() override;
    bool StartNapisy24Download(bool automatic) override;
    bool StartNapisy24Upload() override;
    bool TakeNapisy24Update(napisy24::Update* out) override;
    bool TakeNapiProjektUpdate(napiprojekt::Update* out) override;
    bool TakeOpenSubtitlesUpdate(opensubtitles::Update* out) override;

private:
    render_context* context_;
};

// The entry whose path equals `path` ignoring case; null when none.
const player_core::LocalSubtitleCandidate* FindLocalSubtitleEntry(
    const std::vector<player_core::LocalSubtitleCandidate>& entries, const std::wstring& path);

// The window's calls into the subtitle front end, each over a stack
// WindowsSubtitleHost. UI thread.

// WM_PLAYER_NAPISY24_UPDATE, WM_PLAYER_NAPIPROJEKT_UPDATE and
// WM_PLAYER_OPENSUBTITLES_UPDATE: the matching service's queued updates.
void ApplySubtitleServiceUpdates(render_context* context, UINT message);
// Every status tick: the automatic search and upload rules.
void RunAutomaticSubtitleServices(render_context* context);
// Every status tick: loads the file the NapiProjekt program writes beside
// the movie once it reported its download, or gives up at the deadline.
void PollPendingSubtitleFile(render_context* context);
// The click on the found-subtitles notice.
void AcceptFoundSubtitles(render_context* context);
// A media was opened: the subtitle services' state is reset, the subtitle
// choice forgotten and, for a local file, the subtitle files beside it
// listed and the one named like it (else the first) added as its subtitle.
void PrepareSubtitlesForOpenedMedia(render_context* context);
