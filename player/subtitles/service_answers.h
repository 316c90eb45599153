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

namespace player::core::subtitle_services {

struct Napisy24LinkLines {
    std::string get_url;   // UTF-8
    std::string send_url;  // UTF-8
};

// A links page that starts "OK" and names both URLs; nothing otherwise.
std::optional<Napisy24LinkLines> ParseNapisy24Links(std::string_view body);

// The archive of a CheckSub answer: from the "PK" of the first "||PK" at
// byte 4 or later of an answer of 8 bytes or more starting "OK-2".
std::optional<std::string_view> FindNapisy24Archive(std::string_view body);

// The digits after the first "imdb_id" key; empty when there are none.
std::string FindImdbId(std::string_view body);

}  // namespace player::core::subtitle_services
