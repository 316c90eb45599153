#include "player/subtitles/subtitle_workers.h"

#include "player/subtitles/subtitle_queues.h"
#include "player/subtitles/media_fingerprint.h"

// Placeholder: the subtitle service window adapters and the NapiProjekt
// desktop program replace the start functions, FindProgram and
// SaveSubtitleNextToMedia; until then nothing starts.
namespace opensubtitles {
bool StartSearch(render_context*, bool, bool) { return false; }
bool StartDownload(render_context*, const Result&) { return false; }
void Cancel() { player::core::subtitle_services::CancelOpenSubtitles(); }
std::string MovieHashText(const std::wstring& path) {
    // Placeholder: the subtitle service window adapters replace this with
    // the OpenSubtitles hash text of the file.
    const auto fingerprint = media_fingerprint::Get(path);
    if (!fingerprint || fingerprint->size < 131072) return {};
    return fingerprint->movie_hash;
}
}  // namespace opensubtitles

namespace napisy24 {
bool StartDownload(render_context*, bool) { return false; }
bool StartUpload(render_context*) { return false; }
void Cancel() { player::core::subtitle_services::CancelNapisy24(); }
}  // namespace napisy24

namespace napiprojekt {
bool FindProgram(std::wstring*) { return false; }
bool StartAutomaticCheck(render_context*) { return false; }
bool RunProgramDownload(render_context*) { return false; }
bool RunProgramUpload(render_context*) { return false; }
void Cancel() { player::core::subtitle_services::CancelNapiProjekt(); }
std::wstring ProgramMessageText(const COPYDATASTRUCT* data) {
    // Placeholder: the NapiProjekt desktop program replaces this; until then
    // the data is read as ANSI text up to its first NUL.
    if (data == nullptr || data->lpData == nullptr || data->cbData == 0) return {};
    const char* bytes = static_cast<const char*>(data->lpData);
    size_t length = 0;
    while (length < data->cbData && bytes[length] != '\0') ++length;
    if (length == 0) return {};
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
    if (units <= 0) return {};
    std::wstring text(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text.data(), units);
    return text;
}
void KillProgram() {
    // Placeholder: the NapiProjekt desktop program replaces this.
}
}  // namespace napiprojekt

bool SaveSubtitleNextToMedia(const std::wstring&, const std::wstring&, const std::vector<uint8_t>&, std::wstring*) {
    return false;
}

void ApplySubtitleServiceUpdates(render_context*, UINT) {
    // Placeholder: the subtitle front end replaces this with
    // player_core::ApplyNapisy24Updates and its siblings.
}

void RunAutomaticSubtitleServices(render_context*) {
    // Placeholder: the subtitle front end replaces this with
    // player_core::RunAutomaticSubtitleServices over a WindowsSubtitleHost.
}

void PollPendingSubtitleFile(render_context*) {
    // Placeholder: the NapiProjekt program's poll replaces this.
}
