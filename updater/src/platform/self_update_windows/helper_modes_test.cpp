// The helper, recovery and health modes as real processes of the test
// variant in a pre-staged install folder, with a parent stand-in.
#include <windows.h>

#include <gtest/gtest.h>

#include "test_support/updater/build_paths.h"
#include "test_support/updater/self_update/ed25519_signer.h"
#include "test_support/updater/self_update/processes.h"
#include "updater/src/core/self_update/arch.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/installation.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/self_update_windows/self_update_test_support.h"
#include "updater/src/platform/windows/autostart.h"

namespace platform::self_update_windows::testing {
namespace {

namespace su = core::self_update;
using test_support::ReadAll;

// The roles in these tests: kTestVariant is both the installed old version and the helper,
// kNewVariant is the candidate that confirms, and kExitingCandidate is the one that does not.
// kOlder appears only as a foreign file put over the installed one.
const fs::path kTestVariant = test_support::build_output(UPDATER_TEST_VARIANT);
const fs::path kNewVariant = test_support::build_output(UPDATER_NEW_VARIANT);
const fs::path kExitingCandidate = test_support::build_output(UPDATER_TEST_CANDIDATE);
const fs::path kOlder = test_support::build_output(UPDATER_TINY_10_0_3_0);
const fs::path kParentStandIn = test_support::build_output(UPDATER_PARENT_STAND_IN);

// Goes into the journal and onto the command lines; a process whose token differs from the
// journal's must refuse. Foreign tokens in the tests have the same length of 32, so only the value
// differs.
const std::string kToken = "00112233445566778899aabbccddeeff";
// Milliseconds. An upper limit for a hung process, not an expected duration: the waits return as
// soon as their condition holds.
constexpr DWORD kProcessBound = 60000;

// Settings reach the started processes through this process's environment, and the Run value is
// the real one of the current user. Both outlive a single test, so whatever a test changes there
// has to be undone in TearDown.
class HelperModes : public InstallFixture {
protected:
    void SetUp() override {
        // CreateProcessW gets a null environment block below, so each child inherits these
        // variables, and so do processes that a child starts the same way. They must be set before
        // the first start.
        SetEnvironmentVariableW(L"DEVUROROV_TEST_INSTALL_ROOT", root_.path().c_str());
        SetEnvironmentVariableW(L"DEVUROROV_TEST_ELEVATED", L"0");
        SetEnvironmentVariableW(L"DEVUROROV_TEST_TIME_SCALE", L"0.3");
        InstallFixture::SetUp();
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, platform::windows::kRunKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, run_.receive(), nullptr),
                  ERROR_SUCCESS);
        // Read before the next line overwrites it. An empty optional means that the user had no
        // such value, and TearDown then deletes the value instead of writing one.
        saved_run_value_ = platform::windows::read_autostart(run_.get());
        platform::windows::set_autostart(run_.get(), autostart_command(install()));
        write_bytes(root_.path() / L"player.exe", "MZ");
        write_bytes(file(L"installation.json"),
                    write_installation({core::to_utf8((root_.path() / L"player.exe").wstring())}));
    }
    void TearDown() override {
        // Must come first: a helper still running could change the Run value after it is restored,
        // and a running executable in the folder cannot be deleted. A committed new version is
        // still running at this point.
        updater_test::end_processes_under(root_.path());
        if (saved_run_value_) {
            platform::windows::set_autostart(run_.get(), *saved_run_value_);
        } else {
            platform::windows::delete_autostart(run_.get());
        }
        // The candidate mode is set by one test only, but is cleared after each so that "stay"
        // does not reach the next test's candidate.
        for (const wchar_t* name : {L"DEVUROROV_TEST_INSTALL_ROOT", L"DEVUROROV_TEST_ELEVATED", L"DEVUROROV_TEST_TIME_SCALE",
                                    L"DEVUROROV_TEST_CANDIDATE_MODE"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
        InstallFixture::TearDown();
    }

    // The old version installed and as the helper, the candidate and its
    // signed manifest staged, and the journal in `phase`.
    void stage(const fs::path& candidate, const std::string& version = "10.0.5.0", su::Phase phase = su::Phase::Prepared) {
        // An ASSERT here returns from stage() only; the calling test goes on with whatever was
        // staged so far.
        ASSERT_TRUE(CopyFileW(kTestVariant.c_str(), installed_executable_path(install()).c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(kTestVariant.c_str(), helper_path(install()).c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(candidate.c_str(), candidate_path(install()).c_str(), FALSE));
        old_ = ReadAll(kTestVariant);
        candidate_ = ReadAll(candidate);
        // Size and hash come from the candidate's real bytes, so the manifest describes exactly
        // the staged file. `version` is only text for the manifest and the journal: it does not
        // alter the version resource in the executable, so a caller has to pass one that fits the
        // file.
        release_ = release_of(candidate_, version);
        const std::string manifest = "{\"schema\":1,\"releases\":{\"" + std::string(su::kArchitectureKey) +
                                     "\":{\"version\":\"" + version + "\",\"url\":\"https://www.devurorov.com/u.exe\",\"size\":" +
                                     std::to_string(release_.size) + ",\"sha256\":\"" + release_.sha256 + "\"}}}";
        write_bytes(staged_manifest_path(install()), updater_test::signed_envelope(updater_test::committed_test_key(), manifest));
        // The hash is that of the installed file as it is now. A test that changes the installed
        // file afterwards therefore breaks the match with the journal.
        journal_ = {kToken, version, su::sha256_hex(old_), phase, false};
        ASSERT_TRUE(write_journal(journal_path(install()), journal_).ok());
    }
    // The state a crash leaves after the replacement: the new version
    // installed, the old one as "previous.exe", the Run value backed up.
    void stage_interrupted(su::Phase phase) {
        // Starts from the prepared state and then makes the file changes of a replacement. stage()
        // has to run first, since it puts the old version in the installed place and would undo
        // the copy of the new one.
        stage(kNewVariant, "10.0.5.0", phase);
        ASSERT_TRUE(CopyFileW(kTestVariant.c_str(), previous_path(install()).c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(kNewVariant.c_str(), installed_executable_path(install()).c_str(), FALSE));
        fs::remove(candidate_path(install()));
        // Runs while the Run value is still the ordinary command from SetUp, which is what a later
        // rollback or clean-up must bring back. Afterwards the value holds the recovery command
        // for kToken.
        ASSERT_TRUE(backup_autostart(install(), kToken).ok());
    }

    StartedProcess start(const fs::path& program, const std::wstring& arguments) {
        // The program is quoted because the folder may contain spaces. The string is a local,
        // writable copy, as CreateProcessW may modify its command-line buffer.
        std::wstring command = L"\"" + program.wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        EXPECT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &info));
        // The thread handle is not needed and is closed here, while the process handle goes to
        // StartedProcess. After a failed start `info` is still zeroed, so the result carries a
        // null handle and id 0.
        if (info.hThread) CloseHandle(info.hThread);
        return StartedProcess(info.hProcess, info.dwProcessId);
    }
    static DWORD wait_exit(const StartedProcess& process, DWORD bound = kProcessBound) {
        // A timeout is returned as a code that differs from the 0 and 1 the tests expect, so a
        // hung process shows up as a failed comparison.
        if (WaitForSingleObject(process.handle(), bound) != WAIT_OBJECT_0) return 0xDEAD;
        DWORD code = 0;
        GetExitCodeProcess(process.handle(), &code);
        return code;
    }
    static bool wait_for(const std::function<bool()>& condition, DWORD bound_ms = kProcessBound) {
        // Counts only the sleeps, not the time spent in `condition`: 60000 ms gives up to 1200
        // polls. The check after the loop covers a change during the last sleep.
        for (DWORD waited = 0; waited < bound_ms; waited += 50) {
            if (condition()) return true;
            Sleep(50);
        }
        return condition();
    }
    StartedProcess start_helper(DWORD parent, const std::string& token = kToken, const fs::path& program = {}) {
        // An empty `program` means the staged helper; only the wrong-location test passes another
        // one.
        return start(program.empty() ? helper_path(install()) : program,
                     L"--apply-self-update " + core::to_utf16(token) + L" " + std::to_wstring(parent));
    }
    // The helper with a parent stand-in that the test ends once the helper
    // has answered. Returns the helper's exit code.
    DWORD apply(bool end_parent = true) {
        // The parent must already run when the helper starts, because its process id is an
        // argument of the helper.
        StartedProcess parent = start(kParentStandIn, L"");
        StartedProcess helper = start_helper(parent.id());
        if (end_parent) {
            // A helper that refuses exits without writing the ready file. Without the second
            // condition such a test would sit here for the full 60 seconds.
            wait_for([&] { return fs::exists(ready_path(install())) || WaitForSingleObject(helper.handle(), 0) == WAIT_OBJECT_0; });
        }
        if (end_parent) {
            TerminateProcess(parent.handle(), 0);
            // TerminateProcess returns before the process is gone, so the end is waited for.
            WaitForSingleObject(parent.handle(), 5000);
        }
        const DWORD code = wait_exit(helper);
        TerminateProcess(parent.handle(), 0);
        return code;
    }
    std::string log() const { return ReadAll(file(L"self-update.log")); }
    std::optional<std::wstring> run_value() const { return platform::windows::read_autostart(run_.get()); }
    // Holds for commit, rollback and cancellation alike, so it checks neither the installed file
    // nor "previous.exe" nor the failure record, which depend on the outcome. The helper is
    // expected to stay, since it may be the very process that cleans up.
    void expect_transaction_closed() {
        for (const fs::path& gone : {journal_path(install()), candidate_path(install()), staged_manifest_path(install()),
                                     ready_path(install()), healthy_path(install()), autostart_backup_path(install())}) {
            EXPECT_FALSE(fs::exists(gone)) << gone.string();
        }
        EXPECT_TRUE(fs::exists(helper_path(install())));
        EXPECT_EQ(run_value(), autostart_command(install()));
    }
    void expect_rolled_back() {
        // Hashes are compared so that a mismatch prints 64 characters rather than two whole
        // executables. Both old_ and release_ come from stage(), which must have run.
        EXPECT_EQ(su::sha256_hex(ReadAll(installed_executable_path(install()))), su::sha256_hex(old_));
        EXPECT_EQ(ReadAll(failure_path(install())), su::serialize_failure({release_.version, release_.sha256}));
        expect_transaction_closed();
    }

    platform::windows::RegistryKey run_;
    std::optional<std::wstring> saved_run_value_;
    std::string old_, candidate_;
    su::Release release_;
    su::Journal journal_;
};

TEST_F(HelperModes, ACandidateThatConfirmsIsCommitted) {
    stage(kNewVariant);
    ASSERT_TRUE(write_failure(failure_path(install()), {"10.0.4.9", std::string(64, 'e')}).ok());
    EXPECT_EQ(apply(), 0u) << log();
    // The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print both binaries on a
    // mismatch.
    EXPECT_TRUE(ReadAll(installed_executable_path(install())) == candidate_);
    EXPECT_TRUE(ReadAll(previous_path(install())) == old_);
    EXPECT_FALSE(fs::exists(failure_path(install())));
    expect_transaction_closed();
    EXPECT_NE(log().find("Self-update 10.0.5.0 committed"), std::string::npos) << log();
    // The new version keeps running after the helper has exited; TearDown ends it.
    EXPECT_TRUE(updater_test::image_is_running(installed_executable_path(install())));
}

TEST_F(HelperModes, ANewVersionThatExitsAtOnceIsRolledBack) {
    stage(kExitingCandidate);
    EXPECT_EQ(apply(), 1u);
    expect_rolled_back();
    const std::string text = "New updater did not confirm startup; previous version restored";
    const size_t failed = log().find("Self-update helper failed: " + text);
    ASSERT_NE(failed, std::string::npos) << log();
    EXPECT_NE(log().find(" " + text + "\n", failed + 10), std::string::npos) << log();
    // The next decision skips that release.
    su::Manifest staged;
    staged.schema = 1;
    staged.releases[su::kArchitectureKey] = release_;
    auto decision = su::decide_release(staged, {10, 0, 4, 0}, ReadAll(failure_path(install())));
    ASSERT_TRUE(decision.ok());
    EXPECT_FALSE(decision->has_value());
}

TEST_F(HelperModes, ANewVersionThatNeverConfirmsIsEndedAndRolledBack) {
    // The same candidate as in the test before, but now it stays alive without confirming. The
    // helper therefore has to end it before the old file can go back, as a running image cannot be
    // overwritten.
    SetEnvironmentVariableW(L"DEVUROROV_TEST_CANDIDATE_MODE", L"stay");
    stage(kExitingCandidate);
    EXPECT_EQ(apply(), 1u);
    expect_rolled_back();
    EXPECT_NE(log().find("Self-update helper failed: New updater did not confirm startup"), std::string::npos) << log();
}

TEST_F(HelperModes, RefusalsChangeNothingThatIsNotTheirs) {
    stage(kNewVariant);
    const std::string journal = ReadAll(journal_path(install()));
    // From another folder.
    const fs::path elsewhere = root_.path() / L"elsewhere" / L"RUZUpdate.exe";
    fs::create_directories(elsewhere.parent_path());
    ASSERT_TRUE(CopyFileW(kTestVariant.c_str(), elsewhere.c_str(), FALSE));
    StartedProcess parent = start(kParentStandIn, L"");
    // apply() is not used here, as it knows only the staged helper and kToken. One parent serves
    // both attempts and stays alive through them, so its exit cannot be what stops the helper.
    EXPECT_EQ(wait_exit(start_helper(parent.id(), kToken, elsewhere)), 1u);
    EXPECT_NE(log().find("Unexpected helper location"), std::string::npos) << log();
    // Another token: the journal is not this helper's.
    EXPECT_EQ(wait_exit(start_helper(parent.id(), std::string(32, 'f'))), 1u);
    EXPECT_NE(log().find("Self-update helper failed: Unexpected update parent"), std::string::npos) << log();
    TerminateProcess(parent.handle(), 0);
    // Compared byte for byte: a helper that is refused must not run the usual clean-up, since the
    // open transaction may belong to another one.
    EXPECT_EQ(ReadAll(journal_path(install())), journal);
    EXPECT_TRUE(ReadAll(installed_executable_path(install())) == old_);
    EXPECT_TRUE(fs::exists(candidate_path(install())));
}

TEST_F(HelperModes, AnInstalledFileChangedDuringTheDownloadIsNotReplaced) {
    stage(kNewVariant);
    // Done after stage(), so the journal holds the hash of kTestVariant while the folder holds
    // kOlder.
    ASSERT_TRUE(CopyFileW(kOlder.c_str(), installed_executable_path(install()).c_str(), FALSE));
    EXPECT_EQ(apply(), 1u);
    EXPECT_NE(log().find("Self-update helper failed: Installed updater changed during download"), std::string::npos) << log();
    EXPECT_TRUE(ReadAll(installed_executable_path(install())) == ReadAll(kOlder));
    // Unlike the cancelled cases below, the transaction stays open here, and the unknown file is
    // left as it was found.
    EXPECT_TRUE(fs::exists(journal_path(install())));
}

TEST_F(HelperModes, AReleaseThatIsNotNewerIsClosedWithoutReplacing) {
    stage(kTestVariant, "10.0.4.0");
    EXPECT_EQ(apply(), 1u);
    EXPECT_NE(log().find("Self-update helper failed: Self-update is not newer"), std::string::npos) << log();
    EXPECT_TRUE(ReadAll(installed_executable_path(install())) == old_);
    EXPECT_FALSE(fs::exists(failure_path(install())));
    expect_transaction_closed();
}

TEST_F(HelperModes, AParentThatNeverEndsCancelsTheReplacement) {
    stage(kNewVariant);
    EXPECT_EQ(apply(false), 1u);
    EXPECT_NE(log().find("Self-update helper failed: Updater parent did not exit; replacement cancelled"), std::string::npos)
        << log();
    EXPECT_TRUE(ReadAll(installed_executable_path(install())) == old_);
    expect_transaction_closed();
}

TEST_F(HelperModes, AnInterruptedReplacementIsRolledBackAtStartUp) {
    stage_interrupted(su::Phase::Replacing);
    EXPECT_EQ(run_value(), recovery_command(install(), kToken));
    StartedProcess normal = start(installed_executable_path(install()), L"");
    EXPECT_EQ(wait_exit(normal), 0u);
    // The started updater exits with 0 while the restoring may still go on in another process, so
    // the log is polled instead of read once.
    ASSERT_TRUE(wait_for([&] { return log().find("Restored previous updater after interrupted transaction") != std::string::npos; }))
        << log();
    // The log line can appear before the clean-up is over. Removal of the journal is awaited so
    // that the checks below do not run too early.
    wait_for([&] { return !fs::exists(journal_path(install())); });
    expect_rolled_back();
}

TEST_F(HelperModes, AnInterruptedReplacementIsRolledBackAtLogon) {
    stage_interrupted(su::Phase::Installed);
    const std::optional<std::wstring> command = run_value();
    ASSERT_TRUE(command.has_value());
    // The command is run exactly as stored in the registry, with no separate program name, so its
    // quoting is tested too. The copy is needed because the buffer must be writable.
    std::wstring line = *command;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    StartedProcess recovery(info.hProcess, info.dwProcessId);
    // Here the started process does the recovery itself, so its exit is enough and no polling
    // follows.
    EXPECT_EQ(wait_exit(recovery), 0u) << log();
    EXPECT_NE(log().find("Restored previous updater at login after interrupted replacement"), std::string::npos) << log();
    expect_rolled_back();
}

TEST_F(HelperModes, ACommittedTransactionIsOnlyCleanedUp) {
    stage_interrupted(su::Phase::Committed);
    // With phase Committed the new version is the valid one: the same files that are rolled back
    // in the phases above must now be kept.
    EXPECT_EQ(wait_exit(start(helper_path(install()), L"--recover-self-update " + core::to_utf16(kToken))), 0u) << log();
    EXPECT_TRUE(ReadAll(installed_executable_path(install())) == candidate_);
    EXPECT_FALSE(fs::exists(failure_path(install())));
    expect_transaction_closed();
    // At start-up likewise.
    ASSERT_TRUE(write_journal(journal_path(install()), journal_).ok());
    EXPECT_EQ(wait_exit(start(installed_executable_path(install()), L"")), 0u);
    EXPECT_FALSE(fs::exists(journal_path(install())));
    EXPECT_TRUE(ReadAll(installed_executable_path(install())) == candidate_);
}

TEST_F(HelperModes, AHealthStartConfirmsOnlyItsOwnTransaction) {
    stage(kNewVariant, "10.0.4.0", su::Phase::Installed);
    const struct {
        const char* name;
        su::Journal journal;
    } refused[] = {
        {"phase replacing", {kToken, "10.0.4.0", journal_.previous_sha256, su::Phase::Replacing, false}},
        {"another token", {std::string(32, 'a'), "10.0.4.0", journal_.previous_sha256, su::Phase::Installed, false}},
        {"another version", {kToken, "10.0.5.0", journal_.previous_sha256, su::Phase::Installed, false}},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(write_journal(journal_path(install()), c.journal).ok());
        EXPECT_EQ(wait_exit(start(installed_executable_path(install()), L"--self-update-health " + core::to_utf16(kToken) + L" normal")), 1u)
            << c.name;
        EXPECT_FALSE(fs::exists(healthy_path(install()))) << c.name;
        // A refused start must leave the journal alone, since the helper or a recovery still needs
        // it.
        EXPECT_TRUE(fs::exists(journal_path(install()))) << c.name;
    }
    EXPECT_NE(log().find("Unexpected self-update startup"), std::string::npos) << log();
    ASSERT_TRUE(write_journal(journal_path(install()), journal_).ok());
    StartedProcess confirmed = start(installed_executable_path(install()), L"--self-update-health " + core::to_utf16(kToken) + L" sleep");
    ASSERT_TRUE(wait_for([&] { return fs::exists(healthy_path(install())); }));
    EXPECT_EQ(ReadAll(healthy_path(install())), su::serialize_health({kToken, "10.0.4.0"}));
    // A wait of 0 ms only asks for the state: WAIT_TIMEOUT means that the process is still running
    // after its confirmation.
    EXPECT_EQ(WaitForSingleObject(confirmed.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
}  // namespace platform::self_update_windows::testing
