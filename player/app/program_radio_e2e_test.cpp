// Network sources in the real player, served by a loopback server: the
// radio button lists the stations of the radio-list server and a click
// plays one; the Open-URL dialog, opened from its menu entry and driven by
// posted messages, plays a typed address, and of a playlist address keeps
// only the network rows.

#include "player/app/program_e2e.h"
#include "player/app/program_e2e_input.h"

#include "test_support/http_server.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;
using namespace e2e;
using test_support::ReadAll;

namespace {

constexpr wchar_t kOpenUrlWindowClass[] = L"DEVUrorovOpenUrlWindow";

// The radio list at its path, and the sample clip as the stream.
class SourcesServer {
public:
    // The handler captures this and serves clip_, so clip_ is declared, and thus filled, before
    // the server exists, and it outlives the server on destruction.
    SourcesServer()
        : clip_(ReadAll(SampleClip())), server_([this](const test_support::HttpRecordedRequest& request) {
              return Answer(request);
          }) {}

    bool listening() const { return server_.listening(); }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    std::wstring Base() const {
        const std::string base = server_.Url("");
        return std::wstring(base.begin(), base.end());
    }
    size_t ListRequests() const {
        size_t count = 0;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The query after the question mark may be anything.
        for (const auto& request : server_.Requests())
            if (request.target.rfind("/RUZForm/Radio/radio.php?", 0) == 0) ++count;
        return count;
    }
    // The main list: one sub-list and a local file, which is refused.
    std::string MainList() const {
        // Built from the server's own address, so repeated calls give the same text and a test can
        // compare it with what the player saved.
        return "[playlist]\r\nFile1=" + Url("/jazz.pls") + "\r\nTitle1=Jazz\r\nFile2=C:\\Windows\\win.ini\r\n"
               "Title2=Local\r\nNumberOfEntries=2\r\n";
    }
    std::string SubList() const {
        return "[playlist]\r\nFile1=" + Url("/station.mp4") + "\r\nTitle1=Loopback FM\r\nNumberOfEntries=1\r\n";
    }
    // A playlist of the stream, a local path and a share.
    std::string Playlist() const {
        // Only the first entry is a network address. The other two must be dropped by the player,
        // and having no title they also show that titles are optional.
        return "[playlist]\r\nFile1=" + Url("/typed.mp4") + "\r\nTitle1=Stream\r\nFile2=C:\\Windows\\win.ini\r\n"
               "File3=\\\\server\\share\\x.mp3\r\nNumberOfEntries=3\r\n";
    }
    // The paths asked for, in order.
    std::string Targets() const {
        std::string targets;
        for (const auto& request : server_.Requests()) targets += request.target + " ";
        return targets;
    }

private:
    // Picks the reply by path, and anything unknown gets a 404. Both clip names serve the same
    // bytes, so a test tells the streams apart by address alone.
    test_support::HttpScriptedResponse Answer(const test_support::HttpRecordedRequest& request) {
        if (request.target.rfind("/RUZForm/Radio/radio.php?", 0) == 0)
            return test_support::HttpScriptedResponse::Body(200, MainList());
        if (request.target == "/jazz.pls") return test_support::HttpScriptedResponse::Body(200, SubList());
        if (request.target == "/list.pls") return test_support::HttpScriptedResponse::Body(200, Playlist());
        if (request.target == "/station.mp4" || request.target == "/typed.mp4") return Clip(request.Header("Range"));
        return test_support::HttpScriptedResponse::Body(404, "");
    }

    // The clip, or the part a "bytes=first-[last]" range asks for (libVLC
    // seeks in the stream).
    test_support::HttpScriptedResponse Clip(const std::string& range) const {
        // Both ends are inclusive, so without a range they cover the whole clip.
        size_t first = 0;
        size_t last = clip_.size() - 1;
        const bool partial = range.rfind("bytes=", 0) == 0;
        if (partial) {
            const size_t dash = range.find('-');
            // For "bytes=100-199" the dash is at index 9, so the three characters from index 6
            // give 100 and the text after the dash gives 199.
            first = std::stoull(range.substr(6, dash - 6));
            // An open range such as "bytes=100-" has nothing after the dash and keeps the clip's
            // last byte. A given end beyond the clip is cut back to it.
            if (dash + 1 < range.size()) last = std::min<size_t>(last, std::stoull(range.substr(dash + 1)));
            // A start beyond the last byte cannot be served: for a 1000-byte clip, 1000 is greater
            // than 999.
            if (first > last) return test_support::HttpScriptedResponse::Body(416, "");
        }
        // The length is last - first + 1 because the end is included: 100 to 199 is 100 bytes. A
        // partial reply needs status 206, a full one 200.
        test_support::HttpScriptedResponse clip =
            test_support::HttpScriptedResponse::Body(partial ? 206 : 200, clip_.substr(first, last - first + 1));
        clip.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}};
        // Tells the client which part it got and the full size, as in "bytes 100-199/1000".
        if (partial)
            clip.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                           "/" + std::to_string(clip_.size()));
        return clip;
    }

    std::string clip_;
    test_support::HttpTestServer server_;
};

// Path and playing state come from one report, so the new path can never be paired with the
// playing state of the source before it.
bool Plays(Controller& controller, HWND window, const std::string& path) {
    return WaitFor(
        [&] {
            const nlohmann::json report = controller.Report(window);
            return report.value("path", std::string()) == path && report.value("playing", false);
        },
        20000);
}

// Asks the player over the controller which file is open. Counting the texts first keeps an
// earlier answer from matching, and a negative index means that none matched in time.
testing::AssertionResult AnswersFile(Controller& controller, HWND window, const std::string& path) {
    const size_t from = controller.TextCount();
    if (!controller.Query(window, "file")) return testing::AssertionFailure() << "the query was not sent";
    if (controller.WaitForText(from, [&](const std::string& t) { return t == "file:" + path; }, 3000) < 0)
        return testing::AssertionFailure() << "file answer: "
                                           << (controller.TextCount() > from ? controller.Texts().back().text : "none");
    return testing::AssertionSuccess();
}

// Opens the dialog from its menu entry, types the text and presses Enter.
testing::AssertionResult EnterInOpenUrlDialog(Player& player, HWND window, const std::string& text) {
    if (!RunMenuCommand(window, "MOpenURL")) return testing::AssertionFailure() << "the menu command was not sent";
    HWND dialog = player.WaitForWindow(kOpenUrlWindowClass, nullptr, 10000);
    if (dialog == nullptr) return testing::AssertionFailure() << "the menu entry opened no dialog";
    // Proves that the dialog is modal before anything is typed into it.
    if (IsWindowEnabled(window)) return testing::AssertionFailure() << "the main window stays enabled";
    TypeText(dialog, text);
    PressKey(dialog, VK_RETURN);
    if (!WaitFor([&] { return !IsWindow(dialog); }, 5000))
        return testing::AssertionFailure() << "Enter did not close the dialog";
    // The main window must take input again before the caller goes on to drive it.
    if (!WaitFor([&] { return IsWindowEnabled(window) != FALSE; }, 3000))
        return testing::AssertionFailure() << "the main window stays disabled";
    return testing::AssertionSuccess();
}

// A run of the variant against the sources' server.
class ProgramRadio : public PlayerProgramTest {
protected:
    // A failed ASSERT in here returns only from this helper, so each test checks HasFatalFailure()
    // before it uses the window or the controller.
    void Start(const Environment& environment) {
        ASSERT_TRUE(server_.listening());
        player_ = std::make_unique<Player>(VariantPlayer(), fs::path(), environment);
        ASSERT_TRUE(player_->started());
        window_ = player_->WaitForMainWindow();
        ASSERT_NE(window_, nullptr);
        controller_ = std::make_unique<Controller>();
    }
    void CloseAndExit() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        ASSERT_TRUE(player_->Exited(20000));
        EXPECT_EQ(player_->ExitCode(), 0u);
    }
    Player& player() { return *player_; }
    Controller& controller() { return *controller_; }

    // Declared first so that it is destroyed last: the player streams from it until its own end.
    SourcesServer server_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<Controller> controller_;
    HWND window_ = nullptr;
};

TEST_F(ProgramRadio, TheRadioButtonListsTheServersStationsAndAClickPlaysOne) {
    // The variable points the radio list at the loopback server, so the test needs no outside
    // network.
    Start({{L"DEVUROROV_E2E_RADIO_BASE", server_.Base()}});
    if (HasFatalFailure()) return;
    nlohmann::json report;

    const SIZE client = ClientOf(window_);
    PostMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(client.cx / 2, client.cy - 10));
    ASSERT_TRUE(WaitFor([&] { return LayerShown(report = controller().Report(window_), kBottomMenuLayer); }, 5000))
        << "the pointer did not show the bottom menu";
    ASSERT_TRUE(report["nodes"].contains("btShowRadio")) << report["nodes"];
    Click(window_, NodeCentre(report, "btShowRadio"));
    ASSERT_TRUE(WaitFor(
        [&] {
            // Two stations, not three: the "." row and the sub-list count, while the local file of
            // the main list is refused.
            report = controller().Report(window_);
            return LayerShown(report, kPlaylistLayer) && report.value("radio_station_count", 0) == 2;
        },
        20000))
        << "no radio list: " << report.dump();
    EXPECT_EQ(report.value("list_panel_mode", -1), 1);
    // Opening the panel costs a single request for the list.
    EXPECT_EQ(server_.ListRequests(), 1u);
    // "." and the sub-list, titled by its file name.
    ASSERT_EQ(report["grid_rows"].size(), 2u) << report["grid_rows"];
    EXPECT_EQ(report["grid_rows"][1].back(), "jazz.pls") << report["grid_rows"];

    Click(window_, GridRowPoint(report, 1));
    ASSERT_TRUE(WaitFor(
        [&] {
            // The main list also has two rows, so the count alone would pass before the sub-list
            // arrives; the title settles it. The size is tested first to keep the index in range.
            report = controller().Report(window_);
            return report["grid_rows"].size() == 2 && report["grid_rows"][1].back() == "Loopback FM";
        },
        20000))
        << "the sub-list did not open: " << report["grid_rows"] << " asked: " << server_.Targets();
    EXPECT_EQ(report["grid_rows"][0].back(), "..");

    // Row 1 again, as row 0 now leads back to the main list.
    Click(window_, GridRowPoint(report, 1));
    const std::string station = server_.Url("/station.mp4");
    EXPECT_TRUE(Plays(controller(), window_, station)) << controller().Report(window_).dump() << " asked: " << server_.Targets();
    EXPECT_TRUE(AnswersFile(controller(), window_, station));

    CloseAndExit();
    // The saved lists equal the served text byte for byte, so even the refused local entry stays
    // in the file and is filtered only when the list is shown.
    EXPECT_EQ(ReadAll(folder_ / L"Radio" / L"RUZRadio.pls"), server_.MainList());
    EXPECT_EQ(ReadAll(folder_ / L"Radio" / L"jazz.pls"), server_.SubList());
    const std::string settings = ReadAll(folder_ / L"SettingsX.ini");
    EXPECT_NE(settings.find("[Radio]"), std::string::npos) << settings;
    // The settings keep the sub-list's address and the row within it, here 1 for the station that
    // was clicked.
    EXPECT_NE(settings.find("RadioStationList=" + server_.Url("/jazz.pls")), std::string::npos) << settings;
    EXPECT_NE(settings.find("RadioStation=1"), std::string::npos) << settings;
}

TEST_F(ProgramRadio, TheOpenUrlDialogPlaysATypedAddressAndKeepsItWithoutItsPassword) {
    Start({});
    if (HasFatalFailure()) return;

    const std::string plain = server_.Url("/typed.mp4");
    // Cuts the scheme off so that a user name and password can be put in front of the host.
    const std::string host_and_path = plain.substr(std::string("http://").size());
    const std::string typed = "http://user:secret@" + host_and_path;
    // The spaces around the address must be trimmed, because the path expected next has none.
    ASSERT_TRUE(EnterInOpenUrlDialog(player(), window_, "  " + typed + " "));
    // The player opens the address with its password intact; it is dropped only from what gets
    // saved.
    EXPECT_TRUE(Plays(controller(), window_, typed)) << controller().Report(window_).dump() << " asked: " << server_.Targets();

    CloseAndExit();
    const std::string settings = ReadAll(folder_ / L"SettingsX.ini");
    const size_t section = settings.find("[OpenURL]");
    ASSERT_NE(section, std::string::npos) << settings;
    // Searched from the section's start on. The equals sign ties the match to the beginning of a
    // value, so the address must be stored with the user name and without the password.
    EXPECT_NE(settings.find("=http://user@" + host_and_path, section), std::string::npos) << settings;
    // Searches the whole file, so the password may not turn up in another section either.
    EXPECT_EQ(settings.find("secret"), std::string::npos) << settings;
}

TEST_F(ProgramRadio, APlaylistAddressFromTheDialogKeepsOnlyItsNetworkRows) {
    Start({});
    if (HasFatalFailure()) return;

    ASSERT_TRUE(EnterInOpenUrlDialog(player(), window_, server_.Url("/list.pls")));
    const std::string stream = server_.Url("/typed.mp4");
    // The played path is the stream's own address, not that of the playlist it came from.
    EXPECT_TRUE(Plays(controller(), window_, stream)) << controller().Report(window_).dump() << " asked: " << server_.Targets();
    EXPECT_TRUE(AnswersFile(controller(), window_, stream));
    // Exactly one row is left of three: the local path and the share are gone, not merely skipped
    // in playback.
    EXPECT_EQ(controller().Report(window_)["playlist"], nlohmann::json::array({stream}));

    CloseAndExit();
    // The saved list matches the one in memory, so the dropped rows do not return at the next
    // start.
    EXPECT_EQ(ReadAll(folder_ / L"PlayList.pls"),
              "[playlist]\r\nFile1=" + stream + "\r\nTitle1=Stream\r\nLength1=-1\r\nNumberOfEntries=1\r\nVersion=2\r\n");
}

}  // namespace
