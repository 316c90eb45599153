// Applies what the voice-over jobs queued, on the UI thread.

#include "player/playback/vlc_lib_tracks.h"
#include "player/state/render_context.h"
#include "player/voiceover/dadorizi_presenter.h"
#include "ui/fmx/node_access.h"

#include <cmath>
#include <utility>
#include <vector>

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace player_core {

// The comparison is exact, letter case included. Without a context the answer is false.
bool DadoriZIPresenter::IsPlayingMovie(const std::wstring& path) const {
    return context_ != nullptr && path == context_->current_path;
}

// Two queues feed one pass. The owned-narration job's records are checked first, and those that
// are not its own bookkeeping join the end of the get job's list, so the second loop applies both.
void DadoriZIPresenter::ApplyQueuedUpdates() {
    // A local work list: message boxes below run nested message loops that
    // may apply another batch.
    std::vector<DadoriZIUpdate> work = get_job_.TakeUpdates();
    if (context_ == nullptr) return;
    const DadoriZIRequest request = Capture(false, false);
    std::vector<DadoriZIUpdate> owned = owned_job_.TakeUpdates();
    for (DadoriZIUpdate& update : owned) {
        // An answer counts only while generation, film and account all still match. A changed
        // email or code makes it stale even if the same film plays on.
        const bool current = update.generation == owned_job_.Generation() && IsPlayingMovie(update.movie_path) &&
                             request.email == owned_key_email_ && request.code == owned_key_code_;
        if (!current) {
            DeleteIfTemporary(update);
            continue;
        }
        switch (update.kind) {
        case DadoriZIUpdateKind::ShowMessage:
            download_started_ = false;
            if (update.flag) host_->ShowMessage(update.text, kMessageWarning);
            break;
        case DadoriZIUpdateKind::OwnedNarrationFound:
            // A record without the flag clears the id, so no earlier one stays behind.
            owned_narration_id_ = update.flag ? host_->WideToUtf8(update.text) : std::string();
            owned_audio_track_ = update.audio_track;
            break;
        default:
            download_started_ = false;
            // The record still carries the owned job's generation, while the loop below compares
            // with the get job's. Without the new stamp it could be dropped there as stale.
            update.generation = get_job_.Generation();
            work.push_back(std::move(update));
            break;
        }
    }
    for (const DadoriZIUpdate& update : work) {
        // Tested again for each record, because applying an earlier one can switch the film or run
        // a nested message loop. Once the path has changed, the old film's remaining records are
        // dropped.
        if (update.generation != get_job_.Generation() || !IsPlayingMovie(update.movie_path)) {
            DeleteIfTemporary(update);
            continue;
        }
        ApplyRecord(update);
    }
    host_->InvalidateWindow();
}

void DadoriZIPresenter::ApplyRecord(const DadoriZIUpdate& update) {
    const char* control = update.control.c_str();
    switch (update.kind) {
    case DadoriZIUpdateKind::SetText:
        ui::fmx::set_node_text(settings_scene_, control, update.text);
        break;
    case DadoriZIUpdateKind::SetValue:
        ui::fmx::set_node_value(settings_scene_, control, update.value);
        break;
    case DadoriZIUpdateKind::SetEnabled:
        ui::fmx::set_node_enabled(settings_scene_, control, update.flag);
        break;
    case DadoriZIUpdateKind::SetVisible:
        ui::fmx::set_node_visible(settings_scene_, control, update.flag);
        break;
    case DadoriZIUpdateKind::SetColour:
        ui::fmx::set_node_font_color(settings_scene_, control, update.colour);
        break;
    case DadoriZIUpdateKind::SetChecked:
        ui::fmx::set_node_checked(settings_scene_, control, update.flag);
        break;
    case DadoriZIUpdateKind::PlayNarration:
        PlayNarrationRecord(update);
        break;
    case DadoriZIUpdateKind::OpenNarratedMovie:
        // Set only while the host opens the film: a panel refresh made during that call then keeps
        // the status line instead of resetting it.
        narrated_movie_opening_ = update.text;
        host_->OpenNarratedMovie(context_, update.text, update.position);
        narrated_movie_opening_.clear();
        break;
    case DadoriZIUpdateKind::AccountConfirmed:
        account_confirmed_ = update.flag;
        break;
    default:
        break;  // OwnedNarrationFound and ShowMessage count only from the owned-narration job
    }
}

// A negative audio_track skips the track change. Otherwise the track must be selected before the
// narrator starts, and a failure there ends the record.
void DadoriZIPresenter::PlayNarrationRecord(const DadoriZIUpdate& update) {
    if (update.audio_track >= 0) {
        std::vector<vlc_lib::TrackInfo>& tracks = context_->audio_tracks;
        const size_t index = static_cast<size_t>(update.audio_track);
        // The index comes from the record, so it is checked against the current list before
        // tracks[index] is read.
        if (index >= tracks.size() || !vlc_lib::SelectAudioTrack(context_->media_player, tracks[index])) {
            DeleteIfTemporary(update);
            host_->ShowMessage(LocalizedText(context_->settings.translations, "AiRestoreAudioError",
                                             L"Nie można przywrócić ścieżki audio zapisanej z Vorizuem."),
                               kMessageWarning);
            return;
        }
        for (size_t i = 0; i < tracks.size(); ++i) tracks[i].selected = i == index;
    }
    // lround takes the nearest integer, halves away from zero: 39.5 becomes 40. On success the
    // narration file is left in place.
    if (StartNarrator(update.text, static_cast<int>(std::lround(update.value)), update.flag, update.follow_loudness,
                      update.level))
        return;
    DeleteIfTemporary(update);
    const std::wstring text =
        LocalizedText(context_->settings.translations, "UnknownError", L"Nieokreślony błąd...");
    ui::fmx::set_node_font_color(settings_scene_, "LDadoriZIStatus", kStatusColourError);
    ui::fmx::set_node_text(settings_scene_, "LDadoriZIStatus", text);
    host_->ShowMessage(text, kMessageWarning);
    // Lets the user try again, but only after the message box has been closed.
    ui::fmx::set_node_enabled(settings_scene_, "btnDadoriZIGet", true);
}

}  // namespace player_core
