// Placeholder: replaced by core::net::parse_http_url of the net module.
#include "updater/src/core/self_update/http_url_placeholder.h"

namespace core::net {

// Cuts the text by position: scheme, authority, user information, then host. Path and query are
// not split off, and `text` keeps the input as given.
core::self_update::Result<HttpUrl> parse_http_url(std::string_view text) {
    using core::self_update::Error;
    // Unsigned, so that UTF-8 bytes above 127 do not turn negative and count as control
    // characters.
    for (unsigned char c : text) {
        if (c < 32 || c == 127) return Error("The URL contains control characters.");
    }
    HttpUrl url;
    url.text = std::string(text);
    const size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return Error("Invalid URL", {"relative URL without a base"});
    // assign returns the scheme itself, so the loop lower-cases it in place.
    for (char& c : url.scheme.assign(text.substr(0, colon))) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string_view rest = text.substr(colon + 3);
    url.has_fragment = rest.find('#') != std::string_view::npos;
    // With none of these characters present, npos makes the authority run to the end.
    const size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // The last "@" divides, so "a@b@host" has the host "host".
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const size_t split = userinfo.find(':');
        url.username = std::string(userinfo.substr(0, split));
        if (split != std::string_view::npos) url.password = std::string(userinfo.substr(split + 1));
        authority = authority.substr(at + 1);
    }
    const size_t port = authority.rfind(':');
    url.host = std::string(authority.substr(0, port));
    if (url.scheme != "http" && url.scheme != "https") return Error("Only absolute HTTP and HTTPS URLs are supported.");
    if (url.host.empty()) return Error("Invalid URL", {"empty host"});
    if (!url.username.empty() || !url.password.empty()) return Error("Credentials in the URL are not supported.");
    return url;
}

}  // namespace core::net
