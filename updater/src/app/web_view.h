#pragma once

// The web view inside the page window, behind a seam: the WebView2 host in
// the program, a fake in tests. Main thread only.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace app {

class WebView {
public:
    virtual ~WebView() = default;
    virtual core::Status navigate(std::string_view url) = 0;
    // The web view fills this rectangle of its parent's client area.
    virtual core::Status set_bounds(const RECT& bounds) = 0;
    virtual core::Status execute_script(std::string_view script) = 0;
};

struct WebViewSpec {
    HWND parent = nullptr;
    std::filesystem::path data_folder;
    std::string url;
    // Runs in every document before its own scripts (the script guards frames).
    std::string initialization_script;
    // Before every navigation of the main frame; false cancels it.
    std::function<bool(std::string_view url)> on_navigation;
    // A page's request to open a window; always refused.
    std::function<void(std::string_view url)> on_new_window;
};

using WebViewFactory = std::function<core::Result<std::unique_ptr<WebView>>(WebViewSpec spec)>;

// WebView2 through WebView2Loader.dll beside the program, loaded at run time.
core::Status webview2_available();
core::Result<std::unique_ptr<WebView>> create_webview2(WebViewSpec spec);

}  // namespace app
