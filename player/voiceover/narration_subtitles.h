#pragma once

// The film's subtitles prepared for a narration job: a UTF-8 SRT copy in the
// temporary folder, its hash, and the text without song lyrics. Get job
// thread, with the worker platform installed.

#include "player/voiceover/dadorizi_request.h"

#include <optional>
#include <string>

namespace player_core {

struct NarrationSubtitleContext {
    DadoriZIRequest* request = nullptr;  // not owned
    std::wstring prepared_file;          // "ZELtemp.srt" in the temporary folder
    std::string subtitle_hash;           // empty until prepared
    // Present only when more than 5 cues carried lyrics: the text without
    // them, renumbered (empty when nothing else was left).
    std::optional<std::string> lyric_free_text;
};

// Prepares the file, the hash and the lyric-free text; on failure it has
// shown its message and re-enabled the get button.
bool PrepareNarrationSubtitles(NarrationSubtitleContext& context);
bool ReadSubtitleText(const std::wstring& path, std::string* text);
bool LooksLikeSrt(const std::string& text);
// Three-letter code of a two-letter voice language code; empty when unknown.
std::string LanguageCode3(const std::string& code);

}  // namespace player_core
