#pragma once

// Loading one named object of an FMX-style text form file into a scene, and
// freeing scenes. Runs on the calling thread; touches no shared state but
// the image id counter and the services object.

#include "ui/fmx/scene.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ui::fmx {

class Services;

void destroy_scene(Scene* scene);

struct SceneDeleter {
    void operator()(Scene* scene) const noexcept { destroy_scene(scene); }
};
using ScenePtr = std::unique_ptr<Scene, SceneDeleter>;

// Reads the file through `services` (not owned; must outlive the scene) and
// builds the object named `root_name` (exact, case-sensitive) with all the
// file's popup menus and image lists. The header's ClientWidth and
// ClientHeight replace the design size. Null when the file cannot be read
// or no object bears the name; never throws.
ScenePtr load_scene(Services* services, const std::wstring& path, std::string_view root_name, float design_width,
                    float design_height);

namespace detail {

// Objects nested deeper than this are skipped up to their matching "end",
// so that every walk over a tree stays within a small stack.
inline constexpr size_t kMaxNestingDepth = 256;

// Lines split at LF, one trailing CR removed; views into `bytes`.
std::vector<std::string_view> split_lines(std::string_view bytes);

struct ObjectLine {
    std::string_view name;
    std::string_view class_name;
};
// "object Name: TClass" (trimmed line); false for anything else, a line
// without a colon included.
bool parse_object_line(std::string_view trimmed, ObjectLine* out);

// The object at `index` with everything nested in it; `index` ends past its
// "end" (or at the end of the lines). Null, index unchanged, when the line
// is no object line. `folder` ends in a separator or is empty.
std::unique_ptr<Node> parse_object(Services* services, const std::wstring& folder,
                                   const std::vector<std::string_view>& lines, size_t& index);
// The TMenuItem at `index` with its nested items; `index` ends past its "end".
std::unique_ptr<MenuNode> parse_popup_menu(const std::vector<std::string_view>& lines, size_t& index);

void resolve_button_images(Scene& scene, Node& node);
void resolve_grid_images(Scene& scene, Node& node);
void record_anchors(Node& node, float parent_width, float parent_height);
// release_image once per id not yet in `released_ids`: the node first, then
// its children in order, each node's slots in slot order.
void release_node_images(Services* services, const Node& node, std::unordered_set<uint64_t>& released_ids);

}  // namespace detail

}  // namespace ui::fmx
