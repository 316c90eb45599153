#pragma once

// Only the end-to-end test variant of the program reads these overrides
// from its environment; the production program compiles none of this.
#ifndef DEVUROROV_UPDATER_TEST_VARIANT
#error "test variant only"
#endif

#include <windows.h>

#include <optional>
#include <string>

#include "updater/src/core/self_update/manifest.h"
#include "updater/src/core/self_update/update_server.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/clock.h"
#include "updater/src/platform/self_update_windows/self_update.h"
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
// DEVUROROV_TEST_TIME_SCALE: a factor for the self-update's waits.
// DEVUROROV_TEST_UPDATE_SERVER: "http://127.0.0.1:<port>", the update
// server's base for the self-update manifest (loopback only).
inline void apply_test_environment() {
    namespace su = platform::self_update_windows;
    if (std::optional<std::wstring> root = test_environment(L"DEVUROROV_TEST_INSTALL_ROOT")) {
        su::set_install_root_for_testing(std::filesystem::path(*root));
    }
    if (std::optional<std::wstring> elevated = test_environment(L"DEVUROROV_TEST_ELEVATED")) {
        su::set_elevation_for_testing(*elevated == L"1");
    }
    if (std::optional<std::wstring> scale = test_environment(L"DEVUROROV_TEST_TIME_SCALE")) {
        su::set_time_scale_for_testing(_wtof(scale->c_str()));
    }
    if (std::optional<std::wstring> server = test_environment(L"DEVUROROV_TEST_UPDATE_SERVER")) {
        const std::string base = core::to_utf8(*server);
        if (base.rfind("http://127.0.0.1:", 0) == 0) {
            core::self_update::allow_loopback_http_for_testing(true);
            su::set_manifest_url_for_testing(base + core::self_update::kManifestPath);
        }
    }
}

}  // namespace app
