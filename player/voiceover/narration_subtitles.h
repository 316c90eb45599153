#pragma once

// The subtitles a narration is read from: the prepared UTF-8 SRT copy in the
// temporary folder, its hash for the service, the text without song lyrics,
// and the three-letter codes of the voice languages. Job thread, with the
// worker platform installed.

#include "player/voiceover/dadorizi_request.h"

#include <optional>
#include <string>
#include <string_view>

namespace player_core {

// One run's subtitles. The prepared file is deleted when the context ends.
struct NarrationSubtitleContext {
    NarrationSubtitleContext() = default;
    ~NarrationSubtitleContext();
    NarrationSubtitleContext(const NarrationSubtitleContext&) = delete;
    NarrationSubtitleContext& operator=(const NarrationSubtitleContext&) = delete;

    const DadoriZIRequest* request = nullptr;  // not owned
    std::wstring prepared_file;                 // "ZELtemp.srt" in the temporary folder
    std::string subtitle_hash;                  // empty until prepared
    // Present only when more than 5 cues carried lyrics: the text without
    // them, renumbered (empty when nothing else was left).
    std::optional<std::string> lyric_free_text;
};

inline constexpr wchar_t kPreparedSubtitleName[] = L"ZELtemp.srt";

// Prepares the file, the hash and the lyric-free text; on failure the
// message is already shown and the get button re-enabled.
bool PrepareNarrationSubtitles(NarrationSubtitleContext& context);

// The file's text as UTF-8 without a byte-order mark; text in the ANSI code
// page is converted and written back over the file.
bool ReadSubtitleText(const std::wstring& path, std::string* out);

bool LooksLikeSrt(std::string_view text);

struct LyricFilterResult {
    std::string text;
    int lyric_cues = 0;
};
// The SRT text with the sung lines (between two musical notes) cut out and
// the remaining cues renumbered.
LyricFilterResult RemoveLyrics(std::string_view text);
// U+266A or U+266B anywhere in the UTF-8 text.
bool ContainsMusicalNote(std::string_view text);

// "eng" for " EN ", and so on; empty for a code outside the table.
std::string LanguageCode3(std::string_view code);

}  // namespace player_core
