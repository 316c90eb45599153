#pragma once

// Geometry of the list panel ("PanelList") for the overlay's pointer code.

#include "ui/fmx/scene.h"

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

}  // namespace player_core
