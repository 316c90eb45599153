#pragma once

// The answers of the online subtitle services read as text. Platform-free:
// any bytes give a clear result.

#include "player/subtitles/opensubtitles_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player::core::subtitle_services {

// The encoded subtitle of an answer: the text of the first CDATA content
// element of an answer that reports success; nothing for an answer of 14
// bytes or fewer, without success, or with an empty or unclosed content.
std::optional<std::string_view> FindNapiProjektContent(std::string_view answer);

class SubtitlePlatformServices;

// A-Z to a-z; every other byte unchanged.
std::string LowerAscii(std::string text);

// The LogIn token of an answer with HTTP status 200 whose status member is
// exactly "200 OK"; empty otherwise.
std::string OpenSubtitlesLoginToken(int32_t http_status, std::string_view answer);

// The results of a SearchSubtitles answer, filtered by year (0: none),
// without empty or repeated links; nothing when the search failed.
std::optional<std::vector<opensubtitles::Result>> ParseOpenSubtitlesResults(
    int32_t http_status, std::string_view answer, int32_t year, const SubtitlePlatformServices& platform);

// Stable: the preferred language first (when given), then hash matches.
void SortResultsPreferredLanguageFirst(std::vector<opensubtitles::Result>& results, const std::string& preferred);

}  // namespace player::core::subtitle_services
