// The updater's URL parser and the release address check over any bytes.
// A parsed URL is well formed: its scheme is http or https and its host is
// not empty.

#include <cstdlib>
#include <string_view>

#include "updater/src/core/net/url.h"
#include "updater/src/core/self_update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto url = core::net::parse_http_url(text);
    if (url && ((url->scheme != "http" && url->scheme != "https") || url->host.empty())) std::abort();
    (void)core::self_update::check_release_url(text);
    return 0;
}
