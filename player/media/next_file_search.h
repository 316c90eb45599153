#pragma once

// The next-file search: the successor of the current media on disk.

#include <cstdint>
#include <string>

namespace player_core {

// Placeholder: the next-file search declares the searches beside this type;
// only the result record is declared here so far.
struct NextFileCandidate {
    std::wstring path;         // empty: no successor (the rest is then 0 and a blank)
    int32_t kind = 0;          // 1 numbered part, 2 part with a season character, 3 SxxEyy episode, 4 next file of the folder
    int32_t number = 0;        // the new part or episode number (kinds 1..3)
    int32_t season = 0;        // kind 3
    wchar_t season_char = L' ';  // kind 2
};

}  // namespace player_core
