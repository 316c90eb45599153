/*
 * Tests popup menu lookup and hit testing against small forms written as form text. The menu tests
 * share one form that is loaded afresh for each test, so they may edit the scene freely. Failed
 * lookups are checked by passing in a prefilled record and confirming that it survives. The
 * hit-test case at the end loads its own form and probes it point by point.
 */
#include "ui/fmx/popup_menus.h"

#include "test_support/fmx/scene_test_fixture.h"
#include "ui/fmx/hit_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui::fmx;
using ui::fmx::detail::find_node;
using ui::fmx::detail::Node;

// Button names no menu and so depends on Panel's, while BrokenButton names one that the form does
// not define. MenuPanel comes before MenuForm, and a test below relies on it being popup_menus[0].
// Panel covers x 0 to 200 and y 0 to 100, so the points used for the menu lookups follow from
// these sizes.
const char kForm[] = R"(object FormMenus: TFormMenus
  ClientHeight = 400
  ClientWidth = 400
  PopupMenu = MenuForm
  Size.Width = 400
  Size.Height = 400
  object Panel: TRectangle
    PopupMenu = MenuPanel
    Size.Width = 200
    Size.Height = 100
    object Button: TButton
      Position.X = 10
      Position.Y = 10
      Size.Width = 50
      Size.Height = 20
    end
    object BrokenButton: TButton
      PopupMenu = MenuMissing
      Position.X = 100
      Position.Y = 10
      Size.Width = 50
      Size.Height = 20
    end
  end
  object Combo: TComboBox
    Items.Strings = (
      'Alpha'
      'Beta')
    ItemIndex = 1
    Position.Y = 150
    Size.Width = 100
    Size.Height = 22
  end
  object EmptyCombo: TComboBox
  end
  object MenuPanel: TPopupMenu
    object ItemOpen: TMenuItem
      Text = 'Open'
      object ItemFile: TMenuItem
        Text = 'File'
        IsChecked = True
      end
      object ItemSep: TMenuItem
        Text = '-'
      end
      object ItemUrl: TMenuItem
        Text = 'URL'
        Enabled = False
      end
    end
    object ItemClose: TMenuItem
      Text = 'Close'
    end
  end
  object MenuForm: TPopupMenu
    object ItemAbout: TMenuItem
      Text = 'About'
    end
  end
end
)";

class PopupMenusTest : public testing_support::SceneTest {
protected:
    // Runs before each test on a new fixture object, so changes to the scene made in one test do
    // not reach the next.
    void SetUp() override { Load(kForm, "FormMenus", 400, 400); }

    // Holds a name and one blank item. A failed call must leave the name alone, and a successful
    // one must drop the blank item, or it would show up as an extra empty name in the Names()
    // comparisons.
    static PopupMenu Untouched() { return PopupMenu{"untouched", {MenuItem{}}}; }
};

// Flattens one level only; children are compared by calling it again on the child list.
std::vector<std::string> Names(const std::vector<MenuItem>& items) {
    std::vector<std::string> names;
    for (const MenuItem& item : items) names.push_back(item.name);
    return names;
}

// Covers nesting, item flags, the default menu and the failing inputs of the lookup by name.
TEST_F(PopupMenusTest, FormMenuBecomesPlainRecords) {
    PopupMenu menu = Untouched();
    ASSERT_TRUE(popup_menu_by_name(scene_.get(), "MenuPanel", &menu));
    EXPECT_EQ(menu.name, "MenuPanel");
    ASSERT_EQ(Names(menu.items), (std::vector<std::string>{"ItemOpen", "ItemClose"}));
    const MenuItem& open = menu.items[0];
    EXPECT_EQ(open.text, L"Open");
    ASSERT_EQ(Names(open.children), (std::vector<std::string>{"ItemFile", "ItemSep", "ItemUrl"}));
    EXPECT_TRUE(open.children[0].checked);
    EXPECT_TRUE(open.children[0].enabled);
    // The form text sets no separator property; the flag comes with the item whose text is a
    // single dash.
    EXPECT_TRUE(open.children[1].separator);
    EXPECT_EQ(open.children[1].text, L"-") << "a separator keeps its text";
    EXPECT_FALSE(open.children[2].enabled);
    EXPECT_FALSE(open.children[2].separator);
    for (const MenuItem& item : open.children) {
        EXPECT_EQ(item.image_id, 0u);
        EXPECT_EQ(item.image_width, 0);
    }

    PopupMenu form = Untouched();
    ASSERT_TRUE(default_popup_menu(scene_.get(), &form));
    EXPECT_EQ(form.name, "MenuForm");
    EXPECT_EQ(Names(form.items), std::vector<std::string>{"ItemAbout"});

    // Unknown names, a null or empty name, a null scene: false, out untouched.
    for (const char* name : {"MenuMissing", "menupanel", "", static_cast<const char*>(nullptr)}) {
        // menu still holds the MenuPanel copy from above, so the name check after these calls
        // shows that none of them wrote to it. The lower-case name fails because menu names match
        // exactly.
        EXPECT_FALSE(popup_menu_by_name(scene_.get(), name, &menu));
    }
    EXPECT_FALSE(popup_menu_by_name(nullptr, "MenuPanel", &menu));
    EXPECT_FALSE(default_popup_menu(nullptr, &menu));
    EXPECT_EQ(menu.name, "MenuPanel");
    EXPECT_TRUE(popup_menu_by_name(scene_.get(), "MenuPanel", nullptr)) << "found, with nowhere to copy";

    // MenuForm itself stays in the scene; only the form's reference to it is gone, and that alone
    // makes the default lookup fail.
    scene_->form_popup_menu.clear();
    EXPECT_FALSE(default_popup_menu(scene_.get(), &form));

    // Copies are independent of the scene.
    scene_->popup_menus[0]->items[0]->text = L"Changed";
    // The scene's item now reads "Changed", while the record taken earlier keeps its own string.
    EXPECT_EQ(menu.items[0].text, L"Open");
}

// Checks which control's menu name is used for a point, with and without a record to fill.
TEST_F(PopupMenusTest, MenuAtAPoint) {
    struct Case {
        const char* what;
        float x, y;
        bool found;
        std::string menu;
    };
    // Button spans x 10 to 60 and y 10 to 30, so (20, 15) hits it and the walk climbs to Panel.
    // BrokenButton starts at x 100, so (110, 15) hits it, and its missing menu ends the search
    // although Panel above it names a valid one.
    const Case cases[] = {
        {"a button inside a panel that names a menu", 20, 15, true, "MenuPanel"},
        {"the panel itself", 180, 90, true, "MenuPanel"},
        {"a button naming a missing menu: the walk stops", 110, 15, false, ""},
        {"the form's empty area", 300, 300, true, "MenuForm"},
        {"outside the form", 450, 10, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PopupMenu menu = Untouched();
        EXPECT_EQ(popup_menu_at(scene_.get(), &menu, c.x, c.y), c.found);
        EXPECT_EQ(menu.name, c.found ? c.menu : "untouched");
        // A null record must give the same answer, since the result reports only whether a menu
        // was found.
        EXPECT_EQ(popup_menu_at(scene_.get(), nullptr, c.x, c.y), c.found);
    }

    PopupMenu menu = Untouched();
    EXPECT_FALSE(popup_menu_at(nullptr, &menu, 20, 15));
    // The controls keep their menu names, so the walk still stops at Panel and it is the search of
    // the list that fails.
    scene_->popup_menus.clear();
    EXPECT_FALSE(popup_menu_at(scene_.get(), &menu, 20, 15)) << "a scene without menus";
    EXPECT_EQ(menu.name, "untouched");
}

// Steps through selection, images and fallback on one combo; each step builds on the changes made
// by the one before.
TEST_F(PopupMenusTest, ComboDropDowns) {
    PopupMenu menu = Untouched();
    ASSERT_TRUE(popup_menu_by_name(scene_.get(), "__combo:Combo", &menu));
    EXPECT_EQ(menu.name, "__combo:Combo");
    ASSERT_EQ(Names(menu.items), (std::vector<std::string>{"__combo_item:Combo:0", "__combo_item:Combo:1"}));
    EXPECT_EQ(menu.items[0].text, L"Alpha");
    EXPECT_FALSE(menu.items[0].checked);
    // ItemIndex = 1 in the form text selects the second item, counting from zero.
    EXPECT_TRUE(menu.items[1].checked);
    EXPECT_TRUE(menu.items[0].enabled);
    EXPECT_FALSE(menu.items[0].separator);
    EXPECT_EQ(menu.items[0].image_id, 0u);

    // No selection: the text picks the item, ignoring case.
    Node& combo = N("Combo");
    // A negative index is what makes the text count; with the loaded value of 1 the text would be
    // ignored.
    combo.item_index = -1;
    combo.text = L"ALPHA";
    ASSERT_TRUE(popup_menu_by_name(scene_.get(), "__combo:Combo", &menu));
    EXPECT_TRUE(menu.items[0].checked);
    EXPECT_FALSE(menu.items[1].checked);
    // With neither an index nor a text, nothing is checked.
    combo.text = L"";
    ASSERT_TRUE(popup_menu_by_name(scene_.get(), "__combo:Combo", &menu));
    EXPECT_FALSE(menu.items[0].checked || menu.items[1].checked);

    // Images only when every item has an image slot.
    Image first;
    first.id = 77;
    first.width = 16;
    first.height = 11;
    first.stride = 64;
    // Stride times height, 64 * 11 = 704 elements, gives the image a full pixel buffer; an image
    // that is_valid() rejects would leave the item's id at 0.
    first.pixels.assign(64 * 11, 0);
    // Two slots for two items, so images are in use, and the null slot leaves only its own item
    // without one. The slots are plain pointers to a local, which must outlive the calls below.
    combo.item_images = {&first, nullptr};
    ASSERT_TRUE(popup_menu_by_name(scene_.get(), "__combo:Combo", &menu));
    EXPECT_EQ(menu.items[0].image_id, 77u);
    EXPECT_EQ(menu.items[0].image_width, 16);
    EXPECT_EQ(menu.items[0].image_height, 11);
    EXPECT_EQ(menu.items[1].image_id, 0u);
    combo.items.push_back(L"Gamma");
    ASSERT_TRUE(popup_menu_by_name(scene_.get(), "__combo:Combo", &menu));
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].image_id, 0u) << "three items, two images: none";
    EXPECT_EQ(menu.items[2].name, "__combo_item:Combo:2");

    // A combo without items, or no combo at all, is no drop-down; a popup
    // menu of exactly that whole name still answers.
    menu = Untouched();
    // Each name fails for its own reason: a combo with no items, a control that is not a combo, a
    // node that does not exist, and a prefix with nothing after it. All of them then fall through
    // to the search for a menu of the whole name, which finds none.
    for (const char* name : {"__combo:EmptyCombo", "__combo:Button", "__combo:Nobody", "__combo:"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(popup_menu_by_name(scene_.get(), name, &menu));
    }
    // The drop-down is built only when there is a record to fill, so even a combo with items gives
    // false here.
    EXPECT_FALSE(popup_menu_by_name(scene_.get(), "__combo:Combo", nullptr)) << "no out: only a menu of that name";
    EXPECT_EQ(menu.name, "untouched");
    // The scene owns its menus and their items through unique_ptr, hence the moves. EmptyCombo
    // still yields no drop-down, so the lookup goes on to this menu.
    auto stand_in = std::make_unique<FormMenu>();
    stand_in->name = "__combo:EmptyCombo";
    auto entry = std::make_unique<MenuNode>();
    entry->name = "ItemNone";
    stand_in->items.push_back(std::move(entry));
    scene_->popup_menus.push_back(std::move(stand_in));
    ASSERT_TRUE(popup_menu_by_name(scene_.get(), "__combo:EmptyCombo", &menu));
    EXPECT_EQ(Names(menu.items), std::vector<std::string>{"ItemNone"});
}

using HitTestTest = testing_support::SceneTest;

// Covers stacking order, disabled, hidden and click-through nodes, children that reach outside
// their parent, and tab pages.
TEST_F(HitTestTest, TopmostNodeUnderAPoint) {
    Load(R"(object Form: TForm
  Size.Width = 300
  Size.Height = 300
  object Under: TRectangle
    Size.Width = 100
    Size.Height = 100
  end
  object Over: TRectangle
    Size.Width = 50
    Size.Height = 50
  end
  object Disabled: TLayout
    Enabled = False
    Position.X = 100
    Size.Width = 100
    Size.Height = 100
    object Child: TRectangle
      Position.X = 10
      Size.Width = 20
      Size.Height = 20
    end
    object PassThrough: TRectangle
      HitTest = False
      Position.X = 50
      Size.Width = 20
      Size.Height = 20
    end
  end
  object Hidden: TLayout
    Visible = False
    Position.X = 200
    Size.Width = 100
    Size.Height = 100
    object HiddenChild: TRectangle
      Size.Width = 20
      Size.Height = 20
    end
  end
  object SliderPos: TRectangle
    Position.Y = 200
    Size.Width = 100
    Size.Height = 4
    object Thumb: TRectangle
      HitTest = False
      Position.Y = -4
      Size.Width = 10
      Size.Height = 12
    end
  end
  object Tabs: TTabControl
    Position.X = 150
    Position.Y = 150
    Size.Width = 100
    Size.Height = 100
    object TabA: TTabItem
      IsSelected = True
      Size.Width = 40
      object PageA: TRectangle
        Align = Client
      end
    end
    object TabB: TTabItem
      Size.Width = 40
    end
  end
end
)",
         "Form", 300, 300);
    Scene* scene = scene_.get();

    struct Case {
        float x, y;
        const char* hit;  // null: nothing
    };
    // Points are in form coordinates, so nested positions add up: Child starts at 100 + 10 = 110,
    // which puts x 115 inside it. Thumb spans y 200 - 4 = 196 to 208, so y 197 lies above the
    // slider's own top edge at 200 and hits only through the thumb.
    const Case cases[] = {
        {10, 10, "Over"},          // the later sibling lies on top
        {70, 70, "Under"},
        {115, 5, "Child"},         // a disabled parent does not block its child
        {155, 5, "Form"},          // neither the HitTest = False child nor its disabled parent
        {205, 5, "Form"},          // an invisible parent hides its child
        {2, 197, "SliderPos"},     // the thumb sticks out of the slider and counts as part of it
        {60, 202, "SliderPos"},
        {170, 160, "TabA"},        // a tab header
        {170, 200, "PageA"},       // the selected page
        {310, 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const Node* hit = detail::hit_test_node(scene->root.get(), c.x, c.y);
        // Both sides turn null into "(none)", so an unexpected miss fails with a readable name
        // instead of dereferencing null.
        EXPECT_EQ(hit != nullptr ? hit->name.c_str() : "(none)", std::string(c.hit ? c.hit : "(none)"));
    }

    // A selected second tab takes the page; its empty page leaves the
    // control. With no tab selected, the first item's page answers.
    Node* tab_a = find_node(scene->root.get(), "TabA");
    Node* tab_b = find_node(scene->root.get(), "TabB");
    tab_a->is_selected = false;
    tab_b->is_selected = true;
    // Sets the same size as the load did, after the selection has changed.
    set_scene_viewport(scene, 300, 300, 1);
    const Node* hit = detail::hit_test_node(scene->root.get(), 170, 200);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "Tabs");
    // No viewport call follows this time, so the answer has to change from Tabs to PageA on the
    // selection flag alone.
    tab_b->is_selected = false;
    hit = detail::hit_test_node(scene->root.get(), 170, 200);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "PageA");
}

}  // namespace
