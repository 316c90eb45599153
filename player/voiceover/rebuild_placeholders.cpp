// Stand-ins for the narration subtitles and the movie rebuild until those
// land: just enough for the get job to run on SRT files.

#include "player/playback/vlc_lib_extensions.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/movie_rebuild.h"
#include "player/voiceover/narration_subtitles.h"
#include "player/voiceover/voiceover_service.h"

#include <cctype>
#include <sstream>

namespace player_core {

// Placeholder: the narration subtitles replace this; reads UTF-8 as it is.
bool ReadSubtitleText(const std::wstring& path, std::string* text) {
    std::vector<uint8_t> bytes;
    if (text == nullptr || !RequireWorkerPlatform().ReadWholeFile(path, &bytes)) return false;
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    text->assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return true;
}

// Placeholder: the narration subtitles replace this; "-->" within 20 bytes.
bool LooksLikeSrt(const std::string& text) {
    const size_t arrow = text.find("-->");
    return arrow != std::string::npos && arrow <= 20;
}

// Placeholder: the narration subtitles replace this; a few codes only.
std::string LanguageCode3(const std::string& code) {
    std::string key;
    for (char c : code)
        if (!std::isspace(static_cast<unsigned char>(c))) key.push_back(static_cast<char>(std::tolower(c)));
    if (key == "en") return "eng";
    if (key == "pl") return "pol";
    if (key == "de") return "deu";
    return {};
}

// Placeholder: the narration subtitles replace this; copies an external
// file or extracts the track, and drops whole cues holding a note as lyrics.
bool PrepareNarrationSubtitles(NarrationSubtitleContext& context) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    const DadoriZIRequest& request = *context.request;
    context.prepared_file = platform.TempFilePath(L"ZELtemp.srt");
    platform.DeleteFile(context.prepared_file);
    std::string text;
    bool ok = false;
    if (!request.external_subtitle_file.empty()) {
        ok = platform.CopyFile(request.external_subtitle_file, context.prepared_file) &&
             ReadSubtitleText(context.prepared_file, &text) && LooksLikeSrt(text);
    } else if (request.embedded_subtitle_index >= 0) {
        ok = vlc_lib::ExtractSubtitle(request.movie_path, request.embedded_subtitle_index, context.prepared_file,
                                      nullptr) &&
             ReadSubtitleText(context.prepared_file, &text) && LooksLikeSrt(text);
    }
    if (ok) {
        std::istringstream lines(text);
        std::string line, block, kept;
        int lyric_cues = 0;
        auto flush = [&]() {
            if (block.empty()) return;
            if (block.find("\xE2\x99\xAA") != std::string::npos || block.find("\xE2\x99\xAB") != std::string::npos)
                ++lyric_cues;
            else
                kept += block + "\n";
            block.clear();
        };
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) flush();
            else block += line + "\n";
        }
        flush();
        if (lyric_cues > 5) context.lyric_free_text = kept;
        context.subtitle_hash = ComputeFileHash(context.prepared_file);
        ok = !context.subtitle_hash.empty();
    }
    if (ok) return true;
    PostStatusKey(request, "SubtitleSrtOnly", L"Problem z napisami - obsługiwany jest tylko format SRT",
                  kStatusColourError);
    PostControlFlag(request, DadoriZIUpdateKind::SetEnabled, "btnDadoriZIGet", true);
    return false;
}

// Placeholder: the movie rebuild replaces this; assumes room enough.
void CheckSpaceForRebuild(const DadoriZIRequest&, const std::wstring&, const std::wstring&) {}

// Placeholder: the movie rebuild replaces this; fails as a mix error.
bool RebuildMovieWithNarration(const DadoriZIRequest& request, const std::vector<uint8_t>&, const std::wstring&,
                               const std::wstring&, bool) {
    FailWithKey(request, "AiMixError", L"błąd miksowania dźwięku");
}

}  // namespace player_core
