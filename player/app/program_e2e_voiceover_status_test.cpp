// The voice-over tab's online check in the real player: the links page is
// asked as soon as the settings window shows, then about every 2 s, and no
// more once the window is hidden.

#include "player/app/program_e2e.h"
#include "test_support/http_server.h"

#include <windows.h>

#include <chrono>
#include <thread>

using namespace player_client;

namespace {

using ProgramVoiceoverStatus = PlayerProgramTest;

// The handle of each window is awaited before it is used, and a failed ASSERT ends the test at
// once, so later steps can rely on the earlier ones.
TEST_F(ProgramVoiceoverStatus, TheTabPollsTheLinksPageOnlyWhileShown) {
    test_support::HttpTestServer server;
    ASSERT_TRUE(server.listening());
    server.RespondAlways(test_support::HttpScriptedResponse::Body(200, "OK"));
    const std::string base = server.Url("");
    Player player(VariantPlayer(), SampleClip(),
                  {{L"DEVUROROV_E2E_VOICEOVER_STATUS_BASE", std::wstring(base.begin(), base.end())}});
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    ASSERT_TRUE(RunMenuCommand(window, "MNarrator"));
    HWND settings = player.WaitForWindow(L"DEVUrorovSettingsWindow", nullptr, 10000);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() >= 1; }, 5000)) << "no poll when the tab showed";
    // Timing starts once the first request has been seen. Going from one request to three takes
    // two more polls, about 4 s at one per 2 s, so the 3 s floor leaves room for jitter.
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() >= 3; }, 8000)) << "no polls every 2 s";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    EXPECT_GT(seconds, 3.0) << "polled faster than every 2 s";
    EXPECT_EQ(server.Requests().front().target, "/DEVUrorovLinks/links.php");

    PostMessageW(settings, WM_CLOSE, 0, 0);
    // The default is true, so a report without the key counts as still open and the wait goes on.
    ASSERT_TRUE(WaitFor([&] { return !controller.Report(window).value("settings_window", true); }, 5000));
    // Counted only after the window is reported gone. Polls that went on would add at least two in
    // 4.5 s, one more than the check below tolerates.
    const size_t after_hide = server.RequestCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_LE(server.RequestCount(), after_hide + 1) << "polled while hidden";  // one may have been in flight
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(20000));
    EXPECT_EQ(player.ExitCode(), 0u);
}

}  // namespace
