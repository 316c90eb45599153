/*
 * Turns class names from a form into typed nodes and answers lookups on the finished scene.
 * make_node takes its kind from kind_for_class and applies that kind's starting values; the
 * lookups return non-owning pointers, null when nothing matches.
 */
#include "ui/fmx/scene.h"

#include "ui/fmx/properties.h"

namespace ui::fmx::detail {

NodeKind kind_for_class(std::string_view class_name) {
    struct Row {
        std::string_view class_name;
        NodeKind kind;
    };
    static constexpr Row kClasses[] = {
        {"TRectangle", NodeKind::Rectangle},
        {"TCalloutRectangle", NodeKind::CalloutRectangle},
        {"TLayout", NodeKind::Layout},
        {"TQXFMXButton", NodeKind::QXFMXButton},
        {"TButton", NodeKind::Button},
        {"TSpeedButton", NodeKind::SpeedButton},
        {"TLabel", NodeKind::Label},
        {"TText", NodeKind::Text},
        {"TEdit", NodeKind::Edit},
        {"TComboBox", NodeKind::ComboBox},
        {"TTabControl", NodeKind::TabControl},
        {"TTabItem", NodeKind::TabItem},
        {"TCheckBox", NodeKind::CheckBox},
        {"TRadioButton", NodeKind::RadioButton},
        {"TGroupBox", NodeKind::GroupBox},
        {"TTrackBar", NodeKind::TrackBar},
        {"TColorPanel", NodeKind::ColorPanel},
        {"TProgressBar", NodeKind::ProgressBar},
        {"TSpinBox", NodeKind::SpinBox},
        {"TStringGrid", NodeKind::StringGrid},
        {"TStringColumn", NodeKind::GridColumn},
        {"TGlyphColumn", NodeKind::GridColumn},
        {"TCheckColumn", NodeKind::GridColumn},
    };
    // Linear scan; the three column classes share GridColumn, so only class_name still tells them
    // apart.
    for (const Row& row : kClasses) {
        if (row.class_name == class_name) return row.kind;
    }
    return NodeKind::Other;
}

std::unique_ptr<Node> make_node(std::string_view name, std::string_view class_name) {
    auto node = std::make_unique<Node>();
    node->name = std::string(name);
    node->class_name = std::string(class_name);
    node->kind = kind_for_class(class_name);
    // Kinds not listed keep the defaults of Node's member initialisers.
    switch (node->kind) {
    case NodeKind::Label:
    case NodeKind::Text:
        node->word_wrap = true;
        break;
    case NodeKind::Edit:
        node->size = {100, 22};
        break;
    case NodeKind::GridColumn:
        node->hit_test = false;
        break;
    default:
        break;
    }
    // TGlowEffect has no row in the table, so its kind is Other and only the class name can
    // identify it here.
    if (class_name == "TGlowEffect") node->has_glow = true;
    return node;
}

Node* find_node(Node* node, std::string_view name) {
    if (node == nullptr) return nullptr;
    if (node->name == name) return node;
    // With duplicate names, a match deep inside the first child wins over the second child itself.
    for (const auto& child : node->children) {
        if (Node* found = find_node(child.get(), name)) return found;
    }
    return nullptr;
}

const Node* find_node(const Node* node, std::string_view name) {
    // The cast selects the non-const overload, which modifies nothing; without it this function
    // would call itself forever.
    return find_node(const_cast<Node*>(node), name);
}

const Image* list_image_at(const Scene& scene, std::string_view list_name, int32_t index) {
    // Rejects -1, the default image_index of a node.
    if (index < 0 || list_name.empty()) return nullptr;
    const auto list = scene.image_lists.find(normalize_image_list_name(list_name));
    // The end test must come first, as list is dereferenced after it. With 3 entries, index 2
    // passes and 3 gives null.
    if (list == scene.image_lists.end() || static_cast<size_t>(index) >= list->second.size()) return nullptr;
    const Image& image = list->second[static_cast<size_t>(index)].image;
    return is_valid(image) ? &image : nullptr;
}

}  // namespace ui::fmx::detail
