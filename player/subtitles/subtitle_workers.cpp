#include "player/subtitles/subtitle_workers.h"

#include "player/subtitles/subtitle_queues.h"

namespace opensubtitles {
void Cancel() { player::core::subtitle_services::CancelOpenSubtitles(); }
}  // namespace opensubtitles

namespace napisy24 {
void Cancel() { player::core::subtitle_services::CancelNapisy24(); }
}  // namespace napisy24

namespace napiprojekt {
void Cancel() { player::core::subtitle_services::CancelNapiProjekt(); }
}  // namespace napiprojekt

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
