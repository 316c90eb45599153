/*
 * Checks the text side of the readiness exchange without sockets or windows: measurements and
 * request lines going in, the response, page, timeout and log texts coming out. Parsers are run
 * over tables of accepted and refused input, while built texts are compared in full or searched
 * for exact pieces. The tests share no state, so they can run in any order. A change to a limit, a
 * header or a message wording has to be made here as well.
 */
#include <gtest/gtest.h>

#include "updater/src/platform/browser_windows/browser_window.h"

namespace platform::browser_windows {
namespace {

TEST(Readiness, Measurements) {
    struct Case {
        const char* query;
        bool valid;
    };
    // Several rows sit right at a limit: 2048 times 64 is exactly the allowed 131072, while 2049
    // times 64 is over it, and scale 0.01 passes where 0.009 fails. Others hold forms that strtod
    // would accept by itself, such as inf, 0x10, +800 and a leading space.
    const Case cases[] = {
        {"w=800&h=600&d=1", true},
        {"w=800.5&h=600.25&d=1.5", true},
        {"w=1e3&h=600&d=0.01", true},
        {"w=2048&h=2048&d=64", true},
        {"w=800&h=600&d=0", false},
        {"w=-800&h=600&d=1", false},
        {"w=131073&h=10&d=1", false},
        {"w=2049&h=10&d=64", false},
        {"w=800&h=600&d=100", false},
        {"w=800&h=600&d=0.009", false},
        {"h=600&w=800&d=1", false},
        {"w=800&h=600&d=1&x=1", false},
        {"w=800&h=600", false},
        {"w=inf&h=600&d=1", false},
        {"w=nan&h=600&d=1", false},
        {"w=+800&h=600&d=1", false},
        {"w=800px&h=600&d=1", false},
        {"w=&h=600&d=1", false},
        {"w=0x10&h=600&d=1", false},
        {"w= 800&h=600&d=1", false},
        {"w=.5&h=600&d=1", true},
        {"w=5.&h=600&d=1", true},
        {"w=1e&h=600&d=1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_measurement(c.query).has_value(), c.valid) << c.query;
    // Three different values show that each lands in its own field, and that width and height are
    // returned without being multiplied by the scale.
    std::optional<Viewport> viewport = parse_measurement("w=800.5&h=600&d=1.25");
    ASSERT_TRUE(viewport);
    EXPECT_EQ(viewport->width, 800.5);
    EXPECT_EQ(viewport->height, 600);
    EXPECT_EQ(viewport->scale, 1.25);
}

TEST(Readiness, RequestLines) {
    struct Case {
        const char* head;
        std::optional<std::string> target;
    };
    // Runs of blanks and tabs separate words like a single space. A missing version gives two
    // words and a space in the path gives four, so neither has the required three.
    const Case cases[] = {
        {"GET /a/open HTTP/1.1\r\nHost: x\r\n\r\n", "/a/open"},
        {"GET /a/open HTTP/1.0\r\n\r\n", "/a/open"},
        {"GET  /a/open\tHTTP/1.1\r\n\r\n", "/a/open"},
        {"POST /a/open HTTP/1.1\r\n\r\n", std::nullopt},
        {"GET /a/open HTTP/2\r\n\r\n", std::nullopt},
        {"GET /a/open\r\n\r\n", std::nullopt},
        {"GET /a /open HTTP/1.1\r\n\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(request_target(c.head), c.target) << c.head;
}

TEST(Readiness, ResponseHeadersAndLength) {
    // Compared as a whole, so the order of the headers counts too. "ready" has five bytes, hence
    // the length.
    EXPECT_EQ(readiness_response(true, "ready"),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/html; charset=utf-8\r\n"
              "Cache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; connect-src 'self'; "
              "base-uri 'none'; frame-ancestors 'none'\r\n"
              "Content-Length: 5\r\n"
              "Connection: close\r\n\r\nready");
    EXPECT_TRUE(readiness_response(false, "").starts_with("HTTP/1.1 404 Not Found\r\n"));
    // An empty body still gets its Content-Length of 0 and the blank line that ends the header.
    EXPECT_TRUE(readiness_response(false, "").ends_with("Content-Length: 0\r\nConnection: close\r\n\r\n"));
}

TEST(Readiness, PageCarriesThePrefixAndEveryByteOfTheTarget) {
    std::string page = readiness_page("/0123abcd/measure?", "https://a.example/p?q='x'\\y\"");
    EXPECT_NE(page.find("<title>DEVUrorov Updater</title>"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("\"/0123abcd/measure?\""), std::string::npos);
    // Letters are encoded as well as special characters: 'h' (0x68) becomes %68, the single quote
    // %27, the backslash %5C and the double quote %22. The single quotes around the whole belong
    // to the page's script.
    EXPECT_NE(page.find("'%68%74%74%70%73%3A%2F%2F%61%2E%65%78%61%6D%70%6C%65%2F%70%3F%71%3D%27%78%27%5C%79%22'"),
              std::string::npos);
    EXPECT_NE(page.find("Cannot prepare the browser window. Close it and try again."), std::string::npos);
}

TEST(Readiness, TimeoutAndLogTexts) {
    EXPECT_EQ(timeout_text(false, 0, std::nullopt),
              "Browser preparation timed out (page loaded: false, measurements: 0, last viewport: None).");
    // Whole numbers gain ".0", so 800 prints as 800.0, while 600.5 and 1.25 keep their shortest
    // form.
    EXPECT_EQ(timeout_text(true, 60, Viewport{800, 600.5, 1.25}),
              "Browser preparation timed out (page loaded: true, measurements: 60, last viewport: "
              "Some(Viewport { width: 800.0, height: 600.5, scale: 1.25 })).");
    // The cause follows the outer message after a colon and a space. The text starts with the
    // version, with no time before it.
    core::Error error = core::Error::caused_by("Cannot start the default browser", core::Error("access denied"));
    EXPECT_EQ(log_text({std::nullopt, std::nullopt, 394, 253}, error),
              "v10.0.4.0 requested=394x253: Cannot start the default browser: access denied");
}

TEST(Readiness, SupportedBrowsers) {
    EXPECT_TRUE(is_supported_browser(L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"));
    // The comparison ignores case and the folder, but the file name must match from its first to
    // its last character.
    EXPECT_TRUE(is_supported_browser(L"C:\\Edge\\MSEDGE.EXE"));
    EXPECT_FALSE(is_supported_browser(L"C:\\Mozilla\\firefox.exe"));
    EXPECT_FALSE(is_supported_browser(L"C:\\x\\chrome.exe.bak"));
    EXPECT_FALSE(is_supported_browser(L"C:\\x\\notchrome.exe"));
}

}  // namespace
}  // namespace platform::browser_windows
