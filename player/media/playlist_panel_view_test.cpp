// The list panel's grid model, its layout on a small scene and its geometry.
#include "player/media/playlist_panel_view.h"

#include "player/state/player_state.h"
#include "test_support/fmx/scene_test_fixture.h"
#include "ui/fmx/node_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using player_core::PlayerState;
using player_core::PlaylistGridModel;
using player_core::PlaylistPanelBounds;
using player_core::PlaylistRow;
using Rows = std::vector<std::vector<std::wstring>>;

PlaylistRow Row(const wchar_t* title, bool checked = false) {
    PlaylistRow row;
    row.title = title;
    row.path = std::wstring(L"C:\\m\\") + title;
    row.checked = checked ? 1 : 0;
    return row;
}

// The defaults make a plain station: a radio entry with no flags and no label. The arguments then
// change single traits to reach the branches of RadioGlyph.
PlaylistRow Radio(const wchar_t* title, const wchar_t* path, uint8_t is_list = 0, uint8_t back = 0,
                  const wchar_t* label = L"", uint8_t entry = 1) {
    PlaylistRow row;
    row.title = title;
    row.path = path;
    row.label = label;
    row.radio_entry = entry;
    row.is_list = is_list;
    row.opens_root_list = back;
    return row;
}

// One state and the model it must give. The check column and the toolbar share a field because
// both are shown just when the radio list is not. Next is left out; it has its own table below.
struct ModelCase {
    const char* name;
    std::function<void(PlayerState&)> setup;
    Rows rows;
    int32_t selected;
    bool glyph_column;
    bool check_column_and_toolbar;
    bool remove, clear, save, prev, play;
};

TEST(PlaylistGridModelTest, RowsSelectionColumnsAndButtons) {
    // The checked row b is enough to enable Remove without a current row, as the radio case shows.
    const auto three = [](PlayerState& s) { s.playlist = {Row(L"a"), Row(L"b", true), Row(L"c")}; };
    const std::vector<ModelCase> cases = {
        {"no header",
         [&](PlayerState& s) {
             // Without a source location there is no glyph cell, and the playlist's row 1 is also
             // the grid's row 1.
             three(s);
             s.playlist_current = 1;
         },
         {{L"0", L"a"}, {L"1", L"b"}, {L"0", L"c"}}, 1, false, true, true, true, true, false, true},
        {"folded header shows the list's name, selected",
         [&](PlayerState& s) {
             // Row 2 is current, yet the folded grid has a single row, so the selection is 0.
             // Remove is off in spite of the checked row, and Play is on.
             three(s);
             s.settings.SourceLocation = L"C:\\lists\\mix.pls";
             s.playlist_collapsed = 1;
             s.playlist_current = 2;
         },
         {{L"1", L"", L"mix.pls"}}, 0, true, true, false, true, true, false, true},
        {"a header ending in a slash shows the whole location",
         [&](PlayerState& s) {
             // No row is made current here: Play is on because the list is folded.
             three(s);
             s.settings.SourceLocation = L"http://h/lists/";
             s.playlist_collapsed = 1;
         },
         {{L"1", L"", L"http://h/lists/"}}, 0, true, true, false, true, true, false, true},
        {"unfolded header: '..' first, playlist row 0 is grid row 1",
         [&](PlayerState& s) {
             three(s);
             s.settings.SourceLocation = L"C:\\lists\\mix.pls";
             s.playlist_current = 0;
         },
         {{L"0", L"", L".."}, {L"", L"0", L"a"}, {L"", L"1", L"b"}, {L"", L"0", L"c"}}, 1, true, true, true, true,
         true, false, true},
        {"unfolded header, nothing selected",
         [&](PlayerState& s) {
             // playlist_current keeps its default, which must come out as -1 and not be shifted to
             // 0, the ".." row. With no checked row either, Remove and Play are off.
             s.playlist = {Row(L"a")};
             s.settings.SourceLocation = L"C:\\lists\\mix.pls";
         },
         {{L"0", L"", L".."}, {L"", L"0", L"a"}}, -1, true, true, false, true, true, false, false},
        {"an empty playlist with its header can still be cleared; history enables prev",
         [&](PlayerState& s) {
             // Clear rests on the header and Prev on the history; neither needs a row in the
             // playlist. Save does, so it is off.
             s.settings.SourceLocation = L"C:\\lists\\empty.pls";
             s.settings.playback_history = {L"C:\\m\\old.mkv"};
         },
         {{L"0", L"", L".."}}, -1, true, true, false, true, false, true, false},
        {"a current row out of range is not playable",
         [&](PlayerState& s) {
             // The index is passed on as the selected row without a range check; the grid itself
             // selects nothing for a row it does not have.
             s.playlist = {Row(L"a")};
             s.playlist_current = 3;
         },
         {{L"0", L"a"}}, 3, false, true, true, true, true, false, false},
        {"radio: glyph codes, no check column, no toolbar",
         [&](PlayerState& s) {
             // The playlist and the source location are filled as well, to show that neither adds
             // a header or rows to the radio list. Remove, Clear and Save still follow the
             // playlist.
             three(s);
             s.list_panel_mode = 1;
             s.settings.SourceLocation = L"C:\\lists\\mix.pls";
             // In order: the way back, a list, a station with a path, one without a path, a label
             // that beats the list flag, and a row that is no radio entry, whose path does not
             // earn it a glyph.
             s.radio_stations = {Radio(L"..", L"", 0, 1),       Radio(L"Rock", L"http://h/rock.pls", 1),
                                 Radio(L"One", L"http://h/1"),    Radio(L"Silent", L""),
                                 Radio(L"Flag", L"http://h/2", 1, 0, L"pl"), Radio(L"Loose", L"http://h/3", 0, 0, L"", 0)};
             s.radio_current = 2;
         },
         {{L"0", L".."}, {L"1", L"Rock"}, {L"3", L"One"}, {L"", L"Silent"}, {L"pl", L"Flag"}, {L"", L"Loose"}}, 2,
         true, false, true, true, true, false, false},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState state;
        c.setup(state);
        // repeat_list affects next_enabled alone, so one value serves every case here.
        const PlaylistGridModel model = player_core::BuildPlaylistGridModel(state, false);
        EXPECT_EQ(model.rows, c.rows);
        EXPECT_EQ(model.selected_row, c.selected);
        EXPECT_EQ(model.glyph_column_visible, c.glyph_column);
        EXPECT_EQ(model.check_column_visible, c.check_column_and_toolbar);
        EXPECT_EQ(model.toolbar_visible, c.check_column_and_toolbar);
        EXPECT_EQ(model.remove_enabled, c.remove);
        EXPECT_EQ(model.clear_enabled, c.clear);
        EXPECT_EQ(model.save_enabled, c.save);
        EXPECT_EQ(model.prev_enabled, c.prev);
        EXPECT_EQ(model.play_enabled, c.play);
    }
}

TEST(PlaylistGridModelTest, NextEnabled) {
    // Current and playing use -1 for none; a playing row does not replace the current one but adds
    // a second way to have a next.
    struct Case {
        int rows, current, playing;
        bool folded, repeat_list, expected;
    };
    const Case cases[] = {
        {3, 2, -1, false, false, false},  // the last row
        {3, 2, -1, false, true, true},    // repeat the list wraps
        {3, 1, -1, false, false, true},
        {3, -1, -1, false, false, false},
        {3, 0, 2, false, false, true},    // playing the last row, row 0 selected
        {3, 2, 2, false, false, false},
        {3, -1, 0, false, false, true},
        {3, 0, -1, true, true, false},    // folded
        {0, -1, -1, false, true, false},  // empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, current " << c.current << ", playing " << c.playing);
        PlayerState state;
        for (int i = 0; i < c.rows; ++i) state.playlist.push_back(Row(L"x"));
        state.playlist_current = c.current;
        state.playlist_playing = c.playing;
        // Folding needs a source location as well as the flag; without it the flag would be
        // ignored and repeat_list would turn Next on.
        if (c.folded) {
            state.settings.SourceLocation = L"C:\\l.pls";
            state.playlist_collapsed = 1;
        }
        EXPECT_EQ(player_core::BuildPlaylistGridModel(state, c.repeat_list).next_enabled, c.expected);
    }
}

// The edge tests rely on the panel's corner at (100, 50) and its size of 400 x 300, while Layout
// replaces the sizes of the toolbar and the grid. The node names must match the strings the panel
// code looks up.
constexpr char kPanelForm[] = R"(object FormMain: TForm
  object PanelList: TRectangle
    Position.X = 100
    Position.Y = 50
    Size.Width = 400
    Size.Height = 300
    object PlaylistToolbar: TLayout
      Size.Width = 400
      Size.Height = 28
      object PlaylistRemove: TSpeedButton
        Size.Width = 26
        Size.Height = 26
      end
      object PlaylistToolbarSeparator: TRectangle
        Size.Width = 1
        Size.Height = 16
      end
      object PlaylistPrev: TSpeedButton
        Size.Width = 26
        Size.Height = 26
      end
      object PlaylistPlay: TSpeedButton
        Size.Width = 26
        Size.Height = 26
      end
      object PlaylistNext: TSpeedButton
        Size.Width = 26
        Size.Height = 26
      end
    end
    object PlayListOSD: TStringGrid
      Position.Y = 30
      Size.Width = 300
      Size.Height = 200
      object PlaylistGlyphColumn: TGlyphColumn
        Size.Width = 24
      end
      object PlaylistCheckColumn: TCheckColumn
        Size.Width = 24
      end
      object PlaylistTitleColumn: TStringColumn
        Size.Width = 100
      end
    end
  end
end
)";

class PlaylistPanelLayoutTest : public ui::fmx::testing_support::SceneTest {
protected:
    void SetUp() override { Load(kPanelForm, "FormMain", 1280, 720); }
    // Sizes the toolbar and the grid in pixels at the scale, then lays the
    // panel out.
    void Layout(float scale, float toolbar_px, float grid_px, bool show_source) {
        // The scale is set before the sizes, because set_node_size takes pixels while the node
        // keeps its size unscaled.
        ui::fmx::set_scene_viewport(scene_.get(), 1280, 720, scale);
        ui::fmx::set_node_size(scene_.get(), "PlaylistToolbar", toolbar_px, 28 * scale);
        ui::fmx::set_node_size(scene_.get(), "PlayListOSD", grid_px, 200 * scale);
        ui::fmx::set_scene_viewport(scene_.get(), 1280, 720, scale);
        player_core::LayoutPlaylistPanel(scene_.get(), show_source, scale);
    }
    // The node stores its width unscaled, so it is multiplied back to pixels.
    float TitleColumnPixels(float scale) { return N("PlaylistTitleColumn").size.width * scale; }
};

TEST_F(PlaylistPanelLayoutTest, ToolbarButtonsAndTitleColumn) {
    Layout(2, 400, 300, true);
    EXPECT_FLOAT_EQ(N("PlaylistPrev").position.x, 122);  // 400 / 2 - 84 = 116, raised
    // At scale 2 the fixed parts double: 48 becomes 96 and 22 becomes 44, leaving 160 pixels.
    EXPECT_FLOAT_EQ(TitleColumnPixels(2), 300 - 96 - 44);

    Layout(1, 400, 300, true);
    // 400 - 84 = 316, above the floor of 122; Play and Next follow at steps of 28, and the
    // separator stands 8 before Prev.
    EXPECT_FLOAT_EQ(N("PlaylistPrev").position.x, 316);
    EXPECT_FLOAT_EQ(N("PlaylistPrev").position.y, 1);
    EXPECT_FLOAT_EQ(N("PlaylistPlay").position.x, 344);
    EXPECT_FLOAT_EQ(N("PlaylistNext").position.x, 372);
    EXPECT_FLOAT_EQ(N("PlaylistToolbarSeparator").position.x, 308);
    EXPECT_FLOAT_EQ(N("PlaylistToolbarSeparator").position.y, 6);
    EXPECT_FLOAT_EQ(TitleColumnPixels(1), 230);

    Layout(1, 400, 300, false);
    // Without the source header one 24-pixel column goes and the title gains it: 300 - 24 - 22 =
    // 254.
    EXPECT_FLOAT_EQ(TitleColumnPixels(1), 254);
    Layout(1, 400, 100, true);
    // 100 - 70 leaves 30, so the minimum of 60 applies.
    EXPECT_FLOAT_EQ(TitleColumnPixels(1), 60);
}

TEST_F(PlaylistPanelLayoutTest, AHiddenPanelIsLaidOutAndStaysHidden) {
    ui::fmx::set_node_visible(scene_.get(), "PanelList", false);
    Layout(1, 500, 300, true);
    // 500 - 84 = 416 shows that real bounds were read: a hidden panel has none, and had it not
    // been shown for the layout, Prev would have kept its old place.
    EXPECT_FLOAT_EQ(N("PlaylistPrev").position.x, 416);
    EXPECT_FALSE(N("PanelList").visible);
}

TEST_F(PlaylistPanelLayoutTest, ApplyFillsTheGridAndTheToolbar) {
    PlaylistGridModel model;
    // Two cells a row, to match the two visible columns, check and title.
    model.rows = {{L"0", L"a"}, {L"1", L"b"}};
    model.selected_row = 1;
    model.glyph_column_visible = false;
    model.check_column_visible = true;
    model.toolbar_visible = true;
    model.remove_enabled = true;
    player_core::ApplyPlaylistGridModel(scene_.get(), model);
    EXPECT_EQ(N("PlayListOSD").grid_rows, model.rows);
    int32_t row = -1;
    EXPECT_TRUE(ui::fmx::get_grid_row(scene_.get(), "PlayListOSD", &row));
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(N("PlaylistGlyphColumn").visible);
    EXPECT_TRUE(N("PlaylistCheckColumn").visible);
    EXPECT_TRUE(N("PlaylistRemove").enabled);
    // Never set in the model, so this is the default false reaching the button.
    EXPECT_FALSE(N("PlaylistNext").enabled);

    model.toolbar_visible = false;
    model.selected_row = 7;  // out of range: nothing selected
    player_core::ApplyPlaylistGridModel(scene_.get(), model);
    EXPECT_FALSE(N("PlaylistToolbar").visible);
    // row still holds 1 from the lookup above, so the -1 expected next must come from this call.
    EXPECT_TRUE(ui::fmx::get_grid_row(scene_.get(), "PlayListOSD", &row));
    EXPECT_EQ(row, -1);
    player_core::ApplyPlaylistGridModel(nullptr, model);
}

TEST_F(PlaylistPanelLayoutTest, IsInPlaylistPanelEdges) {
    ui::fmx::Scene* scene = scene_.get();  // PanelList at (100, 50), 400 x 300
    EXPECT_TRUE(player_core::IsInPlaylistPanel(scene, true, 100, 50));
    // The right edge is at 500 and the bottom at 350: a point on either is outside, half a pixel
    // before them is inside.
    EXPECT_TRUE(player_core::IsInPlaylistPanel(scene, true, 499.5f, 349.5f));
    EXPECT_FALSE(player_core::IsInPlaylistPanel(scene, true, 500, 100));
    EXPECT_FALSE(player_core::IsInPlaylistPanel(scene, true, 200, 350));
    EXPECT_FALSE(player_core::IsInPlaylistPanel(scene, true, 99.5f, 100));
    // This point lies within the bounds, but is refused because the panel is passed as not shown.
    EXPECT_FALSE(player_core::IsInPlaylistPanel(scene, false, 200, 100));
    EXPECT_FALSE(player_core::IsInPlaylistPanel(nullptr, true, 200, 100));
}

TEST(PlaylistPanelGeometryTest, ResizeHit) {
    // At scale 1 the edge strip ends at x 605, and the corner spans x 600 to 616 and y 532 to 548.
    // At scale 2 the strip ends at 610, and the corner reaches x 632 and starts at y 516.
    const PlaylistPanelBounds rect{600, 48, 400, 500};  // bottom 548
    struct Case {
        float x, y, scale;
        int32_t expected;
    };
    const Case cases[] = {
        {600, 540, 1, 2},   // left edge within 16 of the bottom
        {616, 532, 1, 2},   // the corner square's inner corner
        {600, 522, 1, 1},   // 26 above the bottom, on the edge
        {605, 300, 1, 1},
        {606, 300, 1, 0},
        {617, 540, 1, 0},
        {599, 540, 1, 0},   // outside
        {600, 549, 1, 0},
        {1000, 548, 1, 0},  // the far corner: inside, no grip
        {610, 300, 2, 1},
        {630, 520, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player_core::PlaylistResizeHit(rect, c.x, c.y, c.scale), c.expected) << c.x << "," << c.y;
    }
}

void ExpectBounds(const PlaylistPanelBounds& got, const PlaylistPanelBounds& want) {
    EXPECT_FLOAT_EQ(got.left, want.left);
    EXPECT_FLOAT_EQ(got.top, want.top);
    EXPECT_FLOAT_EQ(got.width, want.width);
    EXPECT_FLOAT_EQ(got.height, want.height);
}

void ExpectResize(const player_core::PlaylistPanelResize& got, const PlaylistPanelBounds& want, double width_ratio,
                  double height_ratio) {
    ExpectBounds(got.rect, want);
    EXPECT_DOUBLE_EQ(got.width_ratio, width_ratio);
    EXPECT_DOUBLE_EQ(got.height_ratio, height_ratio);
}

TEST(PlaylistPanelGeometryTest, PanelRectClampsToTheRoom) {
    // Its right edge, 600 + 400 = 1000, is also the client's, so in the cases that use it the
    // expected left is 1000 less the width.
    const PlaylistPanelBounds current{600, 48, 400, 500};
    struct Case {
        const char* name;
        PlaylistPanelBounds current;
        double width_ratio, height_ratio;
        float client_width, scale;
        PlaylistPanelBounds expected;
    };
    // Client 1000 x 700 but where a case says, bottom limit 616.
    const Case cases[] = {
        {"the form's width, down to the limit", current, 0, 0, 1000, 1, {600, 48, 400, 568}},
        {"ratios of the client", current, 0.5, 0.5, 1000, 1, {500, 48, 500, 350}},
        {"not narrower than 255 s nor lower than 160 s", current, 0.1, 0.1, 1000, 1, {745, 48, 255, 160}},
        {"255 s at scale 2", current, 0.1, 0, 1000, 2, {490, 48, 510, 568}},
        {"at most right - 100 s", current, 0.99, 0, 1000, 1, {100, 48, 900, 568}},
        {"the right edge kept within the client", {900, 48, 400, 500}, 0, 0, 1000, 1, {600, 48, 400, 568}},
        {"a narrow window: the room wins", {0, 48, 300, 500}, 0, 0, 300, 1, {100, 48, 200, 568}},
        {"no room: 1 pixel", {0, 48, 50, 500}, 0, 0, 50, 1, {49, 48, 1, 568}},
    };
    // In the narrow window, right is 300 and the room 300 - 100 = 200, less than 255, so the width
    // is 200 and left 100. With a client of 50 the room would be negative; it is raised to 1,
    // which puts left at 49.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The current width doubles as the default width, used where width_ratio is 0.
        ExpectBounds(player_core::PlaylistPanelRect(c.current, c.width_ratio, c.height_ratio, c.current.width,
                                                    c.client_width, 700, 616, c.scale),
                     c.expected);
    }
    SCOPED_TRACE("below the bottom limit: 1 pixel high");
    // 616 - 700 is negative, so the height is raised to 1 and the top stays at 700.
    ExpectBounds(player_core::PlaylistPanelRect({600, 700, 400, 500}, 0, 0, 400, 1000, 700, 616, 1),
                 {600, 700, 400, 1});
}

TEST(PlaylistPanelGeometryTest, ResizeRectFollowsTheGrip) {
    // The right edge is 1000 and each drag below keeps it. In the first, x goes from 600 to 500
    // and the width grows by 100; y moves by 60 but counts for nothing, as vertical is false.
    const PlaylistPanelBounds start{600, 48, 400, 300};
    // Left edge: width only.
    ExpectResize(player_core::PlaylistPanelResizeRect(start, false, 600, 200, 500, 260, 1000, 700, 616, 1),
                 {500, 48, 500, 300}, 0.5, 300.0 / 700);
    // Corner: the height follows, up to the bottom limit.
    ExpectResize(player_core::PlaylistPanelResizeRect(start, true, 600, 340, 550, 400, 1000, 700, 616, 1),
                 {550, 48, 450, 360}, 0.45, 360.0 / 700);
    // 300 + 560 = 860 is cut to the room under the top, 616 - 48 = 568, and the ratio is taken
    // from the clamped height.
    ExpectResize(player_core::PlaylistPanelResizeRect(start, true, 600, 340, 550, 900, 1000, 700, 616, 1),
                 {550, 48, 450, 568}, 0.45, 568.0 / 700);
    // Dragged to the right and up: the minimum size.
    ExpectResize(player_core::PlaylistPanelResizeRect(start, true, 600, 340, 900, 100, 1000, 700, 616, 1),
                 {745, 48, 255, 160}, 0.255, 160.0 / 700);
}

TEST(PlaylistPanelGeometryTest, RectWithScaleRatios) {
    ExpectResize(player_core::RectWithScaleRatios({10, 20, 300, 350}, 1200, 700), {10, 20, 300, 350}, 0.25, 0.5);
    // A divisor of 0 or below gives a ratio of 0 in place of a division, and the rectangle comes
    // back unchanged.
    ExpectResize(player_core::RectWithScaleRatios({10, 20, 300, 350}, 0, -5), {10, 20, 300, 350}, 0, 0);
}

}  // namespace
