/*
 * Feeds parse_http_url() tables of inputs and compares the whole href or the whole error text, so
 * a change in normalisation or in wording shows up at once. A further test looks at the separate
 * parts, including those that are absent.
 */
#include "updater/src/core/net/url.h"

#include <gtest/gtest.h>

namespace core::net {
namespace {

struct Accepted {
    const char* input;
    const char* href;
};

TEST(ParseHttpUrl, NormalisesAcceptedUrls) {
    const Accepted cases[] = {
        {"https://example.org", "https://example.org/"},
        {"HTTPS://Example.ORG/A/b", "https://example.org/A/b"},
        {"  http://example.org/x  ", "http://example.org/x"},
        {"http://example.org:80/", "http://example.org/"},
        {"https://example.org:443/a", "https://example.org/a"},
        {"https://example.org:8443/a", "https://example.org:8443/a"},
        {"http://example.org:/a", "http://example.org/a"},
        {"http://127.0.0.1:5000/p?q=1", "http://127.0.0.1:5000/p?q=1"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://[FE80::1]/", "http://[fe80::1]/"},
        {"http://example.org/a/./b/../c", "http://example.org/a/c"},
        {"http://example.org/a/b/..", "http://example.org/a/"},
        {"http://example.org/a/%2e%2E/b", "http://example.org/b"},
        {"http://example.org/../../x", "http://example.org/x"},
        {"http:\\\\example.org\\a\\b", "http://example.org/a/b"},
        {"https://host\\@evil/", "https://host/@evil/"},
        {"http:example.org/a", "http://example.org/a"},
        {"http:///a", "http://a/"},
        {"http://example.org/a b", "http://example.org/a%20b"},
        {"http://example.org/%41%zz", "http://example.org/%41%zz"},
        {"http://example.org/\xC5\x82", "http://example.org/%C5%82"},
        {"http://example.org/?a b'\"", "http://example.org/?a%20b%27%22"},
        {"http://example.org/p?", "http://example.org/p?"},
        {"http://example.org/p#frag ment", "http://example.org/p#frag%20ment"},
        {"http://example.org/p?x#y?z", "http://example.org/p?x#y?z"},
        {"http://example.org/{a}`", "http://example.org/%7Ba%7D%60"},
    };
    for (const Accepted& c : cases) {
        Result<HttpUrl> url = parse_http_url(c.input);
        // error() is reached only when the assertion fails, so an accepted URL is not asked for
        // its error.
        ASSERT_TRUE(url.ok()) << c.input << ": " << url.error().text();
        EXPECT_EQ(url->href, c.href) << c.input;
    }
}

TEST(ParseHttpUrl, ReportsTheParts) {
    Result<HttpUrl> url = parse_http_url("https://Updates.Example.org:8443/a/b?x=1#top");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "updates.example.org");
    // The port is stored since 8443 is not the https default; in the plain URL below it is absent
    // and effective_port() falls back to 80.
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->effective_port(), 8443);
    EXPECT_EQ(url->path, "/a/b");
    // An optional equals a plain value only when it holds one, so presence is checked too.
    EXPECT_EQ(url->query, "x=1");
    EXPECT_EQ(url->fragment, "top");
    // The fragment is left out, as it is not sent in a request.
    EXPECT_EQ(url->path_and_query(), "/a/b?x=1");

    Result<HttpUrl> plain = parse_http_url("http://example.org");
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->port.has_value());
    EXPECT_EQ(plain->effective_port(), 80);
    EXPECT_FALSE(plain->query.has_value());
    EXPECT_FALSE(plain->fragment.has_value());
}

struct Refused {
    const char* input;
    const char* text;
};

TEST(ParseHttpUrl, RefusesWithTheReason) {
    const Refused cases[] = {
        {"http://example.org/\ta", "The URL contains control characters."},
        {"http://example.org/\na", "The URL contains control characters."},
        {"http://example.org/\x7F", "The URL contains control characters."},
        {"http://example.org/\xC2\x85", "The URL contains control characters."},
        {"file:///C:/x.exe", "Only absolute HTTP and HTTPS URLs are supported."},
        {"ms-settings:", "Only absolute HTTP and HTTPS URLs are supported."},
        {"javascript:alert(1)", "Only absolute HTTP and HTTPS URLs are supported."},
        {"ftp://example.org/", "Only absolute HTTP and HTTPS URLs are supported."},
        {"https://user@example.org/", "Credentials in the URL are not supported."},
        {"https://user:pw@example.org/", "Credentials in the URL are not supported."},
        {"https://:pw@example.org/", "Credentials in the URL are not supported."},
        {"example.org/a", "Invalid URL: missing scheme"},
        {"/relative", "Invalid URL: missing scheme"},
        {"", "Invalid URL: missing scheme"},
        {"http://", "Invalid URL: the host is empty"},
        {"http://?x", "Invalid URL: the host is empty"},
        {"http://:80/", "Invalid URL: the host is empty"},
        {"http://example.org:65536/", "Invalid URL: the port is out of range"},
        {"http://example.org:8x/", "Invalid URL: invalid port"},
        {"http://exa mple.org/", "Invalid URL: forbidden character in the host"},
        {"http://exa%41mple.org/", "Invalid URL: forbidden character in the host"},
        {"http://b\xC3\xBC" "cher.example/", "Invalid URL: non-ASCII host names are not supported"},
        {"http://127.1/", "Invalid URL: unsupported numeric host"},
        {"http://0x7f.0.0.1/", "Invalid URL: unsupported numeric host"},
        {"http://010.0.0.1/", "Invalid URL: unsupported numeric host"},
        {"http://256.0.0.1/", "Invalid URL: unsupported numeric host"},
        {"http://2130706433/", "Invalid URL: unsupported numeric host"},
        {"http://[::1/", "Invalid URL: invalid IPv6 address"},
        {"http://[x::1]/", "Invalid URL: invalid IPv6 address"},
        {"http://example.org/\xFF", "Invalid URL: the text is not UTF-8"},
    };
    for (const Refused& c : cases) {
        Result<HttpUrl> url = parse_http_url(c.input);
        // href is read only on failure, to show what a wrongly accepted input became.
        ASSERT_FALSE(url.ok()) << c.input << " gave " << url->href;
        EXPECT_EQ(url.error().text(), c.text) << c.input;
    }
}

}  // namespace
}  // namespace core::net
