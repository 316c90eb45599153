// The real program end to end with subtitles: a subtitle file beside the
// movie, and the NapiProjekt desktop program through its stand-in. A cue of
// block characters shows as a bright band in the lower part of the
// presented picture.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;
using test_support::TempDir;

namespace {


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

// Polls the state report until it satisfies the condition (20 s at most);
// `report` keeps the last one.
bool WaitForReport(Controller& controller, HWND window, nlohmann::json* report,
                   const std::function<bool(const nlohmann::json&)>& done) {
    return WaitFor([&] {
        *report = controller.Report(window);
        return done(*report);
    }, 20000);
}

bool SubtitleFileIs(const nlohmann::json& report, const std::string& name) {
    return EndsWith(report.value("subtitle_file", std::string()), "\\" + name);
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

// Each case starts the test variant on a copy of the sample clip.
class SubtitlesProgram : public PlayerProgramTest {
protected:
    void TearDown() override {
        player_.reset();  // ended if still running, before the settings go
        PlayerProgramTest::TearDown();
    }
    void Start(const fs::path& movie, const Environment& extra = {}) {
        player_ = std::make_unique<Player>(VariantPlayer(), movie, extra);
        ASSERT_TRUE(player_->started());
        window_ = player_->WaitForMainWindow();
        ASSERT_NE(window_, nullptr);
    }
    bool WaitForReport(const std::function<bool(const nlohmann::json&)>& done) {
        return ::WaitForReport(controller_, window_, &report_, done);
    }
    void Close() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        EXPECT_TRUE(player_->Exited(10000));
    }

    std::unique_ptr<Player> player_;
    HWND window_ = nullptr;
    Controller controller_;
    nlohmann::json report_;
};

TEST_F(SubtitlesProgram, ASubtitleFileBesideTheMovieOpensWithItAndItsCueShows) {
    TempDir dir;
    const fs::path movie = dir.path() / L"Film.mp4";
    fs::copy_file(SampleClip(), movie);
    dir.Write(L"Film.srt", kBlockCue);
    ASSERT_NO_FATAL_FAILURE(Start(movie));
    ASSERT_TRUE(WaitForReport([](const nlohmann::json& now) { return SubtitleFileIs(now, "Film.srt"); }))
        << report_.dump();
    ASSERT_EQ(report_["local_subtitles"].size(), 1u) << report_.dump();
    EXPECT_TRUE(EndsWith(report_["local_subtitles"][0].get<std::string>(), "\\Film.srt")) << report_.dump();

    ExpectTheBlockCueShows(controller_, window_);
    Close();
}

const wchar_t kNapiProjektKey[] = L"SOFTWARE\\Napiprojekt";

fs::path NapisyStandin() {
    return fs::weakly_canonical(ProgramFolder() / L".." / L".." / L"standins" / L"napiprojekt" / L"bin" / L"napisy.exe");
}

// The running "napisy.exe" processes of the Wine server; with `end`, each
// is ended as well.
size_t NapisyProcesses(bool end) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    size_t count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"napisy.exe") != 0) continue;
        ++count;
        if (!end) continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return count;
}

// The registry entry of the program names the stand-in; it and every
// stand-in still running go afterwards. The registry key and the processes
// belong to the whole Wine prefix (the devurorov_instance lock).
class NapiProjektProgram : public SubtitlesProgram {
protected:
    void SetUp() override {
        SubtitlesProgram::SetUp();
        NapisyProcesses(true);
        const std::wstring standin = NapisyStandin().wstring();
        ASSERT_TRUE(fs::exists(standin)) << NapisyStandin().string();
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kNapiProjektKey, L"Path", REG_SZ, standin.c_str(),
                                  static_cast<DWORD>((standin.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        NapisyProcesses(true);
        RegDeleteTreeW(HKEY_CURRENT_USER, kNapiProjektKey);
        SubtitlesProgram::TearDown();
    }
};

TEST_F(NapiProjektProgram, TheMenuDownloadRunsTheProgramAndLoadsWhatItWrites) {
    Seed("[Subtitle]\r\nCSubNapiKill=1\r\n");
    TempDir dir;
    const fs::path movie = dir.path() / L"Film.mp4";
    fs::copy_file(SampleClip(), movie);
    TempDir fixtures;  // apart: a subtitle beside the movie would load with it
    const std::wstring fixture = fixtures.Write(L"fixture.srt", kBlockCue);
    // The subtitle is written before "Pobrano..."; the program then stays
    // until it is ended.
    const std::u8string fixture_utf8 = fs::path(fixture).u8string();
    const std::wstring script =
        dir.Write(L"script.txt", "write srt " + std::string(fixture_utf8.begin(), fixture_utf8.end()) +
                                     "\nsend 0 self Pobrano napisy\nstay\n");
    const std::wstring record = dir.File(L"record.txt");
    ASSERT_NO_FATAL_FAILURE(
        Start(movie, {{L"DEVUROROV_NAPISY_RECORD", record}, {L"DEVUROROV_NAPISY_SCRIPT", script}}));
    ASSERT_TRUE(WaitForReport([](const nlohmann::json& now) { return now.value("playing", false); }))
        << report_.dump();
    EXPECT_EQ(report_.value("subtitle_file", std::string("?")), "") << "a subtitle before the download";
    const std::string media = report_.value("path", std::string());

    ASSERT_TRUE(RunMenuCommand(window_, "MTxtNapi"));
    ASSERT_TRUE(WaitForReport([](const nlohmann::json& now) { return SubtitleFileIs(now, "Film.srt"); }))
        << report_.dump();
    EXPECT_TRUE(fs::exists(dir.path() / L"Film.srt"));
    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(window_));
    const std::string line = ReadAll(record);
    EXPECT_NE(line.find("\" \"" + media + "\" -pobierz -handle=" + handle + "\n"), std::string::npos) << line;
    // With CSubNapiKill the player ended the program inside its "Pobrano".
    EXPECT_TRUE(WaitFor([] { return NapisyProcesses(false) == 0; }, 10000)) << "the program still runs";

    ExpectTheBlockCueShows(controller_, window_);
    Close();
}

}  // namespace
