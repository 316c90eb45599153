/*
 * Picks the base URL of a service, production or a loopback override, and decides which URLs may
 * receive secrets. The override is read and replaced under the mutex, and an empty one means
 * production. The setter and the secrets check share the port parser, but only the latter lets a
 * path, query or fragment follow the port.
 */
#include "player/platform/service_address.h"

namespace player::platform {

namespace {

bool IsHttps(std::string_view url) {
    std::string scheme(url.substr(0, 8));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "https://";
}

// The port text after "127.0.0.1:" up to the end or a path, query or
// fragment; false when it is not 1..65535.
bool ValidPort(std::string_view rest, bool whole) {
    size_t digits = 0;
    uint32_t port = 0;
    // Six digits are enough to recognise 65536 and above as too large, and the cap keeps the
    // number from overflowing. A seventh digit is refused below as an unexpected next character.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 6) {
        port = port * 10 + static_cast<uint32_t>(rest[digits] - '0');
        ++digits;
    }
    if (digits == 0 || port == 0 || port > 65535) return false;
    if (digits == rest.size()) return true;
    if (whole) return false;
    const char next = rest[digits];
    return next == '/' || next == '?' || next == '#';
}

}  // namespace

bool IsLoopbackBaseUrl(std::string_view base) {
    for (std::string_view scheme : {std::string_view("http://127.0.0.1:"), std::string_view("https://127.0.0.1:")}) {
        if (base.substr(0, scheme.size()) == scheme) return ValidPort(base.substr(scheme.size()), true);
    }
    return false;
}

std::string ServiceAddress::BaseUrl() const {
    std::lock_guard lock(mutex_);
    return override_.empty() ? production_ : override_;
}

std::string ServiceAddress::Url(std::string_view path) const { return BaseUrl().append(path); }

bool ServiceAddress::SetBaseUrlForTesting(std::string_view base) {
    if (!base.empty() && !IsLoopbackBaseUrl(base)) return false;
    std::lock_guard lock(mutex_);
    override_ = base;
    return true;
}

bool ServiceAddress::OverriddenForTesting() const {
    std::lock_guard lock(mutex_);
    return !override_.empty();
}

bool ServiceAddress::MaySendSecretsTo(std::string_view url) const {
    if (IsHttps(url)) return true;
    constexpr std::string_view kLoopback = "http://127.0.0.1:";
    return OverriddenForTesting() && url.substr(0, kLoopback.size()) == kLoopback &&
           ValidPort(url.substr(kLoopback.size()), false);
}

}  // namespace player::platform
