// The real program end to end with the files it writes: password
// protection (F10, the password dialog driven by posted messages, the
// relock at exit, at the end of the session and before a power action; a
// locked file opened at start) and the saved playlist.

#include "player/app/program_e2e.h"
#include "player/app/program_e2e_input.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;
using namespace e2e;
using test_support::ReadAll;

namespace {

using ProgramFiles = PlayerProgramTest;

constexpr wchar_t kPasswordWindowClass[] = L"DEVUrorovPasswordWindow";

// The trailer form of `original` locked with `password` (at most 8 bytes):
// "RUZ2    " over the first 8 bytes, then the inverted, space-padded
// password and the original first 8 bytes appended.
std::string LockedForm(const std::string& original, const std::string& password) {
    // The original must hold at least 8 bytes, as the marker replaces them one for one. Only the
    // two blocks appended at the end make the file longer, by 16 bytes.
    std::string locked = original;
    locked.replace(0, 8, "RUZ2    ");
    std::string padded = password;
    // Pads a short password and would cut a longer one: "abc" becomes "abc" and five spaces.
    padded.resize(8, ' ');
    // The complement is worked out as an int, so the cast keeps just its low byte: 'a' is 0x61 and
    // gives 0x9E, a space is 0x20 and gives 0xDF.
    for (char& c : padded) c = static_cast<char>(~static_cast<unsigned char>(c));
    return locked + padded + original.substr(0, 8);
}

// A private copy of the sample clip in its own temporary folder, so that locking it never touches
// the sample other tests use. The original bytes stay in memory for comparison, while Bytes()
// reads the disk anew on each call.
class ProtectedCopy {
public:
    ProtectedCopy() : original_(ReadAll(SampleClip())), path_(folder_.File(L"protected clip.mp4")) {
        fs::copy_file(SampleClip(), path_);
    }
    const fs::path& path() const { return path_; }
    const std::string& original() const { return original_; }
    std::string Bytes() const { return ReadAll(path_); }

private:
    // Must stay above path_: members are initialised in the order of their declaration, and path_
    // is built from this folder.
    test_support::TempDir folder_;
    std::string original_;
    fs::path path_;
};

// Starts the variant on the copy, waits for playback and protects the file
// with F10 and "abc" typed twice; false (with the reason) when a step fails.
struct ProtectedRun {
    // Declared before the player, whose initialiser needs its path. Destruction runs in reverse,
    // so the player goes before the folder that holds its file.
    ProtectedCopy copy;
    Player player{VariantPlayer(), copy.path()};
    Controller controller;
    HWND window = nullptr;

    // Returns a result instead of asserting, so a test can stop on it with ASSERT_TRUE and still
    // print the step that failed. On success the main window is enabled again and the file is
    // still unlocked on disk.
    testing::AssertionResult StartAndProtect() {
        if (!player.started()) return testing::AssertionFailure() << "the player did not start";
        window = player.WaitForMainWindow();
        if (window == nullptr) return testing::AssertionFailure() << "no main window";
        if (!WaitFor([&] { return controller.Report(window).value("playing", false); }, 10000))
            return testing::AssertionFailure() << "the copy does not play";
        PressKey(window, VK_F10);
        HWND dialog = player.WaitForWindow(kPasswordWindowClass, nullptr, 10000);
        if (dialog == nullptr) return testing::AssertionFailure() << "F10 opened no password dialog";
        // The dialog is modal, so its owner has to be disabled while it is open.
        if (IsWindowEnabled(window)) return testing::AssertionFailure() << "the main window stays enabled";
        TypeText(dialog, "abc");
        // Moves from the first password field to the second, which must receive the same text.
        PressKey(dialog, VK_TAB);
        TypeText(dialog, "abc");
        PressKey(dialog, VK_RETURN);
        if (!WaitFor([&] { return !IsWindow(dialog); }, 5000))
            return testing::AssertionFailure() << "Enter did not close the dialog";
        // Waited for on its own, since the dialog's window being gone does not prove that its
        // owner takes input again.
        if (!WaitFor([&] { return IsWindowEnabled(window) != FALSE; }, kStateWaitMs))
            return testing::AssertionFailure() << "the main window stays disabled";
        // Accepting the password only arms the protection: the bytes must stay as they were until
        // the player lets go of the file.
        if (copy.Bytes() != copy.original())
            return testing::AssertionFailure() << "the file changed while it plays";
        return testing::AssertionSuccess();
    }
};

// Protection asked for during playback takes effect at a normal close. The file is read after the
// process has exited, so no write can still be under way.
TEST_F(ProgramFiles, F10ProtectsThePlayingFileWhichIsLockedAtExit) {
    ProtectedRun run;
    ASSERT_TRUE(run.StartAndProtect());
    PostMessageW(run.window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.player.Exited(10000));
    EXPECT_EQ(run.player.ExitCode(), 0u);
    const std::string locked = run.copy.Bytes();
    // 16 is the 8 bytes of inverted password plus the 8 saved first bytes. The test stops here on
    // a wrong size, because the offsets below count back from the end.
    ASSERT_EQ(locked.size(), run.copy.original().size() + 16);
    // The golden bytes of "abc": the marker, the inverted padded password, the first bytes.
    EXPECT_EQ(locked.substr(0, 8), "RUZ2    ");
    // Spelled out by hand rather than taken from LockedForm, so a mistake in that helper cannot
    // hide behind itself: 61 62 63 20 inverts to 9E 9D 9C DF.
    EXPECT_EQ(locked.substr(locked.size() - 16, 8), "\x9E\x9D\x9C\xDF\xDF\xDF\xDF\xDF");
    EXPECT_EQ(locked.substr(locked.size() - 8), run.copy.original().substr(0, 8));
    EXPECT_TRUE(locked == LockedForm(run.copy.original(), "abc")) << "the file does not hold the locked form";
}

TEST_F(ProgramFiles, ALockedFileAsksItsPasswordPlaysUnlockedAndIsLockedAgainAtExit) {
    ProtectedCopy copy;
    const std::string locked = LockedForm(copy.original(), "abc");
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the next line and the player read them.
    std::ofstream(copy.path(), std::ios::binary | std::ios::trunc) << locked;
    ASSERT_TRUE(copy.Bytes() == locked);
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";
    Player player(VariantPlayer(), copy.path());
    ASSERT_TRUE(player.started());
    // The dialog is awaited before the main window, because playback cannot begin until the
    // password is right.
    HWND dialog = player.WaitForWindow(kPasswordWindowClass, nullptr, kWindowWaitMs);
    ASSERT_NE(dialog, nullptr) << "no password dialog for the locked file";
    // A wrong password clears the field and asks again.
    TypeText(dialog, "abd");
    PressKey(dialog, VK_RETURN);
    // Sent to the same dialog handle, so the dialog must survive the wrong try. Were the old text
    // kept, the field would hold "abdabc" and this try would fail too.
    TypeText(dialog, "abc");
    PressKey(dialog, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, 5000)) << "the right password did not close the dialog";
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 10000))
        << "the unlocked file does not play";
    Sleep(1000);  // the first pictures
    // Playing alone would not show that the picture decodes, so a real frame is written out and
    // more than half of it must be lit.
    const std::string picture = DumpFrame(window, frame);
    ASSERT_FALSE(picture.empty()) << "no frame written";
    EXPECT_GT(LitShare(picture), 0.5) << "the video area is black";
    // Compared before the close is posted, so this shows the state during playback and not one
    // left by the exit.
    EXPECT_TRUE(copy.Bytes() == copy.original()) << "the file is not unlocked while it plays";
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_EQ(player.ExitCode(), 0u);
    EXPECT_TRUE(copy.Bytes() == locked) << "the file is not locked again after the exit";
}

TEST_F(ProgramFiles, TheEndOfTheSessionLocksTheProtectedFileBeforeTheProcessIsKilled) {
    ProtectedRun run;
    ASSERT_TRUE(run.StartAndProtect());
    DWORD_PTR answer = 0;
    // Sent, not posted, as the reply is needed. The return value says whether the window answered
    // within the time limit, and the answer itself says whether it agrees to the end of the
    // session.
    ASSERT_NE(SendMessageTimeoutW(run.window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
    EXPECT_NE(answer, 0u) << "the player refused the end of the session";
    // TRUE means that the session really is ending. The call returns once the handler is done, and
    // the file is then read a single time, without a wait that could excuse a late lock.
    ASSERT_NE(SendMessageTimeoutW(run.window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0);
    // The system ends the process right after WM_ENDSESSION returns: the file must be locked by then.
    EXPECT_TRUE(run.copy.Bytes() == LockedForm(run.copy.original(), "abc"))
        << "the file is not locked when WM_ENDSESSION returns";
}

TEST_F(ProgramFiles, APowerOffAfterPlaybackLocksTheProtectedFileBeforeItsRequest) {
    const fs::path requests = VariantPlayer().parent_path() / L"power_requests.txt";
    std::error_code ignored;
    // A file left by an earlier run could already contain "PowerOff" and satisfy the wait below
    // too soon. With the error code, a missing file raises no exception.
    fs::remove(requests, ignored);
    ProtectedRun run;
    ASSERT_TRUE(run.StartAndProtect());
    ASSERT_TRUE(RunMenuCommand(run.window, "MCloseNormal"));
    // The choice has to be registered before the clip ends, or no countdown would follow.
    ASSERT_TRUE(WaitFor([&] { return run.controller.Report(run.window).value("after_playback_action", 0) == 1; }, kStateWaitMs));
    // The countdown starts only when the clip has played to its end, hence the longer limit.
    ASSERT_TRUE(WaitFor([&] { return run.controller.Report(run.window).value("after_playback_seconds", 0) > 0; }, 20000))
        << "no countdown at the end";
    // Moves the player's clock on by 31 s instead of waiting, to get past what is left of the
    // countdown.
    ASSERT_TRUE(AdvanceClock(run.window, 31000));
    ASSERT_TRUE(WaitFor([&] { return ReadAll(requests).find("PowerOff") != std::string::npos; }, 5000))
        << "no power-off request: " << ReadAll(requests);
    // Read once, as soon as the request shows up. A lock made after the request could be missed
    // here, which is the order under test.
    EXPECT_TRUE(run.copy.Bytes() == LockedForm(run.copy.original(), "abc"))
        << "the file is not locked at the power-off request";
    // The window still exists, so the lock came from the power action and not from the player
    // closing.
    EXPECT_TRUE(IsWindow(run.window));
    fs::remove(requests, ignored);
}

TEST_F(ProgramFiles, TheSavedPlaylistShowsInItsPanelPlaysARowAndKeepsARemoval) {
    test_support::TempDir media;
    const fs::path first = media.File(L"first.mp4");
    const fs::path second = media.File(L"second.mp4");
    fs::copy_file(SampleClip(), first);
    fs::copy_file(SampleClip(), second);
    // A BOM, LF line ends and the entries out of order.
    Seed("");
    std::ofstream(folder_ / L"PlayList.pls", std::ios::binary)
        << "\xEF\xBB\xBF[playlist]\nFile2=" << Utf8(second) << "\nTitle2=Second\nFile1=" << Utf8(first)
        << "\nTitle1=First\nNumberOfEntries=2\n";
    fs::remove(folder_ / L"SettingsX.ini");

    // The empty path gives the player no file to open, so its list can only come from the saved
    // playlist.
    Player player(VariantPlayer(), fs::path());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    nlohmann::json report;
    // The lambda stores each report it fetches, so after the wait the variable holds the very one
    // that met the condition. The later waits use the same pattern.
    ASSERT_TRUE(WaitFor([&] { return (report = controller.Report(window)).contains("playlist"); }, 10000));
    // The rows follow the numbers in the keys, not the order of the lines: File2 stands first in
    // the file but comes second here.
    EXPECT_EQ(report["playlist"], nlohmann::json::array({Utf8(first), Utf8(second)})) << report["playlist"];

    // The list panel's button on the bottom menu, shown by the pointer.
    const SIZE client = ClientOf(window);
    // A point in the middle, 10 pixels above the bottom edge, where the menu reacts to the
    // pointer.
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(client.cx / 2, client.cy - 10));
    ASSERT_TRUE(WaitFor([&] { return LayerShown(report = controller.Report(window), kBottomMenuLayer); }, 5000))
        << "the pointer did not show the bottom menu";
    ASSERT_TRUE(report["nodes"].contains("btShowPlayList")) << report["nodes"];
    Click(window, NodeCentre(report, "btShowPlayList"));
    ASSERT_TRUE(WaitFor([&] { return LayerShown(report = controller.Report(window), kPlaylistLayer); }, 5000))
        << "the button did not show the list panel";
    ASSERT_TRUE(report["nodes"].contains("PlayListOSD")) << report["nodes"];
    // Stops the test on a wrong count, since the next lines index both rows.
    ASSERT_EQ(report["grid_rows"].size(), 2u) << report["grid_rows"];
    EXPECT_EQ(report["grid_rows"][0].back(), "First") << report["grid_rows"];
    EXPECT_EQ(report["grid_rows"][1].back(), "Second") << report["grid_rows"];

    // A double click plays the second row.
    DoubleClick(window, GridRowPoint(report, 1));
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("path", std::string()) == Utf8(second); }, 10000))
        << "the double click did not open the second row: " << controller.Report(window).value("path", std::string());
    // Taken before the query, so only texts that arrive afterwards count and an older answer
    // cannot pass for this one.
    const size_t from = controller.TextCount();
    ASSERT_TRUE(controller.Query(window, "file"));
    EXPECT_GE(controller.WaitForText(from, [&](const std::string& t) { return t == "file:" + Utf8(second); }, kStateWaitMs), 0)
        << "file answer: " << (controller.TextCount() > from ? controller.Texts().back().text : "none");

    // The first row selected and removed: the saved list holds the rest.
    Click(window, GridRowPoint(controller.Report(window), 0));
    // Fetched again after the selecting click, so the button's position comes from the current
    // layout.
    report = controller.Report(window);
    ASSERT_TRUE(report["nodes"].contains("PlaylistRemove")) << report["nodes"];
    Click(window, NodeCentre(report, "PlaylistRemove"));
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window)["playlist"].size() == 1; }, 5000))
        << controller.Report(window)["playlist"];
    report = controller.Report(window);
    EXPECT_EQ(report["playlist"][0], Utf8(second));
    ASSERT_EQ(report["grid_rows"].size(), 1u) << report["grid_rows"];
    EXPECT_EQ(report["grid_rows"][0].back(), "Second") << report["grid_rows"];
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    // The whole file is compared. The remaining entry moves from File2 to File1, the line ends
    // become CRLF, the BOM is gone, and the length and version lines are added.
    EXPECT_EQ(ReadAll(folder_ / L"PlayList.pls"),
              "[playlist]\r\nFile1=" + Utf8(second) + "\r\nTitle1=Second\r\nLength1=-1\r\nNumberOfEntries=1\r\nVersion=2\r\n");
}

TEST_F(ProgramFiles, ASavedAudioCdPlaylistIsEmptiedWithoutADisc) {
    Seed("");
    fs::remove(folder_ / L"SettingsX.ini");
    std::ofstream(folder_ / L"PlayList.pls", std::ios::binary)
        << "[playlist]\r\nFile1=cdda:///D:/\r\nTitle1=Track 1\r\nNumberOfEntries=1\r\n";
    Player player(VariantPlayer(), fs::path());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    const std::string empty = "[playlist]\r\nNumberOfEntries=0\r\nVersion=2\r\n";
    // Guards the expected text itself: 12 bytes for the header line, 19 for the count and 11 for
    // the version, line ends included.
    EXPECT_EQ(empty.size(), 42u);
    // Awaited before the close is posted, so the list must be emptied while the player runs. The
    // same check after the exit shows that closing does not bring the row back.
    EXPECT_TRUE(WaitFor([&] { return ReadAll(folder_ / L"PlayList.pls") == empty; }, 5000))
        << ReadAll(folder_ / L"PlayList.pls");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
    EXPECT_EQ(ReadAll(folder_ / L"PlayList.pls"), empty);
}

}  // namespace
