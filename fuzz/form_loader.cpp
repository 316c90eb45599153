// A form file over any bytes: its first and last objects are loaded as
// scenes (images through the fake decoder), laid out and hit-tested.

#include "fuzz/support/forms.h"
#include "ui/fmx/hit_test.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/properties.h"

#include <string>
#include <string_view>

namespace {

void LoadAndLayOut(const std::string& text, std::string_view root) {
    test_support::fmx::FakeServices services;
    services.files[L"C:\\Player\\picture.png"] = test_support::fmx::FakeServices::encode_image(3, 2);
    const ui::fmx::ScenePtr scene = fuzz_support::LoadForm(services, text, std::string(root).c_str());
    if (!scene) return;
    ui::fmx::set_scene_viewport(scene.get(), 640, 480, 1);
    ui::fmx::set_scene_viewport(scene.get(), 37, 5000, 2.5f);
    float left = 0, top = 0, right = 0, bottom = 0;
    ui::fmx::get_scene_bounds(scene.get(), &left, &top, &right, &bottom);
    if (scene->root) ui::fmx::detail::hit_test_node(scene->root.get(), (left + right) / 2, (top + bottom) / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string_view first;
    std::string_view last;
    for (std::string_view line : ui::fmx::detail::split_lines(text)) {
        ui::fmx::detail::ObjectLine object;
        if (!ui::fmx::detail::parse_object_line(ui::fmx::detail::trim(line), &object)) continue;
        if (first.empty()) first = object.name;
        last = object.name;
    }
    if (first.empty()) first = "Form";
    LoadAndLayOut(text, first);
    if (last != first && !last.empty()) LoadAndLayOut(text, last);
    return 0;
}
