// The abort flag is process-wide and never cleared, so this program holds
// only the test that sets it.
#include "player/platform/http.h"

#include "test_support/http_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace player::platform;
using test_support::HttpResponseEnd;
using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;

TEST(AbortAllHttpRequests, EndsARunningDownloadAndEveryLaterRequest) {
    HttpTestServer server;
    ASSERT_TRUE(server.listening());
    HttpScriptedResponse slow;
    slow.body = {{"first part", 0}, {"second part", 100}};
    slow.content_length = 1000000;
    slow.end = HttpResponseEnd::Stall;
    server.RespondAlways(slow);

    const std::string url = server.Url("/big.mp3");
    HttpRequestOptions options;
    options.url = url;
    options.method = "GET";
    options.query_in_path = true;
    HttpResponse running;
    LARGE_INTEGER aborted_at{};
    LARGE_INTEGER returned_at{};
    std::thread worker([&] {
        running = PerformHttpRequest(options);
        QueryPerformanceCounter(&returned_at);
    });
    // A plain GET stalled the same way: cancelled after part of its body.
    std::vector<uint8_t> cancelled_bytes;
    bool cancelled_ok = true;
    std::thread get_worker([&] { cancelled_ok = player_core::HttpGetBytes(url, &cancelled_bytes); });
    EXPECT_TRUE(server.WaitForStalls(2, 10000));  // the threads must still be joined
    Sleep(300);  // the client reads what came before the stall
    QueryPerformanceCounter(&aborted_at);
    AbortAllHttpRequests();
    worker.join();
    get_worker.join();
    EXPECT_FALSE(cancelled_ok);
    EXPECT_EQ(std::string(cancelled_bytes.begin(), cancelled_bytes.end()), "first partsecond part");

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double waited_ms = 1000.0 * double(returned_at.QuadPart - aborted_at.QuadPart) / double(frequency.QuadPart);
    std::printf("request returned %.1f ms after the abort\n", waited_ms);
    // Safety net only: without the abort the stall would last until WinHTTP's
    // 30 s receive timeout.
    EXPECT_LT(waited_ms, 5000.0);
    EXPECT_TRUE(running.cancelled);
    EXPECT_EQ(running.failed_stage, HttpStage::None);
    EXPECT_FALSE(running.complete);
    EXPECT_EQ(running.status, 200u);
    EXPECT_EQ(std::string(running.body.begin(), running.body.end()), "first partsecond part");

    // Later requests end at once, without reaching the network.
    server.RespondAlways(HttpScriptedResponse::Body(200, "fresh"));
    const size_t seen = server.RequestCount();
    const HttpResponse later = PerformHttpRequest(options);
    EXPECT_TRUE(later.cancelled);
    EXPECT_TRUE(later.body.empty());
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(player_core::HttpGetBytes(url, &bytes));
    EXPECT_EQ(server.RequestCount(), seen);
}

}  // namespace
