#pragma once

// Scripted online services on loopback for unit tests and the end-to-end
// client: routes by method and path over HttpTestServer, each with answers
// served in turn (the last one repeats) and its own recorded requests.
// Unrouted requests get 404 and are recorded too.

#include "player/platform/service_address.h"
#include "test_support/http_server.h"
#include "test_support/multipart.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct FakeRouteOptions {
    bool prefix = false;  // path matches every request path that starts with it
    // The body must be strict multipart/form-data; otherwise 400 with the
    // reason as its body (no answer of the script is used).
    bool expect_multipart = false;
};

class FakeServiceServer {
public:
    // Answers computed from the request (after the scripted ones).
    using Responder = std::function<HttpScriptedResponse(const HttpRecordedRequest&)>;

    FakeServiceServer();
    ~FakeServiceServer();
    FakeServiceServer(const FakeServiceServer&) = delete;
    FakeServiceServer& operator=(const FakeServiceServer&) = delete;

    // method "" matches every method. A later route of the same method and
    // path replaces the earlier one.
    void Route(std::string method, std::string path, std::vector<HttpScriptedResponse> answers,
               FakeRouteOptions options = {});
    void RouteWith(std::string method, std::string path, Responder responder, FakeRouteOptions options = {});

    // Requests that matched the route, in arrival order.
    std::vector<HttpRecordedRequest> RequestsTo(std::string_view method, std::string_view path) const;
    std::vector<HttpRecordedRequest> Unrouted() const;
    std::vector<HttpRecordedRequest> AllRequests() const { return server_->Requests(); }

    // "http://127.0.0.1:<port>" with no slash at its end.
    std::string BaseUrl() const;
    std::string Url(std::string_view path) const { return server_->Url(path); }
    HttpTestServer& server() { return *server_; }

private:
    struct RouteEntry;
    HttpScriptedResponse Answer(const HttpRecordedRequest& request);

    mutable std::mutex mutex_;  // guards routes_ and unrouted_; taken on connection threads
    std::vector<std::shared_ptr<RouteEntry>> routes_;
    std::vector<HttpRecordedRequest> unrouted_;
    std::unique_ptr<HttpTestServer> server_;
};

// Points a service's address at a fake for the scope's lifetime; the
// production base holds again afterwards.
class ScopedBaseUrl {
public:
    ScopedBaseUrl(player::platform::ServiceAddress& address, const std::string& base) : address_(address) {
        ok_ = address_.SetBaseUrlForTesting(base);
    }
    ~ScopedBaseUrl() { address_.SetBaseUrlForTesting(""); }
    ScopedBaseUrl(const ScopedBaseUrl&) = delete;
    ScopedBaseUrl& operator=(const ScopedBaseUrl&) = delete;
    bool ok() const { return ok_; }  // false: the base was no loopback address

private:
    player::platform::ServiceAddress& address_;
    bool ok_ = false;
};

// The path of a request target (without its query).
std::string_view TargetPath(std::string_view target);

// 301, 302, 303, 307 or 308 to location.
HttpScriptedResponse Redirect(uint32_t status, std::string location);
// Routes GET paths[0] -> paths[1] -> ... -> the last path, which answers
// final_answer; every hop uses status.
void RouteRedirectChain(FakeServiceServer& server, const std::vector<std::string>& paths, uint32_t status,
                        HttpScriptedResponse final_answer);

// The maker's links page, read by the Napisy24 client, the voice-over's
// status check and the updater.
struct LinksPageOptions {
    std::string get_url;
    std::string send_url;
    int wait_hour = 6;
    bool byte_order_mark = false;
    bool cr_only_line_ends = false;
    bool omit_get = false;
    bool omit_send = false;
    bool omit_wait_hour = false;
};
std::string MakerLinksPage(const LinksPageOptions& options);

}  // namespace test_support
