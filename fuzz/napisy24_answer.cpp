// Napisy24 answers, the links page and the REST answer over any bytes: an
// archive found lies inside a CheckSub answer and starts "PK"; links found
// are never empty; an IMDb number is digits only.

#include "player/subtitles/service_answers.h"

#include <cstdlib>
#include <string_view>

using namespace player::core::subtitle_services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto archive = FindNapisy24Archive(body)) {
        if (archive->substr(0, 2) != "PK" || archive->data() < body.data() + 6) std::abort();
    }
    if (const auto links = ParseNapisy24Links(body)) {
        if (links->get_url.empty() || links->send_url.empty()) std::abort();
    }
    for (const char c : FindImdbId(body)) {
        if (c < '0' || c > '9') std::abort();
    }
    return 0;
}
