/*
 * Checks the test fakes against the player's own HTTP client and shell clock. Get sends a real
 * request to a fake server and Text turns the reply into a string; the tests then compare both
 * what the client received and what the server logged. The multipart parser and the links page are
 * checked directly on literal text.
 */
#include "test_support/fake_clock.h"
#include "test_support/fake_service.h"
#include "test_support/multipart.h"

#include "player/app/shell_clock.h"
#include "player/platform/http.h"

#include <gtest/gtest.h>

#include <string>

using player_windows::ShellNowMs;

namespace {

using namespace test_support;

player::platform::HttpResponse Get(const std::string& url, std::string_view method = "GET",
                                   std::string_view body = {}, std::string content_type = {}) {
    player::platform::HttpRequestOptions options;
    options.url = url;
    options.method = method;
    if (!content_type.empty()) options.headers.emplace_back("Content-Type", std::move(content_type));
    options.body = {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
    // An empty body counts as none, so the plain GETs below send no body.
    options.has_body = !body.empty();
    options.query_in_path = true;
    return player::platform::PerformHttpRequest(options);
}

std::string Text(const player::platform::HttpResponse& response) {
    // Built from the byte range, so zero bytes would not cut the text short.
    return std::string(response.body.begin(), response.body.end());
}

TEST(FakeServiceServer, AnswersInTurnFollowsRedirectsAndRecordsTheRest) {
    FakeServiceServer server;
    server.Route("POST", "/xml-rpc",
                 {HttpScriptedResponse::Body(200, "first"), HttpScriptedResponse::Body(200, "then")});
    // Two 302 hops, /a to /b and /b to /file.zip, then the answer "zip".
    RouteRedirectChain(server, {"/a", "/b", "/file.zip"}, 302, HttpScriptedResponse::Body(200, "zip"));

    player::platform::ServiceAddress address("https://api.example.org");
    // From here address.Url leads to the fake server instead of the base given above; the first
    // POST below depends on it.
    const ScopedBaseUrl scoped(address, server.BaseUrl());
    ASSERT_TRUE(scoped.ok());
    EXPECT_EQ(Text(Get(address.Url("/xml-rpc"), "POST", "x")), "first");
    // The query takes no part in matching, so this is the route's second call. The third finds the
    // script used up and gets "then" again.
    EXPECT_EQ(Text(Get(server.Url("/xml-rpc?q=1"), "POST", "y")), "then");
    EXPECT_EQ(Text(Get(server.Url("/xml-rpc"), "POST", "z")), "then");
    const auto calls = server.RequestsTo("POST", "/xml-rpc");
    ASSERT_EQ(calls.size(), 3u);
    // Each POST has its own body, so the log's order can be told: index 1 is the second call.
    EXPECT_EQ(calls[1].body, "y");

    // "zip" comes back only if the client follows both redirects by itself.
    EXPECT_EQ(Text(Get(server.Url("/a"))), "zip");
    EXPECT_EQ(server.RequestsTo("GET", "/file.zip").size(), 1u);

    EXPECT_EQ(Get(server.Url("/elsewhere")).status, 404u);
    EXPECT_EQ(Get(server.Url("/xml-rpc")).status, 404u);  // another method
    // Just the two 404s above; the redirect hops all met routes.
    EXPECT_EQ(server.Unrouted().size(), 2u);
}

TEST(FakeServiceServer, RefusesMalformedMultipartWithTheReason) {
    FakeServiceServer server;
    FakeRouteOptions options;
    options.expect_multipart = true;
    server.Route("POST", "/upload", {HttpScriptedResponse::Body(200, "OK")}, options);
    const std::string type = "multipart/form-data; boundary=XyZ";
    const std::string good = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ--\r\n";
    EXPECT_EQ(Get(server.Url("/upload"), "POST", good, type).status, 200u);
    // The blank line follows the delimiter at once, so the part has no Content-Disposition header.
    const auto bad = Get(server.Url("/upload"), "POST", "--XyZ\r\n\r\n1\r\n--XyZ--\r\n", type);
    EXPECT_EQ(bad.status, 400u);
    // Looks only for the header's name, which leaves the rest of the parser's message free to
    // change.
    EXPECT_NE(Text(bad).find("Content-Disposition"), std::string::npos);
}

TEST(MultipartFormData, ReadsPartsAndReportsEachDeviation) {
    // The boundary itself begins with four dashes, so a delimiter line, "--" plus the boundary,
    // begins with six.
    const std::string type = "multipart/form-data; boundary=----b1";
    std::string body =
        "------b1\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\n1\r\n"
        "------b1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.srt\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n";
    // The length is given because a plain literal would end at its first zero byte. The data
    // closes with its own CR LF and the next line adds the delimiter's, so the parser must strip
    // exactly one.
    body += std::string("\x00\x01\r\n", 4);
    body += "\r\n------b1--\r\n";
    const MultipartForm form = ParseMultipartFormData(type, body);
    // Stops the test here on failure, since the lines below index into parts.
    ASSERT_TRUE(form.ok) << form.error;
    ASSERT_EQ(form.parts.size(), 2u);
    EXPECT_EQ(form.parts[0].name, "mode");
    EXPECT_EQ(form.parts[0].data, "1");
    EXPECT_FALSE(form.parts[0].file_name.has_value());
    ASSERT_NE(form.Find("file"), nullptr);
    EXPECT_EQ(form.Find("file")->file_name, "a.srt");
    EXPECT_EQ(form.Find("file")->content_type, "application/octet-stream");
    EXPECT_EQ(form.Find("file")->data, std::string("\x00\x01\r\n", 4));

    // A valid part, shared so that each case using it is wrong only in what surrounds it.
    const std::string part = "Content-Disposition: form-data; name=\"m\"\r\n\r\nv\r\n";
    struct Case {
        const char* what;
        std::string type, body;
    };
    // Each body breaks one rule, named in what, which the checks print so that a failing case can
    // be told from the others.
    const Case bad[] = {
        {"no boundary", "multipart/form-data", "------b1\r\n" + part + "------b1--\r\n"},
        {"wrong boundary", type, "------b2\r\n" + part + "------b2--\r\n"},
        {"no closing CR LF", type, "------b1\r\n" + part + "------b1--"},
        {"no closing delimiter", type, "------b1\r\n" + part},
        {"unquoted name", type, "------b1\r\nContent-Disposition: form-data; name=m\r\n\r\nv\r\n------b1--\r\n"},
        {"bare LF", type, "------b1\nContent-Disposition: form-data; name=\"m\"\n\nv\n------b1--\n"},
        {"text after the end", type, "------b1\r\n" + part + "------b1--\r\nmore"},
    };
    for (const Case& c : bad) {
        const MultipartForm result = ParseMultipartFormData(c.type, c.body);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
    }
}

TEST(MakerLinksPage, WritesTheVariants) {
    LinksPageOptions options;
    options.get_url = "http://127.0.0.1:1/get";
    options.send_url = "http://127.0.0.1:1/send";
    // wait_hour is left at its default, hence the 6.
    EXPECT_EQ(MakerLinksPage(options),
              "OK\r\nLinkGetSub=http://127.0.0.1:1/get\r\nLinkSendSub=http://127.0.0.1:1/send\r\nWaitHour=6\r\n");
    options.byte_order_mark = true;
    options.cr_only_line_ends = true;
    options.omit_send = true;
    // The mark comes first, each line ends in a lone CR, and the LinkSendSub line is gone. In the
    // literal, O is no hex digit, so the escape \xBF ends before "OK".
    EXPECT_EQ(MakerLinksPage(options), "\xEF\xBB\xBFOK\rLinkGetSub=http://127.0.0.1:1/get\rWaitHour=6\r");
}

TEST(FakeClock, DrivesTheShellClock) {
    {
        FakeClock clock(5000);
        EXPECT_EQ(ShellNowMs(), 5000u);
        clock.Advance(250);
        // 5000 + 250: the shell's clock follows the fake at each reading, not just when it is
        // installed.
        EXPECT_EQ(ShellNowMs(), 5250u);
    }
    // The fake is gone by now. InstalledNow would give 0 without a clock, so a value above 0 shows
    // that the hook was taken out.
    EXPECT_GT(ShellNowMs(), 0u);
}

}  // namespace
