// Property values over any bytes: the first line names the class and the
// key ("TLabel Text"), the second is the value, the rest are the lines a
// list or hex block may go on over. Every value reader and the property
// setter see the value; images go through the fake decoder.

#include "test_support/fmx/fake_services.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/properties.h"
#include "ui/fmx/scene.h"

#include <string>
#include <string_view>
#include <vector>

using namespace ui::fmx::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = split_lines(text);
    const std::string_view head = trim(lines.empty() ? std::string_view() : lines[0]);
    const size_t blank = head.find(' ');
    const std::string_view class_name = head.substr(0, blank);
    const std::string_view key = blank == std::string_view::npos ? head : trim(head.substr(blank + 1));
    const std::string_view value = lines.size() > 1 ? trim(lines[1]) : std::string_view();

    (void)parse_number(value);
    (void)parse_integer(value);
    (void)parse_string_value(value);
    (void)color_to_hsla(parse_color(value));
    (void)parse_text_align(value);
    (void)parse_align(value);
    (void)parse_anchors(value);
    (void)set_contains(value, "Header");
    (void)normalize_image_list_name(value);
    std::vector<std::wstring> items;
    add_list_item(items, value);

    test_support::fmx::FakeServices services;
    services.files[L"C:\\Player\\picture.png"] = test_support::fmx::FakeServices::encode_image(2, 3);
    const std::unique_ptr<Node> node = make_node("Node", class_name);
    apply_property(*node, key, value);
    load_file_image(&services, L"C:\\Player\\", *node, value);
    size_t index = 1;
    read_items_list(*node, lines, index, value);
    index = 1;
    (void)decode_hex_image(&services, read_hex_block(lines, index, value));
    return 0;
}
