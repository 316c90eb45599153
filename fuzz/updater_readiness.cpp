// The browser window's loopback exchange over any bytes: the request line
// and the measurement query. An accepted measurement is finite, positive
// and within the limits; the page carries any target as percent escapes.

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "updater/src/platform/browser_windows/browser_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace bw = platform::browser_windows;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)bw::request_target(text);
    if (std::optional<bw::Viewport> viewport = bw::parse_measurement(text)) {
        if (!std::isfinite(viewport->width) || viewport->width <= 0 || viewport->height <= 0 ||
            viewport->scale < 0.01 || viewport->scale > 64 || viewport->width * viewport->scale > 131072 ||
            viewport->height * viewport->scale > 131072) {
            std::abort();
        }
        (void)bw::timeout_text(true, 1, viewport);
    }
    const std::string page = bw::readiness_page("/t/measure?", text);
    if (page.find('\'', page.find("var target = '") + 14) != page.find("';\n  var attempts")) std::abort();
    return 0;
}
