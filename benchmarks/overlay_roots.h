/*
 * Supplies a constant table that a benchmark walks from top to bottom, handing each row's id, name
 * and shown flag to LoadOverlayPanel.
 */
#pragma once

// The overlay layers of the benchmarks' forms: each layer's root control
// and whether it starts shown.

#include "player/state/overlay_panel.h"

namespace overlay_benchmark {

struct Root {
    OverlayLayerId id;
    const char* name;
    bool visible;
};

// The id also serves as the index into context.overlay_layers, so an id must be a valid index
// there. The two menus and OsdTime start shown and the other rows start hidden.
constexpr Root kRoots[] = {
    {OverlayLayerId::TopMenu, "PanelTopMenu", true},
    {OverlayLayerId::BottomMenu, "PanelBottomMenu", true},
    {OverlayLayerId::PositionHint, "SliderPosHint", false},
    {OverlayLayerId::ColorControl, "PanelColorControl", false},
    {OverlayLayerId::VolumeSlider, "PanelSliderVolume", false},
    {OverlayLayerId::SubtitleSettings, "PanelSetNapisy", false},
    {OverlayLayerId::Logo, "ImageRUZLogo", false},
    {OverlayLayerId::OsdText, "PanelOSDText", false},
    {OverlayLayerId::OsdTime, "PanelOSDTime", true},
    {OverlayLayerId::SpeedSize, "PanelSpeedSize", false},
    {OverlayLayerId::OsdTextColor, "PanelOSDTextColor", false},
    {OverlayLayerId::Playlist, "PanelList", false},
    {OverlayLayerId::SubtitlesFound, "PanelZazuRizu", false},
    {OverlayLayerId::VoiceoverFound, "PanelJestVorizu", false},
};

}  // namespace overlay_benchmark
