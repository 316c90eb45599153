#pragma once

// A subtitle search query from a release-style file name
// ("Title.Words.2010.720p.mkv", "Show.Name.S01E02.mkv").

#include <cstddef>
#include <cstdint>
#include <string>

namespace player::core::subtitle_services {

struct ReleaseQuery {
    std::wstring query;    // title words joined by single spaces; empty: none
    int32_t year = 0;      // 1800..2099, or 0
    int32_t season = -1;   // 0..99, or -1
    int32_t episode = -1;  // 0..99, or -1 (set together with season)
};

ReleaseQuery ParseReleaseName(const std::wstring& media_path);
// The year of ".YYYY" at index when a full stop or the end follows and it
// lies in 1800..2099; else 0.
int32_t ReleaseYearAt(const std::wstring& name, size_t index);
// The first count characters with each run of separators (space, full
// stop, underscore, tab) as one space, none at either end.
std::wstring CollapseSeparators(const std::wstring& name, size_t count);

}  // namespace player::core::subtitle_services
