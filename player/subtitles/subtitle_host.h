#pragma once

// player_core::SubtitleHost: everything platform-bound that the subtitle
// front end needs: time, paths, language, OSD, subtitle loading, and the
// start and polling of the three online services. The shell builds its
// implementation on the stack next to each call. UI thread.

#include "player/subtitles/opensubtitles_result.h"
#include "player/subtitles/subtitle_updates.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

class SubtitleHost {
public:
    virtual ~SubtitleHost() = default;

    // Monotonic milliseconds, the clock of media_open_tick.
    virtual uint64_t NowMs() = 0;
    // The current media's length; the last known one without a player.
    virtual int64_t MediaLengthMs() = 0;
    // The text has a URI scheme: no local file.
    virtual bool IsUrl(const std::wstring& path) = 0;
    // Equal ignoring case.
    virtual bool SamePath(const std::wstring& a, const std::wstring& b) = 0;
    // The Polish-only services (Napisy24, NapiProjekt) are offered.
    virtual bool PolishServicesEnabled() = 0;
    // The translation of the ASCII key, else the default.
    virtual std::wstring LocalizedText(const char* key, const wchar_t* fallback) = 0;
    // OSD text for 2200 ms.
    virtual void ShowOsdText(const std::wstring& text) = 0;
    // Shows or hides the found-subtitles notice.
    virtual void ShowSubtitlesFoundNotice(bool show) = 0;
    // Makes the file the active subtitle of the player.
    virtual bool LoadSubtitleFile(const std::wstring& path) = 0;
    // The forced media-state refresh after a load.
    virtual void RefreshAfterSubtitleLoad() = 0;
    // Writes downloaded subtitle bytes beside the movie.
    virtual bool SaveDownloadedSubtitle(const std::wstring& media_path, const std::wstring& extension,
                                        const std::vector<uint8_t>& data, std::wstring* saved_path) = 0;
    virtual bool StartOpenSubtitlesSearch(bool automatic, bool download_first) = 0;
    virtual bool StartOpenSubtitlesDownload(const opensubtitles::Result& result) = 0;
    virtual bool IsOpenSubtitlesBusy() = 0;
    virtual bool IsNapiProjektInstalled() = 0;
    virtual bool StartNapiProjektCheck() = 0;
    virtual bool StartNapiProjektDownload() = 0;
    virtual bool StartNapiProjektUpload() = 0;
    virtual bool StartNapisy24Download(bool automatic) = 0;
    virtual bool StartNapisy24Upload() = 0;
    // Each moves the oldest queued update of its service into `out`;
    // false, with `out` untouched, when there is none.
    virtual bool TakeNapisy24Update(napisy24::Update* out) = 0;
    virtual bool TakeNapiProjektUpdate(napiprojekt::Update* out) = 0;
    virtual bool TakeOpenSubtitlesUpdate(opensubtitles::Update* out) = 0;
};

}  // namespace player_core
