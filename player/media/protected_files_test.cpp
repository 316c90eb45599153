/*
 * Runs the password entry points against real files in a temporary folder, with libVLC replaced by
 * a fake and the dialog operated by scripts. Tests compare the bytes on disk with the plain and
 * the locked form, then check the session in the context and the recorded boxes, sleeps and stop
 * calls. A script has to be queued before the call that opens the dialog, because that call does
 * not return until the dialog closes.
 */
#include "player/media/protected_files.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/password_dialog_driver.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using player_windows::password::FileServices;

// The eight bytes a locked file is expected to hold for the password "abc".
const std::string kAbcP = "\x9E\x9D\x9C\xDF\xDF\xDF\xDF\xDF";
// The explicit length of 8 is needed because the literal contains zero bytes, at which the string
// would otherwise end. The whole sample is 32 bytes long.
const std::string kAvi = std::string("RIFF\x24\x01\x00\x00", 8) + "AVI LIST" + "body of the film";
const std::string kPlain = "0123456789ABCDEF";

// Holds the file open for reading, sharing only reading: opening it for
// writing fails meanwhile.
class FileHolder {
public:
    // Opening may fail without notice; tests that depend on the lock can check held().
    explicit FileHolder(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~FileHolder() { Close(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    // May be called early and again by the destructor: resetting the handle prevents a second
    // CloseHandle.
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

TEST(WindowsPasswordFiles, BothFormsRoundTripOnDisk) {
    test_support::TempDir temp;
    const std::wstring avi = temp.Write(L"film.avi", kAvi);
    const std::wstring plain = temp.Write(L"film.mkv", kPlain);
    ASSERT_TRUE(player_core::ProtectFile(FileServices(), avi, "abc"));
    ASSERT_TRUE(player_core::ProtectFile(FileServices(), plain, "abc"));
    // The AVI form keeps its length of 32: bytes 0 to 3 become the marker and bytes 8 to 15 the
    // password field, while bytes 4 to 7 and everything from 16 on stay.
    EXPECT_EQ(test_support::ReadAll(avi), "RUZ1" + kAvi.substr(4, 4) + kAbcP + kAvi.substr(16));
    // The other form grows from 16 to 32 bytes. The marker and four spaces replace the first eight
    // bytes, "89ABCDEF" stays in place, and the password field and the displaced "01234567" are
    // appended. Unlocking therefore has to move those eight bytes back and shorten the file by 16.
    EXPECT_EQ(test_support::ReadAll(plain), "RUZ2    89ABCDEF" + kAbcP + "01234567");
    for (const std::wstring& path : {avi, plain}) {
        player_core::PasswordFileState state;
        ASSERT_TRUE(player_core::ReadPasswordState(FileServices(), path, &state));
        EXPECT_TRUE(state.locked);
        EXPECT_EQ(state.password, "abc");
        // The form found while reading the state decides how the file is restored, so it is passed
        // on.
        ASSERT_TRUE(player_core::UnprotectFile(FileServices(), path, state.avi_form));
    }
    EXPECT_EQ(test_support::ReadAll(avi), kAvi);
    EXPECT_EQ(test_support::ReadAll(plain), kPlain);

    player_core::PasswordFileState state;
    // A folder and a missing path must both fail, for reading the state and for IsFile.
    EXPECT_FALSE(player_core::ReadPasswordState(FileServices(), temp.path().wstring(), &state));
    EXPECT_FALSE(player_core::ReadPasswordState(FileServices(), temp.File(L"missing"), &state));
    EXPECT_FALSE(FileServices().IsFile(temp.path().wstring()));
    EXPECT_FALSE(FileServices().IsFile(temp.File(L"missing")));
    EXPECT_TRUE(FileServices().IsFile(avi));
}

// Locking and unlocking each have to clear the attribute to write and set it again on closing, so
// it is checked after both steps.
TEST(WindowsPasswordFiles, AReadOnlyFileLocksUnlocksAndStaysReadOnly) {
    test_support::TempDir temp;
    const std::wstring path = temp.Write(L"film.mkv", kPlain);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(player_core::ProtectFile(FileServices(), path, "abc"));
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(test_support::ReadAll(path).size(), 32u);
    ASSERT_TRUE(player_core::UnprotectFile(FileServices(), path, false));
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(test_support::ReadAll(path), kPlain);
    // DeleteFile refuses a read-only file, so the attribute is removed before the temporary folder
    // goes.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Adds a fake player and a plain 16-byte film to the dialog driver. Each test starts with the file
// unlocked on disk and chooses its state with LockWith or Unlocked.
class ProtectedFiles : public test_support::PasswordDialogDriver {
protected:
    void SetUp() override {
        PasswordDialogDriver::SetUp();
        fake_vlc::Reset();
        instance_ = vlc_lib::CreateInstance();
        context_->media_player = vlc_lib::CreatePlayer(instance_);
        path_ = temp_.Write(L"film.mkv", kPlain);
    }
    void TearDown() override {
        // The player goes before the instance it was created from, and the pointer is nulled so
        // that the base class does not meet a released player.
        vlc_lib::ReleasePlayer(context_->media_player);
        context_->media_player = nullptr;
        vlc_lib::ReleaseInstance(instance_);
        PasswordDialogDriver::TearDown();
    }
    // Locks the file on disk without touching the context's session, and keeps the locked bytes
    // for later comparison.
    void LockWith(const std::string& password) {
        ASSERT_TRUE(player_core::ProtectFile(FileServices(), path_, password));
        locked_ = test_support::ReadAll(path_);
    }
    // An active session on the unlocked file.
    void Unlocked() {
        // Sets the session directly, without a dialog; the file on disk is not changed.
        context_->unlocked_file_path = path_;
        context_->unlocked_file_password = "abc";
    }

    test_support::TempDir temp_;
    libvlc_instance_t* instance_ = nullptr;
    std::wstring path_;
    std::string locked_;
};

TEST_F(ProtectedFiles, OpeningAsksForThePasswordUnlocksAndRelockLocksAgain) {
    LockWith("abc");
    Script([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        Type(dialog, L"abc");
        Key(dialog, VK_RETURN);
    });
    EXPECT_EQ(UnlockProtectedFile(context_.get(), path_, ""), 0);
    EXPECT_EQ(test_support::ReadAll(path_), kPlain);
    EXPECT_TRUE(HasUnlockedFile(context_.get()));
    EXPECT_EQ(context_->unlocked_file_password, "abc");

    EXPECT_TRUE(RelockProtectedFile(context_.get()));
    // Relocking with the password kept in the session must reproduce the original locked file byte
    // for byte.
    EXPECT_EQ(test_support::ReadAll(path_), locked_);
    EXPECT_FALSE(HasUnlockedFile(context_.get()));
    EXPECT_TRUE(context_->unlocked_file_password.empty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProtectedFiles, ACancelledDialogRefusesAndAFailedUnlockShowsItsBox) {
    LockWith("abc");
    Script([](HWND dialog) { Key(dialog, VK_ESCAPE); });
    EXPECT_EQ(UnlockProtectedFile(context_.get(), path_, ""), 1);
    EXPECT_EQ(test_support::ReadAll(path_), locked_);
    EXPECT_TRUE(boxes_.empty());

    // With the file held, it can still be read but not opened for writing. Passing "abc" as the
    // previous password lets the unlock get as far as its write without a dialog, and that write
    // is what fails.
    FileHolder holder(path_);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(UnlockProtectedFile(context_.get(), path_, "abc"), 2);
    holder.Close();
    EXPECT_EQ(test_support::ReadAll(path_), locked_);
    EXPECT_FALSE(HasUnlockedFile(context_.get()));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"Błąd zapisu hasła!");
    EXPECT_EQ(boxes_[0].title, L"DEVUrorov");
    EXPECT_EQ(boxes_[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));

    // A missing file fails without a box.
    EXPECT_EQ(UnlockProtectedFile(context_.get(), temp_.File(L"missing.mkv"), ""), 2);
    // Still the one box from the failed write: a missing file ends with the same code 2 but
    // another detail.
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ProtectedFiles, AFailedRelockEmptiesTheSessionAndShowsItsBox) {
    Unlocked();
    FileHolder holder(path_);
    EXPECT_FALSE(RelockProtectedFile(context_.get()));
    // The session is gone although locking failed, and the file keeps its plain content, as the
    // last check shows.
    EXPECT_FALSE(HasUnlockedFile(context_.get()));
    EXPECT_TRUE(context_->unlocked_file_password.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"Błąd otwarcia pliku - hasło nie zostało zapisane.");
    holder.Close();
    EXPECT_EQ(test_support::ReadAll(path_), kPlain);
}

TEST_F(ProtectedFiles, F10SetsThePasswordForTheNextRelock) {
    context_->current_path = path_;
    Script([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        Type(dialog, L"abc");
        Key(dialog, VK_TAB);
        Type(dialog, L"abc");
        Key(dialog, VK_RETURN);
    });
    EXPECT_TRUE(TogglePasswordProtection(context_.get()));
    EXPECT_EQ(context_->unlocked_file_path, path_);
    EXPECT_EQ(context_->unlocked_file_password, "abc");
    // Setting a password changes only the session; the file stays plain and playable until the
    // relock below writes the locked form.
    EXPECT_EQ(test_support::ReadAll(path_), kPlain);
    EXPECT_EQ(context_->osd_text, L"Hasło włączone");
    EXPECT_TRUE(RelockProtectedFile(context_.get()));
    EXPECT_EQ(test_support::ReadAll(path_), "RUZ2    89ABCDEF" + kAbcP + "01234567");

    // Both fields empty: the protection is removed.
    Unlocked();
    Script([](HWND dialog) { Key(dialog, VK_RETURN); });
    // Removing the password counts as a change, so the call returns true even though no session
    // remains.
    EXPECT_TRUE(TogglePasswordProtection(context_.get()));
    EXPECT_FALSE(HasUnlockedFile(context_.get()));
    EXPECT_EQ(context_->osd_text, L"Hasło wyłączone");
}

TEST_F(ProtectedFiles, F10WithoutAFileOrOnAudioOnlyChangesNothing) {
    const std::wstring cases[] = {L"", L"http://127.0.0.1/film.mkv", temp_.path().wstring(), path_};
    // No file, a URL, a folder, and finally a real file that is refused because `audio_only` is
    // set for it.
    for (const std::wstring& path : cases) {
        context_->current_path = path;
        context_->audio_only = path == path_ ? 1 : 0;
        // The script expects to find no dialog. Should one open after all, it is closed so that
        // the nested message loop ends and the test fails instead of hanging.
        Script([this](HWND dialog) {
            EXPECT_EQ(dialog, nullptr);
            if (dialog != nullptr) PostMessageW(dialog, WM_CLOSE, 0, 0);
            script_ran_ = true;
        });
        EXPECT_FALSE(TogglePasswordProtection(context_.get()));
        EXPECT_FALSE(HasUnlockedFile(context_.get()));
        // Runs the script here when no dialog's loop did.
        MSG message{};
        while (PeekMessageW(&message, owner_, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        // Shows that the check inside the script really ran; the flag is then reset for the next
        // case.
        EXPECT_TRUE(script_ran_);
        script_ran_ = false;
    }
    EXPECT_TRUE(context_->osd_text.empty());
}

TEST_F(ProtectedFiles, AFileLockedWithAnEmptyPasswordOpensWithoutDialogAndIsLockedAsFound) {
    LockWith("");
    EXPECT_EQ(UnlockProtectedFile(context_.get(), path_, ""), 0);
    EXPECT_EQ(test_support::ReadAll(path_), kPlain);
    // HasUnlockedFile needs a non-empty password, so the session holds one even here, and
    // relocking with it gives back the same bytes.
    EXPECT_TRUE(HasUnlockedFile(context_.get()));
    EXPECT_TRUE(RelockProtectedFile(context_.get()));
    EXPECT_EQ(test_support::ReadAll(path_), locked_);
}

TEST_F(ProtectedFiles, StopAndRelockStopsWaitsForTheStopThenLocks) {
    // The fake libVLC stops at once.
    Unlocked();
    fake_vlc::script().state = libvlc_Playing;
    EXPECT_TRUE(StopAndRelockProtectedFile(context_.get(), 1000, true));
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_stop_async").size(), 1u);
    // The first look at the state already finds the player stopped, so no sleep is requested.
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_EQ(test_support::ReadAll(path_), "RUZ2    89ABCDEF" + kAbcP + "01234567");
    EXPECT_FALSE(HasUnlockedFile(context_.get()));

    // Nothing unlocked: nothing stopped.
    EXPECT_TRUE(StopAndRelockProtectedFile(context_.get(), 1000, true));
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_stop_async").size(), 1u);

    // The shutdown's stop already issued: "stopping", then "stopped".
    ASSERT_TRUE(player_core::UnprotectFile(FileServices(), path_, false));
    Unlocked();
    context_->stop_requested = 1;
    fake_vlc::script().state = libvlc_Stopping;
    // The first look sees "stopping" and sleeps 10 ms; that sleep switches the state, so the
    // second look ends the wait. Without the switch the loop would run to its bound.
    on_sleep_ = [](DWORD) { fake_vlc::script().state = libvlc_Stopped; };
    EXPECT_TRUE(StopAndRelockProtectedFile(context_.get(), 1000, true));
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_stop_async").size(), 1u);
    EXPECT_EQ(sleeps_, std::vector<DWORD>{10});
    EXPECT_EQ(test_support::ReadAll(path_).size(), 32u);
}

TEST_F(ProtectedFiles, StopAndRelockGivesUpWaitingAtItsBound) {
    Unlocked();
    context_->stop_requested = 1;
    fake_vlc::script().state = libvlc_Stopping;
    EXPECT_TRUE(StopAndRelockProtectedFile(context_.get(), 100, false));
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_media_player_stop_async").empty());
    // Sleeps happen at 0, 10 and so on up to 90 ms waited; at 100 the bound ends the loop. The
    // file is locked even though the player never reported a stop.
    EXPECT_EQ(sleeps_.size(), 10u);
    EXPECT_EQ(test_support::ReadAll(path_).size(), 32u);
}

TEST_F(ProtectedFiles, StopAndRelockRetriesOnceAfterAPause) {
    Unlocked();
    // Already stopped, so no polling sleeps mix with the retry pause in `sleeps_`.
    fake_vlc::script().state = libvlc_Stopped;
    auto holder = std::make_unique<FileHolder>(path_);
    on_sleep_ = [&holder](DWORD ms) {
        // The file is released only during the 250 ms pause: the first attempt has to fail and the
        // second succeeds.
        if (ms == 250) holder->Close();
    };
    EXPECT_TRUE(StopAndRelockProtectedFile(context_.get(), 1000, true));
    EXPECT_EQ(sleeps_, std::vector<DWORD>{250});
    EXPECT_EQ(test_support::ReadAll(path_).size(), 32u);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProtectedFiles, AFailedStopAndRelockShowsABoxOnlyWhenAsked) {
    fake_vlc::script().state = libvlc_Stopped;
    FileHolder holder(path_);
    for (bool report : {false, true}) {
        // Renewed in each round because a failed call empties the session, and without one the
        // next call would return true at once.
        Unlocked();
        EXPECT_FALSE(StopAndRelockProtectedFile(context_.get(), 1000, report));
        EXPECT_FALSE(HasUnlockedFile(context_.get()));
        // `boxes_` is not cleared between rounds; the silent round comes first, so the count goes
        // from 0 to 1.
        EXPECT_EQ(boxes_.size(), report ? 1u : 0u);
    }
    // One pause per call: after the second failed attempt there is no third.
    EXPECT_EQ(sleeps_, (std::vector<DWORD>{250, 250}));
}

}  // namespace
