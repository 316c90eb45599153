// The settings form's voice-over tab: its reset for a new film, its
// controls, the online-status poll and the account refresh. UI thread,
// except the status-poll job's body.

#include "player/voiceover/dadorizi_presenter.h"

#include "player/platform/http.h"
#include "player/platform/language_codes.h"
#include "player/state/render_context.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "ui/fmx/mouse_input.h"
#include "ui/fmx/node_access.h"

#include <cmath>
#include <memory>
#include <system_error>

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace player_core {

namespace {

// Spaces out both the status polls and the automatic account refreshes; TickSettings keeps a
// separate deadline for each.
constexpr int64_t kSettingsPeriodMs = 2000;
constexpr int32_t kStatusTimeoutMs = 2000;
constexpr uint64_t kStatusBodyLimit = 65536;
constexpr uint32_t kOnlineColour = 0xFFAFFF40u;
// Must differ from 0 (offline) and 1 (online), the two results the poll job stores. Swapping it
// back in on reading makes each answer apply once.
constexpr int32_t kStatusNothingNew = -1;

// Accepts either slash. "C:\films\a.mkv" gives "a.mkv", a path without a separator comes back
// whole, and one ending in a separator gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A prefix test, so "OK" followed by anything passes, while "ok" or a one-byte body fails. The
// size test must stay ahead of the indexing.
bool IsOnlineAnswer(const player::platform::HttpResponse& response) {
    return response.complete && response.status == 200 && response.body.size() >= 2 && response.body[0] == 'O' &&
           response.body[1] == 'K';
}

}  // namespace

// Resets the tab only when the current path differs from the one last reset for, so repeated calls
// for the same film leave running jobs and the status text alone. The default language, film name
// and volume are refreshed on every call.
void DadoriZIPresenter::RefreshPanel() {
    if (context_ == nullptr || settings_scene_ == nullptr) return;
    const std::wstring& path = context_->current_path;
    if (path != last_reset_path_) {
        // When the path matches narrated_movie_opening_, the change is recorded but nothing is
        // cancelled or stopped. The marker is cleared at once, so the exemption covers a single
        // path change.
        if (!narrated_movie_opening_.empty() && ui::fmx::detail::equals_ignoring_case(narrated_movie_opening_, path)) {
            last_reset_path_ = path;
            narrated_movie_opening_.clear();
        } else {
            last_reset_path_ = path;
            // Jobs started for the previous film are cancelled before the state and controls they
            // belong to are cleared.
            get_job_.Cancel();
            owned_job_.Cancel();
            owned_key_movie_.clear();
            ForgetOwnedCheck();
            notice_visible_ = false;
            StopNarration();
            ui::fmx::Scene* scene = settings_scene_;
            ui::fmx::set_node_visible(scene, "chkVorizuRebuild", false);
            ui::fmx::set_node_checked(scene, "chkVorizuRebuild", false);
            ui::fmx::set_node_text(scene, "LDadoriZIStatus", L"");
            ui::fmx::set_node_font_color(scene, "LDadoriZIStatus", kStatusColourInfo);
            ui::fmx::set_node_value(scene, "ProgressBarDadoriZI", 0);
            ui::fmx::set_node_text(scene, "LProgressAI", L"0%");
            for (const char* button : {"btnDadoriZIGet", "btnDadoriZIMyVoice", "btnDadoriZICheck"})
                ui::fmx::set_node_enabled(scene, button, true);
            // With a film open, dropping the confirmation lets RefreshAccountIfNeeded verify
            // again. An empty path keeps the earlier confirmation.
            if (!path.empty()) account_confirmed_ = false;
        }
    }
    SelectDefaultVoiceLanguage();
    ui::fmx::set_node_text(settings_scene_, "LDadoriZIMovieName", FileNameOf(path));
    ShowNarratorVolume();
}

// Value changes are handled first and return, so a slider event never reaches the button and
// checkbox names below.
void DadoriZIPresenter::HandleSettingsEvent(const ui::fmx::InputEvent& event) {
    if (context_ == nullptr || event.kind == ui::fmx::InputEvent::None) return;
    if (event.kind == ui::fmx::InputEvent::ValueChanged) {
        // Rounds to the nearest whole number, with halves going away from zero: 49.5 becomes 50.
        if (event.name == "SpeechAIVolume") SetNarratorVolume(static_cast<int>(std::lround(event.value)));
        return;
    }
    const std::string& name = event.name;
    if (name == "btnDadoriZIGet") {
        RequestNarration();
    } else if (name == "btnDadoriZITest") {
        PlayVoicePreview(CaptureRequest(false));
    } else if (name == "btnDadoriZICheck") {
        const DadoriZIRequest request = Capture(false, false);
        // Only the presence of "@" is tested here: "a@b" goes on to VerifyAccount, while "ab"
        // empties the field and beeps.
        if (request.email.find(L'@') != std::wstring::npos) {
            VerifyAccount(false);
        } else {
            ui::fmx::set_node_text(settings_scene_, "eDadoriZIUserEmail", L"");
            host_->Beep();
        }
    } else if (name == "chkVorizuRebuild") {
        bool checked = false;
        ui::fmx::get_node_checked(settings_scene_, "chkVorizuRebuild", &checked);
        ui::fmx::set_node_font_color(settings_scene_, "LDadoriZIStatus", kStatusColourSuccess);
        ui::fmx::set_node_text(settings_scene_, "LDadoriZIStatus",
                               checked ? L""
                                       : LocalizedText(context_->settings.translations, "AiAlreadyOwned",
                                                       L"Posiadasz już tego Dadoriz - pobierz"));
    } else if (name == "btnDadoriZIMyVoice") {
        RequestVoiceSample(false);
    } else if (name == "chkVorizuVoiceSample") {
        bool checked = false;
        ui::fmx::get_node_checked(settings_scene_, "chkVorizuVoiceSample", &checked);
        // Ticking the box asks for a sample only if none is chosen or the chosen file no longer
        // exists. Unticking starts nothing.
        if (checked && (chosen_voice_sample_.empty() || !host_->FileExists(chosen_voice_sample_)))
            RequestVoiceSample(true);
    }
}

void DadoriZIPresenter::TickSettings(bool visible) {
    if (!visible || context_ == nullptr || settings_scene_ == nullptr) {
        // Zeroed deadlines are already past, so the first tick after the tab is shown again can
        // poll without waiting out the old period.
        next_poll_ms_ = 0;
        next_account_refresh_ms_ = 0;
        tab_shown_ = false;
        account_check_due_ = false;
        return;
    }
    if (!tab_shown_) {
        tab_shown_ = true;
        account_check_due_ = true;
    }
    // While get_job_ runs the due flag stays set, which postpones the check made on showing the
    // tab instead of losing it.
    if (account_check_due_ && !get_job_.IsRunning()) {
        account_check_due_ = false;
        VerifyAccount(false);
        // Keeps the periodic refresh below from verifying a second time in this same tick. At
        // 10000 ms, the next refresh is due at 12000.
        next_account_refresh_ms_ = host_->NowMs() + kSettingsPeriodMs;
    }
    // Takes the worker's answer and resets the slot in one atomic step. With nothing new, online_
    // and the button keep their last state.
    const int32_t result = status_result_.exchange(kStatusNothingNew);
    if (result == 0 || result == 1) {
        online_ = result == 1;
        ui::fmx::Scene* scene = settings_scene_;
        ui::fmx::set_node_text(scene, "btnOnline", online_ ? L"ONLINE" : L"OFFLINE");
        ui::fmx::set_node_font_color(scene, "btnOnline", kOnlineColour);
        ui::fmx::set_node_image_index(scene, "btnOnline", online_ ? 0 : 1);
        ui::fmx::set_node_opacity(scene, "btnOnline", 1.0f);
        host_->InvalidateWindow();
    }
    const int64_t now = host_->NowMs();
    // Both conditions are needed, because a request can outlast the period. If one started at
    // 10000 is still running at 12500, no second one starts; the first tick after it ends polls.
    if (now >= next_poll_ms_ && !status_job_.IsRunning()) {
        // Moved forward before the poll starts, so a job that fails to start also waits a full
        // period.
        next_poll_ms_ = now + kSettingsPeriodMs;
        PollSettingsStatus(false);
    }
    if (online_ && now >= next_account_refresh_ms_) {
        next_account_refresh_ms_ = now + kSettingsPeriodMs;
        RefreshAccountIfNeeded();
    }
}

// The links page answers "OK..." while the service is up; the result waits
// in status_result_ for the next tick.
void DadoriZIPresenter::PollSettingsStatus(bool /*force*/) {
    // The job's cancel check is tied to this generation. The body works through the presenter's
    // own members, so the presenter must outlive it.
    const uint64_t token = status_job_.Generation();
    auto body = [this, token]() {
        bool online = false;
        try {
            const std::unique_ptr<DadoriZIWorkerPlatform> platform = host_->CreateWorkerPlatform(status_job_);
            if (platform != nullptr) {
                const std::string url = VoiceoverStatusUrl();
                player::platform::HttpRequestOptions options;
                options.url = url;
                options.method = "GET";
                options.query_in_path = true;
                options.set_timeouts = true;
                // Each stage has its own limit, so the whole request may take longer than
                // kStatusTimeoutMs.
                options.resolve_timeout_ms = kStatusTimeoutMs;
                options.connect_timeout_ms = kStatusTimeoutMs;
                options.send_timeout_ms = kStatusTimeoutMs;
                options.receive_timeout_ms = kStatusTimeoutMs;
                options.max_body_bytes = kStatusBodyLimit;
                options.stop_on_empty_read = true;
                options.is_cancelled = [this, token]() { return status_job_.IsCancelled(token); };
                online = IsOnlineAnswer(platform->PerformHttpRequest(options));
            }
        } catch (...) {
            // An exception counts as offline, as does a null platform, so every run of the body
            // stores an answer.
            online = false;
        }
        // Stored before the notification, so a tick prompted by it finds the result. If notifying
        // throws, the answer still waits for a later tick.
        status_result_.store(online ? 1 : 0);
        try {
            host_->NotifyUpdatesPending();
        } catch (...) {
        }
    };
    try {
        status_job_.Start(std::move(body));
    } catch (const std::system_error&) {
        // No thread: the next tick tries again.
    }
}

// Verifies only while the account is unconfirmed, the check button is enabled and a code is
// present. A focused code field holds it back, so a half-typed code isn't submitted.
void DadoriZIPresenter::RefreshAccountIfNeeded() {
    if (context_ == nullptr || settings_scene_ == nullptr || account_confirmed_) return;
    bool enabled = false;
    ui::fmx::get_node_enabled(settings_scene_, "btnDadoriZICheck", &enabled);
    std::wstring code;
    ui::fmx::get_node_text(settings_scene_, "eDadoriZIUserCode", &code);
    if (enabled && !code.empty() && !ui::fmx::is_focused_node(settings_scene_, "eDadoriZIUserCode"))
        VerifyAccount(false);
}

void DadoriZIPresenter::SelectDefaultVoiceLanguage() {
    if (settings_scene_ == nullptr) return;
    std::wstring label;
    ui::fmx::get_node_text(settings_scene_, "cVorizuLang", &label);
    // A label that already yields a code is kept, so a language choice survives repeated
    // RefreshPanel calls.
    if (!VoiceLanguageCode(label).empty()) return;
    const std::string user = host_->UserLanguageCode();
    // Stays in force when no table row matches the user's language. It carries its code in
    // parentheses, the form VoiceLanguageCode reads.
    std::wstring chosen = L"English (en)";
    for (const player::settings::VoiceoverLanguageRow& row : player::settings::VoiceoverLanguageTable()) {
        if (host_->WideToUtf8(row.code) == user) {
            chosen = row.label;
            break;
        }
    }
    ui::fmx::set_node_text(settings_scene_, "cVorizuLang", chosen);
}

std::string DadoriZIPresenter::VoiceLanguageCode(const std::wstring& label) {
    return host_->WideToUtf8(player::settings::CodeInParentheses(label));
}

}  // namespace player_core
