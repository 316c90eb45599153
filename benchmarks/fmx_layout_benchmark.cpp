// Lays out a scene of 2,000 controls (aligned panels, anchored, centred and
// scaled children, a tab control with pages) at a new viewport each time,
// as every window resize does:
//   fmx_layout_benchmark  ->  "<best ms> <median ms> <controls>"
#include "ui/fmx/layout.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/properties.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ui::fmx::detail::Node;

// The sum is 95 * (1 + 19) for the panels, 1 for the tab control, 2 * (1 + 48) for the pages and 1
// for the root: 1900 + 1 + 98 + 1 = 2000.
constexpr int kPanels = 95;
constexpr int kControlsPerPanel = 19;
constexpr int kTabs = 2;
constexpr int kControlsPerTab = 48;  // with the panels, the tab control and the root: 2,000 controls

using Properties = std::initializer_list<std::pair<const char*, std::string>>;

// Applies the properties in the order given, then hands the node to its parent, which owns it; the
// parent pointer only refers back. The returned reference stays valid when more siblings are
// added, because a growing vector moves the pointers and not the nodes.
Node& Add(Node& parent, const std::string& name, const char* class_name, Properties properties) {
    auto node = ui::fmx::detail::make_node(name, class_name);
    for (const auto& [key, value] : properties) ui::fmx::detail::apply_property(*node, key, value);
    node->parent = &parent;
    parent.children.push_back(std::move(node));
    return *parent.children.back();
}

// The index alone decides class, alignment and position, so each run lays out the same tree. With
// 19 controls, a panel gets four of each of the first four kinds and three of the last. The x
// position wraps at 600: index 17 gives 629 and so 29.
void AddControl(Node& parent, const std::string& name, int index) {
    const std::string x = std::to_string((index * 37) % 600);
    switch (index % 5) {
    case 0:
        Add(parent, name, "TLabel", {{"Position.X", x}, {"Size.Width", "60"}, {"Size.Height", "16"}});
        break;
    case 1:
        Add(parent, name, "TSpeedButton", {{"Anchors", "[akTop, akRight]"}, {"Position.X", x},
                                            {"Size.Width", "24"}, {"Size.Height", "24"}});
        break;
    case 2:
        Add(parent, name, "TComboBox", {{"Align", "HorzCenter"}, {"Position.X", x}, {"Size.Width", "120"},
                                         {"Size.Height", "22"}});
        break;
    // Every fifth index lands here, alternately odd and even, so the sides alternate: 3 goes
    // right, 8 left, 13 right, 18 left.
    case 3:
        Add(parent, name, "TLayout", {{"Align", index % 2 ? "Right" : "Left"}, {"Position.X", x},
                                       {"Size.Width", "8"}, {"Margins.Left", "2"}});
        break;
    default:
        Add(parent, name, "TRectangle", {{"Anchors", "[akLeft, akTop, akRight, akBottom]"}, {"Position.X", x},
                                          {"Position.Y", "2"}, {"Size.Width", "100"}, {"Size.Height", "4"}});
        break;
    }
}

std::unique_ptr<Node> MakeTree() {
    auto root = ui::fmx::detail::make_node("FormMain", "TFormMain");
    // "Top" fills three of the six places, so 47 of the 95 panels stack from the top and 16 each
    // go to the bottom, left and right.
    static const char* const kAligns[] = {"Top", "Top", "Bottom", "Left", "Right", "Top"};
    for (int p = 0; p < kPanels; ++p) {
        Node& panel = Add(*root, "Panel" + std::to_string(p), "TRectangle",
                          {{"Align", kAligns[p % 6]}, {"Position.Y", std::to_string(p * 7)},
                           {"Size.Width", "1280"}, {"Size.Height", "7"}, {"Margins.Bottom", "1"}});
        for (int c = 0; c < kControlsPerPanel; ++c) {
            AddControl(panel, "Control" + std::to_string(p) + "_" + std::to_string(c), c);
        }
    }
    // Added after the panels, as the client area is what they leave over.
    Node& tabs = Add(*root, "Tabs", "TTabControl", {{"Align", "Client"}});
    for (int t = 0; t < kTabs; ++t) {
        // Only the first page is selected; the second one adds its 48 controls to the tree as an
        // unselected page.
        Node& item = Add(tabs, "Tab" + std::to_string(t), "TTabItem",
                         {{"IsSelected", t == 0 ? "True" : "False"}, {"Size.Width", "80"}, {"Size.Height", "26"}});
        for (int c = 0; c < kControlsPerTab; ++c) {
            AddControl(item, "TabControl" + std::to_string(t) + "_" + std::to_string(c), c);
        }
    }
    return root;
}

// Counts the node itself and everything below it, so a leaf gives 1 and the root gives the total
// that is printed.
size_t CountNodes(const Node& node) {
    size_t count = 1;
    for (const auto& child : node.children) count += CountNodes(*child);
    return count;
}

}  // namespace

int wmain(int, wchar_t**) {
    ui::fmx::Scene scene;
    scene.root = MakeTree();
    // Anchors refer to the size the tree was made for, so they are recorded at 1280 x 720 before a
    // viewport changes the bounds.
    ui::fmx::detail::record_anchors(*scene.root, 1280, 720);

    struct Viewport {
        float width, height, scale;
    };
    // Neighbours in this list differ, and so do the last and the first, so each round after the
    // first brings a change of size. Over 400 rounds each viewport is used 80 times.
    static constexpr Viewport kViewports[] = {
        {1280, 720, 1}, {1920, 1080, 1.5f}, {1366, 768, 1.25f}, {3840, 2160, 2}, {800, 600, 1},
    };
    constexpr int kRounds = 400;
    std::vector<double> times;
    times.reserve(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        const Viewport& viewport = kViewports[round % std::size(kViewports)];
        const auto start = std::chrono::steady_clock::now();
        ui::fmx::set_scene_viewport(&scene, viewport.width, viewport.height, viewport.scale);
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    // Sorting puts the best time first; the median is index 200 of the 400.
    std::sort(times.begin(), times.end());
    std::printf("%.4f %.4f %zu\n", times.front(), times[times.size() / 2], CountNodes(*scene.root));
    return 0;
}
