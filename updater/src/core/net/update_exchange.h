#pragma once

// The updater's two requests to the update server and its two clients.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/net/http_client.h"

namespace core::net {

struct UpdateClients {
    std::shared_ptr<HttpClient> check_client;   // check POST and installer download
    std::shared_ptr<HttpClient> config_client;  // configuration GET
};

inline constexpr std::string_view kCheckUserAgent = "Mozilla/4.0 (compatible; ICS)";
inline constexpr std::string_view kConfigUserAgent = "Mozilla/3.0 (compatible)";

using ClientFactory = Result<std::unique_ptr<HttpClient>> (*)(const HttpClientSettings&);

// The check client first, then the configuration client.
Result<UpdateClients> build_clients(ClientFactory factory = &make_winhttp_client);

// The WaitHour of the server configuration.
Result<uint32_t> fetch_config(HttpClient& config_client, std::string_view config_url);
// The check reply's text.
Result<std::string> post_check(HttpClient& check_client, std::string_view check_url, std::string form);

}  // namespace core::net
