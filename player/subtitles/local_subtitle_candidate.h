#pragma once

// A subtitle file found beside the movie.

#include <string>

namespace player_core {

struct LocalSubtitleCandidate {
    std::wstring path;
    std::wstring label;  // the file name, shown in the menus
};

}  // namespace player_core
