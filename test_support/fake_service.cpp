/*
 * Picks an answer for each HTTP request by method and path, and logs the request with the route
 * that took it. Answer runs on connection threads while tests add routes and read logs from their
 * own, so the routes and logs are touched only under mutex_. Scripted answers go first, then the
 * responder if there is one.
 */
#include "test_support/fake_service.h"

#include <algorithm>

namespace test_support {

// served is the position in answers and counts on past their end. A replaced route starts again
// with a new entry, at zero and with an empty log.
struct FakeServiceServer::RouteEntry {
    std::string method;
    std::string path;
    FakeRouteOptions options;
    std::vector<HttpScriptedResponse> answers;
    Responder responder;
    size_t served = 0;
    std::vector<HttpRecordedRequest> requests;

    bool Matches(std::string_view request_method, std::string_view request_path) const {
        if (!method.empty() && method != request_method) return false;
        // The prefix is compared as plain text, not by path segment: "/a" also takes "/ab". substr
        // stops at the end of a shorter request path.
        return options.prefix ? request_path.substr(0, path.size()) == path : request_path == path;
    }
};

std::string_view TargetPath(std::string_view target) {
    // "/a?x=1" gives "/a". The result points into target, which must outlive it.
    const size_t end = target.find_first_of("?#");
    return end == std::string_view::npos ? target : target.substr(0, end);
}

// server_ is declared last, so the mutex and the lists exist before the handler can run.
FakeServiceServer::FakeServiceServer()
    : server_(std::make_unique<HttpTestServer>(
          [this](const HttpRecordedRequest& request) { return Answer(request); })) {}

// Stops the server while routes_ and mutex_ still exist, since its handler uses both.
FakeServiceServer::~FakeServiceServer() { server_->Stop(); }

void FakeServiceServer::Route(std::string method, std::string path, std::vector<HttpScriptedResponse> answers,
                              FakeRouteOptions options) {
    auto entry = std::make_shared<RouteEntry>();
    entry->method = std::move(method);
    entry->path = std::move(path);
    entry->options = options;
    entry->answers = std::move(answers);
    std::lock_guard lock(mutex_);
    // Options play no part in what counts as the same route. The new entry goes to the back, where
    // Answer looks first.
    std::erase_if(routes_, [&](const auto& r) { return r->method == entry->method && r->path == entry->path; });
    routes_.push_back(std::move(entry));
}

void FakeServiceServer::RouteWith(std::string method, std::string path, Responder responder,
                                  FakeRouteOptions options) {
    // Route locks mutex_ itself, and the mutex is not recursive, so the lock here must wait until
    // it returns.
    Route(std::move(method), std::move(path), {}, options);
    std::lock_guard lock(mutex_);
    routes_.back()->responder = std::move(responder);
}

HttpScriptedResponse FakeServiceServer::Answer(const HttpRecordedRequest& request) {
    const std::string_view path = TargetPath(request.target);
    std::unique_lock lock(mutex_);
    // Newest first: an exact route added after a wide prefix route wins over it.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        RouteEntry& route = **it;
        if (!route.Matches(request.method, path)) continue;
        // Logged before the multipart check, so refused uploads show up in RequestsTo too.
        route.requests.push_back(request);
        if (route.options.expect_multipart) {
            const MultipartForm form = ParseMultipartFormData(request.Header("Content-Type"), request.body);
            if (!form.ok) return HttpScriptedResponse::Body(400, "malformed multipart: " + form.error);
        }
        // With two answers, served 0 and 1 give indexes 0 and 1; at 2 the responder takes over, or
        // without one min(2, 1) repeats the last answer.
        if (route.served < route.answers.size() || !route.responder) {
            if (route.answers.empty()) return HttpScriptedResponse::Body(500, "no answer scripted");
            const size_t index = std::min(route.served, route.answers.size() - 1);
            ++route.served;
            return route.answers[index];
        }
        ++route.served;
        // Copied because the route may be replaced once the lock is gone. Running it unlocked lets
        // a responder call this server's own methods without deadlock.
        const Responder responder = route.responder;
        lock.unlock();
        return responder(request);
    }
    unrouted_.push_back(request);
    return HttpScriptedResponse::Body(404, "not found");
}

std::vector<HttpRecordedRequest> FakeServiceServer::RequestsTo(std::string_view method,
                                                               std::string_view path) const {
    std::lock_guard lock(mutex_);
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        // Compares with the route as registered: pass the prefix itself for a prefix route, and ""
        // for one that takes every method.
        if ((*it)->method == method && (*it)->path == path) return (*it)->requests;
    }
    return {};
}

std::vector<HttpRecordedRequest> FakeServiceServer::Unrouted() const {
    std::lock_guard lock(mutex_);
    return unrouted_;
}

std::string FakeServiceServer::BaseUrl() const {
    std::string url = server_->Url("/");
    url.pop_back();
    return url;
}

HttpScriptedResponse Redirect(uint32_t status, std::string location) {
    HttpScriptedResponse response = HttpScriptedResponse::Body(status, "");
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

void RouteRedirectChain(FakeServiceServer& server, const std::vector<std::string>& paths, uint32_t status,
                        HttpScriptedResponse final_answer) {
    if (paths.empty()) return;
    // Three paths give two redirects; a single path gives none and just answers. Writing i + 1
    // avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < paths.size(); ++i) {
        server.Route("GET", paths[i], {Redirect(status, server.Url(paths[i + 1]))});
    }
    server.Route("GET", paths.back(), {std::move(final_answer)});
}

std::string MakerLinksPage(const LinksPageOptions& options) {
    const std::string end = options.cr_only_line_ends ? "\r" : "\r\n";
    std::string page = options.byte_order_mark ? "\xEF\xBB\xBF" : "";
    page += "OK" + end;
    if (!options.omit_get) page += "LinkGetSub=" + options.get_url + end;
    if (!options.omit_send) page += "LinkSendSub=" + options.send_url + end;
    if (!options.omit_wait_hour) page += "WaitHour=" + std::to_string(options.wait_hour) + end;
    return page;
}

}  // namespace test_support
