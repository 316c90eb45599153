/*
 * Tests the autostart backup, the restore, the clean-up and the command lines with real files in a
 * temporary install folder. The autostart tests work on the real Run value of the current user,
 * which their fixture saves first and puts back afterwards. Most tests lay out the files as a
 * certain moment of a transaction would leave them, call one step and check which files and values
 * remain. Several repeat a step or stop it halfway, because recovery depends on steps that can be
 * run again.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/self_update_windows/self_update_test_support.h"
#include "updater/src/platform/windows/autostart.h"

namespace platform::self_update_windows::testing {
namespace {

namespace su = core::self_update;
using test_support::ReadAll;

// Has the form generate_transaction_id gives: 32 lower-case hexadecimal digits.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// Saves the per-user Run value and puts it back at the end.
class RunValueFixture : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, platform::windows::kRunKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, run_.receive(), nullptr),
                  ERROR_SUCCESS);
        // Read before a test can change the value; TearDown relies on it.
        saved_ = platform::windows::read_autostart(run_.get());
    }
    void TearDown() override {
        // Both cases need handling: a user who had no value before the test must have none after
        // it.
        if (saved_) {
            platform::windows::set_autostart(run_.get(), *saved_);
        } else {
            platform::windows::delete_autostart(run_.get());
        }
        InstallFixture::TearDown();
    }
    std::optional<std::wstring> value() const { return platform::windows::read_autostart(run_.get()); }
    // Passing nullopt deletes the value, which stands for a user without autostart.
    void set_value(std::optional<std::wstring> text) {
        if (text) {
            platform::windows::set_autostart(run_.get(), *text);
        } else {
            platform::windows::delete_autostart(run_.get());
        }
    }

    platform::windows::RegistryKey run_;
    std::optional<std::wstring> saved_;
};

// Follows the normal path: the backup swaps the value for the recovery command, and the clean-up
// restores the old text exactly, including its quotes and the space in the path.
TEST_F(RunValueFixture, TheBackupHoldsTheOldValueAndTheCleanUpPutsItBack) {
    const std::wstring autostart = L"\"C:\\Users\\a b\\RUZUpdate.exe\" \"sleep\"";
    set_value(autostart);
    ASSERT_TRUE(backup_autostart(install(), kToken).ok());
    const std::wstring recovery = recovery_command(install(), kToken);
    EXPECT_EQ(recovery, L"\"" + helper_path(install()).wstring() + L"\" \"--recover-self-update\" \"" +
                            core::to_utf16(kToken) + L"\"");
    EXPECT_EQ(value(), recovery);
    std::string escaped_recovery;
    // Builds the JSON form of the command by hand, so the test does not lean on the serializer it
    // checks: each quote and backslash gets a backslash in front, so "C:\a" with its quotes
    // becomes \"C:\\a\".
    for (char c : core::to_utf8(recovery)) {
        if (c == '"' || c == '\\') escaped_recovery += '\\';
        escaped_recovery += c;
    }
    EXPECT_EQ(ReadAll(autostart_backup_path(install())),
              "{\"previous\":\"\\\"C:\\\\Users\\\\a b\\\\RUZUpdate.exe\\\" \\\"sleep\\\"\",\"recovery\":\"" +
                  escaped_recovery + "\"}");
    ASSERT_TRUE(cleanup_transaction(install()).ok());
    EXPECT_EQ(value(), autostart);
    EXPECT_FALSE(fs::exists(autostart_backup_path(install())));
}

TEST_F(RunValueFixture, WithoutARunValueTheCleanUpDeletesIt) {
    set_value(std::nullopt);
    ASSERT_TRUE(backup_autostart(install(), kToken).ok());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    // The null is what tells the clean-up to delete the value.
    EXPECT_EQ(ReadAll(autostart_backup_path(install())).rfind("{\"previous\":null,", 0), 0u);
    ASSERT_TRUE(cleanup_transaction(install()).ok());
    EXPECT_FALSE(value().has_value());
}

// Covers two ways in which the value is not the recovery command at clean-up time. In both the
// value must stay as it is, and the backup file must still go.
TEST_F(RunValueFixture, AValueChangedByOthersStays) {
    // The user removed the value during the transaction.
    set_value(L"old");
    ASSERT_TRUE(backup_autostart(install(), kToken).ok());
    // From here the value is missing, not "old"; a clean-up that restored without comparing would
    // bring "old" back.
    set_value(std::nullopt);
    ASSERT_TRUE(cleanup_transaction(install()).ok());
    EXPECT_FALSE(value().has_value());
    EXPECT_FALSE(fs::exists(autostart_backup_path(install())));
    // A crash between the backup and the change of the value.
    set_value(L"other");
    // Writes the backup directly instead of calling backup_autostart, so the value never becomes
    // the recovery command. The recorded "old" differs from the actual "other" to make a wrong
    // restore visible.
    write_bytes(autostart_backup_path(install()),
                su::serialize_autostart_backup({std::string("old"), core::to_utf8(recovery_command(install(), kToken))}));
    ASSERT_TRUE(cleanup_transaction(install()).ok());
    EXPECT_EQ(value(), L"other");
    EXPECT_FALSE(fs::exists(autostart_backup_path(install())));
}

// The two contents differ, so their digests tell which version is in place. They are no complete
// executables, and need not be, since the restore compares digests only.
class Restore : public InstallFixture {
protected:
    const std::string old_ = "MZ the previous updater";
    const std::string new_ = "MZ the new updater";
    fs::path installed() const { return installed_executable_path(install()); }
};

// Goes through the three successful outcomes of restore_previous in turn: replace the installed
// file, find it already restored, and move the previous file into an empty place.
TEST_F(Restore, PutsTheVerifiedPreviousBackOnce) {
    write_bytes(installed(), new_);
    write_bytes(previous_path(install()), old_);
    ASSERT_TRUE(restore_previous(install(), su::sha256_hex(old_)).ok());
    EXPECT_EQ(ReadAll(installed()), old_);
    EXPECT_FALSE(fs::exists(previous_path(install())));
    // A second restore finds the previous version in place and touches nothing.
    const auto written = fs::last_write_time(installed());
    ASSERT_TRUE(restore_previous(install(), su::sha256_hex(old_)).ok());
    EXPECT_EQ(fs::last_write_time(installed()), written);
    // Without an installed file the previous one is moved.
    fs::remove(installed());
    write_bytes(previous_path(install()), old_);
    ASSERT_TRUE(restore_previous(install(), su::sha256_hex(old_)).ok());
    EXPECT_EQ(ReadAll(installed()), old_);
    EXPECT_FALSE(fs::exists(previous_path(install())));
}

// Here the previous file exists but has the wrong digest, and the installed one is the new
// version. The restore must fail and leave both files as they were, rather than install an unknown
// program.
TEST_F(Restore, RefusesWhenNeitherFileMatches) {
    write_bytes(installed(), new_);
    write_bytes(previous_path(install()), "MZ something else");
    const core::Status result = restore_previous(install(), su::sha256_hex(old_));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "No verified previous updater to restore");
    EXPECT_EQ(ReadAll(installed()), new_);
    EXPECT_TRUE(fs::exists(previous_path(install())));
}

// Shows the order inside fail_transaction: as the record is written first, its failure must leave
// the new version installed and the previous file untouched.
TEST_F(Restore, AFailureRecordThatCannotBeWrittenRestoresNothing) {
    write_bytes(installed(), new_);
    write_bytes(previous_path(install()), old_);
    fs::create_directories(failure_path(install()));  // a folder in its place
    const core::Status result = fail_transaction(install(), su::sha256_hex(old_), release_of(new_));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(ReadAll(installed()), new_);
    EXPECT_TRUE(fs::exists(previous_path(install())));
}

// Runs the whole failure path. There is no autostart backup here, so the clean-up does not touch
// the Run key.
TEST_F(Restore, FailingRecordsRestoresAndCleansUp) {
    write_bytes(installed(), new_);
    write_bytes(previous_path(install()), old_);
    // The content does not matter, because the clean-up deletes the journal without parsing it.
    write_bytes(journal_path(install()), "{}");
    write_bytes(candidate_path(install()), new_);
    write_bytes(helper_path(install()), old_);
    ASSERT_TRUE(fail_transaction(install(), su::sha256_hex(old_), release_of(new_)).ok());
    // The record must name the release that failed, with the digest of the new bytes, not that of
    // the version put back.
    EXPECT_EQ(ReadAll(failure_path(install())),
              "{\"version\":\"10.0.5.0\",\"sha256\":\"" + su::sha256_hex(new_) + "\"}");
    EXPECT_EQ(ReadAll(installed()), old_);
    EXPECT_FALSE(fs::exists(journal_path(install())));
    EXPECT_FALSE(fs::exists(candidate_path(install())));
    // The helper stays: the clean-up does not list it among the files to delete.
    EXPECT_TRUE(fs::exists(helper_path(install())));
}

// The clean-up deletes the candidate, the staged manifest, the ready file, the healthy file and
// then the journal. Blocking the third shows that the earlier ones are gone while the journal
// remains to mark the unfinished work.
TEST_F(InstallFixture, ACleanUpStoppedHalfwayKeepsTheJournal) {
    for (const fs::path& f : {journal_path(install()), candidate_path(install()), staged_manifest_path(install()),
                              ready_path(install()), healthy_path(install()), helper_path(install()),
                              previous_path(install()), failure_path(install())}) {
        write_bytes(f, "x");
    }
    // Without FILE_SHARE_DELETE in the share mode, Windows refuses to delete the file while this
    // handle is open.
    HANDLE held = CreateFileW(ready_path(install()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(cleanup_transaction(install()).ok());
    CloseHandle(held);
    EXPECT_FALSE(fs::exists(candidate_path(install())));
    EXPECT_TRUE(fs::exists(journal_path(install())));
    // The second run meets files that are already gone, which must not count as errors, and
    // finishes the rest.
    ASSERT_TRUE(cleanup_transaction(install()).ok());
    for (const fs::path& gone : {journal_path(install()), staged_manifest_path(install()), ready_path(install()),
                                 healthy_path(install())}) {
        EXPECT_FALSE(fs::exists(gone)) << gone.string();
    }
    for (const fs::path& kept : {helper_path(install()), previous_path(install()), failure_path(install())}) {
        EXPECT_TRUE(fs::exists(kept)) << kept.string();
    }
}

// Checks the four combinations of start kind and sleep mode. Only the token and the sleep flag of
// the journal reach the command line; the version, digest and phase do not.
TEST_F(InstallFixture, InstalledStartsCarryTheJournalsMode) {
    su::Journal journal{kToken, "10.0.5.0", std::string(64, 'a'), su::Phase::Installed, true};
    const std::wstring program = L"\"" + installed_executable_path(install()).wstring() + L"\"";
    const std::wstring token = core::to_utf16(kToken);
    EXPECT_EQ(installed_updater_command_line(install(), journal, InstalledStart::HealthStart),
              program + L" --self-update-health " + token + L" sleep");
    EXPECT_EQ(installed_updater_command_line(install(), journal, InstalledStart::Restart), program + L" sleep");
    journal.sleep = false;
    EXPECT_EQ(installed_updater_command_line(install(), journal, InstalledStart::HealthStart),
              program + L" --self-update-health " + token + L" normal");
    // A restart in normal mode passes no argument at all.
    EXPECT_EQ(installed_updater_command_line(install(), journal, InstalledStart::Restart), program);
}

}  // namespace
}  // namespace platform::self_update_windows::testing
