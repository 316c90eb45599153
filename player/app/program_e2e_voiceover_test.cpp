// The voice-over's menu entry in the real player: with nothing owned it
// opens the settings window on the voice-over tab, and the player closes
// with exit code 0.

#include "player/app/program_e2e.h"

#include <windows.h>

using namespace player_client;

namespace {

using ProgramVoiceover = PlayerProgramTest;

TEST_F(ProgramVoiceover, TheNarratorEntryOpensTheVoiceOverTab) {
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    ASSERT_TRUE(RunMenuCommand(window, "MNarrator"));
    EXPECT_TRUE(WaitFor([&] { return controller.Report(window).value("settings_window", false); }, 10000))
        << "the settings window did not open";
    EXPECT_EQ(controller.Report(window).value("settings_tab", std::string()), "TabDadoriZI");
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(20000));
    EXPECT_EQ(player.ExitCode(), 0u);
}

}  // namespace
