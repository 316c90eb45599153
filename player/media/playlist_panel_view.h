#pragma once

// Geometry of the list panel ("PanelList") for the overlay's pointer code.

#include "ui/fmx/scene.h"

#include <cstdint>

namespace player_core {

// True when the panel is shown and the point lies in "PanelList"'s pixel
// bounds (left and top edges inside, right and bottom outside).
bool IsInPlaylistPanel(ui::fmx::Scene* scene, bool shown, float x, float y);

struct PlaylistPanelBounds {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
// The list panel's pixel rectangle from its current bounds, the stored size
// ratios and the client; usable_height leaves the bottom menu free.
PlaylistPanelBounds PlaylistPanelRect(const PlaylistPanelBounds& current, double width_ratio, double height_ratio,
                                      float current_width, float client_width, float client_height,
                                      float usable_height, float scale);
// Lays out the list panel's controls; show_source shows the source row.
void LayoutPlaylistPanel(ui::fmx::Scene* scene, bool show_source, float dpi_scale);

// Placeholders: the playlist panel view replaces these three (bodies in
// playlist_panel_view.cpp).
struct PlaylistPanelResize {
    PlaylistPanelBounds rect;
    double width_ratio = 0;
    double height_ratio = 0;
};
// 0 none, 1 the left edge's grip (5 s wide), 2 the lower-left corner's
// (16 s square); edges of the rectangle count as inside.
int32_t PlaylistResizeHit(const PlaylistPanelBounds& rect, float x, float y, float scale);
// The panel while its grip is dragged: the right edge and the top stay;
// `vertical` (the corner grip) also changes the height.
PlaylistPanelResize PlaylistPanelResizeRect(const PlaylistPanelBounds& start, bool vertical, float start_x,
                                            float start_y, float x, float y, float client_width,
                                            float client_height, float bottom_limit, float scale);
PlaylistPanelResize RectWithScaleRatios(const PlaylistPanelBounds& rect, float width_divisor, float height_divisor);

}  // namespace player_core
