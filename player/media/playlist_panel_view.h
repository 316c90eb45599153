#pragma once

// The list panel ("PanelList"): the playlist or the radio list as grid rows
// and toolbar state, its layout, and the geometry the overlay's pointer code
// uses to hit-test, place and resize it. The scene calls run on the UI
// thread with overlay_lock held exclusively; the geometry is pure.

#include "ui/fmx/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

struct PlayerState;

// Built afresh on every refresh and dropped after it.
struct PlaylistGridModel {
    // One cell text per visible grid column, left to right (glyph, check,
    // title; a hidden column takes no cell).
    std::vector<std::vector<std::wstring>> rows;
    int32_t selected_row = -1;  // -1 none
    bool toolbar_visible = false;
    bool check_column_visible = false;
    bool glyph_column_visible = false;
    bool remove_enabled = false;
    bool clear_enabled = false;
    bool save_enabled = false;
    bool prev_enabled = false;
    bool play_enabled = false;
    bool next_enabled = false;
};

// repeat_list: "BtRepeat" is in its repeat-the-list state.
PlaylistGridModel BuildPlaylistGridModel(PlayerState& state, bool repeat_list);
// Column visibility, the toolbar's buttons, then the rows of "PlayListOSD".
// Nothing without a scene.
void ApplyPlaylistGridModel(ui::fmx::Scene* scene, const PlaylistGridModel& model);
// The title column's width and the toolbar's play buttons; show_source: the
// grid shows the source header's glyph column.
void LayoutPlaylistPanel(ui::fmx::Scene* scene, bool show_source, float dpi_scale);

// True when the panel is shown and the point lies in "PanelList"'s pixel
// bounds (left and top edges inside, right and bottom outside).
bool IsInPlaylistPanel(ui::fmx::Scene* scene, bool shown, float x, float y);

// A panel rectangle in pixels.
struct PlaylistPanelBounds {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
// A rectangle with its size as ratios of the client.
struct PlaylistPanelResize {
    PlaylistPanelBounds rect;
    double width_ratio = 0;   // width / client width; 0 without a client
    double height_ratio = 0;  // height / client height
};

// 0 none, 1 the left edge (5 s wide), 2 the lower-left corner (16 s square);
// the rectangle's edges count as inside.
int32_t PlaylistResizeHit(const PlaylistPanelBounds& rect, float x, float y, float scale);
// The panel as laid out: anchored at current's right edge (within the
// client) and top; the width from width_ratio of the client, else
// default_width, within [255 s, right - 100 s]; the height from
// height_ratio of the client, else down to bottom_limit, within
// [160 s, bottom_limit - top]. Where the room is smaller the room wins, at
// least 1 pixel.
PlaylistPanelBounds PlaylistPanelRect(const PlaylistPanelBounds& current, double width_ratio, double height_ratio,
                                      float default_width, float client_width, float client_height,
                                      float bottom_limit, float scale);
// The panel while its grip is dragged from (start_x, start_y) to (x, y):
// wider to the left; taller only when vertical; the same bounds as above.
PlaylistPanelResize PlaylistPanelResizeRect(const PlaylistPanelBounds& start, bool vertical, float start_x,
                                            float start_y, float x, float y, float client_width,
                                            float client_height, float bottom_limit, float scale);
// The rectangle with width / width_divisor and height / height_divisor as its
// ratios (0 for a divisor that is not positive).
PlaylistPanelResize RectWithScaleRatios(const PlaylistPanelBounds& rect, float width_divisor, float height_divisor);

}  // namespace player_core
