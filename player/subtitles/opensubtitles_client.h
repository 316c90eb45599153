#pragma once

// OpenSubtitles: the search job (log in, search by movie hash and release
// name, log out, and in automatic mode offer or fetch one result) and the
// download job (one result's archive), on the OpenSubtitles worker queue.

#include "player/subtitles/opensubtitles_result.h"
#include "player/subtitles/service_job.h"
#include "player/subtitles/subtitle_platform.h"
#include "player/subtitles/subtitle_updates.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace player::core::subtitle_services {

struct OpenSubtitlesInput {
    std::wstring media_path;
    std::string user_name;  // UTF-8; may be empty
    std::string password;   // UTF-8; may be empty; never logged
    std::string language;   // preferred ISO 639 code, lower case; may be empty
};

using OpenSubtitlesCallback = std::function<void(opensubtitles::UpdateType)>;

struct OpenSubtitlesMovieId {
    std::string hash;  // 16 lower-case hex digits
    std::string size;  // decimal
};

// False for an empty media path or a null platform, or while a job of the
// queue runs. UI thread.
bool StartOpenSubtitlesSearch(const OpenSubtitlesInput& input, bool automatic, bool download_first,
                              std::shared_ptr<const SubtitlePlatformServices> platform,
                              OpenSubtitlesCallback callback);
// Also false for a result without a link.
bool StartOpenSubtitlesDownload(const OpenSubtitlesInput& input, const opensubtitles::Result& result,
                                std::shared_ptr<const SubtitlePlatformServices> platform,
                                OpenSubtitlesCallback callback);

// Both empty without a fingerprint or for a file under 128 KiB.
OpenSubtitlesMovieId OpenSubtitlesMovieHash(const std::wstring& media_path);
std::string OpenSubtitlesHashText(const std::wstring& media_path);

// Dropped once the running job is cancelled; otherwise pushed, then the
// callback is told the type (worker thread).
void PostOpenSubtitlesUpdate(opensubtitles::Update&& update, const OpenSubtitlesCallback& callback);
void PostOpenSubtitlesFailure(const OpenSubtitlesInput& input, bool automatic, const OpenSubtitlesCallback& callback);

// Fetches the result's archive and posts Downloaded or Failed. Inside a job.
void RunOpenSubtitlesDownload(const OpenSubtitlesInput& input, const opensubtitles::Result& result, bool automatic,
                              size_t index, const OpenSubtitlesCallback& callback);

}  // namespace player::core::subtitle_services
