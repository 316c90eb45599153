// Placeholder: the browser app window replaces this file with the real
// open_browser_window; until then no default browser is supported.
#include "updater/src/platform/browser_windows/browser_window.h"

namespace platform::browser_windows {

core::Result<bool> open_browser_window(std::string_view, const WindowGeometry&) { return false; }

}  // namespace platform::browser_windows
