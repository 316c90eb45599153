/*
 * Exercises the name-based scene calls against a live scene: a form is loaded from text, calls go
 * in by control name, and results are read back both through the getters and directly from the
 * nodes. The main fixture loads one form for each test, while the last test loads a smaller one of
 * its own. The fixture's services object stands beside the scene as a settable clock and a record
 * of released bitmap ids, so caret times and bitmap ownership can be checked exactly. Within a
 * test the steps share one scene, so many expectations rest on the viewport scale, selection or
 * bitmap left by the step before.
 */
#include "ui/fmx/node_access.h"

#include "test_support/fmx/scene_test_fixture.h"
#include "ui/fmx/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ui::fmx;
using ui::fmx::detail::find_node;
using ui::fmx::detail::Node;

// Many expected numbers derive from this form, so a changed size, position or order here breaks
// tests far away. The details that matter most: the nested Dup stands before the shallow one, Spin
// has Min equal to Max, RightBox ends at 500 + 50 = 550, TabNarrow is narrower than 16, and
// LooseTab has no tab control as parent. Button names no image list, and the first popup menu
// holds its ItemRecent one level down.
const char kForm[] = R"(object FormTest: TFormTest
  ClientHeight = 400
  ClientWidth = 600
  Size.Width = 600
  Size.Height = 400
  Anchors = [akLeft, akTop, akRight, akBottom]
  object Panel: TRectangle
    Position.X = 10
    Position.Y = 20
    Size.Width = 200
    Size.Height = 100
    object Inner: TLayout
      Size.Width = 50
      Size.Height = 50
      object Dup: TLabel
        Text = 'deep'
      end
    end
    object Edit1: TEdit
      Position.X = 5
      Position.Y = 60
    end
  end
  object Dup: TLabel
    Text = 'shallow'
  end
  object Edit2: TEdit
  end
  object HiddenEdit: TEdit
    Visible = False
  end
  object Combo: TComboBox
    Items.Strings = (
      'English'
      'Polski')
    ItemIndex = 0
  end
  object Check: TCheckBox
  end
  object Radios: TLayout
    object RadioA1: TRadioButton
      GroupName = a
    end
    object RadioA2: TRadioButton
      GroupName = a
      IsChecked = True
    end
    object RadioB: TRadioButton
      GroupName = b
      IsChecked = True
    end
    object RadioAny: TRadioButton
    end
  end
  object Track: TTrackBar
    Min = 10
    Max = 20
  end
  object Progress: TProgressBar
  end
  object Spin: TSpinBox
    Min = 5
    Max = 5
  end
  object Button: TSpeedButton
  end
  object Grid: TStringGrid
  end
  object Picker: TColorPanel
  end
  object PickerOpaque: TColorPanel
    UseAlpha = False
  end
  object AutoLabel: TLabel
    AutoSize = True
    Position.X = 300
    Position.Y = 10
    Size.Width = 80
    Size.Height = 20
  end
  object RightBox: TRectangle
    Anchors = [akTop, akRight]
    Position.X = 500
    Position.Y = 50
    Size.Width = 50
    Size.Height = 20
  end
  object Tabs: TTabControl
    Position.Y = 200
    Size.Width = 400
    Size.Height = 150
    object TabOne: TTabItem
      IsSelected = True
      Size.Width = 60
      Size.Height = 20
    end
    object TabTwo: TTabItem
      Size.Width = 70
      Size.Height = 20
      object PageTwo: TLayout
        Align = Client
      end
    end
    object TabNarrow: TTabItem
      Size.Width = 10
      Size.Height = 20
    end
  end
  object LooseTab: TTabItem
  end
  object SliderPos: TRectangle
    Position.X = 100
    Position.Y = 380
    Size.Width = 200
    Size.Height = 10
    object Thumb: TRectangle
      Size.Width = 10
      Size.Height = 10
    end
  end
  object Image: TRectangle
  end
  object PopupMain: TPopupMenu
    object ItemOpen: TMenuItem
      Text = 'Open'
      object ItemRecent: TMenuItem
        Text = 'Recent'
      end
    end
  end
  object PopupOther: TPopupMenu
    object ItemRecent: TMenuItem
      Text = 'Other recent'
    end
  end
end
)";

// Reloading in SetUp gives each test untouched nodes. Image lists are not part of the form text,
// so a test that needs one calls AddImageList first.
class NodeAccessTest : public testing_support::SceneTest {
protected:
    // The viewport equals the form's client size, so the tests start with one pixel per design
    // unit and can compare bounds with the form's own numbers. ComboSelection also calls this by
    // hand to start over between its cases.
    void SetUp() override { Load(kForm, "FormTest", 600, 400); }

    // Three entries: "Flag" without a valid image, then valid "flag" and "Other".
    void AddImageList() {
        // Nodes later keep pointers to the images inside this vector, so its size is settled here,
        // before a call can take such a pointer. Growing it afterwards could move the entries and
        // leave those pointers dangling.
        auto& list = scene_->image_lists["ImageList1"];
        list.resize(3);
        list[0].name = L"Flag";
        list[1].name = L"flag";
        list[2].name = L"Other";
        // Starting at 1 leaves entry 0 with a default image, which counts as invalid. The others
        // get ids 901 and 902 and sizes 2 x 1 and 2 x 2: a row is 2 x 4 = 8 bytes, so the pixel
        // buffers hold 8 and 16 bytes.
        for (int i = 1; i < 3; ++i) {
            Image& image = list[static_cast<size_t>(i)].image;
            image.id = 900 + static_cast<uint64_t>(i);
            image.width = 2;
            image.height = i;
            image.stride = 8;
            image.pixels.assign(static_cast<size_t>(8 * i), 0);
        }
    }
};

TEST_F(NodeAccessTest, LookupByName) {
    Scene* scene = scene_.get();
    // The placeholder text shows whether a call wrote to its out-parameter: it must be overwritten
    // by a hit and survive each of the refused calls below.
    std::wstring text = L"untouched";
    ASSERT_TRUE(get_node_text(scene, "Dup", &text));
    EXPECT_EQ(text, L"deep") << "a node deep in an earlier sibling comes first";

    text = L"untouched";
    EXPECT_FALSE(get_node_text(scene, "dup", &text)) << "names are case-sensitive";
    EXPECT_FALSE(get_node_text(nullptr, "Dup", &text));
    EXPECT_FALSE(get_node_text(scene, nullptr, &text));
    EXPECT_FALSE(get_node_text(scene, "Dup", nullptr));
    EXPECT_EQ(text, L"untouched");

    // An unnamed node: found by the calls that take any name, not by the
    // calls that want a non-empty one.
    auto anonymous = detail::make_node("", "TLabel");
    anonymous->text = L"anonymous";
    // The node goes straight into the child list, so its parent link has to be set by hand. The
    // link does not own anything; the move below hands ownership to the root's children.
    anonymous->parent = scene->root.get();
    scene->root->children.push_back(std::move(anonymous));
    EXPECT_TRUE(get_node_text(scene, "", &text));
    EXPECT_EQ(text, L"anonymous");
    // An impossible coordinate serves as the marker here. The same variable is reused as the font
    // size output below.
    float left = -7;
    EXPECT_FALSE(get_node_bounds(scene, "", &left, nullptr, nullptr, nullptr));
    EXPECT_EQ(left, -7);
    EXPECT_FALSE(get_node_font_size(scene, "", &left));

    // No scene, no root: every call is a no-op.
    Scene empty;
    bool flag = true;
    set_node_visible(&empty, "Dup", false);
    set_node_text(nullptr, "Dup", L"x");
    set_seek_position(nullptr, 0.5);
    set_seek_position(&empty, 0.5);
    EXPECT_FALSE(get_node_visible(&empty, "Dup", &flag));
    EXPECT_FALSE(select_tab(&empty, "TabOne"));
    EXPECT_FALSE(is_focused_node(&empty, "Edit1"));
    // The seek fraction belongs to the scene and not to a node, yet a scene without a root must
    // not store it either: 0.5 was passed and 0 remains.
    EXPECT_EQ(empty.seek_fraction, 0);
}

// Runs the same calls on one node of each kind, so that a call that starts to accept a kind it
// should ignore, or drops one it should serve, fails under that node's name.
TEST_F(NodeAccessTest, EachCallAppliesToItsKinds) {
    // Each flag says whether one family of calls applies to the node. It is used both as the
    // expected result of the getter and to predict whether the setter changes the node.
    struct Case {
        const char* name;
        bool value, checked, pressed, combo, grid, color, tab, focus;
    };
    const Case cases[] = {
        {"Panel", false, false, false, false, false, false, false, false},
        {"Dup", false, false, false, false, false, false, false, false},
        {"Edit1", false, false, false, false, false, false, false, true},
        {"Combo", false, false, false, true, false, false, false, false},
        {"Check", false, true, false, false, false, false, false, false},
        {"RadioB", false, true, false, false, false, false, false, false},
        {"Track", true, false, false, false, false, false, false, false},
        {"Progress", true, false, false, false, false, false, false, false},
        {"Spin", true, false, false, false, false, false, false, false},
        {"Button", false, false, true, false, false, false, false, false},
        {"Grid", false, false, false, false, true, false, false, false},
        {"Picker", false, false, false, false, false, true, false, false},
        {"Tabs", false, false, false, false, false, false, false, false},
        {"TabOne", false, false, false, false, false, false, true, false},
    };
    // All rows work on the same scene, so what one row changes stays for the next. That is
    // harmless as long as each row touches only its own node or state that later rows do not read.
    Scene* scene = scene_.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node& node = N(c.name);
        bool flag = false;
        double value = 0;
        int32_t index = 0;
        uint32_t color = 0;
        std::wstring text;

        EXPECT_TRUE(get_node_visible(scene, c.name, &flag));
        set_node_visible(scene, c.name, false);
        EXPECT_FALSE(node.visible);
        set_node_enabled(scene, c.name, false);
        EXPECT_TRUE(get_node_enabled(scene, c.name, &flag));
        EXPECT_FALSE(flag);
        // Both flags must be back to true before focus_node runs further down, since it refuses
        // hidden or disabled edits and the Edit1 row expects success.
        set_node_visible(scene, c.name, true);
        set_node_enabled(scene, c.name, true);

        // Kinds without a value must keep whatever they had, so the old value is taken first. The
        // number 12 lies within Track's 10..20 and passes Spin unclamped because its range is
        // empty, so a node that accepts it shows exactly 12.
        const double old_value = node.value;
        set_node_value(scene, c.name, 12);
        EXPECT_EQ(node.value, c.value ? 12.0 : old_value);
        EXPECT_EQ(get_node_value(scene, c.name, &value), c.value);

        // Passing true suits both kinds concerned, since false would be ignored by a radio button.
        // RadioB is already checked by the form; for it the line shows that checking again keeps
        // the state.
        set_node_checked(scene, c.name, true);
        EXPECT_EQ(node.is_checked, c.checked);
        EXPECT_EQ(get_node_checked(scene, c.name, &flag), c.checked);

        set_button_pressed(scene, c.name, true, false);
        EXPECT_EQ(node.is_pressed, c.pressed);
        EXPECT_EQ(get_button_pressed(scene, c.name, &flag, nullptr), c.pressed);

        EXPECT_EQ(get_combo_index(scene, c.name, &index), c.combo);
        // Combo has two items, so index 1 is its last valid one. The value read next is then the
        // text of the selected item, as the form gives no separate values.
        EXPECT_EQ(set_combo_index(scene, c.name, 1), c.combo);
        EXPECT_EQ(get_combo_value(scene, c.name, &text), c.combo);
        EXPECT_EQ(get_grid_row(scene, c.name, &index), c.grid);
        EXPECT_EQ(get_color_panel_color(scene, c.name, &color), c.color);
        EXPECT_EQ(select_tab(scene, c.name), c.tab);
        EXPECT_EQ(focus_node(scene, c.name), c.focus);

        // Unlike the calls above, the font colour applies to every kind in the table. The separate
        // has_font_color mark must be set along with it.
        set_node_font_color(scene, c.name, 0xFF123456);
        EXPECT_TRUE(get_node_font_color(scene, c.name, &color));
        EXPECT_EQ(color, 0xFF123456u);
        EXPECT_TRUE(node.has_font_color);
    }
}

TEST_F(NodeAccessTest, StateFlagsValuesAndFocus) {
    Scene* scene = scene_.get();
    set_node_value(scene, "Track", 25);
    EXPECT_EQ(N("Track").value, 20) << "clamped to min..max";
    set_node_value(scene, "Track", -3);
    EXPECT_EQ(N("Track").value, 10);
    set_node_value(scene, "Spin", 7);
    EXPECT_EQ(N("Spin").value, 7) << "min equal to max: stored unclamped";

    bool pressed = false;
    // Starting from true proves that the getter really writes the second state, because the
    // expected answer is false.
    bool pressed2 = true;
    set_button_pressed(scene, "Button", false, true);
    ASSERT_TRUE(get_button_pressed(scene, "Button", &pressed, &pressed2));
    EXPECT_FALSE(pressed);
    EXPECT_FALSE(pressed2) << "the second state never stands alone";
    set_button_pressed(scene, "Button", true, true);
    ASSERT_TRUE(get_button_pressed(scene, "Button", &pressed, &pressed2));
    EXPECT_TRUE(pressed && pressed2);
    // The first output is required, so a null there fails the call even with a valid second one.
    // The reverse is allowed: EachCallAppliesToItsKinds passes null for the second output and
    // succeeds.
    EXPECT_FALSE(get_button_pressed(scene, "Button", nullptr, &pressed2));

    // Focus: only visible, enabled edits; the old one loses its flag.
    services_.now = 4242;
    EXPECT_TRUE(focus_node(scene, "Edit1"));
    EXPECT_TRUE(is_focused_node(scene, "Edit1"));
    EXPECT_TRUE(N("Edit1").focused);
    EXPECT_EQ(N("Edit1").caret_time, 4242u);
    // The clock moves on before the repeated call. A caret time of 5000 would show that focusing
    // had restarted the caret of an edit that already had the focus.
    services_.now = 5000;
    EXPECT_TRUE(focus_node(scene, "Edit1"));
    EXPECT_EQ(N("Edit1").caret_time, 4242u) << "focusing the focused edit changes nothing";
    EXPECT_FALSE(focus_node(scene, "HiddenEdit"));
    set_node_enabled(scene, "Edit2", false);
    EXPECT_FALSE(focus_node(scene, "Edit2"));
    // Enabling Edit2 again makes the next call succeed, which proves that the refusal came from
    // the enabled flag alone.
    set_node_enabled(scene, "Edit2", true);
    EXPECT_TRUE(focus_node(scene, "Edit2"));
    EXPECT_FALSE(N("Edit1").focused);
    EXPECT_FALSE(is_focused_node(scene, "Edit1"));
    // A null name must give false even while some edit holds the focus, so it may not be taken to
    // mean the current one.
    EXPECT_FALSE(is_focused_node(scene, nullptr));
}

TEST_F(NodeAccessTest, RadioGroups) {
    Scene* scene = scene_.get();
    // Gives the states in the fixed order RadioA1, RadioA2, RadioB, RadioAny, so one comparison
    // shows both the intended change and any unwanted change in another group. The form starts as
    // false, true, true, false.
    const auto checked = [this] {
        return std::vector<bool>{N("RadioA1").is_checked, N("RadioA2").is_checked, N("RadioB").is_checked,
                                 N("RadioAny").is_checked};
    };
    set_node_checked(scene, "RadioA1", false);
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, true, false})) << "false on a radio button does nothing";
    set_node_checked(scene, "RadioA1", true);
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, true, false})) << "only group a changes";
    // The rule is not symmetric: a button without a group name clears RadioA1 and RadioB, though
    // each has a group of its own, while a named button clears only its namesakes.
    set_node_checked(scene, "RadioAny", true);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, false, true})) << "no group name: all radio siblings";

    // A check box has no group, so in contrast to the radio buttons false takes effect.
    set_node_checked(scene, "Check", true);
    EXPECT_TRUE(N("Check").is_checked);
    set_node_checked(scene, "Check", false);
    EXPECT_FALSE(N("Check").is_checked);
}

TEST_F(NodeAccessTest, ComboSelection) {
    // One row is a script run on a freshly loaded form, with the index and shown text expected
    // afterwards. Both are compared because the combo keeps them separately: text without a
    // matching item goes with index -1.
    struct Case {
        const char* what;
        std::function<void(Scene*)> act;
        int32_t index;
        std::wstring text;
    };
    // The lambdas capture this list by reference, so it has to outlive the loop that runs them.
    const std::vector<std::wstring> ab = {L"Alpha", L"Beta"};
    const Case cases[] = {
        {"text in another case selects the item", [](Scene* s) { set_node_text(s, "Combo", L"polski"); }, 1,
         L"Polski"},
        {"text equal to no item", [](Scene* s) { set_node_text(s, "Combo", L"Deutsch"); }, -1, L"Deutsch"},
        {"null text", [](Scene* s) { set_node_text(s, "Combo", static_cast<const wchar_t*>(nullptr)); }, -1, L""},
        {"new items, empty text: item 0",
         [&ab](Scene* s) {
             // Emptying the text first drops the selection, as no item is empty. The new list then
             // finds an empty text and falls back to item 0.
             set_node_text(s, "Combo", L"");
             set_combo_items(s, "Combo", ab);
         },
         0, L"Alpha"},
        {"new items, text of no item: kept unselected",
         [&ab](Scene* s) {
             // This text matches neither the old nor the new items, and it is not empty, so the
             // fallback to item 0 must not apply.
             set_node_text(s, "Combo", L"zzz");
             set_combo_items(s, "Combo", ab);
         },
         -1, L"zzz"},
        {"new items keep the old text's item",
         [&ab](Scene* s) {
             // The old items do not contain this text, so it waits unselected until the new list
             // arrives. It then matches Beta ignoring case, and the combo takes over that item's
             // spelling.
             set_node_text(s, "Combo", L"BETA");
             set_combo_items(s, "Combo", ab);
         },
         1, L"Beta"},
        {"values find the old selection by value",
         [](Scene* s) {
             // The old selection is Polski with the value pl. The replacement list has no item
             // with that text, so only the value can find it again: pl equals PL ignoring case,
             // which gives index 1.
             set_combo_items_with_values(s, "Combo", {L"English", L"Polski"}, {L"en", L"pl"});
             set_combo_index(s, "Combo", 1);
             set_combo_items_with_values(s, "Combo", {L"Angielski", L"Polish (PL)"}, {L"EN", L"PL"});
         },
         1, L"Polish (PL)"},
        {"values of another count are dropped, the text still matches",
         [](Scene* s) { set_combo_items_with_values(s, "Combo", {L"A", L"English", L"C"}, {L"a", L"b"}); }, 1,
         L"English"},
        {"index -1 is refused", [](Scene* s) { EXPECT_FALSE(set_combo_index(s, "Combo", -1)); }, 0, L"English"},
        {"index past the end is refused", [](Scene* s) { EXPECT_FALSE(set_combo_index(s, "Combo", 2)); }, 0,
         L"English"},
        {"select_combo_value ignores case",
         [](Scene* s) {
             // Setting the values keeps English selected through its text, so index 1 afterwards
             // can come only from the value lookup.
             set_combo_items_with_values(s, "Combo", {L"English", L"Polski"}, {L"en", L"pl"});
             EXPECT_TRUE(select_combo_value(s, "Combo", L"PL"));
         },
         1, L"Polski"},
        {"select_combo_value without a match keeps the selection",
         [](Scene* s) {
             set_combo_items_with_values(s, "Combo", {L"English", L"Polski"}, {L"en", L"pl"});
             EXPECT_FALSE(select_combo_value(s, "Combo", L"de"));
             EXPECT_FALSE(select_combo_value(s, "Combo", nullptr));
         },
         0, L"English"},
        {"select_combo_value without values",
         [](Scene* s) { EXPECT_FALSE(select_combo_value(s, "Combo", L"English")); }, 0, L"English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading the form again puts English back at index 0 for each case. The scene pointer is
        // fetched anew after this call, since one taken earlier would belong to the replaced
        // scene.
        SetUp();
        c.act(scene_.get());
        // The start value 99 is neither a valid index nor -1, so an output that was never written
        // cannot pass for a result.
        int32_t index = 99;
        ASSERT_TRUE(get_combo_index(scene_.get(), "Combo", &index));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(N("Combo").text, c.text);
    }
}

TEST_F(NodeAccessTest, ComboValues) {
    Scene* scene = scene_.get();
    std::wstring value;
    // The second value is empty on purpose: an empty value is still a value and must not fall
    // through to the item's text Polski.
    set_combo_items_with_values(scene, "Combo", {L"English", L"Polski"}, {L"en", L""});
    set_combo_index(scene, "Combo", 0);
    ASSERT_TRUE(get_combo_value(scene, "Combo", &value));
    EXPECT_EQ(value, L"en");
    set_combo_index(scene, "Combo", 1);
    value = L"x";
    EXPECT_TRUE(get_combo_value(scene, "Combo", &value)) << "an empty value of a selected item still counts";
    EXPECT_EQ(value, L"");

    // Three items with two values drop the whole value list, not just the missing one. Index 2
    // then reads the text C, the next source in line.
    set_combo_items_with_values(scene, "Combo", {L"A", L"B", L"C"}, {L"a", L"b"});
    set_combo_index(scene, "Combo", 2);
    ASSERT_TRUE(get_combo_value(scene, "Combo", &value));
    EXPECT_EQ(value, L"C") << "values were dropped: the item's text";

    // With neither a selection nor a text the result is false, but the output is still cleared.
    // Callers that want to keep their old string must not rely on it surviving a false result
    // here.
    set_node_text(scene, "Combo", L"");
    value = L"x";
    EXPECT_FALSE(get_combo_value(scene, "Combo", &value));
    EXPECT_EQ(value, L"") << "no selection and no text";
    // Text that matches no item leaves the combo unselected, so this value comes from the combo's
    // own text, the last source tried.
    set_node_text(scene, "Combo", L"typed");
    ASSERT_TRUE(get_combo_value(scene, "Combo", &value));
    EXPECT_EQ(value, L"typed");
    EXPECT_FALSE(get_combo_value(scene, "", &value));
}

TEST_F(NodeAccessTest, TextSideEffects) {
    Scene* scene = scene_.get();
    services_.now = 777;
    Node& edit = N("Edit1");
    // Caret, selection anchor and scroll offset start away from the values expected later, so each
    // check below proves that the setter changed the field.
    edit.caret_pos = 1;
    edit.selection_anchor = 0;
    edit.scroll_x = 30;
    set_node_text(scene, "Edit1", L"hello");
    EXPECT_EQ(edit.text, L"hello");
    EXPECT_EQ(edit.caret_pos, 5u);
    EXPECT_EQ(edit.selection_anchor, 5u);
    EXPECT_FALSE(edit.caret_leading);
    EXPECT_FALSE(edit.anchor_leading);
    EXPECT_EQ(edit.scroll_x, 0);
    EXPECT_EQ(edit.caret_time, 777u);
    // A null text must shrink the caret and anchor to 0 along with the text; positions left at 5
    // would point past its end.
    set_node_text(scene, "Edit1", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(edit.caret_pos, 0u);
    EXPECT_EQ(edit.selection_anchor, 0u);

    // An auto-size label: an empty text collapses its rectangle, keeps its
    // design size; a text takes the measured size (7 px per unit, 16 high).
    Node& label = N("AutoLabel");
    // The later edges are computed from this left edge: an auto-size label grows to the right of
    // it and never moves it.
    ASSERT_EQ(label.bounds.left, 300);
    set_node_text(scene, "AutoLabel", L"");
    EXPECT_EQ(label.size.width, 80);
    EXPECT_EQ(label.size.height, 20);
    EXPECT_EQ(label.bounds.right, 300);
    EXPECT_EQ(label.bounds.bottom, label.bounds.top);
    // Three units measure 3 x 7 = 21, so the right edge is 300 + 21 = 321. The stored far distance
    // must follow, 600 - 300 - 21 = 279; otherwise it would still describe the old width. This
    // call also goes through the std::wstring overload.
    set_node_text(scene, "AutoLabel", std::wstring(L"abc"));
    EXPECT_EQ(label.size.width, 21);
    EXPECT_EQ(label.size.height, 16);
    EXPECT_EQ(label.bounds.right, 321);
    EXPECT_EQ(label.anchor_far.x, 600 - 300 - 21);

    // Tab items grow by max(old width, 16) around the new text, and the
    // header row is laid out again.
    set_node_text(scene, "TabOne", L"ab");
    set_node_text(scene, "TabNarrow", L"ab");
    EXPECT_EQ(N("TabOne").size.width, 60 + 14);
    EXPECT_EQ(N("TabNarrow").size.width, 16 + 14);
    EXPECT_EQ(N("TabOne").bounds.right, 74);
    EXPECT_EQ(N("TabTwo").bounds.left, 74);
    EXPECT_EQ(N("TabNarrow").bounds.right - N("TabNarrow").bounds.left, 30);

    // Other kinds only take the text.
    const Rect before = N("Dup").bounds;
    set_node_text(scene, "Dup", L"longer text");
    EXPECT_EQ(N("Dup").bounds.right, before.right);
}

TEST_F(NodeAccessTest, Measuring) {
    Scene* scene = scene_.get();
    set_node_text(scene, "Dup", L"abcdefghij");  // 70 px on one line
    float width = 0;
    float height = 0;
    ASSERT_TRUE(measure_node_text(scene, "Dup", &width, &height));
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 16);
    // The bounds are written directly to get a width that splits the text evenly: 35 px take five
    // units, so ten units need two lines of 16, giving 32. A new layout would overwrite them.
    N("Dup").bounds = {0, 0, 35, 10};
    ASSERT_TRUE(measure_node_text_wrapped(scene, "Dup", &width, &height));
    EXPECT_EQ(width, 35);
    EXPECT_EQ(height, 32) << "wrapped at the node's pixel width";
    // With word wrap off the same narrow node measures the full 70 px again, so the pixel width
    // counts only for nodes that wrap. A null height is accepted.
    N("Dup").word_wrap = false;
    ASSERT_TRUE(measure_node_text_wrapped(scene, "Dup", &width, nullptr));
    EXPECT_EQ(width, 70);
    EXPECT_FALSE(measure_node_text_wrapped(scene, "", &width, &height));
}

// The steps build on each other: the viewport scale and the position set in one block are the
// starting point of the next, so blocks cannot be reordered without new numbers.
TEST_F(NodeAccessTest, Geometry) {
    Scene* scene = scene_.get();
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(get_node_bounds(scene, "Panel", &l, &t, &r, &b));
    EXPECT_EQ((std::vector<float>{l, t, r, b}), (std::vector<float>{10, 20, 210, 120}));

    // A pixel position survives later layouts, at any scale.
    set_node_pixel_position(scene, "Panel", 50, 60);
    EXPECT_EQ(N("Panel").bounds.left, 50);
    EXPECT_EQ(N("Inner").bounds.left, 10) << "children stay until the next layout";
    set_scene_viewport(scene, 800, 600, 1);
    EXPECT_EQ(N("Panel").bounds.left, 50);
    EXPECT_EQ(N("Panel").bounds.top, 60);
    EXPECT_EQ(N("Panel").bounds.right, 250);
    EXPECT_EQ(N("Inner").bounds.left, 50);
    set_scene_viewport(scene, 800, 600, 2);
    EXPECT_EQ(N("Panel").bounds.left, 100);

    // Design position at scale 2.
    set_node_position(scene, "Panel", 30, 40);
    EXPECT_EQ(N("Panel").bounds.left, 60);
    EXPECT_EQ(N("Panel").bounds.top, 80);
    EXPECT_EQ(N("Panel").bounds.right, 60 + 400);
    EXPECT_EQ(N("Panel").anchor_far.x, 800 / 2 - 30 - 200);

    // A run-time position moves the subtree until the next layout.
    set_scene_viewport(scene, 600, 400, 1);
    set_node_runtime_position(scene, "Panel", 0, 0);
    EXPECT_EQ(N("Panel").bounds.left, 0);
    EXPECT_EQ(N("Edit1").bounds.left, 5);
    EXPECT_EQ(N("Edit1").bounds.top, 60);
    set_scene_viewport(scene, 600, 400, 1);
    EXPECT_EQ(N("Panel").bounds.left, 30);
    EXPECT_EQ(N("Edit1").bounds.left, 35);

    // Resizing a right-anchored node holds its right edge, also through
    // later layouts; a growing parent keeps the right distance.
    ASSERT_EQ(N("RightBox").bounds.right, 550);
    // The width grows to the left, 550 - 80 = 470. The design fields must change with it, or the
    // following layout would bring back the old left edge.
    set_node_size(scene, "RightBox", 80, 30);
    EXPECT_EQ(N("RightBox").bounds.left, 470);
    EXPECT_EQ(N("RightBox").bounds.right, 550);
    EXPECT_EQ(N("RightBox").bounds.bottom, 80) << "top-anchored: the top edge stays";
    set_scene_viewport(scene, 600, 400, 1);
    EXPECT_EQ(N("RightBox").bounds.left, 470);
    // The viewport is 100 wider and the right distance of 50 is kept, so the right edge goes to
    // 650 and the left one to 570.
    set_scene_viewport(scene, 700, 400, 1);
    EXPECT_EQ(N("RightBox").bounds.left, 570);
    EXPECT_EQ(N("RightBox").bounds.right, 650);
    // A negative size becomes 0 and does not turn the rectangle inside out: left and right meet.
    set_node_size(scene, "RightBox", -5, 30);
    EXPECT_EQ(N("RightBox").size.width, 0);
    EXPECT_EQ(N("RightBox").bounds.left, N("RightBox").bounds.right);

    // A left-anchored node keeps its left edge.
    set_scene_viewport(scene, 600, 400, 2);
    set_node_size(scene, "Panel", 100, 50);
    EXPECT_EQ(N("Panel").size.width, 50);
    EXPECT_EQ(N("Panel").bounds.left, 60);
    EXPECT_EQ(N("Panel").bounds.right, 160);

    // Margins and callout sizes are given in pixels as well and halved at this scale, for instance
    // 8 to 4 and 9 to 4.5. A negative callout length is raised to 0.
    set_node_margins(scene, "Panel", 2, 4, 6, 8);
    EXPECT_EQ(N("Panel").margins.left, 1);
    EXPECT_EQ(N("Panel").margins.bottom, 4);
    set_callout_size(scene, "Panel", 10, -4);
    EXPECT_EQ(N("Panel").callout_width, 5);
    EXPECT_EQ(N("Panel").callout_length, 0);
    set_callout_offset(scene, "Panel", 9);
    EXPECT_EQ(N("Panel").callout_offset, 4.5f);

    set_node_align(scene, "Panel", "FitRight");
    EXPECT_EQ(N("Panel").align, Align::Right);
    // The node was aligned right just before, so an unknown word does not leave the old alignment
    // in place but resets it to None.
    set_node_align(scene, "Panel", "client");
    EXPECT_EQ(N("Panel").align, Align::None) << "align words are case-sensitive";
    set_node_align(scene, "Panel", nullptr);
    EXPECT_EQ(N("Panel").align, Align::None);
}

TEST_F(NodeAccessTest, FontsAndOpacity) {
    Scene* scene = scene_.get();
    // Sizes below 1 are raised to 1, here while one pixel equals one unit.
    set_node_font_size(scene, "Dup", 0.5f);
    EXPECT_EQ(N("Dup").font_size, 1);
    // The scale must change before the size is set, because the setter divides by it: 24 px are
    // stored as 12 units, and the getter multiplies back to 24.
    set_scene_viewport(scene, 600, 400, 2);
    set_node_font_size(scene, "Dup", 24);
    EXPECT_EQ(N("Dup").font_size, 12);
    float size = 0;
    ASSERT_TRUE(get_node_font_size(scene, "Dup", &size));
    EXPECT_EQ(size, 24);
    // A null output turns the getter into a plain test for existence, as the pair with the unknown
    // name shows.
    EXPECT_TRUE(get_node_font_size(scene, "Dup", nullptr));
    EXPECT_FALSE(get_node_font_size(scene, "Nobody", nullptr));

    set_node_font_family(scene, "Dup", L"Arial");
    set_node_font_family(scene, "Dup", nullptr);
    EXPECT_EQ(N("Dup").font_family, L"Arial");

    set_node_opacity(scene, "Dup", 1.5f);
    EXPECT_EQ(N("Dup").opacity, 1);
    set_node_opacity(scene, "Dup", -1);
    EXPECT_EQ(N("Dup").opacity, 0);
}

TEST_F(NodeAccessTest, ColorPanelPickerState) {
    // Hue is a fraction of the full circle, so green lies at 1/3 and blue at 2/3. The other
    // components run from 0 to 1 as well.
    struct Case {
        const char* what;
        const char* panel;
        uint32_t argb;
        float hue, saturation, lightness, alpha;
    };
    // The order of the rows matters, since the form is not reloaded between them. Grey has no hue
    // of its own, so it must show the 2/3 left by the blue row directly above; its lightness is
    // 128 / 255.
    const Case cases[] = {
        {"red", "Picker", 0xFFFF0000, 0, 1, 0.5f, 1},
        {"green", "Picker", 0xFF00FF00, 1.0f / 3, 1, 0.5f, 1},
        {"blue", "Picker", 0xFF0000FF, 2.0f / 3, 1, 0.5f, 1},
        {"grey keeps the hue before", "Picker", 0xFF808080, 2.0f / 3, 0, 128.0f / 255, 1},
        {"half alpha", "Picker", 0x80FF0000, 0, 1, 0.5f, 128.0f / 255},
        {"no alpha without UseAlpha", "PickerOpaque", 0x80FF0000, 0, 1, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_color_panel_color(scene_.get(), c.panel, c.argb);
        const Node& panel = N(c.panel);
        uint32_t argb = 0;
        ASSERT_TRUE(get_color_panel_color(scene_.get(), c.panel, &argb));
        // The colour comes back bit for bit, also for the panel without alpha: there the picker
        // state holds alpha 1 while the stored colour keeps its 0x80.
        EXPECT_EQ(argb, c.argb);
        EXPECT_NEAR(panel.hsla.hue, c.hue, 1e-5);
        EXPECT_NEAR(panel.hsla.saturation, c.saturation, 1e-5);
        EXPECT_NEAR(panel.hsla.lightness, c.lightness, 1e-5);
        EXPECT_NEAR(panel.hsla.alpha, c.alpha, 1e-5);
    }
}

TEST_F(NodeAccessTest, GridRowsAndMenuTexts) {
    Scene* scene = scene_.get();
    const std::vector<std::vector<std::wstring>> rows(5, std::vector<std::wstring>{L"a", L"b"});
    // Starting the scroll position below the row to be selected would leave that row out of view
    // above, so the setter has to bring it up from 4 to 3.
    N("Grid").top_row = 4;
    set_grid_rows(scene, "Grid", rows, 3);
    EXPECT_EQ(N("Grid").row_count, 5);
    EXPECT_EQ(N("Grid").row, 3);
    EXPECT_EQ(N("Grid").top_row, 3);
    int32_t row = 0;
    ASSERT_TRUE(get_grid_row(scene, "Grid", &row));
    EXPECT_EQ(row, 3);
    // Five rows allow 0..4, so 5 is the first index outside. It clears the selection to -1 instead
    // of being clamped to row 4, and the view returns to the top.
    set_grid_rows(scene, "Grid", rows, 5);
    EXPECT_EQ(N("Grid").row, -1);
    EXPECT_EQ(N("Grid").top_row, 0);

    // ItemRecent exists in both menus. The one in the first menu is nested under ItemOpen and
    // still wins, because a menu is searched to its full depth before the next one.
    set_menu_item_text(scene, "ItemRecent", L"Ostatnie");
    EXPECT_EQ(scene->popup_menus[0]->items[0]->children[0]->text, L"Ostatnie");
    EXPECT_EQ(scene->popup_menus[1]->items[0]->text, L"Other recent") << "only the first item of the name";
    set_menu_item_text(scene, "ItemOpen", nullptr);
    EXPECT_EQ(scene->popup_menus[0]->items[0]->text, L"");
}

TEST_F(NodeAccessTest, ImageLists) {
    AddImageList();
    Scene* scene = scene_.get();
    const auto& list = scene->image_lists.at("ImageList1");

    uint64_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Two rules meet here: the form prefix is stripped from the list name, and FLAG matches both
    // Flag and flag. The first of them has no valid image, so the search goes on to id 901.
    ASSERT_TRUE(find_list_image(scene, "FormTest.ImageList1", L"FLAG", &id, &width, &height));
    EXPECT_EQ(id, 901u) << "the invalid entry of that name is passed over";
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_FALSE(find_list_image(scene, "ImageList1", L"missing", &id, nullptr, nullptr));
    EXPECT_FALSE(find_list_image(scene, "ImageList1", L"", &id, nullptr, nullptr));
    // The id output is required: the call fails with a null one although Other exists and is
    // valid.
    EXPECT_FALSE(find_list_image(scene, "ImageList1", L"Other", nullptr, nullptr, nullptr));

    // Filled beforehand to show that a failed lookup neither clears nor extends the caller's
    // vector, and that a successful one replaces its content.
    std::vector<std::wstring> names = {L"untouched"};
    EXPECT_FALSE(get_image_list_names(scene, "FormTest.ImageList1", &names)) << "not normalised";
    EXPECT_EQ(names, std::vector<std::wstring>{L"untouched"});
    ASSERT_TRUE(get_image_list_names(scene, "ImageList1", &names));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Flag", L"flag", L"Other"}));

    // The form gives this button no image list, so its name is set by hand before an index can
    // lead to an image.
    N("Button").images = "ImageList1";
    // The node stores both the index and a pointer into the scene's list. The pointer must be
    // refreshed with each new index; index 3 is past the three entries and gives none, not the
    // last image.
    set_node_image_index(scene, "Button", 2);
    EXPECT_EQ(N("Button").image_index, 2);
    EXPECT_EQ(N("Button").list_image, &list[2].image);
    set_node_image_index(scene, "Button", 0);
    EXPECT_EQ(N("Button").list_image, nullptr) << "an invalid entry is no image";
    set_node_image_index(scene, "Button", 3);
    EXPECT_EQ(N("Button").list_image, nullptr);

    // Invalid entries stay as null so that images and items keep the same positions: item 0 gets
    // entry 1, and item 1 gets nothing.
    set_combo_item_images(scene, "Combo", "FormTest.ImageList1", {1, 0});
    EXPECT_EQ(N("Combo").images, "FormTest.ImageList1");
    EXPECT_EQ(N("Combo").item_images, (std::vector<const Image*>{&list[1].image, nullptr}));
    set_combo_item_images(scene, "Combo", "ImageList1", {1});
    EXPECT_TRUE(N("Combo").item_image_indexes.empty()) << "one index for two items";
    EXPECT_TRUE(N("Combo").item_images.empty());
    set_combo_items(scene, "Combo", {L"x", L"y"});
    EXPECT_TRUE(N("Combo").item_images.empty()) << "new items drop the images";
}

TEST_F(NodeAccessTest, RuntimeBitmaps) {
    Scene* scene = scene_.get();
    // Two rows of two pixels, rows 12 bytes apart in the source.
    std::vector<uint8_t> source(24);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);

    EXPECT_FALSE(node_has_bitmap(scene, "Image"));
    ASSERT_TRUE(set_node_bitmap(scene, "Image", source.data(), 2, 2, 12));
    const Image& slot = N("Image").bitmaps[kFillBitmap];
    // The id is copied out because the slot is reused: after the next successful call the
    // reference would show the new bitmap's id.
    const uint64_t first_id = slot.id;
    EXPECT_NE(first_id, 0u);
    // The copy is packed to 2 x 4 = 8 bytes a row. Bytes 8 to 11, the gap between the source rows,
    // must not appear in it, so the second row starts with 12.
    EXPECT_EQ(slot.stride, 8);
    EXPECT_EQ(slot.pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_TRUE(node_has_bitmap(scene, "Image"));
    EXPECT_TRUE(is_node_bitmap_valid(scene, "Image"));
    EXPECT_FALSE(N("Image").fill_none);
    EXPECT_TRUE(services_.released.empty());

    // Refused calls keep the bitmap and take no id.
    EXPECT_FALSE(set_node_bitmap(scene, "Image", source.data(), 2, 2, 7)) << "stride below width x 4";
    EXPECT_FALSE(set_node_bitmap(scene, "Image", nullptr, 2, 2, 8));
    EXPECT_FALSE(set_node_bitmap(scene, "Image", source.data(), 0, 2, 8));
    EXPECT_FALSE(set_node_bitmap(scene, "Image", source.data(), 2, -1, 8));
    // The width times 4 does not fit 32 bits and could wrap to -4, which would pass a plain
    // comparison with the stride. The source has only 24 bytes, so accepting this call would read
    // far outside it.
    EXPECT_FALSE(set_node_bitmap(scene, "Image", source.data(), std::numeric_limits<int32_t>::max(), 1,
                                 std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(N("Image").bitmaps[kFillBitmap].id, first_id);
    EXPECT_TRUE(services_.released.empty());

    // A new bitmap releases the old id once; clearing releases the new one.
    ASSERT_TRUE(set_node_bitmap(scene, "Image", source.data(), 1, 1, 4));
    const uint64_t second_id = N("Image").bitmaps[kFillBitmap].id;
    EXPECT_GT(second_id, first_id);
    EXPECT_EQ(services_.released, std::vector<uint64_t>{first_id});
    clear_node_bitmap(scene, "Image");
    EXPECT_EQ(services_.released, (std::vector<uint64_t>{first_id, second_id}));
    EXPECT_FALSE(node_has_bitmap(scene, "Image"));
    EXPECT_FALSE(is_node_bitmap_valid(scene, "Image"));
    EXPECT_EQ(N("Image").bitmaps[kFillBitmap].width, 0);

    // Destroying the scene releases nothing twice.
    ASSERT_TRUE(set_node_bitmap(scene, "Image", source.data(), 1, 1, 4));
    // The id is saved now, as the node that holds it is gone once the scene is reset. Clearing the
    // record next makes the counts cover the destruction alone.
    const uint64_t third_id = N("Image").bitmaps[kFillBitmap].id;
    services_.released.clear();
    // From here on the raw scene pointer and references into its nodes are dangling, so only the
    // services object and the saved ids may be read.
    scene_.reset();
    // The third bitmap was still in use and must be released exactly once by the destruction,
    // while the second was released on clearing and must not come again.
    EXPECT_EQ(std::count(services_.released.begin(), services_.released.end(), third_id), 1);
    EXPECT_EQ(std::count(services_.released.begin(), services_.released.end(), second_id), 0);
}

TEST_F(NodeAccessTest, SeekPositionAndTabs) {
    Scene* scene = scene_.get();
    const Node& thumb = N("Thumb");
    // The thumb is centred on the point of the track: 100 + 0.5 x 200 = 200, less and plus half
    // its width of 10, gives 195 and 205.
    set_seek_position(scene, 0.5);
    EXPECT_EQ(scene->seek_fraction, 0.5);
    EXPECT_EQ(thumb.bounds.left, 100 + 100 - 5);
    EXPECT_EQ(thumb.bounds.right, 100 + 100 + 5);
    set_seek_position(scene, 2);
    EXPECT_EQ(scene->seek_fraction, 1);
    // NaN fails ordinary comparisons and can slip through a simple clamp, so it needs its own
    // rule. At 0 the thumb's centre sits on the track's start and its left edge is 100 - 5 = 95.
    set_seek_position(scene, std::nan(""));
    EXPECT_EQ(scene->seek_fraction, 0);
    EXPECT_EQ(thumb.bounds.left, 95);

    // Capturing the slider node stands for a drag in progress. The call then leaves even the
    // stored fraction alone, so playback updates do not fight the user's hand.
    scene->captured = &N("SliderPos");
    set_seek_position(scene, 0.75);
    EXPECT_EQ(scene->seek_fraction, 0) << "the user drags the slider";
    scene->captured = nullptr;

    // Selecting a tab lays its page out.
    EXPECT_EQ(N("PageTwo").bounds.right, 0);
    EXPECT_TRUE(select_tab(scene, "TabTwo"));
    EXPECT_FALSE(N("TabOne").is_selected);
    EXPECT_TRUE(N("TabTwo").is_selected);
    EXPECT_EQ(N("PageTwo").bounds.top, 200 + 24);
    EXPECT_EQ(N("PageTwo").bounds.right, 400);

    // True here means only that the node is a tab item. Nothing is selected, and the current tab
    // of the other control stays.
    EXPECT_TRUE(select_tab(scene, "LooseTab")) << "a tab item outside a tab control";
    EXPECT_FALSE(N("LooseTab").is_selected);
    EXPECT_TRUE(N("TabTwo").is_selected);
    EXPECT_FALSE(select_tab(scene, "Tabs"));
}

using TabRelayoutTest = testing_support::SceneTest;

// A root with margins shows which rectangle a repeated layout starts from. Starting from the
// root's own last bounds would apply the margins again each time, moving the corner from 10 to 20,
// 30 and so on.
TEST_F(TabRelayoutTest, ReselectingKeepsARootWithMarginsInPlace) {
    Load(R"(object Form: TForm
  Align = Client
  Margins.Left = 10
  Margins.Top = 10
  Size.Width = 300
  Size.Height = 200
  object Tabs: TTabControl
    Align = Client
    object TabA: TTabItem
      IsSelected = True
      Size.Width = 50
    end
    object TabB: TTabItem
      Size.Width = 50
    end
  end
end
)",
         "Form", 300, 200);
    const std::vector<float> before = {N("Form").bounds.left, N("Form").bounds.top, N("Form").bounds.right,
                                       N("Form").bounds.bottom};
    ASSERT_EQ(before, (std::vector<float>{10, 10, 300, 200}));
    // TabA is selected at first, so this order changes the selection with each call and lays the
    // scene out three times. The text change below adds a fourth layout by another path.
    for (const char* tab : {"TabB", "TabA", "TabB"}) ASSERT_TRUE(select_tab(scene_.get(), tab));
    set_node_text(scene_.get(), "TabA", L"Settings");
    EXPECT_EQ((std::vector<float>{N("Form").bounds.left, N("Form").bounds.top, N("Form").bounds.right,
                                  N("Form").bounds.bottom}),
              before)
        << "laying out again uses the scene's viewport";
    // TabB starts after the root's margin of 10 and the widened TabA: 50 plus eight units of 7,
    // which is 56, giving 116.
    EXPECT_EQ(N("TabB").bounds.left, 10 + 50 + 56);
}

}  // namespace
