#pragma once

// The overlay panels over the video: each dirty panel's scene is laid out
// and painted into its pixel buffer, changed buffers are uploaded into the
// panels' dynamic textures, and the visible panels are drawn in a fixed
// order. The OSD text panel without a scene gets a notice bubble drawn
// with GDI instead.
//
// The window module gives the responsive buttons, the slide animations and
// the slide offsets through render_context::overlay_window_functions.
//
// Locks: rendering a panel holds overlay_lock exclusively; the upload copies
// the pixels under it shared and fills the texture outside it. Textures are
// touched only under render_lock, which comes before overlay_lock.

#include "player/state/overlay_panel.h"

#include <cstdint>

struct render_context;

// The texture work, as one table so the frame can be driven without a
// device. Every entry ignores an id above 13.
struct OverlayTextureCallbacks {
    bool (*ensure_texture)(render_context* context, OverlayLayerId id, uint32_t width, uint32_t height);
    bool (*upload_pixels)(render_context* context, OverlayLayerId id, const uint8_t* pixels, uint32_t row_pitch);
    void (*draw_layer)(render_context* context, OverlayLayerId id);
};

// Render thread, under render_lock: one throttled refresh of every panel
// (animation steps, dirty panels rendered, pending uploads done).
void RefreshOverlayLayers(render_context* context, const OverlayTextureCallbacks* callbacks);
// Lays out and paints one panel's scene at the client size and DPI scale.
// Takes overlay_lock exclusively itself.
void RenderOverlayLayer(render_context* context, OverlayLayerId id, uint32_t width, uint32_t height, float scale);
// The OSD text on a dark rectangle, centred above the bottom menu.
void RenderNoticeBubble(render_context* context, float scale);
void UploadOverlayLayer(render_context* context, OverlayLayerId id, const OverlayTextureCallbacks* callbacks);
// The visible panels, back to front.
void DrawOverlayLayers(render_context* context, const OverlayTextureCallbacks* callbacks);

// The Direct3D 11 entries of the table, and the table the frame uses.
bool EnsureOverlayTexture(render_context* context, OverlayLayerId id, uint32_t width, uint32_t height);
bool UploadOverlayPixels(render_context* context, OverlayLayerId id, const uint8_t* pixels, uint32_t row_pitch);
// One visible panel as an alpha-blended quad, shifted by its slide offset.
void DrawOverlayLayer(render_context* context, OverlayLayerId id);
extern const OverlayTextureCallbacks kOverlayTextureCallbacks;

// Writes the client-pixel rectangle into the renderer's overlay quad; with
// no client size, an empty quad. Caller holds render_lock.
void SetQuadRect(render_context* context, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The seek-preview picture, opaque, inside the position hint's
// "ImagePreview" control, when it is shown. Caller holds render_lock;
// after the overlays.
void DrawPreviewImage(render_context* context);

// Back to front.
inline constexpr OverlayLayerId kOverlayDrawOrder[kOverlayLayerCount] = {
    OverlayLayerId::Logo,          OverlayLayerId::TopMenu,        OverlayLayerId::OsdTime,
    OverlayLayerId::Playlist,      OverlayLayerId::BottomMenu,     OverlayLayerId::PositionHint,
    OverlayLayerId::ColorControl,  OverlayLayerId::VolumeSlider,   OverlayLayerId::SubtitleSettings,
    OverlayLayerId::SpeedSize,     OverlayLayerId::OsdText,        OverlayLayerId::SubtitlesFound,
    OverlayLayerId::VoiceoverFound, OverlayLayerId::OsdTextColor,
};

inline constexpr OverlayLayerId kOverlayUploadOrder[kOverlayLayerCount] = {
    OverlayLayerId::TopMenu,       OverlayLayerId::Playlist,     OverlayLayerId::BottomMenu,
    OverlayLayerId::PositionHint,  OverlayLayerId::ColorControl, OverlayLayerId::VolumeSlider,
    OverlayLayerId::SubtitleSettings, OverlayLayerId::Logo,      OverlayLayerId::OsdText,
    OverlayLayerId::OsdTime,       OverlayLayerId::SpeedSize,    OverlayLayerId::OsdTextColor,
    OverlayLayerId::SubtitlesFound, OverlayLayerId::VoiceoverFound,
};
