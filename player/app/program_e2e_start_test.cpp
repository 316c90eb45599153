// A second start of the real player: it hands its file to the running one
// and exits, without a file it only raises the first, and with OneWindow
// set it runs as a player of its own. Also the auto-resume at start.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;

namespace {

using ProgramStart = PlayerProgramTest;

// The result is compared for equality with the path in the state report, so the path is normalised
// first. That step works on the text alone and needs no file on disk. u8string() yields char8_t
// units, and the copy turns them into the plain chars a JSON string holds.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

TEST_F(ProgramStart, ASecondStartHandsItsFileOverAndOneWindowGivesTwoPlayers) {
    Seed("[General]\r\nAutoResume=0\r\n");
    test_support::TempDir temp;
    const fs::path first_media = temp.path() / L"first.mp4";
    const fs::path second_media = temp.path() / L"second.mp4";
    // The two clips differ in shape, so the client size also tells which one is laid out: this one
    // gives 528 x 396 (4:3), the sample 704 x 396 (16:9).
    fs::copy_file(StandinMedia() / L"clip.mp4", first_media);
    fs::copy_file(SampleClip(), second_media);

    Player first(VariantPlayer(), first_media);
    ASSERT_TRUE(first.started());
    HWND window = first.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    EXPECT_EQ(controller.Report(window).value("path", std::string()), Utf8(first_media));
    EXPECT_EQ(WaitForClient(window, 528, 396).cx, 528);

    {
        Player second(VariantPlayer(), second_media);
        ASSERT_TRUE(second.started());
        // The second process has to end by itself, since nothing here closes it. Its exit code 0
        // marks the hand-over as a normal end, not a failed start.
        ASSERT_TRUE(second.Exited(30000)) << "the second start stays";
        EXPECT_EQ(second.ExitCode(), 0u);
    }
    // The end of the second process does not prove that the first has opened the file yet, so the
    // report is polled. Path and playing are taken from the same report, so a new path that is not
    // yet playing does not pass.
    EXPECT_TRUE(WaitFor([&] {
        const nlohmann::json report = controller.Report(window);
        return report.value("path", std::string()) == Utf8(second_media) && report.value("playing", false);
    }, 10000)) << "the first does not play the handed file: " << controller.Report(window).dump();
    EXPECT_EQ(WaitForClient(window, 704, 396).cx, 704) << "the window does not fit the 16:9 file";

    {
        Player raise(VariantPlayer(), fs::path());
        ASSERT_TRUE(raise.started());
        ASSERT_TRUE(raise.Exited(30000)) << "the start without a file stays";
        EXPECT_EQ(raise.ExitCode(), 0u);
    }
    // Raising must leave the media alone: the path is still the one handed over before.
    EXPECT_EQ(controller.Report(window).value("path", std::string()), Utf8(second_media));
    EXPECT_TRUE(IsWindowVisible(window));

    // OneWindow=1: the next start is a player of its own.
    std::ofstream(folder_ / L"SettingsX.ini", std::ios::binary) << "[General]\r\nOneWindow=1\r\nAutoResume=0\r\n";
    {
        // The temporary stream above closes at the end of its statement, so the new settings are
        // complete on disk before this process starts. They replace the whole file while the first
        // player is still running.
        Player own(VariantPlayer(), first_media);
        ASSERT_TRUE(own.started());
        HWND own_window = own.WaitForMainWindow();
        ASSERT_NE(own_window, nullptr) << "no second player";
        EXPECT_NE(own_window, window);
        EXPECT_EQ(controller.Report(window).value("path", std::string()), Utf8(second_media));
        PostMessageW(own_window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(own.Exited(10000));
        EXPECT_EQ(own.ExitCode(), 0u);
    }

    // The close media key ends the first with 0.
    const ULONGLONG close = GetTickCount64();
    DWORD_PTR result = 0;
    // The command travels in the high word of lParam together with the bits that name a key as its
    // source. The message is sent with a 5 s limit, so a hung player cannot block the test; the
    // exit below is the real check.
    SendMessageTimeoutW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                        MAKELPARAM(0, APPCOMMAND_CLOSE | FAPPCOMMAND_KEY), SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_TRUE(first.Exited(10000));
    // The clock started before the send, so time spent inside the message handler counts towards
    // the 3 s.
    EXPECT_LT(GetTickCount64() - close, 3000u);
    EXPECT_EQ(first.ExitCode(), 0u);
}

// Without a file and without auto-resume the player is closed ("state:close").
// With auto-resume, the end of the session stores the position while the
// player plays on; a start without an argument, or with an empty one,
// reopens the stored file at its stored position.
TEST_F(ProgramStart, AutoResumeReopensTheStoredFileAtItsPosition) {
    {
        Seed("[General]\r\nAutoResume=0\r\n");
        Player player(VariantPlayer(), fs::path());
        ASSERT_TRUE(player.started());
        HWND window = player.WaitForMainWindow();
        ASSERT_NE(window, nullptr);
        Controller controller;
        ASSERT_TRUE(controller.Query(window, "state"));
        EXPECT_GE(controller.WaitForText(0, [](const std::string& t) { return t == "state:close"; }, 2000), 0);
        // The fallback "?" differs from the expected empty path, so a report without a path fails
        // here instead of passing.
        EXPECT_EQ(controller.Report(window).value("path", std::string("?")), "");
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(player.Exited(10000));
        EXPECT_EQ(player.ExitCode(), 0u);
    }
    test_support::TempDir temp;
    const fs::path media = temp.path() / L"resume.mp4";
    fs::copy_file(SampleClip(), media);
    {
        Seed("[General]\r\nAutoResume=1\r\n");
        Player player(VariantPlayer(), media);
        ASSERT_TRUE(player.started());
        HWND window = player.WaitForMainWindow();
        ASSERT_NE(window, nullptr);
        Controller controller;
        // The stored position must lie well into the clip: past 4000 ms here, against the 3000 ms
        // asked of the resumed player below.
        ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("time_ms", int64_t(0)) > 4000; }, 20000));
        DWORD_PTR result = 0;
        // A sent message returns after the handler has run, so the resume file can be read
        // straight away without polling.
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &result);
        const std::string stored = ReadAll(folder_ / L"Autoresume.ini");
        EXPECT_NE(stored.find("resume.mp4"), std::string::npos) << "the end of the session stored no position: " << stored;
        EXPECT_TRUE(IsWindow(window));
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(player.Exited(10000));
        EXPECT_EQ(player.ExitCode(), 0u);
    }
    // Read again after the exit, because the entry has to outlast the close as well as the end of
    // the session.
    const std::string resume = ReadAll(folder_ / L"Autoresume.ini");
    ASSERT_NE(resume.find("resume.mp4"), std::string::npos) << resume;

    // The last argument puts a bare pair of quotes on the command line, which is an empty
    // argument. Nothing is seeded before this start, so it works from the settings and the resume
    // file the previous player left.
    Player player(VariantPlayer(), fs::path(), {}, L"\"\"");
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    EXPECT_TRUE(WaitFor([&] {
        const nlohmann::json report = controller.Report(window);
        return report.value("path", std::string()) == Utf8(media) && report.value("time_ms", int64_t(0)) >= 3000;
    }, 20000)) << "not resumed: " << controller.Report(window).dump() << "\n" << resume;
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_EQ(player.ExitCode(), 0u);
}

}  // namespace
