// The bottom menu of the real player (the test variant) under the pointer:
// the seek bar's hint placed over the bar, and a click on the pause button.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;

namespace {

using ProgramOverlay = PlayerProgramTest;

constexpr size_t kBottomMenuLayer = 1;
constexpr size_t kPositionHintLayer = 2;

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

    // Hovering over the seek bar shows the hint above it, inside the window.
    const nlohmann::json before = controller.Report(window);
    ASSERT_FALSE(LayerShown(before, kPositionHintLayer));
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
    // Off the bar, the hint goes.
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(int(bar.left + bar.right) / 2, 100));
    EXPECT_TRUE(WaitFor([&] { return !LayerShown(controller.Report(window), kPositionHintLayer); }, kStateWaitMs))
        << "the hint stays";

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

}  // namespace
