// The scene-event router's table with a fake window, the playlist file name
// rule and the OSD wheel steps.
#include "player/app/overlay_commands.h"

#include "player/app/overlay_input.h"
#include "player/state/overlay_panel.h"
#include "player/state/render_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using player_core::OverlayCommand;
using Kind = player_core::OverlayCommandKind;
using Event = ui::fmx::InputEvent;

// Stands in for the window. The tests set the public fields between calls, and the next
// translation reads them. The defaults mean no passthrough, a hidden playlist panel and a 5000 ms
// skip step, which is where the -5000 and 5000 of the skip cases come from.
class FakeActions final : public player_core::FmxActionServices {
public:
    bool IsPassthroughActive() override { return passthrough; }
    int32_t SkipStepMs() override { return skip_ms; }
    bool IsPlaylistPanelVisible() override { return playlist_visible; }

    bool passthrough = false;
    int32_t skip_ms = 5000;
    bool playlist_visible = false;
};

// Leaves every field but the kind at zero. Records are compared field by field, so an expected
// record built here also checks that the router filled in nothing the kind does not use.
OverlayCommand C(Kind kind) {
    OverlayCommand command;
    command.kind = static_cast<int32_t>(kind);
    return command;
}
OverlayCommand P(Kind kind, int32_t param, int32_t param2 = 0) {
    OverlayCommand command = C(kind);
    command.param = param;
    command.param2 = param2;
    return command;
}
// The record keeps its flag as a byte, so the bool is stored as exactly 1 or 0 and compares equal
// to what the router writes.
OverlayCommand F(Kind kind, bool flag) {
    OverlayCommand command = C(kind);
    command.flag = flag ? 1 : 0;
    return command;
}
// Panel 0 is also the default, so Dirty(0) equals a plain MarkSidePanelDirty record. Only panels 1
// and 2 show that the router sets the field.
OverlayCommand Dirty(int32_t panel) {
    OverlayCommand command = C(Kind::MarkSidePanelDirty);
    command.panel = panel;
    return command;
}
OverlayCommand Toggle(SidePanel panel) {
    OverlayCommand command = C(Kind::SidePanelToggle);
    command.side_panel = static_cast<int32_t>(panel);
    return command;
}
// The two bars travel in different fields, the top one in flag and the bottom one in param.
// Reveal(false, true) therefore has flag 0 and param 1.
OverlayCommand Reveal(bool top, bool bottom) {
    OverlayCommand command = F(Kind::RevealBars, top);
    command.param = bottom ? 1 : 0;
    return command;
}
OverlayCommand Popup(const char* name) {
    OverlayCommand command = C(Kind::OpenPopupMenu);
    command.text = name;
    return command;
}
// The fraction is compared exactly, so these cases require the router to pass the event's value on
// without rounding or scaling.
OverlayCommand Seek(double value) {
    OverlayCommand command = C(Kind::SeekToFraction);
    command.value = value;
    return command;
}

// For the playlist grid, value carries the row and index the column, with column 0 being the check
// column. Other controls keep index at -1.
Event Ev(int32_t kind, const char* name, double value = 0, int32_t index = -1) {
    Event event;
    event.kind = kind;
    event.name = name;
    event.value = value;
    event.index = index;
    return event;
}

// The path doubles as the title, which is enough here because the tests look only at marks, row
// numbers and whether rows remain.
player_core::PlaylistRow Row(const wchar_t* path, bool checked = false) {
    player_core::PlaylistRow row;
    row.path = path;
    row.title = path;
    row.checked = checked ? 1 : 0;
    return row;
}

// Each test gets a new context and new fake services, so nothing carries over between tests.
// Within one test the context stays, and later translations see what earlier ones wrote.
class OverlayCommands : public ::testing::Test {
protected:
    std::vector<OverlayCommand> Translate(const Event& event) {
        return player_core::TranslateSceneEvent(*context_, event, actions_);
    }
    std::unique_ptr<render_context> context_ = std::make_unique<render_context>();
    FakeActions actions_;
};

// Lists are compared whole, so the order of the commands counts as much as their content. Controls
// whose list lacks Refresh are checked for that too: BtRepeat gives SaveSettingsNow and nothing
// else.
TEST_F(OverlayCommands, EachControlGivesItsCommands) {
    struct Case {
        Event event;
        std::vector<OverlayCommand> expected;
    };
    const OverlayCommand refresh = C(Kind::Refresh);
    // Three kinds of edge sit among the plain cases. An event of kind None gives an empty list, an
    // unknown name still gives Refresh, and "btpause" counts as unknown because names match by
    // exact case. The narrator value 99.6 is rounded to 100.
    const Case cases[] = {
        {Ev(Event::None, "btPause"), {}},
        {Ev(Event::SeekChanged, "SliderPos", 0.4), {Seek(0.4), Reveal(false, true), refresh}},
        {Ev(Event::PopupRequest, "BtnX"), {Popup("BtnX"), Reveal(true, true), refresh}},
        {Ev(Event::ValueChanged, "SliderContrast", 0.5), {C(Kind::ApplyVideoAdjust), Dirty(0), refresh}},
        {Ev(Event::ValueChanged, "SliderVolumeAI", 99.6), {P(Kind::ChangeNarratorVolume, 100), Dirty(1), refresh}},
        {Ev(Event::ValueChanged, "NapisyPoziom", 20),
         {C(Kind::ReadSubtitleStyle), C(Kind::ApplySubtitleStyle), Dirty(2), refresh}},
        {Ev(Event::ValueChanged, "ColorPanelSubtitle", 1),
         {C(Kind::ReadSubtitleStyle), C(Kind::ApplySubtitleStyle), Dirty(2), refresh}},
        {Ev(Event::ValueChanged, "PanelOSDTextColorPanel", 1), {C(Kind::ApplyOsdTextColor), refresh}},
        {Ev(Event::ValueChanged, "PanelOSDTimeColorPanel", 1), {C(Kind::ApplyOsdTimeColor), refresh}},
        {Ev(Event::ValueChanged, "Unknown", 1), {refresh}},
        {Ev(Event::Click, "btPause"), {C(Kind::PlayPause), refresh}},
        {Ev(Event::Click, "BtPlay"), {C(Kind::PlayPause), refresh}},
        {Ev(Event::Click, "BtBack"), {P(Kind::SkipBy, -5000), refresh}},
        {Ev(Event::Click, "BtStep"), {P(Kind::SkipBy, 5000), refresh}},
        {Ev(Event::Click, "BtRepeat"), {C(Kind::SaveSettingsNow)}},
        {Ev(Event::Click, "btNext"), {F(Kind::NextMedia, true)}},
        {Ev(Event::Click, "LabelTime"), {C(Kind::CycleTimeLabel), refresh}},
        {Ev(Event::Click, "BtMinimalize"), {C(Kind::MinimizeWindow), refresh}},
        {Ev(Event::Click, "BtClose"), {C(Kind::CloseProgram), refresh}},
        {Ev(Event::Click, "BtVolume"), {Toggle(SidePanel::VolumeSlider)}},
        {Ev(Event::Click, "btSetSub"), {Toggle(SidePanel::SubtitleSettings)}},
        {Ev(Event::Click, "BtnSetupText"), {C(Kind::OsdTextSetupButton)}},
        {Ev(Event::Click, "BtnColorText"), {C(Kind::OsdTextColorPicker)}},
        {Ev(Event::Click, "BtnSetupTime"), {Popup("OSDTimeMenu")}},
        {Ev(Event::Click, "BtnColorTime"), {C(Kind::OsdTimeColorPicker)}},
        {Ev(Event::Click, "BtSizeUp"), {F(Kind::ResizeWindowStep, true)}},
        {Ev(Event::Click, "BtSizeDown"), {F(Kind::ResizeWindowStep, false)}},
        {Ev(Event::Click, "btShowPlayList"), {C(Kind::PlaylistButton)}},
        {Ev(Event::Click, "btnNarratorDown"), {C(Kind::TakeNarration)}},
        {Ev(Event::Click, "btnSubDown"), {C(Kind::TakeFoundSubtitles)}},
        {Ev(Event::Click, "PlaylistSave"), {C(Kind::SavePlaylistAs)}},
        {Ev(Event::Click, "PlaylistPrev"), {C(Kind::PreviousFile)}},
        {Ev(Event::Click, "PlaylistNext"), {C(Kind::NextPlaylistRow)}},
        {Ev(Event::Click, "btShowSearchMovie"), {C(Kind::SearchMovie)}},
        {Ev(Event::Click, "btColorControlReset"), {C(Kind::ResetVideoAdjust), refresh}},
        {Ev(Event::Click, "BtFullScreen"), {C(Kind::FullScreenToggle), refresh}},
        {Ev(Event::Click, "btpause"), {refresh}},
        {Ev(Event::Click, "Unknown"), {refresh}},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong control by name
    // and event kind.
    for (const Case& c : cases) EXPECT_EQ(Translate(c.event), c.expected) << c.event.name << " kind " << c.event.kind;
}

// The settings change during translation, not when the window later runs the commands. That is why
// the context can be read right after Translate without running anything.
TEST_F(OverlayCommands, SlidersWriteTheSettingsWhileTranslating) {
    Translate(Ev(Event::ValueChanged, "SliderBright", 2.5));
    EXPECT_DOUBLE_EQ(context_->settings.Brightness, 2.5);
    Translate(Ev(Event::ValueChanged, "SliderSaturation", 1.5));
    EXPECT_DOUBLE_EQ(context_->settings.Saturation, 1.5);

    struct Case {
        int old_volume;
        double value;
        int expected;
    };
    // Volume is rounded and kept within 0 to 200: 250 becomes 200, -3 becomes 0, 40.4 and 39.6
    // both become 40. The command has to carry the old volume, since the setting is already
    // overwritten by the time the command runs.
    const Case cases[] = {{150, 250, 200}, {150, -3, 0}, {0, 40.4, 40}, {80, 39.6, 40}};
    for (const Case& c : cases) {
        context_->settings.Volume = c.old_volume;
        EXPECT_EQ(Translate(Ev(Event::ValueChanged, "SliderVolume", c.value)),
                  (std::vector<OverlayCommand>{P(Kind::ChangeVolumeTo, c.old_volume, c.expected), Dirty(1),
                                               C(Kind::Refresh)}))
            << c.value;
        EXPECT_EQ(context_->settings.Volume, c.expected);
    }

    // With passthrough active the slider still marks its panel dirty, so it can be redrawn at the
    // kept volume, but the notice replaces ChangeVolumeTo. The setting stays at 90 although the
    // slider asked for 150.
    actions_.passthrough = true;
    context_->settings.Volume = 90;
    EXPECT_EQ(Translate(Ev(Event::ValueChanged, "SliderVolume", 150)),
              (std::vector<OverlayCommand>{Dirty(1), C(Kind::NoVolumeNotice), C(Kind::Refresh)}));
    EXPECT_EQ(context_->settings.Volume, 90) << "passthrough keeps the setting";
}

// Both button names act on the same state. The second click starts from the 1 left by the first
// and goes back to 0, and the command's flag names the value after the toggle.
TEST_F(OverlayCommands, AlwaysOnTopTogglesTheStateAndNamesTheNewValue) {
    EXPECT_EQ(Translate(Ev(Event::Click, "btAlwaysOnTop")),
              (std::vector<OverlayCommand>{F(Kind::AlwaysOnTop, true), C(Kind::Refresh)}));
    EXPECT_EQ(context_->always_on_top, 1);
    EXPECT_EQ(Translate(Ev(Event::Click, "btAlwaysOnTopFlat")),
              (std::vector<OverlayCommand>{F(Kind::AlwaysOnTop, false), C(Kind::Refresh)}));
    EXPECT_EQ(context_->always_on_top, 0);
}

// The outcome depends on three inputs. A hidden panel is filled and then toggled open, a visible
// one in mode 0 is only refilled, and a visible one already in mode 1 is toggled shut. Filling
// means LoadRadioList while there are no stations and RebuildListPanel once there are some.
TEST_F(OverlayCommands, TheRadioButtonOpensSwitchesOrClosesTheListPanel) {
    struct Case {
        bool visible;
        int mode;
        bool stations;
        std::vector<OverlayCommand> expected;
    };
    const Case cases[] = {
        {false, 0, false, {C(Kind::LoadRadioList), C(Kind::ListPanelToggle)}},
        {false, 1, true, {C(Kind::RebuildListPanel), C(Kind::ListPanelToggle)}},
        {true, 0, false, {C(Kind::LoadRadioList)}},
        {true, 0, true, {C(Kind::RebuildListPanel)}},
        {true, 1, true, {C(Kind::ListPanelToggle)}},
    };
    for (const Case& c : cases) {
        // Translation itself sets the mode to 1, and the context is shared by the cases, so the
        // panel state, mode and stations are all set anew before each one.
        actions_.playlist_visible = c.visible;
        context_->list_panel_mode = c.mode;
        context_->radio_stations.clear();
        if (c.stations) context_->radio_stations.push_back(Row(L"http://radio"));
        EXPECT_EQ(Translate(Ev(Event::Click, "btShowRadio")), c.expected) << c.visible << c.mode << c.stations;
        EXPECT_EQ(context_->list_panel_mode, 1);
    }
}

// Follows one playlist through marking, opening, removing and clearing, checking both the returned
// commands and the rows left in the context.
TEST_F(OverlayCommands, TheGridAndTheToolbarGoThroughThePlaylistController) {
    context_->playlist = {Row(L"C:\\a.mkv"), Row(L"C:\\b.mkv")};
    // A click in the check column toggles the mark and only rebuilds.
    EXPECT_EQ(Translate(Ev(Event::Click, "PlayListOSD", 1, 0)),
              (std::vector<OverlayCommand>{C(Kind::RebuildListPanel)}));
    EXPECT_EQ(context_->playlist[1].checked, 1);
    // A double click in the check column opens nothing.
    for (const OverlayCommand& command : Translate(Ev(Event::GridDoubleClick, "PlayListOSD", 0, 0)))
        EXPECT_NE(command.kind, static_cast<int32_t>(Kind::OpenRow));
    // A double click on a row's title opens it, added to the history.
    std::vector<OverlayCommand> open = Translate(Ev(Event::GridDoubleClick, "PlayListOSD", 1, 1));
    // ASSERT ends the test here, because back() on an empty vector would be undefined. Only the
    // last command is compared, so others may come before OpenRow.
    ASSERT_FALSE(open.empty());
    OverlayCommand expected = P(Kind::OpenRow, 1);
    expected.flag = 1;
    EXPECT_EQ(open.back(), expected);

    // The single row is marked and no row is current, so the mark alone decides what is removed.
    // The second click finds an empty list and must give no commands, not even a save.
    context_->playlist = {Row(L"C:\\a.mkv", true)};
    context_->playlist_current = -1;
    EXPECT_EQ(Translate(Ev(Event::Click, "PlaylistRemove")),
              (std::vector<OverlayCommand>{C(Kind::SaveSettingsNow), C(Kind::SaveDefaultPlaylist),
                                           C(Kind::RebuildListPanel)}));
    EXPECT_TRUE(context_->playlist.empty());
    EXPECT_TRUE(Translate(Ev(Event::Click, "PlaylistRemove")).empty()) << "nothing selected";

    // This row is unmarked: clearing does not look at the check marks, while removing does.
    context_->playlist = {Row(L"C:\\a.mkv")};
    EXPECT_EQ(Translate(Ev(Event::Click, "PlaylistClear")),
              (std::vector<OverlayCommand>{C(Kind::SaveSettingsNow), C(Kind::SaveDefaultPlaylist),
                                           C(Kind::RebuildListPanel)}));
    EXPECT_TRUE(context_->playlist.empty());
}

// The ending is matched without regard to case and only at the very end of the name. "a.PLS" stays
// as it is, while "a.m3u" and "a.pls.txt" get ".pls" added rather than having their extension
// replaced.
TEST(PlaylistSaveName, PlsIsAppendedUnlessTheNameEndsInIt) {
    struct Case {
        const wchar_t* chosen;
        const wchar_t* expected;
    };
    const Case cases[] = {{L"C:\\a.PLS", L"C:\\a.PLS"},
                          {L"C:\\a.pls", L"C:\\a.pls"},
                          {L"C:\\a.m3u", L"C:\\a.m3u.pls"},
                          {L"C:\\a", L"C:\\a.pls"},
                          {L"C:\\a.pls.txt", L"C:\\a.pls.txt.pls"}};
    for (const Case& c : cases) EXPECT_EQ(PlsFileName(c.chosen), c.expected) << c.chosen;
}

// A notch is 120 units and the division drops the remainder, so 250 gives 2 and -250 gives -2. A
// movement below one notch still counts as one step in its direction, as 30 and -30 show, and only
// 0 gives no step.
TEST(OsdWheel, StepsAreWholeNotchesAndAtLeastOne) {
    struct Case {
        int delta;
        int step;
    };
    const Case cases[] = {{120, 1}, {30, 1}, {360, 3}, {-120, -1}, {-30, -1}, {250, 2}, {-250, -2}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(OsdWheelStep(c.delta), c.step) << c.delta;
}

// These calls pass no scene, so they check the answers settled before any bounds are read. A
// hidden or absent panel is never "outside", while a shown panel without a scene, or with a number
// past the last panel such as 5, always is.
TEST(SidePanelEdges, LeftAndTopInsideRightAndBottomOutside) {
    EXPECT_FALSE(IsOutsideSidePanel(SidePanel::ColorControl, false, nullptr, 0, 0)) << "not shown";
    EXPECT_FALSE(IsOutsideSidePanel(SidePanel::None, true, nullptr, 0, 0));
    EXPECT_TRUE(IsOutsideSidePanel(SidePanel::ColorControl, true, nullptr, 0, 0)) << "no scene";
    EXPECT_TRUE(IsOutsideSidePanel(static_cast<SidePanel>(5), true, nullptr, 0, 0));
    EXPECT_FALSE(IsOutsideListPanel(false, false, nullptr, 0, 0));
    EXPECT_FALSE(IsOutsideListPanel(true, true, nullptr, 0, 0));
    EXPECT_TRUE(IsOutsideListPanel(true, false, nullptr, 0, 0)) << "no list scene";
}

}  // namespace
