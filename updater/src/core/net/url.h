#pragma once

// Absolute http and https URLs, parsed by a subset of the WHATWG URL rules
// and written back in their normalised form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace core::net {

struct HttpUrl {
    std::string scheme;             // "http" or "https"
    std::string host;               // lower case; IPv6 in brackets
    std::optional<uint16_t> port;   // absent for the scheme's default port
    std::string path;               // begins with "/", percent-encoded
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"
    std::string href;               // the normalised writing

    uint16_t effective_port() const { return port ? *port : (scheme == "https" ? 443 : 80); }
    // Path and query as on a request line.
    std::string path_and_query() const { return query ? path + '?' + *query : path; }
};

// UTF-8 text to a parsed absolute http or https URL, or an error.
Result<HttpUrl> parse_http_url(std::string_view text);

}  // namespace core::net
