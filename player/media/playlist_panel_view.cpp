/*
 * Turns the player's playlist or radio list into grid rows and toolbar state, writes them to the
 * list panel's scene, and works out the panel's rectangle for hit-testing, placing and resizing.
 * BuildPlaylistGridModel reads the state and touches no scene; ApplyPlaylistGridModel then writes
 * its result, and LayoutPlaylistPanel fits the title column and the play buttons to the pixel
 * bounds the scene reports, so the viewport must be up to date by then. Placing and dragging share
 * one clamp, which holds the right edge and moves the left.
 */
#include "player/media/playlist_panel_view.h"

#include "player/media/playlist_files.h"
#include "player/state/player_state.h"
#include "ui/fmx/node_access.h"

#include <algorithm>

namespace player_core {

namespace {

// Glyph codes the grid draws: the way back, a list, a radio station.
constexpr wchar_t kGlyphBack[] = L"0";
constexpr wchar_t kGlyphList[] = L"1";
constexpr wchar_t kGlyphStation[] = L"3";

// The first match wins: a row that is not a radio entry gets no glyph, a label of its own beats
// the codes, and the way back beats a list. A row with neither flag needs a path to count as a
// station, so a title alone stays blank.
std::wstring RadioGlyph(const PlaylistRow& row) {
    if (!row.radio_entry) return std::wstring();
    if (!row.label.empty()) return row.label;
    if (row.opens_root_list) return kGlyphBack;
    if (row.is_list) return kGlyphList;
    if (!row.path.empty()) return kGlyphStation;
    return std::wstring();
}

// The playing and the selected row both count. With three rows, row 2 playing and row 0 selected,
// 2 + 1 < 3 fails but 0 + 1 < 3 holds, so Next stays enabled. A folded or empty list is ruled out
// before repeat_list is asked.
bool NextEnabled(const PlayerState& state, bool folded, bool repeat_list) {
    const auto n = static_cast<int64_t>(state.playlist.size());
    if (folded || n == 0) return false;
    if (repeat_list) return true;
    // The sum is made in 64 bits, so the largest row index cannot overflow.
    const bool current_has_next = state.playlist_current >= 0 && state.playlist_current + int64_t{1} < n;
    if (state.playlist_playing >= 0) return state.playlist_playing + int64_t{1} < n || current_has_next;
    return current_has_next;
}

// The right edge the panel keeps: the start's, within the client.
float AnchoredRight(float current_right, float client_width) {
    // The result is at least 1 even for a client of no width, which leaves Placed a right edge to
    // measure from.
    return current_right < 1.0f ? 1.0f : std::min(std::max(client_width, 1.0f), current_right);
}

double Ratio(float size, float divisor) { return divisor > 0.0f ? static_cast<double>(size) / divisor : 0.0; }

// Clamps the wanted size to the room and builds the right-anchored result.
PlaylistPanelResize Placed(float right, float top, float width, float height, float client_width,
                           float client_height, float bottom_limit, float s) {
    const float max_w = std::max(right - 100.0f * s, 1.0f);
    // The minimum gives way to the maximum, because std::clamp requires that the low bound is not
    // above the high one. With right 300 and s 1, max_w is 200, so min_w falls from 255 to 200.
    const float min_w = std::min(max_w, 255.0f * s);
    const float max_h = std::max(bottom_limit - top, 1.0f);
    const float min_h = std::min(max_h, 160.0f * s);
    width = std::clamp(width, min_w, max_w);
    height = std::clamp(height, min_h, max_h);
    return RectWithScaleRatios({right - width, top, width, height}, client_width, client_height);
}

}  // namespace

PlaylistGridModel BuildPlaylistGridModel(PlayerState& state, bool repeat_list) {
    PlaylistGridModel model;
    const std::wstring& source = state.settings.SourceLocation;
    const bool radio = state.list_panel_mode == 1;
    const bool header = !radio && !source.empty();
    // The fold flag counts only under a header; in radio mode or with no source location it is
    // ignored and the rows are shown.
    const bool folded = header && state.playlist_collapsed != 0;
    const std::vector<PlaylistRow>& rows = radio ? state.radio_stations : state.playlist;

    model.toolbar_visible = !radio;
    model.check_column_visible = !radio;
    model.glyph_column_visible = radio || header;

    model.rows.reserve(folded ? 1 : rows.size() + (header ? 1 : 0));
    if (folded) {
        std::wstring name = FileNamePart(source);
        // A location that ends in a slash has no file part, so the whole of it is shown.
        if (name.empty()) name = source;
        model.rows.push_back({kGlyphList, std::wstring(), std::move(name)});
    } else if (header) {
        model.rows.push_back({kGlyphBack, std::wstring(), L".."});
    }
    if (!folded) {
        for (const PlaylistRow& row : rows) {
            // The cells must match the column flags set above: glyph and title in radio mode, all
            // three under a header, check and title without one.
            if (radio) {
                model.rows.push_back({RadioGlyph(row), row.title});
            } else if (header) {
                model.rows.push_back({std::wstring(), row.checked ? L"1" : L"0", row.title});
            } else {
                model.rows.push_back({row.checked ? L"1" : L"0", row.title});
            }
        }
    }

    if (radio) {
        model.selected_row = state.radio_current;
    } else if (!header) {
        model.selected_row = state.playlist_current;
    } else if (folded) {
        model.selected_row = 0;
    } else {
        // The ".." row shifts the playlist by one, so row 0 becomes grid row 1; without the test,
        // a current row of -1 would become 0 and select "..".
        model.selected_row = state.playlist_current < 0 ? -1 : state.playlist_current + 1;
    }

    // The buttons follow the playlist even in radio mode, where the toolbar is hidden.
    const auto n = static_cast<int64_t>(state.playlist.size());
    const bool any_checked =
        std::any_of(state.playlist.begin(), state.playlist.end(), [](const PlaylistRow& row) { return row.checked; });
    model.remove_enabled = n > 0 && !folded && (any_checked || state.playlist_current >= 0);
    model.clear_enabled = n > 0 || header;
    model.save_enabled = n > 0;
    model.prev_enabled = !state.settings.playback_history.empty();
    model.play_enabled = folded || (state.playlist_current >= 0 && state.playlist_current < n);
    model.next_enabled = NextEnabled(state, folded, repeat_list);
    return model;
}

void ApplyPlaylistGridModel(ui::fmx::Scene* scene, const PlaylistGridModel& model) {
    if (scene == nullptr) return;
    ui::fmx::set_node_visible(scene, "PlaylistToolbar", model.toolbar_visible);
    ui::fmx::set_node_visible(scene, "PlaylistCheckColumn", model.check_column_visible);
    ui::fmx::set_node_visible(scene, "PlaylistGlyphColumn", model.glyph_column_visible);
    ui::fmx::set_node_enabled(scene, "PlaylistRemove", model.remove_enabled);
    ui::fmx::set_node_enabled(scene, "PlaylistClear", model.clear_enabled);
    ui::fmx::set_node_enabled(scene, "PlaylistSave", model.save_enabled);
    ui::fmx::set_node_enabled(scene, "PlaylistPrev", model.prev_enabled);
    ui::fmx::set_node_enabled(scene, "PlaylistPlay", model.play_enabled);
    ui::fmx::set_node_enabled(scene, "PlaylistNext", model.next_enabled);
    ui::fmx::set_grid_rows(scene, "PlayListOSD", model.rows, model.selected_row);
}

void LayoutPlaylistPanel(ui::fmx::Scene* scene, bool show_source, float dpi_scale) {
    if (scene == nullptr) return;
    bool panel_visible = true;
    // True only if the visibility could be read and the panel was hidden, so the last line hides
    // it again in just that case.
    const bool shown_for_layout = ui::fmx::get_node_visible(scene, "PanelList", &panel_visible) && !panel_visible;
    // Hidden controls have no pixel bounds; the caller's exclusive
    // overlay_lock keeps the render thread from seeing the panel shown.
    if (shown_for_layout) ui::fmx::set_node_visible(scene, "PanelList", true);

    float grid_left = 0, grid_top = 0, grid_right = 0, grid_bottom = 0;
    float bar_left = 0, bar_top = 0, bar_right = 0, bar_bottom = 0;
    const bool grid = ui::fmx::get_node_bounds(scene, "PlayListOSD", &grid_left, &grid_top, &grid_right, &grid_bottom);
    const bool toolbar = ui::fmx::get_node_bounds(scene, "PlaylistToolbar", &bar_left, &bar_top, &bar_right, &bar_bottom);
    if (grid || toolbar) {
        // Keeps the division below away from zero when the scale is 0 or less.
        const float s = std::max(dpi_scale, 0.01f);
        const float bar_width = toolbar ? bar_right - bar_left : 0.0f;
        // Bounds are in pixels but positions are unscaled, hence the division. The 84 is three
        // buttons at 28 each: a 400-pixel bar gives 316 at scale 1, while at scale 2 it gives 116,
        // raised to 122.
        const float x = std::max(bar_width / s - 84.0f, 122.0f);
        if (grid) {
            // Unlike the positions, the column's size is passed in pixels, so each part is
            // multiplied by s. At scale 1, a 300-pixel grid with the source header leaves 300 - 48
            // - 22 = 230; a 100-pixel one would leave 30 and gets 60.
            const float used = (show_source ? 48.0f : 24.0f) * s + 22.0f * s;
            ui::fmx::set_node_size(scene, "PlaylistTitleColumn", std::max(60.0f * s, (grid_right - grid_left) - used),
                                   0.0f);
        }
        if (toolbar) {
            ui::fmx::set_node_position(scene, "PlaylistToolbarSeparator", x - 8.0f, 6.0f);
            ui::fmx::set_node_position(scene, "PlaylistPrev", x, 1.0f);
            ui::fmx::set_node_position(scene, "PlaylistPlay", x + 28.0f, 1.0f);
            ui::fmx::set_node_position(scene, "PlaylistNext", x + 56.0f, 1.0f);
        }
    }
    if (shown_for_layout) ui::fmx::set_node_visible(scene, "PanelList", false);
}

bool IsInPlaylistPanel(ui::fmx::Scene* scene, bool shown, float x, float y) {
    if (!shown || scene == nullptr) return false;
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!ui::fmx::get_node_bounds(scene, "PanelList", &left, &top, &right, &bottom)) return false;
    return left <= x && x < right && top <= y && y < bottom;
}

int32_t PlaylistResizeHit(const PlaylistPanelBounds& rect, float x, float y, float scale) {
    const float right = rect.left + rect.width;
    const float bottom = rect.top + rect.height;
    if (x < rect.left || x > right || y < rect.top || y > bottom) return 0;
    // The corner is tested before the edge, as the two overlap: at the lower left, a point within
    // 5 of the edge is also in the corner and must give 2.
    if (x <= rect.left + 16.0f * scale && y >= bottom - 16.0f * scale) return 2;
    if (x <= rect.left + 5.0f * scale) return 1;
    return 0;
}

PlaylistPanelBounds PlaylistPanelRect(const PlaylistPanelBounds& current, double width_ratio, double height_ratio,
                                      float default_width, float client_width, float client_height,
                                      float bottom_limit, float scale) {
    const float right = AnchoredRight(current.left + current.width, client_width);
    const float width = width_ratio > 0 ? static_cast<float>(width_ratio * client_width) : default_width;
    const float height =
        height_ratio > 0 ? static_cast<float>(height_ratio * client_height) : std::max(bottom_limit - current.top, 1.0f);
    return Placed(right, current.top, width, height, client_width, client_height, bottom_limit, scale).rect;
}

PlaylistPanelResize PlaylistPanelResizeRect(const PlaylistPanelBounds& start, bool vertical, float start_x,
                                            float start_y, float x, float y, float client_width,
                                            float client_height, float bottom_limit, float scale) {
    // Moving left makes dx negative, and subtracting it widens the panel: from 600 to 500, a width
    // of 400 becomes 500.
    const float dx = x - start_x;
    const float dy = vertical ? y - start_y : 0.0f;
    const float right = AnchoredRight(start.left + start.width, client_width);
    return Placed(right, start.top, start.width - dx, start.height + dy, client_width, client_height, bottom_limit,
                  scale);
}

PlaylistPanelResize RectWithScaleRatios(const PlaylistPanelBounds& rect, float width_divisor, float height_divisor) {
    PlaylistPanelResize result;
    result.rect = rect;
    result.width_ratio = Ratio(rect.width, width_divisor);
    result.height_ratio = Ratio(rect.height, height_divisor);
    return result;
}

}  // namespace player_core
