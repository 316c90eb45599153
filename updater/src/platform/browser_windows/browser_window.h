#pragma once

// The page in an app window of the default browser (Chrome or Edge): the
// window is found among the browser's windows, placed, and measured from
// inside by a private loopback page until its content has the asked size.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/local_time.h"
#include "updater/src/platform/mod/platform.h"

namespace platform::browser_windows {

// True: shown; false: the default browser is not supported. Blocks for up
// to about 100 s; every error is also logged in browser-window.log.
core::Result<bool> open_browser_window(std::string_view url, const WindowGeometry& geometry);

// The visible top-level Chrome_WidgetWin_1 windows of processes running
// `browser_exe`.
core::Result<std::set<NativeWindow>> enumerate_process_windows(const std::wstring& browser_exe);
// The enumeration's test of one window.
bool find_browser_window(NativeWindow window, const std::wstring& browser_exe);

// Switches the calling thread to per-monitor awareness v2; the previous
// context, for `restore_dpi_awareness`.
core::Result<void*> enable_physical_coordinates();
void restore_dpi_awareness(void* previous);

struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The browser window's outer rectangle in physical pixels: the 96-DPI page
// size scaled to `dpi` (half up) plus the frame's extra, capped by the work
// area; placed at the percentages of the screen or centred in the work area.
PixelRect window_geometry(const WindowGeometry& geometry, uint32_t dpi, const PixelRect& work_area, int32_t extra_width,
                          int32_t extra_height, int32_t screen_width, int32_t screen_height);

// One browser window's private loopback page.
struct ReadinessServer {
    std::string open_url;     // http://127.0.0.1:<port>/<token>/open
    std::string path_prefix;  // "/" and the token
    std::string target_url;   // the page, normalised
    uintptr_t listener = ~uintptr_t{0};  // non-blocking, listening
};

// Binds the listener on an ephemeral loopback port for `target_url`.
core::Result<ReadinessServer> prepare_readiness_server(std::string_view target_url);
void close_readiness_server(ReadinessServer& server);

// Serves the page and the measurements until the window's content has the
// asked size ("ready" sent), the window is gone, or the time runs out.
// Closes the listener.
core::Status serve_readiness_page(ReadinessServer& server, NativeWindow window, const WindowGeometry& geometry);
core::Status serve_readiness_page(ReadinessServer& server, NativeWindow window, const WindowGeometry& geometry,
                                  std::chrono::milliseconds preparation);

// Pieces of the exchange, separately testable.
struct Viewport {
    double width = 0;
    double height = 0;
    double scale = 0;
};

// The readiness page for the measurement path ("/<token>/measure?") and
// the target, percent-encoded byte by byte into the script.
std::string readiness_page(std::string_view measure_prefix, std::string_view target_url);
// A whole response: "200 OK" or "404 Not Found", the fixed headers, the body.
std::string readiness_response(bool found, std::string_view body);
// The target of a "GET <target> HTTP/1.1" (or 1.0) request head.
std::optional<std::string> request_target(std::string_view head);
// "w=..&h=..&d=.." with each number positive and finite, the content at
// most 131072 device pixels a side, the scale 0.01 to 64.
std::optional<Viewport> parse_measurement(std::string_view query);
std::string timeout_text(bool page_loaded, uint32_t measurements, const std::optional<Viewport>& last);
// "<time> v10.0.4.0 requested=<w>x<h>: <error>\n" without the time.
std::string log_text(const WindowGeometry& geometry, const core::Error& error);
// chrome.exe or msedge.exe, letters A to Z in any case.
bool is_supported_browser(const std::wstring& browser_exe);

}  // namespace platform::browser_windows
