/*
 * Drives edit, combo and spin boxes through the public key, character, paste and mouse calls, then
 * inspects the node fields. The form below is loaded for each test, and helpers focus a control
 * and write its text, anchor and caret directly, so a case can start from any state. Measurements
 * come from the fake services at 7 pixels per unit, which makes the caret and scroll positions
 * computable by hand. Some tests swap in services that refuse the clipboard or report
 * right-to-left text.
 */
#include "ui/fmx/text_editing.h"

#include "test_support/fmx/scene_test_fixture.h"
#include "ui/fmx/keyboard_input.h"
#include "ui/fmx/mouse_input.h"
#include "ui/fmx/node_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui::fmx;
using test_support::fmx::FakeServices;
using ui::fmx::detail::Node;

// The mouse and scroll tests depend on this geometry: Edit begins at x 10 and its text at 16 after
// the padding, and y 20 lies within its height, 10 to 32. The spin box steps by 3 in a range of 0
// to 10.
const char kForm[] = R"(object Form: TForm
  Size.Width = 400
  Size.Height = 300
  object Edit: TEdit
    Position.X = 10
    Position.Y = 10
    Size.Width = 100
    Size.Height = 22
  end
  object Secret: TEdit
    Password = True
    Position.X = 10
    Position.Y = 40
    Size.Width = 100
    Size.Height = 22
  end
  object Combo: TComboBox
    Items.Strings = (
      'a'
      'b'
      'c')
    Position.X = 10
    Position.Y = 80
    Size.Width = 100
    Size.Height = 22
  end
  object OneCombo: TComboBox
    Items.Strings = (
      'only')
  end
  object NoItems: TComboBox
  end
  object Spin: TSpinBox
    Min = 0
    Max = 10
    Frequency = 3
    Value = 9
  end
end
)";

// A clipboard that refuses every write.
class RefusingClipboard : public FakeServices {
public:
    bool set_clipboard_text(std::wstring_view) override { return false; }
};

// Text that reads right to left.
class RightToLeft : public FakeServices {
public:
    bool is_right_to_left(const Font&, std::wstring_view) override { return true; }
};

class TextEditingTest : public testing_support::SceneTest {
protected:
    void SetUp() override { Load(kForm, "Form", 400, 300); }

    // Focuses a control directly, as a press would.
    Node& Focus(const char* name) {
        Node& node = N(name);
        // The old flag is cleared before the new one is set, so focusing the control that already
        // has the focus leaves it focused.
        if (scene_->focused != nullptr) scene_->focused->focused = false;
        scene_->focused = &node;
        node.focused = true;
        return node;
    }

    // The focused edit box with a text and a selection from anchor to caret.
    Node& Edit(const wchar_t* text, size_t anchor, size_t caret, const char* name = "Edit") {
        // Indexes are stored unclamped, so a case can put the caret past the end. Other fields,
        // such as max_length, scroll_x and the leading flags, keep what the previous step left. A
        // repeated call for the same name rewrites the same node, so references taken earlier show
        // the new state.
        Node& edit = Focus(name);
        edit.text = text;
        edit.selection_anchor = anchor;
        edit.caret_pos = caret;
        return edit;
    }

    // Ctrl comes before shift: Key(KeyCode::Left, false, true) is Shift+Left.
    bool Key(KeyCode key, bool ctrl = false, bool shift = false) {
        return on_key_down(scene_.get(), key, ctrl, shift);
    }

    // The anchor comes first, then the caret, as in Edit().
    static void ExpectCaret(const Node& edit, size_t anchor, size_t caret) {
        EXPECT_EQ(edit.selection_anchor, anchor);
        EXPECT_EQ(edit.caret_pos, caret);
    }
};

TEST_F(TextEditingTest, InsertionReplacesTheSelectionWithinMaxLength) {
    // A start state, one input and the state expected after it. A refused input must leave text,
    // anchor, caret and time as they were.
    struct Case {
        const char* what;
        const wchar_t* text;
        size_t anchor, caret;
        int32_t max_length;
        bool typed;  // on_char with input[0], else paste_text
        std::wstring input;
        bool result;
        const wchar_t* after;
        size_t after_anchor, after_caret;
    };
    // The DEL row splits its literal because b is a hex digit and would otherwise become part of
    // the escape.
    const Case cases[] = {
        {"room 5 - 2 = 3", L"abcd", 1, 3, 5, false, L"wxyz", true, L"awxyd", 4, 4},
        {"full: nothing typed", L"abc", 3, 3, 3, true, L"z", false, L"abc", 3, 3},
        {"full: a selected unit is replaced", L"abc", 1, 2, 3, true, L"z", true, L"azc", 2, 2},
        {"control characters dropped", L"", 0, 0, 0, false, L"a\tb\rc\nd", true, L"abcd", 4, 4},
        {"only control characters: the selection stays", L"abc", 0, 3, 3, false, L"\r\n", false, L"abc", 0, 3},
        {"empty paste", L"abc", 1, 1, 0, false, L"", false, L"abc", 1, 1},
        {"a selection from right to left", L"abcd", 3, 1, 0, false, L"Z", true, L"aZd", 2, 2},
        {"no limit below 0", L"abc", 3, 3, -1, false, L"defg", true, L"abcdefg", 7, 7},
        {"DEL is typed", L"ab", 1, 1, 0, true, L"\x7f", true, L"a\x7f" L"b", 2, 2},
        {"a caret past the end counts as the end", L"ab", 9, 9, 0, true, L"c", true, L"abc", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node& edit = Edit(c.text, c.anchor, c.caret);
        edit.max_length = c.max_length;
        // Set to the opposite of what an insertion leaves, so that the check below proves the
        // insertion wrote it.
        edit.caret_leading = true;
        // Moves the clock on, so that a fresh stamp differs from the one left by the previous
        // case.
        services_.now += 10;
        const uint64_t before = edit.caret_time;
        const bool result = c.typed ? on_char(scene_.get(), static_cast<uint16_t>(c.input[0]))
                                    : paste_text(scene_.get(), c.input);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(edit.text, c.after);
        ExpectCaret(edit, c.after_anchor, c.after_caret);
        if (c.result) {
            EXPECT_FALSE(edit.caret_leading);
            EXPECT_FALSE(edit.anchor_leading);
            EXPECT_EQ(edit.caret_time, services_.now);
        } else {
            EXPECT_EQ(edit.caret_time, before);
        }
    }
    // Only the low 16 bits of a character count.
    Node& edit = Edit(L"", 0, 0);
    edit.max_length = 0;
    // 0x10041 cut to 16 bits is 0x41, the letter A.
    EXPECT_TRUE(on_char(scene_.get(), 0x10041));
    EXPECT_EQ(edit.text, L"A");
}

TEST_F(TextEditingTest, BackspaceAndControlCharacters) {
    Node& edit = Edit(L"abc", 0, 0);
    // 0x1000D is cut to 13 and refused like a plain carriage return. 8 is absent from the list
    // because it is the backspace, which is taken.
    for (uint32_t unit : {0u, 7u, 9u, 10u, 13u, 27u, 31u, 0x1000Du}) {
        SCOPED_TRACE(unit);
        EXPECT_FALSE(on_char(scene_.get(), unit));
    }
    EXPECT_EQ(edit.text, L"abc");

    services_.now = 2000;
    EXPECT_TRUE(on_char(scene_.get(), 8)) << "backspace at the start is taken";
    EXPECT_EQ(edit.text, L"abc");
    ExpectCaret(edit, 0, 0);
    // The time is stamped although no text was removed.
    EXPECT_EQ(edit.caret_time, 2000u);

    Edit(L"abc", 2, 2);
    edit.caret_leading = false;
    EXPECT_TRUE(on_char(scene_.get(), 8));
    EXPECT_EQ(edit.text, L"ac");
    ExpectCaret(edit, 1, 1);
    EXPECT_TRUE(edit.caret_leading);

    // The caret stands before the anchor. Erasing units 1 and 2 leaves it at 1, with no further
    // step back to 0.
    Edit(L"abcd", 3, 1);
    EXPECT_TRUE(on_char(scene_.get(), 8));
    EXPECT_EQ(edit.text, L"ad") << "a selection goes as a whole";
    ExpectCaret(edit, 1, 1);
}

TEST_F(TextEditingTest, CaretKeysAndShiftSelection) {
    Scene* scene = scene_.get();
    Node& edit = Focus("Edit");
    set_node_text(scene, "Edit", L"abcde");
    // Setting the text from outside puts both caret and anchor at its end, which is the start
    // state for the steps below.
    ExpectCaret(edit, 5, 5);

    // Three steps take the caret from 5 to 2 while the anchor stays at 5.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Key(KeyCode::Left, false, true));
    ExpectCaret(edit, 5, 2);
    EXPECT_TRUE(edit.caret_leading);
    EXPECT_FALSE(edit.anchor_leading);
    // Collapsing uses up the key press: the caret stays at 2 and does not go on to 1.
    EXPECT_TRUE(Key(KeyCode::Left));
    ExpectCaret(edit, 2, 2);  // a selection collapses to its start
    EXPECT_TRUE(edit.caret_leading);

    Key(KeyCode::Right, false, true);
    Key(KeyCode::Right, false, true);
    ExpectCaret(edit, 2, 4);
    EXPECT_FALSE(edit.caret_leading);
    EXPECT_TRUE(edit.anchor_leading);
    // Here too the press only collapses, to 4 and not to 5.
    EXPECT_TRUE(Key(KeyCode::Right));
    ExpectCaret(edit, 4, 4);  // a selection collapses to its end
    EXPECT_FALSE(edit.caret_leading);
    // The first press moves from 4 to 5, the second finds the caret at the end.
    EXPECT_TRUE(Key(KeyCode::Right));
    EXPECT_TRUE(Key(KeyCode::Right)) << "at the end the key is still taken";
    ExpectCaret(edit, 5, 5);

    EXPECT_TRUE(Key(KeyCode::End));
    EXPECT_FALSE(edit.caret_leading);
    EXPECT_TRUE(Key(KeyCode::Home, false, true));
    ExpectCaret(edit, 5, 0);
    // Without shift the anchor follows the caret, so the selection made by Shift+Home is dropped.
    EXPECT_TRUE(Key(KeyCode::End, true, false)) << "Ctrl changes nothing";
    ExpectCaret(edit, 5, 5);
    EXPECT_TRUE(Key(KeyCode::Home));
    EXPECT_TRUE(edit.caret_leading);
    ExpectCaret(edit, 0, 0);

    // Shift held along with Ctrl+A makes no difference.
    EXPECT_TRUE(Key(KeyCode::A, true, true));
    ExpectCaret(edit, 0, 5);
    EXPECT_TRUE(edit.anchor_leading);
    EXPECT_FALSE(edit.caret_leading);

    // Keys an edit box does not take change nothing.
    for (KeyCode key : {KeyCode::Up, KeyCode::Down, KeyCode::Return, KeyCode::Space, KeyCode::A, KeyCode::C,
                        KeyCode::X, KeyCode::None}) {
        // The letters come without Ctrl here, so they are no commands, and a key press alone types
        // nothing: text arrives through on_char.
        SCOPED_TRACE(static_cast<int>(key));
        EXPECT_FALSE(Key(key));
    }
    ExpectCaret(edit, 0, 5);
    EXPECT_EQ(edit.text, L"abcde");

    // Right to left: the arrow keys collapse a selection the other way.
    RightToLeft rtl;
    scene->services = &rtl;
    // Units 0 to 5 are still selected from Ctrl+A. Left now goes to the end of the selection, 5,
    // since later text lies further left.
    EXPECT_TRUE(Key(KeyCode::Left));
    ExpectCaret(edit, 5, 5);
    // The collapse above dropped the selection, so it is made again for the other arrow.
    Key(KeyCode::A, true);
    EXPECT_TRUE(Key(KeyCode::Right));
    ExpectCaret(edit, 0, 0);
    EXPECT_TRUE(edit.caret_leading);
}

TEST_F(TextEditingTest, DeleteErasesForward) {
    // Unit 1 goes and the caret keeps its index, now standing before c.
    Node& edit = Edit(L"abcd", 1, 1);
    edit.caret_leading = false;
    EXPECT_TRUE(Key(KeyCode::Delete));
    EXPECT_EQ(edit.text, L"acd");
    ExpectCaret(edit, 1, 1);
    EXPECT_TRUE(edit.caret_leading);

    Edit(L"abcd", 3, 1);
    EXPECT_TRUE(Key(KeyCode::Delete));
    EXPECT_EQ(edit.text, L"ad");
    ExpectCaret(edit, 1, 1);

    // At the end there is nothing to erase, yet the key is still taken.
    Edit(L"ab", 2, 2);
    EXPECT_TRUE(Key(KeyCode::Delete));
    EXPECT_EQ(edit.text, L"ab");
    ExpectCaret(edit, 2, 2);
}

TEST_F(TextEditingTest, SurrogatePairsAreStepsOfTheirOwn) {
    const std::wstring face = L"\U0001F600";  // one pair of units
    ASSERT_EQ(face.size(), 2u);
    const std::wstring text = L"a" + face + L"b";

    // The caret stands behind the pair, so one backspace must remove units 1 and 2 together.
    // Removing only unit 2 would leave half a character.
    Node& edit = Edit(text.c_str(), 3, 3);
    EXPECT_TRUE(on_char(scene_.get(), 8));
    EXPECT_EQ(edit.text, L"ab");
    ExpectCaret(edit, 1, 1);

    Edit(text.c_str(), 1, 1);
    EXPECT_TRUE(Key(KeyCode::Delete));
    EXPECT_EQ(edit.text, L"ab");

    // Right jumps from 1 to 3, and Shift+Left back from 3 to 1 with the anchor left at 3.
    Edit(text.c_str(), 1, 1);
    Key(KeyCode::Right);
    ExpectCaret(edit, 3, 3);
    Key(KeyCode::Left, false, true);
    ExpectCaret(edit, 3, 1);

    // A press never lands inside the pair: the pair spans x 7..21 of the
    // text, which starts at x 16, with its middle at 14.
    for (float x : {20.0f, 29.0f, 30.0f, 36.0f}) {
        SCOPED_TRACE(x);
        // Less the 16 where the text starts, the four presses fall at x 4, 13, 14 and 20 of the
        // text: one on the a, the others just before, on and after the middle of the pair.
        on_mouse_down(scene_.get(), false, x, 20);
        on_mouse_up(scene_.get(), x, 20);
        EXPECT_NE(edit.caret_pos, 2u);
    }
}

TEST_F(TextEditingTest, ClipboardKeys) {
    Scene* scene = scene_.get();
    // A marker: if it is still there later, nothing was written to the clipboard.
    services_.clipboard = L"old";
    Node& edit = Edit(L"abcd", 1, 3);
    EXPECT_TRUE(Key(KeyCode::C, true));
    EXPECT_EQ(services_.clipboard, L"bc");
    EXPECT_EQ(edit.text, L"abcd");
    ExpectCaret(edit, 1, 3);

    services_.clipboard = L"old";
    Edit(L"abcd", 2, 2);
    EXPECT_TRUE(Key(KeyCode::C, true)) << "nothing selected";
    EXPECT_TRUE(Key(KeyCode::X, true));
    EXPECT_EQ(services_.clipboard, L"old");
    EXPECT_EQ(edit.text, L"abcd");

    Edit(L"abcd", 3, 1);
    // The selection runs from right to left, but the clipboard receives it in text order. Shift
    // does not stop Ctrl+X.
    EXPECT_TRUE(Key(KeyCode::X, true, true));
    EXPECT_EQ(services_.clipboard, L"bc");
    EXPECT_EQ(edit.text, L"ad");
    ExpectCaret(edit, 1, 1);
    EXPECT_TRUE(edit.caret_leading);

    // A password box never gives its text away, but takes pasted text.
    services_.clipboard = L"old";
    // The focus moves to the password box, while the first box keeps the "ad" that is checked
    // further down.
    Node& secret = Edit(L"pass", 0, 4, "Secret");
    EXPECT_FALSE(Key(KeyCode::C, true));
    EXPECT_FALSE(Key(KeyCode::X, true));
    EXPECT_EQ(services_.clipboard, L"old");
    EXPECT_EQ(secret.text, L"pass");
    // All four units are selected, so the pasted word replaces them.
    EXPECT_TRUE(paste_text(scene, L"word"));
    EXPECT_EQ(secret.text, L"word");
    EXPECT_EQ(detail::display_text(secret), L"\u25CF\u25CF\u25CF\u25CF");
    EXPECT_EQ(detail::display_text(edit), L"ad");

    // A clipboard that fails: copy and cut answer false, the text stays.
    RefusingClipboard refusing;
    scene->services = &refusing;
    // Moves the focus back to the first box and gives it a fresh selection that must survive both
    // refusals.
    Edit(L"abcd", 1, 3);
    EXPECT_FALSE(Key(KeyCode::C, true));
    EXPECT_FALSE(Key(KeyCode::X, true));
    EXPECT_EQ(edit.text, L"abcd");
    ExpectCaret(edit, 1, 3);
}

TEST_F(TextEditingTest, ScrollKeepsTheCaretInView) {
    Scene* scene = scene_.get();
    // 20 units of 7 pixels in a box of 100 that shows 100 - 12 - 1 = 87.
    Node& edit = Edit(L"abcdefghijklmnopqrst", 0, 0);
    EXPECT_TRUE(Key(KeyCode::End));
    EXPECT_FLOAT_EQ(edit.scroll_x, 140 - 87);
    EXPECT_TRUE(Key(KeyCode::Home));
    EXPECT_FLOAT_EQ(edit.scroll_x, 0);

    // A caret that moves right scrolls only as far as it needs.
    Key(KeyCode::End);
    // From 20 down to 5, where the caret's x is 5 * 7 = 35. That is left of the old offset 53, so
    // the view follows it.
    for (int i = 0; i < 15; ++i) Key(KeyCode::Left);
    EXPECT_FLOAT_EQ(edit.scroll_x, 35) << "the caret at x 35 sits at the left edge";
    // The caret goes to x 42, inside the visible 35 to 122, so nothing scrolls.
    Key(KeyCode::Right);
    EXPECT_FLOAT_EQ(edit.scroll_x, 35);

    // A press counts from the scrolled text: 4 pixels in is x 39 of the
    // text, the caret before unit 6.
    on_mouse_down(scene, false, 10 + 6 + 4, 20);
    on_mouse_up(scene, 10 + 6 + 4, 20);
    // Unit 5 spans 35 to 42 with its middle at 38.5. As 39 lies beyond that, the caret goes behind
    // it, to 6.
    ExpectCaret(edit, 6, 6);
    EXPECT_FLOAT_EQ(edit.scroll_x, 35);

    // A shorter text pulls caret, anchor and scroll back.
    edit.text = L"abcdefghijklmn";
    // Both indexes lie past the 14 units left and are clamped to 14, where the caret's x is 98.
    edit.caret_pos = 40;
    edit.selection_anchor = 30;
    detail::ensure_caret_visible(*scene, edit);
    ExpectCaret(edit, 14, 14);
    EXPECT_FLOAT_EQ(edit.scroll_x, 98 - 87);
    // 14 pixels of text fit into the box, so no offset is allowed.
    edit.text = L"ab";
    detail::ensure_caret_visible(*scene, edit);
    EXPECT_FLOAT_EQ(edit.scroll_x, 0);

    // At scale 2 the paddings double: the box shows 100 - 24 - 2 = 74.
    edit.scale = 2;
    edit.text = L"abcdefghijklmnopqrst";
    Key(KeyCode::End);
    // The fake's width per unit does not grow with the font, so the text is still 140 wide at
    // scale 2.
    EXPECT_FLOAT_EQ(edit.scroll_x, 140 - 74);
    EXPECT_EQ(detail::node_font(edit).size, 24);
}

TEST_F(TextEditingTest, ComboBoxKeysWalkTheItems) {
    Node& combo = Focus("Combo");
    // The text starts as "x", which is no item, so an "x" left afterwards shows that the key put
    // no item into the box.
    struct Step {
        int32_t from;
        KeyCode key;
        bool result;
        int32_t index;
        const wchar_t* text;
    };
    // Without a choice, -1, the walk starts from item 0: Down gives 1 and Up wraps round to 2.
    // Home is refused but still turns -1 into 0, while None leaves it at -1. An index past the
    // end, 7, goes to 0 on Down.
    const Step steps[] = {
        {-1, KeyCode::Down, true, 1, L"b"},   {-1, KeyCode::Up, true, 2, L"c"},
        {2, KeyCode::Down, true, 0, L"a"},    {0, KeyCode::Left, true, 2, L"c"},
        {1, KeyCode::Right, true, 2, L"c"},   {1, KeyCode::Return, true, 2, L"c"},
        {2, KeyCode::Space, true, 0, L"a"},   {1, KeyCode::Up, true, 0, L"a"},
        {-1, KeyCode::Home, false, 0, L"x"},  {2, KeyCode::End, false, 2, L"x"},
        {-1, KeyCode::None, false, -1, L"x"}, {7, KeyCode::Down, true, 0, L"a"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << " key " << static_cast<int>(s.key));
        combo.item_index = s.from;
        combo.text = L"x";
        EXPECT_EQ(Key(s.key), s.result);
        EXPECT_EQ(combo.item_index, s.index);
        EXPECT_EQ(combo.text, s.text);
    }

    Node& one = Focus("OneCombo");
    one.item_index = -1;
    // The walk starts from item 0 here too, and with a single item the step wraps back to it.
    EXPECT_TRUE(Key(KeyCode::Down));
    EXPECT_EQ(one.item_index, 0) << "the only item";
    EXPECT_TRUE(Key(KeyCode::Up));
    EXPECT_EQ(one.text, L"only");

    Node& none = Focus("NoItems");
    // With no items the keys are refused and the index stays -1.
    EXPECT_FALSE(Key(KeyCode::Down));
    EXPECT_FALSE(Key(KeyCode::Home));
    EXPECT_EQ(none.item_index, -1);
}

TEST_F(TextEditingTest, SpinBoxKeysStepWithinTheRange) {
    Node& spin = Focus("Spin");
    // The result is clamped after the step: 9 + 3 = 12 gives 10 and 1 - 3 = -2 gives 0. A value
    // already outside is treated the same way: -5 + 3 gives 0 and 20 - 3 gives 10.
    struct Step {
        double from;
        KeyCode key;
        bool result;
        double value;
    };
    const Step steps[] = {
        {9, KeyCode::Up, true, 10},   {1, KeyCode::Down, true, 0},   {4, KeyCode::Right, true, 7},
        {4, KeyCode::Left, true, 1},  {4, KeyCode::Home, false, 4},  {4, KeyCode::Return, false, 4},
        {-5, KeyCode::Up, true, 0},   {20, KeyCode::Down, true, 10},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << " key " << static_cast<int>(s.key));
        // Written to the node directly, which is how values outside the range get in.
        spin.value = s.from;
        EXPECT_EQ(Key(s.key), s.result);
        EXPECT_DOUBLE_EQ(spin.value, s.value);
    }
}

TEST_F(TextEditingTest, InputNeedsAFocusedControlOfTheRightKind) {
    Scene* scene = scene_.get();
    // Nothing has the focus in a freshly loaded form, so each kind of input must be refused.
    EXPECT_FALSE(has_focused_edit(scene));
    EXPECT_FALSE(Key(KeyCode::Home));
    EXPECT_FALSE(on_char(scene, 'a'));
    EXPECT_FALSE(paste_text(scene, L"a"));

    // A combo box has a text as well but takes neither characters, backspace nor paste.
    Node& combo = Focus("Combo");
    EXPECT_FALSE(has_focused_edit(scene));
    EXPECT_FALSE(on_char(scene, 'a'));
    EXPECT_FALSE(on_char(scene, 8));
    EXPECT_FALSE(paste_text(scene, L"a"));
    EXPECT_EQ(combo.text, L"");

    Focus("Secret");
    EXPECT_TRUE(has_focused_edit(scene));

    // The detail operations leave other kinds alone.
    Node& spin = N("Spin");
    // Called directly, past the focus check, so it is the node kind alone that stops them.
    EXPECT_FALSE(detail::insert_text(*scene, spin, L"a"));
    EXPECT_FALSE(detail::delete_selection(spin));
    EXPECT_FALSE(detail::copy_selection(*scene, spin, true));
    EXPECT_TRUE(spin.text.empty());

    // A scene that was never loaded must be refused just like a null pointer.
    Scene rootless;
    for (Scene* none : {static_cast<Scene*>(nullptr), &rootless}) {
        EXPECT_FALSE(on_key_down(none, KeyCode::A, true, false));
        EXPECT_FALSE(on_char(none, 'a'));
        EXPECT_FALSE(paste_text(none, L"a"));
        EXPECT_FALSE(has_focused_edit(none));
    }
}

}  // namespace
