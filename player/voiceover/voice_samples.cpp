// The voice preview of the tab and the user's own voice sample. UI thread.

#include "player/voiceover/dadorizi_presenter.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "ui/fmx/node_access.h"

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace player_core {

namespace {

// Largest accepted file size, inclusive: 1500000 passes and 1500001 brings the too-large message.
constexpr uint64_t kVoiceSampleLimit = 1500000;

}  // namespace

// The device id held by the context wins over the saved setting. An empty result makes
// PlayPreviewFile pass no device at all.
std::string DadoriZIPresenter::NarratorDevice() const {
    if (context_ == nullptr) return {};
    if (!context_->audio_device_id.empty()) return context_->audio_device_id;
    return host_->WideToUtf8(context_->settings.FilterAudioOutId);
}

void DadoriZIPresenter::PlayVoicePreview(const DadoriZIRequest& request) {
    const std::wstring name = (request.ui_language.empty() ? std::wstring(L"Polski") : request.ui_language) + L".mp3";
    const std::wstring path = request.language_folder + name;
    // A missing file skips PlayPreviewFile, so a preview already running goes on, while a file
    // that fails to open has already ended it. Both cases reach the message, which names the file.
    if (host_->FileExists(path) && PlayPreviewFile(path)) return;
    host_->ShowMessage(std::wstring(LocalizedText(request.translations, "VoiceFileError", L"Problem z plikiem głosu")) +
                           L" \u2014 " + name,
                       kMessageWarning);
}

// Releases the last preview first, so two never play together. It borrows the context's libvlc
// instance when there is one and otherwise creates one just for this player.
bool DadoriZIPresenter::PlayPreviewFile(const std::wstring& path) {
    ReleasePreviewPlayer();
    libvlc_instance_t* instance = context_ != nullptr ? context_->vlc_instance : nullptr;
    libvlc_instance_t* created = nullptr;
    if (instance == nullptr) {
        created = vlc_lib::CreateInstance();
        if (created == nullptr) return false;
        instance = created;
    }
    preview_player_ = vlc_lib::CreatePlayer(instance);
    if (created != nullptr) vlc_lib::ReleaseInstance(created);  // the player holds its own reference
    if (preview_player_ == nullptr) return false;
    const std::string device = NarratorDevice();
    if (!vlc_lib::OpenAndPlay(preview_player_, path, nullptr, device.empty() ? nullptr : &device, false, false,
                              nullptr)) {
        ReleasePreviewPlayer();
        return false;
    }
    vlc_lib::SetVolume(preview_player_, NarratorSliderValue());
    return true;
}

void DadoriZIPresenter::RequestVoiceSample(bool uncheck_on_failure) {
    if (context_ == nullptr) return;
    // Stored before the dialog opens, because CheckVoiceSample reads it from the callback.
    uncheck_sample_on_failure_ = uncheck_on_failure;
    const auto& settings = context_->settings;
    host_->ChooseVoiceSampleFile(LocalizedText(settings.translations, "VoiceSampleTitle", L"Wczytaj próbkę głosu"),
                                 settings.audio_filter_name, settings.all_files_filter_name,
                                 [this](const std::wstring& path) { CheckVoiceSample(path); });
}

// Takes the dialog's result. An empty path, or a file that is missing or cannot be measured, is
// refused without a message; only an oversize file gets one. A refusal leaves the earlier
// chosen_voice_sample_ as it was.
void DadoriZIPresenter::CheckVoiceSample(const std::wstring& path) {
    const bool uncheck = uncheck_sample_on_failure_;
    // Cleared at once, so the flag serves one answer and does not leak into the next.
    uncheck_sample_on_failure_ = false;
    uint64_t size = 0;
    if (!path.empty() && host_->FileExists(path) && host_->GetFileSize(path, &size)) {
        if (size <= kVoiceSampleLimit) {
            chosen_voice_sample_ = path;
            if (settings_scene_ != nullptr) {
                // Either separator ends the folder part: "C:\voice\me.wav" shows as "me.wav",
                // while chosen_voice_sample_ keeps the full path.
                const size_t slash = path.find_last_of(L"\\/");
                ui::fmx::set_node_text(settings_scene_, "eVorizuVoiceSample",
                                       slash == std::wstring::npos ? path : path.substr(slash + 1));
                ui::fmx::set_node_checked(settings_scene_, "chkVorizuVoiceSample", true);
            }
            host_->InvalidateWindow();
            return;
        }
        // A named local, because the reference below binds to it when no context is attached.
        const TranslationMap empty;
        const TranslationMap& translations = context_ != nullptr ? context_->settings.translations : empty;
        host_->ShowMessage(LocalizedText(translations, "VoiceSampleTooLarge",
                                         L"Zbyt duży plik, nagraj maksymalnie 10 sekund"),
                           kMessageWarning);
    }
    // The box is cleared only if ticking it opened the dialog; a refusal after the button leaves
    // it alone.
    if (uncheck && settings_scene_ != nullptr) ui::fmx::set_node_checked(settings_scene_, "chkVorizuVoiceSample", false);
}

}  // namespace player_core
