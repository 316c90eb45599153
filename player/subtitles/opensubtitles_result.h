#pragma once

// One subtitle found by an OpenSubtitles search.

#include <string>

namespace opensubtitles {

struct Result {
    std::string iso639;          // language code, lower case (UTF-8)
    std::wstring language_name;  // display name of the language
    std::wstring file_name;
    std::wstring upload_date;
    std::wstring zip_link;       // never empty in a stored result
    bool matched_by_hash = false;
};

}  // namespace opensubtitles
