#pragma once

// HTTP for the updater's clients: GET and POST with a user agent, a total
// deadline from connect to the end of the body, and a redirect cap. The
// body arrives in chunks; statuses 400 to 599 are the client's error.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace core::net {

struct HttpClientSettings {
    std::string user_agent;
    std::chrono::milliseconds timeout{30000};  // the whole exchange
    uint32_t max_redirects = 10;               // 0: redirects are not followed
};

class HttpResponse {
public:
    virtual ~HttpResponse() = default;
    virtual uint32_t status() const = 0;
    // Content-Length, when the body was sent with one and without chunked
    // framing.
    virtual std::optional<uint64_t> content_length() const = 0;
    // The next piece of the body; nothing at its end.
    virtual Result<std::optional<std::string>> next_chunk() = 0;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual Result<std::unique_ptr<HttpResponse>> get(std::string_view url) = 0;
    virtual Result<std::unique_ptr<HttpResponse>> post(std::string_view url, std::string_view content_type,
                                                       std::string body) = 0;
};

// The client over WinHTTP (asynchronous, the system's proxy and roots).
Result<std::unique_ptr<HttpClient>> make_winhttp_client(const HttpClientSettings& settings);

// The whole body, refused beyond `limit` bytes.
Result<std::string> read_whole_body(HttpResponse& response, uint64_t limit);

}  // namespace core::net
