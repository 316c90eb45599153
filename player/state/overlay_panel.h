#pragma once

// The 14 overlay panels drawn over the video. Each layer is one root object
// of the main form, loaded as a scene of its own. OverlayLayer is the layer
// as the window module sees it, OverlayPanel the same panel as the renderer
// sees it.
//
// render_context::overlay_layers is indexed by OverlayLayerId, but
// render_context::overlay_panels holds the bottom menu first and the top
// menu second. Reach a layer's panel only through OverlayLayer::panel (or
// OverlayPanelIndex), never by indexing overlay_panels with a layer id.
//
// Changes happen on the UI thread under overlay_lock held exclusively; the
// render thread reads under it shared.

#include "ui/fmx/loader.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct ID3D11ShaderResourceView;
struct ID3D11Texture2D;

enum class OverlayLayerId : int32_t {
    TopMenu = 0,           // "PanelTopMenu"
    BottomMenu = 1,        // "PanelBottomMenu"
    PositionHint = 2,      // "SliderPosHint"
    ColorControl = 3,      // "PanelColorControl"
    VolumeSlider = 4,      // "PanelSliderVolume"
    SubtitleSettings = 5,  // "PanelSetNapisy"
    Logo = 6,              // "ImageRUZLogo"
    OsdText = 7,           // "PanelOSDText"
    OsdTime = 8,           // "PanelOSDTime"
    SpeedSize = 9,         // "PanelSpeedSize"
    OsdTextColor = 10,     // "PanelOSDTextColor"
    Playlist = 11,         // "PanelList"
    SubtitlesFound = 12,   // "PanelZazuRizu"
    VoiceoverFound = 13,   // "PanelJestVorizu"
};

inline constexpr size_t kOverlayLayerCount = 14;

// Index in render_context::overlay_panels of a layer's panel: the bottom
// and top menus swap places, the others keep their id.
constexpr size_t OverlayPanelIndex(OverlayLayerId id) {
    switch (id) {
    case OverlayLayerId::TopMenu:
        return 1;
    case OverlayLayerId::BottomMenu:
        return 0;
    default:
        return static_cast<size_t>(id);
    }
}

// The one open side panel.
enum class SidePanel : int32_t {
    None = 0,
    ColorControl = 1,
    VolumeSlider = 2,
    SubtitleSettings = 3,
    Playlist = 4,
};

struct OverlayPanel {
    ID3D11Texture2D* texture = nullptr;                // dynamic BGRA texture, the renderer's
    ID3D11ShaderResourceView* texture_view = nullptr;
    int32_t texture_width = 0;
    int32_t texture_height = 0;
    uint32_t row_pitch = 0;                            // bytes per row of `pixels`
    RECT drawn_rect{};                                 // client pixels of the content last rendered
    std::vector<uint8_t> pixels;                       // BGRA rows of drawn_rect
    ui::fmx::Scene* scene = nullptr;                   // the layer's scene, not owned
    uint8_t dirty = 0;                                 // render the scene into `pixels` again
    uint8_t upload_pending = 0;                        // copy `pixels` into the texture
    uint8_t visible = 0;
};

struct OverlayLayer {
    const char* name = nullptr;     // root object name; null until loaded
    ui::fmx::ScenePtr scene;        // null when the form or the root object was missing
    OverlayPanel* panel = nullptr;  // this layer's entry of overlay_panels
    uint8_t visible = 0;
    float scale = 1.0f;             // enlargement in full screen, at least 0.1
    uint8_t resize_enabled[2] = {}; // the resize grip works when either is set
    uint8_t resizing = 0;           // a grip drag runs
    uint8_t resize_corner = 0;      // the drag started on the corner grip
    int32_t resize_start_x = 0;     // client pixels of the press that started it
    int32_t resize_start_y = 0;
    float resize_start_width = 0.0f;   // pixel size of the root control then
    float resize_start_height = 0.0f;
};
