#pragma once

// One row of the playlist, of the internet-radio list or of an audio-CD scan.

#include <cstdint>
#include <string>

namespace player_core {

struct PlaylistRow {
    std::wstring label;  // optional group text; the radio list shows it in the glyph column
    std::wstring title;  // title column
    std::wstring path;   // file path or URL the row opens
    uint8_t radio_entry = 0;      // the row belongs to the internet-radio list
    uint8_t is_list = 0;          // radio row whose path names another station list
    uint8_t opens_root_list = 0;  // the ".." row of a radio sub-list
    uint8_t checked = 0;          // the row's check box in the playlist grid
};

}  // namespace player_core
