#pragma once

// The records a subtitle service job hands to the UI thread through its
// worker queue. Fields a type does not use stay empty, zero or false.

#include "player/subtitles/opensubtitles_result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace opensubtitles {

enum class UpdateType : int32_t {
    SearchFinished = 0,
    ResultOffered = 1,
    Downloaded = 2,
    Failed = 3,
};

struct Update {
    UpdateType type = UpdateType::Failed;
    std::wstring media_path;      // the movie the job ran for
    std::vector<Result> results;  // SearchFinished: filtered and ordered
    std::wstring zip_link;        // Downloaded
    std::wstring extension;       // Downloaded: lower case with its dot
    std::vector<uint8_t> data;    // Downloaded: the subtitle file's bytes
    size_t result_index = 0;      // ResultOffered, Downloaded
    bool automatic = false;
};

}  // namespace opensubtitles

namespace napisy24 {

enum class UpdateType : int32_t {
    Downloaded = 0,
    Saved = 1,
    SaveFailed = 2,
    Offered = 3,
    NotFound = 4,
    Failed = 5,
};

struct Update {
    UpdateType type = UpdateType::Failed;
    std::wstring media_path;
    std::wstring extension;   // Downloaded, Offered
    std::wstring saved_path;  // Saved
    std::vector<uint8_t> data;  // Downloaded, Offered
    bool automatic = false;
};

}  // namespace napisy24

namespace napiprojekt {

enum class UpdateType : int32_t {
    Found = 0,
    NotFound = 1,
    Failed = 2,
};

struct Update {
    UpdateType type = UpdateType::Failed;
    std::wstring media_path;
    std::vector<uint8_t> data;  // Found: the decoded subtitle file
};

}  // namespace napiprojekt
