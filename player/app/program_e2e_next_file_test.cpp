// The next-file search in the real player (the test variant) over a folder
// of two copies of the stand-in's 5 s clip: the end of the first opens the
// second with its notice, and the next-file and previous-file commands
// (keys, media keys and remote codes) move between them.

#include "player/app/program_e2e.h"

#include "player/app/program_e2e_input.h"
#include "player/app/window_messages.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace player_client;

namespace {

using ProgramNextFile = PlayerProgramTest;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

void AppCommand(HWND window, int command) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                        MAKELPARAM(0, command | FAPPCOMMAND_KEY), SMTO_ABORTIFHUNG, 5000, &result);
}

using e2e::Remote;

// Waits until the player plays `media`, with `notice` as its OSD text when given.
bool WaitForPlaying(Controller& controller, HWND window, const fs::path& media, const std::string& notice = {}) {
    return WaitFor(
        [&] {
            const nlohmann::json report = controller.Report(window);
            return report.value("path", std::string()) == Utf8(media) && report.value("playing", false) &&
                   (notice.empty() || report.value("osd_text", std::string()) == notice);
        },
        15000);
}

TEST_F(ProgramNextFile, TheEndOfANumberedClipOpensTheNextAndTheCommandsMoveBetweenThem) {
    Seed("[General]\r\nRemoteOn=1\r\nrepeat1=0\r\nrepeat2=0\r\n");
    test_support::TempDir temp;
    const fs::path first = temp.path() / L"clip1.mp4";
    const fs::path second = temp.path() / L"clip2.mp4";
    for (const fs::path& copy : {first, second}) fs::copy_file(StandinMedia() / L"clip.mp4", copy);

    Player player(VariantPlayer(), first);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitForPlaying(controller, window, first)) << controller.Report(window).dump();

    // The end of the first clip opens the second, with the numbered part's notice.
    EXPECT_TRUE(WaitForPlaying(controller, window, second, "Starting the next episode 2"))
        << "the end did not open the next clip: " << controller.Report(window).dump();

    // Back and forth by key, media key and remote code; the history leads back.
    struct Step {
        const char* what;
        std::function<void()> run;
        fs::path expected;
    };
    const std::vector<Step> steps = {
        {"B", [&] { PressKey(window, 'B'); }, first},
        {"N", [&] { PressKey(window, 'N'); }, second},
        {"previous track", [&] { AppCommand(window, APPCOMMAND_MEDIA_PREVIOUSTRACK); }, first},
        {"next track", [&] { AppCommand(window, APPCOMMAND_MEDIA_NEXTTRACK); }, second},
        {"remote 3", [&] { Remote(window, 3); }, first},
        {"remote 2", [&] { Remote(window, 2); }, second},
    };
    for (const Step& step : steps) {
        const uint32_t generation = controller.Report(window).value("media_generation", 0u);
        step.run();
        EXPECT_TRUE(WaitFor(
            [&] {
                const nlohmann::json report = controller.Report(window);
                return report.value("media_generation", 0u) > generation &&
                       report.value("path", std::string()) == Utf8(step.expected) && report.value("playing", false);
            },
            10000))
            << step.what << ": " << controller.Report(window).dump();
    }

    // The last clip has no successor: the command leaves it playing.
    const uint32_t generation = controller.Report(window).value("media_generation", 0u);
    PressKey(window, 'N');
    PressKey(window, 'M');  // posted after N: once muted, N has been handled
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("muted", false); }, 5000));
    const nlohmann::json report = controller.Report(window);
    EXPECT_EQ(report.value("path", std::string()), Utf8(second));
    EXPECT_EQ(report.value("media_generation", 0u), generation);
    EXPECT_TRUE(report.value("playing", false));

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_EQ(player.ExitCode(), 0u);
}

// The other two searches: the next SxxEyy episode (by key) and, with
// AutoStartNextFile, the next media file of the folder (at the end).
TEST_F(ProgramNextFile, TheNextEpisodeAndTheNextFileOfTheFolderOpenWithTheirNotices) {
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        const char* settings;
        bool by_key;
        const char* notice;
    };
    const Case cases[] = {
        {L"Show.S01E01.mp4", L"Show.S01E02.mp4", "repeat1=0\r\n", true,
         "Starting the next episode 2 (season: 01)"},
        {L"alpha.mp4", L"beta.mp4", "repeat1=0\r\nAutoStartNextFile=1\r\n", false,
         "Starting the next file of the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.first).string());
        Seed(std::string("[General]\r\nrepeat2=0\r\n") + c.settings);
        test_support::TempDir temp;
        const fs::path first = temp.path() / c.first;
        const fs::path second = temp.path() / c.second;
        for (const fs::path& copy : {first, second}) fs::copy_file(StandinMedia() / L"clip.mp4", copy);
        Player player(VariantPlayer(), first);
        ASSERT_TRUE(player.started());
        HWND window = player.WaitForMainWindow();
        ASSERT_NE(window, nullptr);
        Controller controller;
        ASSERT_TRUE(WaitForPlaying(controller, window, first)) << controller.Report(window).dump();
        if (c.by_key) PressKey(window, 'N');
        EXPECT_TRUE(WaitForPlaying(controller, window, second, c.notice)) << controller.Report(window).dump();
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(player.Exited(10000));
    }
}

}  // namespace
