// The overlay of the real player (the test variant) under the pointer: the
// seek bar's hint placed over the bar, a click on the pause button, and the
// OSD clock's setup button with its menu.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;

namespace {

using ProgramOverlay = PlayerProgramTest;

constexpr size_t kBottomMenuLayer = 1;
constexpr size_t kPositionHintLayer = 2;
constexpr size_t kOsdTimeLayer = 8;

struct Bounds {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool found = false;
    LPARAM Centre() const { return MAKELPARAM(int((left + right) / 2), int((top + bottom) / 2)); }
};

Bounds NodeBounds(const nlohmann::json& report, const char* name) {
    Bounds bounds;
    if (!report.contains("nodes") || !report["nodes"].contains(name)) return bounds;
    const nlohmann::json& box = report["nodes"][name];
    bounds = Bounds{box[0].get<float>(), box[1].get<float>(), box[2].get<float>(), box[3].get<float>(), true};
    return bounds;
}

bool LayerShown(const nlohmann::json& report, size_t layer) {
    return report.contains("layers") && report["layers"][layer].get<bool>();
}

// The share of the pixels inside `area` for which `test(x, y)` holds; -1 when the area misses the picture.
template <class Test>
double ShareIn(const Picture& picture, const Bounds& area, Test test) {
    const int32_t left = std::max(int32_t(area.left), 0), right = std::min(int32_t(area.right), picture.width);
    const int32_t top = std::max(int32_t(area.top), 0), bottom = std::min(int32_t(area.bottom), picture.height);
    if (picture.empty() || right <= left || bottom <= top) return -1;
    size_t count = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) count += test(x, y) ? 1 : 0;
    return double(count) / (double(right - left) * double(bottom - top));
}

// The share of pixels inside `area` that differ between two pictures of one size.
double ChangedShareIn(const Picture& a, const Picture& b, const Bounds& area) {
    if (a.width != b.width || a.height != b.height) return -1;
    return ShareIn(a, area, [&](int32_t x, int32_t y) {
        const uint8_t* p = a.At(x, y);
        const uint8_t* q = b.At(x, y);
        return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
    });
}

// The share of dark pixels (every channel under 110) inside `area`: the hint's backing over the clip's lit bars.
double DarkShareIn(const Picture& picture, const Bounds& area) {
    return ShareIn(picture, area, [&](int32_t x, int32_t y) {
        const uint8_t* p = picture.At(x, y);
        return std::max({p[0], p[1], p[2]}) < 110;
    });
}

TEST_F(ProgramOverlay, TheSeekBarsHintShowsOverTheBarAndThePauseButtonPauses) {
    Seed("[General]\r\nrepeat1=1\r\nrepeat2=0\r\n");
    test_support::TempDir temp;
    const fs::path media = temp.path() / L"bars.mp4";
    fs::copy_file(StandinMedia() / L"clip.mp4", media);

    Player player(VariantPlayer(), media);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    const Bounds bar = NodeBounds(controller.Report(window), "SliderPos");
    ASSERT_TRUE(bar.found);

    // Paused, the picture with the menus shown and no hint: the clip's picture stays, a new frame is presented.
    PressKey(window, VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return !controller.Report(window).value("playing", true); }, kStateWaitMs));
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(int(bar.left + bar.right) / 2, 100));
    ASSERT_TRUE(WaitFor([&] { return LayerShown(controller.Report(window), kBottomMenuLayer); }, kStateWaitMs));
    const nlohmann::json before = controller.Report(window);
    ASSERT_FALSE(LayerShown(before, kPositionHintLayer));
    // Taken once the window has its size for the clip.
    Picture plain;
    ASSERT_TRUE(WaitFor(
        [&] {
            plain = ReadBmp(DumpFrame(window, frame));
            const SIZE client = ClientOf(window);
            return !plain.empty() && plain.width == client.cx && plain.height == client.cy;
        },
        kStateWaitMs))
        << "no frame dump of the window's size";

    // Hovering over the seek bar shows the hint above it, inside the window.
    // Moves until the hint shows (the first one may only bring the menus back).
    ASSERT_TRUE(WaitFor(
        [&] {
            PostMessageW(window, WM_MOUSEMOVE, 0, bar.Centre());
            const nlohmann::json report = controller.Report(window);
            return LayerShown(report, kPositionHintLayer) && LayerShown(report, kBottomMenuLayer);
        },
        3000))
        << "no hint over the seek bar";
    const Bounds hint = NodeBounds(controller.Report(window), "SliderPosHint");
    ASSERT_TRUE(hint.found);
    EXPECT_LE(hint.bottom, bar.bottom) << "the hint is not above the bar";
    EXPECT_GE(hint.left, 0.0f);
    EXPECT_LE(hint.right, float(ClientOf(window).cx)) << "the hint leaves the window";
    // The hint is in the presented picture.
    double changed = -1;
    double dark = -1;
    Picture now;
    EXPECT_TRUE(WaitFor(
        [&] {
            now = ReadBmp(DumpFrame(window, frame));
            changed = ChangedShareIn(plain, now, hint);
            dark = DarkShareIn(now, hint);
            return changed > 0.3 && dark > 0.5;
        },
        kStateWaitMs))
        << "the hint is not in the picture (changed share " << changed << ", dark share " << dark << ", pictures "
        << plain.width << "x" << plain.height << " and " << now.width << "x" << now.height << ")";
    // Off the bar, the hint goes.
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(int(bar.left + bar.right) / 2, 100));
    EXPECT_TRUE(WaitFor([&] { return !LayerShown(controller.Report(window), kPositionHintLayer); }, kStateWaitMs))
        << "the hint stays";
    PressKey(window, VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, kStateWaitMs));

    // A click on the pause button pauses; the play button in its place plays again.
    const nlohmann::json shown = controller.Report(window);
    ASSERT_TRUE(LayerShown(shown, kBottomMenuLayer));
    const Bounds pause = NodeBounds(shown, "btPause");
    ASSERT_TRUE(pause.found);
    for (const bool playing : {false, true}) {
        PostMessageW(window, WM_MOUSEMOVE, 0, pause.Centre());
        ASSERT_TRUE(WaitFor([&] { return LayerShown(controller.Report(window), kBottomMenuLayer); }, kStateWaitMs));
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pause.Centre());
        PostMessageW(window, WM_LBUTTONUP, 0, pause.Centre());
        EXPECT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", !playing) == playing; }, kStateWaitMs))
            << (playing ? "the play button did not play" : "the pause button did not pause");
    }

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
}

// The clock from the context menu's entry; a click on it opens its setup
// strip, whose first button opens the clock's own menu (a real popup menu),
// where the last entry, the remaining time, is chosen by keys.
TEST_F(ProgramOverlay, TheOsdClocksSetupButtonOpensTheClockMenu) {
    Seed("[General]\r\nrepeat1=1\r\nrepeat2=0\r\nRemoteOn=0\r\n");
    test_support::TempDir temp;
    const fs::path media = temp.path() / L"clock.mp4";
    fs::copy_file(StandinMedia() / L"clip.mp4", media);

    Player player(VariantPlayer(), media);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";

    // The clock keeps its place inside the client, so it is read once the window has the clip's size.
    ASSERT_EQ(WaitForClient(window, 528, 396).cx, 528) << "the 4:3 clip's window";
    ASSERT_TRUE(RunMenuCommand(window, "MOSDTime2"));
    Bounds clock;
    ASSERT_TRUE(WaitFor(
        [&] {
            const nlohmann::json report = controller.Report(window);
            clock = NodeBounds(report, "PanelOSDTime");
            return report.value("osd_time_mode", 0) == 1 && LayerShown(report, kOsdTimeLayer) && clock.found;
        },
        kStateWaitMs))
        << "the clock did not show";
    PostMessageW(window, WM_MOUSEMOVE, 0, clock.Centre());
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, clock.Centre());
    PostMessageW(window, WM_LBUTTONUP, 0, clock.Centre());
    Bounds button;
    ASSERT_TRUE(WaitFor(
        [&] {
            const nlohmann::json report = controller.Report(window);
            button = NodeBounds(report, "BtnSetupTime");
            return report.value("osd_time_setup_open", false) && button.found && button.right > button.left;
        },
        kStateWaitMs))
        << "a click on the clock did not open its setup strip";

    PostMessageW(window, WM_MOUSEMOVE, 0, button.Centre());
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, button.Centre());
    PostMessageW(window, WM_LBUTTONUP, 0, button.Centre());
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = FindProcessWindow(player.process_id(), L"#32768", nullptr)) != nullptr; },
                        kStateWaitMs))
        << "the setup button opened no menu";
    EXPECT_TRUE(IsWindowVisible(menu));
    for (const WPARAM key : {WPARAM(VK_UP), WPARAM(VK_RETURN)}) PostMessageW(menu, WM_KEYDOWN, key, 1);
    EXPECT_TRUE(WaitFor(
        [&] {
            const nlohmann::json report = controller.Report(window);
            return report.value("osd_time_mode", 0) == 3 && !report.value("menu_open", true);
        },
        kStateWaitMs))
        << "the menu's last entry did not show the remaining time";
    EXPECT_TRUE(LayerShown(controller.Report(window), kOsdTimeLayer)) << "the clock went";

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
}

}  // namespace
