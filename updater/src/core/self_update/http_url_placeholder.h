#pragma once

// Placeholder: core::net::parse_http_url of the updater's net module replaces
// this declaration (and http_url_placeholder.cpp) when that module lands.

#include <cstdint>
#include <string>
#include <string_view>

#include "updater/src/core/self_update/error.h"

namespace core::net {

struct HttpUrl {
    std::string scheme;
    std::string host;
    std::string username;
    std::string password;
    bool has_fragment = false;
    std::string text;
};

core::self_update::Result<HttpUrl> parse_http_url(std::string_view text);

}  // namespace core::net
