// The release-name query of a media path over any UTF-16 units: the year,
// season and episode stay within their ranges.

#include "player/subtitles/release_name.h"

#include <cstdlib>
#include <string>

using namespace player::core::subtitle_services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring path;
    for (size_t i = 0; i + 1 < size; i += 2) path += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    const ReleaseQuery query = ParseReleaseName(path);
    if (query.year != 0 && (query.year < 1800 || query.year > 2099)) std::abort();
    if ((query.season < 0) != (query.episode < 0)) std::abort();
    if (query.season < -1 || query.season > 99 || query.episode < -1 || query.episode > 99) std::abort();
    for (const size_t index : {size_t{0}, path.size() / 2, path.size() > 0 ? path.size() - 1 : 0, path.size()}) {
        (void)ReleaseYearAt(path, index);
        (void)CollapseSeparators(path, index);
    }
    (void)CollapseSeparators(path, path.size() + 3);
    return 0;
}
