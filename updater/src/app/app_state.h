#pragma once

// What every activity of the updater shares: the server's addresses, the two
// HTTP clients, the platform operations, the clock and a few flags.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/local_time.h"
#include "updater/src/core/net/update_exchange.h"
#include "updater/src/core/net/url.h"
#include "updater/src/core/self_update/update_server.h"
#include "updater/src/platform/mod/platform.h"

namespace app {

// The update server's host in its bare form; the www form adds "www.".
inline constexpr std::string_view kUpdateServerHost = core::self_update::kUpdateServerBareHost;

struct Endpoints {
    std::string config_url;         // http, www form, configuration
    std::string check_url;          // http, www form, check POST
    std::string page_url;           // https, www form, page base
    std::string followup_page_url;  // https, bare form, never opened
};

Endpoints default_endpoints();

// Test support: "http://127.0.0.1:<port>" stands for the update server in
// every address (and its host counts as the server's, over http too).
void set_server_base_for_testing(std::optional<std::string> base);

// Whether a page URL is on the update server (www or bare form) over https;
// the test base's own scheme and host also count.
bool is_update_server_url(const core::net::HttpUrl& url);

// Waits and "now" of the loop, the countdowns and the browser window.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // Time since an arbitrary fixed point, never going back.
    virtual std::chrono::milliseconds monotonic() = 0;
    virtual core::LocalDateTime local_now() = 0;
};

// The real clock; the time scale multiplies every wait and divides the
// monotonic time.
std::shared_ptr<Clock> system_clock();
// Test support: the test variant's time scale (1 in production).
void set_time_scale_for_testing(double scale);

enum class SelfUpdateOutcome { HelperReady, NoUpdate };

// The self-update transaction as the shell and the loop see it.
struct SelfUpdateOperations {
    // Writes healthy.json when this start is the transaction's new version.
    std::function<core::Status(std::string_view health_token)> confirm_health;
    std::function<core::Result<SelfUpdateOutcome>(bool sleep)> start;
    std::function<void(const core::Error& error)> log_failure;
};

// Checks a downloaded installer, open read-only, before it is started.
using InstallerCheck = std::function<core::Status(void* file, const std::filesystem::path& path)>;

struct AppState {
    Endpoints endpoints;
    core::net::UpdateClients clients;
    std::optional<std::string> health_token;
    bool sleep = false;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<Clock> clock;
    SelfUpdateOperations self_update;
    InstallerCheck check_installer;

    std::atomic<uint64_t> window_generation{0};
    std::atomic<bool> browser_failure_reported{false};
    std::atomic<bool> quit{false};  // release store, acquire load

    // Any thread; held only for a copy in or out.
    std::mutex last_player_mutex;
    std::optional<platform::PlayerSnapshot> last_player;  // guarded by last_player_mutex

    std::optional<platform::PlayerSnapshot> copy_last_player() {
        std::lock_guard lock(last_player_mutex);
        return last_player;
    }
};

// The architecture key of this build.
std::string_view updater_arch();

}  // namespace app
