// NapiProjekt answers over any bytes: the content found lies inside the
// answer, after a success status was seen.

#include "player/subtitles/service_answers.h"

#include <cstdlib>
#include <string_view>

using namespace player::core::subtitle_services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const auto content = FindNapiProjektContent(answer);
    if (content) {
        if (content->empty() || content->data() < answer.data() ||
            content->data() + content->size() > answer.data() + answer.size()) {
            std::abort();
        }
        if (answer.find("<status>success") == std::string_view::npos) std::abort();
    }
    return 0;
}
