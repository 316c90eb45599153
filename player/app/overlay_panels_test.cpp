// The overlay panels over the fake libVLC: loading and laying out layers,
// the refresh of their contents, the time label, the media texts and the
// colour and subtitle-style values.
#include "player/app/overlay_panels.h"

#include "player/platform/playback_inhibition.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;

// A cut-down form with one root object for each panel the tests load. The tests rely on some
// details: "LabelTime" lies between "btSetSub" and "PanelBottomMenuMid", "OSDText" has its own
// font colour for the colour panel to pick up, and there is no "PanelSpeedSize", so loading that
// root must leave its layer inert.
const char kForm[] = R"(object FormMain: TForm
  ClientHeight = 720
  ClientWidth = 1280
  object PanelTopMenu: TRectangle
    Size.Width = 1280
    Size.Height = 60
    object LabelFileName: TLabel
      Size.Width = 400
      Size.Height = 20
    end
  end
  object PanelBottomMenu: TRectangle
    Position.Y = 660
    Size.Width = 1280
    Size.Height = 60
    object BtPlay: TButton
      Size.Width = 40
      Size.Height = 40
    end
    object btPause: TButton
      Size.Width = 40
      Size.Height = 40
    end
    object BtBack: TButton
      Size.Width = 40
      Size.Height = 40
    end
    object BtStep: TButton
      Size.Width = 40
      Size.Height = 40
    end
    object btNext: TButton
      Size.Width = 40
      Size.Height = 40
    end
    object BtFullScreen: TButton
      Size.Width = 40
      Size.Height = 40
    end
    object btSetSub: TButton
      Position.X = 200
      Size.Width = 40
      Size.Height = 40
    end
    object LabelTime: TLabel
      Position.X = 250
      Position.Y = 10
      Size.Width = 300
      Size.Height = 20
      TextSettings.Font.Size = 16
      TextSettings.WordWrap = False
    end
    object PanelBottomMenuMid: TRectangle
      Position.X = 500
      Size.Width = 100
      Size.Height = 40
    end
  end
  object ImageRUZLogo: TRectangle
    Size.Width = 100
    Size.Height = 100
  end
  object PanelOSDText: TRectangle
    Size.Width = 200
    Size.Height = 40
    object OSDText: TText
      Size.Width = 100
      Size.Height = 20
      TextSettings.FontColor = xFF102030
    end
    object PanelOSDTextSet: TRectangle
      Size.Width = 30
      Size.Height = 30
    end
    object OSDVolume: TText
      Size.Width = 10
      Size.Height = 10
    end
  end
  object PanelOSDTime: TRectangle
    Size.Width = 200
    Size.Height = 40
    object OSDTime: TText
      Size.Width = 100
      Size.Height = 20
    end
    object PanelOSDTimeSet: TRectangle
      Size.Width = 30
      Size.Height = 30
    end
    object PanelOSDTimeColor: TRectangle
      Size.Width = 30
      Size.Height = 30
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
  object PanelSliderVolume: TRectangle
    Size.Width = 40
    Size.Height = 200
    object SliderVolume: TTrackBar
      Max = 200
      Size.Width = 30
      Size.Height = 180
    end
  end
  object PanelSetNapisy: TRectangle
    Size.Width = 200
    Size.Height = 200
    object NapisyWielkosc: TTrackBar
      Max = 200
      Size.Width = 100
      Size.Height = 20
    end
    object NapisyPoziom: TTrackBar
      Max = 150
      Size.Width = 100
      Size.Height = 20
    end
    object NapisyObwodka: TTrackBar
      Max = 10
      Size.Width = 100
      Size.Height = 20
    end
    object ColorPanelSubtitle: TColorPanel
      Size.Width = 80
      Size.Height = 80
    end
  end
  object PanelZazuRizu: TRectangle
    Size.Width = 300
    Size.Height = 40
    object btnSubDown: TButton
      Size.Width = 100
      Size.Height = 30
      Text = 'Subtitles found'
    end
  end
end
)";

// The flags of the latest execution-state request. It is a global because the replacement is a
// plain function pointer and cannot carry a fixture.
EXECUTION_STATE g_last_execution_state = 0;
// Takes the place of SetThreadExecutionState, which returns the previous state and 0 on failure,
// so a non-zero result reads as success.
EXECUTION_STATE WINAPI FakeExecutionState(EXECUTION_STATE state) {
    g_last_execution_state = state;
    return ES_CONTINUOUS;
}

// Gives each test a new context with a known client size and the form on disk. No layer is loaded
// and no player attached until a test does so, which lets the tests without a player use the same
// fixture.
class OverlayPanels : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // Installed before a test can refresh the overlay, so that a refresh never changes the
        // real power state of the machine running the tests.
        player::platform::SetExecutionStateFunctionForTesting(&FakeExecutionState);
        context_ = std::make_unique<render_context>();
        // The same size as the form's own client area; expected positions such as 720 - 120 * s
        // below depend on it.
        context_->client_width = 1280;
        context_->client_height = 720;
        form_ = temp_.Write(L"UnitMain.fmx", kForm);
    }
    // Undoes SetUp in reverse. The context goes first because tests store the base class's player_
    // in it, and the inhibition is lifted while the replacement function is still installed, so
    // that last request does not reach the system either.
    void TearDown() override {
        context_.reset();
        player::platform::SetPlaybackInhibited(false);
        player::platform::SetExecutionStateFunctionForTesting(nullptr);
        PlayerTest::TearDown();
    }
    // The enumerator's value is the index into overlay_layers. The result is a reference, so tests
    // can change flags such as resizing in place.
    OverlayLayer& Layer(OverlayLayerId id) { return context_->overlay_layers[static_cast<size_t>(id)]; }
    // Borrowed from the layer, which keeps ownership; null when the layer is inert.
    ui::fmx::Scene* Scene(OverlayLayerId id) { return Layer(id).scene.get(); }
    // Passes no x and y, so the position comes from the layout and not from the caller. The panel
    // is the one the context already holds for that layer.
    void Load(OverlayLayerId id, const char* root, bool visible = false, float scale = 1.0f) {
        LoadOverlayPanel(context_.get(), id, form_.c_str(), root, Layer(id).panel, visible, nullptr, nullptr, scale);
    }
    // Only the two menus start visible. The OSD layers get scale 2 so that full-screen growth can
    // be told apart from plain DPI scaling. "OsdText" is loaded before "OsdTextColor", whose
    // colour panel is expected to show the text's font colour. Layers not listed here are loaded
    // by the tests that need them.
    void LoadAll() {
        Load(OverlayLayerId::BottomMenu, "PanelBottomMenu", true);
        Load(OverlayLayerId::TopMenu, "PanelTopMenu", true);
        Load(OverlayLayerId::Logo, "ImageRUZLogo");
        Load(OverlayLayerId::OsdText, "PanelOSDText", false, 2.0f);
        Load(OverlayLayerId::OsdTime, "PanelOSDTime", false, 2.0f);
        Load(OverlayLayerId::OsdTextColor, "PanelOSDTextColor");
        Load(OverlayLayerId::VolumeSlider, "PanelSliderVolume");
        Load(OverlayLayerId::SubtitleSettings, "PanelSetNapisy");
    }
    // A failed lookup is reported as a test failure. Without that, a missing or misspelt node
    // would return false and satisfy an EXPECT_FALSE unnoticed.
    bool Visible(OverlayLayerId id, const char* name) {
        bool visible = false;
        EXPECT_TRUE(bridge::get_node_visible(Scene(id), name, &visible)) << name;
        return visible;
    }
    // Looks only in the bottom menu, where the playback buttons are, and reports a failed lookup
    // in the same way as Visible.
    bool Enabled(const char* name) {
        bool enabled = false;
        EXPECT_TRUE(bridge::get_node_enabled(Scene(OverlayLayerId::BottomMenu), name, &enabled)) << name;
        return enabled;
    }

    // Holds the form file, so it has to outlive every Load; members are destroyed in reverse
    // order, which removes it last.
    test_support::TempDir temp_;
    std::wstring form_;
    std::unique_ptr<render_context> context_;
};

TEST(OverlayNotice, WidthFollowsTheButtonTextWithinTheClient) {
    struct Case {
        float text, width, expected;
    };
    // The width is the text plus 16, at least 80, and at most the client less 16, but never below
    // 1. So 40 + 16 = 56 is raised to 80, 300 + 16 = 316 fits, a client of 90 leaves 74, and a
    // client of 10 would leave -6 and gives 1.
    const Case cases[] = {{40, 1280, 80}, {300, 1280, 316}, {300, 90, 74}, {300, 10, 1}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(NoticeWidth(c.text, c.width, 1.0f), c.expected) << c.text << " " << c.width;
    // Margins and minimum both grow with the scale: 40 + 32 = 72 is still below the minimum of
    // 160.
    EXPECT_FLOAT_EQ(NoticeWidth(40, 1280, 2.0f), 160);
}

TEST_F(OverlayPanels, LoadingSetsUpEachLayerAndLeavesAMissingRootInert) {
    LoadAll();
    Load(OverlayLayerId::SpeedSize, "PanelSpeedSize");
    EXPECT_EQ(Scene(OverlayLayerId::SpeedSize), nullptr);
    EXPECT_NE(Scene(OverlayLayerId::TopMenu), nullptr);
    // Asking for an inert layer to be shown must change nothing, as there is no scene to draw.
    SetOverlayLayerVisible(context_.get(), OverlayLayerId::SpeedSize, true);
    EXPECT_EQ(Layer(OverlayLayerId::SpeedSize).visible, 0) << "an inert layer ignores the rule";

    // The visible flag and the scene are held in both the layer and its panel, and loading has to
    // set both alike.
    EXPECT_EQ(Layer(OverlayLayerId::BottomMenu).visible, 1);
    EXPECT_EQ(Layer(OverlayLayerId::BottomMenu).panel->visible, 1);
    EXPECT_EQ(Layer(OverlayLayerId::BottomMenu).panel->scene, Scene(OverlayLayerId::BottomMenu));
    EXPECT_EQ(Layer(OverlayLayerId::Logo).panel->visible, 0);
    // The form does not hide these controls; loading does, so that an OSD panel first appears with
    // its text alone.
    EXPECT_FALSE(Visible(OverlayLayerId::OsdTime, "PanelOSDTimeSet"));
    EXPECT_FALSE(Visible(OverlayLayerId::OsdTime, "PanelOSDTimeColor"));
    EXPECT_FALSE(Visible(OverlayLayerId::OsdText, "PanelOSDTextSet"));
    EXPECT_FALSE(Visible(OverlayLayerId::OsdText, "OSDVolume"));
    uint32_t colour = 0;
    ASSERT_TRUE(bridge::get_color_panel_color(Scene(OverlayLayerId::OsdTextColor), "PanelOSDTextColorPanel", &colour));
    // The font colour of "OSDText" in the form, carried over into the separate colour panel.
    EXPECT_EQ(colour, 0xFF102030u);

    // The root name is independent of the layer id, so another panel's root serves here. Zero and
    // negative scales are both raised to 0.1, which keeps the layout from collapsing or turning
    // over.
    Load(OverlayLayerId::Playlist, "PanelOSDText", false, 0.0f);
    EXPECT_FLOAT_EQ(Layer(OverlayLayerId::Playlist).scale, 0.1f);
    Load(OverlayLayerId::Playlist, "PanelOSDText", false, -1.0f);
    EXPECT_FLOAT_EQ(Layer(OverlayLayerId::Playlist).scale, 0.1f);
}

TEST_F(OverlayPanels, TheOsdLayersGrowOnlyInFullScreenAndHidingClearsAResize) {
    LoadAll();
    // The top menu was loaded with scale 1, so its scene scale is the bare DPI factor the other
    // layers can be compared with.
    const float dpi = bridge::get_scene_scale(Scene(OverlayLayerId::TopMenu));
    // Loaded with scale 2, yet in a window the OSD text stays at the DPI factor.
    EXPECT_FLOAT_EQ(bridge::get_scene_scale(Scene(OverlayLayerId::OsdText)), dpi);
    context_->full_screen = 1;
    // Setting full_screen does not lay anything out by itself; the new scale takes effect only
    // with the next layout of each layer.
    for (OverlayLayerId id : {OverlayLayerId::OsdText, OverlayLayerId::TopMenu}) LayoutOverlayLayer(context_.get(), id);
    EXPECT_FLOAT_EQ(bridge::get_scene_scale(Scene(OverlayLayerId::OsdText)), 2 * dpi);
    EXPECT_FLOAT_EQ(bridge::get_scene_scale(Scene(OverlayLayerId::TopMenu)), dpi);

    OverlayLayer& osd = Layer(OverlayLayerId::OsdText);
    // Put in the state of a resize in progress on a panel with nothing to redraw, so that the
    // changes made by the show and hide calls can be seen.
    osd.resizing = 1;
    osd.panel->dirty = 0;
    SetOverlayLayerVisible(context_.get(), OverlayLayerId::OsdText, true);
    EXPECT_TRUE(Visible(OverlayLayerId::OsdText, "PanelOSDText"));
    SetOverlayLayerVisible(context_.get(), OverlayLayerId::OsdText, false);
    // A layer hidden in the middle of a resize must not still be resizing when it is shown again.
    EXPECT_EQ(osd.resizing, 0);
    EXPECT_EQ(osd.panel->visible, 0);
    EXPECT_EQ(osd.panel->dirty, 1);
    EXPECT_FALSE(Visible(OverlayLayerId::OsdText, "PanelOSDText"));
}

TEST_F(OverlayPanels, TheFoundNoticeIsSizedToItsButtonAndPlacedAboveTheBottomMenu) {
    Load(OverlayLayerId::SubtitlesFound, "PanelZazuRizu");
    ui::fmx::Scene* scene = Scene(OverlayLayerId::SubtitlesFound);
    ASSERT_NE(scene, nullptr);
    float text_width = 0, text_height = 0;
    // The text width depends on the fonts installed, so it is measured here and not written as a
    // number; the comparisons below allow half a pixel for the same reason.
    ASSERT_TRUE(bridge::measure_node_text(scene, "btnSubDown", &text_width, &text_height));
    const float s = bridge::get_scene_scale(scene);
    float left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(bridge::get_node_bounds(scene, "PanelZazuRizu", &left, &top, &right, &bottom));
    EXPECT_NEAR(right - left, NoticeWidth(text_width, 1280, s), 0.5f);
    // The margins are scaled by DPI. At s = 1 the notice starts at x = 8 and y = 600; being 40
    // high in the form, it ends above the bottom menu, which starts at 660.
    EXPECT_NEAR(left, 8 * s, 0.5f);
    EXPECT_NEAR(top, 720 - 120 * s, 0.5f);
}

TEST_F(OverlayPanels, RefreshWithoutPlayerDisablesTheButtonsAndShowsTheLogo) {
    LoadAll();
    context_->app_title = L"DEVUrorov";
    // No media_player is set, which is what makes this the case without a player.
    RefreshOverlay(context_.get());
    for (const char* button : {"BtPlay", "BtBack", "BtStep", "btNext"}) EXPECT_FALSE(Enabled(button)) << button;
    // Full screen does not depend on media, so its button stays usable.
    EXPECT_TRUE(Enabled("BtFullScreen"));
    EXPECT_FALSE(Visible(OverlayLayerId::BottomMenu, "btPause"));
    EXPECT_EQ(Layer(OverlayLayerId::Logo).panel->visible, 1);
    std::wstring title;
    ASSERT_TRUE(bridge::get_node_text(Scene(OverlayLayerId::TopMenu), "LabelFileName", &title));
    // With no current file the title label falls back to the application title.
    EXPECT_EQ(title, L"DEVUrorov");
    EXPECT_DOUBLE_EQ(OverlaySeekFraction(context_.get()), 0.0);

    // Changing a layer's visibility marks its panel dirty, so clearing the flag by hand reveals
    // whether the second refresh runs the rule again.
    Layer(OverlayLayerId::Logo).panel->dirty = 0;
    RefreshOverlay(context_.get());
    EXPECT_EQ(Layer(OverlayLayerId::Logo).panel->dirty, 0) << "already shown: the rule is not run again";
}

TEST_F(OverlayPanels, RefreshFollowsThePlayerAndKeepsTheDisplayAwakeOnlyWhilePlaying) {
    LoadAll();
    context_->media_player = player_;
    context_->current_path = L"C:\\film.mkv";
    // Above the slider's maximum of 200, to show that the refresh clamps it.
    context_->settings.Volume = 250;
    fake_vlc::script().state = libvlc_Playing;
    // The script counts in microseconds and the context in milliseconds, so 30000000 arrives as
    // 30000.
    fake_vlc::script().time_us = 30000000;
    fake_vlc::script().length_us = 60000000;
    fake_vlc::script().position = 0.5;
    RefreshOverlay(context_.get());
    EXPECT_TRUE(g_last_execution_state & ES_DISPLAY_REQUIRED);
    EXPECT_TRUE(Visible(OverlayLayerId::BottomMenu, "btPause"));
    EXPECT_TRUE(Enabled("BtPlay"));
    EXPECT_EQ(Layer(OverlayLayerId::Logo).panel->visible, 0);
    EXPECT_EQ(context_->playback_time_ms, 30000);
    EXPECT_EQ(context_->playback_length_ms, 60000);
    double volume = 0;
    ASSERT_TRUE(bridge::get_node_value(Scene(OverlayLayerId::VolumeSlider), "SliderVolume", &volume));
    EXPECT_DOUBLE_EQ(volume, 200);

    fake_vlc::script().state = libvlc_Paused;
    // Values that cannot be used: negative times and a position beyond 1. The refresh must keep
    // the last good ones, 30000, 60000 and 0.5, so that the labels and seek bar do not jump.
    fake_vlc::script().time_us = -1;
    fake_vlc::script().length_us = -1;
    fake_vlc::script().position = 1.5;
    RefreshOverlay(context_.get());
    // Pausing has to send a new request without the display flag, or the screen would stay awake.
    EXPECT_FALSE(g_last_execution_state & ES_DISPLAY_REQUIRED);
    EXPECT_EQ(context_->paused, 1);
    EXPECT_EQ(context_->playback_time_ms, 30000);
    EXPECT_EQ(context_->playback_length_ms, 60000);
    EXPECT_FLOAT_EQ(context_->playback_position, 0.5f);
}

TEST_F(OverlayPanels, TheSeekBarFollowsTheSeekTargetThenTheResumePoint) {
    context_->media_player = player_;
    context_->playback_length_ms = 60000;
    context_->seek_accel.active = 1;
    context_->seek_accel.target_ms = 30000;
    // 30000 of 60000 ms gives 0.5; the target of 90000 below would give 1.5 and is clamped to 1.
    EXPECT_DOUBLE_EQ(OverlaySeekFraction(context_.get()), 0.5);
    context_->seek_accel.target_ms = 90000;
    EXPECT_DOUBLE_EQ(OverlaySeekFraction(context_.get()), 1.0);
    // A negative target means there is none, even though active is still set, so the resume point
    // takes over.
    context_->seek_accel.target_ms = -1;
    context_->resume_pending = 1;
    context_->resume_position = 0.25f;
    EXPECT_DOUBLE_EQ(OverlaySeekFraction(context_.get()), 0.25);
    // Without a resume position the resume time is divided by the length: 15000 / 60000 = 0.25.
    context_->resume_position = 0;
    context_->resume_time_ms = 15000;
    EXPECT_DOUBLE_EQ(OverlaySeekFraction(context_.get()), 0.25);
}

TEST_F(OverlayPanels, TheShownTimePrefersTheSeekTargetThenTheResumeTime) {
    // The first five fields go into the context, time and length are the arguments, and the last
    // three are the expected display.
    struct Case {
        bool accel;
        int64_t target;
        bool resume;
        int64_t resume_time;
        float resume_position;
        int64_t time, length, shown, remaining, shown_length;
    };
    // In order: the seek target beats the resume time; a target of -1 gives way to it; a resume
    // position alone is turned into time, 0.5 * 60000 = 30000; without a length that is
    // impossible, so the playback time stays; a time past the end is shown as it is with 0
    // remaining; and a negative length counts as 0.
    const Case cases[] = {
        {true, 40000, true, 10000, 0.1f, 5000, 60000, 40000, 20000, 60000},
        {true, -1, true, 10000, 0.1f, 5000, 60000, 10000, 50000, 60000},
        {false, 0, true, 0, 0.5f, 5000, 60000, 30000, 30000, 60000},
        {false, 0, true, 0, 0.5f, 5000, 0, 5000, 0, 0},
        {false, 0, false, 0, 0, 70000, 60000, 70000, 0, 60000},
        {false, 0, false, 0, 0, 5000, -1, 5000, 0, 0},
    };
    for (const Case& c : cases) {
        // The cases share one context, so each sets every field and nothing carries over from the
        // case before.
        context_->seek_accel.active = c.accel;
        context_->seek_accel.target_ms = c.target;
        context_->resume_pending = c.resume;
        context_->resume_time_ms = c.resume_time;
        context_->resume_position = c.resume_position;
        const TimeDisplay display = ComputeTimeDisplay(context_.get(), c.time, c.length);
        EXPECT_EQ(display.time_ms, c.shown) << c.time;
        EXPECT_EQ(display.remaining_ms, c.remaining) << c.time;
        EXPECT_EQ(display.length_ms, c.shown_length) << c.time;
    }
}

TEST_F(OverlayPanels, TheTimeLabelShortensThenHidesAndStaysCentred) {
    Load(OverlayLayerId::BottomMenu, "PanelBottomMenu", true);
    ui::fmx::Scene* scene = Scene(OverlayLayerId::BottomMenu);
    // Time, length and remaining: 61 s is 01:01, 3000 s is 50:00, and 3000000 - 61000 = 2939000.
    const TimeDisplay display{61000, 3000000, 2939000};
    // Moves the middle panel's left edge to mid_left pixels, which sets the room for the label,
    // and updates it. The text is returned even when the label ends up hidden, so visibility is
    // checked separately.
    auto label = [&](float mid_left) {
        bridge::set_node_pixel_position(scene, "PanelBottomMenuMid", mid_left, 0);
        UpdateTimeLabel(scene, 0, display, L"");
        std::wstring text;
        EXPECT_TRUE(bridge::get_node_text(scene, "LabelTime", &text));
        return text;
    };
    EXPECT_EQ(label(900), L"01:01/50:00");
    EXPECT_TRUE(Visible(OverlayLayerId::BottomMenu, "LabelTime"));
    float left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    // Measured while the label holds the long text; the width is used again below to choose a gap
    // too narrow for it.
    ASSERT_TRUE(bridge::measure_node_text(scene, "LabelTime", &width, &height));
    ASSERT_TRUE(bridge::get_node_bounds(scene, "LabelTime", &left, &top, &right, &bottom));
    float sub_left = 0, sub_top = 0, sub_right = 0, sub_bottom = 0;
    ASSERT_TRUE(bridge::get_node_bounds(scene, "btSetSub", &sub_left, &sub_top, &sub_right, &sub_bottom));
    // The label is centred between 9 pixels inside the right edge of "btSetSub" and the middle
    // panel. With that edge at 240, a would be 231 and the centre (231 + 900) / 2 = 565.5.
    const float a = sub_right - 9;
    EXPECT_NEAR(left, a + (900 - a) / 2 - width / 2, 0.5f);

    // The short text has 5 of the long text's 11 characters, so 60% of the long width holds the
    // short form but not the long one.
    const float room_for_short = sub_right + 8 + width * 0.6f;
    EXPECT_EQ(label(room_for_short), L"01:01");
    EXPECT_TRUE(Visible(OverlayLayerId::BottomMenu, "LabelTime"));
    // Leaves about one pixel, too little even for the short text.
    label(sub_right + 9);
    EXPECT_FALSE(Visible(OverlayLayerId::BottomMenu, "LabelTime"));

    bridge::set_node_text(scene, "LabelTime", L"x");
    // A null scene is accepted and ignored. The update that follows replaces the "x" and finds
    // room for the long text again.
    UpdateTimeLabel(nullptr, 0, display, L"");
    EXPECT_EQ(label(900), L"01:01/50:00");
    EXPECT_EQ(LongTimeLabelText(2, TimeDisplay{}, L"12:00"), L"00:00") << "no clock without a length";
}

TEST_F(OverlayPanels, TrackCountTexts) {
    EXPECT_EQ(TrackCountText(context_.get(), 1), L"1 ścieżka");
    EXPECT_EQ(TrackCountText(context_.get(), 3), L"3 ścieżki");
    // A null context means no translations, so the built-in Polish words are used; 0 takes the
    // same form as 3.
    EXPECT_EQ(TrackCountText(nullptr, 0), L"0 ścieżki");
    // A translation with one "%u" is used; any other "%" falls back; the
    // text is cut to 47 characters.
    const struct {
        // Used as a format string for the count, which is why "%s" must be refused: it would treat
        // the number as a pointer.
        const wchar_t* format;
        const wchar_t* three;
    } translations[] = {
        {L"%u tracks", L"3 tracks"},
        {L"%s tracks", L"3 ścieżki"},
        {L"%u of %u", L"3 ścieżki"},
        {L"%u very long translation of the words track count here", L"3 very long translation of the words track coun"},
    };
    for (const auto& t : translations) {
        context_->settings.translations["TrackCountFormat"] = t.format;
        EXPECT_EQ(TrackCountText(context_.get(), 3), t.three) << t.format;
    }
    // A count of 1 has its own translation, used as it stands; the long format from the loop is
    // still set and must not be used here.
    context_->settings.translations["TrackOne"] = L"1 track";
    EXPECT_EQ(TrackCountText(context_.get(), 1), L"1 track");
}

vlc_lib::TrackInfo SubtitleTrack(const std::string& id, const std::wstring& name, bool selected = false) {
    vlc_lib::TrackInfo track;
    track.id = id;
    track.name = name;
    track.selected = selected;
    return track;
}

// The media information's subtitle line: the external file, a chosen or
// selected track, or none, and each local file counted once.
TEST_F(OverlayPanels, TheMediaInformationNamesTheSubtitlesInUse) {
    context_->media_player = player_;
    context_->current_path = L"C:\\Films\\film.mkv";
    // The id a track gets when it comes from the local file: the MD5 of the file's URI, then a
    // stream suffix. It lets a listed track be matched to film.srt.
    const std::string slave_id = vlc_lib::Md5Hex(vlc_lib::PathToFileUri(L"C:\\Films\\film.srt")) + "/2";
    const struct {
        const char* name;
        bool off;
        const wchar_t* file;
        const wchar_t* label;
        // The id of the chosen track, not its name: "s2" selects the track named "Deutsch".
        const char* chosen;
        std::vector<vlc_lib::TrackInfo> tracks;
        const wchar_t* line;
    } cases[] = {
        {"off", true, L"", L"", "", {}, L"Napisy: wyłączone (1 ścieżka)"},
        {"file with a label", false, L"C:\\Films\\film.srt", L"Polish", "", {}, L"Napisy: Polish (1 ścieżka)"},
        {"file without a label", false, L"C:\\Films\\film.srt", L"", "", {}, L"Napisy: film.srt (1 ścieżka)"},
        {"chosen track", false, L"", L"", "s2",
         {SubtitleTrack("s1", L"English"), SubtitleTrack("s2", L"Deutsch")},
         L"Napisy: Deutsch (3 ścieżki)"},
        {"selected, no name", false, L"", L"", "",
         {SubtitleTrack("s1", L"", true)}, L"Napisy: napisy (2 ścieżki)"},
        {"tracks, none selected", false, L"", L"", "", {SubtitleTrack("s1", L"English")},
         L"Napisy: wyłączone (2 ścieżki)"},
        {"the local file listed as a slave", false, L"", L"", "", {SubtitleTrack(slave_id, L"film.srt")},
         L"Napisy: wyłączone (1 ścieżka)"},
    };
    // Each pass replaces all the subtitle fields of the context, so the cases do not affect one
    // another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context_->subtitle_tracks = c.tracks;
        context_->subtitles_off = c.off ? 1 : 0;
        context_->subtitle_file = c.file;
        context_->subtitle_track_name = c.chosen;
        // One local file is present in every case, so the count is 1 plus the tracks that do not
        // come from it: two others give 3, while the track with slave_id adds nothing and leaves
        // 1. The label is found through the path; when it is empty, the file name is shown.
        context_->local_subtitles = {{L"C:\\Films\\film.srt", c.label}};
        ShowMediaInfo(context_.get());
        // The line is one of several in the text, so it is searched for and not compared as a
        // whole.
        EXPECT_NE(context_->osd_text.find(c.line), std::wstring::npos) << std::string(c.name);
    }
    context_->local_subtitles.clear();
    context_->subtitle_tracks.clear();
    context_->subtitles_off = 0;
    context_->subtitle_file.clear();
    context_->subtitle_track_name.clear();
    // With no file and no track the line says there are none ("brak"), which differs from
    // subtitles that exist but are switched off ("wyłączone").
    ShowMediaInfo(context_.get());
    EXPECT_NE(context_->osd_text.find(L"Napisy: brak"), std::wstring::npos);
}

TEST(OverlayValues, ColourAndSubtitleStyle) {
    player::settings::PlayerSettings settings;
    struct Adjust {
        double b, c, s;
        bool enabled;
        float brightness, contrast, saturation;
    };
    // Brightness maps to 1 + b / 10, so -8 gives 0.2 and 8 gives 1.8. The filter turns on only for
    // a real change: a saturation of 1.00001 counts as neutral, 1.001 does not. In the last row
    // saturation 3.5 is limited to 3.
    const Adjust cases[] = {
        {0, 0, 1, false, 1, 1, 1},           {0, 0, 1.00001, false, 1, 1, 1.00001f},
        {0, 0, 1.001, true, 1, 1, 1.001f},   {-8, 0, 1, true, 0.2f, 1, 1},
        {8, 0, 1, true, 1.8f, 1, 1},         {-10, -1, 3.5, true, 0, 0, 3},
    };
    for (const Adjust& c : cases) {
        settings.Brightness = c.b;
        settings.Contrast = c.c;
        settings.Saturation = c.s;
        const VideoAdjust adjust = VideoAdjustValues(settings);
        EXPECT_EQ(adjust.enabled, c.enabled) << c.b << " " << c.c << " " << c.s;
        EXPECT_FLOAT_EQ(adjust.brightness, c.brightness);
        EXPECT_FLOAT_EQ(adjust.contrast, c.contrast);
        EXPECT_FLOAT_EQ(adjust.saturation, c.saturation);
    }
    // 7.9 + 0.2 would be 8.1; the step stops at 8, and the returned text shows the limited value.
    settings.Brightness = 7.9;
    EXPECT_EQ(StepBrightness(&settings, L"Jasność", 0.2), L"Jasność: 8.0");
    EXPECT_DOUBLE_EQ(settings.Brightness, 8.0);
    settings.Brightness = 0.1;
    EXPECT_EQ(StepBrightness(&settings, L"Jasność", -0.1), L"Jasność: 0.0");
    EXPECT_EQ(settings.Brightness, 0.0);
    EXPECT_EQ(StepBrightness(&settings, L"%s%n", 0.2), L"%s%n: 0.2") << "the label is never a format";
    // The reset values are the neutral ones, so the adjustment is off afterwards.
    ResetColorControl(&settings);
    EXPECT_FALSE(VideoAdjustValues(settings).enabled);

    // 20% would give 0.2, but the scale has a floor of 0.35 that keeps the subtitles readable;
    // 100% is scale 1.
    settings.FontVol = 20;
    EXPECT_FLOAT_EQ(SubtitleStyleValues(settings).scale, 0.35f);
    settings.FontVol = 100;
    EXPECT_FLOAT_EQ(SubtitleStyleValues(settings).scale, 1.0f);
}

TEST_F(OverlayPanels, TheSubtitleStyleRoundTripsThroughItsPanel) {
    Load(OverlayLayerId::SubtitleSettings, "PanelSetNapisy");
    ui::fmx::Scene* scene = Scene(OverlayLayerId::SubtitleSettings);
    ASSERT_NE(scene, nullptr);
    player::settings::PlayerSettings settings;
    settings.FontVol = 120;
    settings.VerticalPercent = 98;
    settings.FontShadow = 4;
    settings.FontColor = 0xFFFFFF00u;
    ApplySubtitleStyleToPanel(&settings, scene);
    double value = 0;
    ASSERT_TRUE(bridge::get_node_value(scene, "NapisyPoziom", &value));
    // The slider runs opposite to the setting: 150 - 98 = 52.
    EXPECT_DOUBLE_EQ(value, 52);
    // A dragged slider can rest between whole steps. 150 - 51.6 = 98.4 must read back as 98;
    // cutting 51.6 down to 51 would give 99.
    bridge::set_node_value(scene, "NapisyPoziom", 51.6);
    // A separate settings object, so the values checked below have to come from the panel and not
    // from what was written into it.
    player::settings::PlayerSettings read;
    ReadSubtitleStylePanel(&read, scene);
    EXPECT_EQ(read.VerticalPercent, 98);
    EXPECT_EQ(read.FontVol, 120);
    EXPECT_EQ(read.FontShadow, 4);
    EXPECT_EQ(read.FontColor, 0xFFFFFF00u);
}

}  // namespace
