// The OSD in the window: text layout and the bubble's size, dropped texts,
// the buffering notice, keeping controls in the client area, responsive
// buttons, the panel flags and cursors through WindowsOsdHost, and the
// menus drawn over the video by the real frame.
#include "player/app/osd_window.h"

#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/renderer_fixture.h"
#include "test_support/test_window.h"

#include <windows.h>
#include <d3d11.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;
using player_core::OsdHitLayer;
using player_core::OsdPanelId;

// One form for the whole fixture; each panel is loaded from it as a scene of its own. Positions
// are relative to the parent. The clock covers 700 to 900 by 100 to 160 and the list starts at
// 600, 130, so they overlap from y = 130 to 160, which the hit tests rely on.
const char kForm[] = R"(object FormMain: TForm
  ClientHeight = 600
  ClientWidth = 1000
  object PanelOSDText: TRectangle
    Position.X = 100
    Position.Y = 100
    Size.Width = 200
    Size.Height = 40
    object OSDText: TText
      Position.X = 12
      Position.Y = 11
      Size.Width = 100
      Size.Height = 20
      TextSettings.WordWrap = True
      TextSettings.Font.Size = 16
    end
    object PanelOSDTextSet: TRectangle
      Position.X = 150
      Size.Width = 30
      Size.Height = 30
    end
    object OSDVolume: TText
      Size.Width = 10
      Size.Height = 10
    end
    object OSDVolumeV: TText
      Size.Width = 10
      Size.Height = 10
    end
  end
  object PanelTopMenu: TRectangle
    Size.Width = 1000
    Size.Height = 60
    object PanelSearchMovie: TRectangle
      Position.X = 10
      Position.Y = 10
      Size.Width = 100
      Size.Height = 40
      Cursor = crHandPoint
    end
    object EditSearch: TEdit
      Position.X = 200
      Position.Y = 10
      Size.Width = 100
      Size.Height = 40
    end
  end
  object PanelBottomMenu: TRectangle
    Position.Y = 540
    Size.Width = 1000
    Size.Height = 60
    object BtBack: TButton
      Size.Width = 20
      Size.Height = 20
    end
    object btNext: TButton
      Position.X = 30
      Size.Width = 20
      Size.Height = 20
    end
    object BtStep: TButton
      Position.X = 60
      Size.Width = 20
      Size.Height = 20
    end
    object BtRepeat: TButton
      Position.X = 90
      Size.Width = 20
      Size.Height = 20
    end
  end
  object PanelSpeedSize: TRectangle
    Position.X = 950
    Position.Y = 200
    Size.Width = 50
    Size.Height = 100
  end
  object PanelOSDTime: TRectangle
    Position.X = 700
    Position.Y = 100
    Size.Width = 200
    Size.Height = 60
  end
  object PanelList: TRectangle
    Position.X = 600
    Position.Y = 130
    Size.Width = 400
    Size.Height = 300
  end
end
)";

// The process id in the name keeps test processes running side by side from sharing a file. The
// stream is closed on return, so the form can be loaded at once; the caller deletes the file.
std::wstring TempForm(const char* text, const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
    std::ofstream file(path.c_str(), std::ios::binary);
    file << text;
    return path;
}

struct Bounds {
    float left = 0, top = 0, right = 0, bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

// A missing node is reported as a failure, but the test goes on with all edges 0. Visible below
// does the same and returns false.
Bounds BoundsOf(ui::fmx::Scene* scene, const char* name) {
    Bounds b;
    EXPECT_TRUE(bridge::get_node_bounds(scene, name, &b.left, &b.top, &b.right, &b.bottom)) << name;
    return b;
}

bool Visible(ui::fmx::Scene* scene, const char* name) {
    bool visible = false;
    EXPECT_TRUE(bridge::get_node_visible(scene, name, &visible)) << name;
    return visible;
}

// Gives each test a real window and a context whose six attached layers have scenes loaded from
// the same form. The fixture owns the scenes through scenes_, while the panels only point to them,
// so a test may clear a panel's pointer without leaking the scene.
class OsdWindow : public testing::Test {
protected:
    void SetUp() override {
        hwnd_ = test_support::CreateTestWindow(L"OsdWindowTestWindow", 1000, 600);
        ASSERT_NE(hwnd_, nullptr);
        context_ = std::make_unique<render_context>();
        context_->main_hwnd = hwnd_;
        context_->client_width = 1000;
        context_->client_height = 600;
        context_->overlay_window_functions = &kOsdWindowFunctions;  // as the shell sets it
        path_ = TempForm(kForm, L"osd_window_test.fmx");
        Attach(OverlayLayerId::OsdText, "PanelOSDText");
        Attach(OverlayLayerId::TopMenu, "PanelTopMenu");
        Attach(OverlayLayerId::BottomMenu, "PanelBottomMenu");
        Attach(OverlayLayerId::SpeedSize, "PanelSpeedSize");
        Attach(OverlayLayerId::OsdTime, "PanelOSDTime");
        Attach(OverlayLayerId::Playlist, "PanelList");
        // Every panel starts hidden and clean, so a flag found set later was set by the code under
        // test.
        for (OverlayPanel& panel : context_->overlay_panels) panel.visible = panel.dirty = 0;
        osd_ = Scene(OverlayLayerId::OsdText);
    }
    void TearDown() override {
        // Scenes go while the context still points to them, so nothing may be drawn between here
        // and the reset of the context.
        for (ui::fmx::Scene* scene : scenes_) bridge::destroy_scene(scene);
        DeleteFileW(path_.c_str());
        context_.reset();
        if (hwnd_) DestroyWindow(hwnd_);
    }
    // The assertions leave only this function, not SetUp, so after a failed load the remaining
    // layers are still attached.
    void Attach(OverlayLayerId id, const char* root) {
        ui::fmx::Scene* scene = bridge::load_form_scene(path_.c_str(), root, 1000, 600);
        ASSERT_NE(scene, nullptr) << root;
        bridge::set_scene_viewport(scene, 1000, 600, 1.0f);
        scenes_.push_back(scene);
        OverlayLayer& layer = context_->overlay_layers[static_cast<size_t>(id)];
        // Keeps the pointer, which is fine for the string literals passed in. The host needs this
        // name to switch the speed panel's root and to find its bounds.
        layer.name = root;
        layer.panel->scene = scene;
    }
    ui::fmx::Scene* Scene(OverlayLayerId id) { return Panel(id).scene; }
    OverlayPanel& Panel(OverlayLayerId id) { return *context_->overlay_layers[static_cast<size_t>(id)].panel; }
    OverlayLayer& Layer(OverlayLayerId id) { return context_->overlay_layers[static_cast<size_t>(id)]; }

    HWND hwnd_ = nullptr;
    std::unique_ptr<render_context> context_;
    std::wstring path_;
    std::vector<ui::fmx::Scene*> scenes_;
    ui::fmx::Scene* osd_ = nullptr;
};

// 80 words of five characters make 400 characters, far more than one line holds at the wrap widths
// tested.
std::wstring LongLine() {
    std::wstring line;
    for (int i = 0; i < 80; ++i) line += L"word ";
    return line;
}

TEST_F(OsdWindow, TextWithALineBreakWrapsAtTheWrapWidthAndTheBubbleAddsItsMargins) {
    struct Case {
        bool full_screen;
        float layer_scale;
        float wrap;  // max(120 s, 0.82 x 1000 - 24 s)
    };
    // The first case has a layer scale of 2 but is not in full screen, so s stays 1 and the width
    // is 820 - 24 = 796. The second is in full screen, so s is 2 and the width is 820 - 48 = 772.
    const Case cases[] = {{false, 2.0f, 796.0f}, {true, 2.0f, 772.0f}, {true, 0.01f, 819.9f}};
    for (const Case& c : cases) {
        context_->full_screen = c.full_screen;
        Layer(OverlayLayerId::OsdText).scale = c.layer_scale;
        const float s = c.full_screen ? std::max(c.layer_scale, 0.1f) : 1.0f;
        const std::wstring text = L"First line\n" + LongLine();
        SetOsdText(context_.get(), text.c_str(), 2200);

        const Bounds t = BoundsOf(osd_, "OSDText");
        EXPECT_LE(t.width(), c.wrap + 0.01f) << c.wrap;
        // Lines break between words, so the widest one ends somewhat short of the wrap width; the
        // 120 pixels allow for that.
        EXPECT_GT(t.width(), c.wrap - 120.0f) << "filled up to near the wrap width";
        EXPECT_GT(t.height(), 60.0f) << "several lines";
        const Bounds p = BoundsOf(osd_, "PanelOSDText");
        // Worked out from the text node's final size, which ties bubble and text together without
        // depending on the font's exact measures.
        EXPECT_FLOAT_EQ(p.width(), std::ceil(24.0f * s + t.width()));
        EXPECT_FLOAT_EQ(p.height(), std::ceil(22.0f * s + t.height()));
        const Bounds set = BoundsOf(osd_, "PanelOSDTextSet");
        EXPECT_FLOAT_EQ(set.width(), 0.0f);
        EXPECT_FLOAT_EQ(set.height(), 54.0f * s);
    }
}

TEST_F(OsdWindow, BubbleNeverGetsNarrowerThan36OrLowerThan20PixelsTimesTheScale) {
    for (float s : {1.0f, 2.0f}) {
        // The scale has an effect in full screen only, so the case with 2 has to switch it on.
        context_->full_screen = s > 1.0f;
        Layer(OverlayLayerId::OsdText).scale = s;
        SetOsdText(context_.get(), L".", 2200);
        const Bounds p = BoundsOf(osd_, "PanelOSDText");
        // A single dot is narrower than 12 s, so text and margins stay below 36 s and the minimum
        // decides. The height is only compared with >=, because the 22 s of margins already exceed
        // 20 s.
        EXPECT_FLOAT_EQ(p.width(), 36.0f * s);
        EXPECT_GE(p.height(), 20.0f * s);
    }
}

TEST_F(OsdWindow, ShownTextIsLaidOutStoredAndDrawnUntilItsDeadline) {
    // Starts as if the notice were on screen, with the nodes in the opposite of the state expected
    // below, so that each check proves a change.
    context_->buffering_notice.state = 2;
    bridge::set_node_visible(osd_, "PanelOSDText", false);
    bridge::set_node_visible(osd_, "PanelOSDTextSet", true);
    bridge::set_node_opacity(osd_, "PanelOSDText", 0.3f);
    const uint64_t before = GetTickCount64();
    ShowOsdText(context_.get(), L"Volume 50%", 2200);
    EXPECT_EQ(context_->osd_text, L"Volume 50%");
    // The tick may advance during the call, so the deadline is bracketed by the ticks read before
    // and after it.
    EXPECT_GE(context_->osd_text_until, before + 2200);
    EXPECT_LE(context_->osd_text_until, GetTickCount64() + 2200);
    EXPECT_EQ(context_->buffering_notice.state, 3) << "the notice is replaced";
    EXPECT_EQ(Panel(OverlayLayerId::OsdText).visible, 1);
    EXPECT_EQ(Panel(OverlayLayerId::OsdText).dirty, 1);
    EXPECT_EQ(Layer(OverlayLayerId::OsdText).visible, 1);
    std::wstring shown;
    ASSERT_TRUE(bridge::get_node_text(osd_, "OSDText", &shown));
    EXPECT_EQ(shown, L"Volume 50%");
    EXPECT_TRUE(Visible(osd_, "PanelOSDText"));
    EXPECT_FALSE(Visible(osd_, "PanelOSDTextSet"));
    EXPECT_FALSE(Visible(osd_, "OSDVolume"));
    EXPECT_FALSE(Visible(osd_, "OSDVolumeV"));

    // Without a scene the text and deadline are still kept for the bubble.
    Panel(OverlayLayerId::OsdText).scene = nullptr;
    // With a duration of 0 and no scene, only the stored state can change. TearDown still frees
    // the scene through scenes_.
    ShowOsdText(context_.get(), L"Next", 0);
    EXPECT_EQ(context_->osd_text, L"Next");
}

TEST_F(OsdWindow, TextIsDroppedWhenEmptyOrWhileTheSettingsAreOpenOrThePointerRestsOnIt) {
    struct Case {
        const wchar_t* text;
        bool setup_open, hovered;
    };
    // The first two cases fail on the text itself, the last two on the state of the panel.
    // Everything is set again for each case, so one case cannot hide a change made by another.
    const Case cases[] = {{nullptr, false, false}, {L"", false, false}, {L"New", true, false}, {L"New", false, true}};
    for (const Case& c : cases) {
        context_->osd_text = L"Old";
        // An arbitrary deadline that a real call would overwrite, which shows that the text was
        // dropped before anything was stored.
        context_->osd_text_until = 1234;
        context_->osd_text_setup_open = c.setup_open;
        context_->osd_text_hovered = c.hovered;
        context_->buffering_notice.state = 2;
        bridge::set_node_text(osd_, "OSDText", L"Old");
        ShowOsdText(context_.get(), c.text, 2200);
        EXPECT_EQ(context_->osd_text, L"Old");
        EXPECT_EQ(context_->osd_text_until, 1234u);
        EXPECT_EQ(context_->buffering_notice.state, 2);
        EXPECT_EQ(Panel(OverlayLayerId::OsdText).visible, 0);
        std::wstring shown;
        ASSERT_TRUE(bridge::get_node_text(osd_, "OSDText", &shown));
        EXPECT_EQ(shown, L"Old");
    }
}

TEST_F(OsdWindow, BufferingNoticeShowsWithoutDeadlineWaitsForAnotherTextAndGoesWhenBufferingEnds) {
    // Another text within its time: the notice waits.
    ShowOsdText(context_.get(), L"Opening", 60000);
    // A period already waiting for a second. That is long enough for the notice to appear, as the
    // next update shows, so here only the running text holds it back.
    context_->buffering_notice = {1, GetTickCount64() - 1000};
    UpdateBufferingNotice(context_.get(), true);
    EXPECT_EQ(context_->osd_text, L"Opening");
    EXPECT_EQ(context_->buffering_notice.state, 1);

    // One tick in the past is enough, since the notice is allowed as soon as the current tick
    // reaches the deadline.
    context_->osd_text_until = GetTickCount64() - 1;  // that text's time is over
    UpdateBufferingNotice(context_.get(), true);
    EXPECT_EQ(context_->osd_text, L"Czekam na dane\u2026");
    EXPECT_EQ(context_->osd_text_until, 0u) << "no deadline";
    EXPECT_EQ(context_->buffering_notice.state, 2);
    EXPECT_EQ(Panel(OverlayLayerId::OsdText).visible, 1);

    // Cleared so that the check below proves that hiding the panel asks for one more drawing.
    Panel(OverlayLayerId::OsdText).dirty = 0;
    UpdateBufferingNotice(context_.get(), false);
    EXPECT_EQ(Panel(OverlayLayerId::OsdText).visible, 0);
    EXPECT_EQ(Panel(OverlayLayerId::OsdText).dirty, 1);
    EXPECT_EQ(Layer(OverlayLayerId::OsdText).visible, 0);
    EXPECT_FALSE(Visible(osd_, "PanelOSDText"));

    // A fresh period counts from its own start.
    UpdateBufferingNotice(context_.get(), true);
    // State 1 means waiting: the notice does not appear on the first tick of a period, so the
    // panel stays hidden.
    EXPECT_EQ(context_->buffering_notice.state, 1);
    EXPECT_EQ(Panel(OverlayLayerId::OsdText).visible, 0);
}

TEST_F(OsdWindow, ControlsAreMovedBackIntoTheClientOnlyLeftOrUpAndBeyondHalfAPixel) {
    struct Case {
        float x, y, w, h;
        float want_x, want_y;
    };
    // With a client of 1000 x 600 the limits for a 200 x 40 control are 800 and 560. 800.4 is off
    // by 0.4 and stays, 800.6 is off by 0.6 and moves. 560.5 is off by exactly half a pixel, which
    // is not more than 0.5, so it stays too. The control 1200 wide has a limit of 0.
    const Case cases[] = {
        {900, 100, 200, 40, 800, 100},    {800.4f, 100, 200, 40, 800.4f, 100}, {800.6f, 100, 200, 40, 800, 100},
        {100, 580, 200, 40, 100, 560},    {50, 10, 1200, 40, 0, 10},          {10, 560.5f, 200, 40, 10, 560.5f},
    };
    for (const Case& c : cases) {
        bridge::set_node_size(osd_, "PanelOSDText", c.w, c.h);
        bridge::set_node_pixel_position(osd_, "PanelOSDText", c.x, c.y);
        KeepControlInClient(context_.get(), osd_, "PanelOSDText");
        const Bounds b = BoundsOf(osd_, "PanelOSDText");
        EXPECT_NEAR(b.left, c.want_x, 0.01f) << c.x << "," << c.y;
        EXPECT_NEAR(b.top, c.want_y, 0.01f) << c.x << "," << c.y;
    }
    bridge::set_node_pixel_position(osd_, "PanelOSDText", 950, 10);
    // Only the context's handle is cleared; TearDown destroys the window through hwnd_.
    context_->main_hwnd = nullptr;
    KeepControlInClient(context_.get(), osd_, "PanelOSDText");
    EXPECT_FLOAT_EQ(BoundsOf(osd_, "PanelOSDText").left, 950.0f) << "no window: left alone";
}

TEST_F(OsdWindow, NarrowWindowsHideTheStepButtonsAndTheMovieSearch) {
    struct Case {
        unsigned width;
        bool buttons, search;
    };
    // Each pair lies on both sides of a limit, 464 and 465 for the buttons, 390 and 391 for the
    // search. Going from 390 to 391 also shows that a hidden search panel comes back.
    const Case cases[] = {{464, false, true}, {465, true, true}, {390, false, false}, {391, false, true}};
    for (const Case& c : cases) {
        UpdateResponsiveButtons(context_.get(), c.width);
        for (const char* name : {"BtBack", "btNext", "BtStep", "BtRepeat"}) {
            EXPECT_EQ(Visible(Scene(OverlayLayerId::BottomMenu), name), c.buttons) << c.width << " " << name;
        }
        EXPECT_EQ(Visible(Scene(OverlayLayerId::TopMenu), "PanelSearchMovie"), c.search) << c.width;
    }
}

TEST_F(OsdWindow, HostShowsMenusDirtyOnlyWhenTheyAppearAndTogglesTheSpeedPanelRoot) {
    WindowsOsdHost host(context_.get());
    OverlayPanel& top = Panel(OverlayLayerId::TopMenu);
    host.SetPanelShown(OsdPanelId::TopMenu, true);
    EXPECT_EQ(top.visible, 1);
    EXPECT_EQ(top.dirty, 1);
    EXPECT_EQ(Layer(OverlayLayerId::TopMenu).visible, 1);
    // Cleared by hand, as no frame is rendered here, so that hiding the menu can be seen to leave
    // it at 0.
    top.dirty = 0;
    host.SetPanelShown(OsdPanelId::TopMenu, false);
    EXPECT_EQ(top.visible, 0);
    EXPECT_EQ(top.dirty, 0) << "going away needs no new pixels";
    EXPECT_EQ(Layer(OverlayLayerId::TopMenu).visible, 0);

    host.SetPanelShown(OsdPanelId::SpeedSize, true);
    EXPECT_EQ(Panel(OverlayLayerId::SpeedSize).visible, 1);
    EXPECT_EQ(Panel(OverlayLayerId::SpeedSize).dirty, 1);
    EXPECT_TRUE(Visible(Scene(OverlayLayerId::SpeedSize), "PanelSpeedSize"));
    host.SetPanelShown(OsdPanelId::SpeedSize, false);
    // The flags alone would not satisfy this: the root node, found by the layer's name, must be
    // switched off in the scene as well.
    EXPECT_FALSE(Visible(Scene(OverlayLayerId::SpeedSize), "PanelSpeedSize"));

    float rect[4] = {};
    ASSERT_TRUE(host.GetSpeedPanelRect(rect));
    // The panel runs from 950 to 1000 in the form, so its right edge less its left is 50.
    EXPECT_FLOAT_EQ(rect[2] - rect[0], 50.0f);
    ASSERT_TRUE(host.GetPanelContentBounds(OsdPanelId::BottomMenu, rect));
    // The scene keeps the panel's place in the form, so the content starts at 540, not at 0.
    EXPECT_FLOAT_EQ(rect[1], 540.0f);
    // 7 maps to no layer, so the host finds no panel and leaves the array alone.
    EXPECT_FALSE(host.GetPanelRect(static_cast<OsdPanelId>(7), rect));
    EXPECT_TRUE(host.IsPlaybackIdle()) << "no player";
    EXPECT_FALSE(host.IsColorPanelOpen());
}

TEST_F(OsdWindow, CursorOverThePanelsFollowsTheSlidMenusAndTheClockYieldsToTheList) {
    Panel(OverlayLayerId::TopMenu).visible = 1;
    // The point lies in the search panel, 10 to 110 by 10 to 50, whose form entry names the hand
    // cursor. The edit field at 200 to 300 names none and still gives the I-beam. The third point
    // is outside the menu.
    EXPECT_EQ(OverlayCursorAt(context_.get(), 50, 30), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(OverlayCursorAt(context_.get(), 250, 30), LoadCursorW(nullptr, IDC_IBEAM));
    EXPECT_EQ(OverlayCursorAt(context_.get(), 500, 300), LoadCursorW(nullptr, IDC_ARROW));

    // The top menu slid up by 25: the search panel now ends at y = 25.
    context_->panel_slides[static_cast<int>(OsdPanelId::TopMenu)].offset = -25.0f;
    // Screen y = 20 is y = 45 in the unmoved menu, inside the search panel. Screen y = 30 is 55,
    // below the search panel but still within the menu's height of 60, which has the plain arrow.
    EXPECT_EQ(OverlayCursorAt(context_.get(), 50, 20), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(OverlayCursorAt(context_.get(), 50, 30), LoadCursorW(nullptr, IDC_ARROW)) << "the menu's own fill";

    Panel(OverlayLayerId::TopMenu).visible = 0;
    EXPECT_EQ(OverlayCursorAt(context_.get(), 50, 20), LoadCursorW(nullptr, IDC_ARROW)) << "hidden panels take nothing";

    WindowsOsdHost host(context_.get());
    Panel(OverlayLayerId::OsdTime).visible = 1;
    // The point lies in both the clock and the list. While the list is hidden the clock takes it;
    // once the list is shown the clock gives it up, but keeps y = 110, above the list's top at
    // 130.
    EXPECT_TRUE(host.HitTestLayer(OsdHitLayer::OsdTime, 750, 140));
    Panel(OverlayLayerId::Playlist).visible = 1;
    EXPECT_FALSE(host.HitTestLayer(OsdHitLayer::OsdTime, 750, 140)) << "inside the shown list";
    EXPECT_TRUE(host.HitTestLayer(OsdHitLayer::OsdTime, 750, 110)) << "above the list";
    // 10 is one past the last entry of the layer table, so it is refused before the table is read.
    // CursorAt answers it with the arrow, whose code is 0.
    EXPECT_FALSE(host.HitTestLayer(static_cast<OsdHitLayer>(10), 750, 50));
    EXPECT_EQ(host.CursorAt(static_cast<OsdHitLayer>(10), 750, 50), 0);
    EXPECT_FALSE(OverlayPanelHitTest(nullptr, 0, 0));
}

// The lock lives in the context, so these calls have to return before they try to take it. The
// offsets come back as 0 and the cursor as the arrow.
TEST(OsdWindowNull, NullContextDoesNothing) {
    ShowOsdText(nullptr, L"x", 2200);
    SetOsdText(nullptr, L"x", 2200);
    UpdateBufferingNotice(nullptr, true);
    KeepControlInClient(nullptr, nullptr, "x");
    UpdateResponsiveButtons(nullptr, 100);
    RevealPanels(nullptr, true, true);
    UpdateCursorAutoHide(nullptr);
    UpdatePanelAutoHide(nullptr);
    UpdateSpeedPanel(nullptr, true);
    AnimateTopPanel(nullptr);
    AnimateBottomPanel(nullptr);
    AnimateSpeedPanel(nullptr);
    EXPECT_EQ(TopPanelSlideOffset(nullptr), 0.0f);
    EXPECT_EQ(BottomPanelSlideOffset(nullptr), 0.0f);
    EXPECT_EQ(SpeedPanelSlideOffset(nullptr), 0.0f);
    EXPECT_EQ(OverlayCursorAt(nullptr, 0, 0), LoadCursorW(nullptr, IDC_ARROW));
}

TEST(OsdWindowCursor, CursorStaysInAWindowAndTheStateIsLeftAloneWhenNothingChanges) {
    render_context context;
    context.mouse_in_window = 1;
    context.last_mouse_move_tick = 1;  // long ago
    // An open playlist would keep the cursor shown by itself and hide what the test is after.
    for (OverlayPanel& panel : context.overlay_panels) panel.visible = 0;
    context.full_screen = 0;
    UpdateCursorAutoHide(&context);
    EXPECT_EQ(context.cursor_hidden, 0) << "not in full screen";
    context.full_screen = 1;
    UpdateCursorAutoHide(&context);
    // No main_hwnd is set here. Should no window be in the foreground either, the two null handles
    // would compare equal, but the later check of main_hwnd still puts the state at 0.
    EXPECT_EQ(context.cursor_hidden, 0) << "no main window in the foreground";
}

// --- The real frame over a video picture

constexpr uint32_t kVideoBlue = 0xFFFF0000;  // back buffer R, G, B, A bytes
// The form's colour is written as alpha, red, green, blue. The buffer holds the bytes R, G, B, A,
// which read as a little-endian number put red lowest: 20, 80, C0, FF becomes FFC08020.
constexpr uint32_t kMenuColour = 0xFFC08020; // xFF2080C0 as the back buffer shows it

// The menu fills rows 0 to 11 of a 64 x 48 window. It has no outline, so pixels close to its edges
// show the plain fill colour.
const char kMenuForm[] = R"(object FormMain: TForm
  ClientHeight = 48
  ClientWidth = 64
  object PanelTopMenu: TRectangle
    Size.Width = 64
    Size.Height = 12
    Fill.Color = xFF2080C0
    Stroke.Kind = None
  end
end
)";

// Runs the real renderer with the real function table, so the slide is tested through the frame
// that calls it and not by calling the animation directly.
class OsdFrame : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        // The base class comes first because the renderer is started with its player_.
        PlayerTest::SetUp();
        // The window module's table, as the shell sets it.
        ASSERT_TRUE(renderer_.Start(L"OsdFrameTestWindow", 64, 48, player_, &kOsdWindowFunctions));
        path_ = TempForm(kMenuForm, L"osd_frame_test.fmx");
        scene_ = bridge::load_form_scene(path_.c_str(), "PanelTopMenu", 64, 48);
        ASSERT_NE(scene_, nullptr);
        context_->overlay_layers[static_cast<size_t>(OverlayLayerId::TopMenu)].panel->scene = scene_;
    }
    void TearDown() override {
        // The renderer stops before the scene is destroyed, so no frame can draw from a scene that
        // is gone. The base class, which looks after the player, goes last.
        renderer_.Stop();
        if (scene_) bridge::destroy_scene(scene_);
        DeleteFileW(path_.c_str());
        PlayerTest::TearDown();
    }
    uint32_t At(uint32_t x, uint32_t y) const { return renderer_.capture.At(x, y); }

    test_support::RendererFixture renderer_;
    // Both references are bound to members of renderer_, so they have to stay declared after it.
    std::unique_ptr<render_context>& context_ = renderer_.context;
    std::vector<uint32_t>& frame_ = renderer_.capture.pixels;
    std::wstring path_;
    ui::fmx::Scene* scene_ = nullptr;
};

TEST_F(OsdFrame, TopMenuIsDrawnOverTheVideoAndItsSlideMovesIt) {
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 16, 16));
    const float blue[4] = {0, 0, 1, 1};
    // The callback gets the device context and the render target as plain pointers. Clearing the
    // target to one colour makes each video pixel predictable.
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, [&](void* c, void* t) {
        static_cast<ID3D11DeviceContext*>(c)->ClearRenderTargetView(static_cast<ID3D11RenderTargetView*>(t), blue);
    }));
    OverlayPanel& top = *context_->overlay_layers[static_cast<size_t>(OverlayLayerId::TopMenu)].panel;
    top.visible = 1;
    top.dirty = 1;
    RenderSwapchainFrame(context_.get());
    ASSERT_EQ(frame_.size(), size_t(64) * 48);
    // The drawn rectangle ends at the menu's height of 12, as the offset is still 0.
    EXPECT_EQ(top.drawn_rect.bottom, 12);
    EXPECT_EQ(At(5, 1), kMenuColour);
    EXPECT_EQ(At(40, 10), kMenuColour);
    EXPECT_EQ(At(40, 13), kVideoBlue) << "the video below the menu";

    // Sliding out: the frame's own animation step moves it one more pixel
    // (no time has passed since the target changed), to -11 of 14.
    player_core::PanelSlide& slide = context_->panel_slides[static_cast<int>(player_core::OsdPanelId::TopMenu)];
    // Sets the menu on its way out, part of the distance already done. The tick of 0 belongs to
    // this starting state, from which the frame makes a single step of one pixel.
    slide.shown = 0;
    slide.offset = -10.0f;
    slide.last_tick = 0;
    RenderSwapchainFrame(context_.get());
    EXPECT_FLOAT_EQ(slide.offset, -11.0f);
    // -11 is short of the full distance of 14, so the menu must not be switched off yet.
    EXPECT_EQ(top.visible, 1) << "still partly in view";
    // Of the 12 rows, 11 are now above the window, which leaves row 0 to the menu and gives row 1
    // back to the video.
    EXPECT_EQ(At(40, 0), kMenuColour);
    EXPECT_EQ(At(40, 1), kVideoBlue) << "moved up by 11";
    EXPECT_EQ(At(40, 10), kVideoBlue);
}

}  // namespace
