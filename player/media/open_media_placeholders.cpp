// Stand-ins for calls that opening media makes into parts still to come,
// each marked with what replaces it.

#include "player/media/open_url_dialog.h"
#include "player/state/player_state.h"
#include "player/subtitles/local_subtitle_services.h"
#include "player/subtitles/subtitle_front_end.h"

// Placeholder: the Open-URL dialog replaces this; until then it cancels.
OpenUrlDialogResult RunOpenUrlDialog(render_context*, std::vector<std::wstring>*) { return {}; }

namespace player_core {
// Placeholder: the subtitle front end replaces this; until then none is found.
void FindLocalSubtitles(const std::wstring&, LocalSubtitleServices&, std::vector<LocalSubtitleCandidate>* out) {
    if (out != nullptr) out->clear();
}
// Placeholder: the subtitle front end replaces this.
std::wstring ChooseLocalSubtitle(const std::wstring&, const std::vector<LocalSubtitleCandidate>&,
                                 LocalSubtitleServices&) {
    return {};
}
// Placeholder: the subtitle front end replaces this.
void ResetSubtitleServiceState(PlayerState*, SubtitleHost&) {}
}  // namespace player_core

// Placeholder: the subtitle front end replaces this.
bool IsSubtitleFileName(const wchar_t* path) {
    if (path == nullptr) return false;
    const wchar_t* dot = wcsrchr(path, L'.');
    if (dot == nullptr) return false;
    for (const wchar_t* extension : {L".txt", L".sub", L".srt", L".ssa", L".smi", L".ass"}) {
        if (_wcsicmp(dot, extension) == 0) return true;
    }
    return false;
}
