#pragma once

// A test fixture around one form loaded from memory and laid out at scale 1.

#include "test_support/fmx/fake_services.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/loader.h"

#include <gtest/gtest.h>

#include <string>

namespace ui::fmx::testing_support {

class SceneTest : public testing::Test {
protected:
    // Loads object `root` of `form` at the design size and lays it out at
    // that size.
    void Load(const char* form, const char* root, float width, float height) {
        const std::wstring path = L"C:\\forms\\Test.fmx";
        services_.files[path] = form;
        scene_ = load_scene(&services_, path, root, width, height);
        ASSERT_NE(scene_, nullptr);
        set_scene_viewport(scene_.get(), width, height, 1);
    }

    detail::Node& N(const char* name) {
        detail::Node* node = detail::find_node(scene_->root.get(), name);
        EXPECT_NE(node, nullptr) << name;
        return *node;
    }

    test_support::fmx::FakeServices services_;
    ScenePtr scene_;
};

}  // namespace ui::fmx::testing_support
