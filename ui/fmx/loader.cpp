/*
 * Turns the text of a form file into a Scene and, at the end of its life, gives the scene's images
 * back. load_scene guards build_scene, which splits the file into lines, notes in one pass where
 * the popup menus, the image lists and the wanted root stand, and then reads each group from those
 * positions. The parsers share a line index by reference, and each leaves it where its caller has
 * to resume, so a misplaced index spoils what follows. Button and grid images are resolved once
 * the lists and the tree exist, and anchors are recorded once the header has set the client size.
 * The Services object is borrowed and must still be alive when destroy_scene runs.
 */
#include "ui/fmx/loader.h"

#include "ui/fmx/node_access.h"
#include "ui/fmx/properties.h"
#include "ui/fmx/services.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <utility>

namespace ui::fmx {

namespace detail {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Counts spaces and tabs alike as one blank each, so the result is a number of characters, not of
// columns. It needs the raw line, since a trimmed one gives 0.
size_t leading_blanks(std::string_view raw) {
    size_t count = 0;
    while (count < raw.size() && (raw[count] == ' ' || raw[count] == '\t')) ++count;
    return count;
}

// The position in the table is the slot in Node::bitmaps, so reordering the keys moves pictures to
// other slots: "ImageDown.PNG" gives 2. The match is exact and case-sensitive, and -1 means the
// key is no image key.
int image_slot_for_key(std::string_view key) {
    static constexpr std::string_view kKeys[kImageSlotCount] = {
        "Fill.Bitmap.Bitmap.PNG", "ImageUp.PNG",   "ImageDown.PNG",  "ImageOver.PNG",
        "ImageDisabled.PNG",      "ImageDownOver.PNG", "ImageDown2.PNG", "ImageDown2Over.PNG",
    };
    for (int slot = 0; slot < kImageSlotCount; ++slot) {
        if (kKeys[slot] == key) return slot;
    }
    return -1;
}

// Reads one property line and the lines its value runs over; `index` ends
// on the last line taken. A null node only moves past the lines (an object
// below the nesting cap).
void read_property(Services* services, const std::wstring& folder, const std::vector<std::string_view>& lines,
                   size_t& index, std::string_view key, std::string_view value, Node* node) {
    const bool has_brace = value.find('{') != std::string_view::npos;
    if (const int slot = image_slot_for_key(key); slot >= 0 && has_brace) {
        // The block is read before the node is tested, so that the index passes the hex lines of a
        // skipped object too. Decoding waits for a real node, which keeps images from being made
        // that nobody would hold.
        const std::string hex = read_hex_block(lines, index, value);
        if (node) node->bitmaps[static_cast<size_t>(slot)] = decode_hex_image(services, hex);
    } else if (key == "Text" || key == "Caption") {
        std::string joined(value);
        // A long string goes on over further lines that begin with a quote or with # for a
        // character code. 'abc' + followed by a line 'def' is joined to 'abc' + 'def' before it is
        // parsed. The first line that starts otherwise, or is empty, stays for the caller.
        while (index + 1 < lines.size()) {
            const std::string_view next = trim(lines[index + 1]);
            if (next.empty() || (next.front() != '\'' && next.front() != '#')) break;
            joined += ' ';
            joined += next;
            ++index;
        }
        if (node) apply_property(*node, key, joined);
    } else if (key == "Items.Strings" && value.find('(') != std::string_view::npos) {
        // Stands in for a null node: the list still has to be read to move the index past it, and
        // the items vanish with the scratch node.
        Node scratch;
        read_items_list(node ? *node : scratch, lines, index, value);
    } else if (key == "Fill.Bitmap.FileName") {
        if (node) load_file_image(services, folder, *node, value);
    } else if (node) {
        apply_property(*node, key, value);
    }
}

// An object being parsed; `node` is null for one below the nesting cap.
struct OpenObject {
    std::unique_ptr<Node> node;
};

// Hands a finished object to its parent: a TGlowEffect is merged into it,
// anything else becomes its last child.
void close_object(std::vector<OpenObject>& open) {
    // The node is moved out before the pop, which destroys the stack entry; after the pop, the
    // back of the stack is the parent.
    std::unique_ptr<Node> child = std::move(open.back().node);
    open.pop_back();
    // Drops an object that was below the nesting cap, or whose parent was. The entry itself had to
    // be popped all the same to keep the stack in step with the "end" lines.
    if (!child || open.empty() || !open.back().node) return;
    Node& parent = *open.back().node;
    // The effect's four glow values are copied and the effect node is not kept as a child. With
    // several effects in one parent, the last one closed wins.
    if (child->class_name == "TGlowEffect") {
        parent.has_glow = child->has_glow;
        parent.glow_softness = child->glow_softness;
        parent.glow_opacity = child->glow_opacity;
        parent.glow_color = child->glow_color;
        return;
    }
    child->parent = &parent;
    parent.children.push_back(std::move(child));
}

void apply_menu_property(MenuNode& item, std::string_view key, std::string_view value) {
    if (key == "IsChecked") {
        // The two flags treat odd values differently: an item is checked on exactly "True", but
        // stays enabled on anything except "False".
        item.checked = value == "True";
    } else if (key == "Enabled") {
        item.enabled = value != "False";
    } else if (key == "Text" || key == "Caption") {
        item.text = parse_string_value(value);
        // Derived from the text each time it is set, so a later caption other than "-" turns a
        // separator back into a normal item.
        item.separator = item.text == L"-";
    }
}

// One trimmed line's part in the form's popup menu: the first PopupMenu
// value, unless a later one names "PopupMenu" itself. True once settled.
bool read_form_popup_menu_line(Scene& scene, std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "PopupMenu") return false;
    const std::string_view value = trim(line.substr(equals + 1));
    if (value == "PopupMenu") {
        scene.form_popup_menu = std::string(value);
        return true;
    }
    // Keeps the first value seen but goes on looking. The values A, B give A; the values A,
    // PopupMenu, B give PopupMenu, because the scan is settled at the second one.
    if (scene.form_popup_menu.empty()) scene.form_popup_menu = std::string(value);
    return false;
}

// The object lines of a form text, found in one pass over its lines.
struct ObjectIndex {
    std::vector<size_t> popup_menus;  // lines of TPopupMenu objects
    std::vector<size_t> image_lists;  // lines of TImageList objects
    size_t root = std::string_view::npos;
};

// Both position lists come out in ascending order because the lines are visited in order; the
// binary search in next_object_line depends on that.
ObjectIndex index_objects(Scene& scene, const std::vector<std::string_view>& lines, std::string_view root_name) {
    ObjectIndex found;
    bool popup_menu_settled = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        ObjectLine object;
        if (parse_object_line(line, &object)) {
            if (object.class_name == "TPopupMenu") found.popup_menus.push_back(i);
            if (object.class_name == "TImageList") found.image_lists.push_back(i);
            // The first object of that name wins, at whatever depth it stands. If none matches,
            // root stays npos and no scene is built.
            if (found.root == std::string_view::npos && object.name == root_name) found.root = i;
        }
        if (!popup_menu_settled) popup_menu_settled = read_form_popup_menu_line(scene, line);
    }
    return found;
}

// Moves `index` to the next of `starts` (object lines of one class) from
// `index` on.
bool next_object_line(const std::vector<std::string_view>& lines, const std::vector<size_t>& starts, size_t& index,
                      ObjectLine* object) {
    // The search includes `index` itself, so a caller must step past the line it was given or it
    // will get the same object again. Starts that lie before `index`, inside a block already read,
    // are passed over.
    const auto next = std::lower_bound(starts.begin(), starts.end(), index);
    if (next == starts.end()) return false;
    index = *next;
    return parse_object_line(trim(lines[index]), object);
}

void read_popup_menus(Scene& scene, const std::vector<std::string_view>& lines, const std::vector<size_t>& starts) {
    ObjectLine object;
    for (size_t i = 0; next_object_line(lines, starts, i, &object);) {
        auto menu = std::make_unique<FormMenu>();
        menu->name = std::string(object.name);
        ++i;
        while (i < lines.size()) {
            const std::string_view line = trim(lines[i]);
            if (line == "end") {
                ++i;
                break;
            }
            ObjectLine item;
            if (parse_object_line(line, &item) && item.class_name == "TMenuItem") {
                // parse_popup_menu leaves `i` past the item's own "end", hence the continue
                // without another step. Stepping here would lose the line after the item.
                if (auto node = parse_popup_menu(lines, i)) menu->items.push_back(std::move(node));
                continue;
            }
            ++i;
        }
        scene.popup_menus.push_back(std::move(menu));
    }
}

// Puts the source entries in destination order. Names without a source are left out, and each
// source entry is used at most once, so two equal names take two equal-named entries in turn.
// Matched entries are moved out of `source`; if nothing matches, `source` is untouched and the
// caller can still use it whole.
std::vector<ImageListEntry> select_destination_entries(std::vector<ImageListEntry>& source,
                                                       const std::vector<std::wstring>& destination) {
    std::vector<ImageListEntry> chosen;
    std::vector<bool> taken(source.size(), false);
    for (const std::wstring& name : destination) {
        for (size_t k = 0; k < source.size(); ++k) {
            if (!taken[k] && equals_ignoring_case(source[k].name, name)) {
                taken[k] = true;
                chosen.push_back(std::move(source[k]));
                break;
            }
        }
    }
    return chosen;
}

void read_image_lists(Scene& scene, const std::vector<std::string_view>& lines, const std::vector<size_t>& starts) {
    ObjectLine object;
    for (size_t i = 0; next_object_line(lines, starts, i, &object);) {
        const std::string key = normalize_image_list_name(object.name);
        bool in_source = false;
        bool in_destination = false;
        Image current;
        std::vector<ImageListEntry> source;
        std::vector<std::wstring> destination;
        for (++i; i < lines.size(); ++i) {
            const std::string_view raw = lines[i];
            const std::string_view line = trim(raw);
            // An "end" with fewer than 3 leading blanks closes the list itself. With two blanks it
            // stops the loop; with six it belongs to something inside the list and reading goes
            // on.
            if (line == "end" && leading_blanks(raw) < 3) {
                ++i;
                break;
            }
            // The two flags exclude each other and tell which collection a following "Name = "
            // line belongs to.
            if (starts_with(line, "Source = <")) {
                in_source = true;
                in_destination = false;
            } else if (starts_with(line, "Destination = <")) {
                in_destination = true;
                in_source = false;
            } else if (in_source && line.find("PNG = {") != std::string_view::npos) {
                const std::string hex = read_hex_block(lines, i, line.substr(line.find('=') + 1));
                // The picture is held back until the "Name = " line that follows it, where the two
                // become one source entry.
                current = decode_hex_image(scene.services, hex);
            } else if ((in_source || in_destination) && starts_with(line, "Name = ")) {
                std::wstring name = parse_string_value(trim(line.substr(7)));
                if (name.empty()) continue;
                if (in_source) {
                    source.push_back({std::move(name), std::move(current)});
                    // Gives the moved-from variable a defined empty value, so that a following
                    // entry without a picture of its own gets an empty image.
                    current = Image{};
                } else {
                    destination.push_back(std::move(name));
                }
            }
        }
        std::vector<ImageListEntry> entries;
        if (!destination.empty()) entries = select_destination_entries(source, destination);
        // Without a destination, or with one that matches no source name, the list is the source
        // in file order. The move leaves `source` unusable, which is fine as nothing reads it
        // afterwards.
        if (entries.empty()) entries = std::move(source);
        // The key is normalized, and resolve_grid_images normalizes its lookup in the same way;
        // the two must stay alike. A later list with the same key replaces the earlier one.
        if (!key.empty() && !entries.empty()) scene.image_lists[key] = std::move(entries);
    }
}

// Reads the properties of the first object in the file, which need not be the requested root: a
// panel loaded by itself still gets the client size of its form. Reading stops at the first nested
// object, so that a child's Left or Top is not taken for the form's. Values that are absent leave
// the scene's fields as they were.
void read_header(Scene& scene, const std::vector<std::string_view>& lines) {
    const auto starts_object = [](std::string_view line) {
        return starts_with(line, "object ") || starts_with(line, "inherited ");
    };
    size_t i = 0;
    while (i < lines.size() && !starts_object(trim(lines[i]))) ++i;
    // Steps past the object line itself. In a file without one, `i` is already at the end and the
    // loop does not run.
    for (++i; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        if (starts_object(line) || line == "end") break;
        if (starts_with(line, "ClientWidth = ")) {
            // The number cut off is the length of the prefix just tested, here 14 for "ClientWidth
            // = "; the two have to change together, as in the branches below.
            scene.client_width = parse_float(line.substr(14));
        } else if (starts_with(line, "ClientHeight = ")) {
            scene.client_height = parse_float(line.substr(15));
        } else if (starts_with(line, "Left = ")) {
            scene.left = parse_float(line.substr(7));
        } else if (starts_with(line, "Top = ")) {
            scene.top = parse_float(line.substr(6));
        } else if (line == "Position = ScreenCenter") {
            scene.position_mode = 1;
        } else if (line == "Position = MainFormCenter" || line == "Position = OwnerFormCenter") {
            scene.position_mode = 2;
        }
    }
}

std::unique_ptr<Scene> build_scene(Services* services, const std::wstring& path, std::string_view root_name,
                                   float design_width, float design_height) {
    std::string bytes;
    if (!services->read_file(path, &bytes) || bytes.empty()) return nullptr;
    // The lines are views into `bytes`, which dies when this function returns. Whatever the scene
    // keeps from them must be a copy.
    const std::vector<std::string_view> lines = split_lines(bytes);

    auto scene = std::make_unique<Scene>();
    scene->client_width = design_width;
    scene->client_height = design_height;
    scene->services = services;
    // The order from here on matters: the image lists must be filled before images are resolved,
    // and the header read before anchors are recorded.
    const ObjectIndex objects = index_objects(*scene, lines, root_name);
    read_popup_menus(*scene, lines, objects.popup_menus);
    read_image_lists(*scene, lines, objects.image_lists);
    read_header(*scene, lines);

    if (size_t i = objects.root; i != std::string_view::npos) {
        // Looks at the raw line: an object that starts in the first column is the whole form, an
        // indented one is a part of it.
        scene->is_form = !lines[i].empty() && lines[i].front() != ' ' && lines[i].front() != '\t';
        const size_t slash = path.find_last_of(L"/\\");
        // The separator stays on the folder, so a file name can be appended directly:
        // "forms/main.fmx" gives "forms/", and a bare file name gives an empty folder.
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
        scene->root = parse_object(services, folder, lines, i);
    }
    if (!scene->root) return nullptr;
    resolve_button_images(*scene, *scene->root);
    resolve_grid_images(*scene, *scene->root);
    record_anchors(*scene->root, scene->client_width, scene->client_height);
    // A whole form's root without a Size is the client area of its header.
    Node& root = *scene->root;
    if (scene->is_form && (root.size.width <= 0 || root.size.height <= 0)) {
        // Each dimension falls back separately. With a client width of 640, a child at x 500 and
        // 100 wide was first recorded against width 0, giving a far distance of -600; recording it
        // again gives 640 - 500 - 100 = 40.
        const float width = root.size.width > 0 ? root.size.width : scene->client_width;
        const float height = root.size.height > 0 ? root.size.height : scene->client_height;
        for (const auto& child : root.children) record_anchors(*child, width, height);
    }
    return scene;
}

}  // namespace

// Text after the last LF is a line even if empty: "a\r\nb\n" gives "a", "b" and "", and empty
// input gives one empty line. The result therefore has at least one element.
std::vector<std::string_view> split_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find('\n', start);
        const size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
        std::string_view line = bytes.substr(start, length);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// The line must be trimmed first, because the prefix is looked for at its very start. The name
// runs up to the first colon and the class is the rest: "object Button1: TButton" gives Button1
// and TButton. `out` is written on success only, and its views last as long as the text behind
// `trimmed`.
bool parse_object_line(std::string_view trimmed, ObjectLine* out) {
    constexpr std::string_view kObject = "object ";
    if (!starts_with(trimmed, kObject)) return false;
    const size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return false;
    out->name = trim(trimmed.substr(kObject.size(), colon - kObject.size()));
    out->class_name = trim(trimmed.substr(colon + 1));
    return true;
}

std::unique_ptr<Node> parse_object(Services* services, const std::wstring& folder,
                                   const std::vector<std::string_view>& lines, size_t& index) {
    if (index >= lines.size()) return nullptr;
    ObjectLine object;
    if (!parse_object_line(trim(lines[index]), &object)) return nullptr;

    // The stack holds the objects whose "end" has not come yet, outermost first, in place of
    // recursion. A finished child is attached to its parent when it closes, not when it opens.
    std::vector<OpenObject> open;
    open.push_back({make_node(object.name, object.class_name)});
    ++index;
    while (index < lines.size()) {
        const std::string_view line = trim(lines[index]);
        if (line == "end") {
            ++index;
            // The "end" of the outermost object finishes the call; the index is already past it.
            if (open.size() == 1) return std::move(open.back().node);
            close_object(open);
            continue;
        }
        if (starts_with(line, "object ")) {
            ObjectLine child;
            if (parse_object_line(line, &child)) {
                // The root counts as level 1, so objects down to level 256 get a node. A null
                // entry is still pushed for a deeper one, so that its "end" pops that entry and
                // not a real ancestor.
                const bool below_cap = open.size() >= kMaxNestingDepth || !open.back().node;
                open.push_back({below_cap ? nullptr : make_node(child.name, child.class_name)});
            }
            ++index;
            continue;
        }
        // Splits at the first equals sign, so one inside the value survives: Text = 'a=b' gives
        // the key Text and the value 'a=b'.
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            read_property(services, folder, lines, index, trim(line.substr(0, equals)), trim(line.substr(equals + 1)),
                          open.back().node.get());
        }
        // read_property stops on the last line it took, so this single step is right for values of
        // one line and of many.
        ++index;
    }
    // Objects left open end with the file.
    while (open.size() > 1) close_object(open);
    return std::move(open.back().node);
}

std::unique_ptr<MenuNode> parse_popup_menu(const std::vector<std::string_view>& lines, size_t& index) {
    if (index >= lines.size()) return nullptr;
    ObjectLine object;
    if (!parse_object_line(trim(lines[index]), &object)) return nullptr;

    auto root = std::make_unique<MenuNode>();
    root->name = std::string(object.name);
    std::vector<MenuNode*> open{root.get()};  // null below the nesting cap
    ++index;
    while (index < lines.size() && !open.empty()) {
        // The index moves before the line is handled, so it is already past the "end" that empties
        // the stack.
        const std::string_view line = trim(lines[index++]);
        if (line == "end") {
            open.pop_back();
            continue;
        }
        MenuNode* item = open.back();
        ObjectLine child;
        if (parse_object_line(line, &child)) {
            if (child.class_name != "TMenuItem") continue;
            // A null entry keeps the count of open items right while its properties and nested
            // items are skipped.
            if (!item || open.size() >= kMaxNestingDepth) {
                open.push_back(nullptr);
                continue;
            }
            auto node = std::make_unique<MenuNode>();
            node->name = std::string(child.name);
            open.push_back(node.get());
            // The item is owned by its parent at once, while the stack keeps a raw pointer. That
            // pointer stays good when `children` grows, because the vector moves the unique_ptrs
            // and not the nodes.
            item->children.push_back(std::move(node));
            continue;
        }
        const size_t equals = line.find('=');
        if (item && equals != std::string_view::npos) {
            apply_menu_property(*item, trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
        }
    }
    return root;
}

void resolve_button_images(Scene& scene, Node& node) {
    // Cleared first for all kinds of node, so a second run leaves no pointer from an earlier one.
    node.list_image = nullptr;
    if ((node.kind == NodeKind::Button || node.kind == NodeKind::SpeedButton) && !node.images.empty() &&
        node.image_index >= 0) {
        node.list_image = list_image_at(scene, node.images, node.image_index);
    }
    for (const auto& child : node.children) resolve_button_images(scene, *child);
}

// Gives each string grid pointers into the entries of scene.image_lists. They hold as long as
// those entries stay in place, so this has to run again after a list is changed or replaced.
void resolve_grid_images(Scene& scene, Node& node) {
    node.grid_images.clear();
    if (node.kind == NodeKind::StringGrid) {
        const auto list = scene.image_lists.find(normalize_image_list_name(node.images));
        if (list != scene.image_lists.end()) {
            for (const ImageListEntry& entry : list->second) {
                // An invalid image becomes a null pointer rather than being left out, so positions
                // still match the list: valid, invalid, valid keeps the third image at index 2.
                node.grid_images.push_back(is_valid(entry.image) ? &entry.image : nullptr);
            }
        }
    }
    for (const auto& child : node.children) resolve_grid_images(scene, *child);
}

// Stores the distances from a node to the near and far edges of its parent, taken from the sizes
// at the time of the call. In a parent of 200 by 100, a node at (10, 20) sized 50 by 30 gets near
// (10, 20) and far (140, 50). A far distance is negative when the node reaches beyond its parent.
void record_anchors(Node& node, float parent_width, float parent_height) {
    node.anchor_parent_size = {parent_width, parent_height};
    node.anchor_near = node.position;
    node.anchor_far = {parent_width - node.position.x - node.size.width,
                       parent_height - node.position.y - node.size.height};
    for (const auto& child : node.children) record_anchors(*child, node.size.width, node.size.height);
}

void release_node_images(Services* services, const Node& node, std::unordered_set<uint64_t>& released_ids) {
    for (const Image& image : node.bitmaps) {
        // An id of 0 is skipped as no image. The insert reports whether the id is new, so an image
        // held in several slots or nodes is released once.
        if (services && image.id != 0 && released_ids.insert(image.id).second) services->release_image(image.id);
    }
    for (const auto& child : node.children) release_node_images(services, *child, released_ids);
}

}  // namespace detail

ScenePtr load_scene(Services* services, const std::wstring& path, std::string_view root_name, float design_width,
                    float design_height) {
    if (services == nullptr) return nullptr;
    try {
        // Ownership passes to ScenePtr, whose deleter calls destroy_scene, so the scene's images
        // are released along with its memory.
        return ScenePtr(detail::build_scene(services, path, root_name, design_width, design_height).release());
    } catch (const std::exception&) {
        // Out of memory on a huge file: no scene, nothing half-built left.
        return nullptr;
    }
}

void destroy_scene(Scene* scene) {
    if (scene == nullptr) return;
    // One set serves both the tree and the image lists below, so an id that appears in both is
    // released a single time.
    std::unordered_set<uint64_t> released_ids;
    Services* services = scene->services;
    if (scene->root) detail::release_node_images(services, *scene->root, released_ids);
    for (const auto& [key, entries] : scene->image_lists) {
        for (const ImageListEntry& entry : entries) {
            if (services && entry.image.id != 0 && released_ids.insert(entry.image.id).second) {
                services->release_image(entry.image.id);
            }
        }
    }
    // Comes last, because the loops above read the ids out of the scene's own nodes and lists.
    delete scene;
}

}  // namespace ui::fmx
