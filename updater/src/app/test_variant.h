#pragma once

// Only the end-to-end test variant of the program reads these overrides
// from its environment; the production program compiles none of this.
#ifndef DEVUROROV_UPDATER_TEST_VARIANT
#error "test variant only"
#endif

#include <windows.h>

#include <optional>
#include <string>

#include "updater/src/platform/self_update_windows/install_dir.h"

namespace app {

inline std::optional<std::wstring> test_environment(const wchar_t* name) {
    wchar_t buffer[32768];
    DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer)) return std::nullopt;
    return std::wstring(buffer, length);
}

// DEVUROROV_TEST_INSTALL_ROOT: the folder standing for the local
// application-data folder. DEVUROROV_TEST_ELEVATED: "0" or "1".
inline void apply_test_environment() {
    namespace su = platform::self_update_windows;
    if (std::optional<std::wstring> root = test_environment(L"DEVUROROV_TEST_INSTALL_ROOT")) {
        su::set_install_root_for_testing(std::filesystem::path(*root));
    }
    if (std::optional<std::wstring> elevated = test_environment(L"DEVUROROV_TEST_ELEVATED")) {
        su::set_elevation_for_testing(*elevated == L"1");
    }
}

}  // namespace app
