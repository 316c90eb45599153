#include "ui/fmx/mouse_input.h"

#include "test_support/fmx/scene_test_fixture.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/node_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui::fmx;
using ui::fmx::detail::Node;

// Explicit geometry throughout, laid out at 1000 x 1000 and scale 1.
const char kForm[] = R"(object Form: TForm
  Size.Width = 1000
  Size.Height = 1000
  object Button: TButton
    Position.X = 10
    Position.Y = 10
    Size.Width = 100
    Size.Height = 30
  end
  object Toggle: TSpeedButton
    StaysPressed = True
    Position.X = 120
    Position.Y = 10
    Size.Width = 100
    Size.Height = 30
  end
  object MenuButton: TSpeedButton
    PopupMenu = MenuMain
    Position.X = 230
    Position.Y = 10
    Size.Width = 100
    Size.Height = 30
    object MenuButtonText: TLabel
      HitTest = False
      Align = Client
    end
  end
  object Combo: TComboBox
    Items.Strings = (
      'a'
      'b')
    Position.X = 450
    Position.Y = 10
    Size.Width = 100
    Size.Height = 22
  end
  object EmptyCombo: TComboBox
    Position.X = 560
    Position.Y = 10
    Size.Width = 100
    Size.Height = 22
  end
  object Check: TCheckBox
    Position.X = 10
    Position.Y = 50
    Size.Width = 100
    Size.Height = 20
  end
  object Radios: TLayout
    Position.X = 10
    Position.Y = 80
    Size.Width = 300
    Size.Height = 20
    object RadioA: TRadioButton
      IsChecked = True
      Size.Width = 50
      Size.Height = 20
    end
    object RadioB: TRadioButton
      Position.X = 60
      Size.Width = 50
      Size.Height = 20
    end
    object RadioC: TRadioButton
      GroupName = Other
      IsChecked = True
      Position.X = 120
      Size.Width = 50
      Size.Height = 20
    end
    object RadioD: TRadioButton
      GroupName = Other
      Position.X = 180
      Size.Width = 50
      Size.Height = 20
    end
    object RadioE: TRadioButton
      GroupName = other
      IsChecked = True
      Position.X = 240
      Size.Width = 50
      Size.Height = 20
    end
  end
  object Track: TTrackBar
    Position.X = 10
    Position.Y = 120
    Size.Width = 200
    Size.Height = 20
  end
  object VTrack: TTrackBar
    Orientation = Vertical
    Position.X = 250
    Position.Y = 120
    Size.Width = 20
    Size.Height = 200
  end
  object Spin: TSpinBox
    Min = 0
    Max = 10
    Frequency = 2
    Value = 9
    Position.X = 300
    Position.Y = 120
    Size.Width = 100
    Size.Height = 24
  end
  object Picker: TColorPanel
    Position.X = 450
    Position.Y = 120
    Size.Width = 150
    Size.Height = 100
  end
  object Edit: TEdit
    Text = 'hello'
    Position.X = 450
    Position.Y = 300
    Size.Width = 200
    Size.Height = 24
    object EditIcon: TLabel
      Cursor = crHandPoint
      Position.X = 180
      Size.Width = 20
      Size.Height = 24
    end
  end
  object EditBox: TLayout
    Position.X = 700
    Position.Y = 300
    Size.Width = 200
    Size.Height = 24
    object InnerEdit: TEdit
      Text = 'abc'
      Align = Client
    end
  end
  object Grid: TStringGrid
    Position.X = 10
    Position.Y = 350
    Size.Width = 300
    Size.Height = 265
    object ColA: TStringColumn
      Size.Width = 100
    end
    object ColHidden: TStringColumn
      Visible = False
      Size.Width = 50
    end
    object ColB: TStringColumn
      Size.Width = 100
    end
  end
  object HandLabel: TLabel
    Cursor = crHandPoint
    Position.X = 450
    Position.Y = 400
    Size.Width = 100
    Size.Height = 20
  end
  object SizeLabel: TLabel
    Cursor = crSizeWE
    Position.X = 560
    Position.Y = 400
    Size.Width = 100
    Size.Height = 20
  end
  object Link: TRectangle
    Cursor = crHandPoint
    Position.X = 450
    Position.Y = 430
    Size.Width = 100
    Size.Height = 20
  end
  object Plain: TRectangle
    Position.X = 560
    Position.Y = 430
    Size.Width = 100
    Size.Height = 20
  end
  object Disabled: TLayout
    Enabled = False
    Position.X = 450
    Position.Y = 470
    Size.Width = 200
    Size.Height = 40
    object Inner: TButton
      Position.X = 10
      Position.Y = 5
      Size.Width = 80
      Size.Height = 30
    end
  end
  object Hidden: TLayout
    Visible = False
    Position.X = 700
    Position.Y = 470
    Size.Width = 200
    Size.Height = 40
    object HiddenButton: TButton
      Size.Width = 80
      Size.Height = 30
    end
  end
  object Tabs: TTabControl
    Position.X = 700
    Position.Y = 550
    Size.Width = 200
    Size.Height = 100
    object TabA: TTabItem
      IsSelected = True
      Size.Width = 50
      Size.Height = 20
    end
    object TabB: TTabItem
      Position.X = 50
      Size.Width = 50
      Size.Height = 20
    end
  end
  object SliderPos: TRectangle
    Position.X = 10
    Position.Y = 700
    Size.Width = 400
    Size.Height = 10
    object Thumb: TRectangle
      HitTest = False
      Position.Y = -5
      Size.Width = 10
      Size.Height = 20
    end
  end
  object MenuMain: TPopupMenu
    object ItemOne: TMenuItem
      Text = 'One'
    end
  end
end
)";

// A valid 2 x 2 picture for the ImageDown2 slot.
Image SmallImage() {
    Image image;
    image.id = 99;
    image.width = 2;
    image.height = 2;
    image.stride = 8;
    image.pixels.assign(16, 0xFF);
    return image;
}

class MouseInputTest : public testing_support::SceneTest {
protected:
    void SetUp() override { Load(kForm, "Form", 1000, 1000); }

    // Press and release at one point.
    InputEvent Click(float x, float y) {
        on_mouse_down(scene_.get(), false, x, y);
        return on_mouse_up(scene_.get(), x, y);
    }

    static void ExpectEmpty(const InputEvent& event) {
        EXPECT_EQ(event.kind, InputEvent::None);
        EXPECT_EQ(event.name, "");
        EXPECT_EQ(event.value, 0);
        EXPECT_EQ(event.index, -1);
    }

    static void ExpectEvent(const InputEvent& event, int32_t kind, const std::string& name) {
        EXPECT_EQ(event.kind, kind);
        EXPECT_EQ(event.name, name);
    }
};

TEST_F(MouseInputTest, ButtonPressFollowsThePointerAndClicksOnlyInside) {
    Scene* scene = scene_.get();
    Node& button = N("Button");
    ExpectEmpty(on_mouse_down(scene, false, 50, 20));
    EXPECT_TRUE(button.is_pressed);
    EXPECT_TRUE(button.captured);
    EXPECT_TRUE(button.hovered);
    EXPECT_TRUE(is_capture_node(scene, "Button"));

    ExpectEmpty(on_mouse_move(scene, true, 500, 500));
    EXPECT_FALSE(button.is_pressed);
    EXPECT_FALSE(button.hovered) << "the hover follows the pointer";
    ExpectEmpty(on_mouse_move(scene, true, 60, 25));
    EXPECT_TRUE(button.is_pressed);
    ExpectEvent(on_mouse_up(scene, 60, 25), InputEvent::Click, "Button");
    EXPECT_FALSE(button.is_pressed);
    EXPECT_FALSE(button.captured);
    EXPECT_FALSE(has_mouse_capture(scene));

    // Released outside: nothing, and the press is cleared.
    on_mouse_down(scene, false, 50, 20);
    ExpectEmpty(on_mouse_up(scene, 500, 20));
    EXPECT_FALSE(button.is_pressed);
    EXPECT_FALSE(button.captured);
}

TEST_F(MouseInputTest, StaysPressedCyclesThroughTheSecondStateOnlyWithItsImage) {
    Node& toggle = N("Toggle");
    struct Step {
        bool pressed;
        bool pressed2;
    };
    const auto cycle = [&](const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectEvent(Click(150, 20), InputEvent::Click, "Toggle");
            EXPECT_EQ(toggle.is_pressed, steps[i].pressed);
            EXPECT_EQ(toggle.is_pressed2, steps[i].pressed2);
        }
    };
    cycle({{true, false}, {false, false}, {true, false}});
    toggle.is_pressed = false;

    toggle.bitmaps[kImageDown2] = SmallImage();
    cycle({{true, false}, {true, true}, {false, false}});

    // A broken picture counts as none.
    toggle.bitmaps[kImageDown2].stride = 4;
    cycle({{true, false}, {false, false}});

    // A held StaysPressed button keeps its look while the pointer wanders,
    // and a release outside drops the press.
    on_mouse_down(scene_.get(), false, 150, 20);
    on_mouse_move(scene_.get(), true, 500, 500);
    EXPECT_TRUE(toggle.is_pressed);
    ExpectEmpty(on_mouse_up(scene_.get(), 500, 500));
    EXPECT_FALSE(toggle.is_pressed);
}

TEST_F(MouseInputTest, PopupRequestsNameTheMenuOrTheComboDropDown) {
    // The label inside the button does not take part in hit testing.
    InputEvent event = Click(280, 20);
    ExpectEvent(event, InputEvent::PopupRequest, "MenuMain");
    EXPECT_EQ(event.index, -1);
    ExpectEvent(Click(500, 20), InputEvent::PopupRequest, "__combo:Combo");
    ExpectEmpty(Click(600, 20));  // no items

    N("Combo").name.clear();
    ExpectEmpty(Click(500, 20));

    on_mouse_down(scene_.get(), false, 280, 20);
    ExpectEmpty(on_mouse_up(scene_.get(), 280, 100));
}

TEST_F(MouseInputTest, LabelsRectanglesAndCheckBoxesClick) {
    ExpectEvent(Click(460, 405), InputEvent::Click, "HandLabel");
    ExpectEvent(Click(570, 405), InputEvent::Click, "SizeLabel");  // a label clicks with any cursor
    ExpectEvent(Click(460, 435), InputEvent::Click, "Link");
    ExpectEmpty(Click(570, 435));  // a rectangle clicks only with a hand cursor
    on_mouse_down(scene_.get(), false, 460, 405);
    ExpectEmpty(on_mouse_up(scene_.get(), 460, 300));

    Node& check = N("Check");
    ExpectEvent(Click(20, 55), InputEvent::Click, "Check");
    EXPECT_TRUE(check.is_checked);
    ExpectEvent(Click(20, 55), InputEvent::Click, "Check");
    EXPECT_FALSE(check.is_checked);
    on_mouse_down(scene_.get(), false, 20, 55);
    ExpectEmpty(on_mouse_up(scene_.get(), 200, 55));
    EXPECT_FALSE(check.is_checked) << "released outside: no toggle";
}

TEST_F(MouseInputTest, RadioButtonsCheckWithinTheirGroup) {
    const auto checked = [this] {
        std::string marks;
        for (const char* name : {"RadioA", "RadioB", "RadioC", "RadioD", "RadioE"}) {
            marks += N(name).is_checked ? '1' : '0';
        }
        return marks;
    };
    // An empty group name: every radio sibling is in the group.
    ExpectEvent(Click(75, 85), InputEvent::Click, "RadioB");
    EXPECT_EQ(checked(), "01000");
    // A named group: exactly that name, case and all.
    N("RadioC").is_checked = true;
    N("RadioE").is_checked = true;
    ExpectEvent(Click(195, 85), InputEvent::Click, "RadioD");
    EXPECT_EQ(checked(), "01011");
}

TEST_F(MouseInputTest, TrackBarsFollowTheDrag) {
    Scene* scene = scene_.get();
    Node& track = N("Track");
    InputEvent event = on_mouse_down(scene, false, 60, 130);
    ExpectEvent(event, InputEvent::ValueChanged, "Track");
    EXPECT_DOUBLE_EQ(event.value, 25);
    EXPECT_DOUBLE_EQ(track.value, 25);

    // The track reaches half a thumb past each end.
    event = on_mouse_move(scene, true, 400, 300);
    EXPECT_EQ(event.kind, InputEvent::ValueChanged);
    EXPECT_DOUBLE_EQ(event.value, 100);
    EXPECT_TRUE(track.hovered);

    // Moving without the button keeps the capture and the value.
    ExpectEmpty(on_mouse_move(scene, false, 110, 130));
    EXPECT_TRUE(is_capture_node(scene, "Track"));
    EXPECT_DOUBLE_EQ(track.value, 100);

    // Released outside the widened track: the value stays, the event comes.
    event = on_mouse_up(scene, 110, 300);
    ExpectEvent(event, InputEvent::ValueChanged, "Track");
    EXPECT_DOUBLE_EQ(event.value, 100);
    EXPECT_FALSE(has_mouse_capture(scene));
    // Released inside it: the value follows.
    on_mouse_down(scene, false, 60, 130);
    event = on_mouse_up(scene, 5, 130);
    EXPECT_DOUBLE_EQ(event.value, 0);

    Node& vertical = N("VTrack");
    vertical.min = 10;
    vertical.max = 20;
    EXPECT_DOUBLE_EQ(on_mouse_down(scene, false, 260, 120).value, 20) << "a vertical bar has its maximum on top";
    EXPECT_DOUBLE_EQ(on_mouse_move(scene, true, 260, 270).value, 12.5);
    EXPECT_NEAR(on_mouse_up(scene, 260, 319).value, 10.05, 1e-9);
}

TEST_F(MouseInputTest, SpinBoxStepsWhenReleasedOnThePressedHalf) {
    Scene* scene = scene_.get();
    Node& spin = N("Spin");
    // Halves are 2 + min(35, 20) = 22 pixels wide: ..322 and 378...
    ExpectEmpty(on_mouse_down(scene, false, 395, 130));
    EXPECT_EQ(spin.spin_step, 1);
    InputEvent event = on_mouse_up(scene, 380, 130);
    ExpectEvent(event, InputEvent::ValueChanged, "Spin");
    EXPECT_DOUBLE_EQ(event.value, 10) << "9 + 2 clamped to 10";
    EXPECT_EQ(spin.spin_step, 0);

    on_mouse_down(scene, false, 395, 130);
    ExpectEmpty(on_mouse_up(scene, 305, 130));
    on_mouse_down(scene, false, 350, 130);  // the middle
    ExpectEmpty(on_mouse_up(scene, 350, 130));
    EXPECT_DOUBLE_EQ(spin.value, 10);

    event = Click(322, 130);
    EXPECT_DOUBLE_EQ(event.value, 8);
    spin.value = 1;
    EXPECT_DOUBLE_EQ(Click(305, 130).value, 0) << "clamped to the minimum";
    EXPECT_EQ(scene->focused, &spin) << "the press focuses the spin box";
}

TEST_F(MouseInputTest, ColorPanelPicksHueInTheBarAndTheRestInTheSquare) {
    Scene* scene = scene_.get();
    Node& picker = N("Picker");
    picker.hsla = {0, 1, 0.5f, 0.5f};
    // The bar is x 585..600 and reaches 6 pixels above and below the panel.
    InputEvent event = on_mouse_down(scene, false, 590, 170);
    ExpectEvent(event, InputEvent::ValueChanged, "Picker");
    EXPECT_TRUE(scene->color_bar_drag);
    EXPECT_FLOAT_EQ(picker.hsla.hue, 0.5f);
    EXPECT_EQ(picker.color, 0x8000FFFFu);
    EXPECT_DOUBLE_EQ(event.value, static_cast<double>(0x8000FFFFu));

    // Dragged into the square, the hue still follows.
    event = on_mouse_move(scene, true, 500, 120);
    EXPECT_FLOAT_EQ(picker.hsla.hue, 0);
    EXPECT_FLOAT_EQ(picker.hsla.saturation, 1);
    EXPECT_EQ(picker.color, 0x80FF0000u);
    event = on_mouse_up(scene, 500, 250);
    EXPECT_FLOAT_EQ(picker.hsla.hue, 1);
    EXPECT_EQ(event.kind, InputEvent::ValueChanged);
    EXPECT_FALSE(scene->color_bar_drag);

    // The square: saturation across x 455..582, lightness down y 125..217.
    picker.use_alpha = false;
    event = on_mouse_down(scene, false, 455, 171);
    EXPECT_FLOAT_EQ(picker.hsla.saturation, 0);
    EXPECT_FLOAT_EQ(picker.hsla.lightness, 0.5f);
    EXPECT_EQ(picker.color, 0xFF808080u) << "without alpha the colour is opaque";
    on_mouse_move(scene, true, 582, 125);
    EXPECT_EQ(picker.color, 0xFFFFFFFFu);
    on_mouse_move(scene, true, 700, 171);
    EXPECT_EQ(picker.color, 0xFFFF0000u);
    on_mouse_up(scene, 700, 171);
    EXPECT_FLOAT_EQ(picker.hsla.alpha, 0.5f) << "the picker keeps its alpha";
}

TEST(ColorConversion, HslToArgbByTheCssRules) {
    struct Case {
        Hsla hsla;
        bool use_alpha;
        uint32_t argb;
    };
    const Case cases[] = {
        {{0, 1, 0.5f, 1}, true, 0xFFFF0000},      {{1.0f / 3, 1, 0.5f, 1}, true, 0xFF00FF00},
        {{2.0f / 3, 1, 0.5f, 1}, true, 0xFF0000FF}, {{1, 1, 0.5f, 1}, true, 0xFFFF0000},
        {{0.5f, 0, 0.25f, 1}, true, 0xFF404040},  {{0, 1, 1, 1}, true, 0xFFFFFFFF},
        {{0, 1, 0.25f, 0.5f}, true, 0x80800000},  {{0, 1, 0.25f, 0.5f}, false, 0xFF800000},
        {{0, 2, -1, 1}, true, 0xFF000000},        {{1.0f / 6, 0.5f, 0.75f, 0}, true, 0x00DFDF9F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hsla.hue << " " << c.hsla.saturation << " " << c.hsla.lightness);
        EXPECT_EQ(detail::hsla_to_color(c.hsla, c.use_alpha), c.argb);
    }
}

TEST_F(MouseInputTest, SeekSliderReportsTheFractionWhileDragged) {
    Scene* scene = scene_.get();
    Node& thumb = N("Thumb");
    // The thumb sticks 5 pixels out above the slider and is part of it.
    InputEvent event = on_mouse_down(scene, false, 12, 697);
    ExpectEvent(event, InputEvent::SeekChanged, "SliderPos");
    EXPECT_DOUBLE_EQ(event.value, 0.005);
    EXPECT_DOUBLE_EQ(scene->seek_fraction, 0.005);
    EXPECT_FLOAT_EQ(thumb.bounds.left, 7);

    event = on_mouse_move(scene, true, 110, 800);
    ExpectEvent(event, InputEvent::SeekChanged, "SliderPos");
    EXPECT_DOUBLE_EQ(event.value, 0.25);
    EXPECT_FLOAT_EQ(thumb.bounds.left, 105);
    set_seek_position(scene, 0.9);
    EXPECT_DOUBLE_EQ(scene->seek_fraction, 0.25) << "playback does not move the thumb under the user";
    EXPECT_DOUBLE_EQ(on_mouse_move(scene, true, 900, 705).value, 1);
    ExpectEmpty(on_mouse_up(scene, 900, 705));
    EXPECT_FALSE(has_mouse_capture(scene));

    // A move without the button ends the drag.
    on_mouse_down(scene, false, 210, 705);
    ExpectEmpty(on_mouse_move(scene, false, 220, 705));
    EXPECT_FALSE(has_mouse_capture(scene));
    EXPECT_TRUE(N("SliderPos").hovered);

    // A slider of no width, pressed on its thumb, seeks to 0.
    Node& slider = N("SliderPos");
    slider.bounds.right = slider.bounds.left;
    event = on_mouse_down(scene, false, 210, 705);
    ExpectEvent(event, InputEvent::SeekChanged, "SliderPos");
    EXPECT_DOUBLE_EQ(event.value, 0);
}

TEST_F(MouseInputTest, GridClicksDoubleClicksAndTheWheel) {
    Scene* scene = scene_.get();
    Node& grid = N("Grid");
    grid.row_count = 50;
    // Rows from y 373 (after the border and header), 24 pixels each, 10
    // visible; columns from x 12: ColA ..112, ColB ..212; the bar from 292.
    InputEvent event = Click(150, 450);
    ExpectEvent(event, InputEvent::Click, "Grid");
    EXPECT_DOUBLE_EQ(event.value, 3);
    EXPECT_EQ(event.index, 1) << "the hidden column takes no room";
    EXPECT_EQ(grid.row, 3);

    event = on_double_click(scene, 50, 380);
    ExpectEvent(event, InputEvent::GridDoubleClick, "Grid");
    EXPECT_DOUBLE_EQ(event.value, 0);
    EXPECT_EQ(event.index, 0);
    EXPECT_EQ(grid.row, 0);
    EXPECT_EQ(on_double_click(scene, 250, 380).index, 1) << "right of the last column: the last one";
    ExpectEmpty(on_double_click(scene, 150, 360));  // the header
    EXPECT_EQ(grid.row, 0);
    ExpectEmpty(Click(150, 360));

    // The wheel turns three rows a notch, clamped to the last page.
    grid.top_row = 45;
    EXPECT_TRUE(on_mouse_wheel(scene, -1, 150, 450));
    EXPECT_EQ(grid.top_row, 40);
    EXPECT_TRUE(on_mouse_wheel(scene, 2, 150, 450));
    EXPECT_EQ(grid.top_row, 34);
    EXPECT_TRUE(on_mouse_wheel(scene, 1000, 150, 450));
    EXPECT_EQ(grid.top_row, 0);
    EXPECT_FALSE(on_mouse_wheel(scene, 0, 150, 450));
    EXPECT_FALSE(on_mouse_wheel(scene, 1, 60, 130)) << "only a grid takes the wheel";
    EXPECT_FALSE(on_mouse_wheel(scene, 1, 990, 990));

    grid.top_row = 10;
    event = Click(150, 450);
    EXPECT_DOUBLE_EQ(event.value, 13) << "rows count from the top row";
}

TEST_F(MouseInputTest, GridScrollBarDragMovesOnlyTheTopRow) {
    Scene* scene = scene_.get();
    Node& grid = N("Grid");
    grid.row_count = 50;
    grid.row = 7;
    // Arrows of 16 at each end, the track 389..597 between them.
    ExpectEmpty(on_mouse_down(scene, false, 300, 493));
    EXPECT_TRUE(scene->grid_scroll_drag);
    EXPECT_TRUE(grid.captured);
    EXPECT_EQ(grid.top_row, 20);
    ExpectEmpty(on_mouse_move(scene, true, 500, 597));
    EXPECT_EQ(grid.top_row, 40);
    ExpectEmpty(on_mouse_move(scene, true, 500, 100));
    EXPECT_EQ(grid.top_row, 39) << "above the track counts as the top arrow";
    ExpectEmpty(on_mouse_up(scene, 150, 450));
    EXPECT_EQ(grid.row, 7);
    EXPECT_FALSE(grid.captured);
    EXPECT_FALSE(scene->grid_scroll_drag);

    // The arrows step one row; a move without the button ends the drag.
    grid.top_row = 5;
    on_mouse_down(scene, false, 300, 380);
    EXPECT_EQ(grid.top_row, 4);
    on_mouse_move(scene, true, 300, 610);
    EXPECT_EQ(grid.top_row, 5);
    ExpectEmpty(on_mouse_move(scene, false, 300, 610));
    EXPECT_FALSE(has_mouse_capture(scene));
    EXPECT_FALSE(grid.captured);
    ExpectEmpty(Click(300, 450));  // the bar is no row

    // Rows that all fit: no bar, the column runs to the border.
    grid.row_count = 5;
    EXPECT_FALSE(detail::grid_scrollbar_hit(grid, 300, 450));
    EXPECT_EQ(Click(300, 380).index, 1);
    ExpectEmpty(Click(150, 500));  // below the last row
}

TEST_F(MouseInputTest, EditBoxesTakeTheCaretAndTheFocus) {
    Scene* scene = scene_.get();
    Node& edit = N("Edit");
    services_.now = 5000;
    // Text from x 456, 7 pixels a unit: x 471 is 15 pixels in, caret 2.
    ExpectEmpty(on_mouse_down(scene, false, 471, 310));
    EXPECT_EQ(scene->focused, &edit);
    EXPECT_TRUE(edit.focused);
    EXPECT_EQ(edit.caret_time, 5000u);
    EXPECT_EQ(edit.caret_pos, 2u);
    EXPECT_EQ(edit.selection_anchor, 2u);
    // Dragging extends the selection, even outside the box.
    ExpectEmpty(on_mouse_move(scene, true, 1000, 10));
    EXPECT_EQ(edit.caret_pos, 5u);
    EXPECT_EQ(edit.selection_anchor, 2u);
    EXPECT_TRUE(edit.hovered);
    ExpectEmpty(on_mouse_up(scene, 1000, 10));
    // Shift extends a press from where the anchor is; a press on the
    // icon inside the box belongs to the box.
    ExpectEmpty(on_mouse_down(scene, true, 640, 310));
    EXPECT_EQ(edit.caret_pos, 5u);
    EXPECT_EQ(edit.selection_anchor, 2u);
    on_mouse_up(scene, 640, 310);
    on_mouse_down(scene, false, 451, 310);
    EXPECT_EQ(edit.caret_pos, 0u);
    EXPECT_EQ(edit.selection_anchor, 0u);
    on_mouse_up(scene, 451, 310);

    // A press elsewhere takes the focus away; a spin box takes it.
    on_mouse_down(scene, false, 900, 900);
    EXPECT_EQ(scene->focused, nullptr);
    EXPECT_FALSE(edit.focused);
    on_mouse_up(scene, 900, 900);
    on_mouse_down(scene, false, 350, 130);
    EXPECT_EQ(scene->focused, &N("Spin"));

    // A double click on an edit box inside a layout selects all its text.
    Node& inner = N("InnerEdit");
    ExpectEmpty(on_double_click(scene, 710, 310));
    EXPECT_EQ(scene->focused, &inner);
    EXPECT_FALSE(N("Spin").focused);
    EXPECT_EQ(inner.selection_anchor, 0u);
    EXPECT_TRUE(inner.anchor_leading);
    EXPECT_EQ(inner.caret_pos, 3u);
    EXPECT_FALSE(inner.caret_leading);
}

TEST_F(MouseInputTest, NestedControlsAndTabs) {
    // A disabled parent does not block its child; an invisible one does.
    ExpectEvent(Click(470, 480), InputEvent::Click, "Inner");
    EXPECT_FALSE(hit_test(scene_.get(), 500, 10000));
    ExpectEmpty(Click(710, 480));
    EXPECT_TRUE(hit_test(scene_.get(), 710, 480)) << "the form lies under it";
    EXPECT_FALSE(N("HiddenButton").hovered);

    Node& tab_b = N("TabB");
    ExpectEmpty(Click(760, 560));
    EXPECT_TRUE(tab_b.is_selected);
    EXPECT_FALSE(N("TabA").is_selected);
    on_mouse_down(scene_.get(), false, 710, 560);
    ExpectEmpty(on_mouse_up(scene_.get(), 710, 600));
    EXPECT_TRUE(tab_b.is_selected) << "released off the header: no change";
}

TEST_F(MouseInputTest, HoverCaptureAndItsRelease) {
    Scene* scene = scene_.get();
    Node& button = N("Button");
    Node& link = N("Link");
    ExpectEmpty(on_mouse_move(scene, false, 50, 20));
    EXPECT_TRUE(button.hovered);
    EXPECT_EQ(scene->hovered, &button);
    ExpectEmpty(on_mouse_move(scene, false, 460, 435));
    EXPECT_FALSE(button.hovered);
    EXPECT_TRUE(link.hovered);
    ExpectEmpty(on_mouse_leave(scene));
    EXPECT_FALSE(link.hovered);
    EXPECT_EQ(scene->hovered, nullptr);

    on_mouse_down(scene, false, 50, 20);
    EXPECT_TRUE(has_mouse_capture(scene));
    EXPECT_FALSE(is_capture_node(scene, "button"));
    EXPECT_FALSE(is_capture_node(scene, nullptr));
    release_mouse_capture(scene);
    EXPECT_FALSE(has_mouse_capture(scene));
    EXPECT_FALSE(button.captured);
    EXPECT_FALSE(button.is_pressed);
    ExpectEmpty(on_mouse_up(scene, 50, 20));  // no click after the capture was dropped

    Node& toggle = N("Toggle");
    on_mouse_down(scene, false, 150, 20);
    release_mouse_capture(scene);
    EXPECT_TRUE(toggle.is_pressed) << "a StaysPressed button keeps its state";
    EXPECT_FALSE(toggle.captured);

    on_mouse_down(scene, false, 590, 170);
    release_mouse_capture(scene);
    EXPECT_FALSE(scene->color_bar_drag);
}

TEST_F(MouseInputTest, CursorKinds) {
    struct Case {
        float x, y;
        int32_t cursor;
    };
    const Case cases[] = {
        {460, 310, kCursorIBeam},          {640, 310, kCursorIBeam},  // the hand label inside the edit box
        {460, 405, kCursorHand},           {570, 405, kCursorSizeWestEast},
        {460, 435, kCursorHand},           {570, 435, kCursorArrow},
        {710, 310, kCursorIBeam},          {2000, 10, kCursorArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(cursor_at(scene_.get(), c.x, c.y), c.cursor);
    }
    N("Plain").cursor_size_all = true;
    EXPECT_EQ(cursor_at(scene_.get(), 570, 435), kCursorSizeAll);
}

TEST(MouseInputNoScene, EveryCallAnswersEmpty) {
    Scene rootless;
    for (Scene* scene : {static_cast<Scene*>(nullptr), &rootless}) {
        EXPECT_EQ(on_mouse_down(scene, true, 1, 1).kind, InputEvent::None);
        EXPECT_EQ(on_mouse_move(scene, true, 1, 1).kind, InputEvent::None);
        EXPECT_EQ(on_mouse_up(scene, 1, 1).index, -1);
        EXPECT_EQ(on_mouse_leave(scene).kind, InputEvent::None);
        EXPECT_EQ(on_double_click(scene, 1, 1).kind, InputEvent::None);
        EXPECT_FALSE(on_mouse_wheel(scene, 1, 1, 1));
        EXPECT_FALSE(has_mouse_capture(scene));
        EXPECT_FALSE(is_capture_node(scene, ""));
        release_mouse_capture(scene);
        EXPECT_FALSE(hit_test(scene, 1, 1));
        EXPECT_EQ(cursor_at(scene, 1, 1), kCursorArrow);
    }
}

TEST_F(MouseInputTest, PressOnNothingClearsCaptureAndFocus) {
    Scene* scene = scene_.get();
    scene->root->hit_test = false;
    on_mouse_down(scene, false, 460, 310);
    ASSERT_NE(scene->focused, nullptr);
    ExpectEmpty(on_mouse_down(scene, false, 990, 990));
    EXPECT_EQ(scene->focused, nullptr);
    EXPECT_EQ(scene->captured, nullptr);
    EXPECT_EQ(scene->hovered, nullptr);
    ExpectEmpty(on_mouse_up(scene, 990, 990));
}

}  // namespace
