// The list panel's refresh on the list scene of the shipped main form.
#include "player/app/overlay_panels.h"
#include "player/media/media_sources.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "ui/fmx/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;
using Rows = std::vector<std::vector<std::wstring>>;

// The path is never empty, and that matters when a test reuses the row as a radio station:
// RadioGlyph gives a station its code only for a row with a path.
player_core::PlaylistRow Row(const wchar_t* title) {
    player_core::PlaylistRow row;
    row.title = title;
    row.path = std::wstring(L"C:\\m\\") + title;
    return row;
}

class PlaylistPanelRefreshTest : public testing::Test {
protected:
    // Both panels come from the same form, since the refresh reads the repeat button in the bottom
    // menu's scene and writes to the list's. The asserts stop a test here rather than let it
    // dereference a scene that did not load.
    void SetUp() override {
        context_ = std::make_unique<render_context>();
        context_->client_width = 1280;
        context_->client_height = 720;
        const std::wstring form = std::wstring(DEVUROROV_FORMS_DIR) + L"UnitMain.fmx";
        Load(OverlayLayerId::BottomMenu, form, "PanelBottomMenu");
        Load(OverlayLayerId::Playlist, form, "PanelList");
        ASSERT_NE(List(), nullptr);
        ASSERT_NE(Layer(OverlayLayerId::BottomMenu).scene, nullptr);
    }
    void Load(OverlayLayerId id, const std::wstring& form, const char* root) {
        LoadOverlayPanel(context_.get(), id, form.c_str(), root, Layer(id).panel, true, nullptr, nullptr, 1.0f);
    }
    OverlayLayer& Layer(OverlayLayerId id) { return context_->overlay_layers[static_cast<size_t>(id)]; }
    ui::fmx::Scene* List() { return Layer(OverlayLayerId::Playlist).scene.get(); }
    ui::fmx::detail::Node& N(const char* name) {
        ui::fmx::detail::Node* node = ui::fmx::detail::find_node(List()->root.get(), name);
        EXPECT_NE(node, nullptr) << name;
        return *node;
    }
    bool Enabled(const char* name) {
        bool enabled = false;
        EXPECT_TRUE(bridge::get_node_enabled(List(), name, &enabled)) << name;
        return enabled;
    }
    int32_t SelectedRow() {
        // Starts at -2, which is neither a row nor the -1 for no selection, so a lookup that fails
        // cannot pass for either.
        int32_t row = -2;
        EXPECT_TRUE(bridge::get_grid_row(List(), "PlayListOSD", &row));
        return row;
    }
    void Refresh() {
        // Cleared first, so that the 1 checked below comes from this refresh and not from loading
        // or an earlier one.
        Layer(OverlayLayerId::Playlist).panel->dirty = 0;
        RefreshPlaylistPanel(context_.get());
        EXPECT_EQ(Layer(OverlayLayerId::Playlist).panel->dirty, 1);
    }

    std::unique_ptr<render_context> context_;
};

TEST_F(PlaylistPanelRefreshTest, ThePlaylistWithItsHeaderThenTheRadioList) {
    context_->playlist = {Row(L"a.mp3"), Row(L"b.mp3"), Row(L"c.mp3")};
    context_->playlist[2].checked = 1;
    context_->playlist_current = 1;
    context_->settings.SourceLocation = L"C:\\lists\\mix.pls";
    Refresh();
    EXPECT_EQ(N("PlayListOSD").grid_rows, (Rows{{L"0", L"", L".."},
                                                {L"", L"0", L"a.mp3"},
                                                {L"", L"0", L"b.mp3"},
                                                {L"", L"1", L"c.mp3"}}));
    // playlist_current is 1 and the ".." row stands above the playlist, so grid row 1 + 1 = 2 is
    // selected.
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_TRUE(N("PlaylistToolbar").visible);
    EXPECT_TRUE(N("PlaylistGlyphColumn").visible);
    EXPECT_TRUE(N("PlaylistCheckColumn").visible);
    EXPECT_TRUE(Enabled("PlaylistRemove"));
    // Row 1 of 3 has a successor (1 + 1 < 3), while Prev depends on the playback history, which
    // this test leaves empty.
    EXPECT_TRUE(Enabled("PlaylistNext"));
    EXPECT_FALSE(Enabled("PlaylistPrev"));
    float left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(bridge::get_node_bounds(List(), "PlayListOSD", &left, &top, &right, &bottom));
    // At scale 1 the title gets what is left after two 24-pixel columns and a reserve of 22.
    EXPECT_FLOAT_EQ(N("PlaylistTitleColumn").size.width, right - left - 48 - 22);
    float prev_left = 0;
    ASSERT_TRUE(bridge::get_node_bounds(List(), "PlaylistPrev", &prev_left, &top, &right, &bottom));
    float bar_left = 0, bar_right = 0;
    ASSERT_TRUE(bridge::get_node_bounds(List(), "PlaylistToolbar", &bar_left, &top, &bar_right, &bottom));
    // Prev starts 84 from the toolbar's right end, room for three buttons placed 28 apart.
    EXPECT_FLOAT_EQ(prev_left - bar_left, bar_right - bar_left - 84);

    context_->list_panel_mode = 1;
    player_core::PlaylistRow station = Row(L"Radio One");
    station.radio_entry = 1;
    context_->radio_stations = {station};
    context_->radio_current = 0;
    Refresh();
    // The source location is still set, but radio mode takes neither the ".." row nor a check
    // cell; the station has a path and no label, hence code 3.
    EXPECT_EQ(N("PlayListOSD").grid_rows, (Rows{{L"3", L"Radio One"}}));
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_FALSE(N("PlaylistToolbar").visible);
    EXPECT_FALSE(N("PlaylistCheckColumn").visible);
    EXPECT_TRUE(N("PlaylistGlyphColumn").visible);
}

TEST_F(PlaylistPanelRefreshTest, NextAtTheLastRowOnlyWhenTheWholeListRepeats) {
    context_->playlist = {Row(L"a.mp3"), Row(L"b.mp3")};
    context_->playlist_current = 1;
    ui::fmx::Scene* bottom = Layer(OverlayLayerId::BottomMenu).scene.get();
    bridge::set_button_pressed(bottom, "BtRepeat", true, false);  // repeat one
    Refresh();
    // Row 1 is the last of two, so 1 + 1 < 2 fails and Next depends on the repeat flag alone.
    EXPECT_FALSE(Enabled("PlaylistNext"));
    bridge::set_button_pressed(bottom, "BtRepeat", true, true);
    Refresh();
    EXPECT_TRUE(Enabled("PlaylistNext"));
    // No source location, so there is no glyph cell: the first cell is the check mark, not a glyph
    // code.
    EXPECT_EQ(N("PlayListOSD").grid_rows, (Rows{{L"0", L"a.mp3"}, {L"0", L"b.mp3"}}));
    EXPECT_FALSE(N("PlaylistGlyphColumn").visible);
}

// The glyph column has a picture for each code, and the panel keeps to the
// right edge of a narrower client.
TEST_F(PlaylistPanelRefreshTest, GlyphPicturesAndTheRightEdge) {
    const std::vector<const ui::fmx::Image*>& glyphs = N("PlayListOSD").grid_images;
    ASSERT_EQ(glyphs.size(), 4u);
    for (size_t code : {0u, 1u, 3u}) EXPECT_NE(glyphs[code], nullptr) << code;

    context_->client_width = 800;
    context_->client_height = 600;
    // LayoutPlaylistPanel moves toolbar parts and sizes the title column, not PanelList itself, so
    // the new client size is applied to the panel here first.
    LayoutOverlayLayer(context_.get(), OverlayLayerId::Playlist);
    context_->playlist = {Row(L"a.mp3")};
    Refresh();
    float left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(bridge::get_node_bounds(List(), "PanelList", &left, &top, &right, &bottom));
    EXPECT_FLOAT_EQ(right, 790);
    EXPECT_GT(left, 0);
    EXPECT_LE(bottom, 600 - 84);
    float grid_left = 0, grid_right = 0;
    ASSERT_TRUE(bridge::get_node_bounds(List(), "PlayListOSD", &grid_left, &top, &grid_right, &bottom));
    EXPECT_GE(grid_left, left);
    EXPECT_LE(grid_right, right);
}

TEST_F(PlaylistPanelRefreshTest, NothingWithoutTheListScene) {
    Layer(OverlayLayerId::Playlist).scene.reset();
    // The panel keeps its own reference to the scene, so it is cleared along with the layer's.
    Layer(OverlayLayerId::Playlist).panel->scene = nullptr;
    // The first call returns at the scene check, the second before it touches the context; the
    // test passes if both return.
    RefreshPlaylistPanel(context_.get());
    RefreshPlaylistPanel(nullptr);
}

}  // namespace
