// The real program end to end with the files it writes: password
// protection (F10, the password dialog driven by posted messages, the
// relock at exit, at the end of the session and before a power action) and
// the saved playlist.

#include "player/app/program_e2e.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;

namespace {

using ProgramFiles = PlayerProgramTest;

constexpr wchar_t kPasswordWindowClass[] = L"DEVUrorovPasswordWindow";

// The trailer form of `original` locked with `password` (at most 8 bytes):
// "RUZ2    " over the first 8 bytes, then the inverted, space-padded
// password and the original first 8 bytes appended.
std::string LockedForm(const std::string& original, const std::string& password) {
    std::string locked = original;
    locked.replace(0, 8, "RUZ2    ");
    std::string padded = password;
    padded.resize(8, ' ');
    for (char& c : padded) c = static_cast<char>(~static_cast<unsigned char>(c));
    return locked + padded + original.substr(0, 8);
}

void TypeText(HWND window, const std::string& text) {
    for (const char c : text) PostMessageW(window, WM_CHAR, static_cast<WPARAM>(c), 1);
}

class ProtectedCopy {
public:
    ProtectedCopy() : original_(ReadAll(SampleClip())), path_(folder_.File(L"protected clip.mp4")) {
        fs::copy_file(SampleClip(), path_);
    }
    const fs::path& path() const { return path_; }
    const std::string& original() const { return original_; }
    std::string Bytes() const { return ReadAll(path_); }

private:
    test_support::TempDir folder_;
    std::string original_;
    fs::path path_;
};

// Starts the variant on the copy, waits for playback and protects the file
// with F10 and "abc" typed twice; false (with the reason) when a step fails.
struct ProtectedRun {
    ProtectedCopy copy;
    Player player{VariantPlayer(), copy.path()};
    Controller controller;
    HWND window = nullptr;

    testing::AssertionResult StartAndProtect() {
        if (!player.started()) return testing::AssertionFailure() << "the player did not start";
        window = player.WaitForMainWindow();
        if (window == nullptr) return testing::AssertionFailure() << "no main window";
        if (!WaitFor([&] { return controller.Report(window).value("playing", false); }, 10000))
            return testing::AssertionFailure() << "the copy does not play";
        PressKey(window, VK_F10);
        HWND dialog = player.WaitForWindow(kPasswordWindowClass, nullptr, 10000);
        if (dialog == nullptr) return testing::AssertionFailure() << "F10 opened no password dialog";
        if (IsWindowEnabled(window)) return testing::AssertionFailure() << "the main window stays enabled";
        TypeText(dialog, "abc");
        PressKey(dialog, VK_TAB);
        TypeText(dialog, "abc");
        PressKey(dialog, VK_RETURN);
        if (!WaitFor([&] { return !IsWindow(dialog); }, 5000))
            return testing::AssertionFailure() << "Enter did not close the dialog";
        if (!WaitFor([&] { return IsWindowEnabled(window) != FALSE; }, 3000))
            return testing::AssertionFailure() << "the main window stays disabled";
        if (copy.Bytes() != copy.original())
            return testing::AssertionFailure() << "the file changed while it plays";
        return testing::AssertionSuccess();
    }
};

TEST_F(ProgramFiles, F10ProtectsThePlayingFileWhichIsLockedAtExit) {
    ProtectedRun run;
    ASSERT_TRUE(run.StartAndProtect());
    PostMessageW(run.window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.player.Exited(10000));
    EXPECT_EQ(run.player.ExitCode(), 0u);
    const std::string locked = run.copy.Bytes();
    EXPECT_EQ(locked.size(), run.copy.original().size() + 16);
    EXPECT_TRUE(locked == LockedForm(run.copy.original(), "abc")) << "the file does not hold the locked form";
}

TEST_F(ProgramFiles, TheEndOfTheSessionLocksTheProtectedFileBeforeTheProcessIsKilled) {
    ProtectedRun run;
    ASSERT_TRUE(run.StartAndProtect());
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(run.window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
    EXPECT_NE(answer, 0u) << "the player refused the end of the session";
    ASSERT_NE(SendMessageTimeoutW(run.window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0);
    // The system ends the process right after WM_ENDSESSION returns: the file must be locked by then.
    EXPECT_TRUE(run.copy.Bytes() == LockedForm(run.copy.original(), "abc"))
        << "the file is not locked when WM_ENDSESSION returns";
}

TEST_F(ProgramFiles, APowerOffAfterPlaybackLocksTheProtectedFileBeforeItsRequest) {
    const fs::path requests = VariantPlayer().parent_path() / L"power_requests.txt";
    std::error_code ignored;
    fs::remove(requests, ignored);
    ProtectedRun run;
    ASSERT_TRUE(run.StartAndProtect());
    ASSERT_TRUE(RunMenuCommand(run.window, "MCloseNormal"));
    ASSERT_TRUE(WaitFor([&] { return run.controller.Report(run.window).value("after_playback_action", 0) == 1; }, 3000));
    ASSERT_TRUE(WaitFor([&] { return run.controller.Report(run.window).value("after_playback_seconds", 0) > 0; }, 20000))
        << "no countdown at the end";
    ASSERT_TRUE(AdvanceClock(run.window, 31000));
    ASSERT_TRUE(WaitFor([&] { return ReadAll(requests).find("PowerOff") != std::string::npos; }, 5000))
        << "no power-off request: " << ReadAll(requests);
    EXPECT_TRUE(run.copy.Bytes() == LockedForm(run.copy.original(), "abc"))
        << "the file is not locked at the power-off request";
    EXPECT_TRUE(IsWindow(run.window));
    fs::remove(requests, ignored);
}

}  // namespace
