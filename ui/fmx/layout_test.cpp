/*
 * Checks the layout against scenes built in code, comparing whole rectangles edge by edge. A test
 * creates a TestScene, adds nodes with their properties as text, calls Finish once the tree is
 * complete and then Layout, which runs set_scene_viewport. Most expected values are whole pixels
 * that can be worked out by hand from the design values. Some tests write fields of a node or the
 * scene directly between these steps, to set up a state or to see whether layout overwrites it.
 */
#include "ui/fmx/layout.h"

#include "ui/fmx/loader.h"
#include "ui/fmx/node_access.h"
#include "ui/fmx/properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ui::fmx;
using ui::fmx::detail::find_node;
using ui::fmx::detail::Node;

using Properties = std::initializer_list<std::pair<const char*, const char*>>;

// Sends each property through detail::apply_property as text, in the order listed, so a test
// states its geometry as name and value strings.
std::unique_ptr<Node> MakeNode(const char* name, const char* class_name, Properties properties) {
    auto node = detail::make_node(name, class_name);
    for (const auto& [key, value] : properties) detail::apply_property(*node, key, value);
    return node;
}

// Returns a reference to the node itself. The parent's list holds owning pointers, so the
// reference stays good when more siblings are added and the list grows.
Node& Add(Node& parent, const char* name, const char* class_name, Properties properties = {}) {
    auto node = MakeNode(name, class_name, properties);
    // The back link is set by hand because putting a node into the children list does not set it.
    node->parent = &parent;
    parent.children.push_back(std::move(node));
    return *parent.children.back();
}

// A scene around a root built in code; Finish records the anchor distances
// as the loader does, against the design client size.
struct TestScene {
    Scene scene;

    // Without a size among its properties the root stays sizeless and takes the other branch of
    // set_scene_viewport.
    explicit TestScene(Properties root_properties, const char* root_class = "TLayout") {
        scene.root = MakeNode("Root", root_class, root_properties);
    }
    Node& root() { return *scene.root; }
    // Searches the tree by name on each call. The name must exist, since the result is
    // dereferenced even after the expectation has failed.
    Node& N(const char* name) {
        Node* node = find_node(scene.root.get(), name);
        EXPECT_NE(node, nullptr) << name;
        return *node;
    }
    // Call this after the last Add and before Layout: anchored nodes are placed from the recorded
    // distances, not from their position.
    void Finish(float client_width, float client_height) {
        detail::record_anchors(*scene.root, client_width, client_height);
    }
    void Layout(float width, float height, float scale = 1) { set_scene_viewport(&scene, width, height, scale); }
};

std::vector<float> Edges(const Node& node) {
    return {node.bounds.left, node.bounds.top, node.bounds.right, node.bounds.bottom};
}

// Zero, a negative scale and NaN all have to end up as 1, both in the scene and in its nodes.
TEST(LayoutTest, ScaleIsNormalised) {
    for (const float scale : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(scale);
        TestScene t({{"Size.Width", "100"}, {"Size.Height", "50"}});
        Node& child = Add(t.root(), "Child", "TLayout", {{"Size.Width", "10"}, {"Size.Height", "10"}});
        t.Finish(100, 50);
        t.Layout(100, 50, scale);
        EXPECT_EQ(t.scene.scale, 1);
        EXPECT_EQ(child.scale, 1);
        EXPECT_EQ(get_scene_scale(&t.scene), 1);
        // The design width of 10 comes out as 10 pixels, so the replacement scale is also the one
        // used for the geometry.
        EXPECT_EQ(child.bounds.right, 10);
    }
    EXPECT_EQ(get_scene_scale(nullptr), 1);
    Scene unlaid;
    // The scene still holds -2 here; get_scene_scale corrects only its answer, not the field.
    unlaid.scale = -2;
    EXPECT_EQ(get_scene_scale(&unlaid), 1);

    // Nothing for a null scene or one without a root.
    set_scene_viewport(nullptr, 10, 10, 2);
    set_scene_viewport(&unlaid, 10, 10, 2);
    // The width a new Scene starts with is still there, so the call returned before storing the
    // 10.
    EXPECT_EQ(unlaid.viewport_width, 1280);
}

// Covers both root branches: a root without a size, whose children each see the full viewport, and
// a sized one that goes through layout_node.
TEST(LayoutTest, RootPlacement) {
    // A sizeless root is the viewport, edges unrounded, and its children do
    // not stack.
    TestScene sizeless({});
    Add(sizeless.root(), "TopA", "TLayout", {{"Align", "Top"}, {"Size.Height", "10"}});
    Add(sizeless.root(), "TopB", "TLayout", {{"Align", "Top"}, {"Size.Height", "10"}});
    sizeless.Finish(100, 50);
    // The half pixel tells the two treatments apart: the root keeps 100.5 as its right edge, while
    // its children round to 101.
    sizeless.Layout(100.5f, 50);
    EXPECT_EQ(Edges(sizeless.root()), (std::vector<float>{0, 0, 100.5f, 50}));
    EXPECT_EQ(Edges(sizeless.N("TopA")), (std::vector<float>{0, 0, 101, 10}));
    // TopB has the same rectangle as TopA, because in this branch the first does not use up space
    // for the second.
    EXPECT_EQ(Edges(sizeless.N("TopB")), (std::vector<float>{0, 0, 101, 10}));

    // A sized root with Align Client fills the viewport less its margins,
    // and its children stack inside.
    TestScene client({{"Align", "Client"}, {"Size.Width", "100"}, {"Size.Height", "50"}, {"Margins.Left", "5"},
                      {"Margins.Top", "5"}, {"Margins.Right", "5"}, {"Margins.Bottom", "5"}});
    Add(client.root(), "TopA", "TLayout", {{"Align", "Top"}, {"Size.Height", "10"}});
    Add(client.root(), "TopB", "TLayout", {{"Align", "Top"}, {"Size.Height", "10"}});
    client.Finish(100, 50);
    // At scale 2 the margins of 5 become 10, giving 10, 10, 290, 190. The bars of height 10 become
    // 20 high and lie one below the other, at 10 to 30 and 30 to 50.
    client.Layout(300, 200, 2);
    EXPECT_EQ(Edges(client.root()), (std::vector<float>{10, 10, 290, 190}));
    EXPECT_EQ(Edges(client.N("TopA")), (std::vector<float>{10, 10, 290, 30}));
    EXPECT_EQ(Edges(client.N("TopB")), (std::vector<float>{10, 30, 290, 50}));
    EXPECT_EQ(client.scene.viewport_width, 300);
    EXPECT_EQ(client.N("TopB").scale, 2);
}

// Mixes all the docked groups with a Client and an unaligned child, so that a wrong sort key or a
// wrong remainder shows up in a later sibling's edges.
TEST(LayoutTest, StackingOrderAndTheShrinkingRemainder) {
    TestScene t({{"Size.Width", "200"}, {"Size.Height", "300"}});
    Node& root = t.root();
    const auto top = [&root](const char* name, const char* y) -> Node& {
        return Add(root, name, "TLayout", {{"Align", "Top"}, {"Position.Y", y}, {"Size.Height", "10"}});
    };
    // File order differs from the placement order everywhere.
    Add(root, "Free", "TLayout", {{"Position.X", "5"}, {"Position.Y", "50"}, {"Size.Width", "10"},
                                  {"Size.Height", "10"}});
    Add(root, "Fill", "TLayout", {{"Align", "Client"}, {"Margins.Left", "1"}, {"Margins.Top", "1"},
                                  {"Margins.Right", "1"}, {"Margins.Bottom", "1"}});
    top("T40", "40");
    // T20 and T20b share a Y of 20; the stable sort has to keep them in the order they were added.
    top("T20", "20");
    // This lower margin moves the next bar from 10 to 12, and every later top edge with it.
    top("T0", "0").margins.bottom = 2;
    top("T20b", "20");
    Add(root, "B10", "TLayout", {{"Align", "Bottom"}, {"Position.Y", "10"}, {"Size.Height", "10"}});
    Add(root, "B90", "TLayout", {{"Align", "Bottom"}, {"Position.Y", "90"}, {"Size.Height", "10"}});
    Add(root, "R5", "TLayout", {{"Align", "Right"}, {"Position.X", "5"}, {"Size.Width", "10"}});
    Add(root, "R50", "TLayout", {{"Align", "Right"}, {"Position.X", "50"}, {"Size.Width", "10"}});
    Add(root, "L", "TLayout", {{"Align", "Left"}, {"Size.Width", "20"}, {"Margins.Right", "5"}});
    t.Finish(200, 300);
    t.Layout(200, 300);

    struct Row {
        const char* name;
        std::vector<float> edges;
    };
    // Listed in placement order. The bars take the top down to 42 and the bottom up to 280. L with
    // its margin moves the left edge to 25, and the two right-hand nodes move the right edge to
    // 180. Fill loses 1 on each side, giving 26, 43, 179, 279. Free adds its position of 5, 50 to
    // the corner of Fill and lands at 31, 93.
    const Row rows[] = {
        {"T0", {0, 0, 200, 10}},        {"T20", {0, 12, 200, 22}},      {"T20b", {0, 22, 200, 32}},
        {"T40", {0, 32, 200, 42}},      {"B90", {0, 290, 200, 300}},    {"B10", {0, 280, 200, 290}},
        {"L", {0, 42, 20, 280}},        {"R50", {190, 42, 200, 280}},   {"R5", {180, 42, 190, 280}},
        {"Fill", {26, 43, 179, 279}},   {"Free", {31, 93, 41, 103}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Edges(t.N(row.name)), row.edges);
    }

    // A None child is anchored to what a Top sibling left.
    TestScene after_top({{"Size.Width", "100"}, {"Size.Height", "200"}});
    Add(after_top.root(), "Bar", "TLayout", {{"Align", "Top"}, {"Size.Height", "40"}});
    Add(after_top.root(), "Free", "TLayout", {{"Position.Y", "50"}, {"Size.Width", "10"}, {"Size.Height", "10"}});
    after_top.Finish(100, 200);
    after_top.Layout(100, 200);
    // The bar leaves the space from 40 down, and the child's design Y of 50 counts from there.
    EXPECT_EQ(after_top.N("Free").bounds.top, 90);
}

// The root is anchored on all four sides, so it grows from 200 x 100 to 300 x 150 and each child
// shows which of its distances are kept.
TEST(LayoutTest, AnchorsFollowAGrowingParent) {
    TestScene t({{"Size.Width", "200"}, {"Size.Height", "100"}, {"Anchors", "[akLeft, akTop, akRight, akBottom]"}});
    const auto box = [&t](const char* name, const char* anchors, const char* x, const char* y, const char* w,
                          const char* h) {
        Add(t.root(), name, "TLayout", {{"Anchors", anchors}, {"Position.X", x}, {"Position.Y", y},
                                        {"Size.Width", w}, {"Size.Height", h}});
    };
    box("Right", "[akTop, akRight]", "150", "0", "20", "10");
    // The design right distance is 200 - 110 = 90, so in a width of 300 the right edge becomes 210
    // and the node stretches.
    box("Stretch", "[akLeft, akTop, akRight]", "10", "0", "100", "10");
    // With neither horizontal anchor set, the left distance is used, as if akLeft were there.
    box("NoHorizontal", "[akTop]", "10", "0", "20", "10");
    // The distance below is 100 - 80 = 20, so the bottom edge moves to 130 and the height of 20
    // puts the top at 110.
    box("Bottom", "[akLeft, akBottom]", "0", "60", "10", "20");
    // Keeps 10 above and 10 below, so its height grows from 80 to 130.
    box("Tall", "[akLeft, akTop, akBottom]", "0", "10", "10", "80");
    t.Finish(200, 100);
    t.Layout(300, 150);

    EXPECT_EQ(Edges(t.root()), (std::vector<float>{0, 0, 300, 150}));
    EXPECT_EQ(Edges(t.N("Right")), (std::vector<float>{250, 0, 270, 10})) << "keeps its right distance 30";
    EXPECT_EQ(Edges(t.N("Stretch")), (std::vector<float>{10, 0, 210, 10}));
    EXPECT_EQ(Edges(t.N("NoHorizontal")), (std::vector<float>{10, 0, 30, 10}));
    EXPECT_EQ(Edges(t.N("Bottom")), (std::vector<float>{0, 110, 10, 130}));
    EXPECT_EQ(Edges(t.N("Tall")), (std::vector<float>{0, 10, 10, 140}));

    // Position is not read: the recorded distances place the node.
    t.N("Right").position.x = 0;
    t.Layout(300, 150);
    EXPECT_EQ(t.N("Right").bounds.left, 250);
}

// Checks the rounding on left and right edges, negative halves included.
TEST(LayoutTest, EdgesRoundHalfAwayFromZero) {
    struct Case {
        const char* x;
        const char* width;
        float left, right;
    };
    // The edges round separately. At -0.5 with width 10 they go to -1 and 10, which is 11 pixels
    // wide; at 0.5 with width 10.4 the right edge is 10.9 and becomes 11.
    const Case cases[] = {
        {"10.5", "10", 11, 21}, {"-0.5", "10", -1, 10}, {"2.5", "1", 3, 4}, {"0.5", "10.4", 1, 11},
        {"-2.5", "0", -3, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TestScene t({{"Size.Width", "100"}, {"Size.Height", "100"}});
        Node& node = Add(t.root(), "Node", "TLayout", {{"Position.X", c.x}, {"Size.Width", c.width},
                                                       {"Size.Height", "1"}});
        t.Finish(100, 100);
        t.Layout(100, 100);
        EXPECT_EQ(node.bounds.left, c.left);
        EXPECT_EQ(node.bounds.right, c.right);
    }
}

// Both alignments depend on the parent's design size of 200 x 100, recorded in Finish, and the
// root is anchored on every side so that it follows the viewport.
TEST(LayoutTest, CentringAndScaling) {
    TestScene t({{"Size.Width", "200"}, {"Size.Height", "100"}, {"Anchors", "[akLeft, akTop, akRight, akBottom]"}});
    // An X of 75 with a width of 50 is exactly centred in 200, so the node must stay centred at
    // any width.
    Add(t.root(), "Centred", "TLayout", {{"Align", "HorzCenter"}, {"Position.X", "75"}, {"Position.Y", "10"},
                                         {"Size.Width", "50"}, {"Size.Height", "10"}});
    // Sits 10 to the right of the centre and has to keep that distance: 175 + 10 = 185 in a width
    // of 400.
    Add(t.root(), "OffCentre", "TLayout", {{"Align", "HorzCenter"}, {"Position.X", "85"}, {"Position.Y", "10"},
                                           {"Margins.Top", "4"}, {"Size.Width", "50"}, {"Size.Height", "10"}});
    Add(t.root(), "Scaled", "TLayout", {{"Align", "Scale"}, {"Position.X", "20"}, {"Position.Y", "10"},
                                        {"Size.Width", "40"}, {"Size.Height", "20"}});
    t.Finish(200, 100);

    // Only the width doubles, so the Scale child keeps factor 1. The 200 left over is split
    // evenly, which puts its left edge at 100 + 20 = 120.
    t.Layout(400, 100);
    EXPECT_EQ(Edges(t.N("Centred")), (std::vector<float>{175, 10, 225, 20}));
    EXPECT_EQ(Edges(t.N("OffCentre")), (std::vector<float>{185, 4, 235, 14})) << "a top margin replaces Y";
    EXPECT_EQ(Edges(t.N("Scaled")), (std::vector<float>{120, 10, 160, 30})) << "letterboxed left and right";

    // The factors are 4 down and 2 across, and the smaller one applies. The box becomes 400 x 200,
    // leaving 100 above it, so the top is 100 + 10 x 2 = 120.
    t.Layout(400, 400);
    EXPECT_EQ(Edges(t.N("Scaled")), (std::vector<float>{40, 120, 120, 160})) << "scaled by 2, letterboxed above";
}

// Uses a scale of 1.5 so that scaled header sizes, the page below them and nodes outside the
// selected page can all be told apart.
TEST(LayoutTest, TabControls) {
    TestScene t({{"Size.Width", "400"}, {"Size.Height", "300"}});
    Node& tabs = Add(t.root(), "Tabs", "TTabControl", {{"Size.Width", "300"}, {"Size.Height", "200"}});
    Node& first = Add(tabs, "First", "TTabItem", {{"IsSelected", "True"}, {"Size.Width", "40"},
                                                  {"Size.Height", "30"}});
    Add(tabs, "Second", "TTabItem", {{"Size.Width", "0"}, {"Size.Height", "20"}});
    Node& extra = Add(tabs, "Extra", "TLayout", {{"Align", "Client"}});
    Node& page_one = Add(first, "PageOne", "TLayout", {{"Align", "Client"}});
    Add(first, "PageOneTop", "TLayout", {{"Align", "Top"}, {"Size.Height", "10"}});
    Node& page_two = Add(t.N("Second"), "PageTwo", "TLayout", {{"Align", "Client"}});
    t.Finish(400, 300);
    // Marker values that no layout would produce here; finding them unchanged later proves that
    // this child was not placed.
    extra.bounds = {1, 2, 3, 4};

    t.Layout(600, 450, 1.5f);
    EXPECT_EQ(Edges(tabs), (std::vector<float>{0, 0, 450, 300}));
    EXPECT_EQ(Edges(first), (std::vector<float>{0, 0, 60, 45})) << "header 30 x 1.5 beats 24 x 1.5";
    EXPECT_EQ(Edges(t.N("Second")), (std::vector<float>{60, 0, 61, 45})) << "a width of 0 still gets a pixel";
    // The page takes the rest of the control below the 45 pixel header strip.
    EXPECT_EQ(Edges(page_one), (std::vector<float>{0, 45, 450, 300}));
    EXPECT_EQ(Edges(t.N("PageOneTop")), (std::vector<float>{0, 45, 450, 60})) << "pages do not stack";
    EXPECT_EQ(Edges(extra), (std::vector<float>{1, 2, 3, 4})) << "a non-tab child keeps its rectangle";
    // The second item is not selected, so its page still has the empty rectangle it started with.
    EXPECT_EQ(Edges(page_two), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(page_two.scale, 1.5f) << "the scale reaches nodes that are not laid out";

    // No selected item: no page is laid out.
    first.is_selected = false;
    page_one.bounds = {7, 7, 7, 7};
    t.Layout(600, 450, 1.5f);
    EXPECT_EQ(Edges(page_one), (std::vector<float>{7, 7, 7, 7}));
    EXPECT_EQ(Edges(page_two), (std::vector<float>{0, 0, 0, 0}));
}

// The slider runs from 100 to 300 at scale 1 and the thumb is 10 wide, so its left edge is 95 at
// fraction 0 and 295 at fraction 1.
TEST(LayoutTest, SeekThumb) {
    TestScene t({{"Size.Width", "400"}, {"Size.Height", "100"}});
    Node& slider = Add(t.root(), "SliderPos", "TRectangle", {{"Position.X", "100"}, {"Position.Y", "50"},
                                                              {"Size.Width", "200"}, {"Size.Height", "10"}});
    Node& thumb = Add(slider, "Thumb", "TRectangle", {{"Size.Width", "10"}, {"Size.Height", "12"}});
    t.Finish(400, 100);

    t.Layout(400, 100);
    EXPECT_EQ(Edges(thumb), (std::vector<float>{95, 50, 105, 62})) << "fraction 0: centred on the left edge";
    t.scene.seek_fraction = 1;
    // Same viewport and scale as before, so this call takes the shortcut that skips the layout;
    // the thumb has to move all the same.
    t.Layout(400, 100);
    EXPECT_EQ(Edges(thumb), (std::vector<float>{295, 50, 305, 62}));
    t.scene.seek_fraction = 0.3;
    // At this scale the slider starts at 150 and is 300 wide, and half the thumb is 7.5.
    t.Layout(400, 100, 1.5f);
    EXPECT_FLOAT_EQ(thumb.bounds.left, 150 + static_cast<float>(0.3 * 300) - 7.5f) << "not rounded";
    EXPECT_FLOAT_EQ(thumb.bounds.right - thumb.bounds.left, 15);

    thumb.name = "Knob";
    // Going back to scale 1 forces a full layout, which puts the renamed node at its ordinary
    // place inside the slider.
    t.Layout(400, 100);
    EXPECT_EQ(Edges(thumb), (std::vector<float>{100, 50, 110, 62})) << "without a Thumb nothing moves";
}

// Big would reach from -50 to 450 if it counted, so a union that looked below the hidden parent
// would be easy to spot.
TEST(LayoutTest, SceneBounds) {
    TestScene t({{"Size.Width", "100"}, {"Size.Height", "100"}});
    Node& hidden = Add(t.root(), "Hidden", "TLayout", {{"Visible", "False"}, {"Size.Width", "10"}});
    Add(hidden, "Big", "TLayout", {{"Position.X", "-50"}, {"Size.Width", "500"}, {"Size.Height", "500"}});
    // Ends at 90 + 30 = 120, past the root's right edge of 100, and so sets the right edge of the
    // union.
    Add(t.root(), "Wide", "TLayout", {{"Position.X", "90"}, {"Position.Y", "20"}, {"Size.Width", "30"},
                                      {"Size.Height", "10"}});
    t.Finish(100, 100);
    t.Layout(100, 100);

    float left = -1, top = -1, right = -1, bottom = -1;
    ASSERT_TRUE(get_scene_bounds(&t.scene, &left, &top, &right, &bottom));
    EXPECT_EQ((std::vector<float>{left, top, right, bottom}), (std::vector<float>{0, 0, 120, 100}))
        << "an invisible subtree is skipped, a visible child may stick out";
    // Each output pointer is optional, and the answer does not depend on how many are given.
    EXPECT_TRUE(get_scene_bounds(&t.scene, nullptr, nullptr, nullptr, nullptr));

    t.root().visible = false;
    // A marker to show that a failing call leaves the caller's variable as it was.
    left = -1;
    EXPECT_FALSE(get_scene_bounds(&t.scene, &left, nullptr, nullptr, nullptr));
    EXPECT_EQ(left, -1);
    EXPECT_FALSE(get_scene_bounds(nullptr, &left, nullptr, nullptr, nullptr));
    Scene empty;
    EXPECT_FALSE(get_scene_bounds(&empty, &left, nullptr, nullptr, nullptr));
}

}  // namespace

// A repeated viewport with nothing changed lays nothing out: bounds moved
// behind the toolkit's back stay. Each setter that can move or size a node
// makes the next viewport lay out again, as does a new viewport or scale.
TEST(LayoutTest, RunsAgainOnlyWhenSomethingThatMovesANodeChanged) {
    TestScene t({{"Size.Width", "200"}, {"Size.Height", "100"}});
    Add(t.root(), "Box", "TRectangle", {{"Position.X", "10"}, {"Position.Y", "20"}, {"Size.Width", "30"},
                                        {"Size.Height", "40"}});
    Add(t.root(), "Caption", "TLabel", {{"AutoSize", "True"}, {"Text", "a"}});
    t.Finish(200, 100);
    t.Layout(200, 100);
    const std::vector<float> laid_out = Edges(t.N("Box"));
    // Writes an edge that layout would never give Box, repeats the same viewport and tells whether
    // the edge survived, which means no layout ran.
    const auto moved_behind = [&] {
        t.N("Box").bounds.left = -999;
        t.Layout(200, 100);
        return t.N("Box").bounds.left == -999;
    };
    EXPECT_TRUE(moved_behind());
    EXPECT_EQ(Edges(t.N("Box")).at(1), laid_out.at(1));

    // Each row is one change and whether it must cause a layout. Position and size pass the values
    // Box already has, and a layout is expected even so. The last two rows change nothing in the
    // scene and rely on a different viewport width or scale.
    const struct {
        const char* name;
        std::function<void()> change;
        bool lays_out;
        float width = 200, scale = 1;  // of the viewport after the change
    } cases[] = {
        {"nothing", [] {}, false},
        {"a colour", [&] { set_node_font_color(&t.scene, "Box", 0xFF112233); }, false},
        {"text of a fixed node", [&] { set_node_text(&t.scene, "Box", L"x"); }, false},
        {"text of an auto-size label", [&] { set_node_text(&t.scene, "Caption", L"longer"); }, true},
        {"position", [&] { set_node_position(&t.scene, "Box", 10, 20); }, true},
        {"runtime position", [&] { set_node_runtime_position(&t.scene, "Box", 50, 50); }, true},
        {"size", [&] { set_node_size(&t.scene, "Box", 30, 40); }, true},
        {"margins", [&] { set_node_margins(&t.scene, "Box", 0, 0, 0, 0); }, true},
        {"align", [&] { set_node_align(&t.scene, "Box", "None"); }, true},
        {"font size", [&] { set_node_font_size(&t.scene, "Caption", 14); }, true},
        {"viewport", [] {}, true, 201},
        {"scale", [] {}, true, 200, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the scene back to the common viewport and uses up anything the previous row left
        // pending, so only this row's change can cause a layout.
        t.Layout(200, 100);
        c.change();
        // Written after the change, so a setter that touched the rectangle itself could not pass
        // for a layout.
        t.N("Box").bounds.left = -999;
        t.Layout(c.width, 100, c.scale);
        EXPECT_EQ(t.N("Box").bounds.left != -999, c.lays_out);
    }
}
