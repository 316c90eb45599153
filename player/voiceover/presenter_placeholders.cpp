// The presenter's narrator, voice-sample and settings-tab operations.

#include "player/voiceover/dadorizi_presenter.h"


namespace player_core {

// Placeholder: the settings panel replaces this.
void DadoriZIPresenter::RefreshPanel() {}
// Placeholder: the settings panel replaces this.
void DadoriZIPresenter::HandleSettingsEvent(const ui::fmx::InputEvent& /*event*/) {}
// Placeholder: the settings panel replaces this.
void DadoriZIPresenter::TickSettings(bool visible) { tab_shown_ = visible; }
// Placeholder: the settings panel replaces this.
void DadoriZIPresenter::PollSettingsStatus(bool /*force*/) {}
// Placeholder: the settings panel replaces this.
void DadoriZIPresenter::RefreshAccountIfNeeded() {}
// Placeholder: the settings panel replaces this.
void DadoriZIPresenter::SelectDefaultVoiceLanguage() {}

// Placeholder: the settings panel replaces this (its rule: the text between
// the first "(" and the next ")").
std::string DadoriZIPresenter::VoiceLanguageCode(const std::wstring& label) {
    const size_t open = label.find(L'(');
    if (open == std::wstring::npos) return {};
    const size_t close = label.find(L')', open + 1);
    if (close == std::wstring::npos || close == open + 1) return {};
    return host_->WideToUtf8(label.substr(open + 1, close - open - 1));
}

// Placeholder: voice samples and previews replace this.
void DadoriZIPresenter::PlayVoicePreview(const DadoriZIRequest& /*request*/) {}
// Placeholder: voice samples and previews replace this.
bool DadoriZIPresenter::PlayPreviewFile(const std::wstring& /*path*/) { return false; }
// Placeholder: voice samples and previews replace this.
void DadoriZIPresenter::RequestVoiceSample(bool /*uncheck_on_failure*/) {}
// Placeholder: voice samples and previews replace this.
void DadoriZIPresenter::CheckVoiceSample(const std::wstring& path) { chosen_voice_sample_ = path; }

}  // namespace player_core
