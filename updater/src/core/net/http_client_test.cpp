/*
 * Drives the WinHTTP client against a scripted test server and checks what goes out and what comes
 * back as a status, a body or an error. A test scripts the server, makes a client with client(),
 * sends a request and reads the body through body_of() or read_whole_body(). Two kinds of failure
 * are kept apart: one returned by get() or post() before a response exists, and one that appears
 * later, while the body is read. The timing tests use a short deadline and check that the error
 * comes neither much too early nor much too late.
 */
#include "updater/src/core/net/http_client.h"

#include <gtest/gtest.h>

#include "test_support/http_server.h"

namespace core::net {
namespace {

using namespace std::chrono;
using test_support::HttpBodyFraming;
using test_support::HttpRecordedRequest;
using test_support::HttpResponseEnd;
using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;

std::unique_ptr<HttpClient> client(milliseconds timeout = milliseconds(10000), uint32_t redirects = 5) {
    Result<std::unique_ptr<HttpClient>> made = make_winhttp_client({"RUZUpdate-test/1.0", timeout, redirects});
    EXPECT_TRUE(made.ok());
    // ASSERT macros need a function returning void, so a failed creation is recorded with EXPECT
    // and null is returned.
    return made.ok() ? std::move(*made) : nullptr;
}

// The response must already be ok, since it is dereferenced here. A failed read comes back as text
// beginning with "error: ", so callers compare one string in either case; a body over 1 MiB (1 <<
// 20) counts as a failure.
std::string body_of(Result<std::unique_ptr<HttpResponse>>& response) {
    Result<std::string> body = read_whole_body(**response, 1 << 20);
    return body.ok() ? *body : "error: " + body.error().text();
}

TEST(WinHttpClient, SendsUserAgentContentTypeAndBody) {
    HttpTestServer server([](const HttpRecordedRequest&) { return HttpScriptedResponse::Body(200, "OK"); });
    auto http = client();
    Result<std::unique_ptr<HttpResponse>> response =
        http->post(server.Url("/RUZUpdate/check.php?x=1"), "application/x-www-form-urlencoded", "ver=V10&lang=PL");
    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ((*response)->status(), 200u);
    EXPECT_EQ(body_of(response), "OK");
    std::vector<HttpRecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/RUZUpdate/check.php?x=1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "RUZUpdate-test/1.0");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "ver=V10&lang=PL");

    // A GET on the same client must not carry over the content type of the earlier POST.
    ASSERT_TRUE(http->get(server.Url("/a")).ok());
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].HeaderCount("Content-Type"), 0u);
}

TEST(WinHttpClient, StatusesFrom400To599AreErrors) {
    HttpTestServer server;
    auto http = client();
    struct Case {
        uint32_t status;
        const char* error;  // nullptr: success
    };
    // The edges of the error range: 399 and 400 differ by one but fall on opposite sides, and 599
    // is the last error. 204 carries no body, so it is scripted and expected empty.
    for (Case c : {Case{200, nullptr}, Case{204, nullptr}, Case{399, nullptr}, Case{400, "HTTP status 400"},
                   Case{404, "HTTP status 404"}, Case{500, "HTTP status 500"}, Case{599, "HTTP status 599"}}) {
        server.RespondAlways(HttpScriptedResponse::Body(c.status, c.status == 204 ? "" : "x"));
        Result<std::unique_ptr<HttpResponse>> response = http->get(server.Url("/s"));
        if (c.error) {
            ASSERT_FALSE(response.ok()) << c.status;
            EXPECT_EQ(response.error().text(), c.error);
        } else {
            ASSERT_TRUE(response.ok()) << c.status << ": " << response.error().text();
            EXPECT_EQ((*response)->status(), c.status);
            EXPECT_EQ(body_of(response), c.status == 204 ? "" : "x");
        }
    }
}

HttpScriptedResponse redirect_to(const std::string& location) {
    HttpScriptedResponse response = HttpScriptedResponse::Body(302, "");
    response.headers.push_back({"Location", location});
    return response;
}

TEST(WinHttpClient, FollowsRedirectsUpToTheCap) {
    HttpTestServer server;
    // The prefix "/hop/" has five characters, so substr(5) leaves the number of redirects still to
    // come.
    server.SetHandler([&server](const HttpRecordedRequest& request) {
        // /hop/N redirects to /hop/N-1; /hop/0 answers.
        int left = std::stoi(request.target.substr(5));
        if (left == 0) return HttpScriptedResponse::Body(200, "arrived");
        return redirect_to(server.Url("/hop/" + std::to_string(left - 1)));
    });
    // With a cap of 2, /hop/2 needs exactly two redirects and arrives, while /hop/3 needs a third
    // and fails.
    auto capped = client(milliseconds(10000), 2);
    Result<std::unique_ptr<HttpResponse>> at_cap = capped->get(server.Url("/hop/2"));
    ASSERT_TRUE(at_cap.ok()) << at_cap.error().text();
    EXPECT_EQ(body_of(at_cap), "arrived");
    Result<std::unique_ptr<HttpResponse>> past = capped->get(server.Url("/hop/3"));
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().message, "HTTP request failed");
    // message holds the general sentence, so the code of the failure is looked for in the full
    // text.
    EXPECT_NE(past.error().text().find("12156"), std::string::npos) << past.error().text();

    auto none = client(milliseconds(10000), 0);
    // A cap of 0 does not turn the first redirect into an error: the 302 itself is the result,
    // being below 400.
    Result<std::unique_ptr<HttpResponse>> not_followed = none->get(server.Url("/hop/1"));
    ASSERT_TRUE(not_followed.ok()) << not_followed.error().text();
    EXPECT_EQ((*not_followed)->status(), 302u);
}

TEST(WinHttpClient, FramingsAndTheAnnouncedLength) {
    HttpTestServer server;
    auto http = client();
    struct Case {
        HttpBodyFraming framing;
        bool announced;
    };
    for (Case c : {Case{HttpBodyFraming::ContentLength, true}, Case{HttpBodyFraming::Chunked, false},
                   Case{HttpBodyFraming::UntilClose, false}}) {
        HttpScriptedResponse scripted;
        scripted.framing = c.framing;
        // Three pieces of 6, 100000 and 5 bytes make the announced 100011; comparing the joined
        // body checks that chunk borders leave no trace in it.
        scripted.body = {{"first,", 0}, {std::string(100000, 'b'), 20}, {",last", 20}};
        server.RespondAlways(scripted);
        Result<std::unique_ptr<HttpResponse>> response = http->get(server.Url("/f"));
        ASSERT_TRUE(response.ok()) << response.error().text();
        if (c.announced) {
            EXPECT_EQ((*response)->content_length(), 100011u);
        } else {
            EXPECT_FALSE((*response)->content_length().has_value());
        }
        EXPECT_EQ(body_of(response), "first," + std::string(100000, 'b') + ",last");
        // The end stays the end.
        EXPECT_FALSE((*response)->next_chunk().value().has_value());
    }
}

TEST(WinHttpClient, AResetOrAShortBodyIsAnError) {
    HttpTestServer server;
    auto http = client();
    HttpScriptedResponse reset;
    reset.body = {{"part", 0}, {"more", 50}};
    // 1000 bytes are announced but 8 are scripted before the reset, so the head is fine and the
    // failure shows while reading.
    reset.content_length = 1000;
    reset.end = HttpResponseEnd::Reset;
    server.RespondAlways(reset);
    Result<std::unique_ptr<HttpResponse>> response = http->get(server.Url("/r"));
    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(body_of(response).rfind("error: ", 0), 0u);
    // A second read of the broken response must fail too and not pass for an empty body.
    EXPECT_FALSE(read_whole_body(**response, 100).ok());
}

TEST(WinHttpClient, TheDeadlineCoversTheWholeBody) {
    HttpTestServer server;
    auto http = client(milliseconds(1000));
    HttpScriptedResponse slow;
    slow.framing = HttpBodyFraming::Chunked;
    // Eight pauses of 250 ms add up to 2000 ms, twice the deadline, yet each is far below it: a
    // timeout restarted at every read would let this body through.
    for (int i = 0; i < 8; ++i) slow.body.push_back({"piece", 250});
    server.RespondAlways(slow);
    auto start = steady_clock::now();
    Result<std::unique_ptr<HttpResponse>> response = http->get(server.Url("/slow"));
    ASSERT_TRUE(response.ok()) << response.error().text();
    Result<std::string> body = read_whole_body(**response, 1 << 20);
    auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().text(), "HTTP request timed out after 1000 ms");
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 1800);
}

TEST(WinHttpClient, AStalledBodyEndsAtTheDeadline) {
    HttpTestServer server;
    auto http = client(milliseconds(1000));
    HttpScriptedResponse stalled;
    stalled.body = {{"part", 0}};
    // 996 of the announced bytes never come, so the deadline has to end the read.
    stalled.content_length = 1000;
    stalled.end = HttpResponseEnd::Stall;
    server.RespondAlways(stalled);
    auto start = steady_clock::now();
    Result<std::unique_ptr<HttpResponse>> response = http->get(server.Url("/stalled-body"));
    ASSERT_TRUE(response.ok()) << response.error().text();
    Result<std::string> body = read_whole_body(**response, 1 << 20);
    auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().text(), "HTTP request timed out after 1000 ms");
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 1800);
    server.Stop();
}

TEST(WinHttpClient, AStalledResponseHeadEndsAtTheDeadline) {
    HttpTestServer server;
    auto http = client(milliseconds(1000));
    HttpScriptedResponse silent;
    // No response head arrives, so the timeout comes out of get() itself and there is no response
    // to read.
    silent.silent = true;
    server.RespondAlways(silent);
    auto start = steady_clock::now();
    Result<std::unique_ptr<HttpResponse>> response = http->get(server.Url("/stall"));
    auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().text(), "HTTP request timed out after 1000 ms");
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 1800);
    server.Stop();
}

TEST(WinHttpClient, RefusesBadUrlsBeforeConnecting) {
    auto http = client();
    EXPECT_EQ(http->get("file:///C:/x").error().text(), "Only absolute HTTP and HTTPS URLs are supported.");
    // This URL is well formed, so its refusal comes from the connection attempt and not from
    // parsing.
    Result<std::unique_ptr<HttpResponse>> refused = http->get("http://127.0.0.1:1/");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "HTTP request failed");
}

}  // namespace
}  // namespace core::net
