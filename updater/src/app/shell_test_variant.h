#pragma once

// The shell's overrides of the end-to-end test variant, read from its
// environment; the production program compiles none of this.
#ifndef DEVUROROV_UPDATER_TEST_VARIANT
#error "test variant only"
#endif

#include <windows.h>

#include <cwchar>
#include <string>

#include "updater/src/app/app_state.h"
#include "updater/src/core/text.h"

namespace app {

// DEVUROROV_TEST_UPDATE_SERVER: "http://127.0.0.1:<port>" stands for the
// update server (loopback only). DEVUROROV_TEST_TIME_SCALE: a factor on the
// loop's waits.
inline void apply_shell_test_environment() {
    wchar_t buffer[512];
    DWORD length = GetEnvironmentVariableW(L"DEVUROROV_TEST_UPDATE_SERVER", buffer, 512);
    if (length > 0 && length < 512) {
        std::string base = core::to_utf8(std::wstring_view(buffer, length));
        if (base.starts_with("http://127.0.0.1:")) set_server_base_for_testing(base);
    }
    length = GetEnvironmentVariableW(L"DEVUROROV_TEST_TIME_SCALE", buffer, 512);
    if (length > 0 && length < 512) {
        double scale = std::wcstod(buffer, nullptr);
        if (scale > 0) set_time_scale_for_testing(scale);
    }
}

}  // namespace app
