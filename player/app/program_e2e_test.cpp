// The real program end to end: DEVUrorov.exe (and its test variant) started
// as a child process with the libVLC stand-in, found by its window, driven
// by window messages. The settings folder is machine-wide, so each case
// removes and seeds it under the devurorov_instance lock.
//
// With "--close-benchmark" the program instead starts the player five
// times and prints the time from WM_CLOSE to the end of the process.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;

namespace {

using Program = PlayerProgramTest;

TEST_F(Program, TheVariantPlaysTheSampleInItsWindow) {
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";
    // A frame left by an earlier run must not be taken for this one. The error_code overload keeps
    // remove from throwing when it fails.
    std::error_code ignored;
    fs::remove(frame, ignored);
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 704);
    EXPECT_EQ(client.bottom - client.top, 396);
    Sleep(1500);  // the first pictures
    const std::string picture = DumpFrame(window, frame);
    ASSERT_FALSE(picture.empty()) << "no frame written";
    EXPECT_GT(LitShare(picture), 0.5) << "the video area is black";
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"DUREzoduvA") << "the title stays";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
}

TEST_F(Program, WithoutAFileTheLogoShowsAndTheMenusStandOverTheVideo) {
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";
    {
        Player player(VariantPlayer(), fs::path());
        ASSERT_TRUE(player.started());
        HWND window = player.WaitForWindow(L"WindowClass", nullptr, kWindowWaitMs);
        ASSERT_NE(window, nullptr);
        Sleep(1500);
        const std::string picture = DumpFrame(window, frame);
        ASSERT_FALSE(picture.empty()) << "no frame written";
        // The limit is far below the 0.5 used for a playing clip, because a logo lights only a
        // small part of the area.
        EXPECT_GT(LitShare(picture), 0.02) << "no logo in the middle of an empty player";
        PostMessageW(window, WM_CLOSE, 0, 0);
        // This player has to be gone before the next start, which could otherwise hand its file to
        // it and exit.
        EXPECT_TRUE(player.Exited(10000));
    }
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    Sleep(1500);
    const std::string first = DumpFrame(window, frame);
    ASSERT_FALSE(first.empty()) << "no frame written";
    // The strips are the outer twentieths of the height over the full width: at 396 pixels that is
    // about 20 rows at the top and 20 at the bottom.
    const double top_first = LitShareIn(first, 0.0, 0.0, 1.0, 0.05);
    const double bottom_first = LitShareIn(first, 0.0, 0.95, 1.0, 1.0);
    EXPECT_GT(top_first, 0.1) << "no top menu over the video";
    EXPECT_GT(bottom_first, 0.1) << "no bottom menu over the video";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
}

TEST_F(Program, CloseExitsWithZeroAndKeepsTheResumePosition) {
    // The [Custom] entry checks that the save at close keeps content outside [General] instead of
    // writing the file anew from the player's own settings.
    Seed("[General]\r\nAutoResume=1\r\nVolume=120\r\n[Custom]\r\nKept=yes\r\n");
    Player player(ProductionPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    // The production program gives no state report to poll, so a fixed wait lets the clip get
    // going before the close.
    Sleep(2000);
    const ULONGLONG start = GetTickCount64();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(player.ExitCode(), 0u);
    const std::string settings = ReadAll(folder_ / L"SettingsX.ini");
    EXPECT_NE(settings.find("Kept=yes"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Volume=120"), std::string::npos) << settings;
    // The close has to leave the clip's name in two places: in the settings and, below, in the
    // resume file.
    EXPECT_NE(settings.find("sample.mp4"), std::string::npos) << "AutoResumeFile names the clip:\n" << settings;
    const std::string resume = ReadAll(folder_ / L"Autoresume.ini");
    EXPECT_NE(resume.find("sample.mp4"), std::string::npos) << resume;
}

// Waits for the expected client size, then compares width and height separately so that a failure
// shows which one is off. As a macro it reports the caller's line, and the do/while makes it a
// single statement. w and h are expanded more than once, so pass plain values without side
// effects.
#define EXPECT_CLIENT(window, w, h)                                 \
    do {                                                            \
        const SIZE size_ = WaitForClient(window, w, h);             \
        EXPECT_EQ(size_.cx, w);                                     \
        EXPECT_EQ(size_.cy, h);                                     \
    } while (0)

TEST_F(Program, GeometryKeysAndCommandsShapeTheWindow) {
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    Sleep(2000);
    EXPECT_CLIENT(window, 704, 396);

    // Numpad + and - step at 16:9 and stop at the work area's width.
    PressKey(window, VK_ADD);
    // A step up multiplies by 1.25: 704 x 396 becomes 880 x 495, then 1100 x 618.75, rounded to
    // 619. A third step would need a width of 1375, more than the 1280 of the screen, so the size
    // stays.
    EXPECT_CLIENT(window, 880, 495);
    PressKey(window, VK_ADD);
    EXPECT_CLIENT(window, 1100, 619);
    PressKey(window, VK_ADD);
    // Where no change is expected, the key needs time to act first; otherwise the old size would
    // match at once and prove nothing. The later sleeps before an unchanged size serve the same
    // purpose.
    Sleep(500);
    EXPECT_CLIENT(window, 1100, 619);
    PressKey(window, VK_SUBTRACT);
    EXPECT_CLIENT(window, 880, 495);
    PressKey(window, VK_SUBTRACT);
    EXPECT_CLIENT(window, 704, 396);

    // Forced aspects reshape about the centre; "fill" keeps the size.
    const POINT centre = CentreOf(window);
    PressKey(window, VK_NUMPAD3);
    EXPECT_CLIENT(window, 528, 396);
    EXPECT_NEAR(CentreOf(window).x, centre.x, 1);
    EXPECT_NEAR(CentreOf(window).y, centre.y, 1);
    PressKey(window, VK_NUMPAD9);
    EXPECT_CLIENT(window, 704, 396);
    // The commands must reach the same sizes as the keys: 5008 gives 528 x 396 and 5007 gives 704
    // x 396, while 5009 leaves the size as it is.
    PostMessageW(window, WM_COMMAND, 5008, 0);
    EXPECT_CLIENT(window, 528, 396);
    PostMessageW(window, WM_COMMAND, 5009, 0);
    Sleep(500);
    EXPECT_CLIENT(window, 528, 396);
    PostMessageW(window, WM_COMMAND, 5007, 0);
    EXPECT_CLIENT(window, 704, 396);
    PressKey(window, VK_MULTIPLY);
    PostMessageW(window, WM_COMMAND, 5006, 0);
    Sleep(300);
    EXPECT_CLIENT(window, 704, 396);

    // Sized below the minimum from outside: grown back at the video's aspect.
    SetWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The height comes back to 330, and the width follows from 16:9: 330 * 16 / 9 = 586.67,
    // rounded to 587.
    EXPECT_CLIENT(window, 587, 330);

    // F covers the screen; Escape returns to the same rectangle.
    RECT before{};
    GetWindowRect(window, &before);
    PressKey(window, 'F');
    // Losing the sizing frame is the sign that the switch has happened. The style is read only
    // after this wait, because the key acts in the player's process at its own time.
    WaitFor([&] { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) == 0; }, kStateWaitMs);
    // The system keeps WS_CLIPSIBLINGS on every top-level window.
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS);
    // An exact comparison: apart from the bit masked out above, a leftover caption, border or
    // system menu style fails it.
    EXPECT_EQ(style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    EXPECT_CLIENT(window, 1280, 1024);
    PressKey(window, VK_ESCAPE);
    // The frame has to be back before the rectangle is read, or the full-screen one could be
    // compared with the one saved before.
    WaitFor([&] { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) != 0; }, kStateWaitMs);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);

    // Z minimises.
    PressKey(window, 'Z');
    WaitFor([&] { return IsIconic(window) != FALSE; }, kStateWaitMs);
    EXPECT_TRUE(IsIconic(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
}

TEST_F(Program, TheExitCommandEndsTheProgramWithZero) {
    Player player(ProductionPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    // The production program has none of the variant's seams.
    Controller controller;
    EXPECT_TRUE(controller.Report(window).empty()) << "the production program answers the state report";
    EXPECT_FALSE(RunMenuCommand(window, "MFullScreen")) << "the production program runs menu entries by message";
    // The clock starts before the post, so the 3 s cover the command's handling and the whole
    // shutdown.
    const ULONGLONG start = GetTickCount64();
    PostMessageW(window, WM_COMMAND, 5003, 0);
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(player.ExitCode(), 0u);
}

TEST_F(Program, StartUpFailuresShowTheirBoxAndExitWithOne) {
    // Each case spoils one thing the start depends on and names the exact text its message box
    // must show. "what" only labels failures.
    struct Case {
        const char* what;
        bool file_for_folder;
        std::vector<std::pair<std::wstring, std::wstring>> environment;
        const wchar_t* text;
    } const cases[] = {
        {"a file in place of the settings folder", true, {}, L"Cannot initialize the DEVUrorov settings directory."},
        {"no libVLC helper", false, {{L"DEVUROROV_VLC_HELPER", L"/nonexistent/devurorov-vlc-helper"}},
         L"Nie można podłączyć analizatora audio VLC."},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // Clears whatever stands at the settings path, file or folder, so that a case does not
        // inherit the one before. With file_for_folder set, a plain file then takes the place
        // where the program needs a directory.
        fs::remove_all(folder_, ignored);
        if (c.file_for_folder) std::ofstream(folder_, std::ios::binary) << "not a folder";
        Player player(ProductionPlayer(), SampleClip(), c.environment);
        ASSERT_TRUE(player.started()) << c.what;
        // #32770 is the system's class for dialogs, message boxes included, so the title is needed
        // to pick out this one.
        HWND box = player.WaitForWindow(L"#32770", L"DEVUrorov", kWindowWaitMs);
        ASSERT_NE(box, nullptr) << c.what;
        // A wait of 0 looks just once: while the box is up, no main window may exist.
        EXPECT_EQ(player.WaitForWindow(L"WindowClass", nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(DismissBox(box), c.text) << c.what;
        ASSERT_TRUE(player.Exited(10000)) << c.what;
        EXPECT_EQ(player.ExitCode(), 1u) << c.what;
        // Takes away the plain file of the first case so that it does not block later tests.
        // remove deletes a file or an empty folder, and a failure is ignored.
        fs::remove(folder_, ignored);
    }
}

// Runs outside GoogleTest, so it checks the prerequisites itself and reports through printf and
// its return value: 1 if a run cannot start or end, 0 otherwise. The measured times do not affect
// the result; the targets are only printed.
int CloseBenchmark() {
    std::string why;
    if (!PrerequisitesBuilt(&why)) {
        std::printf("bench: %s\n", why.c_str());
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        Player player(ProductionPlayer(), SampleClip());
        HWND window = player.started() ? player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs) : nullptr;
        if (window == nullptr) {
            std::printf("bench: the player did not start\n");
            return 1;
        }
        // Lets playback settle, so that the close of a playing player is measured. This wait lies
        // outside the measured span.
        Sleep(1500);
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (!player.Exited(10000)) {
            std::printf("bench: the player did not end\n");
            return 1;
        }
        QueryPerformanceCounter(&end);
        // Ticks to milliseconds: 5,000,000 ticks at 10,000,000 per second are 500 ms.
        times.push_back(double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
    }
    // A failed run has already returned, so there are exactly five values here. Once sorted, index
    // 2 is the median and index 4 the worst: 400, 450, 500, 600, 900 give 500 and 900.
    std::sort(times.begin(), times.end());
    std::printf("bench: WM_CLOSE to exit over five starts: median %.0f ms, worst %.0f ms (target 1000 / 2000 ms)\n",
                times[2], times[4]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Decided before GoogleTest sees the arguments. The switch counts only as the sole argument;
    // with others beside it, the tests run as usual.
    if (argc == 2 && std::string(argv[1]) == "--close-benchmark") return CloseBenchmark();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
