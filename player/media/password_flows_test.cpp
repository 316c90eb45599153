/*
 * Checks the password flows with GoogleTest against an in-memory file store and a scripted dialog.
 * A table drives the judgement of typed entries without files; the fixture then locks a small
 * file, runs the flows on it and compares the bytes left behind, the session and the dialogs
 * opened. Faults are set on the store just before the call under test, and those given as
 * operation numbers count on from the operations that ran earlier in the same test.
 */
#include "player/media/password_flows.h"

#include "test_support/memory_password_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using player_core::PasswordDialogRequest;
using player_core::PasswordSession;
using test_support::BytesOf;
using test_support::MemoryPasswordFiles;

const std::wstring kPath = L"C:\\film.mkv";
// At 21 bytes this is over the 16-byte minimum, and it has no RIFF start, so locking it uses the
// trailer form and gives 37 bytes.
const std::string kOriginal = "0123456789ABCDEF-film";

// `bytes` is separate from the text because fewer bytes may arrive than were typed: in one case
// ten characters come with the first eight.
struct EntryCase {
    const char* name;
    int32_t mode;
    std::string stored;
    std::wstring password;
    std::wstring retype;
    std::string bytes;
    int32_t code;
    bool retry;
};

// Mode 1 ignores the retype text, so those rows leave it empty. "ab " is accepted against "ab"
// since both pad to the same eight bytes; "abcdefg" is refused against "abcdefgh" because its
// eighth byte is a space.
TEST(EvaluatePasswordEntry, Table) {
    const EntryCase cases[] = {
        {"set: match", 0, "", L"abc", L"abc", "abc", 1, false},
        {"set: mismatch", 0, "", L"abc", L"abd", "abc", 0, true},
        {"set: case matters", 0, "", L"abc", L"ABC", "abc", 0, true},
        {"set: both empty removes", 0, "", L"", L"", "", 1, false},
        {"set: retype only", 0, "", L"", L"abc", "", 0, true},
        {"set: spaces only", 0, "", L"   ", L"   ", "   ", 0, true},
        {"set: eight spaces then more", 0, "", L"        x", L"        x", "        ", 0, true},
        {"set: trailing space kept", 0, "", L"ab ", L"ab ", "ab ", 1, false},
        {"unlock: right", 1, "abc", L"abc", L"", "abc", 1, false},
        {"unlock: wrong", 1, "abc", L"abd", L"", "abd", 0, true},
        {"unlock: empty", 1, "abc", L"", L"", "", 0, true},
        {"unlock: typed trailing space", 1, "ab", L"ab ", L"", "ab ", 1, false},
        {"unlock: ten characters", 1, "abcdefgh", L"abcdefghij", L"", "abcdefgh", 1, false},
        {"unlock: shorter prefix", 1, "abcdefgh", L"abcdefg", L"", "abcdefg", 0, true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordDialogRequest request;
        request.mode = c.mode;
        request.stored_password = c.stored;
        const auto result = player_core::EvaluatePasswordEntry(request, c.password, c.retype, c.bytes);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.retry, c.retry);
        EXPECT_EQ(result.password, c.code == 1 ? c.bytes : std::string());
    }
}

// Answers both dialogs from `accept` without comparing passwords, so the test decides the outcome;
// the recorded calls show whether a flow opened a dialog.
class FakeHost final : public player_core::PasswordDialogHost {
public:
    bool accept = true;
    std::string new_password;
    std::vector<std::string> asked;  // stored passwords of AskPassword
    int new_asks = 0;

    bool AskNewPassword(std::string* password) override {
        ++new_asks;
        if (accept) *password = new_password;
        return accept;
    }
    bool AskPassword(const std::string& stored_password) override {
        asked.push_back(stored_password);
        return accept;
    }
};

class PasswordFlows : public ::testing::Test {
protected:
    // ASSERT_TRUE leaves just this helper when it fails, and the test goes on. `locked_` keeps the
    // locked bytes so that a relock can be compared byte for byte.
    void Lock(const std::string& password) {
        files_.files[kPath] = BytesOf(kOriginal);
        ASSERT_TRUE(player_core::ProtectFile(files_, kPath, password));
        locked_ = files_.files[kPath];
    }
    std::string Text() const {
        const auto& bytes = files_.files.at(kPath);
        return std::string(bytes.begin(), bytes.end());
    }

    MemoryPasswordFiles files_;
    MemoryPasswordFiles::Bytes locked_;
    FakeHost host_;
    PasswordSession session_;
};

TEST_F(PasswordFlows, UnlockAsksAndRelockRestoresTheLockedForm) {
    Lock("abc");
    EXPECT_EQ(player_core::UnlockFile(files_, host_, kPath, "", &session_).code, 0);
    EXPECT_EQ(host_.asked, std::vector<std::string>{"abc"});
    EXPECT_EQ(Text(), kOriginal);
    EXPECT_TRUE(session_.Active());
    EXPECT_EQ(session_.password, "abc");
    EXPECT_TRUE(player_core::RelockFile(files_, &session_));
    EXPECT_EQ(files_.files[kPath], locked_);
    EXPECT_FALSE(session_.Active());
    EXPECT_TRUE(session_.password.empty());
    EXPECT_TRUE(player_core::RelockFile(files_, &session_));
    EXPECT_TRUE(player_core::RelockFile(files_, nullptr));
}

TEST_F(PasswordFlows, ThePreviousPasswordSkipsTheDialog) {
    Lock("ab");
    // Compared by encoded form: a typed trailing space still matches.
    EXPECT_EQ(player_core::UnlockFile(files_, host_, kPath, "ab ", &session_).code, 0);
    EXPECT_TRUE(host_.asked.empty());
    EXPECT_EQ(Text(), kOriginal);
}

TEST_F(PasswordFlows, RefusedAndFailedUnlocks) {
    Lock("abc");
    host_.accept = false;
    // "xyz" does not match "abc", so the flow falls through to the dialog, which refuses.
    auto result = player_core::UnlockFile(files_, host_, kPath, "xyz", &session_);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(files_.files[kPath], locked_);
    EXPECT_FALSE(session_.Active());

    host_.accept = true;
    // Reading the state needs no write open, so the refusal hits UnprotectFile after the password
    // was accepted, which gives detail 2 and not 1.
    files_.write_opens_to_refuse = 1;
    result = player_core::UnlockFile(files_, host_, kPath, "", &session_);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.detail, 2);
    EXPECT_EQ(files_.files[kPath], locked_);
    EXPECT_FALSE(session_.Active());

    result = player_core::UnlockFile(files_, host_, L"C:\\missing", "", &session_);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.detail, 1);
    result = player_core::UnlockFile(files_, host_, kPath, "", nullptr);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.detail, 1);
}

TEST_F(PasswordFlows, AnUnlockedFileOpensWithoutAskingOrASession) {
    files_.files[kPath] = BytesOf(kOriginal);
    EXPECT_EQ(player_core::UnlockFile(files_, host_, kPath, "", &session_).code, 0);
    EXPECT_TRUE(host_.asked.empty());
    EXPECT_FALSE(session_.Active());
    // No write open means the state was learned by reading alone.
    EXPECT_EQ(files_.write_opens, 0);
}

TEST_F(PasswordFlows, AnEmptyStoredPasswordUnlocksWithoutDialogAndLocksAsFound) {
    Lock("");
    EXPECT_EQ(player_core::UnlockFile(files_, host_, kPath, "", &session_).code, 0);
    EXPECT_TRUE(host_.asked.empty());
    EXPECT_EQ(Text(), kOriginal);
    // The session holds eight spaces here, not an empty string; an empty one would make it
    // inactive, and the relock would return true without locking the file.
    ASSERT_TRUE(session_.Active());
    EXPECT_TRUE(player_core::RelockFile(files_, &session_));
    EXPECT_EQ(files_.files[kPath], locked_);
}

TEST_F(PasswordFlows, ARelockFailureEmptiesTheSession) {
    Lock("abc");
    ASSERT_EQ(player_core::UnlockFile(files_, host_, kPath, "", &session_).code, 0);
    // The next counted operation is the write of the trailer. It fails, the file is cut back to
    // its old size, and the text stays the original.
    files_.failing = {files_.operations + 1};
    EXPECT_FALSE(player_core::RelockFile(files_, &session_));
    EXPECT_FALSE(session_.Active());
    EXPECT_TRUE(session_.password.empty());
    EXPECT_EQ(Text(), kOriginal);
}

TEST_F(PasswordFlows, TheRetryWaitsOnceForAFileThatCannotBeOpened) {
    Lock("abc");
    ASSERT_EQ(player_core::UnlockFile(files_, host_, kPath, "", &session_).code, 0);
    // The relock below empties session_, so the copy keeps path and password for the second half;
    // UnlockFile then fills it again.
    PasswordSession copy = session_;
    std::vector<uint32_t> pauses;
    files_.write_opens_to_refuse = 1;
    EXPECT_TRUE(player_core::RelockFileWithRetry(files_, &session_, [&](uint32_t ms) { pauses.push_back(ms); }));
    EXPECT_EQ(pauses, std::vector<uint32_t>{250});
    EXPECT_EQ(files_.files[kPath], locked_);

    ASSERT_EQ(player_core::UnlockFile(files_, host_, kPath, "abc", &copy).code, 0);
    // Both the first try and the retry are refused, with one more pause between them, two in
    // total.
    files_.write_opens_to_refuse = 2;
    EXPECT_FALSE(player_core::RelockFileWithRetry(files_, &copy, [&](uint32_t ms) { pauses.push_back(ms); }));
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_FALSE(copy.Active());
    // Other failures are not retried.
    copy = {kPath, "abc"};
    // Operation +1 is the trailer write and +2 the cut that undoes it; +3 would be the first write
    // of a second attempt. The pause count staying at 2 shows there was none.
    files_.failing = {files_.operations + 1, files_.operations + 3};
    EXPECT_FALSE(player_core::RelockFileWithRetry(files_, &copy, [&](uint32_t ms) { pauses.push_back(ms); }));
    EXPECT_EQ(pauses.size(), 2u);
}

TEST_F(PasswordFlows, SettingAPasswordChangesOnlyTheSession) {
    files_.files[kPath] = BytesOf(kOriginal);
    host_.new_password = "abc";
    EXPECT_TRUE(player_core::SetFilePassword(files_, host_, kPath, false, &session_));
    EXPECT_EQ(session_.path, kPath);
    EXPECT_EQ(session_.password, "abc");
    EXPECT_EQ(Text(), kOriginal);
    EXPECT_EQ(files_.write_opens, 0);

    host_.new_password.clear();
    EXPECT_TRUE(player_core::SetFilePassword(files_, host_, kPath, false, &session_));
    EXPECT_FALSE(session_.Active());
    EXPECT_TRUE(session_.path.empty());

    host_.new_password = "abc";
    host_.accept = false;
    EXPECT_FALSE(player_core::SetFilePassword(files_, host_, kPath, false, &session_));
    EXPECT_FALSE(session_.Active());
    host_.accept = true;
    // The four calls after this are turned down before the dialog, which the unchanged count
    // proves.
    const int asks = host_.new_asks;
    EXPECT_FALSE(player_core::SetFilePassword(files_, host_, kPath, true, &session_));
    EXPECT_FALSE(player_core::SetFilePassword(files_, host_, L"", false, &session_));
    EXPECT_FALSE(player_core::SetFilePassword(files_, host_, L"http://host/film.mkv", false, &session_));
    EXPECT_FALSE(player_core::SetFilePassword(files_, host_, kPath, false, nullptr));
    EXPECT_EQ(host_.new_asks, asks);
    EXPECT_FALSE(session_.Active());
}

}  // namespace
