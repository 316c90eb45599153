// The real program end to end with subtitles: a subtitle file beside the
// movie, the NapiProjekt desktop program through its stand-in, and the
// online services' fakes on loopback for a long film. A cue of block
// characters shows as a bright band in the lower part of the presented
// picture.

#include "player/app/program_e2e.h"

#include "player/subtitles/media_fingerprint.h"
#include "player/subtitles/napisy24_service.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/temp_dir.h"
#include "test_support/zip_writer.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The names of the variables that point the test variant's online
// services at loopback: the variant reads each, the production program none.
TEST(ServiceAddressVariables, OnlyTheTestVariantReadsThem) {
    const char* const names[] = {
        "DEVUROROV_E2E_VOICEOVER_BASE",   "DEVUROROV_E2E_VOICEOVER_STATUS_BASE",   "DEVUROROV_E2E_OPENSUBTITLES_BASE",
        "DEVUROROV_E2E_OPENSUBTITLES_REST_BASE", "DEVUROROV_E2E_NAPIPROJEKT_BASE", "DEVUROROV_E2E_MAKER_LINKS_BASE",
        "DEVUROROV_E2E_RADIO_BASE"};
    const std::string variant = ReadAll(VariantPlayer().wstring());
    const std::string production = ReadAll(ProductionPlayer().wstring());
    ASSERT_FALSE(variant.empty());
    ASSERT_FALSE(production.empty());
    for (const char* name : names) EXPECT_NE(variant.find(std::string(name) + '\0'), std::string::npos) << name;
    const std::string prefix = "DEVUROROV_E2E_";
    std::string wide_prefix;  // UTF-16LE
    for (char c : prefix) wide_prefix += {c, '\0'};
    EXPECT_EQ(production.find(prefix), std::string::npos) << "the production program names a test variable";
    EXPECT_EQ(production.find(wide_prefix), std::string::npos) << "the production program names a test variable";
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

constexpr size_t kSubtitlesFoundLayer = 12;

bool NoticeShown(const nlohmann::json& report) {
    return report.contains("layers") && report["layers"].size() > kSubtitlesFoundLayer &&
           report["layers"][kSubtitlesFoundLayer].get<bool>() && report["nodes"].contains("btnSubDown");
}

// A copy of the long clip named like a release, with no subtitle beside it,
// and every online service's fake, given to the variant by its environment.
class OnlineSubtitlesProgram : public SubtitlesProgram {
protected:
    void SetUp() override {
        SubtitlesProgram::SetUp();
        ASSERT_TRUE(fs::exists(LongClip())) << "the long clip is not built";
        fs::copy_file(LongClip(), movie_);
        const auto fingerprint = media_fingerprint::Get(movie_.wstring());
        ASSERT_NE(fingerprint, nullptr);
        ASSERT_FALSE(fingerprint->md5.empty()) << "the clip is not over 10 MiB";
        fingerprint_ = *fingerprint;
    }
    void StartOnTheLongFilm() {
        ASSERT_NO_FATAL_FAILURE(Start(movie_, {{L"DEVUROROV_E2E_OPENSUBTITLES_BASE", Wide(opensubtitles_.BaseUrl())},
                                               {L"DEVUROROV_E2E_NAPIPROJEKT_BASE", Wide(napiprojekt_.BaseUrl())},
                                               {L"DEVUROROV_E2E_MAKER_LINKS_BASE", Wide(napisy24_.BaseUrl())}}));
    }
    // Waits for the found-subtitles notice and clicks its button.
    void ClickTheNotice() {
        ASSERT_TRUE(WaitForReport(NoticeShown)) << report_.dump();
        Click(window_, NodeCentre(report_, "btnSubDown"));
    }
    // The found subtitle saved beside the movie, loaded and announced.
    void ExpectLoadedBesideTheMovie(const std::string& content, const std::string& osd) {
        ASSERT_TRUE(WaitForReport([](const nlohmann::json& now) { return SubtitleFileIs(now, "Long.Film.2010.srt"); }))
            << report_.dump();
        EXPECT_EQ(ReadAll(dir_.File(L"Long.Film.2010.srt")), content);
        EXPECT_EQ(report_.value("osd_text", std::string()), osd);
        EXPECT_EQ(report_.value("subtitle_offer", -1), 0) << "the offer stays after the load";
        // Once the menus have slid out, its cue shows in the picture.
        ASSERT_TRUE(WaitFor([&] { return MenusHidden(controller_.Report(window_)); }, 10000)) << "the menus stay";
        EXPECT_GT(CueBandShare(Frame(window_)), 0.05) << "no cue in the picture";
    }

    TempDir dir_;
    const fs::path movie_ = dir_.path() / L"Long.Film.2010.mp4";
    media_fingerprint::Fingerprint fingerprint_;
    test_support::FakeOpenSubtitles opensubtitles_;
    test_support::FakeNapiProjekt napiprojekt_;
    test_support::FakeNapisy24 napisy24_{player::core::subtitle_services::kNapisy24FieldKey};
};

// Block characters for the first minute (the clip's noise stays below the
// cue band's brightness).
const char kFoundCue[] =
    "1\r\n00:00:00,000 --> 00:01:00,000\r\n\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"
    "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\r\n\r\n";
const char kOpenSubtitlesDownloaded[] = "OpenSubtitles: subtitles downloaded!";  // Lang/english.ini

// OpenSubtitles for an English user: a hash-matched "en" result in a ZIP.
class OpenSubtitlesProgram : public OnlineSubtitlesProgram {
protected:
    void SetUp() override {
        OnlineSubtitlesProgram::SetUp();
        test_support::FakeOpenSubtitlesResult result;
        result.file_name = "Long.Film.2010.srt";
        result.zip_link = opensubtitles_.BaseUrl() + "/sub.zip";
        opensubtitles_.SetResults({result});
        opensubtitles_.server().Route(
            "GET", "/sub.zip",
            {test_support::HttpScriptedResponse::Body(
                200, test_support::BuildZip(std::vector<std::pair<std::string, std::string>>{{"movie.srt", kFoundCue}}))});
    }
    void SeedEnglish(bool download_first) {
        Seed(std::string("[General]\r\nSelLang=English\r\n[Subtitle]\r\nCSubOS=1\r\nCSubLang=en\r\nCSubOS2=") +
             (download_first ? "1" : "0") + "\r\n");
    }
    // The search named the clip by its movie hash, size and release name.
    void ExpectTheClipOnTheWire() {
        const std::vector<test_support::HttpRecordedRequest> calls = opensubtitles_.XmlRpcRequests();
        ASSERT_GE(calls.size(), 2u);
        const std::string& search = calls[1].body;
        EXPECT_NE(search.find("SearchSubtitles"), std::string::npos) << search;
        const auto member = [](const char* name, const std::string& value) {
            return std::string("<name>") + name + "</name><value><string>" + value + "</string>";
        };
        EXPECT_NE(search.find(member("moviehash", fingerprint_.movie_hash)), std::string::npos) << search;
        EXPECT_NE(search.find(member("moviebytesize", std::to_string(fingerprint_.size))), std::string::npos) << search;
        EXPECT_NE(search.find(member("query", "Long Film 2010")), std::string::npos) << search;
        EXPECT_EQ(opensubtitles_.server().RequestsTo("GET", "/sub.zip").size(), 1u);
        EXPECT_TRUE(napisy24_.server().AllRequests().empty()) << "a Polish service was asked";
        EXPECT_TRUE(napiprojekt_.server().AllRequests().empty()) << "a Polish service was asked";
    }
};

TEST_F(OpenSubtitlesProgram, DownloadFirstLoadsTheFoundSubtitleWithoutANotice) {
    SeedEnglish(true);
    ASSERT_NO_FATAL_FAILURE(StartOnTheLongFilm());
    ASSERT_NO_FATAL_FAILURE(ExpectLoadedBesideTheMovie(kFoundCue, kOpenSubtitlesDownloaded));
    EXPECT_FALSE(report_["layers"][kSubtitlesFoundLayer].get<bool>()) << "a notice for a loaded subtitle";
    ExpectTheClipOnTheWire();
    Close();
}

TEST_F(OpenSubtitlesProgram, TheNoticeOffersTheResultAndItsClickLoadsIt) {
    SeedEnglish(false);
    ASSERT_NO_FATAL_FAILURE(StartOnTheLongFilm());
    ASSERT_NO_FATAL_FAILURE(ClickTheNotice());
    EXPECT_EQ(report_.value("subtitle_offer", -1), 3) << report_.dump();
    EXPECT_EQ(report_.value("subtitle_file", std::string("?")), "") << "loaded before the click";
    ASSERT_NO_FATAL_FAILURE(ExpectLoadedBesideTheMovie(kFoundCue, kOpenSubtitlesDownloaded));
    EXPECT_FALSE(report_["layers"][kSubtitlesFoundLayer].get<bool>()) << "the notice stays after the click";
    ExpectTheClipOnTheWire();
    Close();
}

// A Polish user: Napisy24 is asked first and finds nothing, NapiProjekt
// then finds the clip by its MD5; OpenSubtitles is never asked.
TEST_F(OnlineSubtitlesProgram, PolishServicesFallBackFromNapisy24ToNapiProjekt) {
    Seed("[General]\r\nSelLang=Polski\r\n");
    napiprojekt_.AddSubtitle(fingerprint_.md5, kFoundCue);
    ASSERT_NO_FATAL_FAILURE(StartOnTheLongFilm());
    ASSERT_NO_FATAL_FAILURE(ClickTheNotice());
    EXPECT_EQ(report_.value("subtitle_offer", -1), 2) << report_.dump();
    // No Polish language file: the texts are the defaults.
    ASSERT_NO_FATAL_FAILURE(ExpectLoadedBesideTheMovie(kFoundCue, "NapiProjekt: napisy pobrane"));

    const std::vector<test_support::MultipartForm> asked = napisy24_.Forms("/napisy24/get");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(napisy24_.Decoded(asked[0], "fh"), fingerprint_.movie_hash);
    const std::vector<test_support::HttpRecordedRequest> napi = napiprojekt_.Requests();
    ASSERT_EQ(napi.size(), 1u);
    EXPECT_NE(napi[0].body.find(fingerprint_.md5), std::string::npos);
    EXPECT_TRUE(opensubtitles_.server().AllRequests().empty()) << "OpenSubtitles asked after a find";
    Close();
}

}  // namespace
