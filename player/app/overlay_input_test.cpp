// The overlay's pointer input, side panels, commands, seek-bar hint and OSD
// panel handling on one small form whose panels overlap, over the fake
// libVLC, with a hidden window as the main window.
#include "player/app/overlay_input.h"

#include "player/app/media_events.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_clock.h"
#include "player/app/window_messages.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/preview_worker.h"
#include "player/playback/vlc_lib.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/temp_dir.h"
#include "test_support/test_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using player::platform::ExclusiveSrwLock;
using player_windows::SetShellClockForTesting;

namespace {

namespace bridge = player_windows::fmx_bridge;

// Several tests rely on how these panels overlap. btNext spans x 200 to 240 and BtStep 220 to 260
// in the same row, so 220 to 240 belongs to both. PanelOSDTime starts at (1000, 60), inside
// PanelList, which covers 860 to 1270 by 48 to 628. SliderPos is 1000 px wide with Max = 1, so a
// quarter of its width is the value 0.25. Moving or resizing a panel here can change which layer a
// test's fixed point hits.
const char kForm[] = R"(object FormMain: TForm
  ClientHeight = 720
  ClientWidth = 1280
  object PanelTopMenu: TRectangle
    Size.Width = 1280
    Size.Height = 40
    object btAlwaysOnTop: TSpeedButton
      Position.X = 10
      Size.Width = 30
      Size.Height = 30
    end
  end
  object PanelBottomMenu: TRectangle
    Position.Y = 660
    Size.Width = 1280
    Size.Height = 60
    object SliderPos: TTrackBar
      Position.X = 100
      Position.Y = 4
      Size.Width = 1000
      Size.Height = 20
      Max = 1
      Frequency = 0
    end
    object btNext: TSpeedButton
      Position.X = 200
      Position.Y = 28
      Size.Width = 40
      Size.Height = 28
    end
    object BtStep: TSpeedButton
      Position.X = 220
      Position.Y = 28
      Size.Width = 40
      Size.Height = 28
    end
    object BtVolume: TSpeedButton
      Position.X = 400
      Position.Y = 28
      Size.Width = 30
      Size.Height = 28
    end
  end
  object SliderPosHint: TCalloutRectangle
    Size.Width = 200
    Size.Height = 150
    object ImagePreview: TImage
      Align = Client
    end
    object SliderPosHintTime: TLabel
      Align = Bottom
      Size.Width = 200
      Size.Height = 26
      Text = '00:00:00'
    end
  end
  object PanelColorControl: TRectangle
    Position.X = 20
    Position.Y = 100
    Size.Width = 200
    Size.Height = 150
    object SliderBright: TTrackBar
      Size.Width = 180
      Size.Height = 20
      Min = -8
      Max = 8
    end
  end
  object PanelSliderVolume: TRectangle
    Position.X = 1200
    Position.Y = 400
    Size.Width = 40
    Size.Height = 200
    object SliderVolume: TTrackBar
      Max = 200
      Size.Width = 30
      Size.Height = 180
    end
  end
  object PanelList: TRectangle
    Anchors = [akTop, akRight]
    Position.X = 860
    Position.Y = 48
    Size.Width = 410
    Size.Height = 580
  end
  object PanelOSDText: TRectangle
    Position.X = 100
    Position.Y = 300
    Size.Width = 200
    Size.Height = 40
    object OSDText: TText
      Size.Width = 100
      Size.Height = 20
      Text = 'Hello'
      TextSettings.Font.Size = 20
    end
    object PanelOSDTextSet: TRectangle
      Align = Right
      Size.Width = 29
      Size.Height = 40
      object BtnSetupText: TSpeedButton
        Size.Width = 20
        Size.Height = 20
      end
      object BtnColorText: TSpeedButton
        Position.Y = 20
        Size.Width = 20
        Size.Height = 20
      end
    end
  end
  object PanelOSDTime: TRectangle
    Position.X = 1000
    Position.Y = 60
    Size.Width = 200
    Size.Height = 50
    object OSDTime: TText
      Size.Width = 100
      Size.Height = 20
      Text = '12:00:00'
      TextSettings.Font.Size = 20
    end
    object PanelOSDTimeSet: TRectangle
      Align = Right
      Size.Width = 29
      Size.Height = 50
    end
    object PanelOSDTimeColor: TRectangle
      Size.Width = 100
      Size.Height = 100
      object PanelOSDTimeColorPanel: TColorPanel
        Size.Width = 80
        Size.Height = 80
      end
    end
  end
  object PanelOSDTextColor: TCalloutRectangle
    Size.Width = 100
    Size.Height = 100
    object PanelOSDTextColorPanel: TColorPanel
      Size.Width = 80
      Size.Height = 80
    end
  end
end
)";

// A preview platform whose worker thread ends at once: requests are taken
// and never answered.
class IdlePreviewPlatform final : public player_core::PreviewPlatform {
public:
    // This false is what ends the worker's thread. With no thread running, a test can look at the
    // request bookkeeping on the UI side without a frame arriving in between.
    bool InitializeThread() override { return false; }
    void UninitializeThread() override {}
    uint64_t NowMs() override { return 0; }
    bool ToUtf8Path(const std::wstring&, std::string*) override { return false; }
    bool EnsureDevice() override { return false; }
    void AttachPlayer(libvlc_media_player_t*, std::function<void()>) override {}
    void DetachPlayer() override {}
    bool UseHardwareDecoding() override { return false; }
    void CancelFrameRequest() override {}
    void ResetForMedia() override {}
    void BeginFrameRequest() override {}
    void RejectFrame() override {}
    bool AcceptFrame() override { return false; }
    void ConfigureMedia(libvlc_media_t*) override {}
    void SetFrameSize(uint32_t, uint32_t) override {}
    player_core::PreviewPoll PollFrame() override { return {}; }
    bool GetSharedFrame(void**, int32_t*, int32_t*) override { return false; }
};

// The time that TestClock reports, in milliseconds. It stands still until a test assigns it, so
// the 50 ms spacing of preview requests can be checked exactly and without sleeping.
uint64_t g_now = 1000;
uint64_t TestClock() { return g_now; }

// Each test gets its own hidden 1280 x 720 window, its own render_context and freshly loaded
// layers. Handlers that take overlay_lock themselves are called without it. Functions whose caller
// must hold it run inside a block with an ExclusiveSrwLock, and the block has to end before the
// next handler call, because an SRW lock cannot be taken twice by the same thread.
class OverlayInput : public fake_vlc::PlayerTest {
protected:
    // The window, the client size and the form file come first, since every Load call needs the
    // context and the path of the written form. The two menus start visible and the other panels
    // hidden, so in the middle of the client nothing covers the video until a test shows
    // something.
    void SetUp() override {
        PlayerTest::SetUp();
        window_ = test_support::CreateTestWindow(L"OverlayInputTest", 1280, 720);
        ASSERT_NE(window_, nullptr);
        context_ = std::make_unique<render_context>();
        context_->main_hwnd = window_;
        context_->client_width = 1280;
        context_->client_height = 720;
        form_ = temp_.Write(L"UnitMain.fmx", kForm);
        Load(OverlayLayerId::TopMenu, "PanelTopMenu", true);
        Load(OverlayLayerId::BottomMenu, "PanelBottomMenu", true);
        Load(OverlayLayerId::PositionHint, "SliderPosHint");
        Load(OverlayLayerId::ColorControl, "PanelColorControl");
        Load(OverlayLayerId::VolumeSlider, "PanelSliderVolume");
        Load(OverlayLayerId::Playlist, "PanelList");
        Load(OverlayLayerId::OsdText, "PanelOSDText");
        Load(OverlayLayerId::OsdTime, "PanelOSDTime");
        Load(OverlayLayerId::OsdTextColor, "PanelOSDTextColor");
        // Load passes nothing about resizing, so the flag is set by hand for the test that drags
        // the playlist's grip.
        Layer(OverlayLayerId::Playlist).resize_enabled[0] = 1;
        // The menus stay where the form put them.
        for (auto& slide : context_->panel_slides) slide.shown = 1;
        // g_now is a global that the request test moves on to 1250; setting it back keeps the
        // tests independent of their order.
        g_now = 1000;
        SetShellClockForTesting(&TestClock);
    }
    // The worker goes first, while the instance it was created with and the context still exist;
    // then the context, then the window that main_hwnd names, then the base fixture. GoogleTest
    // calls TearDown even after a failed assertion in SetUp, so context_ can still be null here,
    // which is why it is tested.
    void TearDown() override {
        // The clock and the save dialog are hooks outside the fixture. Without putting them back,
        // the next test in the process would run with this test's replacements.
        SetShellClockForTesting(nullptr);
        SetPlaylistSaveDialogForTesting(nullptr);
        if (context_ && context_->preview_worker != nullptr) player_core::PreviewWorker::Destroy(context_->preview_worker);
        if (context_) context_->preview_worker = nullptr;
        context_.reset();
        DestroyWindow(window_);
        PlayerTest::TearDown();
    }
    // The layers lie in an array indexed by the enum's value. The reference stays usable until
    // TearDown resets the context.
    OverlayLayer& Layer(OverlayLayerId id) { return context_->overlay_layers[static_cast<size_t>(id)]; }
    ui::fmx::Scene* Scene(OverlayLayerId id) { return Layer(id).scene.get(); }
    // Reads the panel's own flag, not the scene's. A node inside the panel has a separate
    // visibility, which NodeVisible reads.
    bool Shown(OverlayLayerId id) { return Layer(id).panel->visible != 0; }
    // ASSERT_NE leaves only this helper, so SetUp carries on with the remaining panels. The fatal
    // failure is recorded all the same, and GoogleTest then skips the test body. The root name in
    // the message tells which panel failed to load.
    void Load(OverlayLayerId id, const char* root, bool visible = false) {
        LoadOverlayPanel(context_.get(), id, form_.c_str(), root, Layer(id).panel, visible, nullptr, nullptr, 1.0f);
        ASSERT_NE(Scene(id), nullptr) << root;
    }
    // ShowSidePanel expects overlay_lock to be held, so it is taken here for the length of the
    // call. A test that already holds the lock must not use this helper, as it would block itself.
    void Show(SidePanel panel, bool visible = true) {
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        ShowSidePanel(context_.get(), panel, visible);
    }
    // Fills out with left, top, right and bottom in client pixels, so a width is out[2] - out[0].
    // On false the array may hold nothing useful, which is why callers assert the result before
    // using the numbers.
    bool Bounds(OverlayLayerId id, const char* name, float out[4]) {
        return bridge::get_node_bounds(Scene(id), name, &out[0], &out[1], &out[2], &out[3]);
    }
    // False both for a hidden node and for a failed lookup, so an expectation of false does not
    // prove that the node exists.
    bool NodeVisible(OverlayLayerId id, const char* name) {
        bool visible = false;
        return bridge::get_node_visible(Scene(id), name, &visible) && visible;
    }
    // True means that the overlay used the press, false that it is left to the video. Tests follow
    // it with HandleOverlayButtonUp so that no capture or drag reaches into the next press.
    bool Press(int x, int y) { return HandleOverlayButtonDown(context_.get(), x, y); }
    void Click(int x, int y) {
        Press(x, y);
        HandleOverlayButtonUp(context_.get(), x, y);
    }
    // A local file of one minute with a player.
    void OpenLocalMinute() {
        context_->media_player = player_;
        // The fake's length is in microseconds: 60'000'000 is 60 s, so a fraction of 0.25 on the
        // seek bar means 15'000 ms.
        fake_vlc::script().length_us = 60'000'000;
        context_->current_path = temp_.Write(L"clip.mkv", "x");
    }
    // The context holds the worker as a plain pointer, and TearDown destroys it. The worker shares
    // ownership of the platform object, so nothing here has to keep that alive.
    void StartIdleWorker() {
        context_->preview_worker = player_core::PreviewWorker::Create(instance_, nullptr, nullptr,
                                                                      std::make_shared<IdlePreviewPlatform>());
        ASSERT_NE(context_->preview_worker, nullptr);
    }

    test_support::TempDir temp_;
    std::wstring form_;
    HWND window_ = nullptr;
    std::unique_ptr<render_context> context_;
};

// A press that closes a panel is used up by doing so: it returns true although it landed on the
// video. The same point pressed again returns false, because nothing is left to close.
TEST_F(OverlayInput, PressesCloseOpenPanelsFirstAndReachTheVideoAfterwards) {
    // On the video with the colour panel open: only the panel closes.
    Show(SidePanel::ColorControl);
    ASSERT_TRUE(Shown(OverlayLayerId::ColorControl));
    // (640, 400) lies outside the colour panel, which covers 20 to 220 by 100 to 250, and outside
    // both menus.
    EXPECT_TRUE(Press(640, 400));
    HandleOverlayButtonUp(context_.get(), 640, 400);
    EXPECT_FALSE(Shown(OverlayLayerId::ColorControl));
    EXPECT_EQ(context_->open_side_panel, SidePanel::None);
    EXPECT_FALSE(Press(640, 400)) << "the next press reaches the video";
    HandleOverlayButtonUp(context_.get(), 640, 400);

    // Inside the shown playlist, where no control lies, it stays.
    Show(SidePanel::Playlist);
    // (1000, 500) is inside the list panel but on none of its controls. The press still counts as
    // used, so it does not fall through to the video behind the panel.
    EXPECT_TRUE(Press(1000, 500));
    HandleOverlayButtonUp(context_.get(), 1000, 500);
    EXPECT_TRUE(Shown(OverlayLayerId::Playlist));
    // Outside it, it closes.
    EXPECT_TRUE(Press(300, 500));
    HandleOverlayButtonUp(context_.get(), 300, 500);
    EXPECT_FALSE(Shown(OverlayLayerId::Playlist));
}

// The clock's panel lies within the playlist's area, so the same point is pressed twice: first
// with the playlist shown over it, then with the playlist hidden. That leaves the playlist as the
// only reason for the different outcome.
TEST_F(OverlayInput, TheClockOpensItsStripAndDragsButNotBehindThePlaylist) {
    {
        // The lock covers just the setup. The block must end before Press, because the mouse
        // handlers take overlay_lock on their own.
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        // With the mode on, the clock is shown in its own right and not just for its settings
        // strip, so closing the strip at the end must leave it visible.
        context_->osd_time_mode = 1;
        ShowOsdTimePanel(context_.get(), false, 1.0f);
    }
    float clock[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::OsdTime, "PanelOSDTime", clock));

    // Over the shown playlist the clock takes no input.
    Show(SidePanel::Playlist);
    const int x = static_cast<int>(clock[0]) + 5;
    const int y = static_cast<int>(clock[1]) + 5;
    // The press returns true because the playlist takes it; the closed strip checked below shows
    // that the clock did not.
    EXPECT_TRUE(Press(x, y));
    HandleOverlayButtonUp(context_.get(), x, y);
    EXPECT_EQ(context_->osd_time_setup_open, 0);
    {
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        // The layer's own hit test has to refuse the point as well, not just the press handler,
        // since other callers ask it directly.
        EXPECT_FALSE(HitTestOverlayLayer(context_.get(), OverlayLayerId::OsdTime, static_cast<float>(x),
                                         static_cast<float>(y)));
    }
    Show(SidePanel::Playlist, false);

    // On the clock: the strip opens and the drag starts.
    EXPECT_TRUE(Press(x, y));

    EXPECT_EQ(context_->osd_time_setup_open, 1);
    EXPECT_EQ(context_->osd_time_dragging, 1);
    // The grab offset is the press position minus the panel's left edge. The press was 5 px
    // inside, so 5 is kept and the panel does not jump under the pointer when the drag moves it.
    EXPECT_EQ(context_->osd_time_grab_x, 5);
    HandleOverlayButtonUp(context_.get(), x, y);
    EXPECT_EQ(context_->osd_time_dragging, 0);
    EXPECT_TRUE(NodeVisible(OverlayLayerId::OsdTime, "PanelOSDTimeSet"));

    // On its strip: still open, no drag.
    float strip[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::OsdTime, "PanelOSDTimeSet", strip));
    // The strip is part of the clock's panel, so this press hits the same layer as before. It must
    // leave the strip open without starting a drag, or using a control on the strip would move the
    // clock.
    Press(static_cast<int>(strip[0] + 2), static_cast<int>(strip[1] + 2));
    EXPECT_EQ(context_->osd_time_setup_open, 1);
    EXPECT_EQ(context_->osd_time_dragging, 0);
    HandleOverlayButtonUp(context_.get(), static_cast<int>(strip[0] + 2), static_cast<int>(strip[1] + 2));

    // A press elsewhere closes the strip; the clock stays while its mode is on.
    EXPECT_TRUE(Press(640, 400));
    EXPECT_EQ(context_->osd_time_setup_open, 0);
    EXPECT_TRUE(Shown(OverlayLayerId::OsdTime));
}

// btNext spans 200 to 240 and BtStep 220 to 260. At next[2] - 2 = 238 both buttons lie under the
// pointer and the click becomes btNext; at 250 only BtStep does and the name stays.
TEST_F(OverlayInput, AStepClickInsideNextBecomesNext) {
    float next[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::BottomMenu, "btNext", next));
    ui::fmx::InputEvent step;
    step.kind = ui::fmx::InputEvent::Click;
    step.name = "BtStep";
    EXPECT_EQ(RemapOverlappedStep(context_.get(), step, next[2] - 2, next[1] + 2).name, "btNext");
    EXPECT_EQ(RemapOverlappedStep(context_.get(), step, next[2] + 10, next[1] + 2).name, "BtStep");
    // The bottom menu slid down by 30 px: its controls are hit 30 px lower.
    context_->panel_slides[1].offset = 30;
    EXPECT_EQ(RemapOverlappedStep(context_.get(), step, next[2] - 2, next[1] + 32).name, "btNext");
    EXPECT_EQ(RemapOverlappedStep(context_.get(), step, next[2] - 2, next[1] + 2).name, "BtStep");
    // The point is the one that was remapped above, so the kind alone makes the difference: an
    // event that is not a click keeps its name.
    step.kind = ui::fmx::InputEvent::ValueChanged;
    EXPECT_EQ(RemapOverlappedStep(context_.get(), step, next[2] - 2, next[1] + 32).name, "BtStep");
}

// One side panel is open at a time, and open_side_panel has to agree with the visible flags: it
// names the newly shown panel after a switch and falls back to None when that panel is toggled
// off.
TEST_F(OverlayInput, TogglingOneSidePanelHidesTheOtherAndAResizedPlaylistIsLaidOutAgain) {
    Show(SidePanel::ColorControl);
    ToggleSidePanel(context_.get(), SidePanel::VolumeSlider);
    EXPECT_FALSE(Shown(OverlayLayerId::ColorControl));
    EXPECT_TRUE(Shown(OverlayLayerId::VolumeSlider));
    EXPECT_EQ(context_->open_side_panel, SidePanel::VolumeSlider);
    ToggleSidePanel(context_.get(), SidePanel::VolumeSlider);
    EXPECT_FALSE(Shown(OverlayLayerId::VolumeSlider));
    EXPECT_EQ(context_->open_side_panel, SidePanel::None);

    // The playlist displaced by the volume panel, reopened after a resize.
    Show(SidePanel::Playlist);
    Show(SidePanel::VolumeSlider);
    EXPECT_FALSE(Shown(OverlayLayerId::Playlist));
    // The ratio changes while the playlist is hidden, displaced by the volume panel and not closed
    // by its own button. Showing it again has to apply the setting: 0.25 of the 1280 px client is
    // 320 px.
    context_->settings.PanelWidthRatio = 0.25;
    Show(SidePanel::Playlist);
    float list[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::Playlist, "PanelList", list));
    EXPECT_NEAR(list[2] - list[0], 320.0f, 1.0f) << "laid out at the new ratio";
}

// The panel is anchored to the right, so its grips are on the left side: dragging left widens it
// and the right edge must not move.
TEST_F(OverlayInput, TheGripResizesFromTheCornerInBothWaysAndFromTheEdgeInWidth) {
    Show(SidePanel::Playlist);
    float list[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::Playlist, "PanelList", list));
    {
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        // Near the bottom left corner both grips would fit, and the corner (2) wins over the edge
        // (1). 40 px further in there is no grip (0).
        EXPECT_EQ(PlaylistGripAt(context_.get(), list[0] + 2, list[3] - 2), 2);
        EXPECT_EQ(PlaylistGripAt(context_.get(), list[0] + 2, list[1] + 50), 1);
        EXPECT_EQ(PlaylistGripAt(context_.get(), list[0] + 40, list[1] + 50), 0);
    }
    // The edge: only the width.
    const int ex = static_cast<int>(list[0] + 2);
    const int ey = static_cast<int>(list[1] + 50);
    EXPECT_TRUE(Press(ex, ey));
    // The pointer also moves 40 px down, but the edge grip ignores that. A list 410 px wide would
    // become 510 px with its height unchanged, and the release would store 510 / 1280 = 0.398 as
    // the width ratio.
    HandleOverlayMouseMove(context_.get(), ex - 100, ey + 40, MK_LBUTTON);
    HandleOverlayButtonUp(context_.get(), ex - 100, ey + 40);
    float after[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::Playlist, "PanelList", after));
    EXPECT_NEAR(after[2] - after[0], list[2] - list[0] + 100, 1.0f);
    EXPECT_NEAR(after[3] - after[1], list[3] - list[1], 1.0f);
    EXPECT_NEAR(after[2], list[2], 1.0f) << "the right edge stays";
    EXPECT_NEAR(context_->settings.PanelWidthRatio, (after[2] - after[0]) / 1280.0, 1e-4);

    // The corner: width and height.
    const int cx = static_cast<int>(after[0] + 2);
    const int cy = static_cast<int>(after[3] - 2);
    EXPECT_TRUE(Press(cx, cy));
    // Right by 50 and up by 60 makes the panel 50 px narrower and 60 px shorter, since the left
    // and bottom edges follow the pointer. The height ratio is taken from the client's 720 px.
    HandleOverlayMouseMove(context_.get(), cx + 50, cy - 60, MK_LBUTTON);
    HandleOverlayButtonUp(context_.get(), cx + 50, cy - 60);
    float corner[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::Playlist, "PanelList", corner));
    EXPECT_NEAR(corner[2] - corner[0], after[2] - after[0] - 50, 1.0f);
    EXPECT_NEAR(corner[3] - corner[1], after[3] - after[1] - 60, 1.0f);
    EXPECT_NEAR(context_->settings.PanelHeightRatio, (corner[3] - corner[1]) / 720.0, 1e-4);
    EXPECT_EQ(Layer(OverlayLayerId::Playlist).resizing, 0);
}

// The function takes screen pixels, so each client point is converted first. Every blocking state
// is reset before the next one is set, so that each refusal has a single cause.
TEST_F(OverlayInput, TheBareVideoIsWhereNoLayerTakesThePoint) {
    // The fixture's window is hidden, and this test needs it on screen. SW_SHOWNOACTIVATE shows it
    // without taking the focus from whatever is running.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    POINT video{640, 400};
    ClientToScreen(window_, &video);
    POINT menu{640, 700};
    ClientToScreen(window_, &menu);
    EXPECT_TRUE(IsBareVideoPoint(context_.get(), video));
    EXPECT_FALSE(IsBareVideoPoint(context_.get(), menu));
    POINT outside{-5, 10};
    ClientToScreen(window_, &outside);
    EXPECT_FALSE(IsBareVideoPoint(context_.get(), outside));
    context_->osd_text_dragging = 1;
    EXPECT_FALSE(IsBareVideoPoint(context_.get(), video));
    context_->osd_text_dragging = 0;
    context_->interactive_sizing = 1;
    EXPECT_FALSE(IsBareVideoPoint(context_.get(), video));
    context_->interactive_sizing = 0;
    // The converted point is kept from before and was accepted earlier, so the refusal now comes
    // from the minimized window.
    ShowWindow(window_, SW_MINIMIZE);
    EXPECT_FALSE(IsBareVideoPoint(context_.get(), video));
}

// The value 0.2 of one minute is 12'000 ms, 2 s from the previewed frame at 10'000 ms, so the seek
// goes to the frame the user sees. 0.3 is 18'000 ms, 8 s away, and is used as it is. Where exactly
// the limit between the two lies is not tested here.
TEST_F(OverlayInput, ASeekClickNearThePreviewLandsOnItsFrameAndFartherOnTheFraction) {
    OpenLocalMinute();
    context_->seek_preview_state.shown = 1;
    context_->seek_preview_state.frame_width = 230;
    context_->seek_preview_state.frame_height = 129;
    context_->seek_preview_state.frame_time_ms = 10'000;
    ui::fmx::InputEvent seek;
    seek.kind = ui::fmx::InputEvent::SeekChanged;
    seek.value = 0.2;
    // The fake records every call. Clearing first makes entry 0 the first call of this click; at()
    // throws if there was none, which fails the test.
    fake_vlc::ClearCalls();
    HandleOverlayClick(context_.get(), seek);
    // The player is given microseconds, so the frame time of 10'000 ms appears as 10000000.
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_time(").at(0),
              "libvlc_media_player_set_time(p1, 10000000, precise)");
    seek.value = 0.3;
    fake_vlc::ClearCalls();
    HandleOverlayClick(context_.get(), seek);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_time(").at(0),
              "libvlc_media_player_set_time(p1, 18000000, precise)");
    // The remote-state push follows in 200 ms.
    MSG message{};
    // The deadline uses the system's tick count and not g_now, because a window timer runs in real
    // time and the test clock stands still. Three seconds leaves ample room for a 200 ms timer on
    // a busy machine.
    const uint64_t until = GetTickCount64() + 3000;
    bool fired = false;
    while (!fired && GetTickCount64() < until) {
        // The filter removes nothing but timer messages of this window. One with another id is
        // dropped and the loop goes on; the message is not dispatched, so the timer's handler does
        // not run.
        if (PeekMessageW(&message, window_, WM_TIMER, WM_TIMER, PM_REMOVE))
            fired = message.wParam == TIMER_REMOTE_STATE;
        else
            Sleep(10);
    }
    EXPECT_TRUE(fired);
}

// Both halves send the same value, 40. What differs is the stored volume before it: from 0 the
// change counts as turning the sound on and unmutes once, from 80 the level is still sent to the
// player but the mute stays.
TEST_F(OverlayInput, RaisingTheVolumeFromZeroUnmutesAndLoweringKeepsTheMute) {
    context_->media_player = player_;
    fake_vlc::script().mute = 1;
    ui::fmx::InputEvent volume;
    volume.kind = ui::fmx::InputEvent::ValueChanged;
    volume.name = "SliderVolume";
    volume.value = 40;
    context_->settings.Volume = 0;
    fake_vlc::ClearCalls();
    HandleOverlayClick(context_.get(), volume);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_audio_set_mute(").size(), 1u);
    EXPECT_EQ(context_->settings.Volume, 40);
    context_->settings.Volume = 80;
    fake_vlc::ClearCalls();
    HandleOverlayClick(context_.get(), volume);
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_audio_set_mute(").empty());
    EXPECT_FALSE(fake_vlc::CallsStartingWith("libvlc_audio_set_volume(").empty());
}

// The check reads the real window's extended style, so it also covers the call that changes the
// window, not just a flag in the context. The second click must undo the first.
TEST_F(OverlayInput, AlwaysOnTopMakesTheWindowTopmost) {
    ui::fmx::InputEvent click;
    click.kind = ui::fmx::InputEvent::Click;
    click.name = "btAlwaysOnTop";
    HandleOverlayClick(context_.get(), click);
    EXPECT_NE(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    HandleOverlayClick(context_.get(), click);
    EXPECT_EQ(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// Input and counter of the fake dialog. They are globals because PlaylistSaveDialog is a plain
// function pointer, which leaves no room for captured state.
std::wstring g_saved_choice;
int g_dialogs = 0;
// Plays the user: an empty g_saved_choice acts as the cancelled dialog, anything else is handed
// back as the chosen path. The counter goes up in both cases, so a cancelled dialog can be told
// from one that was not opened.
bool FakeSaveDialog(render_context*, std::wstring* chosen) {
    ++g_dialogs;
    if (g_saved_choice.empty()) return false;
    *chosen = g_saved_choice;
    return true;
}

// Three clicks in turn: without rows the dialog does not open, with a row it opens and is
// cancelled, and with a row and a path a file is written.
TEST_F(OverlayInput, SavingThePlaylistAsAsksOnlyWithRowsAndWritesAPlsFile) {
    SetPlaylistSaveDialogForTesting(&FakeSaveDialog);
    g_dialogs = 0;
    ui::fmx::InputEvent click;
    click.kind = ui::fmx::InputEvent::Click;
    click.name = "PlaylistSave";
    HandleOverlayClick(context_.get(), click);
    EXPECT_EQ(g_dialogs, 0) << "an empty playlist opens no dialog";
    player_core::PlaylistRow row;
    row.path = L"C:\\a.mkv";
    row.title = L"a";
    context_->playlist.push_back(row);
    g_saved_choice.clear();
    HandleOverlayClick(context_.get(), click);
    EXPECT_EQ(g_dialogs, 1);
    // The chosen name already has another extension. It is kept and the new one appended, giving
    // list.m3u.pls; the last check makes sure that no file appears under the bare choice.
    g_saved_choice = temp_.path().wstring() + L"\\list.m3u";
    HandleOverlayClick(context_.get(), click);
    EXPECT_NE(GetFileAttributesW((g_saved_choice + L".pls").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(g_saved_choice.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OverlayInput, TheTextColourPickerStaysInsideTheClient) {
    {
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        SetOsdTextSetupOpen(context_.get(), true);
        // The text panel is pushed into the bottom right corner, where a 100 x 100 picker placed
        // next to it would not fit. Held inside the 1280 x 720 client, the picker has to end at
        // 1280 and 720.
        bridge::set_node_pixel_position(Scene(OverlayLayerId::OsdText), "PanelOSDText", 1130, 640);
        LayoutOverlayLayer(context_.get(), OverlayLayerId::OsdText);
    }
    ui::fmx::InputEvent click;
    click.kind = ui::fmx::InputEvent::Click;
    click.name = "BtnColorText";
    HandleOverlayClick(context_.get(), click);
    ASSERT_TRUE(Shown(OverlayLayerId::OsdTextColor));
    float picker[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::OsdTextColor, "PanelOSDTextColor", picker));
    EXPECT_NEAR(picker[2], 1280.0f, 1.0f) << "clamped at the right edge";
    EXPECT_NEAR(picker[3], 720.0f, 1.0f) << "clamped at the bottom edge";
    HandleOverlayClick(context_.get(), click);
    EXPECT_FALSE(Shown(OverlayLayerId::OsdTextColor)) << "the second click hides it";
}

// The middle of the bar's height is used, and a quarter of its width: 0.25 of 60'000 ms is 15'000
// ms, shown as 00:00:15.
TEST_F(OverlayInput, TheHintFollowsTheBarOfALocalFileOnly) {
    OpenLocalMinute();
    float bar[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::BottomMenu, "SliderPos", bar));
    const float y = (bar[1] + bar[3]) / 2;
    UpdateSeekHint(context_.get(), false, bar[0] + (bar[2] - bar[0]) / 4, y);
    EXPECT_EQ(context_->seek_preview_state.shown.load(), 1);
    EXPECT_TRUE(Shown(OverlayLayerId::PositionHint));
    EXPECT_EQ(context_->seek_preview_state.hover_time_ms, 15'000);
    std::wstring text;
    ASSERT_TRUE(bridge::get_node_text(Scene(OverlayLayerId::PositionHint), "SliderPosHintTime", &text));
    EXPECT_EQ(text, L"00:00:15");
    // Dragging keeps it off the bar; a plain move off the bar hides it.
    UpdateSeekHint(context_.get(), true, bar[0] + 10, y - 200);
    EXPECT_EQ(context_->seek_preview_state.shown.load(), 1);
    UpdateSeekHint(context_.get(), false, bar[0] + 10, y - 200);
    EXPECT_EQ(context_->seek_preview_state.shown.load(), 0);
    EXPECT_FALSE(Shown(OverlayLayerId::PositionHint));
    // The volume panel open: no hint.
    Show(SidePanel::VolumeSlider);
    UpdateSeekHint(context_.get(), false, bar[0] + 10, y);
    EXPECT_EQ(context_->seek_preview_state.shown.load(), 0);
    Show(SidePanel::VolumeSlider, false);
    // A URL: no hint (asked again for the new media).
    context_->current_path = L"http://127.0.0.1/stream";
    // The earlier calls already asked about the local file. Raising the generation marks the media
    // as a different one, so that the answer for the old file is not used again.
    ++context_->media_generation;
    UpdateSeekHint(context_.get(), false, bar[0] + 10, y);
    EXPECT_EQ(context_->seek_preview_state.shown.load(), 0);
}

// The clock moves 10 ms per step, so every fifth step is due. At step 7 the time is 1070: the last
// request went out at 1050, and the new position waits as pending. At step 20 the time is 1200 and
// the request is sent at once.
TEST_F(OverlayInput, ASweepSendsOneRequestPer50MsAndTheLastPositionAfterwards) {
    OpenLocalMinute();
    StartIdleWorker();
    player_core::SeekPreviewState& state = context_->seek_preview_state;
    for (int step = 0; step <= 20; ++step) {
        g_now = 1000 + static_cast<uint64_t>(step) * 10;
        RequestSeekPreview(context_.get(), 1000 * step);
        const bool sent = step % 5 == 0;
        EXPECT_EQ(state.last_request_tick, 1000 + static_cast<uint64_t>(step / 5) * 50) << step;
        EXPECT_EQ(state.request_pending, sent ? 0 : 1) << step;
    }
    // The clock still stands at 1200, the moment of the last request, so this position can only be
    // stored. It is the one the user stopped at and would be lost without the tick.
    RequestSeekPreview(context_.get(), 20'500);
    EXPECT_EQ(state.request_pending, 1);
    EXPECT_EQ(state.pending_time_ms, 20'500);
    // The 50 ms tick sends the last hovered time once the sweep stopped.
    state.shown = 1;
    state.armed = 1;
    // Exactly 50 ms after the request at 1200, so the full interval counts as elapsed and the
    // pending position goes out. shown and armed are set by hand, as no pointer move has shown the
    // hint in this test.
    g_now = 1250;
    RunSeekPreviewTick(context_.get());
    EXPECT_EQ(state.request_pending, 0);
    EXPECT_EQ(state.last_request_tick, 1250u);
    EXPECT_EQ(state.hover_time_ms, 20'500);
    // After a reset the first request is never held back.
    ResetSeekPreview(context_.get());
    // The clock has not moved since the request at 1250. Without the reset this one would be held
    // back as pending, so the immediate request shows that the reset also clears the spacing.
    RequestSeekPreview(context_.get(), 5000);
    EXPECT_EQ(state.request_pending, 0);
    EXPECT_EQ(state.last_request_tick, 1250u);
}

TEST_F(OverlayInput, TheHintHeightFollowsThePreviewSetting) {
    struct Case {
        int setting;
        float height;
    };
    // 185 is taken as it is, while 500 is cut to 420 and 100 raised to 125. A setting out of range
    // therefore still gives a usable hint.
    const Case cases[] = {{500, 420}, {100, 125}, {185, 185}};
    for (const Case& c : cases) {
        context_->settings.ShowPreviewHeight = c.setting;
        {
            ExclusiveSrwLock overlay(&context_->overlay_lock);
            LayoutSeekHint(context_.get(), false);
        }
        float hint[4] = {};
        ASSERT_TRUE(Bounds(OverlayLayerId::PositionHint, "SliderPosHint", hint));
        EXPECT_NEAR(hint[3] - hint[1], c.height, 0.5f) << c.setting;
    }
    {
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        // Without a picture the height setting no longer matters: the hint shrinks to 44 px and
        // the image node is hidden, though the setting is still 185 from the last case.
        LayoutSeekHint(context_.get(), true);
    }
    float hint[4] = {};
    ASSERT_TRUE(Bounds(OverlayLayerId::PositionHint, "SliderPosHint", hint));
    EXPECT_NEAR(hint[3] - hint[1], 44.0f, 0.5f) << "the time alone";
    EXPECT_FALSE(NodeVisible(OverlayLayerId::PositionHint, "ImagePreview"));
}

// The state is filled as if a frame of the previous media were on show. The generation is compared
// with its value from before, so the test does not depend on where counting starts. No worker is
// started here, so the reset also has to work without one.
TEST_F(OverlayInput, ResettingThePreviewDropsThePreviousMediasFrame) {
    player_core::SeekPreviewState& state = context_->seek_preview_state;
    const int32_t generation = state.generation.load();
    state.frame_width = 230;
    state.frame_height = 129;
    state.shown = 1;
    state.armed = 1;
    context_->preview_frame_posted = 1;
    ResetSeekPreview(context_.get());
    EXPECT_EQ(state.generation.load(), generation + 1);
    EXPECT_EQ(state.frame_width, 0);
    EXPECT_EQ(state.shown.load(), 0);
    EXPECT_EQ(context_->preview_frame_posted.load(), 0);
}

// Each source is tried when the one before it gives nothing usable, so a case switches off the
// earlier sources by null or zero.
TEST_F(OverlayInput, TheEffectiveAspectTakesTheForcedRatioThenTheVideoThenTheClient) {
    context_->media_player = player_;
    struct Case {
        const char* forced;
        float video_aspect;
        unsigned vlc_width, vlc_height;
        uint32_t client_width, client_height;
        bool rotated;
        float expected;
    };
    // "fill" gives 0 and not a ratio. "0:3" has a zero term and "abc" is no ratio, so both fall
    // through to the video's 2.35. With a square client, 1280 x 720 from libVLC still gives 16:9,
    // so it ranks before the client. A zero client size does not lead to a division but to 16:9.
    // Rotation turns 2.0 into 0.5.
    const Case cases[] = {
        {"fill", 2.0f, 0, 0, 1280, 720, false, 0.0f},
        {"4:3", 2.0f, 0, 0, 1280, 720, false, 4.0f / 3.0f},
        {"0:3", 2.35f, 0, 0, 1280, 720, false, 2.35f},
        {"abc", 2.35f, 0, 0, 1280, 720, false, 2.35f},
        {nullptr, 0.0f, 1280, 720, 1000, 1000, false, 16.0f / 9.0f},
        {nullptr, 0.0f, 0, 0, 1000, 500, false, 2.0f},
        {nullptr, 0.0f, 0, 0, 0, 0, false, 16.0f / 9.0f},
        {nullptr, 2.0f, 0, 0, 1280, 720, true, 0.5f},
    };
    // All inputs are assigned in every round, so no case inherits a value from the one before it.
    for (const Case& c : cases) {
        context_->aspect_ratio = c.forced;
        context_->video_aspect = c.video_aspect;
        fake_vlc::script().video_width = c.vlc_width;
        fake_vlc::script().video_height = c.vlc_height;
        context_->client_width = c.client_width;
        context_->client_height = c.client_height;
        context_->video_transform.rotate_90 = c.rotated ? 1 : 0;
        EXPECT_NEAR(EffectiveVideoAspect(context_.get()), c.expected, 1e-4) << (c.forced ? c.forced : "none");
    }
    EXPECT_NEAR(EffectiveVideoAspect(nullptr), 16.0f / 9.0f, 1e-4);
}

TEST_F(OverlayInput, TheWheelSizesTheOpenStripsTextWithinItsLimits) {
    // With the strip closed the function reports the wheel as unused, which leaves the message to
    // its other purposes.
    EXPECT_FALSE(OsdTextWheel(context_.get(), 120)) << "strip closed";
    {
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        SetOsdTextSetupOpen(context_.get(), true);
    }
    auto size = [&] {
        float value = 0;
        EXPECT_TRUE(bridge::get_node_font_size(Scene(OverlayLayerId::OsdText), "OSDText", &value));
        return value;
    };
    const float start = size();
    struct Case {
        int delta;
        float change;
    };
    // One notch is 120, and each step changes the size by 2. 30 is less than a notch but still
    // counts as one step, 360 is three steps and gives 6. Starting from 20, the sizes would run
    // 22, 24, 30 and 28.
    const Case cases[] = {{120, 2}, {30, 2}, {360, 6}, {-120, -2}};
    float expected = start;
    for (const Case& c : cases) {
        EXPECT_TRUE(OsdTextWheel(context_.get(), c.delta)) << c.delta;
        expected += c.change;
        EXPECT_FLOAT_EQ(size(), expected) << c.delta;
    }
    EXPECT_FALSE(OsdTextWheel(context_.get(), 0));
    // 60 steps of 2 would be a change of 120, more than the 86 between the limits of 10 and 96.
    // Each loop therefore reaches its limit and then goes on pushing against it.
    for (int i = 0; i < 60; ++i) OsdTextWheel(context_.get(), 120);
    EXPECT_FLOAT_EQ(size(), 96.0f);
    for (int i = 0; i < 60; ++i) OsdTextWheel(context_.get(), -120);
    EXPECT_FLOAT_EQ(size(), 10.0f);
}

// The lock is held for the whole test, since every function called here expects that of its
// caller.
TEST_F(OverlayInput, DraggingTheOsdTextStopsAtEveryEdge) {
    ExclusiveSrwLock overlay(&context_->overlay_lock);
    ui::fmx::Scene* scene = Scene(OverlayLayerId::OsdText);
    // Size and position are fixed first, so that the expected edges can be worked out: 1280 - 200
    // = 1080 and 720 - 40 = 680.
    bridge::set_node_size(scene, "PanelOSDText", 200, 40);
    bridge::set_node_pixel_position(scene, "PanelOSDText", 100, 300);
    BeginOsdTextDrag(context_.get(), 110, 310);
    ASSERT_EQ(context_->osd_text_dragging, 1);
    struct Case {
        float x, y, left, top;
    };
    // The press at (110, 310) grabbed the panel 10 px in from its corner. (1500, 900) would put it
    // at (1490, 890) and is held at (1080, 680); (-50, -50) is held at 0. The last case gives
    // (500, 400), which shows that running into the edges did not change the grab offset.
    const Case cases[] = {{1500, 900, 1080, 680}, {-50, -50, 0, 0}, {510, 410, 500, 400}};
    for (const Case& c : cases) {
        DragOsdTextStep(context_.get(), c.x, c.y);
        float panel[4] = {};
        ASSERT_TRUE(Bounds(OverlayLayerId::OsdText, "PanelOSDText", panel));
        EXPECT_NEAR(panel[0], c.left, 0.5f) << c.x;
        EXPECT_NEAR(panel[1], c.top, 0.5f) << c.y;
    }
}

// The hover works on the place of a panel that is still hidden: the pointer at (150, 310) is
// inside the text panel's bounds, and it is the hover that makes the panel appear.
TEST_F(OverlayInput, NoHoverWhileTheBufferingNoticeOrTheClockIsOn) {
    ExclusiveSrwLock overlay(&context_->overlay_lock);
    context_->buffering_notice.state = 2;
    OsdTextHoverStep(context_.get(), 150, 310);
    EXPECT_EQ(context_->osd_text_hovered, 0);
    context_->buffering_notice.state = 0;
    OsdTextHoverStep(context_.get(), 150, 310);
    EXPECT_EQ(context_->osd_text_hovered, 1);
    EXPECT_EQ(context_->osd_text_until, 0u);
    EXPECT_TRUE(Shown(OverlayLayerId::OsdText));
    std::wstring text;
    ASSERT_TRUE(bridge::get_node_text(Scene(OverlayLayerId::OsdText), "OSDText", &text));
    // The hover replaces the form's text with a label for the settings, so an otherwise empty
    // panel gives the user something to see and press.
    EXPECT_EQ(text, L"Ustawienia OSD");
    // Leaving the panel's bounds ends the hover and hides the panel, as nothing but the hover was
    // keeping it up.
    OsdTextHoverStep(context_.get(), 600, 500);
    EXPECT_EQ(context_->osd_text_hovered, 0);
    EXPECT_FALSE(Shown(OverlayLayerId::OsdText));

    context_->osd_time_mode = 1;
    OsdTimeHoverStep(context_.get(), 1010, 70);
    EXPECT_EQ(context_->osd_time_hovered, 0);
    // The point is the same as before, so the clock's mode alone decides: while it is on the hover
    // does not start, and once it is off it does.
    context_->osd_time_mode = 0;
    OsdTimeHoverStep(context_.get(), 1010, 70);
    EXPECT_EQ(context_->osd_time_hovered, 1);
}

// The outcome depends on two things, whether the list panel is shown and which list it holds. It
// is hidden only when it is shown and already holds the playlist; otherwise the call ends with the
// playlist on view.
TEST_F(OverlayInput, ThePlaylistButtonShowsThePlaylistOrHidesIt) {
    // Hidden: shown with the playlist.
    context_->list_panel_mode = 1;
    SyncPlaylistPanel(context_.get());
    EXPECT_TRUE(Shown(OverlayLayerId::Playlist));
    EXPECT_EQ(context_->list_panel_mode, 0);
    // The shown playlist: hidden.
    SyncPlaylistPanel(context_.get());
    EXPECT_FALSE(Shown(OverlayLayerId::Playlist));
    // The shown radio list: switched to the playlist and kept.
    Show(SidePanel::Playlist);
    context_->list_panel_mode = 1;
    SyncPlaylistPanel(context_.get());
    EXPECT_TRUE(Shown(OverlayLayerId::Playlist));
    EXPECT_EQ(context_->list_panel_mode, 0);
    EXPECT_EQ(context_->open_side_panel, SidePanel::Playlist);
}

// The layer's scale is 2 in both rounds but counts only in full screen, so the 29 px strip is 29
// px wide in the window and 58 px in full screen.
TEST_F(OverlayInput, TheTextStripOpensAtItsSizeAndDoublesInFullScreen) {
    Layer(OverlayLayerId::OsdText).scale = 2.0f;
    for (const bool full : {false, true}) {
        context_->full_screen = full ? 1 : 0;
        const float c = full ? 2.0f : 1.0f;
        // Taken anew in each round and released at its end; full_screen is switched before it.
        ExclusiveSrwLock overlay(&context_->overlay_lock);
        LayoutOverlayLayer(context_.get(), OverlayLayerId::OsdText);  // as the full-screen switch's relayout
        context_->buffering_notice.state = 2;
        SetOsdTextSetupOpen(context_.get(), true);
        EXPECT_EQ(context_->buffering_notice.state, 3) << "the notice gives way";
        float strip[4] = {};
        ASSERT_TRUE(Bounds(OverlayLayerId::OsdText, "PanelOSDTextSet", strip));
        EXPECT_NEAR(strip[2] - strip[0], 29 * c, 0.5f) << "the strip's height follows the panel here";
        EXPECT_TRUE(Shown(OverlayLayerId::OsdText));
        EXPECT_EQ(context_->osd_text_setup_open, 1);
        // Closing the strip has to take the text panel and the colour picker with it, and it also
        // gives the second round a closed strip to start from.
        SetOsdTextSetupOpen(context_.get(), false);
        EXPECT_FALSE(Shown(OverlayLayerId::OsdText));
        EXPECT_FALSE(Shown(OverlayLayerId::OsdTextColor));
        EXPECT_EQ(context_->osd_text_setup_open, 0);
    }
}

// A plain TEST, since the function needs nothing but the array: no window, context or scene.
// Entries left untouched have the kind None and are passed over.
TEST(OverlayEvents, TheFirstEventInHitOrderWins) {
    ui::fmx::InputEvent events[kOverlayLayerCount];
    EXPECT_EQ(FirstOverlayEvent(events).kind, ui::fmx::InputEvent::None);
    events[static_cast<size_t>(OverlayLayerId::BottomMenu)].kind = ui::fmx::InputEvent::Click;
    events[static_cast<size_t>(OverlayLayerId::BottomMenu)].name = "btPause";
    events[static_cast<size_t>(OverlayLayerId::Playlist)].kind = ui::fmx::InputEvent::Click;
    events[static_cast<size_t>(OverlayLayerId::Playlist)].name = "PlaylistPlay";
    events[static_cast<size_t>(OverlayLayerId::PositionHint)].kind = ui::fmx::InputEvent::Click;
    events[static_cast<size_t>(OverlayLayerId::PositionHint)].name = "SliderPosHint";
    // The order of the assignments does not matter: the bottom menu's event was set first, yet the
    // playlist's wins. Adding one for SubtitlesFound then beats the playlist in turn.
    EXPECT_EQ(FirstOverlayEvent(events).name, "PlaylistPlay");
    events[static_cast<size_t>(OverlayLayerId::SubtitlesFound)].kind = ui::fmx::InputEvent::Click;
    events[static_cast<size_t>(OverlayLayerId::SubtitlesFound)].name = "btnSubDown";
    EXPECT_EQ(FirstOverlayEvent(events).name, "btnSubDown");
}

}  // namespace
