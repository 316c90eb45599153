/*
 * Follows one address from production to a loopback override and back, checking at each stage
 * which URLs it builds and where secrets may go.
 */
#include "player/platform/service_address.h"

#include <gtest/gtest.h>

namespace {

using player::platform::ServiceAddress;

TEST(ServiceAddress, TestsSetOnlyLoopbackAndSecretsNeedHttpsOrThatLoopback) {
    ServiceAddress address("https://api.example.org");
    EXPECT_EQ(address.Url("/xml-rpc"), "https://api.example.org/xml-rpc");
    EXPECT_FALSE(address.OverriddenForTesting());
    EXPECT_TRUE(address.MaySendSecretsTo(address.Url("/xml-rpc")));
    // The same URL is accepted further down, once the override is set.
    EXPECT_FALSE(address.MaySendSecretsTo("http://127.0.0.1:8080/xml-rpc"));

    // In turn: a host name, no port, ports just outside the range at both ends, a trailing path
    // and an address other than 127.0.0.1.
    for (const char* refused : {"http://localhost:80", "http://127.0.0.1", "http://127.0.0.1:0",
                                "http://127.0.0.1:65536", "http://127.0.0.1:80/x", "http://10.0.0.1:80"}) {
        EXPECT_FALSE(address.SetBaseUrlForTesting(refused)) << refused;
    }
    ASSERT_TRUE(address.SetBaseUrlForTesting("http://127.0.0.1:8080"));
    EXPECT_TRUE(address.OverriddenForTesting());
    EXPECT_EQ(address.Url("/xml-rpc"), "http://127.0.0.1:8080/xml-rpc");
    EXPECT_TRUE(address.MaySendSecretsTo("http://127.0.0.1:8080/xml-rpc"));
    EXPECT_FALSE(address.MaySendSecretsTo("http://localhost:8080/xml-rpc"));
    EXPECT_FALSE(address.MaySendSecretsTo("http://127.0.0.1.evil:8080/"));

    // Being the service's own production address is not enough for plain http.
    ServiceAddress plain("http://napi.example.org");
    EXPECT_FALSE(plain.MaySendSecretsTo(plain.Url("/api")));

    ASSERT_TRUE(address.SetBaseUrlForTesting(""));
    EXPECT_EQ(address.BaseUrl(), "https://api.example.org");
}

}  // namespace
