#pragma once

// The page in an app window of the default browser.

#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/platform/mod/platform.h"

namespace platform::browser_windows {

// True: shown; false: the default browser is not supported.
core::Result<bool> open_browser_window(std::string_view url, const WindowGeometry& geometry);

}  // namespace platform::browser_windows
