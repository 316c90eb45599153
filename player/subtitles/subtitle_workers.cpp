#include "player/subtitles/subtitle_workers.h"

namespace opensubtitles {
void Cancel() {
    // Placeholder: the OpenSubtitles client replaces this.
}
}  // namespace opensubtitles

namespace napisy24 {
void Cancel() {
    // Placeholder: the Napisy24 client replaces this.
}
}  // namespace napisy24

namespace napiprojekt {
void Cancel() {
    // Placeholder: the NapiProjekt client replaces this.
}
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
