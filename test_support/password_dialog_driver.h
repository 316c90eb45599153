/*
 * Swaps the password code's message box, beep and sleep for recording functions during one test.
 * SetUp installs the table once the base fixture is up, and TearDown removes it before the base
 * goes down. The seams are plain functions, so they find the running fixture through the static
 * current_ and fill the members that a test reads.
 */
#pragma once

// Drives the password dialog from its tests (see ModalDialogDriver).
// Message boxes, beeps and pauses go through the protected files' seams and
// are recorded. UI thread only.

#include "player/media/protected_files.h"
#include "test_support/modal_dialog_driver.h"

#include <functional>
#include <string>
#include <vector>

namespace test_support {

class PasswordDialogDriver : public ModalDialogDriver {
protected:
    struct Box {
        std::wstring text;
        std::wstring title;
        UINT type;
    };

    PasswordDialogDriver() : ModalDialogDriver(L"DEVUrorovPasswordWindow") {}

    void SetUp() override {
        ModalDialogDriver::SetUp();
        current_ = this;
        // Static, so the pointer passed on stays valid after SetUp returns.
        static const player_windows::password::PasswordSeams seams{&RecordBox, &RecordBeep, &RecordSleep};
        player_windows::password::SetPasswordSeamsForTesting(&seams);
    }
    void TearDown() override {
        player_windows::password::SetPasswordSeamsForTesting(nullptr);
        current_ = nullptr;
        ModalDialogDriver::TearDown();
    }

    std::vector<Box> boxes_;
    int beeps_ = 0;
    std::vector<DWORD> sleeps_;
    std::function<void(DWORD)> on_sleep_;
    bool script_ran_ = false;

private:
    static int RecordBox(HWND, const wchar_t* text, const wchar_t* title, UINT type) {
        current_->boxes_.push_back({text != nullptr ? text : L"", title != nullptr ? title : L"", type});
        return IDOK;
    }
    static BOOL RecordBeep(UINT) {
        ++current_->beeps_;
        return TRUE;
    }
    static void RecordSleep(DWORD ms) {
        current_->sleeps_.push_back(ms);
        // Runs after the pause is recorded, so the hook already finds it in sleeps_.
        if (current_->on_sleep_) current_->on_sleep_(ms);
    }

    static inline PasswordDialogDriver* current_ = nullptr;
};

}  // namespace test_support
