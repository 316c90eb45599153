// The real program end to end with subtitles: a subtitle file beside the
// movie, and the NapiProjekt desktop program through its stand-in. A cue of
// block characters shows as a bright band in the lower part of the
// presented picture.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::TempDir;

namespace {

using SubtitlesProgram = PlayerProgramTest;

// One cue of block characters from 0 to 8 s, none after it (the clip lasts 12 s).
const char kBlockCue[] =
    "1\r\n00:00:00,000 --> 00:00:08,000\r\n\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"
    "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\r\n\r\n";

// The share of nearly white pixels in the band where cues are drawn (above
// the bottom menu).
double CueBandShare(const std::string& bmp) {
    const Picture picture = ReadBmp(bmp);
    if (picture.empty()) return -1;
    size_t white = 0;
    size_t total = 0;
    for (int32_t y = int32_t(picture.height * 0.70); y < int32_t(picture.height * 0.93); ++y) {
        for (int32_t x = int32_t(picture.width * 0.15); x < int32_t(picture.width * 0.85); ++x) {
            const uint8_t* p = picture.At(x, y);
            if (p[0] >= 225 && p[1] >= 225 && p[2] >= 225) ++white;
            ++total;
        }
    }
    return total ? double(white) / double(total) : -1;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr size_t kTopMenuLayer = 0;
constexpr size_t kBottomMenuLayer = 1;

bool MenusHidden(const nlohmann::json& report) {
    return report.contains("layers") && !report["layers"][kTopMenuLayer].get<bool>() &&
           !report["layers"][kBottomMenuLayer].get<bool>();
}

std::string Frame(HWND window) { return DumpFrame(window, VariantPlayer().parent_path() / L"frame.bmp"); }

// Once the menus have slid out (they would cover the cue), the picture
// while the block cue is due and the picture after it.
void ExpectTheBlockCueShows(Controller& controller, HWND window) {
    ASSERT_TRUE(WaitFor([&] { return MenusHidden(controller.Report(window)); }, 10000)) << "the menus stay";
    const std::string with_cue = Frame(window);
    ASSERT_FALSE(with_cue.empty()) << "no frame written";
    ASSERT_LT(controller.Report(window).value("time_ms", int64_t(0)), 7800) << "too late for the cue";
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("time_ms", int64_t(0)) >= 9000; }, 15000));
    const std::string after_cue = Frame(window);
    ASSERT_FALSE(after_cue.empty()) << "no frame written";
    EXPECT_GT(CueBandShare(with_cue), 0.05) << "no cue in the picture";
    EXPECT_LT(CueBandShare(after_cue), 0.01) << "a bright band without a cue";
}

TEST_F(SubtitlesProgram, ASubtitleFileBesideTheMovieOpensWithItAndItsCueShows) {
    TempDir dir;
    const fs::path movie = dir.path() / L"Film.mp4";
    fs::copy_file(SampleClip(), movie);
    dir.Write(L"Film.srt", kBlockCue);
    Player player(VariantPlayer(), movie);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    nlohmann::json report;
    ASSERT_TRUE(WaitFor([&] {
        report = controller.Report(window);
        return EndsWith(report.value("subtitle_file", std::string()), "\\Film.srt");
    }, 20000)) << report.dump();
    ASSERT_EQ(report["local_subtitles"].size(), 1u) << report.dump();
    EXPECT_TRUE(EndsWith(report["local_subtitles"][0].get<std::string>(), "\\Film.srt")) << report.dump();

    ExpectTheBlockCueShows(controller, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
}

}  // namespace
