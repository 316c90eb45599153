// The bottom menu of the real player (the test variant) under the pointer:
// the seek bar's hint with its preview picture, and a click on the pause
// button.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <algorithm>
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

// The part of the picture inside the bounds (client pixels).
Picture Crop(const Picture& picture, const Bounds& bounds) {
    Picture part;
    const int32_t left = std::max(0, int32_t(bounds.left));
    const int32_t top = std::max(0, int32_t(bounds.top));
    const int32_t right = std::min(picture.width, int32_t(bounds.right));
    const int32_t bottom = std::min(picture.height, int32_t(bounds.bottom));
    if (right <= left || bottom <= top) return part;
    part.width = right - left;
    part.height = bottom - top;
    for (int32_t y = top; y < bottom; ++y)
        part.bgra.insert(part.bgra.end(), picture.At(left, y), picture.At(right, y));
    return part;
}

TEST_F(ProgramOverlay, TheSeekBarsHintShowsThePreviewAndThePauseButtonPauses) {
    Seed("[General]\r\nrepeat1=1\r\nrepeat2=0\r\n");
    test_support::TempDir temp;
    const fs::path media = temp.path() / L"bars.mp4";
    fs::copy_file(StandinMedia() / L"clip.mp4", media);
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";

    Player player(VariantPlayer(), media);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    const Bounds bar = NodeBounds(controller.Report(window), "SliderPos");
    ASSERT_TRUE(bar.found);

    // Hovering over the seek bar shows the hint, and the presented picture holds the preview's bars.
    const nlohmann::json before = controller.Report(window);
    ASSERT_FALSE(LayerShown(before, kPositionHintLayer));
    Picture preview;
    EXPECT_TRUE(WaitFor(
        [&] {
            PostMessageW(window, WM_MOUSEMOVE, 0, bar.Centre());
            const nlohmann::json report = controller.Report(window);
            if (!LayerShown(report, kPositionHintLayer) || !LayerShown(report, kBottomMenuLayer)) return false;
            preview = Crop(ReadBmp(DumpFrame(window, frame)), NodeBounds(report, "ImagePreview"));
            return MatchingBars(preview, false) == 7;
        },
        10000))
        << "no preview in the hint: " << MatchingBars(preview, false) << " bars; "
        << controller.Report(window)["nodes"].dump();
    // Off the bar, the hint goes.
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(int(bar.left + bar.right) / 2, 100));
    EXPECT_TRUE(WaitFor([&] { return !LayerShown(controller.Report(window), kPositionHintLayer); }, 3000))
        << "the hint stays";

    // A click on the pause button pauses; the play button in its place plays again.
    const nlohmann::json shown = controller.Report(window);
    ASSERT_TRUE(LayerShown(shown, kBottomMenuLayer));
    const Bounds pause = NodeBounds(shown, "btPause");
    ASSERT_TRUE(pause.found);
    for (const bool playing : {false, true}) {
        PostMessageW(window, WM_MOUSEMOVE, 0, pause.Centre());
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, pause.Centre());
        PostMessageW(window, WM_LBUTTONUP, 0, pause.Centre());
        EXPECT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", !playing) == playing; }, 3000))
            << (playing ? "the play button did not play" : "the pause button did not pause");
    }

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
}

}  // namespace
