#pragma once

// The base URL of one online service: a build-time production constant,
// which unit tests replace with a loopback address through a test-only
// setter. Production code never reads overrides from anywhere else.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace player::platform {

class ServiceAddress {
public:
    explicit ServiceAddress(std::string_view production_base) : production_(production_base) {}
    ServiceAddress(const ServiceAddress&) = delete;
    ServiceAddress& operator=(const ServiceAddress&) = delete;

    // Scheme, host and port without a trailing slash. Any thread.
    std::string BaseUrl() const;
    // BaseUrl() followed by path ("/xml-rpc").
    std::string Url(std::string_view path) const;

    // Test-only: "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>";
    // anything else is refused (false). Empty restores the production base.
    bool SetBaseUrlForTesting(std::string_view base);
    bool OverriddenForTesting() const;

    // Whether passwords, tokens and keys may go to url: https, or http to
    // 127.0.0.1 while a test has set the base through the seam.
    bool MaySendSecretsTo(std::string_view url) const;

private:
    const std::string production_;
    mutable std::mutex mutex_;  // guards override_; leaf lock, any thread
    std::string override_;
};

// "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>" with a port of
// 1..65535 and nothing after it.
bool IsLoopbackBaseUrl(std::string_view base);

}  // namespace player::platform
