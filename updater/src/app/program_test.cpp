// The test variant of RUZUpdate.exe run as a real process: its boxes, exit
// codes, the stale-installation check and the per-user installation.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "test_support/temp_dir.h"
#include "test_support/updater/build_paths.h"
#include "test_support/updater/process.h"
#include "updater/src/app/command_line.h"
#include "updater/src/core/text.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::ReadAll;
using test_support::RegistryValueKeeper;

// Runs the updater's test build as child processes and judges it from outside, by exit code,
// message boxes, log, files and registry values. Each test has its own temporary install root,
// which the child receives in an environment variable. The registry values and the named mutex are
// not redirected: they belong to the current user and session, so tests running side by side would
// disturb each other. A typical test lays out files with the fixture's helpers, calls run(), then
// reads back what the child left.
const std::wstring kPlayerKey = L"Software\\DEVUrorov";
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

fs::path variant() { return test_support::build_output(UPDATER_TEST_VARIANT); }

// Gives nothing for an absent value and then leaves `type` untouched. Trailing zeros are dropped,
// so a value compares equal whether or not its terminator was stored; a test that cares about the
// terminator must read the raw bytes.
std::optional<std::wstring> read_string(HKEY root, const std::wstring& key, const wchar_t* name, DWORD* type = nullptr) {
    auto value = test_support::ReadRegistryValue(root, key, name);
    if (!value) return std::nullopt;
    if (type) *type = value->first;
    std::wstring text(reinterpret_cast<const wchar_t*>(value->second.data()), value->second.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

class Program : public testing::Test {
protected:
    // Tests that expect no autostart after a refusal would fail on a value left from earlier.
    // Members are constructed before SetUp runs, so the registry keepers already exist when the
    // value is deleted.
    void SetUp() override {
        test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate");
    }

    fs::path updater() const { return root_.path() / L"DEVUrorov" / L"Updater"; }
    fs::path installed() const { return updater() / L"RUZUpdate.exe"; }
    std::string log() const { return ReadAll(updater() / L"self-update.log"); }
    // Path and argument are each in quotes. The tests compare the whole string, so this must match
    // what the program writes character for character.
    std::wstring autostart() const { return L"\"" + installed().native() + L"\" \"sleep\""; }

    // Runs a program with the install root of this test; its exit code.
    std::optional<DWORD> run(const fs::path& program, const std::vector<std::wstring>& arguments,
                             DWORD timeout_ms = 60000) {
        ChildProcess child;
        // An empty result means that the child did not start or was still running at the timeout.
        // Comparing the result with an exit code fails in both cases.
        if (!child.Start(program, arguments, environment())) return std::nullopt;
        return child.Wait(timeout_ms);
    }
    std::vector<std::pair<std::wstring, std::wstring>> environment() const {
        return {{L"DEVUROROV_TEST_INSTALL_ROOT", root_.path().native()}};
    }
    // An ASSERT in a helper leaves just the helper: the failure is recorded, but the calling test
    // goes on. FALSE lets the copy replace an existing file, which the tests that loop over cases
    // need.
    void place_installed_copy(const fs::path& from) {
        fs::create_directories(updater() / L"staging");
        ASSERT_TRUE(CopyFileW(from.c_str(), installed().c_str(), FALSE));
    }
    void write_record(const fs::path& player) {
        fs::create_directories(updater());
        std::string path = core::to_utf8(player.native());
        std::string escaped;
        // Doubles backslashes for JSON, so C:\a becomes C:\\a. Quotes and control characters need
        // no care because Windows file names cannot contain them.
        for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a child can read it.
        std::ofstream(updater() / L"installation.json", std::ios::binary) << "{\"player\":\"" << escaped << "\"}";
    }

    test_support::TempDir root_;
    RegistryValueKeeper run_{HKEY_CURRENT_USER, kRunKey, L"RUZUpdate"};
    RegistryValueKeeper version_{HKEY_CURRENT_USER, kPlayerKey, L"Version"};
};

TEST_F(Program, BoxesForUsageErrorHelpAndVersion) {
    struct Case {
        std::vector<std::wstring> arguments;
        std::string text;
        DWORD exit_code;
    };
    // Option names are case-sensitive, so --Help is a usage error while --help is not. A help
    // option followed by another argument is a usage error too, and both end with 1.
    const Case cases[] = {
        {{L"--Help"}, std::string(usage_error_text()), 1},
        {{L"-h", L"x"}, std::string(usage_error_text()), 1},
        {{L"--help"}, help_text(), 0},
        {{L"--version"}, "DEVUrorov Updater 10.0.4.0", 0},
    };
    // All at once: each process's first window takes long under Wine.
    ChildProcess children[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) ASSERT_TRUE(children[i].Start(variant(), cases[i].arguments, environment()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::optional<test_support::MessageBoxSeen> box =
            test_support::WaitForMessageBox(children[i].pid(), L"DEVUrorov Updater", 90000);
        ASSERT_TRUE(box.has_value()) << i;
        EXPECT_EQ(box->text, core::to_utf16(cases[i].text)) << i;
        // A wait of zero returns nothing while the process still runs, which shows that the box is
        // holding it open.
        EXPECT_EQ(children[i].Wait(0), std::nullopt) << "ends only when the box is closed";
        test_support::PressDialogButton(box->window, IDOK);
        EXPECT_EQ(children[i].Wait(30000), cases[i].exit_code) << i;
    }
    // The box check above takes its expected text from help_text() as well and would follow any
    // change to it; the fixed length notices one.
    EXPECT_EQ(help_text().size(), 460u);
    // A usage error logs nothing.
    EXPECT_FALSE(fs::exists(updater() / L"self-update.log"));
}

TEST_F(Program, ASecondNormalStartEndsAtOnce) {
    // Created without taking ownership, so the mere existence of the mutex must be enough to turn
    // the second start away. The handle stays open until the child has ended, since closing the
    // last one removes the mutex.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"DEVUrorovUpdate");
    ASSERT_NE(mutex, nullptr);
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(run(variant(), {}), 0u);
    EXPECT_LT(GetTickCount64() - start, 8000u) << "no window was shown";
    CloseHandle(mutex);
    // The install folder was prepared before the lock.
    EXPECT_TRUE(fs::is_directory(updater() / L"staging"));
    EXPECT_EQ(log(), "");
}

TEST_F(Program, InstalledCopyWithoutItsRecordLogsAndEnds) {
    // Copies the program but writes no installation.json. Windows error 2 is "file not found"; the
    // failure goes to the log while the exit code stays 0.
    place_installed_copy(variant());
    EXPECT_EQ(run(installed(), {L"sleep"}), 0u);
    EXPECT_NE(log().find(" Cannot read updater file: Windows error 2"), std::string::npos) << log();
}

TEST_F(Program, InstalledCopyWithItsPlayerGoesOn) {
    place_installed_copy(variant());
    // Two bytes are enough for the player, as this start checks that the file is there and does
    // not need a program that can run.
    write_record(root_.Write(L"DEVUrorov.exe", "MZ"));
    ASSERT_TRUE(test_support::WriteRegistryString(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate", autostart()));
    EXPECT_EQ(run(installed(), {L"sleep"}), 0u);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(read_string(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate"), autostart());
}

TEST_F(Program, PlayerGoneRemovesOnlyItsOwnAutostart) {
    place_installed_copy(variant());
    write_record(root_.path() / L"gone" / L"DEVUrorov.exe");
    // Same value name and file name but another folder, so this entry belongs to a different copy
    // and must survive.
    const std::wstring other = L"\"C:\\Other\\RUZUpdate.exe\" \"sleep\"";
    for (const std::wstring& value : {autostart(), other}) {
        ASSERT_TRUE(test_support::WriteRegistryString(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate", value));
        // Clears the previous round's log, so that the search below can match only this run's
        // line. On the first round there may be no file, which fs::remove accepts.
        fs::remove(updater() / L"self-update.log");
        EXPECT_EQ(run(installed(), {L"sleep"}), 0u);
        std::optional<std::wstring> left = read_string(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate");
        if (value == other) {
            EXPECT_EQ(left, other);
        } else {
            EXPECT_FALSE(left.has_value());
        }
        // Expected in both rounds, even in the one where the other copy's entry was left alone.
        EXPECT_NE(log().find(" Player executable is absent; removed stale per-user autostart\n"), std::string::npos)
            << log();
    }
}

TEST_F(Program, FreshInstall) {
    fs::create_directories(root_.path() / L"Player Folder");
    fs::path player = root_.Write(L"Player Folder\\DEVUrorov.exe", "MZ");
    ASSERT_EQ(run(variant(), {L"--install-user", player.native(), L"V10.0.4"}), 0u) << log();
    // The installed file must be a byte-for-byte copy of the program that ran the installation,
    // and no install.exe may stay beside it.
    EXPECT_EQ(ReadAll(installed()), ReadAll(variant()));
    EXPECT_FALSE(fs::exists(updater() / L"install.exe"));
    std::string escaped;
    for (char c : core::to_utf8(player.native())) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(ReadAll(updater() / L"installation.json"), "{\"player\":\"" + escaped + "\"}");
    DWORD type = 0;
    EXPECT_EQ(read_string(HKEY_CURRENT_USER, kPlayerKey, L"Version", &type), L"V10.0.4");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(read_string(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate", &type), autostart());
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    auto raw = test_support::ReadRegistryValue(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate");
    ASSERT_TRUE(raw.has_value());
    // Counts bytes, terminator included: a text of 10 characters takes 22. read_string strips the
    // zero, so the raw value is needed to see it.
    EXPECT_EQ(raw->second.size(), (autostart().size() + 1) * sizeof(wchar_t)) << "the terminating zero is stored";
    EXPECT_NE(log().find(" Installed 10.0.4.0 for current user\n"), std::string::npos) << log();
}

TEST_F(Program, InstallKeepsANewerFileAndReplacesOlderOrEqualOnes) {
    fs::path player = root_.Write(L"DEVUrorov.exe", "MZ");
    struct Case {
        fs::path installed_before;
        bool kept;
    };
    // Bytes appended after the image leave its version resource as it was. The file therefore has
    // an equal version but different content, which makes its replacement visible.
    fs::path refreshed = root_.path() / L"same-version.exe";
    fs::copy_file(variant(), refreshed);
    std::ofstream(refreshed, std::ios::binary | std::ios::app) << "overlay";
    for (const Case& c : {Case{test_support::build_output(UPDATER_TINY_NEWER), true},
                          Case{test_support::build_output(UPDATER_TINY_OLDER), false}, Case{refreshed, false}}) {
        place_installed_copy(c.installed_before);
        // Removed so that finding the record afterwards proves this run wrote it. That holds for
        // the newer file as well: the executable is kept, yet the record and the autostart are
        // still written.
        fs::remove(updater() / L"installation.json");
        ASSERT_EQ(run(variant(), {L"--install-user", player.native(), L"V10.0.5"}), 0u) << log();
        EXPECT_EQ(ReadAll(installed()), ReadAll(c.kept ? c.installed_before : variant())) << c.installed_before;
        EXPECT_TRUE(fs::exists(updater() / L"installation.json"));
        EXPECT_EQ(read_string(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate"), autostart());
    }
}

TEST_F(Program, TheInstalledFileItselfCopiesNothing) {
    fs::path player = root_.Write(L"DEVUrorov.exe", "MZ");
    place_installed_copy(variant());
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(installed().c_str(), GetFileExInfoStandard, &before));
    // Lets the clock move on, so that a write during the run would get a later time than the one
    // in `before`.
    Sleep(50);
    // Source and target are the same file here. The installation must leave it alone and still
    // write the record and the player's version.
    ASSERT_EQ(run(installed(), {L"--install-user", player.native(), L"V10.1"}), 0u) << log();
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(installed().c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
    EXPECT_EQ(ReadAll(installed()), ReadAll(variant()));
    EXPECT_FALSE(fs::exists(updater() / L"install.exe"));
    EXPECT_NE(ReadAll(updater() / L"installation.json").find("DEVUrorov.exe"), std::string::npos);
    EXPECT_EQ(read_string(HKEY_CURRENT_USER, kPlayerKey, L"Version"), L"V10.1");
}

TEST_F(Program, InstallRefusals) {
    fs::path player = root_.Write(L"DEVUrorov.exe", "MZ");
    struct Case {
        std::wstring player;
        std::wstring version;
        const char* text;
    };
    // The first three give a player that is no usable file: a bare name, a folder and a missing
    // path. The others give a bad version: no leading V, empty, and V with 63 digits, which makes
    // 64 characters.
    const Case cases[] = {
        {L"DEVUrorov.exe", L"V10", "Installed DEVUrorov executable is missing"},
        {root_.path().native(), L"V10", "Installed DEVUrorov executable is missing"},
        {root_.File(L"missing.exe"), L"V10", "Installed DEVUrorov executable is missing"},
        {player.native(), L"10.0", "Invalid installed player version"},
        {player.native(), L"", "Invalid installed player version"},
        {player.native(), L"V" + std::wstring(63, L'1'), "Invalid installed player version"},
    };
    for (const Case& c : cases) {
        // Each refusal must log its own text, so the line from the previous case has to go first.
        fs::remove(updater() / L"self-update.log");
        EXPECT_EQ(run(variant(), {L"--install-user", c.player, c.version}), 1u);
        EXPECT_NE(log().find(std::string(" ") + c.text + "\n"), std::string::npos) << log();
    }
    // The other side of the length limit: V with 62 digits is 63 characters and is accepted.
    EXPECT_EQ(run(variant(), {L"--install-user", player.native(), L"V" + std::wstring(62, L'1')}), 0u) << log();
}

TEST_F(Program, APendingTransactionOrAHeldLockRefuses) {
    fs::path player = root_.Write(L"DEVUrorov.exe", "MZ");
    fs::create_directories(updater() / L"staging");
    // An empty object is enough to refuse, so the file need not describe a real transaction.
    std::ofstream(updater() / L"pending.json") << "{}";
    EXPECT_EQ(run(variant(), {L"--install-user", player.native(), L"V10"}), 1u);
    EXPECT_NE(log().find(" Finish or recover the previous updater transaction before reinstalling\n"),
              std::string::npos)
        << log();
    // Must go before the second half, or the run would be refused for the pending transaction
    // again and the lock would go untested.
    fs::remove(updater() / L"pending.json");

    // Share mode 0 keeps every other open out, so the child's attempt fails with Windows error 32,
    // a sharing violation. The handle is closed after the child has ended.
    HANDLE lock = CreateFileW((updater() / L"update.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run(variant(), {L"--install-user", player.native(), L"V10"}), 1u);
    CloseHandle(lock);
    EXPECT_NE(log().find(" Another updater transaction is active: Windows error 32"), std::string::npos) << log();
    // Checked after both refusals: neither may leave a program, a record or an autostart entry
    // behind. The last check relies on SetUp having deleted the value.
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_FALSE(fs::exists(updater() / L"installation.json"));
    EXPECT_FALSE(read_string(HKEY_CURRENT_USER, kRunKey, L"RUZUpdate").has_value());
}

}  // namespace
}  // namespace app
