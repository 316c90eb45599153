/*
 * Gives the self-update tests an install folder of their own and real files to work on. The
 * fixture redirects the install root to a temporary directory and fixes the elevation answer
 * before it prepares the folder, so the tests do not depend on the user's installation or rights.
 * The free functions write test files and describe their bytes as a release.
 */
#pragma once

// Shared set-up of the self-update tests: a temporary install root behind
// the seams, file helpers and releases of real files.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"
#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/self_update/manifest.h"
#include "updater/src/platform/self_update_windows/install_dir.h"

namespace platform::self_update_windows::testing {

namespace fs = std::filesystem;

// Returns void because the ASSERT macros leave the function with a plain return.
inline void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    // Replaces an existing file, so a test can write the same path twice.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
}

// Size and digest are taken from the bytes, so a file with the same bytes matches the release in
// both.
inline core::self_update::Release release_of(std::string_view bytes, std::string version = "10.0.5.0") {
    return {std::move(version), "https://www.devurorov.com/u.exe", bytes.size(), core::self_update::sha256_hex(bytes)};
}

// An install folder under a temporary root; every seam restored at the end.
class InstallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        set_install_root_for_testing(root_.path());
        set_elevation_for_testing(false);
        // Must follow the two settings above, as they decide where the folder is created.
        auto prepared = prepare_install_dir();
        ASSERT_TRUE(prepared.ok()) << prepared.error().text();
        install_ = *prepared;
    }
    void TearDown() override {
        set_install_root_for_testing(std::nullopt);
        set_elevation_for_testing(std::nullopt);
        // SetUp does not set this one; it is cleared in case a test did.
        set_running_executable_for_testing(std::nullopt);
    }
    const fs::path& install() const { return install_; }
    fs::path file(std::wstring_view name) const { return install_ / name; }
    bool exists(std::wstring_view name) const { return fs::exists(install_ / name); }

    test_support::TempDir root_;
    fs::path install_;
};

}  // namespace platform::self_update_windows::testing
