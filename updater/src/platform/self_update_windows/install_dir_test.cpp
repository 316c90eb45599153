/*
 * Checks the install folder, its guards, the path comparison, the transaction lock and the version
 * reader against real files in a temporary directory. The fixture redirects the install root there
 * before each test, and single tests replace the attribute reader, the running executable or the
 * elevation answer where the real one cannot be arranged. Teardown clears all of these, so a test
 * may set one and leave it. Many expectations compare error texts, so rewording an error message
 * has to be matched here.
 */
#include "updater/src/platform/self_update_windows/install_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "test_support/temp_dir.h"
#include "test_support/updater/build_paths.h"

namespace platform::self_update_windows {
namespace {

namespace fs = std::filesystem;

// root_ is a member, so the directory exists before SetUp and is removed only after TearDown has
// taken the override away.
class InstallFolder : public testing::Test {
protected:
    void SetUp() override { set_install_root_for_testing(root_.path()); }
    // The overrides are set through free functions and would carry over into the next test, so
    // each one is cleared here, including those that a given test never set.
    void TearDown() override {
        set_install_root_for_testing(std::nullopt);
        set_attribute_reader_for_testing({});
        set_running_executable_for_testing(std::nullopt);
        set_elevation_for_testing(std::nullopt);
    }
    fs::path updater() const { return root_.path() / L"DEVUrorov" / L"Updater"; }

    test_support::TempDir root_;
};

// install_dir names the updater folder but creates only its parent, so callers that need the
// folder itself must go through prepare_install_dir.
TEST_F(InstallFolder, InstallDirCreatesOnlyTheProductFolder) {
    Result<fs::path> folder = install_dir();
    ASSERT_TRUE(folder.ok()) << folder.error().text();
    EXPECT_EQ(*folder, updater());
    EXPECT_TRUE(fs::is_directory(root_.path() / L"DEVUrorov"));
    EXPECT_FALSE(fs::exists(updater()));
}

TEST_F(InstallFolder, PrepareCreatesTheFolderAndStaging) {
    Result<fs::path> folder = prepare_install_dir();
    ASSERT_TRUE(folder.ok()) << folder.error().text();
    EXPECT_TRUE(fs::is_directory(updater() / L"staging"));
    EXPECT_EQ(candidate_path(*folder), updater() / L"staging" / L"candidate.exe");
    EXPECT_EQ(staged_manifest_path(*folder), updater() / L"staging" / L"manifest.json");
    EXPECT_EQ(helper_path(*folder), updater() / L"staging" / L"helper.exe");
    EXPECT_EQ(installed_executable_path(*folder), updater() / L"RUZUpdate.exe");
    // A second time finds everything in place.
    EXPECT_TRUE(prepare_install_dir().ok());
}

TEST_F(InstallFolder, EachOwnFolderIsRefusedAsAReparsePoint) {
    for (const wchar_t* linked : {L"DEVUrorov", L"Updater", L"staging"}) {
        // The fake reader calls every path a plain directory except the one whose last component
        // is `linked`. Each pass therefore fails only if that very folder is checked, while the
        // folders on disk stay ordinary.
        set_attribute_reader_for_testing([linked](const fs::path& path) -> Result<uint32_t> {
            uint32_t attributes = FILE_ATTRIBUTE_DIRECTORY;
            if (path.filename() == linked) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            return attributes;
        });
        Result<fs::path> folder = prepare_install_dir();
        ASSERT_FALSE(folder.ok()) << linked;
        EXPECT_EQ(folder.error().text(), "Updater directories must not be reparse points");
    }
}

TEST_F(InstallFolder, RealAttributeReadingPassesPlainFoldersAndFiles) {
    EXPECT_TRUE(ensure_not_reparse_point(root_.path()).ok());
    EXPECT_TRUE(ensure_not_reparse_point(root_.Write(L"file.exe", "MZ")).ok());
    Status missing = ensure_not_reparse_point(root_.path() / L"missing");
    ASSERT_FALSE(missing.ok());
    // Error 2 is the Windows code for a file that is not found. rfind with position 0 matches only
    // at the start, so the rest of the message is left open.
    EXPECT_EQ(missing.error().message.rfind("Windows error 2", 0), 0u) << missing.error().text();
}

// Both answers are forced, so the result does not depend on the rights the test run was started
// with.
TEST_F(InstallFolder, ElevationIsReadThroughTheSeam) {
    set_elevation_for_testing(true);
    Status elevated = ensure_not_elevated();
    ASSERT_FALSE(elevated.ok());
    EXPECT_EQ(elevated.error().text(), "Self-update must run without administrator privileges");
    set_elevation_for_testing(false);
    EXPECT_TRUE(ensure_not_elevated().ok());
}

TEST_F(InstallFolder, SamePathIgnoresCaseAndDotSegments) {
    fs::path t = root_.path() / L"T";
    fs::create_directories(t / L"Updater");
    // This folder has to exist for the "x\..\Updater" case below, which walks through it.
    fs::create_directories(t / L"x");
    std::wstring base = t.native();
    EXPECT_TRUE(same_path(base + L"\\Updater", base + L"\\UPDATER"));
    EXPECT_TRUE(same_path(base + L"\\Updater", base + L"\\.\\Updater"));
    EXPECT_TRUE(same_path(base + L"\\Updater", base + L"\\x\\..\\Updater"));
    std::wstring lower = base;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_TRUE(same_path(base + L"\\Updater", lower + L"\\updater"));
    EXPECT_FALSE(same_path(base + L"\\Updater", base + L"\\x"));
    // A path that cannot be resolved equals nothing, not even itself.
    EXPECT_FALSE(same_path(base + L"\\missing", base + L"\\missing"));
}

TEST_F(InstallFolder, PerUserInstallationComparesTheRunningExecutable) {
    Result<fs::path> folder = prepare_install_dir();
    ASSERT_TRUE(folder.ok());
    // The file must exist before the comparison, because same_path is false for a missing path.
    std::ofstream(installed_executable_path(*folder)) << "MZ";
    set_running_executable_for_testing(updater() / L"." / L"ruzupdate.EXE");
    EXPECT_TRUE(ensure_per_user_installation(*folder).ok());
    // Same file name, but directly in the root: the location decides, not the name.
    set_running_executable_for_testing(root_.Write(L"RUZUpdate.exe", "MZ"));
    Status elsewhere = ensure_per_user_installation(*folder);
    ASSERT_FALSE(elsewhere.ok());
    EXPECT_EQ(elsewhere.error().text(), "Self-update is available only in the per-user installation");
}

TEST_F(InstallFolder, RunningExecutableIsThisTestProgram) {
    Result<fs::path> running = running_executable_path();
    ASSERT_TRUE(running.ok());
    // Needs the override to be clear, and fails if the test binary is renamed.
    EXPECT_EQ(running->filename(), L"updater_self_update_windows_tests.exe");
}

TEST_F(InstallFolder, TheLockIsExclusiveUntilReleased) {
    Result<TransactionLock> first = lock_transaction(root_.path());
    ASSERT_TRUE(first.ok()) << first.error().text();
    // The second attempt fails although it comes from the same process: the lock belongs to the
    // open handle, not to the process.
    Result<TransactionLock> second = lock_transaction(root_.path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, "Another updater transaction is active");
    ASSERT_EQ(second.error().causes.size(), 1u);
    // Error 32 is a sharing violation, kept as the cause below the general message.
    EXPECT_EQ(second.error().causes[0].rfind("Windows error 32", 0), 0u) << second.error().text();
    first->release();
    // The temporary lock is gone at the end of this statement, which lets the next line open the
    // file.
    EXPECT_TRUE(lock_transaction(root_.path()).ok());
    EXPECT_EQ(test_support::ReadAll(root_.path() / L"update.lock"), "");
}

TEST_F(InstallFolder, ExecutableVersionIsTheFileVersion) {
    Result<ExecutableVersion> versioned = executable_version(test_support::build_output(UPDATER_TINY_VERSIONED));
    ASSERT_TRUE(versioned.ok()) << versioned.error().text();
    EXPECT_EQ(*versioned, (ExecutableVersion{1, 2, 3, 4}));
    // A program without a version resource, a file that is no program and a missing file all end
    // in the same message.
    for (const fs::path& path :
         {test_support::build_output(UPDATER_TINY_UNVERSIONED), fs::path(root_.Write(L"text.exe", "not a program")),
          root_.path() / L"missing.exe"}) {
        Result<ExecutableVersion> none = executable_version(path);
        ASSERT_FALSE(none.ok()) << path;
        EXPECT_EQ(none.error().text(), "Missing executable version resource");
    }
}

}  // namespace
}  // namespace platform::self_update_windows
