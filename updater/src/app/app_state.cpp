/*
 * Supplies the server addresses, the test for the server's own URLs and the real clock. A test
 * base, guarded by a mutex, replaces the server in new endpoints and is also accepted as the
 * server. Both test settings affect later calls only: endpoints and clocks already handed out keep
 * their values.
 */
#include "updater/src/app/app_state.h"

#include <windows.h>

#include <thread>

#include "updater/src/core/self_update/arch.h"

namespace app {

namespace {

std::mutex test_base_mutex;
std::optional<std::string> test_base;  // guarded by test_base_mutex

// Returns a copy, so callers parse and join strings without holding the lock.
std::optional<std::string> current_test_base() {
    std::lock_guard lock(test_base_mutex);
    return test_base;
}

class SystemClock final : public Clock {
public:
    // Zero, negative and NaN scales all fail the comparison and become 1, which keeps the division
    // in monotonic valid.
    explicit SystemClock(double scale) : scale_(scale > 0 ? scale : 1.0) {}
    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(duration.count() * scale_));
    }
    std::chrono::milliseconds monotonic() override {
        auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
        // Dividing here matches the multiplied waits: at scale 0.01 a wait of 1000 ms sleeps 10
        // ms, and those 10 ms count as 1000.
        return std::chrono::milliseconds(
            static_cast<int64_t>(std::chrono::duration<double, std::milli>(elapsed).count() / scale_));
    }
    core::LocalDateTime local_now() override { return core::local_date_time_now(); }

private:
    double scale_;
};

}  // namespace

Endpoints default_endpoints() {
    if (std::optional<std::string> base = current_test_base()) {
        return {*base + "/DEVUrorovLinks/links.php", *base + "/RUZUpdate/check.php", *base + "/RUZUpdate/show.php",
                *base + "/RUZUpdate/show.php"};
    }
    std::string www = "www.";
    www.append(kUpdateServerHost);
    const std::string bare(kUpdateServerHost);
    return {"http://" + www + "/DEVUrorovLinks/links.php", "http://" + www + "/RUZUpdate/check.php",
            "https://" + www + "/RUZUpdate/show.php", "https://" + bare + "/RUZUpdate/show.php"};
}

void set_server_base_for_testing(std::optional<std::string> base) {
    std::lock_guard lock(test_base_mutex);
    test_base = std::move(base);
}

bool is_update_server_url(const core::net::HttpUrl& url) {
    if (std::optional<std::string> base = current_test_base()) {
        // A base that does not parse, or does not match, falls through to the ordinary rule below.
        core::Result<core::net::HttpUrl> parsed = core::net::parse_http_url(*base);
        if (parsed && parsed->scheme == url.scheme && parsed->host == url.host && parsed->port == url.port) {
            return true;
        }
    }
    return url.scheme == "https" &&
           (url.host == kUpdateServerHost || (url.host.starts_with("www.") && url.host.substr(4) == kUpdateServerHost));
}

std::atomic<double> time_scale{1.0};

std::shared_ptr<Clock> system_clock() { return std::make_shared<SystemClock>(time_scale.load()); }

void set_time_scale_for_testing(double scale) { time_scale = scale; }

std::string_view updater_arch() { return core::self_update::kArchitectureKey; }

}  // namespace app
