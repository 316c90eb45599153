#include "player/media/playlist_panel_view.h"

#include "ui/fmx/node_access.h"

#include <algorithm>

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

int32_t PlaylistResizeHit(const PlaylistPanelBounds& rect, float x, float y, float scale) {
    // Placeholder: the playlist panel's geometry replaces this.
    const float right = rect.left + rect.width;
    const float bottom = rect.top + rect.height;
    if (x < rect.left || x > right || y < rect.top || y > bottom) return 0;
    if (x <= rect.left + 16 * scale && y >= bottom - 16 * scale) return 2;
    return x <= rect.left + 5 * scale ? 1 : 0;
}

PlaylistPanelResize PlaylistPanelResizeRect(const PlaylistPanelBounds& start, bool vertical, float start_x,
                                            float start_y, float x, float y, float client_width,
                                            float client_height, float bottom_limit, float scale) {
    // Placeholder: the playlist panel's geometry replaces this.
    const float dx = x - start_x;
    const float dy = vertical ? y - start_y : 0.0f;
    const float start_right = start.left + start.width;
    const float right = start_right < 1 ? 1.0f : std::min(std::max(client_width, 1.0f), start_right);
    const float max_w = std::max(right - 100 * scale, 1.0f);
    const float max_h = std::max(bottom_limit - start.top, 1.0f);
    const float width = std::clamp(start.width - dx, std::min(255 * scale, max_w), max_w);
    const float height = std::clamp(start.height + dy, std::min(160 * scale, max_h), max_h);
    return RectWithScaleRatios({right - width, start.top, width, height}, client_width, client_height);
}

PlaylistPanelResize RectWithScaleRatios(const PlaylistPanelBounds& rect, float width_divisor, float height_divisor) {
    // Placeholder: the playlist panel's geometry replaces this.
    PlaylistPanelResize result;
    result.rect = rect;
    if (width_divisor > 0) result.width_ratio = rect.width / width_divisor;
    if (height_divisor > 0) result.height_ratio = rect.height / height_divisor;
    return result;
}

}  // namespace player_core
