#include "player/subtitles/service_answers.h"

namespace player::core::subtitle_services {

std::optional<std::string_view> FindNapiProjektContent(std::string_view answer) {
    if (answer.size() <= 14) return std::nullopt;
    if (answer.find("<status>success") == std::string_view::npos) return std::nullopt;
    constexpr std::string_view kOpen = "<content><![CDATA[";
    const size_t open = answer.find(kOpen);
    if (open == std::string_view::npos) return std::nullopt;
    const size_t start = open + kOpen.size();
    const size_t close = answer.find("]]>", start);
    if (close == std::string_view::npos || close == start) return std::nullopt;
    return answer.substr(start, close - start);
}

}  // namespace player::core::subtitle_services
