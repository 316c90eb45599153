/*
 * Checks load_scene against form texts kept in memory. A fixture test stores a text in the fake
 * services under one fixed path, loads it with a named root object and compares the node tree,
 * header values, menus, image lists or released ids with literals. One services object serves all
 * loads of a test, so its files, its read log and its release log keep growing until a test clears
 * them. A scene holds a pointer to that object and reports released ids to it, so a scene has to
 * go before the fixture does. The destroy_scene test builds its scene by hand instead of loading
 * one.
 */
#include "ui/fmx/loader.h"

#include "test_support/fmx/fake_services.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/properties.h"
#include "ui/fmx/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ui::fmx;
using ui::fmx::detail::find_node;
using ui::fmx::detail::Node;
using test_support::fmx::FakeServices;

// The folder part matters: image files named in a form are looked up beside this path, so the
// tests register them under the same folder.
const std::wstring kFormPath = L"C:\\forms\\Form.fmx";

// The 18-line form of the loader's worked example.
const char kDemoForm[] = R"(object FormDemo: TFormDemo
  ClientHeight = 200
  ClientWidth = 300
  Position = ScreenCenter
  PopupMenu = PopupMenu1
  object PanelTop: TRectangle
    Align = Top
    Size.Height = 40.000000000000000000
    object ButtonPlay: TSpeedButton
      Text = 'Play'
    end
  end
  object PopupMenu1: TPopupMenu
    object MenuOpen: TMenuItem
      Text = 'Open'
    end
  end
end
)";

// The search resumes behind the inserted text, so a replacement may contain the searched text:
// turning "\n" into "\r\n" would otherwise find the same "\n" again and never end. The searched
// text must not be empty, because an empty one matches at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Lists direct children only, in tree order, so comparing one vector checks count, names and order
// together.
std::vector<std::string> ChildNames(const Node& node) {
    std::vector<std::string> names;
    for (const auto& child : node.children) names.push_back(child->name);
    return names;
}

// The test framework builds a new fixture for each test, so no file, read log or released id
// carries over from one test to another.
class LoaderTest : public testing::Test {
protected:
    // A second call in one test overwrites the text under the same path but leaves scenes loaded
    // earlier alone. The width and height are what the scene reports as client size when the
    // header gives none, which is why many cases below expect 640.
    ScenePtr Load(const std::string& text, std::string_view root, float width = 640, float height = 480) {
        services_.files[kFormPath] = text;
        return load_scene(&services_, kFormPath, root, width, height);
    }

    // Gives the digits that a form file holds between braces. The tests choose a different width
    // or height per picture and use it as a mark to tell which one reached a slot.
    static std::string Hex(int width, int height) {
        return FakeServices::to_hex(FakeServices::encode_image(width, height));
    }

    // Scenes local to a test body are destroyed before this member, so the pointer they keep to it
    // is still good when they release their images.
    FakeServices services_;
};

TEST_F(LoaderTest, LoadsTheWholeDemoForm) {
    ScenePtr scene = Load(kDemoForm, "FormDemo");
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->is_form);
    EXPECT_EQ(scene->client_width, 300.0f);
    EXPECT_EQ(scene->client_height, 200.0f);
    // ScreenCenter becomes 1. HeaderValues below covers MainFormCenter and OwnerFormCenter, which
    // both become 2, and Designed, which becomes 0.
    EXPECT_EQ(scene->position_mode, 1);
    // The viewport after loading is 1280 by 720 at scale 1, not the 300 by 200 of the header: the
    // design size and the viewport are separate values.
    EXPECT_EQ(scene->viewport_width, 1280.0f);
    EXPECT_EQ(scene->viewport_height, 720.0f);
    EXPECT_EQ(scene->scale, 1.0f);
    EXPECT_EQ(scene->services, &services_);
    EXPECT_EQ(scene->form_popup_menu, "PopupMenu1");

    const Node& root = *scene->root;
    EXPECT_EQ(root.name, "FormDemo");
    EXPECT_EQ(root.class_name, "TFormDemo");
    EXPECT_EQ(root.kind, NodeKind::Other);
    EXPECT_EQ(root.popup_menu, "PopupMenu1");
    EXPECT_EQ(root.parent, nullptr);
    // A popup menu object shows up twice, as an ordinary node here and as a FormMenu in
    // popup_menus further down. The glow test shows the opposite rule, where an object leaves no
    // node behind.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"PanelTop", "PopupMenu1"}));

    const Node& panel = *root.children[0];
    EXPECT_EQ(panel.kind, NodeKind::Rectangle);
    EXPECT_EQ(panel.align, Align::Top);
    EXPECT_EQ(panel.size.height, 40.0f);
    // Parent links are raw pointers to the owning node. The root has none, which is what ends
    // every walk up the tree.
    EXPECT_EQ(panel.parent, &root);
    ASSERT_EQ(panel.children.size(), 1u);
    EXPECT_EQ(panel.children[0]->kind, NodeKind::SpeedButton);
    EXPECT_EQ(panel.children[0]->text, L"Play");

    const Node& menu_node = *root.children[1];
    EXPECT_EQ(menu_node.kind, NodeKind::Other);
    EXPECT_EQ(ChildNames(menu_node), (std::vector<std::string>{"MenuOpen"}));

    ASSERT_EQ(scene->popup_menus.size(), 1u);
    const FormMenu& menu = *scene->popup_menus[0];
    EXPECT_EQ(menu.name, "PopupMenu1");
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0]->name, "MenuOpen");
    EXPECT_EQ(menu.items[0]->text, L"Open");

    // An inner panel: not a form, with the file's header and menus.
    ScenePtr inner = Load(kDemoForm, "PanelTop");
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->is_form);
    EXPECT_EQ(inner->client_width, 300.0f);
    EXPECT_EQ(inner->position_mode, 1);
    EXPECT_EQ(inner->root->name, "PanelTop");
    EXPECT_EQ(inner->popup_menus.size(), 1u);
    EXPECT_EQ(inner->form_popup_menu, "PopupMenu1");
    EXPECT_EQ(inner->root->anchor_parent_size.x, 300.0f) << "the root is measured against the header size";
    // The panel has no position, so it starts at 0; its height of 40 leaves 160 of the header's
    // 200 below it.
    EXPECT_EQ(inner->root->anchor_far.y, 200.0f - 40.0f);
}

TEST_F(LoaderTest, LoaderEdgeCases) {
    // For a case that must not load, the fields after loads are unused and hold placeholders. A
    // client_width of 640 means that no header value was found and Load's own width was taken.
    struct Case {
        const char* what;
        std::string text;
        const char* root;
        bool loads;
        bool is_form;
        float client_width;
        std::string first_child;  // checked when not empty
    };
    // The three bytes stand directly before the first "object", so that line is not recognised.
    // The form can then not be found as a root and its header goes unread, while PanelTop is still
    // found on its own line, with 640 instead of 300 as client width.
    const std::string bom = std::string("\xEF\xBB\xBF") + kDemoForm;
    // In these cases is_form depends on where the root's line starts: column 0 makes a form, an
    // indent by blanks or a tab makes an inner root. The header is still taken from the file's
    // first object, as the inherited case shows: its inner root gets the form's 320.
    const Case cases[] = {
        {"CRLF", Replace(kDemoForm, "\n", "\r\n"), "FormDemo", true, true, 300, "PanelTop"},
        {"root indented by a tab", "object Form: TForm\n\tobject Inner: TLayout\n\tend\nend", "Inner", true, false,
         640, ""},
        {"root in column 0", "object Form: TForm\n  object Inner: TLayout\n  end\nend", "Form", true, true, 640,
         "Inner"},
        {"two objects of one name: the first wins",
         "object Form: TForm\n  object A: TLayout\n    object First: TLabel\n    end\n  end\n"
         "  object A: TLayout\n    object Second: TLabel\n    end\n  end\nend",
         "A", true, false, 640, "First"},
        {"case differs", kDemoForm, "formdemo", false, false, 0, ""},
        {"header without blanks", "object Form: TForm\n  ClientWidth=300\nend", "Form", true, true, 640, ""},
        {"header of an inherited line",
         "inherited Form: TForm\n  ClientWidth = 320\n  object Inner: TLayout\n  end\nend",
         "Inner", true, false, 320, ""},
        {"BOM hides the first object line", bom, "FormDemo", false, false, 0, ""},
        {"BOM: inner roots load without a header", bom, "PanelTop", true, false, 640, "ButtonPlay"},
        {"object line without colon",
         "object Form: TForm\n  object Broken\n  object Child: TLayout\n  end\nend", "Form", true, true, 640,
         "Child"},
        {"root without colon", "object Form\nend", "Form", false, false, 0, ""},
        {"empty file", "", "Form", false, false, 0, ""},
        {"only a header", "object Form: TForm\n  ClientWidth = 300\nend", "Missing", false, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenePtr scene = Load(c.text, c.root);
        // Has to be an ASSERT, since the lines below dereference the scene. A mismatch therefore
        // also ends the test before the later cases have run.
        ASSERT_EQ(scene != nullptr, c.loads);
        if (!scene) continue;
        EXPECT_EQ(scene->is_form, c.is_form);
        EXPECT_EQ(scene->client_width, c.client_width);
        if (!c.first_child.empty()) {
            ASSERT_FALSE(scene->root->children.empty());
            EXPECT_EQ(scene->root->children[0]->name, c.first_child);
        }
    }

    // A file that cannot be read and a null services pointer both give a null scene, the same
    // answer as for a root that is not found.
    EXPECT_EQ(load_scene(&services_, L"C:\\forms\\Missing.fmx", "Form", 640, 480), nullptr);
    EXPECT_EQ(load_scene(nullptr, kFormPath, "Form", 640, 480), nullptr);

    // CRLF leaves no CR in values.
    ScenePtr crlf = Load(Replace(kDemoForm, "\n", "\r\n"), "FormDemo");
    EXPECT_EQ(find_node(crlf->root.get(), "ButtonPlay")->text, L"Play");
}

TEST_F(LoaderTest, HeaderValues) {
    // The fallback size of 100 by 100 differs from both header sizes, so a header value that was
    // skipped would show up in the checks.
    ScenePtr scene = Load(
        "object Form: TForm\n  Left = 12\n  Top = -4.5\n  Position = MainFormCenter\n  ClientWidth = 1280\n"
        "  ClientHeight = 720\n  object Inner: TLayout\n    ClientWidth = 5\n  end\nend",
        "Form", 100, 100);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->left, 12.0f);
    EXPECT_EQ(scene->top, -4.5f);
    EXPECT_EQ(scene->position_mode, 2);
    EXPECT_EQ(scene->client_width, 1280.0f) << "the header ends at the next object line";
    EXPECT_EQ(scene->client_height, 720.0f);

    scene = Load("object Form: TForm\n  Position = OwnerFormCenter\nend", "Form");
    EXPECT_EQ(scene->position_mode, 2);
    scene = Load("object Form: TForm\n  Position = Designed\nend", "Form");
    EXPECT_EQ(scene->position_mode, 0);
}

TEST_F(LoaderTest, EveryClassGetsItsKindAndCreationValues) {
    struct Case {
        const char* class_name;
        NodeKind kind;
    };
    // The last entry differs from TLabel only in case and must stay Other, so class names are
    // matched exactly. The three column classes share one kind, and menu classes have no kind of
    // their own.
    const Case cases[] = {
        {"TRectangle", NodeKind::Rectangle},     {"TCalloutRectangle", NodeKind::CalloutRectangle},
        {"TLayout", NodeKind::Layout},           {"TQXFMXButton", NodeKind::QXFMXButton},
        {"TButton", NodeKind::Button},           {"TSpeedButton", NodeKind::SpeedButton},
        {"TLabel", NodeKind::Label},             {"TText", NodeKind::Text},
        {"TEdit", NodeKind::Edit},               {"TComboBox", NodeKind::ComboBox},
        {"TTabControl", NodeKind::TabControl},   {"TTabItem", NodeKind::TabItem},
        {"TCheckBox", NodeKind::CheckBox},       {"TRadioButton", NodeKind::RadioButton},
        {"TGroupBox", NodeKind::GroupBox},       {"TTrackBar", NodeKind::TrackBar},
        {"TColorPanel", NodeKind::ColorPanel},   {"TProgressBar", NodeKind::ProgressBar},
        {"TSpinBox", NodeKind::SpinBox},         {"TStringGrid", NodeKind::StringGrid},
        {"TStringColumn", NodeKind::GridColumn}, {"TGlyphColumn", NodeKind::GridColumn},
        {"TCheckColumn", NodeKind::GridColumn},  {"TImage", NodeKind::Other},
        {"TPopupMenu", NodeKind::Other},         {"TMenuItem", NodeKind::Other},
        {"tlabel", NodeKind::Other},
    };
    // Builds one form with a child per table row, named N0, N1 and so on after the row's index.
    // The root stays open until the last "end" of the text appended after the loop, so Circle is a
    // child of it too.
    std::string text = "object Root: TForm\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        text += "  object N" + std::to_string(i) + ": " + cases[i].class_name + "\n  end\n";
    }
    text += "  object Circle: TCircle\n    Fill.Color = claRed\n    object Dot: TLabel\n    end\n  end\nend\n";
    ScenePtr scene = Load(text, "Root");
    ASSERT_NE(scene, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].class_name);
        const Node* node = find_node(scene->root.get(), "N" + std::to_string(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->class_name, cases[i].class_name);
        EXPECT_EQ(node->kind, cases[i].kind);
        // Creation values depend on the kind: labels and texts wrap, and grid columns are the only
        // ones here that start with hit_test off.
        const bool wraps = node->kind == NodeKind::Label || node->kind == NodeKind::Text;
        EXPECT_EQ(node->word_wrap, wraps);
        EXPECT_EQ(node->hit_test, node->kind != NodeKind::GridColumn);
        const bool edit = node->kind == NodeKind::Edit;
        // An edit box is the only kind here with a size of its own; all others stay at 0 until the
        // file gives them one.
        EXPECT_EQ(node->size.width, edit ? 100.0f : 0.0f);
        EXPECT_EQ(node->size.height, edit ? 22.0f : 0.0f);
        EXPECT_FALSE(node->has_glow);
        EXPECT_EQ(node->font_color, 0xFFFFFFFFu);
        // font_color holds white although the file named no colour, so the flag is needed to tell
        // whether one was given.
        EXPECT_FALSE(node->has_font_color);
        EXPECT_EQ(node->color, 0xFFFFFFFFu);
        // Lightness 1 is white at any saturation, so these two values agree with the opaque white
        // in color above.
        EXPECT_EQ(node->hsla.lightness, 1.0f);
        EXPECT_EQ(node->hsla.alpha, 1.0f);
        EXPECT_EQ(node->anchors, akLeft | akTop);
        // No item is selected at creation; 0 would already mean the first one.
        EXPECT_EQ(node->item_index, -1);
        EXPECT_EQ(node->max, 100.0);
        EXPECT_EQ(node->font_family, L"Segoe UI");
    }
    // A class without a kind of its own is still a full node: its properties are read and its
    // children are kept. The named colour becomes alpha, red, green, blue from the highest byte
    // down.
    const Node* circle = find_node(scene->root.get(), "Circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->kind, NodeKind::Other);
    EXPECT_EQ(circle->fill_color, 0xFFFF0000u);
    EXPECT_EQ(ChildNames(*circle), (std::vector<std::string>{"Dot"}));
}

TEST_F(LoaderTest, ObjectParserPropertyForms) {
    std::string text = R"(object Form: TForm
  object Caption1: TLabel
    Text = 'Line 1'#13#10
      'Line 2' +
      #65
    Hint = 'h'
  end
  object Combo: TComboBox
    ItemIndex = 1
    Items.Strings = (
      'One'
      'Two')
    Size.Width = 80
  end
  object Button: TButton
    ImageUp.PNG = {@UP@}
    ImageDown2Over.PNG = {
      @OVER@
    }
    Fill.Bitmap.Bitmap.PNG = {00112233445566}
    Text = 'Go'
  end
end
)";
    // The pictures are encoded at run time, so the form text carries marks that are filled in
    // here. The widths 1 and 2 show that each one went to its own slot.
    text = Replace(text, "@UP@", Hex(1, 1));
    text = Replace(text, "@OVER@", Hex(2, 2));
    ScenePtr scene = Load(text, "Form");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(find_node(scene->root.get(), "Caption1")->text, L"Line 1\r\nLine 2A");
    EXPECT_EQ(find_node(scene->root.get(), "Caption1")->hint, L"h");

    const Node* combo = find_node(scene->root.get(), "Combo");
    EXPECT_EQ(combo->items, (std::vector<std::wstring>{L"One", L"Two"}));
    // ItemIndex stands before the list in the file, yet the text is the item at index 1. The
    // choice therefore has to wait until the items are known.
    EXPECT_EQ(combo->text, L"Two");
    EXPECT_EQ(combo->size.width, 80.0f) << "the line after the list is read again";

    const Node* button = find_node(scene->root.get(), "Button");
    EXPECT_EQ(button->bitmaps[kImageUp].width, 1);
    EXPECT_EQ(button->bitmaps[kImageDown2Over].width, 2);
    EXPECT_FALSE(is_valid(button->bitmaps[kFillBitmap])) << "data that does not decode leaves an empty slot";
    // ImageDown is the beginning of ImageDown2Over, so this slot would be filled if property names
    // were compared by their start only.
    EXPECT_FALSE(is_valid(button->bitmaps[kImageDown]));
    // The text stands behind the undecodable picture, so a failed picture must not stop the
    // reading of the object.
    EXPECT_EQ(button->text, L"Go");
}

TEST_F(LoaderTest, ImageListsFollowDestinationOrderAndTheirEndRule) {
    // The source order is a, B, empty and the destination order is b, A, empty, so the two orders
    // and the spelling both differ on purpose. The second list stands outside the form and carries
    // a dotted name.
    std::string text = R"(object Form: TForm
  object Button1: TButton
    Images = Form.ImageList1
    ImageIndex = 1
  end
  object Speed1: TSpeedButton
    Images = ImageList1
    ImageIndex = 5
  end
  object Plain: TQXFMXButton
    Images = ImageList1
    ImageIndex = 0
  end
  object Grid: TStringGrid
    Images = ImageList1
  end
  object ImageList1: TImageList
    Source = <
      item
        MultiResBitmap = <
          item
            PNG = {@A@}
          end>
        Name = 'a'
      end
      item
        MultiResBitmap = <
          item
            PNG = {@B1@
              @B2@}
          end>
        Name = 'B'
      end
      item
        Name = 'empty'
      end>
    Destination = <
      item
        Variants = <
          item
            Name = 'b'
          end>
      end
      item
        Variants = <
          item
            Name = 'A'
          end>
      end
      item
        Variants = <
          item
            Name = 'empty'
          end>
      end>
  end
end
object Main.Icons: TImageList
  Source = <
    item
      PNG = {@A@}
      Name = 'one'
    end>
    end
  Source = <
    item
      PNG = {@A@}
      Name = 'two'
    end>
  Destination = <
    item
      Name = 'nothing'
    end>
end
)";
    const std::string b = Hex(3, 1);
    text = Replace(text, "@A@", Hex(2, 1));
    // Splits one picture's digits after the sixth, that is after three whole bytes, over two
    // lines. The width of 3 checked below comes out only if both parts are joined without the line
    // break and the indent.
    text = Replace(text, "@B1@", b.substr(0, 6));
    text = Replace(text, "@B2@", b.substr(6));
    ScenePtr scene = Load(text, "Form");
    ASSERT_NE(scene, nullptr);

    // The part after the last dot is the key: Main.Icons is found as "Icons", and the button's
    // Form.ImageList1 refers to "ImageList1".
    ASSERT_EQ(scene->image_lists.count("ImageList1"), 1u);
    const auto& list = scene->image_lists.at("ImageList1");
    ASSERT_EQ(list.size(), 3u);
    // Names are matched without regard to case, and the stored name keeps the spelling of the
    // source entry.
    EXPECT_EQ(list[0].name, L"B");
    EXPECT_EQ(list[0].image.width, 3);
    EXPECT_EQ(list[1].name, L"a");
    EXPECT_EQ(list[2].name, L"empty");
    EXPECT_FALSE(is_valid(list[2].image));

    // No destination name matches: every source entry in file order; an
    // "end" indented by three or more blanks does not end the list.
    ASSERT_EQ(scene->image_lists.count("Icons"), 1u);
    const auto& icons = scene->image_lists.at("Icons");
    // The second entry stands behind the indented "end", so it would be missing if that line had
    // closed the list.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].name, L"one");
    EXPECT_EQ(icons[1].name, L"two");

    // Index 1 counts in destination order and gives "a"; in source order it would be "B". The node
    // points into the scene's list and owns no picture, so the entries must not move or go away
    // while nodes refer to them.
    EXPECT_EQ(find_node(scene->root.get(), "Button1")->list_image, &list[1].image);
    EXPECT_EQ(find_node(scene->root.get(), "Speed1")->list_image, nullptr) << "index out of range";
    EXPECT_EQ(find_node(scene->root.get(), "Plain")->list_image, nullptr) << "only TButton and TSpeedButton";
    const Node* grid = find_node(scene->root.get(), "Grid");
    // An entry without a picture stays as a null pointer, so that an index into this vector still
    // means the same list entry.
    EXPECT_EQ(grid->grid_images, (std::vector<const Image*>{&list[0].image, &list[1].image, nullptr}));

    EXPECT_EQ(detail::list_image_at(*scene, "Main.ImageList1", 0), &list[0].image);
    EXPECT_EQ(detail::list_image_at(*scene, "ImageList1", 2), nullptr) << "invalid image";
    EXPECT_EQ(detail::list_image_at(*scene, "ImageList1", -1), nullptr);
    // An empty reference, a negative index and an entry without a valid picture all give null, so
    // a caller needs just one check.
    EXPECT_EQ(detail::list_image_at(*scene, "", 0), nullptr);

    // Destroying releases every decoded id once.
    std::set<uint64_t> ids;
    // The ids are collected before the reset, since the entries die with the scene. An id of 0
    // stands for no picture and is left out.
    for (const auto& [key, entries] : scene->image_lists) {
        for (const auto& entry : entries) {
            if (entry.image.id) ids.insert(entry.image.id);
        }
    }
    services_.released.clear();
    scene.reset();
    // Comparing as sets shows that the right ids were released; comparing the sizes afterwards
    // shows that none was released twice, which a set alone would hide.
    EXPECT_EQ(std::set<uint64_t>(services_.released.begin(), services_.released.end()), ids);
    EXPECT_EQ(services_.released.size(), ids.size());
}

TEST_F(LoaderTest, ALaterImageListOfTheSameKeyReplacesTheEarlier) {
    // Both names reduce to the key "Icons". The entries have no picture, so an entry with just a
    // name is enough for a list to be stored.
    const std::string text =
        "object Form: TForm\nend\n"
        "object Icons: TImageList\n  Source = <\n    item\n      Name = 'first'\n    end>\nend\n"
        "object Form2.Icons: TImageList\n  Source = <\n    item\n      Name = 'second'\n    end>\nend\n"
        "object Empty: TImageList\nend\n";
    ScenePtr scene = Load(text, "Form");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->image_lists.size(), 1u) << "an empty list is not stored";
    // A size of 1 shows that the later list takes the place of the earlier one and is not appended
    // to it.
    ASSERT_EQ(scene->image_lists.at("Icons").size(), 1u);
    EXPECT_EQ(scene->image_lists.at("Icons")[0].name, L"second");
}

TEST_F(LoaderTest, GlowEffectsMergeIntoTheirParent) {
    // G1 and G2 set different properties on purpose: a merge of single values would keep G1's
    // softness and colour next to G2's opacity.
    ScenePtr scene = Load(R"(object Form: TForm
  object Glowing: TRectangle
    object G1: TGlowEffect
      Softness = 0.2
      GlowColor = claRed
    end
    object G2: TGlowEffect
      Opacity = 0.5
    end
    object Label1: TLabel
    end
  end
  object Off: TRectangle
    object G3: TGlowEffect
      Enabled = False
      Softness = 3
    end
  end
end
)",
                          "Form");
    ASSERT_NE(scene, nullptr);
    const Node* glowing = find_node(scene->root.get(), "Glowing");
    EXPECT_TRUE(glowing->has_glow);
    EXPECT_EQ(glowing->glow_opacity, 0.5f);
    EXPECT_EQ(glowing->glow_softness, 0.4f) << "the later glow overwrites all four values";
    // G2 names no colour, so the value a glow starts with replaces G1's red.
    EXPECT_EQ(glowing->glow_color, 0xFFFFD700u);
    // Glow objects end up in the fields of their parent and leave no node, so only the label
    // remains as a child.
    EXPECT_EQ(ChildNames(*glowing), (std::vector<std::string>{"Label1"}));

    const Node* off = find_node(scene->root.get(), "Off");
    // A disabled glow is taken out of the tree as well, but sets no flag on its parent.
    EXPECT_FALSE(off->has_glow);
    EXPECT_TRUE(off->children.empty());
    EXPECT_EQ(find_node(scene->root.get(), "G1"), nullptr);
}

TEST_F(LoaderTest, PopupMenusNestSeparateAndCloseOnForeignObjects) {
    ScenePtr scene = Load(R"(object Form: TForm
  PopupMenu = MainMenu
  object B: TButton
    PopupMenu = Other
  end
  object MainMenu: TPopupMenu
    Images = X
    object MOpen: TMenuItem
      Text = 'Open'
      IsChecked = True
      object MSub: TMenuItem
        Caption = 'Sub'#32'item'
        Enabled = false
      end
      object MSub2: TMenuItem
        Enabled = False
        IsChecked = true
      end
    end
    object MSep: TMenuItem
      Text = '-'
    end
    object MClose: TMenuItem
      Text = 'Close'
      object Icon: TImage
        Visible = False
      end
      object MAfter: TMenuItem
        Text = 'After'
      end
    end
  end
  object Empty: TPopupMenu
  end
end
)",
                          "Form");
    ASSERT_NE(scene, nullptr);
    // The button's PopupMenu comes later in the text, yet the form keeps its own.
    EXPECT_EQ(scene->form_popup_menu, "MainMenu");
    ASSERT_EQ(scene->popup_menus.size(), 2u);
    const FormMenu& menu = *scene->popup_menus[0];
    EXPECT_EQ(menu.name, "MainMenu");
    // The four items are MOpen, MSep, MClose and MAfter. MSub and MSub2 are counted under MOpen.
    ASSERT_EQ(menu.items.size(), 4u);

    const MenuNode& open = *menu.items[0];
    EXPECT_EQ(open.text, L"Open");
    EXPECT_TRUE(open.checked);
    ASSERT_EQ(open.children.size(), 2u);
    // An item's text may come from Caption as well as from Text, and #32 between the quoted parts
    // is a blank.
    EXPECT_EQ(open.children[0]->text, L"Sub item");
    EXPECT_TRUE(open.children[0]->enabled) << "only the exact word False disables";
    EXPECT_FALSE(open.children[1]->enabled);
    EXPECT_FALSE(open.children[1]->checked) << "only the exact word True checks";

    // A lone "-" as text makes the item a separator; the text itself is kept.
    EXPECT_TRUE(menu.items[1]->separator);
    EXPECT_EQ(menu.items[1]->text, L"-");
    EXPECT_FALSE(menu.items[0]->separator);
    // The foreign object's "end" closed MClose: MAfter is a top-level item.
    EXPECT_EQ(menu.items[2]->name, "MClose");
    EXPECT_TRUE(menu.items[2]->children.empty());
    EXPECT_EQ(menu.items[3]->name, "MAfter");

    // A menu without items is still stored, unlike an image list without entries.
    EXPECT_EQ(scene->popup_menus[1]->name, "Empty");
    EXPECT_TRUE(scene->popup_menus[1]->items.empty());

    ScenePtr named = Load("object Form: TForm\n  PopupMenu = \n  PopupMenu = First\n  object P: TLayout\n"
                          "    PopupMenu = PopupMenu\n  end\nend",
                          "Form");
    EXPECT_EQ(named->form_popup_menu, "PopupMenu");
    // The PopupMenu property refers to a menu but creates none: without a TPopupMenu object the
    // list stays empty.
    EXPECT_TRUE(named->popup_menus.empty());
}

TEST_F(LoaderTest, FileImagesComeFromTheFormsFolderOnly) {
    // Three kinds of present file: one that decodes, one with the wrong content and one with no
    // bytes at all. The last two must act like each other and not like the missing file.
    services_.files[L"C:\\forms\\pic.png"] = FakeServices::encode_image(4, 2);
    services_.files[L"C:\\forms\\garbage.png"] = "not an image";
    services_.files[L"C:\\forms\\empty.png"] = "";
    std::string text = R"(object Form: TForm
  object A: TRectangle
    Fill.Bitmap.FileName = 'pic.png'
  end
  object B: TRectangle
    Fill.Bitmap.FileName = '..\secret.png'
  end
  object C: TRectangle
    Fill.Bitmap.FileName = 'C:pic.png'
  end
  object D: TRectangle
    Fill.Bitmap.FileName = 'sub/pic.png'
  end
  object E: TRectangle
    Fill.Bitmap.Bitmap.PNG = {@HEX@}
    Fill.Bitmap.FileName = 'missing.png'
  end
  object F: TRectangle
    Fill.Bitmap.Bitmap.PNG = {@HEX@}
    Fill.Bitmap.FileName = 'garbage.png'
  end
  object G: TRectangle
    Fill.Bitmap.Bitmap.PNG = {@HEX@}
    Fill.Bitmap.FileName = 'empty.png'
  end
end
)";
    text = Replace(text, "@HEX@", Hex(1, 1));
    ScenePtr scene = Load(text, "Form");
    ASSERT_NE(scene, nullptr);
    // Returns a reference into the scene, so it is good only while the scene lives. The name has
    // to exist, because the result of find_node is used unchecked.
    const auto slot = [&](const char* name) -> const Image& {
        return find_node(scene->root.get(), name)->bitmaps[kFillBitmap];
    };
    EXPECT_EQ(slot("A").width, 4);
    EXPECT_NE(slot("A").id, 0u);
    EXPECT_FALSE(is_valid(slot("B")));
    EXPECT_FALSE(is_valid(slot("C")));
    EXPECT_FALSE(is_valid(slot("D")));
    EXPECT_EQ(slot("E").width, 1) << "an unreadable file leaves the slot as it was";
    EXPECT_FALSE(is_valid(slot("F"))) << "a file that does not decode empties the slot";
    EXPECT_FALSE(is_valid(slot("G")));
    // The log proves more than the empty slots do: for names with a parent folder, a drive or a
    // subfolder no read was even tried. The form itself comes first, then the images of A, E, F
    // and G in file order.
    EXPECT_EQ(services_.files_read,
              (std::vector<std::wstring>{kFormPath, L"C:\\forms\\pic.png", L"C:\\forms\\missing.png",
                                         L"C:\\forms\\garbage.png", L"C:\\forms\\empty.png"}));

    // A form path without a folder reads images from the current folder.
    services_.files[L"Local.fmx"] = "object Form: TForm\n  Fill.Bitmap.FileName = 'pic.png'\nend";
    // Clears the log so that the check below can see only what the second form reads.
    services_.files_read.clear();
    ScenePtr local = load_scene(&services_, L"Local.fmx", "Form", 1, 1);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(services_.files_read.back(), L"pic.png");
}

TEST_F(LoaderTest, AnchorsAreMeasuredAgainstDesignSizes) {
    // Expected distances follow from the design sizes: parent size minus position minus own size.
    // The panel has 300 - 10 - 200 = 90 to its right and 200 - 5 - 100 = 95 below it; the label
    // inside has 200 - 10 - 30 = 160 and 100 - 20 - 40 = 40.
    ScenePtr scene = Load(R"(object Form: TForm
  ClientWidth = 300
  ClientHeight = 200
  object Panel: TRectangle
    Position.X = 10
    Position.Y = 5
    Size.Width = 200
    Size.Height = 100
    object Child: TLabel
      Position.X = 10
      Position.Y = 20
      Size.Width = 30
      Size.Height = 40
    end
  end
end
)",
                          "Form");
    ASSERT_NE(scene, nullptr);
    const Node& root = *scene->root;
    // The root has neither position nor size, so its far distance is the whole client width.
    EXPECT_EQ(root.anchor_far.x, 300.0f);
    const Node* panel = find_node(&root, "Panel");
    EXPECT_EQ(panel->anchor_parent_size.x, 300.0f) << "a sizeless form root is measured as its client area";
    EXPECT_EQ(panel->anchor_parent_size.y, 200.0f);
    EXPECT_EQ(panel->anchor_far.x, 90.0f);
    EXPECT_EQ(panel->anchor_far.y, 95.0f);
    const Node* child = find_node(&root, "Child");
    EXPECT_EQ(child->anchor_parent_size.x, 200.0f);
    EXPECT_EQ(child->anchor_parent_size.y, 100.0f);
    EXPECT_EQ(child->anchor_near.x, 10.0f);
    EXPECT_EQ(child->anchor_far.x, 160.0f);
    EXPECT_EQ(child->anchor_far.y, 40.0f);
}

TEST_F(LoaderTest, AnchoredControlsOfAWholeFormFollowTheViewport) {
    // Anchoring only right and bottom makes the control move without being resized. Its design
    // distances are 200 - 150 - 20 = 30 to the right and 100 - 60 - 10 = 30 to the bottom.
    ScenePtr scene = Load(R"(object Form: TForm
  ClientWidth = 200
  ClientHeight = 100
  object Corner: TRectangle
    Anchors = [akRight, akBottom]
    Position.X = 150
    Position.Y = 60
    Size.Width = 20
    Size.Height = 10
  end
end
)",
                          "Form");
    ASSERT_NE(scene, nullptr);
    // The bounds are checked without a further layout call, so setting the viewport has to bring
    // them up to date. In a 300 by 200 viewport the right edge lands at 270 and the bottom edge at
    // 170.
    set_scene_viewport(scene.get(), 300, 200, 1);
    const Node* corner = find_node(scene->root.get(), "Corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->bounds.left, 250.0f) << "keeps its right distance 30";
    EXPECT_EQ(corner->bounds.top, 160.0f) << "keeps its bottom distance 30";
    EXPECT_EQ(corner->bounds.right, 270.0f);
    EXPECT_EQ(corner->bounds.bottom, 170.0f);
}

TEST(DestroyScene, ReleasesEachDistinctIdOnce) {
    FakeServices services;
    // Built with new and handed to destroy_scene further down, which takes it over; the test does
    // not delete it.
    auto* scene = new Scene;
    scene->services = &services;
    scene->root = detail::make_node("Root", "TLayout");
    // Id 3 is used three times, in the root, in the child and in a list entry, and must be
    // released once. Id 0 means no picture and must not be released at all.
    scene->root->bitmaps[kImageUp].id = 3;
    auto child = detail::make_node("Child", "TButton");
    child->bitmaps[kFillBitmap].id = 3;
    child->bitmaps[kImageDown].id = 0;
    scene->root->children.push_back(std::move(child));
    scene->image_lists["List"].push_back({L"e", Image{5, 0, 0, 0, {}}});
    scene->image_lists["List"].push_back({L"f", Image{3, 0, 0, 0, {}}});
    destroy_scene(scene);
    // Compares vectors, not sets, so both a repeated id and a changed order would fail.
    EXPECT_EQ(services.released, (std::vector<uint64_t>{3, 5}));
    // Destroying a null scene has to be harmless.
    destroy_scene(nullptr);
}

TEST_F(LoaderTest, ANotFoundRootReleasesNothing) {
    // The list holds a picture that would decode, so the empty log shows that a load which fails
    // to find its root hands no id back.
    const std::string text = "object Icons: TImageList\n  Source = <\n    item\n      PNG = {" + Hex(1, 1) +
                             "}\n      Name = 'x'\n    end>\nend\n";
    EXPECT_EQ(Load(text, "Missing"), nullptr);
    EXPECT_TRUE(services_.released.empty());
}

TEST_F(LoaderTest, TruncatedAndGarbageFilesGiveWhatCanBeRead) {
    // Cut after ButtonPlay's text: the open objects end with the file.
    const std::string demo = kDemoForm;
    // The first line that starts with four blanks and "end" is the one closing ButtonPlay, so the
    // cut leaves three objects open: the button, the panel and the form.
    ScenePtr cut = Load(demo.substr(0, demo.find("    end")), "FormDemo");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(find_node(cut->root.get(), "ButtonPlay")->text, L"Play");
    // The parent link has to be set for a node whose "end" never came as well.
    EXPECT_EQ(cut->root->children[0]->children[0]->parent, cut->root->children[0].get());

    // Cut inside an image block, an item list and a text continuation.
    EXPECT_NE(Load("object Form: TForm\n  ImageUp.PNG = {0011", "Form"), nullptr);
    ScenePtr items = Load("object Form: TComboBox\n  Items.Strings = (\n    'a'", "Form");
    ASSERT_NE(items, nullptr);
    // The closing bracket is missing, but the item read before the end of the file is kept.
    EXPECT_EQ(items->root->items, (std::vector<std::wstring>{L"a"}));
    EXPECT_NE(Load("object Form: TLabel\n  Text = 'a'\n  #65", "Form"), nullptr);
    EXPECT_NE(Load("object Form: TForm\n  object Menu: TPopupMenu\n    object Item: TMenuItem", "Form"), nullptr);

    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        // The unsigned product wraps around by definition.
        c = static_cast<char>(seed >> 24);
    }
    EXPECT_EQ(Load(garbage, "Form"), nullptr);
    // The line breaks around the form put its object line at the start of a line, so it is found
    // between a megabyte of noise on each side.
    ScenePtr hidden = Load(garbage + "\nobject Form: TForm\nend\n" + garbage, "Form");
    ASSERT_NE(hidden, nullptr);
}

TEST_F(LoaderTest, DeepNestingIsCutAtTheCapAndTheRestStillLoads) {
    // Far more levels than a reader could follow with one nested call per level on an ordinary
    // stack.
    constexpr int kDepth = 100000;
    std::string text = "object Root: TLayout\n";
    // Nothing is indented here, so nesting follows from the order of "object" and "end" lines
    // alone.
    for (int i = 1; i < kDepth; ++i) text += "object D" + std::to_string(i) + ": TLayout\n  Size.Width = 1\n";
    for (int i = 1; i < kDepth; ++i) text += "end\n";
    text += "object After: TLabel\n  Text = 'after'\nend\n";
    text += "object Menu: TPopupMenu\n";
    for (int i = 0; i < kDepth; ++i) text += "object M" + std::to_string(i) + ": TMenuItem\n";
    for (int i = 0; i < kDepth; ++i) text += "end\n";
    text += "object Last: TMenuItem\nend\nend\nend\n";

    ScenePtr scene = Load(text, "Root");
    ASSERT_NE(scene, nullptr);
    size_t depth = 0;
    const Node* deepest = scene->root.get();
    // Follows the first child in a loop. The nodes counted are Root, D1, D2 and so on.
    for (const Node* node = deepest; node; node = node->children.empty() ? nullptr : node->children[0].get()) {
        ++depth;
        deepest = node;
    }
    EXPECT_EQ(depth, detail::kMaxNestingDepth);
    // Root is level 1, so D255 is level 256 and the last one kept. Its width shows that properties
    // are still read at the cap.
    EXPECT_EQ(deepest->name, "D255");
    EXPECT_EQ(deepest->size.width, 1.0f);
    // After and Menu are children of the root only if each skipped object still used up its own
    // "end".
    EXPECT_EQ(ChildNames(*scene->root), (std::vector<std::string>{"D1", "After", "Menu"}));
    EXPECT_EQ(find_node(scene->root.get(), "After")->text, L"after");

    ASSERT_EQ(scene->popup_menus.size(), 1u);
    const FormMenu& menu = *scene->popup_menus[0];
    // The two items are M0, with its chain below it, and Last, which again needs the skipped "end"
    // lines to be matched.
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[1]->name, "Last");
    depth = 0;
    for (const MenuNode* item = menu.items[0].get(); item;
         item = item->children.empty() ? nullptr : item->children[0].get()) {
        ++depth;
    }
    // The count starts at M0, so the menu object itself takes no level of the cap.
    EXPECT_EQ(depth, detail::kMaxNestingDepth);
}

TEST_F(LoaderTest, A64MiBFileLoadsWithoutHanging) {
    // With its line break a line takes 64 bytes. The letter "a" is a hex digit, so each line reads
    // as picture data of a block that is never closed.
    const std::string line(63, 'a');
    std::string text = "object Form: TForm\n  ClientWidth = 320\n  object Panel: TLayout\n  end\n"
                       "  Fill.Bitmap.Bitmap.PNG = {\n";
    text.reserve(64u << 20);
    // Adds lines as long as a whole one still fits, so the text never exceeds 64 MiB and the
    // reserved space is enough. That makes roughly a million lines.
    while (text.size() + 64 <= (64u << 20)) {
        text += line;
        text += '\n';
    }
    ScenePtr scene = Load(text, "Form");
    ASSERT_NE(scene, nullptr);
    // The test measures no time; a reader that starts over for each line would show as a run that
    // does not end soon. What stands before the open block, the width and the panel, has to
    // survive.
    EXPECT_EQ(scene->client_width, 320.0f);
    EXPECT_EQ(ChildNames(*scene->root), (std::vector<std::string>{"Panel"}));
    EXPECT_FALSE(is_valid(scene->root->bitmaps[kFillBitmap]));
}

}  // namespace
