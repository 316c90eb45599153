/*
 * Runs the file operations on real files in a temporary folder. Locked files are imitated by open
 * handles with a narrow share mode, which must be closed before the content is checked. The
 * replacement tests use either real time or a clock installed through the seam, which the fixture
 * resets after each test.
 */
#include "updater/src/platform/self_update_windows/file_operations.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_support/temp_dir.h"

namespace platform::self_update_windows {
namespace {

namespace fs = std::filesystem;

// `share` names what other opens may still do: 0 refuses reading, writing and deleting alike, and
// leaving out FILE_SHARE_DELETE blocks a replacing move.
HANDLE hold(const fs::path& path, DWORD share) {
    return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(AtomicWrite, ReplacesTheTargetThroughTheWritingSibling) {
    test_support::TempDir folder;
    fs::path target = folder.Write(L"pending.json", "old");
    ASSERT_TRUE(write_file_atomically(target, "new bytes").ok());
    EXPECT_EQ(test_support::ReadAll(target), "new bytes");
    // The temporary sibling must be gone after a successful write, so the target is the sole
    // entry.
    EXPECT_EQ(folder.Entries(), std::vector<std::wstring>{L"pending.json"});
    EXPECT_EQ(writing_path(target), folder.path() / L"pending.writing");
    EXPECT_EQ(writing_path(folder.path() / L"lock"), folder.path() / L"lock.writing");
}

TEST(AtomicWrite, AFailedMoveKeepsTheOldBytes) {
    test_support::TempDir folder;
    fs::path target = folder.Write(L"pending.json", "old");
    // Reading and writing stay shared but deletion does not, so the sibling can be written and the
    // failure comes from the final move.
    HANDLE held = hold(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    core::Status written = write_file_atomically(target, "new");
    CloseHandle(held);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "Cannot move updater file");
    // The one cause is the Windows error behind the message.
    EXPECT_EQ(written.error().causes.size(), 1u);
    EXPECT_EQ(test_support::ReadAll(target), "old");
    // The sibling stays behind; the next write truncates it.
    EXPECT_EQ(test_support::ReadAll(folder.path() / L"pending.writing"), "new");
    // The leftover holds "new". If it were not truncated, writing "x" over it would give "xew".
    ASSERT_TRUE(write_file_atomically(target, "x").ok());
    EXPECT_EQ(test_support::ReadAll(target), "x");
}

TEST(RemoveFile, DeletesReadOnlyFilesAndToleratesMissingOnes) {
    test_support::TempDir folder;
    fs::path file = folder.Write(L"previous.exe", "MZ");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(remove_file_if_exists(file).ok());
    EXPECT_FALSE(fs::exists(file));
    // The file is gone by now, and in the next check even its folder is missing; Windows has a
    // separate error code for each case.
    EXPECT_TRUE(remove_file_if_exists(file).ok());
    EXPECT_TRUE(remove_file_if_exists(folder.path() / L"no-folder" / L"x").ok());
    fs::path held = folder.Write(L"held.json", "x");
    // Share mode 0 causes a sharing violation, not access denied, so the read-only branch is not
    // entered and the error comes back at once.
    HANDLE handle = hold(held, 0);
    core::Status removed = remove_file_if_exists(held);
    CloseHandle(handle);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().message, "Cannot delete updater file");
}

class ReplaceWithRetry : public testing::Test {
protected:
    // The clock is process-wide and the tests' lambdas refer to their local variables, so it must
    // not outlive the test.
    void TearDown() override { set_retry_clock_for_testing({}); }
    test_support::TempDir folder_;
};

TEST_F(ReplaceWithRetry, RetriesWhileTheTargetIsHeldAndSucceedsAfterRelease) {
    fs::path target = folder_.Write(L"RUZUpdate.exe", "old");
    fs::path replacement = folder_.Write(L"install.exe", "new");
    HANDLE handle = hold(target, 0);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The replacement blocks this thread, so another one has to release the file. 300 ms is long
    // enough to force retries and far below the 10 s deadline.
    std::thread releaser([handle] {
        Sleep(300);
        CloseHandle(handle);
    });
    core::Status replaced = replace_file_with_retry(target, replacement, std::nullopt);
    releaser.join();
    ASSERT_TRUE(replaced.ok()) << replaced.error().text();
    EXPECT_EQ(test_support::ReadAll(target), "new");
    // ReplaceFileW moves the replacement into place, so its old name disappears.
    EXPECT_FALSE(fs::exists(replacement));
}

TEST_F(ReplaceWithRetry, KeepsABackupWhenAsked) {
    fs::path target = folder_.Write(L"RUZUpdate.exe", "old");
    fs::path replacement = folder_.Write(L"candidate.exe", "new");
    ASSERT_TRUE(replace_file_with_retry(target, replacement, folder_.path() / L"previous.exe").ok());
    EXPECT_EQ(test_support::ReadAll(target), "new");
    EXPECT_EQ(test_support::ReadAll(folder_.path() / L"previous.exe"), "old");
}

TEST_F(ReplaceWithRetry, OtherFailuresEndAtOnce) {
    std::atomic<int> sleeps{0};
    // The empty first member keeps the steady clock; the sleep merely counts its calls.
    set_retry_clock_for_testing({{}, [&sleeps](std::chrono::milliseconds) { ++sleeps; }});
    fs::path target = folder_.Write(L"RUZUpdate.exe", "old");
    // A missing replacement is neither a sharing nor a lock violation, so the loop must end before
    // its first sleep.
    core::Status missing = replace_file_with_retry(target, folder_.path() / L"missing.exe", std::nullopt);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "Cannot replace updater executable");
    EXPECT_EQ(sleeps.load(), 0);
    EXPECT_EQ(test_support::ReadAll(target), "old");
}

TEST_F(ReplaceWithRetry, GivesUpAtTheDeadline) {
    auto now = std::chrono::steady_clock::now();
    int sleeps = 0;
    // Sleeping moves the fake time forward, so the 10 s pass without real waiting.
    set_retry_clock_for_testing({[&now] { return now; },
                                 [&](std::chrono::milliseconds pause) {
                                     ++sleeps;
                                     now += pause;
                                 }});
    fs::path target = folder_.Write(L"RUZUpdate.exe", "old");
    fs::path replacement = folder_.Write(L"install.exe", "new");
    HANDLE handle = hold(target, 0);
    core::Status replaced = replace_file_with_retry(target, replacement, std::nullopt);
    CloseHandle(handle);
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error().message, "Cannot replace updater executable");
    ASSERT_EQ(replaced.error().causes.size(), 1u);
    // 32 is ERROR_SHARING_VIOLATION, the code of the last attempt.
    EXPECT_EQ(replaced.error().causes[0].rfind("Windows error 32", 0), 0u) << replaced.error().text();
    // 10000 ms in steps of 100 ms make 100 sleeps; the 101st attempt finds the deadline reached
    // and returns.
    EXPECT_EQ(sleeps, 100);
    EXPECT_EQ(test_support::ReadAll(target), "old");
}

TEST(ReadSmallFile, ReadsWholeAndRefusesLargeOrMissing) {
    test_support::TempDir folder;
    fs::path file = folder.Write(L"installation.json", "{\"player\":\"x\"}");
    EXPECT_EQ(read_small_file(file).value(), "{\"player\":\"x\"}");
    // The file has 14 bytes, over the limit of 4.
    EXPECT_EQ(read_small_file(file, 4).error().message, "Updater file is too large");
    EXPECT_EQ(read_small_file(folder.path() / L"missing").error().message, "Cannot read updater file");
}

}  // namespace
}  // namespace platform::self_update_windows
