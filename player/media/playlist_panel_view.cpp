#include "player/media/playlist_panel_view.h"

#include "ui/fmx/node_access.h"

namespace player_core {

bool IsInPlaylistPanel(ui::fmx::Scene* scene, bool shown, float x, float y) {
    if (!shown || scene == nullptr) return false;
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!ui::fmx::get_node_bounds(scene, "PanelList", &left, &top, &right, &bottom)) return false;
    return left <= x && x < right && top <= y && y < bottom;
}

PlaylistPanelBounds PlaylistPanelRect(const PlaylistPanelBounds& current, double width_ratio, double height_ratio,
                                      float, float client_width, float, float usable_height, float) {
    // Placeholder: the playlist panel's geometry replaces this; until then
    // the stored ratios of the client, else the current size.
    PlaylistPanelBounds rect = current;
    if (width_ratio > 0) rect.width = static_cast<float>(width_ratio * client_width);
    if (height_ratio > 0) rect.height = static_cast<float>(height_ratio * usable_height);
    return rect;
}

void LayoutPlaylistPanel(ui::fmx::Scene*, bool, float) {
    // Placeholder: the playlist panel's layout replaces this.
}

}  // namespace player_core
