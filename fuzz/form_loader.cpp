// A form file over any bytes: its first and last objects are loaded as
// scenes (images through the fake decoder), laid out and hit-tested.

#include "test_support/fmx/fake_services.h"
#include "ui/fmx/hit_test.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/properties.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

const std::wstring kFormPath = L"C:\\Player\\form.fmx";

void LoadAndLayOut(test_support::fmx::FakeServices& services, std::string_view root) {
    const ui::fmx::ScenePtr scene = ui::fmx::load_scene(&services, kFormPath, root, 640, 480);
    if (!scene) return;
    ui::fmx::set_scene_viewport(scene.get(), 640, 480, 1);
    ui::fmx::set_scene_viewport(scene.get(), 37, 5000, 2.5f);
    float left = 0, top = 0, right = 0, bottom = 0;
    ui::fmx::get_scene_bounds(scene.get(), &left, &top, &right, &bottom);
    if (scene->root) ui::fmx::detail::hit_test_node(scene->root.get(), (left + right) / 2, (top + bottom) / 2);
}

// The name of `line` when it is an object line.
bool ObjectName(std::string_view line, std::string_view* name) {
    ui::fmx::detail::ObjectLine object;
    if (!ui::fmx::detail::parse_object_line(ui::fmx::detail::trim(line), &object)) return false;
    *name = object.name;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both loads read the same files: the form and a picture it may name.
    test_support::fmx::FakeServices services;
    services.files[L"C:\\Player\\picture.png"] = test_support::fmx::FakeServices::encode_image(3, 2);
    std::string& text = services.files[kFormPath];
    text.assign(reinterpret_cast<const char*>(data), size);
    // The first named object from the front; the last object line from the back.
    const std::string_view form = text;
    std::string_view first;
    for (size_t start = 0; first.empty() && start <= form.size();) {
        const size_t newline = std::min(form.find('\n', start), form.size());
        ObjectName(form.substr(start, newline - start), &first);
        start = newline + 1;
    }
    std::string_view last;
    for (size_t end = form.size();;) {
        const size_t newline = end == 0 ? std::string_view::npos : form.rfind('\n', end - 1);
        const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
        if (ObjectName(form.substr(start, end - start), &last) || newline == std::string_view::npos) break;
        end = newline;
    }
    if (first.empty()) first = "Form";
    LoadAndLayOut(services, first);
    if (last != first && !last.empty()) LoadAndLayOut(services, last);
    return 0;
}
