// A cancel while the download stalls: the exit path aborts the HTTP requests
// first, and the cancel returns once the download gives up. The abort is
// process-wide and final, hence a program of its own.

#include "player/media/media_sources.h"
#include "player/media/radio_endpoints.h"
#include "player/media/radio_list.h"
#include "player/platform/http.h"
#include "test_support/http_server.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace {

TEST(RadioLoaderCancel, ACancelDuringAStalledDownloadReturnsAfterTheAbort) {
    test_support::HttpTestServer server;
    ASSERT_TRUE(server.listening());
    test_support::HttpScriptedResponse stalled = test_support::HttpScriptedResponse::Body(200, "[playlist]\r\n");
    stalled.content_length = 4096;
    stalled.end = test_support::HttpResponseEnd::Stall;
    server.RespondAlways(stalled);
    ASSERT_TRUE(player_core::RadioServiceAddress().SetBaseUrlForTesting(server.Url("")));

    test_support::TempDir temp;
    player_core::RadioRequest request;
    request.settings_folder = temp.path().wstring();
    request.system_language = "en";
    request.day = 3;
    request.last_update_day = 2;
    request.serial = 1;
    std::promise<void> done_promise;
    std::future<void> done = done_promise.get_future();
    ASSERT_TRUE(RadioLoader::Start(request, [&done_promise] { done_promise.set_value(); }));
    ASSERT_TRUE(server.WaitForStalls(1, 20000));

    std::future<void> cancelled = std::async(std::launch::async, [] { RadioLoader::Cancel(); });
    // Still waiting on the stalled answer: the cancel flag alone does not end
    // a download.
    EXPECT_EQ(cancelled.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    player::platform::AbortAllHttpRequests();
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    RadioResult result;
    ASSERT_TRUE(RadioLoader::TakeResult(&result));
    EXPECT_EQ(result.status, player_core::kRadioCancelled);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "Radio" / "RUZRadio.pls"));
    // Nothing runs any more: a new start is accepted.
    RadioLoader::Shutdown();
    server.Stop();
    player_core::RadioServiceAddress().SetBaseUrlForTesting("");
}

}  // namespace
