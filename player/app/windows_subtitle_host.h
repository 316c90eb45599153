#pragma once

// The window as the subtitle front end's host: a record {interface,
// render_context*} built on the stack next to each call; owns nothing. A
// null render_context makes every operation return false, 0 or nothing,
// except LocalizedText, which then gives the default. UI thread.

#include "player/subtitles/local_subtitle_candidate.h"
#include "player/subtitles/subtitle_host.h"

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
