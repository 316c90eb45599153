// Opening media in the real player (the test variant): the open-file dialog
// through the variant's stand-in (its answer comes from a file the test
// writes), and a URL with a password on the command line, whose password
// is neither written to the settings folder nor given out to a controller.

#include "player/app/program_e2e.h"

#include "test_support/http_server.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;

namespace {

using ProgramOpen = PlayerProgramTest;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

TEST_F(ProgramOpen, TheOpenDialogsAnswerIsPlayedAndACancelChangesNothing) {
    Seed("[General]\r\nrepeat1=1\r\nrepeat2=0\r\n");
    test_support::TempDir temp;
    const fs::path first = temp.path() / L"first.mp4";
    const fs::path chosen = temp.path() / L"chosen \u0142.mp4";  // outside the ANSI code page
    for (const fs::path& copy : {first, chosen}) fs::copy_file(StandinMedia() / L"clip.mp4", copy);
    const fs::path answer = temp.path() / L"answer.txt";
    const fs::path record = VariantPlayer().parent_path() / L"open_dialogs.txt";
    std::error_code ignored;
    fs::remove(record, ignored);

    Player player(VariantPlayer(), first, {{L"DEVUROROV_E2E_OPEN_ANSWER", answer.wstring()}});
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    auto path = [&] { return controller.Report(window).value("path", std::string()); };
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";

    // Cancelled (no answer): the clip plays on.
    PressKey(window, 'O');
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }, 5000)) << "the O key opened no dialog";
    EXPECT_EQ(path(), Utf8(first));
    EXPECT_TRUE(controller.Report(window).value("playing", false));

    // The menu's "open audio" entry and the O key (video) play the answer.
    std::ofstream(answer, std::ios::binary) << Utf8(chosen);
    ASSERT_TRUE(RunMenuCommand(window, "MOpenAudio"));
    EXPECT_TRUE(WaitFor([&] { return path() == Utf8(chosen) && controller.Report(window).value("playing", false); },
                        10000))
        << controller.Report(window).dump();
    std::ofstream(answer, std::ios::binary | std::ios::trunc) << Utf8(first);
    PressKey(window, 'O');
    EXPECT_TRUE(WaitFor([&] { return path() == Utf8(first); }, 10000)) << controller.Report(window).dump();

    // Title and filter: video (2) for the key, audio (3) for the entry.
    const std::string lines = ReadAll(record);
    EXPECT_EQ(lines, "DEVUrorov - Open file|2\r\nDEVUrorov - Open file|3\r\nDEVUrorov - Open file|2\r\n") << lines;

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
}

TEST_F(ProgramOpen, AUrlsPasswordIsNeitherStoredNorGivenOut) {
    Seed("[General]\r\nRemoteOn=1\r\nAutoResume=1\r\nrepeat1=0\r\nrepeat2=0\r\n");
    const std::string clip = ReadAll(StandinMedia() / L"clip.mp4");
    ASSERT_FALSE(clip.empty());
    // libVLC asks for "Range: bytes=<from>-" and reads on from there.
    test_support::HttpTestServer server([&](const test_support::HttpRecordedRequest& request) {
        const std::string range = request.Header("Range");
        size_t from = 0;
        if (range.rfind("bytes=", 0) == 0) from = std::min<size_t>(std::strtoull(range.c_str() + 6, nullptr, 10), clip.size());
        test_support::HttpScriptedResponse response =
            test_support::HttpScriptedResponse::Body(range.empty() ? 200 : 206, clip.substr(from));
        response.headers.emplace_back("Content-Type", "video/mp4");
        response.headers.emplace_back("Accept-Ranges", "bytes");
        if (!range.empty())
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                               std::to_string(clip.size() - 1) + "/" +
                                                               std::to_string(clip.size()));
        return response;
    });
    ASSERT_TRUE(server.listening());
    const std::string secret = "s3cretWord";
    const std::string url = "http://viewer:" + secret + "@127.0.0.1:" + std::to_string(server.port()) + "/movie.mp4";
    const std::string shown = "http://viewer@127.0.0.1:" + std::to_string(server.port()) + "/movie.mp4";

    Player player(VariantPlayer(), fs::path(), {}, L"\"" + std::wstring(url.begin(), url.end()) + L"\"");
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000))
        << controller.Report(window).dump() << "\n" << (server.RequestCount() ? server.Requests()[0].raw_head : "no request");

    const size_t from = controller.TextCount();
    ASSERT_TRUE(controller.Query(window, "file"));
    const int answer = controller.WaitForText(from, [](const std::string& t) { return t.rfind("file:", 0) == 0; }, kStateWaitMs);
    ASSERT_GE(answer, 0) << "no file answer";
    const std::string file = controller.Texts()[answer].text;
    EXPECT_EQ(file.find(secret), std::string::npos) << file;

    // The end of the session writes the settings, the resume position and the history.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &result);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    bool url_kept = false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = ReadAll(entry.path());
        EXPECT_EQ(text.find(secret), std::string::npos) << entry.path().string() << ":\n" << text;
        url_kept = url_kept || text.find(shown) != std::string::npos;
    }
    EXPECT_TRUE(url_kept) << "the URL without its password is kept nowhere";
}

}  // namespace
