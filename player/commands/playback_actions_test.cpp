/*
 * Tests the playback actions at three levels: pure helpers from tables, snapshot naming against
 * real files in a temporary folder, and whole commands on the fixture's player. The command tests
 * set fields of the context directly, call the action and read back the context, the overlay scene
 * or the on-screen text. Overlay scenes are loaded from tiny forms written by the test, and the
 * media library is scripted through fake_vlc. Global replacements such as the save dialog are put
 * back by the test that made them.
 */
#include "player/commands/playback_actions.h"

#include "player/commands/menu_actions_test_fixture.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/temp_dir.h"
#include "test_support/test_window.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(VideoTransformName, EightRows) {
    struct Row {
        uint8_t rotate, horizontal, vertical;
        const char* name;
    } rows[] = {
        {0, 0, 0, nullptr},     {0, 0, 1, "vflip"},         {0, 1, 0, "hflip"},     {0, 1, 1, "180"},
        {1, 0, 0, "270"},       {1, 0, 1, "antitranspose"}, {1, 1, 0, "transpose"}, {1, 1, 1, "90"},
    };
    for (const Row& row : rows) {
        player_core::VideoTransform transform;
        transform.rotate_90 = row.rotate;
        transform.flip_horizontal = row.horizontal;
        transform.flip_vertical = row.vertical;
        const char* name = VideoTransformName(transform);
        // The row with no flags set expects a null name, so both sides are mapped to "none" before
        // the comparison.
        EXPECT_STREQ(name == nullptr ? "none" : name, row.name == nullptr ? "none" : row.name);
    }
}

TEST(SnapshotNames, NumberedBesideTheMedia) {
    test_support::TempDir folder;
    const std::filesystem::path film = folder.Write(L"film.mkv", "x");
    EXPECT_EQ(SnapshotPathForMedia(film), folder.path() / L"film_snapshot1.jpg");
    // Taking number 1 on disk must push the next suggestion to 2.
    folder.Write(L"film_snapshot1.jpg", "x");
    EXPECT_EQ(SnapshotPathForMedia(film), folder.path() / L"film_snapshot2.jpg");
    EXPECT_EQ(SnapshotPathForMedia(L"http://example.invalid/watch?v=1"), std::filesystem::path());
    EXPECT_EQ(SnapshotPathForMedia(folder.path()), std::filesystem::path()) << "a folder";

    EXPECT_EQ(SnapshotPathInFolder(film, {}), folder.path() / L"film_snapshot.jpg");
    // An address is not a file on disk, so the given folder is used, with the name taken from the
    // last part of the address.
    EXPECT_EQ(SnapshotPathInFolder(L"http://example.invalid/clip.mp4", L"C:\\shots"),
              std::filesystem::path(L"C:\\shots") / L"clip_snapshot.jpg");
    EXPECT_EQ(DefaultSnapshotName(L""), std::filesystem::path(L"DEVUrorov_snapshot.jpg"));
}

TEST(SnapshotNames, ExtensionFixUp) {
    // Covers a wrong extension, accepted ones in either case, and dots in folder names with both
    // kinds of slash.
    struct Row {
        const wchar_t* typed;
        const wchar_t* saved;
    } rows[] = {
        {L"C:\\s\\shot.png", L"C:\\s\\shot.jpg"},
        {L"C:\\s\\shot.JPEG", L"C:\\s\\shot.JPEG"},
        {L"C:\\s\\shot.jpg", L"C:\\s\\shot.jpg"},
        {L"C:\\my.folder\\shot", L"C:\\my.folder\\shot.jpg"},
        {L"C:/my.folder/shot", L"C:/my.folder/shot.jpg"},
        {L"shot", L"shot.jpg"},
    };
    for (const Row& row : rows) EXPECT_EQ(FixSnapshotExtension(row.typed), row.saved) << row.typed;
}

int g_dialogs = 0;
// Stands in for a user who cancels, and counts how often TakeSnapshot gets as far as asking.
bool CancelDialog(render_context*, const std::wstring&, std::wstring*) {
    ++g_dialogs;
    return false;
}

class PlaybackActionsTest : public menu_actions_test::PlayerFixture {};

TEST_F(PlaybackActionsTest, NoSnapshotWithoutAPicture) {
    test_support::TempDir folder;
    player_->current_path = folder.Write(L"film.mkv", "x");
    player_->settings.SnapShotDest = false;
    g_dialogs = 0;
    SetSnapshotSaveDialogForTesting(&CancelDialog);
    player_->audio_only = 1;
    player_->video_frame_available = 1;
    TakeSnapshot(player_.get());
    player_->audio_only = 0;
    player_->video_frame_available = 0;
    TakeSnapshot(player_.get());
    // Each of the two calls so far failed one condition: the first had a frame but was audio-only,
    // the second was video without a frame.
    EXPECT_EQ(g_dialogs, 0);
    player_->video_frame_available = 1;
    TakeSnapshot(player_.get());
    // Restored before the checks, so that later tests do not inherit the cancelling dialog.
    SetSnapshotSaveDialogForTesting(nullptr);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_EQ(Osd(), "") << "cancelled: nothing shown";

    // In automatic mode an address has no folder to save beside. The path comes back empty, and
    // the error text appears without any attempt to save.
    player_->settings.SnapShotDest = true;
    player_->current_path = L"http://example.invalid/live";
    TakeSnapshot(player_.get());
    EXPECT_EQ(Osd(), "Nie można ustalić katalogu dla zdjęcia");
}

TEST_F(PlaybackActionsTest, PanAndZoomOnlyInFullScreen) {
    // Set before the windowed calls, so that only the full-screen test can be what holds them
    // back.
    player_->client_height = 600;
    PanVideo(player_.get(), 10, 5);
    ZoomVideo(player_.get(), 20);
    EXPECT_EQ(player_->video_zoom_rect[0], 0);
    EXPECT_EQ(player_->video_zoom_rect[1], 0);
    player_->full_screen = 1;
    PanVideo(player_.get(), 10, 5);
    EXPECT_EQ(player_->video_zoom_rect[0], 10);
    EXPECT_EQ(player_->video_zoom_rect[3], 5);
    // The step of 20 takes the last entry from 5 to 5 - 20 = -15, while the second ends at 25.
    ZoomVideo(player_.get(), 20);
    EXPECT_EQ(player_->video_zoom_rect[1], 25);
    EXPECT_EQ(player_->video_zoom_rect[3], -15);
}

TEST_F(PlaybackActionsTest, OsdTimeModeZeroHidesThePanelAndItsLayer) {
    test_support::TempDir folder;
    // The form has no PanelOSDTimeColor, although SetOsdTimeMode hides a node of that name, so the
    // test also runs that call with the node absent.
    const std::wstring form = folder.Write(L"osd.fmx",
                                           "object PanelOSDTime: TPanel\n  Width = 100\n  Height = 40\n"
                                           "  object PanelOSDTimeSet: TPanel\n  end\nend\n");
    OverlayLayer& layer = player_->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdTime)];
    layer.scene.reset(player_windows::fmx_bridge::load_form_scene(form.c_str(), "PanelOSDTime", 100, 40));
    ASSERT_NE(layer.scene, nullptr);
    layer.panel = &player_->overlay_panels[OverlayPanelIndex(OverlayLayerId::OsdTime)];
    SetOsdTimeMode(player_.get(), 2);
    EXPECT_EQ(player_->osd_time_mode, 2);
    EXPECT_EQ(layer.visible, 1);
    // Set by hand so that the zero expected below must come from the second call.
    player_->osd_time_setup_open = 1;
    SetOsdTimeMode(player_.get(), 0);
    EXPECT_EQ(player_->osd_time_mode, 0);
    EXPECT_EQ(player_->osd_time_setup_open, 0);
    EXPECT_EQ(layer.visible, 0);
    EXPECT_EQ(layer.panel->visible, 0);
    EXPECT_EQ(layer.panel->dirty, 1);
    // Starts as true, so the final check can pass only if the scene really reports the node as
    // hidden.
    bool visible = true;
    ASSERT_TRUE(player_windows::fmx_bridge::get_node_visible(layer.scene.get(), "PanelOSDTimeSet", &visible));
    EXPECT_FALSE(visible);
    layer.scene.reset();
}

TEST_F(PlaybackActionsTest, NextRowStopsAtTheEndWithoutRepeat) {
    player_->playlist.resize(2);
    player_->playlist[0].path = L"C:\\m\\a.mkv";
    player_->playlist[1].path = L"C:\\m\\b.mkv";
    // The list has two rows, but none is playing and the caller asks for the row after a playing
    // one.
    EXPECT_FALSE(PlayNextPlaylistRow(player_.get(), true)) << "no row playing";
    player_->playlist_playing = 1;
    // The bottom menu scene is not loaded here, which counts as repeat being off.
    EXPECT_FALSE(PlayNextPlaylistRow(player_.get(), true)) << "last row, no repeat button";
}

// On the last row the next row wraps to the first only when "BtRepeat"
// shows both of its states (repeat the list); repeat-one does not wrap.
TEST_F(PlaybackActionsTest, NextRowWrapsOnlyWhenTheListRepeats) {
    // Rows are really opened in this test, so the fake library functions must be in place before
    // the loop; they are taken out again at the end.
    vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
    test_support::TempDir folder;
    const std::wstring form = folder.Write(L"bottom.fmx",
                                           "object PanelBottomMenu: TPanel\n  Width = 300\n  Height = 40\n"
                                           "  object BtRepeat: TSpeedButton\n  end\nend\n");
    OverlayLayer& bottom = player_->overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)];
    bottom.scene.reset(player_windows::fmx_bridge::load_form_scene(form.c_str(), "PanelBottomMenu", 300, 40));
    ASSERT_NE(bottom.scene, nullptr);
    player_->playlist.resize(2);
    player_->playlist[0].path = L"http://127.0.0.1/a.mp3";
    player_->playlist[1].path = L"http://127.0.0.1/b.mp3";

    struct Case {
        const char* what;
        int32_t playing;
        bool pressed, second;
        int32_t opened;  // -1: none
    } cases[] = {
        {"the middle of the list", 0, false, false, 1},
        {"last row, repeat off", 1, false, false, -1},
        {"last row, repeat one", 1, true, false, -1},
        {"last row, repeat the list", 1, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting state is set anew for each case, because a row opened by the case before
        // has moved it.
        player_->playlist_playing = c.playing;
        player_->playlist_current = c.playing;
        player_->current_path = player_->playlist[static_cast<size_t>(c.playing)].path;
        player_windows::fmx_bridge::set_button_pressed(bottom.scene.get(), "BtRepeat", c.pressed, c.second);
        // When no row should open, the path must still be that of the row that was playing.
        const std::wstring expected = player_->playlist[static_cast<size_t>(c.opened >= 0 ? c.opened : c.playing)].path;
        fake_vlc::script().uri_fixup = vlc_lib::WideToUtf8(expected);
        EXPECT_EQ(PlayNextPlaylistRow(player_.get(), true), c.opened >= 0);
        EXPECT_EQ(player_->playlist_playing, c.opened >= 0 ? c.opened : c.playing);
        EXPECT_EQ(player_->current_path, expected);
    }
    bottom.scene.reset();
    vlc_lib::SetCoreFunctions(nullptr);
}

// KillTimer succeeds only if the timer exists, so it serves as the probe for whether the callback
// armed timer 1006. It also removes the timer, which gives the next step a clean start.
TEST_F(PlaybackActionsTest, SeekCallbackArmsTheRemotePush) {
    SeekCallback(player_.get())(1000);  // no window yet: nothing to arm
    const HWND window = test_support::CreateTestWindow(L"DevurorovSeekCallbackTest", 64, 64);
    ASSERT_NE(window, nullptr);
    player_->main_hwnd = window;
    // Confirms that the earlier call, made without a window, left no timer on this one.
    EXPECT_FALSE(KillTimer(window, 1006));
    SeekCallback(player_.get())(-1);
    EXPECT_TRUE(KillTimer(window, 1006)) << "re-armed for an unknown time too";
    // The fake clock counts in microseconds: 10 seconds into a 60 second file, matching the base
    // of 10000 ms passed below.
    fake_vlc::script().time_us = 10000000;
    fake_vlc::script().length_us = 60000000;
    EXPECT_GE(SeekRelativeMs(player_.get(), 5000, 10000), 0);
    EXPECT_TRUE(KillTimer(window, 1006));
    // Cleared before the window is destroyed, so the player does not keep a dead handle.
    player_->main_hwnd = nullptr;
    DestroyWindow(window);
}

// No setup form is loaded by the test, so the value has to come from SkipBackTime.
TEST_F(PlaybackActionsTest, SkipSecondsFallBackToTheSetting) {
    player_->settings.SkipBackTime = 7;
    EXPECT_DOUBLE_EQ(GetSkipSeconds(player_.get()), 7.0);
}

}  // namespace
