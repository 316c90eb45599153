// Stand-ins for calls into code the menus need from other parts of the
// player, each marked with what replaces it.

#include "player/state/render_context.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/menu_dispatcher.h"
#include "player/commands/menu_fillers.h"
#include "player/platform/audio_endpoints.h"
#include "player/playback/vlc_lib.h"

// Placeholder: replaced by the menu command dispatcher.
void RunMenuCommand(render_context* /*player*/, const std::string& /*item_id*/) {}

namespace {

std::string ChosenOutputId(const render_context* player) {
    if (player == nullptr || player->settings.FilterAudioOutId.empty()) return {};
    return vlc_lib::WideToUtf8(player->settings.FilterAudioOutId);
}

}  // namespace

// Placeholder: replaced by the audio output options and actions.
void UpdateVisualizationState(render_context*) {}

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
