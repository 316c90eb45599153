#pragma once

#include "test_support/fmx/fake_services.h"
#include "ui/fmx/loader.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fuzz_support {

// A file of the repository (path from its root), read once.
inline const std::string& RepositoryFile(const std::string& relative_path) {
    static std::map<std::string, std::string> texts;
    auto found = texts.find(relative_path);
    if (found == texts.end()) {
        std::ifstream in(std::string(DEVUROROV_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
        if (!in) std::abort();  // the form moved: its path here must follow
        found = texts.emplace(relative_path, std::string(std::istreambuf_iterator<char>(in), {})).first;
    }
    return found->second;
}

// The object `root` of a form text, loaded through the fake services.
inline ui::fmx::ScenePtr LoadForm(test_support::fmx::FakeServices& services, const std::string& text,
                                  const char* root) {
    const std::wstring path = L"C:\\Player\\form.fmx";
    services.files[path] = text;
    return ui::fmx::load_scene(&services, path, root, 640, 480);
}

}  // namespace fuzz_support
