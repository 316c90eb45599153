// Remote control from a second process: a controller window on its own
// thread subscribes, queries and posts the remote codes to the real player
// (the test variant), and the variant's state report shows the effects.

#include "player/app/program_e2e.h"

#include "player/app/program_e2e_input.h"
#include "player/app/window_messages.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;

namespace {

using ProgramRemote = PlayerProgramTest;

using e2e::Remote;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

TEST_F(ProgramRemote, ASecondProcessSteersThePlayerAndReadsItsState) {
    Seed("[General]\r\nVolume=150\r\nRemoteOn=1\r\n");
    // A folder name outside the ANSI code page (1252 under en_US.UTF-8).
    test_support::TempDir temp;
    const fs::path folder = temp.path() / L"k\u0142os";
    fs::create_directories(folder);
    const fs::path media = folder / L"sample.mp4";
    fs::copy_file(SampleClip(), media);

    Player player(VariantPlayer(), media);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_NE(controller.window(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    EXPECT_TRUE(PrintStartUpFigures(controller, window)) << "no video picture presented";

    // Subscribing answers the state at once, and pushes follow as the time label moves.
    ASSERT_TRUE(controller.Query(window, "state"));
    int first = controller.WaitForText(0, [](const std::string& t) { return StartsWith(t, "time:"); }, 2000);
    ASSERT_GE(first, 0) << "no state answer";
    const std::string first_time = controller.Texts()[first].text;
    EXPECT_GE(controller.WaitForText(first + 1, [&](const std::string& t) { return StartsWith(t, "time:") && t != first_time; },
                                     4000),
              0)
        << "no time pushed after " << first_time;

    // "file:" in the ANSI code page; "hash:" as computed here.
    size_t from = controller.TextCount();
    ASSERT_TRUE(controller.Query(window, "file"));
    std::wstring expected_path = media.lexically_normal().wstring();
    for (wchar_t& c : expected_path)
        if (c == L'\u0142') c = L'?';
    EXPECT_GE(controller.WaitForText(from, [&](const std::string& t) {
        return t == "file:" + std::string(expected_path.begin(), expected_path.end());
    }, 2000), 0) << "file answer: " << (controller.TextCount() > from ? controller.Texts().back().text : "none");
    const std::string hash = MovieHash(media);
    ASSERT_EQ(hash.size(), 16u);
    from = controller.TextCount();
    ASSERT_TRUE(controller.Query(window, "hash"));
    EXPECT_GE(controller.WaitForText(from, [&](const std::string& t) { return t == "hash:" + hash; }, 2000), 0)
        << "expected hash:" << hash << ", got " << (controller.TextCount() > from ? controller.Texts().back().text : "none");

    // Volume starts at the stored 150 (the most a setting keeps), steps by 8 and is held at 200.
    nlohmann::json report = controller.Report(window);
    EXPECT_EQ(report.value("volume", -1), 150) << report.dump();
    for (int step = 0; step < 7; ++step) Remote(window, 25);
    EXPECT_EQ(controller.Report(window).value("volume", -1), 200);
    Remote(window, 26, WM_PLAYER_REMOTE_COMMAND_ALT);
    EXPECT_EQ(controller.Report(window).value("volume", -1), 192);
    for (int step = 0; step < 9; ++step) Remote(window, 26);
    EXPECT_EQ(controller.Report(window).value("volume", -1), 120);
    Remote(window, 6);
    EXPECT_TRUE(controller.Report(window).value("muted", false));
    Remote(window, 6);
    EXPECT_FALSE(controller.Report(window).value("muted", true));

    // Pause is pushed; unknown codes and malformed queries change nothing and answer nothing.
    from = controller.TextCount();
    Remote(window, 1);
    EXPECT_GE(controller.WaitForText(from, [](const std::string& t) { return t == "state:pause"; }, 2000), 0);
    EXPECT_TRUE(controller.Report(window).value("paused", false));
    const nlohmann::json paused = controller.Report(window);
    from = controller.TextCount();
    for (const WPARAM code : {WPARAM(0), WPARAM(8), WPARAM(99), WPARAM(27279)}) Remote(window, code);
    const std::string self = std::to_string(reinterpret_cast<uintptr_t>(controller.window()));
    for (const std::string& bad : std::vector<std::string>{"GetFromDEVUrorov|abc|state", "GetFromDEVUrorov|0|state", "GetFromDEVUrorov|" + self,
                                   "GetFromDEVUrorov|1|state", "GetFromDEVUrorov|+" + self + "|state",
                                   "GetFromDEVUrorov|99999999999999999999999|state", "getfromdevurorov|" + self + "|state"})
        EXPECT_TRUE(controller.SendRaw(window, bad)) << bad;
    const nlohmann::json after = controller.Report(window);
    for (const char* key : {"paused", "volume", "muted", "full_screen", "client_width", "path", "media_generation"})
        EXPECT_EQ(after[key], paused[key]) << key;
    EXPECT_EQ(controller.TextCount(), from) << "answered: " << controller.Texts().back().text;

    from = controller.TextCount();
    Remote(window, 1);
    EXPECT_GE(controller.WaitForText(from, [](const std::string& t) { return StartsWith(t, "time:"); }, 2000), 0);

    // A controller that stops pumping is dropped after the send's time-out:
    // once it pumps again, nothing more is pushed to it. The next one is answered.
    {
        Controller stalled;
        ASSERT_TRUE(stalled.Query(window, "state"));
        ASSERT_GE(stalled.WaitForText(0, [](const std::string& t) { return StartsWith(t, "time:"); }, 2000), 0);
        stalled.Stall(2500);
        Sleep(3000);  // the stall and the player's failed pushes
        const size_t settled = stalled.TextCount();
        Sleep(2500);  // the time label moves on meanwhile
        EXPECT_EQ(stalled.TextCount(), settled) << "still pushed to after it hung: " << stalled.Texts().back().text;
        const size_t before = controller.TextCount();
        ASSERT_TRUE(controller.Query(window, "time"));
        EXPECT_GT(controller.TextCount(), before) << "no answer after a hung controller";
    }

    // Full screen and back; the window steps larger and smaller.
    Remote(window, 7);
    EXPECT_TRUE(WaitFor([&] { return ClientOf(window).cx == 1280 && ClientOf(window).cy == 1024; }, kStateWaitMs));
    EXPECT_TRUE(controller.Report(window).value("full_screen", false));
    Remote(window, 7);
    EXPECT_TRUE(WaitFor([&] { return ClientOf(window).cx == 704 && ClientOf(window).cy == 396; }, kStateWaitMs));
    Remote(window, 12);
    EXPECT_TRUE(WaitFor([&] { return ClientOf(window).cx == 880 && ClientOf(window).cy == 495; }, kStateWaitMs));
    Remote(window, 13);
    EXPECT_TRUE(WaitFor([&] { return ClientOf(window).cx == 704 && ClientOf(window).cy == 396; }, kStateWaitMs));

    // The information shows as OSD text.
    Remote(window, 10);
    EXPECT_FALSE(controller.Report(window).value("osd_text", std::string()).empty());

    // Stop is pushed. A closed controller is forgotten; a second one is answered.
    from = controller.TextCount();
    Remote(window, 15);
    EXPECT_GE(controller.WaitForText(from, [](const std::string& t) { return t == "state:stop"; }, kStateWaitMs), 0);
    controller.Close();
    Controller second;
    ASSERT_TRUE(second.Query(window, "state"));
    EXPECT_GE(second.WaitForText(0, [](const std::string& t) { return t == "state:stop"; }, 2000), 0);

    // The end of the session saves and the player goes on; the close exits with 0.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_NE(ReadAll(folder_ / L"SettingsX.ini").find("Volume=120"), std::string::npos)
        << ReadAll(folder_ / L"SettingsX.ini");
    EXPECT_TRUE(IsWindow(window));
    const ULONGLONG close = GetTickCount64();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    std::printf("close to exit: %llu ms\n", GetTickCount64() - close);
    EXPECT_EQ(player.ExitCode(), 0u);
    EXPECT_NE(ReadAll(folder_ / L"SettingsX.ini").find("Volume=120"), std::string::npos);
}

}  // namespace
