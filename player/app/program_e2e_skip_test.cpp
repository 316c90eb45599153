// Remote codes 4 and 5 (skip forward and back) in the real player (the test
// variant) on the 12 s sample: a skip moves the time by the skip step and
// is held inside the clip, and a skip past the end ends the clip.

#include "player/app/program_e2e.h"

#include "player/app/program_e2e_input.h"
#include "player/app/window_messages.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;

namespace {

using ProgramSkip = PlayerProgramTest;

using e2e::Remote;

// Each skip waits for the seek to take effect before the next one: the
// stand-in tells the player of a seek from its event thread, so a skip sent
// at once may still see the time before the last one. The time is read while
// playing: libVLC 3's time after a seek of a paused player is not the seek's.
TEST_F(ProgramSkip, SkipsMoveByTheStepAndStopAtTheClipsEdges) {
    Seed("[General]\r\nRemoteOn=1\r\nrepeat1=0\r\nrepeat2=0\r\n");
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    auto time_ms = [&] { return controller.Report(window).value("time_ms", -1LL); };
    ASSERT_TRUE(WaitFor([&] { return time_ms() > 300; }, 20000)) << "never played";
    constexpr long long kLength = 12000;

    struct Step {
        WPARAM code;
        long long delta;
        const char* osd_prefix;
    };
    const Step steps[] = {
        {4, 5000, "Forward 5 s ("}, {5, -5000, "Back 5 s ("}, {5, -5000, "Back 5 s (0%)"},
        {4, 5000, "Forward 5 s ("}, {4, 5000, "Forward 5 s ("},
    };
    for (const Step& step : steps) {
        const long long before = time_ms();
        ASSERT_LT(before, kLength - 5000) << "too late for the step";
        Remote(window, step.code);
        const long long target = std::max(before + step.delta, 0LL);
        // Playing on for the wait reaches no more than before + 3 s.
        long long now = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                now = time_ms();
                return now >= target - 100 && now <= target + 1500 && (step.delta < 0 ? now < before : now > before + 3000);
            },
            3000))
            << "code " << step.code << " from " << before << " to " << target << ", at " << now;
        const std::string osd = controller.Report(window).value("osd_text", std::string());
        EXPECT_EQ(osd.rfind(step.osd_prefix, 0), 0u) << osd;
        const int percent = std::atoi(osd.c_str() + osd.find('(') + 1);
        EXPECT_NEAR(percent, 100 * target / kLength, 3) << osd;
    }

    // A skip past the end ends the clip: the end-of-media flow rests it paused at 0.
    const uint32_t generation = controller.Report(window).value("media_generation", 0u);
    Remote(window, 4);
    EXPECT_EQ(controller.Report(window).value("osd_text", std::string()), "Forward 5 s (100%)");
    EXPECT_TRUE(WaitFor(
        [&] {
            const nlohmann::json report = controller.Report(window);
            return report.value("media_generation", 0u) > generation && report.value("paused", false) &&
                   report.value("time_ms", -1LL) == 0;
        },
        10000))
        << controller.Report(window).dump();

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
}

}  // namespace
