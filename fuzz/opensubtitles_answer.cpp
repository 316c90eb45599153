// OpenSubtitles LogIn and SearchSubtitles answers over any bytes: the first
// byte picks the year filter, the rest is the answer. Every stored result
// has a link of its own, and ordering keeps every result.

#include "fuzz/support/memory_subtitle_platform.h"
#include "player/subtitles/service_answers.h"

#include <cstdlib>
#include <set>
#include <string_view>

using namespace player::core::subtitle_services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const fuzz_support::MemorySubtitlePlatform platform;
    const int32_t year = data[0] < 128 ? 0 : 1900 + data[0];
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);

    (void)OpenSubtitlesLoginToken(200, answer);
    auto results = ParseOpenSubtitlesResults(200, answer, year, platform);
    if (!results) return 0;
    std::set<std::wstring> links;
    for (const auto& result : *results) {
        if (result.zip_link.empty() || !links.insert(result.zip_link).second) std::abort();
    }
    const size_t count = results->size();
    SortResultsPreferredLanguageFirst(*results, "pl");
    if (results->size() != count) std::abort();
    for (size_t i = 1; i < count; ++i) {
        if ((*results)[i].iso639 == "pl" && (*results)[i - 1].iso639 != "pl") std::abort();
    }
    return 0;
}
