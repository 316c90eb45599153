#pragma once

// The audio output choice: the chosen output's capabilities, the rules that
// keep the passthrough and headphone settings consistent with it, and the
// visualisation choice. UI thread.

#include <string>

struct render_context;
struct VisualizationRow;

// The three flags of the chosen output (FilterAudioOutId, or the system
// default when it is empty).
struct AudioOutputCapabilities {
    bool headphones = false;
    bool spdif = false;
    bool hdmi = false;
};

// The running visualisation and the audio tap's analysis for the media.
// Placeholder.
void UpdateVisualizationState(render_context* player);

// Placeholders below: each follows the output rules in their plainest form
// and is replaced by the audio output options and actions.

// Clears S/PDIF, HDMI passthrough and the headphone mode where the chosen
// output lacks them; S/PDIF wins over HDMI; a mode outside 0..2 becomes 0.
// Placeholder.
void ResolveAudioOutput(render_context* player);
// The chosen output's S/PDIF and HDMI flags; null tests the default output.
// Placeholder.
bool DeviceSupportsSpdif(render_context* player);
bool DeviceSupportsHdmi(render_context* player);
// AudioVisualizationEffect ("spectrum" when empty or without a player) when
// it names a known visualisation, else empty. Placeholder.
std::string CurrentVisualizationName(render_context* player);
// The visualisation row with exactly that name; null for none. Placeholder.
const VisualizationRow* FindVisualization(const std::string& name);
