#include "player/subtitles/subtitle_workers.h"

#include "player/subtitles/subtitle_queues.h"

// Placeholder: the subtitle service window adapters and the NapiProjekt
// desktop program replace the start functions, FindProgram and
// SaveSubtitleNextToMedia; until then nothing starts.
namespace opensubtitles {
bool StartSearch(render_context*, bool, bool) { return false; }
bool StartDownload(render_context*, const Result&) { return false; }
void Cancel() { player::core::subtitle_services::CancelOpenSubtitles(); }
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
