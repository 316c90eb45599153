#pragma once

// SubRip subtitle files: the cues of a file and the cue due at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlc_standin::dll {

struct SubtitleCue {
    int64_t start_us = 0;
    int64_t end_us = 0;   // shown while start_us <= t < end_us
    std::string text;     // UTF-8, lines joined by "\n", markup removed
};

// UTF-8 text with or without a byte-order mark, LF or CRLF line ends. A
// block without a valid timing line, with an end before its start or
// without text is skipped; the cues come in file order.
std::vector<SubtitleCue> ParseSrt(std::string_view bytes);

// The first cue shown at `time_us`, or null.
const SubtitleCue* CueAt(const std::vector<SubtitleCue>& cues, int64_t time_us);

}  // namespace vlc_standin::dll
