/*
 * Runs the synchronous HTTP client against a scripted server on the loopback address and checks
 * its text helpers without a network. A typical test scripts the server's answer, fills a request
 * record, performs the request on its own thread and compares the response with what the server
 * sent and recorded. The script has to be in place before the request goes out, and borrowed texts
 * such as the URL have to outlive the call, so the fixture stores the URLs. Its tear-down stops
 * the server and waits for the process-wide count of request states to reach zero, which makes a
 * state that was never released fail the test.
 */
#include "player/platform/http.h"

#include "test_support/http_server.h"

#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace player::platform;
using test_support::HttpBodyFraming;
using test_support::HttpBodyPart;
using test_support::HttpRecordedRequest;
using test_support::HttpResponseEnd;
using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;

// Upper bound for a wait that normally ends much sooner. A passing run leaves the loop as soon as
// the count is zero, so raising this value slows down failing runs but not passing ones.
constexpr uint32_t kSafetyNetMs = 10000;
constexpr uint32_t kWsaTimedOut = 10060;  // WSAETIMEDOUT

// Gives a view and copies nothing, so the text must stay alive until the request has returned.
// Callers pass a named string, not a temporary.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Copies by length, so zero bytes survive and binary bodies can be compared with strings.
std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Distinct bytes, all 256 values, so that a lost or repeated chunk shows.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The factor 7 is odd, so i * 7 runs through 256 different byte values before it repeats. The
    // term i / 251 shifts the sequence slowly, so blocks of 256 bytes or 64 KiB do not look alike:
    // byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1, and byte 65536 is (458752 + 261) & 0xFF = 5.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Counts how many of the four possible outcomes are set; the bools add up as 0 or 1. A finished,
// failed, cancelled or truncated request gives 1, a status refused by accept_status gives 0, and 2
// or more would mean a response that contradicts itself.
int Endings(const HttpResponse& response) {
    return (response.failed_stage != HttpStage::None) + response.complete + response.cancelled + response.truncated;
}

// An empty body counts as a prefix too, so a test that needs the bytes to have arrived must check
// the size as well.
bool IsPrefix(const std::vector<uint8_t>& body, const std::string& sent) {
    return body.size() <= sent.size() && std::string_view(sent).substr(0, body.size()) == Text(body);
}

// WinHTTP's closing notification may come after the call returned.
bool AllRequestStatesReleased() {
    // The unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and
    // a reading of 0x10 give 0x20, that is 32 ms. Comparing against start + kSafetyNetMs instead
    // would go wrong near the wrap.
    for (DWORD start = GetTickCount(); GetTickCount() - start < kSafetyNetMs; Sleep(10)) {
        if (detail::LiveHttpAsyncStates() == 0) return true;
    }
    return false;
}

// GoogleTest builds a new fixture object for each test, so scripts, recorded requests and stored
// URLs do not carry over from one test to the next.
class HttpTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no request is sent to a server
    // that does not listen.
    void SetUp() override { ASSERT_TRUE(server_.listening()); }

    // Runs after the test body even when an ASSERT ended it early. The released-state check takes
    // no request as argument: it covers whatever the test started, so new tests get the leak check
    // without code of their own.
    void TearDown() override {
        server_.Stop();
        EXPECT_TRUE(AllRequestStatesReleased()) << detail::LiveHttpAsyncStates() << " request states never released";
    }

    // A GET of url with the test's agent; the options borrow the URL from
    // the fixture.
    HttpRequestOptions Options(std::string url) {
        HttpRequestOptions options;
        // emplace_back returns the stored string, so the view points at the fixture's copy. A view
        // of the parameter would dangle as soon as this function returns.
        options.url = urls_.emplace_back(std::move(url));
        options.method = "GET";
        options.user_agent = "DEVUrorov-test/1.0";
        // With the query in the path, the target recorded by the server can be compared directly
        // with the path and query given to Url().
        options.query_in_path = true;
        return options;
    }

    HttpTestServer server_;
    // A deque keeps references to its elements valid when more are added at the end. A vector
    // would move the strings when it grows, and the views already held by request records would
    // dangle, short strings in particular because their characters live inside the string object.
    std::deque<std::string> urls_;
};

TEST(Utf8ToWideStrict, ConvertsValidTextAndRefusesInvalidSequences) {
    struct Case {
        const char* name;
        std::string input;
        bool ok;
        std::wstring expected;
    };
    // The input with an embedded zero needs an explicit length, because building the string from
    // the literal alone would stop after "a". The four-byte sequence becomes two UTF-16 units on
    // Windows, D83C and DFAC, so the output length is not the number of characters.
    const Case cases[] = {
        {"empty", "", true, L""},
        {"ascii", "GET", true, L"GET"},
        {"polish letters", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", true, L"za\u017C\u00F3\u0142\u0107"},
        {"four-byte sequence", "\xF0\x9F\x8E\xAC", true, L"\U0001F3AC"},
        {"embedded zero", std::string("a\0b", 3), true, std::wstring(L"a\0b", 3)},
        {"stray continuation byte", "a\x80", false, L""},
        {"sequence cut short", "a\xC5", false, L""},
        {"byte never used in UTF-8", "\xFF", false, L""},
        {"overlong slash", "\xC0\xAF", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a non-empty string shows that the output is replaced on success and
        // cleared on failure. Since the expected text of the refused cases is empty, text
        // converted before the bad byte, such as the "a" of "a\x80", must not be left behind.
        std::wstring out = L"stale";
        EXPECT_EQ(Utf8ToWideStrict(c.input.data(), c.input.size(), out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(BuildHeaderLines, MakesNameColonValueLines) {
    HttpRequestOptions options;
    options.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"X-Empty", ""}, {"X-Name", "\xC5\x82\xC3\xB3"}};
    // The old entry must be gone afterwards: the lines are replaced, not appended. An empty value
    // is legal and still gives the colon and the space.
    std::vector<std::wstring> lines = {L"stale"};
    ASSERT_TRUE(options.BuildHeaderLines(lines));
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"Content-Type: text/xml; charset=utf-8", L"X-Empty: ",
                                                 L"X-Name: \u0142\u00F3"}));

    for (const auto& bad : std::vector<std::pair<std::string, std::string>>{
             {"", "value"}, {"X-Bad", "\xFF"}, {"X-Bad\r\nX-Injected", "1"}, {"X-Bad", "1\nX-Injected: 2"}}) {
        // The good pair comes first on purpose. Its line could already have been built when the
        // bad pair is met, so the check for an empty list shows that no partial result is handed
        // out.
        options.headers = {{"X-Good", "1"}, bad};
        EXPECT_FALSE(options.BuildHeaderLines(lines)) << bad.first << " / " << bad.second;
        EXPECT_TRUE(lines.empty());
    }
}

// Every refused record ends before the network: the server sees nothing.
TEST_F(HttpTest, RefusesUnusableRecordsWithTheirStageAndError) {
    // The server would answer 200 to a request that slipped through, so such a case fails on its
    // stage, status and body as well as on the request count at the end.
    server_.RespondAlways(HttpScriptedResponse::Body(200, "reached the server"));
    const std::string long_host(257, 'a');
    struct Case {
        const char* name;
        // Alters one thing in an otherwise valid record, so a refusal can be put down to that
        // change. String literals can be assigned to the views directly; URLs built at run time go
        // through urls_ to stay alive.
        std::function<void(HttpRequestOptions&)> change;
        HttpStage stage;
        uint32_t error;
    };
    // The expected errors form two groups at the Options stage. An empty method, a line break or a
    // zero gives ERROR_INVALID_PARAMETER, while invalid UTF-8 gives ERROR_NO_UNICODE_TRANSLATION,
    // and a header with an empty name shares that second code.
    const Case cases[] = {
        {"empty URL", [](HttpRequestOptions& o) { o.url = {}; }, HttpStage::CrackUrl, ERROR_INVALID_PARAMETER},
        {"empty method", [](HttpRequestOptions& o) { o.method = {}; }, HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"URL not UTF-8", [&](HttpRequestOptions& o) { o.url = urls_.emplace_back(server_.Url("/\xFF")); },
         HttpStage::Url, ERROR_NO_UNICODE_TRANSLATION},
        {"URL ends inside a sequence", [&](HttpRequestOptions& o) { o.url = urls_.emplace_back(server_.Url("/\xC5")); },
         HttpStage::Url, ERROR_NO_UNICODE_TRANSLATION},
        {"method not UTF-8", [](HttpRequestOptions& o) { o.method = "G\xFF"; }, HttpStage::Options,
         ERROR_NO_UNICODE_TRANSLATION},
        {"agent not UTF-8", [](HttpRequestOptions& o) { o.user_agent = "agent\xFE"; }, HttpStage::Options,
         ERROR_NO_UNICODE_TRANSLATION},
        {"header with an empty name", [](HttpRequestOptions& o) { o.headers = {{"", "value"}}; }, HttpStage::Options,
         ERROR_NO_UNICODE_TRANSLATION},
        {"header value not UTF-8", [](HttpRequestOptions& o) { o.headers = {{"X-Value", "\xC3"}}; },
         HttpStage::Options, ERROR_NO_UNICODE_TRANSLATION},
        {"line break in the method", [](HttpRequestOptions& o) { o.method = "GET /x HTTP/1.1\r\nX-Injected: m"; },
         HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"line feed in the method", [](HttpRequestOptions& o) { o.method = "GET\nX-Injected: m"; },
         HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"zero in the method", [](HttpRequestOptions& o) { o.method = std::string_view("GE\0T", 4); },
         HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"line break in the agent", [](HttpRequestOptions& o) { o.user_agent = "Acc\r\nX-Injected: ua"; },
         HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"carriage return in the agent", [](HttpRequestOptions& o) { o.user_agent = "Acc\rX-Injected: ua"; },
         HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"zero in the agent", [](HttpRequestOptions& o) { o.user_agent = std::string_view("Acc\0X", 5); },
         HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"line break in a header name",
         [](HttpRequestOptions& o) { o.headers = {{"X-A\r\nX-Injected", "1"}}; }, HttpStage::Options,
         ERROR_INVALID_PARAMETER},
        {"line break in a header value, added",
         [](HttpRequestOptions& o) { o.headers = {{"X-A", "1\r\nX-Injected: 2"}}; }, HttpStage::Options,
         ERROR_INVALID_PARAMETER},
        {"line break in a header value, inline",
         [](HttpRequestOptions& o) {
             // A line feed without a carriage return is enough for a refusal. The inline mode is
             // tried separately because there the header lines travel as one block, where a break
             // inside a value would start another header.
             o.headers = {{"X-A", "1\nX-Injected: 2"}};
             o.headers_inline = true;
         },
         HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"host of 257 characters over a limit of 256",
         [&](HttpRequestOptions& o) {
             // One character over the limit: 257 against 256.
             o.url = urls_.emplace_back("http://" + long_host + "/");
             o.max_host_length = 256;
         },
         HttpStage::CrackUrl, ERROR_INSUFFICIENT_BUFFER},
        {"host over its limit",
         [](HttpRequestOptions& o) { o.max_host_length = 8; },  // "127.0.0.1"
         HttpStage::CrackUrl, ERROR_INSUFFICIENT_BUFFER},
        {"path over its limit",
         [&](HttpRequestOptions& o) {
             // The leading slash counts, so "/abcde" has 6 characters against a limit of 5.
             o.url = urls_.emplace_back(server_.Url("/abcde"));
             o.max_path_length = 5;
         },
         HttpStage::CrackUrl, ERROR_INSUFFICIENT_BUFFER},
        {"query over its limit, outside the path",
         [&](HttpRequestOptions& o) {
             // "?abcd" has 5 characters with its question mark, against a limit of 4. The limit
             // applies although query_in_path is false and the query would not be sent.
             o.url = urls_.emplace_back(server_.Url("/p?abcd"));
             o.query_in_path = false;
             o.max_query_length = 4;
         },
         HttpStage::CrackUrl, ERROR_INSUFFICIENT_BUFFER},
        {"fragment counts towards the query limit",
         [&](HttpRequestOptions& o) {
             // "?ab" alone has 3 characters and would fit into 5; with "#cd" the sum is 6, so the
             // refusal depends on the fragment being counted.
             o.url = urls_.emplace_back(server_.Url("/p?ab#cd"));
             o.max_query_length = 5;
         },
         HttpStage::CrackUrl, ERROR_INSUFFICIENT_BUFFER},
        {"not a URL", [&](HttpRequestOptions& o) { o.url = urls_.emplace_back("nonsense"); }, HttpStage::CrackUrl,
         ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
        {"zero inside the URL",
         [&](HttpRequestOptions& o) { o.url = urls_.emplace_back(server_.Url("/a") + std::string("\0/b", 3)); },
         HttpStage::CrackUrl, ERROR_WINHTTP_INVALID_URL},
        {"scheme other than http", [&](HttpRequestOptions& o) { o.url = urls_.emplace_back("ftp://127.0.0.1/"); },
         HttpStage::CrackUrl, ERROR_WINHTTP_UNRECOGNIZED_SCHEME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequestOptions options = Options(server_.Url("/"));
        c.change(options);
        const HttpResponse response = PerformHttpRequest(options);
        EXPECT_EQ(static_cast<int>(response.failed_stage), static_cast<int>(c.stage));
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(response.status, 0u);
        EXPECT_TRUE(response.body.empty());
        EXPECT_EQ(Endings(response), 1);
    }
    EXPECT_EQ(server_.RequestCount(), 0u);
}

// Sizes are checked before the bytes are looked at: a reserved, never
// committed range stands in for the huge texts.
TEST(PerformHttpRequest, RefusesTextsAndBodiesOverTheirSizeLimits) {
    constexpr uint64_t k4GiB = uint64_t{1} << 32;
    // Reserving address space takes no memory, and reading from it raises an access violation. The
    // test would therefore crash if a text were scanned before its size is checked. A range of 4
    // GiB needs a 64-bit process.
    void* reserved = VirtualAlloc(nullptr, k4GiB, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(reserved, nullptr);
    const char* huge = static_cast<const char*>(reserved);
    struct Case {
        const char* name;
        uint64_t url_size;
        uint64_t body_size;
        HttpStage stage;
        uint32_t error;
    };
    // The two URL sizes are stopped at different stages: 2^32 bytes already at Options, 2^31
    // bytes, one more than the largest 32-bit signed value, later at Url.
    const Case cases[] = {
        {"URL of 2^31 bytes", k4GiB / 2, 0, HttpStage::Url, ERROR_NO_UNICODE_TRANSLATION},
        {"URL of 2^32 bytes", k4GiB, 0, HttpStage::Options, ERROR_INVALID_PARAMETER},
        {"unused body of 2^32 bytes", 0, k4GiB, HttpStage::Options, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequestOptions options;
        // A url_size of 0 selects a short valid URL, so the body is what gets refused. The record
        // is turned down before port 1 would be contacted.
        options.url = c.url_size ? std::string_view(huge, c.url_size) : std::string_view("http://127.0.0.1:1/");
        options.method = "GET";
        // has_body stays false, which shows that the size limit covers a body that would not be
        // sent.
        options.body = std::span(reinterpret_cast<const uint8_t*>(huge), c.body_size);
        const HttpResponse response = PerformHttpRequest(options);
        EXPECT_EQ(static_cast<int>(response.failed_stage), static_cast<int>(c.stage));
        EXPECT_EQ(response.error, c.error);
    }
    // MEM_RELEASE requires a size of 0 and frees the whole reservation; passing k4GiB would make
    // the call fail.
    VirtualFree(reserved, 0, MEM_RELEASE);
}

TEST_F(HttpTest, LimitsEqualToThePartsPass) {
    server_.RespondAlways(HttpScriptedResponse::Body(200, "ok"));
    HttpRequestOptions options = Options(server_.Url("/abcd?ef#g"));
    // The limits are inclusive. Together with the refusal cases, where a part is one character too
    // long, these values pin the boundary from both sides: a host of 9 characters passes with 9
    // and fails with 8.
    options.max_host_length = 9;   // "127.0.0.1"
    options.max_path_length = 5;   // "/abcd"
    options.max_query_length = 5;  // "?ef#g"
    const HttpResponse response = PerformHttpRequest(options);
    EXPECT_TRUE(response.complete);
    EXPECT_EQ(Text(response.body), "ok");
}

TEST_F(HttpTest, GetReceivesTheWholeBody) {
    // 3 MiB are 48 blocks of 64 KiB, and the 17 extra bytes leave a short last block, so the end
    // of the body does not fall on a block boundary.
    const std::string body = Pattern(3 * 1024 * 1024 + 17);  // many 64 KiB reads
    server_.RespondAlways(HttpScriptedResponse::Body(200, body));
    const HttpResponse response = PerformHttpRequest(Options(server_.Url("/movie.srt")));
    EXPECT_EQ(response.status, 200u);
    EXPECT_TRUE(response.complete);
    EXPECT_EQ(Endings(response), 1);
    EXPECT_EQ(response.status_query_error, 0u);
    // Compares inside EXPECT_TRUE so that a failure prints the received size instead of two bodies
    // of 3 MiB.
    EXPECT_TRUE(Text(response.body) == body) << "got " << response.body.size() << " bytes";

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/movie.srt");
    EXPECT_EQ(requests[0].Header("User-Agent"), "DEVUrorov-test/1.0");
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1:" + std::to_string(server_.port()));
}

TEST_F(HttpTest, BodyFramingsAllEndComplete) {
    const std::string body = Pattern(200000);
    struct Case {
        const char* name;
        HttpBodyFraming framing;
    };
    for (const Case& c : {Case{"content length", HttpBodyFraming::ContentLength},
                          Case{"chunked", HttpBodyFraming::Chunked},
                          Case{"until close", HttpBodyFraming::UntilClose}}) {
        SCOPED_TRACE(c.name);
        HttpScriptedResponse script;
        script.framing = c.framing;
        // The parts hold 70000, 1 and 129999 bytes, together 200000. The single byte in the middle
        // checks that a tiny piece is neither lost nor taken for the end of the body.
        script.body = {{body.substr(0, 70000), 0}, {body.substr(70000, 1), 20}, {body.substr(70001), 20}};
        server_.RespondAlways(script);
        const HttpResponse response = PerformHttpRequest(Options(server_.Url("/")));
        EXPECT_TRUE(response.complete);
        EXPECT_EQ(Endings(response), 1);
        EXPECT_TRUE(Text(response.body) == body) << "got " << response.body.size() << " bytes";
    }
}

TEST_F(HttpTest, RequestPathFollowsQueryInPath) {
    server_.RespondAlways(HttpScriptedResponse::Body(200, "ok"));
    struct Case {
        std::string path;
        bool query_in_path;
        std::string target;
    };
    const Case cases[] = {
        {"/search?q=a%20b&lang=pl", false, "/search"},
        {"/search?q=a%20b&lang=pl", true, "/search?q=a%20b&lang=pl"},
        // Wine's URL splitting drops a query that follows the host directly,
        // so "http://host?q" is not a case here.
        {"", false, "/"},
        {"", true, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.query_in_path ? " in path" : " path only"));
        HttpRequestOptions options = Options(server_.Url(c.path));
        options.query_in_path = c.query_in_path;
        // The server's record grows over the loop, so the count is compared with its value before
        // the request. Exactly one more entry also makes sure that back() belongs to this case.
        const size_t before = server_.RequestCount();
        EXPECT_TRUE(PerformHttpRequest(options).complete);
        const auto requests = server_.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, c.target);
    }
}

TEST_F(HttpTest, PostSendsBodyAndHeadersInBothModes) {
    server_.RespondAlways(HttpScriptedResponse::Body(201, "stored"));
    // The 17 bytes are 7 for the tag, the zero, 0xFF, 7 for " binary" and the literal's own
    // closing zero. The explicit length is needed because the zero in the middle would otherwise
    // end the text; the Content-Length check below depends on the same number.
    const std::string body("<?xml?>\0\xFF binary", 17);
    for (const bool inline_headers : {true, false}) {
        SCOPED_TRACE(inline_headers ? "inline" : "added");
        HttpRequestOptions options = Options(server_.Url("/xml-rpc"));
        options.method = "POST";
        options.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"X-Token", "abc123"}};
        options.headers_inline = inline_headers;
        options.body = Bytes(body);
        options.has_body = true;
        const HttpResponse response = PerformHttpRequest(options);
        EXPECT_EQ(response.status, 201u);
        EXPECT_TRUE(response.complete);
        EXPECT_EQ(Text(response.body), "stored");

        const HttpRecordedRequest request = server_.Requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, body);
        EXPECT_EQ(request.Header("Content-Length"), "17");
        EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(request.Header("X-Token"), "abc123");
        // The added mode works by add or replace, the inline mode by one block; in both the header
        // must reach the server once, not twice.
        EXPECT_EQ(request.HeaderCount("X-Token"), 1u);
    }
}

TEST_F(HttpTest, BodyIsSentOnlyWithHasBody) {
    server_.RespondAlways(HttpScriptedResponse::Body(200, "ok"));
    const std::string body = "form=1";
    HttpRequestOptions options = Options(server_.Url("/form"));
    options.method = "POST";
    options.body = Bytes(body);
    options.has_body = false;
    EXPECT_TRUE(PerformHttpRequest(options).complete);
    const HttpRecordedRequest request = server_.Requests().back();
    EXPECT_EQ(request.body, "");
    // The header may be missing or say 0 for a POST without a body, so the test just rules out 6,
    // the size of the unused "form=1".
    EXPECT_NE(request.Header("Content-Length"), "6");
}

TEST_F(HttpTest, UserAgentHeaderReplacesTheSessionAgent) {
    server_.RespondAlways(HttpScriptedResponse::Body(200, "ok"));
    for (const bool inline_headers : {true, false}) {
        SCOPED_TRACE(inline_headers ? "inline" : "added");
        HttpRequestOptions options = Options(server_.Url("/"));
        // The fixture's agent is set as well, so two agents compete here. The header must win and
        // the session's agent must not be sent beside it.
        options.headers = {{"User-Agent", "Custom/2.0"}};
        options.headers_inline = inline_headers;
        EXPECT_TRUE(PerformHttpRequest(options).complete);
        const HttpRecordedRequest request = server_.Requests().back();
        EXPECT_EQ(request.HeaderCount("User-Agent"), 1u);
        EXPECT_EQ(request.Header("User-Agent"), "Custom/2.0");
    }
}

TEST_F(HttpTest, RefusedStatusEndsWithoutBodyOrFlag) {
    server_.RespondAlways(HttpScriptedResponse::Body(404, "missing page"));
    HttpRequestOptions options = Options(server_.Url("/missing"));
    std::vector<uint32_t> seen;
    // Recording the status shows that the predicate ran once, with the value the server sent. Its
    // refusal is neither a failure nor a cancellation, hence the count of 0 endings below.
    options.accept_status = [&](uint32_t status) {
        seen.push_back(status);
        return status >= 200 && status <= 299;
    };
    const HttpResponse response = PerformHttpRequest(options);
    EXPECT_EQ(seen, std::vector<uint32_t>{404});
    EXPECT_EQ(response.status, 404u);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(Endings(response), 0);

    // Without an acceptor any status is read to the end.
    options.accept_status = nullptr;
    const HttpResponse unfiltered = PerformHttpRequest(options);
    EXPECT_EQ(unfiltered.status, 404u);
    EXPECT_TRUE(unfiltered.complete);
    EXPECT_EQ(Text(unfiltered.body), "missing page");
}

TEST_F(HttpTest, BodyLimitStopsBeforeAChunkThatWouldPassIt) {
    const std::string bytes = Pattern(1500);
    struct Case {
        const char* name;
        std::vector<HttpBodyPart> parts;
        bool truncated;
        size_t expected_size;  // checked when the parts arrive as sent
    };
    // A chunk that does not fit is dropped whole, not cut. With a limit of 1000, a single chunk of
    // 1500 leaves nothing, 600 + 400 = 1000 still fits and completes, and a further 500 would make
    // 1500, so the request ends truncated with the first 1000 bytes kept.
    const Case cases[] = {
        {"1500 bytes at once", {{bytes, 0}}, true, 0},
        {"600 then 400 bytes, nothing more", {{bytes.substr(0, 600), 0}, {bytes.substr(600, 400), 150}}, false, 1000},
        {"600, 400, then more",
         {{bytes.substr(0, 600), 0}, {bytes.substr(600, 400), 150}, {bytes.substr(1000), 150}},
         true,
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpScriptedResponse script;
        script.body = c.parts;
        server_.RespondAlways(script);
        HttpRequestOptions options = Options(server_.Url("/"));
        options.max_body_bytes = 1000;
        const HttpResponse response = PerformHttpRequest(options);
        EXPECT_EQ(Endings(response), 1);
        EXPECT_LE(response.body.size(), 1000u);
        EXPECT_TRUE(IsPrefix(response.body, bytes));
        EXPECT_EQ(response.truncated, c.truncated);
        EXPECT_EQ(response.complete, !c.truncated);
        // WinHTTP may report the bytes in other pieces than they were sent;
        // the invariants above hold whatever it does.
        if (!c.truncated) {
            EXPECT_EQ(response.body.size(), c.expected_size);
        }
    }
}

TEST_F(HttpTest, StopOnEmptyReadEndsComplete) {
    server_.RespondAlways(HttpScriptedResponse::Body(200, "short body"));
    // The option must make no difference to an ordinary body: with either setting the text arrives
    // whole and counts as complete.
    for (const bool stop : {true, false}) {
        HttpRequestOptions options = Options(server_.Url("/"));
        options.stop_on_empty_read = stop;
        const HttpResponse response = PerformHttpRequest(options);
        EXPECT_TRUE(response.complete) << stop;
        EXPECT_EQ(Text(response.body), "short body") << stop;
    }
}

TEST_F(HttpTest, AutomaticProxyModeStillReachesTheServer) {
    server_.RespondAlways(HttpScriptedResponse::Body(200, "ok"));
    HttpRequestOptions options = Options(server_.Url("/"));
    options.proxy_mode = 1;
    const HttpResponse response = PerformHttpRequest(options);
    EXPECT_TRUE(response.complete);
    EXPECT_EQ(Text(response.body), "ok");
}

TEST_F(HttpTest, ClosedPortFailsToSend) {
    // The inner scope destroys the server after its port number was read, which leaves a port that
    // refuses connections.
    uint16_t port;
    {
        HttpTestServer closed;
        port = closed.port();
    }
    HttpRequestOptions options = Options("http://127.0.0.1:" + std::to_string(port) + "/");
    const HttpResponse response = PerformHttpRequest(options);
    // The failure belongs to Send, not Connect: WinHttpConnect just creates a handle, and the
    // network is first contacted when the request is sent.
    EXPECT_EQ(static_cast<int>(response.failed_stage), static_cast<int>(HttpStage::Send));
    EXPECT_EQ(response.error, static_cast<uint32_t>(ERROR_WINHTTP_CANNOT_CONNECT));
    EXPECT_EQ(Endings(response), 1);
}

// An https URL speaks TLS: the plain server sees a handshake record, not a
// request line, and the request fails instead of going out in clear.
TEST_F(HttpTest, HttpsUrlStartsATlsHandshake) {
    HttpRequestOptions options = Options("https://127.0.0.1:" + std::to_string(server_.port()) + "/secret");
    const HttpResponse response = PerformHttpRequest(options);
    // The broken handshake may be noticed while sending or while waiting for the response, so both
    // stages are accepted.
    EXPECT_TRUE(response.failed_stage == HttpStage::Send || response.failed_stage == HttpStage::Receive)
        << static_cast<int>(response.failed_stage);
    EXPECT_NE(response.error, 0u);
    EXPECT_EQ(Endings(response), 1);
    const auto requests = server_.Requests();
    // These two checks are ASSERTs because the lines after them index the first request and its
    // first byte.
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests[0].malformed);
    ASSERT_FALSE(requests[0].raw_head.empty());
    EXPECT_EQ(static_cast<unsigned char>(requests[0].raw_head[0]), 0x16u) << "TLS handshake record";
}

TEST_F(HttpTest, ReceiveTimeoutEndsAStalledBody) {
    HttpScriptedResponse script;
    script.body = {{"first bytes", 0}};
    // Announces 1000 bytes but sends 11, so the client keeps waiting for the rest and the stall
    // cannot pass for the end of the body.
    script.content_length = 1000;
    script.end = HttpResponseEnd::Stall;
    server_.RespondAlways(script);
    HttpRequestOptions options = Options(server_.Url("/"));
    options.set_timeouts = true;
    options.resolve_timeout_ms = 5000;
    options.connect_timeout_ms = 5000;
    options.send_timeout_ms = 5000;
    // Far shorter than the other three, so the receive timeout is the one that expires.
    options.receive_timeout_ms = 300;
    const HttpResponse response = PerformHttpRequest(options);
    // The 11 bytes were already read, so the timeout strikes while the client asks for more data.
    // The status and those bytes must survive the failure.
    EXPECT_EQ(static_cast<int>(response.failed_stage), static_cast<int>(HttpStage::QueryData));
    // Wine reports the socket's own timeout code.
    EXPECT_TRUE(response.error == ERROR_WINHTTP_TIMEOUT || response.error == kWsaTimedOut) << response.error;
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(Text(response.body), "first bytes");
}

// The predicate ends what no timeout ends under Wine (its receive timeout
// does not cover the wait for the response head), and a stalled body.
TEST_F(HttpTest, CancelPredicateEndsAStalledRequest) {
    HttpScriptedResponse silent;
    silent.silent = true;
    HttpScriptedResponse stalled_body;
    stalled_body.body = {{"first bytes", 0}};
    stalled_body.content_length = 1000000;
    stalled_body.end = HttpResponseEnd::Stall;
    struct Case {
        const char* name;
        HttpScriptedResponse script;
        uint32_t status;
        std::string body;
    };
    const Case cases[] = {
        {"server never answers", silent, 0, ""},
        {"body stalls", stalled_body, 200, "first bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.RespondAlways(c.script);
        // The server's stall count goes on rising over the cases, so the predicate compares it
        // with the value from before this request; otherwise the second case would see the stall
        // of the first.
        const size_t stalls = server_.StallCount();
        HttpRequestOptions options = Options(server_.Url("/"));
        // Once the server stalls, the client has ample time to read what came.
        int polls_after_stall = 0;
        // The && keeps the counter at 0 until the stall, then the 11th poll cancels. With polls 50
        // ms apart that is roughly half a second. A plain int is enough because the predicate runs
        // on the calling thread.
        options.is_cancelled = [&] { return server_.StallCount() > stalls && ++polls_after_stall > 10; };
        const HttpResponse response = PerformHttpRequest(options);
        EXPECT_TRUE(response.cancelled);
        EXPECT_EQ(Endings(response), 1);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(Text(response.body), c.body);
    }
}

TEST_F(HttpTest, CancelledBeforeStartTouchesNothing) {
    server_.RespondAlways(HttpScriptedResponse::Body(200, "ok"));
    HttpRequestOptions options = Options(server_.Url("/"));
    // The predicate is true at its first poll, so the request must end as cancelled, not as
    // failed, before a connection is made.
    options.is_cancelled = [] { return true; };
    const HttpResponse response = PerformHttpRequest(options);
    EXPECT_TRUE(response.cancelled);
    EXPECT_EQ(Endings(response), 1);
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpTest, ConnectionResetMidBodyFailsWithThePartKept) {
    HttpScriptedResponse script;
    script.body = {{"partial", 0}};
    script.content_length = 1000;
    script.end = HttpResponseEnd::Reset;
    script.body.push_back({"", 300});  // the reset follows once the part is read
    server_.RespondAlways(script);
    const HttpResponse response = PerformHttpRequest(Options(server_.Url("/")));
    // Which call meets the reset depends on timing, so either body stage is accepted; the 7 bytes
    // already received must be kept.
    EXPECT_TRUE(response.failed_stage == HttpStage::QueryData || response.failed_stage == HttpStage::Read)
        << static_cast<int>(response.failed_stage);
    EXPECT_NE(response.error, 0u);
    EXPECT_EQ(Endings(response), 1);
    EXPECT_EQ(Text(response.body), "partial");
}

TEST_F(HttpTest, HttpGetBytesSucceedsOnlyForA2xxBody) {
    struct Case {
        const char* name;
        HttpScriptedResponse script;
        bool ok;
        std::string body;
    };
    HttpScriptedResponse reset_mid_body;
    reset_mid_body.body = {{"half of it", 0}, {"", 300}};
    reset_mid_body.content_length = 1000;
    reset_mid_body.end = HttpResponseEnd::Reset;
    HttpScriptedResponse no_content;
    no_content.status = 204;
    const Case cases[] = {
        {"204 without a body", no_content, false, ""},
        {"200 with a body", HttpScriptedResponse::Body(200, "station list"), true, "station list"},
        {"200 with an empty body", HttpScriptedResponse::Body(200, ""), false, ""},
        {"404 with a body", HttpScriptedResponse::Body(404, "not here"), false, ""},
        {"200, then a reset after part of the body", reset_mid_body, false, "half of it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.RespondAlways(c.script);
        // The old content must be replaced even when the call fails: by nothing for the 404, whose
        // body is not handed out, and by the part received before the reset in the last case.
        std::vector<uint8_t> body = {'x'};
        EXPECT_EQ(player_core::HttpGetBytes(server_.Url("/list.txt?v=1"), &body), c.ok);
        EXPECT_EQ(Text(body), c.body);
        const HttpRecordedRequest request = server_.Requests().back();
        EXPECT_EQ(request.target, "/list.txt?v=1");
        EXPECT_EQ(request.Header("User-Agent"), "DEVUrorov/9.7");
    }
    EXPECT_FALSE(player_core::HttpGetBytes(server_.Url("/"), nullptr));
}

// Concurrent requests, a quarter of them cancelled mid-way, catch reference
// count and lifetime races; the fixture checks that every state is released.
TEST_F(HttpTest, ConcurrentRequestsWithCancellationStayConsistent) {
    const std::string body = Pattern(100000);
    server_.SetHandler([&](const HttpRecordedRequest& request) {
        HttpScriptedResponse script;
        script.body = {{body.substr(0, 40000), 0}, {body.substr(40000), 5}};
        if (request.target == "/stall") {
            // Announces 100001 bytes but delivers 100000, so a request for "/stall" cannot
            // complete and has to be ended by its cancel predicate.
            script.content_length = body.size() + 1;
            script.end = HttpResponseEnd::Stall;
        }
        return script;
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // In 20 consecutive rounds the sum is divisible by 4 five times, so 40 of the 160
                // requests are cancelled. Adding t makes the threads cancel in different rounds,
                // which mixes both kinds of request at the same moment.
                const bool cancel = (t + i) % 4 == 0;
                const std::string url = server_.Url(cancel ? "/stall" : "/data");
                // Builds the record by hand instead of calling Options(), which would add to the
                // fixture's urls_ from eight threads without a lock. The local url outlives the
                // call that borrows it.
                HttpRequestOptions options;
                options.url = url;
                options.method = "GET";
                options.query_in_path = true;
                int polls = 0;
                // Cancels on the 3rd to the 7th poll depending on i, so the cancellation hits
                // different phases of the request. It may come before the body is in, which is why
                // a cancelled response just has to hold a prefix.
                if (cancel) options.is_cancelled = [&polls, i] { return ++polls > 2 + i % 5; };
                const HttpResponse response = PerformHttpRequest(options);
                const bool whole = response.complete && response.body.size() == body.size();
                const bool ok = Endings(response) == 1 && IsPrefix(response.body, body) &&
                                (cancel ? response.cancelled : whole);
                if (!ok) failures.fetch_add(1);
            }
        });
    }
    // The threads use body, failures and the server by reference, so they must be joined before
    // the total is read and before the test returns.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
