// Stand-ins for calls into code the menus need from other parts of the
// player, each marked with what replaces it.

#include "player/app/render_context.h"
#include "player/app/startup.h"
#include "player/app/status_tick.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/menu_dispatcher.h"
#include "player/commands/menu_fillers.h"
#include "player/platform/audio_endpoints.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/subtitles/opensubtitles.h"
#include "player/voiceover/vorizu_ai.h"

#include <windows.h>

// Placeholder: replaced by the status tick's RefreshMediaState (window fit,
// throttle); this one only re-reads the track lists.
void RefreshMediaState(render_context* player, bool /*force*/) {
    if (player == nullptr || player->media_player == nullptr) return;
    vlc_lib::GetVideoTracks(player->media_player, &player->video_tracks);
    vlc_lib::GetAudioTracks(player->media_player, &player->audio_tracks);
    vlc_lib::GetSubtitleTracks(player->media_player, &player->subtitle_tracks);
}

// Placeholder: replaced by the start-up's EnableDarkMenus.
void EnableDarkMenus() {
    static HMODULE uxtheme = nullptr;
    if (uxtheme != nullptr) return;
    uxtheme = LoadLibraryW(L"uxtheme.dll");
    if (uxtheme == nullptr) return;
    using SetPreferredMode = int(WINAPI*)(int);
    using FlushMenuThemes = void(WINAPI*)();
    if (auto set_mode = reinterpret_cast<SetPreferredMode>(
            reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(135))))) {
        set_mode(2);
    }
    if (auto flush = reinterpret_cast<FlushMenuThemes>(
            reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(136))))) {
        flush();
    }
}

// Placeholder: replaced by the start-up's GetDpiScale.
float GetDpiScale(HWND window) {
    UINT dpi = window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem();
    if (dpi == 0) dpi = 96;
    return static_cast<float>(dpi) / 96.0f;
}

// Placeholder: replaced by the menu command dispatcher.
void RunMenuCommand(render_context* /*player*/, const std::string& /*item_id*/) {}

namespace {

std::string ChosenOutputId(const render_context* player) {
    if (player == nullptr || player->settings.FilterAudioOutId.empty()) return {};
    return vlc_lib::WideToUtf8(player->settings.FilterAudioOutId);
}

}  // namespace

// Placeholder: replaced by the audio output options and actions.
bool DeviceSupportsSpdif(render_context* player) {
    const std::string id = ChosenOutputId(player);
    return player::platform::IsSpdifOutput(id.empty() ? nullptr : &id, nullptr);
}

// Placeholder: replaced by the audio output options and actions.
bool DeviceSupportsHdmi(render_context* player) {
    const std::string id = ChosenOutputId(player);
    return player::platform::IsHdmiOutput(id.empty() ? nullptr : &id, nullptr);
}

// Placeholder: replaced by the audio output options and actions.
void ResolveAudioOutput(render_context* player) {
    if (player == nullptr) return;
    player::settings::PlayerSettings& settings = player->settings;
    const AudioOutputCapabilities capabilities = GetAudioOutputCapabilities(player);
    if (!capabilities.spdif) settings.AudioSPDIF = false;
    if (!capabilities.hdmi) settings.AudioHDMIPassthrough = false;
    if (!capabilities.headphones) settings.AudioHeadphoneMode = 0;
    if (settings.AudioSPDIF) settings.AudioHDMIPassthrough = false;
    if (settings.AudioHeadphoneMode < 0 || settings.AudioHeadphoneMode > 2) settings.AudioHeadphoneMode = 0;
}

// Placeholder: replaced by the audio output options and actions.
const VisualizationRow* FindVisualization(const std::string& name) {
    for (const VisualizationRow& row : kVisualizations) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// Placeholder: replaced by the audio output options and actions.
std::string CurrentVisualizationName(render_context* player) {
    std::string name = "spectrum";
    if (player != nullptr && !player->settings.AudioVisualizationEffect.empty()) {
        name = vlc_lib::WideToUtf8(player->settings.AudioVisualizationEffect);
    }
    return FindVisualization(name) != nullptr ? name : std::string();
}

// Placeholder: replaced by the OpenSubtitles worker queue's busy flag.
bool opensubtitles::IsBusy() {
    return false;
}

// Placeholders: replaced by the voice-over presenter's narration state.
bool vorizu_ai::IsNarratorActive() {
    return false;
}

bool vorizu_ai::IsNarratorMuted() {
    return false;
}
