/*
 * Finds values in the services' answers by searching for fixed markers, without building a
 * document tree. A missing marker ends in nullopt or an empty string, not an exception. The
 * content and archive finders return views into the caller's buffer, which must outlive them. For
 * OpenSubtitles, a status check guards both login and search; search results are then filtered and
 * merged in answer order, and sorting is a separate step that relies on the lower-case language
 * codes stored here.
 */
#include "player/subtitles/service_answers.h"

#include "player/subtitles/subtitle_platform.h"
#include "player/subtitles/xml_rpc_text.h"

#include <algorithm>

namespace player::core::subtitle_services {

std::optional<std::string_view> FindNapiProjektContent(std::string_view answer) {
    if (answer.size() <= 14) return std::nullopt;
    if (answer.find("<status>success") == std::string_view::npos) return std::nullopt;
    constexpr std::string_view kOpen = "<content><![CDATA[";
    const size_t open = answer.find(kOpen);
    if (open == std::string_view::npos) return std::nullopt;
    const size_t start = open + kOpen.size();
    const size_t close = answer.find("]]>", start);
    // An unclosed section and an empty one both count as no content.
    if (close == std::string_view::npos || close == start) return std::nullopt;
    return answer.substr(start, close - start);
}

namespace {

bool StatusIsOk(int32_t http_status, std::string_view answer) {
    // The service reports its own status inside the body, so an HTTP 200 alone does not prove that
    // the call worked.
    return http_status == 200 && !answer.empty() && XmlRpcFindValue(answer, "status") == "200 OK";
}

}  // namespace

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string OpenSubtitlesLoginToken(int32_t http_status, std::string_view answer) {
    if (!StatusIsOk(http_status, answer)) return {};
    return XmlRpcFindValue(answer, "token");
}

std::optional<std::vector<opensubtitles::Result>> ParseOpenSubtitlesResults(
    int32_t http_status, std::string_view answer, int32_t year, const SubtitlePlatformServices& platform) {
    // nullopt means the search failed; an empty vector means it worked but no result was kept.
    if (!StatusIsOk(http_status, answer)) return std::nullopt;
    std::vector<opensubtitles::Result> results;
    const std::string year_text = std::to_string(year);
    for (const std::string& found : XmlRpcFindStructs(answer, "IDSubMovieFile")) {
        opensubtitles::Result result;
        result.iso639 = LowerAscii(XmlRpcFindValue(found, "ISO639"));
        result.language_name = platform.LanguageDisplayName(result.iso639, XmlRpcFindValue(found, "LanguageName"));
        result.file_name = platform.Utf8ToWide(XmlRpcFindValue(found, "SubFileName"));
        result.upload_date = platform.Utf8ToWide(XmlRpcFindValue(found, "SubAddDate"));
        result.zip_link = platform.Utf8ToWide(XmlRpcFindValue(found, "ZipDownloadLink"));
        result.matched_by_hash = XmlRpcFindValue(found, "MatchedBy") == "moviehash";
        // A hash match is kept whatever its year, since it was found by the file and not by the
        // title. With year 2010, a title match from 2011 is dropped and a hash match from 2011
        // stays.
        if (year != 0 && !result.matched_by_hash && XmlRpcFindValue(found, "MovieYear") != year_text) continue;
        if (result.zip_link.empty()) continue;
        const auto same = std::find_if(results.begin(), results.end(),
                                       [&](const opensubtitles::Result& r) { return r.zip_link == result.zip_link; });
        // The first result with a link keeps its place and texts. A later repeat can only raise
        // its hash flag, so a file found first by title and then by hash still sorts as a hash
        // match.
        if (same != results.end()) {
            if (result.matched_by_hash) same->matched_by_hash = true;
            continue;
        }
        results.push_back(std::move(result));
    }
    return results;
}

// The code is compared exactly, so preferred must be lower case like the stored codes. With "pl",
// the order en by hash, pl by title, pl by hash becomes pl by hash, pl by title, en by hash.
void SortResultsPreferredLanguageFirst(std::vector<opensubtitles::Result>& results, const std::string& preferred) {
    std::stable_sort(results.begin(), results.end(),
                     [&](const opensubtitles::Result& a, const opensubtitles::Result& b) {
                         if (!preferred.empty()) {
                             const bool a_preferred = a.iso639 == preferred;
                             const bool b_preferred = b.iso639 == preferred;
                             if (a_preferred != b_preferred) return a_preferred;
                         }
                         return a.matched_by_hash && !b.matched_by_hash;
                     });
}

}  // namespace player::core::subtitle_services

#include <cctype>

namespace player::core::subtitle_services {
namespace {

// The cast matters because std::isspace is undefined for negative values, which bytes above 127
// can be where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<Napisy24LinkLines> ParseNapisy24Links(std::string_view body) {
    if (body.size() <= 1 || body.substr(0, 2) != "OK") return std::nullopt;
    Napisy24LinkLines links;
    size_t start = 0;
    while (start < body.size()) {
        // Either character ends a line. A CR LF pair therefore yields an extra empty line, which
        // has no equals sign and is skipped.
        size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view line = Trim(body.substr(start, end - start));
        start = end + 1;
        // Splitting at the first equals sign keeps later ones in the value: "LinkGetSub =
        // get?id=5" gives "get?id=5".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        // A repeated key overwrites the earlier value, so the last line wins.
        if (key == "LinkGetSub") links.get_url = value;
        if (key == "LinkSendSub") links.send_url = value;
    }
    if (links.get_url.empty() || links.send_url.empty()) return std::nullopt;
    return links;
}

std::optional<std::string_view> FindNapisy24Archive(std::string_view body) {
    if (body.size() < 8 || body.substr(0, 4) != "OK-2") return std::nullopt;
    const size_t bars = body.find("||PK", 4);
    if (bars == std::string_view::npos) return std::nullopt;
    // Skips the two bars but keeps "PK", which belongs to the archive itself.
    return body.substr(bars + 2);
}

std::string FindImdbId(std::string_view body) {
    const size_t key = body.find("\"imdb_id\"");
    if (key == std::string_view::npos) return {};
    // 9 is the length of the key with its quotes.
    size_t i = body.find(':', key + 9);
    if (i == std::string_view::npos) return {};
    ++i;
    while (i < body.size() && (IsSpace(body[i]) || body[i] == '"')) ++i;
    std::string digits;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') digits += body[i++];
    // Quotes and spaces before the number are skipped, so 133093 and "0133093" are both read, the
    // second with its leading zero. A null value or a letter before the digits gives an empty
    // string.
    return digits;
}

}  // namespace player::core::subtitle_services
