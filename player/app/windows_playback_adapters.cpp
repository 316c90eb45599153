/*
 * Carries out what the playback code asks of the window: narration, notices, opening media,
 * finding the next file and the action after playback. Many methods only check for a null context
 * and forward to a global function. Restart and rewind open the current file again and write the
 * playback fields of render_context only once that open has succeeded. The searches go through the
 * shared next-file services and return a candidate, which OpenCandidate opens and
 * ShowNextFileNotice describes. After-playback events either show a countdown or carry out the
 * chosen action.
 */
#include "player/app/windows_playback_adapters.h"

#include "player/state/render_context.h"
#include "player/app/main_window.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/power_actions.h"
#include "player/app/shell_clock.h"
#include "player/app/windows_file_adapters.h"
#include "player/commands/after_playback_actions.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/playback_actions.h"
#include "player/media/open_media.h"
#include "player/platform/localized_text.h"
#include "player/platform/playback_inhibition.h"
#include "player/platform/srw_lock_guard.h"
#include "player/voiceover/window_glue.h"
#include "player/windows/fmx_bridge.h"

#include <utility>

using player::platform::SharedSrwLock;
using player_windows::ShellNowMs;

namespace bridge = player_windows::fmx_bridge;

namespace {

constexpr unsigned kNoticeMs = 2200;

// buffer_chars counts a closing null as a fixed buffer would, so 64 leaves at most 63 characters.
// It must be at least 1, because 0 would wrap round in the subtraction.
std::wstring Cut(std::wstring text, size_t buffer_chars) {
    if (text.size() >= buffer_chars) text.resize(buffer_chars - 1);
    return text;
}

std::wstring Text(render_context* context, const char* key, const wchar_t* fallback) {
    return player::settings::LocalizedText(context ? &context->settings : nullptr, key, fallback);
}

void Notice(render_context* context, const std::wstring& text) {
    // An empty text shows nothing; NextFileNoticeText relies on this for kinds without a notice.
    if (context != nullptr && !text.empty()) ShowOsdText(context, text.c_str(), kNoticeMs);
}

// Opens the current media again, keeping the playing row.
bool ReopenCurrent(render_context* context) {
    if (context == nullptr || context->media_player == nullptr || context->current_path.empty()) return false;
    // OpenMedia gets the path by reference along with the context, so a copy keeps the argument
    // intact if current_path changes during the open.
    const std::wstring path = context->current_path;
    if (context->playlist_playing >= 0) context->reopening_current = 1;
    const bool opened = OpenMedia(context, path, true, true);
    // Lowered whether the open worked or not, so the mark covers this one call and a later open of
    // another file is not taken for a reopen.
    context->reopening_current = 0;
    return opened;
}

}  // namespace

std::wstring NextFileNoticeText(const player_core::NextFileCandidate& candidate, const std::wstring& next_episode,
                                const std::wstring& season, const std::wstring& next_file_from_folder) {
    const std::wstring number = std::to_wstring(candidate.number);
    switch (candidate.kind) {
    case 1:
        return Cut(next_episode + L" " + number, 64);
    case 2:
        return Cut(next_episode + L" " + number + L" (" + season + L" " + candidate.season_char + L")", 96);
    case 3: {
        std::wstring season_number = std::to_wstring(candidate.season);
        // Pads to two digits: episode 2 of season 1 reads "Startuje kolejny odcinek 2 (sezon: 01)"
        // with the fallback texts, while season 12 stays as it is.
        if (season_number.size() < 2) season_number.insert(0, 1, L'0');
        return Cut(next_episode + L" " + number + L" (" + season + L": " + season_number + L")", 96);
    }
    case 4:
        // The folder notice names no number, and it is the one text returned without a length cut.
        return next_file_from_folder;
    default:
        return {};
    }
}

std::wstring AfterPlaybackTickText(const std::wstring& label, int32_t seconds) {
    return Cut(label + L": " + std::to_wstring(seconds), 128);
}

// --- WindowsPlaybackHost

void WindowsPlaybackHost::StopNarration() {
    if (context_ != nullptr) vorizu_ai::StopNarration(context_);
}

bool WindowsPlaybackHost::IsPassthroughActive() { return ::IsPassthroughActive(context_); }

void WindowsPlaybackHost::ShowNoVolumeControl() {
    if (context_ != nullptr) ::ShowNoVolumeControl(context_);
}

void WindowsPlaybackHost::UpdateNarratorVolume() {
    if (context_ != nullptr) vorizu_ai::UpdateNarratorVolume(context_);
}

const wchar_t* WindowsPlaybackHost::LocalizedText(const char* key, const wchar_t* fallback) {
    // A null context is not turned away here but passed on as null settings, so the lookup decides
    // what to return.
    return player::settings::LocalizedText(context_ ? &context_->settings : nullptr, key, fallback);
}

void WindowsPlaybackHost::ShowOsdText(const wchar_t* text) {
    if (context_ != nullptr) ::ShowOsdText(context_, text, kNoticeMs);
}

bool WindowsPlaybackHost::OpenMedia(player_core::PlayerState&, const std::wstring& path) {
    // The state argument is unused, as the open works on context_. The two flags are skip_resume
    // and add_to_history.
    return context_ != nullptr && ::OpenMedia(context_, path, true, true);
}

bool WindowsPlaybackHost::OpenMediaThen(player_core::PlayerState& state, const std::wstring& path,
                                        std::function<void(bool)> done) {
    const bool opened = OpenMedia(state, path);
    // done runs before the return and is called unchecked, so it must not be empty.
    done(opened);
    return opened;
}

void WindowsPlaybackHost::SetNarratorPaused(bool paused) {
    if (context_ != nullptr) vorizu_ai::SetNarratorPaused(context_, paused);
}

void WindowsPlaybackHost::RefreshOverlay() {
    if (context_ != nullptr) ::RefreshOverlay(context_);
}

// --- WindowsPlaybackFlowServices

uint64_t WindowsPlaybackFlowServices::NowMs() { return context_ != nullptr ? ShellNowMs() : 0; }

bool WindowsPlaybackFlowServices::IsRepeatOn() {
    if (context_ == nullptr) return false;
    // Only the layer's address is taken before the lock; its panel and the panel's scene are read
    // under it.
    const OverlayLayer& layer = context_->overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)];
    SharedSrwLock lock(&context_->overlay_lock);
    ui::fmx::Scene* scene = layer.panel != nullptr ? layer.panel->scene : nullptr;
    if (scene == nullptr) return false;
    bool pressed = false;
    bool second = false;
    // Repeat is on only when the button is pressed and its second flag is clear. A button that
    // cannot be found counts as off.
    return bridge::get_button_pressed(scene, "BtRepeat", &pressed, &second) && pressed && !second;
}

bool WindowsPlaybackFlowServices::RestartCurrent() {
    if (!ReopenCurrent(context_)) return false;
    // Reset only after a successful reopen, so a failed one leaves the time, position and pause
    // state as they were.
    context_->playback_time_ms = 0;
    context_->playback_position = 0.0f;
    context_->paused = 0;
    Notice(context_, Text(context_, "Repeat", L"Powtarzanie"));
    ::RefreshOverlay(context_);
    return true;
}

player_core::NextFileCandidate WindowsPlaybackFlowServices::FindNextEpisode(const std::wstring& path) {
    // The search itself does not use the context; the check makes a null one give an empty
    // candidate.
    if (context_ == nullptr) return {};
    return player_core::FindNextEpisode(WindowsNextFileServicesInstance(), path);
}

player_core::NextFileCandidate WindowsPlaybackFlowServices::FindNextNumberedFile(const std::wstring& path) {
    if (context_ == nullptr) return {};
    return player_core::FindNextNumberedFile(WindowsNextFileServicesInstance(), path);
}

bool WindowsPlaybackFlowServices::PlayNextPlaylistRow(bool from_playing_row) {
    return context_ != nullptr && ::PlayNextPlaylistRow(context_, from_playing_row);
}

player_core::NextFileCandidate WindowsPlaybackFlowServices::FindNextFileInFolder(const std::wstring& path) {
    if (context_ == nullptr) return {};
    return player_core::FindNextFileInFolder(WindowsNextFileServicesInstance(), path);
}

bool WindowsPlaybackFlowServices::OpenCandidate(const player_core::NextFileCandidate& candidate) {
    // skip_resume is false here, while restart and rewind pass true.
    return context_ != nullptr && ::OpenMedia(context_, candidate.path, false, true);
}

void WindowsPlaybackFlowServices::ShowNextFileNotice(const player_core::NextFileCandidate& candidate) {
    if (context_ == nullptr) return;
    Notice(context_, NextFileNoticeText(candidate, Text(context_, "NextEpisode", L"Startuje kolejny odcinek"),
                                        Text(context_, "SeasonLabel", L"sezon"),
                                        Text(context_, "NextFileFromFolder", L"Startuje kolejny plik z katalogu")));
}

void WindowsPlaybackFlowServices::RewindToStart() {
    if (context_ == nullptr || context_->media_player == nullptr || context_->current_path.empty()) return;
    const std::wstring path = context_->current_path;
    // A failed open returns before any field is touched. The resume fields are set after the open,
    // so it cannot overwrite them.
    if (!::OpenMedia(context_, path, true, true)) return;
    // Applied when playback starts: shown paused at 0.
    context_->resume_pending = 1;
    context_->resume_time_ms = 0;
    context_->resume_position = 0.0f;
    context_->resume_pause = 1;
    // The resume fields wait for playback to start; these three change the state at once, so the
    // refresh below already sees position 0 and a pause.
    context_->playback_time_ms = 0;
    context_->playback_position = 0.0f;
    context_->paused = 1;
    ::RefreshOverlay(context_);
}

void WindowsPlaybackFlowServices::RefreshOverlay() {
    if (context_ != nullptr) ::RefreshOverlay(context_);
}

void WindowsPlaybackFlowServices::HandleAfterPlaybackAction(const player_core::AfterPlaybackEvent& event) {
    if (context_ == nullptr) return;
    if (event.kind == player_core::kAfterPlaybackTick) {
        const player_core::AfterPlaybackActionRow* row = player_core::FindAfterPlaybackAction(event.action);
        // The row supplies both the text key and the fallback label, so the countdown names the
        // action that the event carries.
        const std::wstring label = row != nullptr ? Text(context_, row->key, row->label) : std::wstring();
        Notice(context_, AfterPlaybackTickText(label, event.seconds));
        return;
    }
    if (event.kind != player_core::kAfterPlaybackFinished) return;
    // The countdown is cleared before the action is tried, so a refused action does not leave it
    // armed.
    context_->after_playback_deadline = 0;
    context_->after_playback_seconds = -1;
    // The action comes from the context; the event's own action field serves only the countdown
    // text.
    const int32_t action = context_->after_playback_action;
    // This check also guards the cast below: only a number found in the action table becomes a
    // PowerRequest.
    if (player_core::FindAfterPlaybackAction(action) == nullptr) return;
    const PowerRequest request = static_cast<PowerRequest>(action);
    const bool ends_session = request == PowerRequest::PowerOff || request == PowerRequest::ForcedPowerOff ||
                              request == PowerRequest::LogOff;
    // A forced power-off sends no end-session message: save and relock now.
    if (ends_session) RunEndOfSessionCleanup(context_);
    // Else the player's own window would swallow the monitor-power command.
    if (request == PowerRequest::MonitorOff) player::platform::SetPlaybackInhibited(false);
    const bool done = PerformPowerAction(request, context_->main_hwnd.load());
    // Monitor-off and closing the player end here even on failure, without a notice. Neither ran
    // the session cleanup, so there is nothing to undo.
    if (done || request == PowerRequest::MonitorOff || request == PowerRequest::ClosePlayer) return;
    // The session goes on: a later exit saves, stops and relocks again.
    if (ends_session) {
        // A refused log-off, for example, comes through here: the cleanup has already run, and
        // with its flag left set the next exit would count as cleaned up.
        context_->session_cleanup_done = 0;
        context_->stop_requested = 0;
    }
    // Failed requests that do not end the session also reach this notice, with the two flags above
    // untouched.
    Notice(context_, Text(context_, "ActionError", L"Nie udało się wykonać wybranej akcji"));
}
