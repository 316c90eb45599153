// Update check figures: one check round trip against the loopback server
// (configuration, check, parsed answer), and the signature and signer check
// of a 64 MiB installer. Run by scripts/bench.sh.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "test_support/http_server.h"
#include "test_support/updater/build_paths.h"
#include "updater/src/core/net/update_exchange.h"
#include "updater/src/core/protocol/protocol.h"
#include "updater/src/platform/windows/installer_trust.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The vector is taken by value, so sorting leaves the caller's order alone. It must not be empty,
// as the middle element is read unchecked. An even count gives the upper of the two middle values:
// 20 rounds read index 10, the eleventh smallest, and 3 checks read index 1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int wmain() {
    test_support::HttpTestServer server([](const test_support::HttpRecordedRequest& request) {
        // Only the method picks the answer, not the path: a GET receives the configuration text,
        // anything else the check reply.
        if (request.method == "GET") return test_support::HttpScriptedResponse::Body(200, "OK\nWaitHour=6\n");
        return test_support::HttpScriptedResponse::Body(200, "NEWGET:G=http://127.0.0.1/a.exe|:S=1:C=5:NEWEND");
    });
    // Built once before the loop, so the cost of creating the clients stays out of every round.
    core::Result<core::net::UpdateClients> clients = core::net::build_clients();
    if (!clients) return 1;
    std::vector<double> rounds;
    for (int i = 0; i < 20; ++i) {
        auto start = Clock::now();
        core::Result<uint32_t> hours = core::net::fetch_config(*clients->config_client, server.Url("/DEVUrorovLinks/links.php"));
        core::Result<std::string> reply = core::net::post_check(*clients->check_client, server.Url("/RUZUpdate/check.php"), "ver=1");
        // Parsing comes before the clock is read, so it counts towards the round. One failed step
        // ends the run without a figure.
        if (!hours || !reply || !core::protocol::parse_check_response(*reply)) return 1;
        rounds.push_back(ms_since(start));
    }
    std::printf("check round trip: %.1f ms median (target 100 ms)\n", median(rounds));

    const std::filesystem::path large = test_support::build_output(UPDATER_SIGNED_INSTALLERS) / L"large_signed.exe";
    std::vector<double> checks;
    for (int i = 0; i < 3; ++i) {
        // Opening stays outside the timed part. Sharing only reads keeps other processes from
        // writing to or deleting the installer while it is checked.
        HANDLE file = CreateFileW(large.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        auto start = Clock::now();
        core::Status verdict = platform::windows::verify_installer_signature(file, large, DEVUROROV_TEST_SIGNER);
        checks.push_back(ms_since(start));
        // Closed before the verdict is looked at, so the failure return below does not leak the
        // handle.
        CloseHandle(file);
        if (!verdict) {
            std::printf("the large installer does not verify: %s\n", verdict.error().text().c_str());
            return 1;
        }
    }
    std::printf("64 MiB installer signature and signer check: %.0f ms median (target 1000 ms)\n", median(checks));
    return 0;
}
