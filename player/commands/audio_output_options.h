#pragma once

// The audio output choice: the chosen output's capabilities, the rules that
// keep the passthrough and headphone settings consistent with it, the
// passthrough reopen, the headphone mix, the visualisation state, mute and
// the OSD feedback helper. UI thread.

#include <functional>
#include <string>

struct render_context;
struct VisualizationRow;

namespace player_core {
struct MenuCommand;
struct PlayerState;
}  // namespace player_core

// The three flags of the chosen output (FilterAudioOutId, or the system
// default when it is empty).
struct AudioOutputCapabilities {
    bool headphones = false;
    bool spdif = false;
    bool hdmi = false;
};

namespace player_core {
// The output rules with the given capabilities: S/PDIF, HDMI passthrough
// and the headphone mode cleared where the output lacks them; S/PDIF wins
// over HDMI; a mode outside 0..2 becomes 0.
void ApplyAudioOutputRules(PlayerState& state, AudioOutputCapabilities capabilities);
// Commands 14, 18-21 and 33; true when a setting changed.
bool ApplyAudioMenuChoice(PlayerState& state, const MenuCommand& command, AudioOutputCapabilities capabilities);
}  // namespace player_core

// The output rules with the chosen output's flags.
void ResolveAudioOutput(render_context* player);
// The chosen output's S/PDIF and HDMI flags; null tests the default output.
bool DeviceSupportsSpdif(render_context* player);
bool DeviceSupportsHdmi(render_context* player);
// AudioSPDIF and the output supports S/PDIF.
bool IsSpdifPassthroughActive(render_context* player);
// AudioHDMIPassthrough, the output supports HDMI, and no S/PDIF passthrough.
bool IsHdmiPassthroughActive(render_context* player);
// Opens current_path again with the new output flags at the same time and
// pause state; A-B cleared, the subtitle file added again. False without a
// media player or media, or when the open fails.
bool ReopenWithPassthrough(render_context* player);
// The libVLC mix mode of AudioHeadphoneMode on headphones, with its notice.
void ApplyHeadphoneMode(render_context* player);
// Runs the visualisation tap and sets visualization_kind for audio-only
// media without passthrough; else both off.
void UpdateVisualizationState(render_context* player);
// AudioVisualizationEffect ("spectrum" when empty or without a player) when
// it names a known visualisation, else empty.
std::string CurrentVisualizationName(render_context* player);
// The visualisation row with exactly that name (case matters); null for none.
const VisualizationRow* FindVisualization(const std::string& name);
// Mutes or unmutes with feedback; under passthrough only the notice.
void ToggleMute(render_context* player);
// "S/PDIF" or "HDMI passthrough", " - " and "NoVolumeControl", 2200 ms.
void ShowNoVolumeControl(render_context* player);
// LocalizedText of the player's settings (null settings for a null player).
std::function<const wchar_t*(const char*, const wchar_t*)> FeedbackText(const render_context* player);
// FeedbackMessage of the code as OSD text for 2200 ms.
void ShowFeedback(render_context* player, int code);
