#include "player/media/playlist_panel_view.h"

#include "ui/fmx/node_access.h"

namespace player_core {

bool IsInPlaylistPanel(ui::fmx::Scene* scene, bool shown, float x, float y) {
    if (!shown || scene == nullptr) return false;
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!ui::fmx::get_node_bounds(scene, "PanelList", &left, &top, &right, &bottom)) return false;
    return left <= x && x < right && top <= y && y < bottom;
}

}  // namespace player_core
