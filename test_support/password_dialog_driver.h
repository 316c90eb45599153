#pragma once

// Drives the password dialog from its tests: a hidden owner window stands in
// for the player's main window, and a script runs from a message posted to
// it, so it runs inside the dialog's nested loop once the dialog exists and
// posts its input to the real dialog window. Message boxes, beeps and
// pauses go through the protected files' seams and are recorded. A dialog
// still open after 10 s is closed and reported. UI thread only.

#include "player/media/protected_files.h"
#include "player/state/render_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

class PasswordDialogDriver : public ::testing::Test {
protected:
    static constexpr UINT kRunScript = WM_APP + 1;
    static constexpr UINT_PTR kGuardTimer = 77;

    struct Box {
        std::wstring text;
        std::wstring title;
        UINT type;
    };

    void SetUp() override {
        current_ = this;
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = OwnerProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"DEVUrorovPasswordTestOwner";
        RegisterClassW(&window_class);
        owner_ = CreateWindowW(window_class.lpszClassName, L"owner", WS_POPUP, 100, 100, 640, 480, nullptr, nullptr,
                               window_class.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        context_ = std::make_unique<render_context>();
        context_->main_hwnd = owner_;
        static const player_windows::password::PasswordSeams seams{&RecordBox, &RecordBeep, &RecordSleep};
        player_windows::password::SetPasswordSeamsForTesting(&seams);
        SetTimer(owner_, kGuardTimer, 10000, nullptr);
    }
    void TearDown() override {
        player_windows::password::SetPasswordSeamsForTesting(nullptr);
        context_.reset();
        if (owner_ != nullptr) DestroyWindow(owner_);
        current_ = nullptr;
        EXPECT_FALSE(guard_fired_) << "a dialog stayed open";
    }

    // Runs `script` with the dialog window (null when none is open) once the
    // next dialog's loop dispatches.
    void Script(std::function<void(HWND dialog)> script) {
        script_ = std::move(script);
        PostMessageW(owner_, kRunScript, 0, 0);
    }
    // The dialog of this thread (test programs run side by side).
    static HWND FindDialog() {
        HWND found = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM out) {
                wchar_t name[64] = {};
                if (GetClassNameW(window, name, 64) > 0 && std::wstring(name) == L"DEVUrorovPasswordWindow") {
                    *reinterpret_cast<HWND*>(out) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    static void Type(HWND dialog, const std::wstring& text) {
        for (wchar_t character : text) PostMessageW(dialog, WM_CHAR, character, 0);
    }
    static void Key(HWND dialog, UINT key) { PostMessageW(dialog, WM_KEYDOWN, key, 0); }

    std::unique_ptr<render_context> context_;
    HWND owner_ = nullptr;
    std::vector<Box> boxes_;
    int beeps_ = 0;
    std::vector<DWORD> sleeps_;
    std::function<void(DWORD)> on_sleep_;
    bool guard_fired_ = false;
    bool script_ran_ = false;

private:
    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (current_ != nullptr && message == kRunScript && current_->script_) {
            auto script = std::move(current_->script_);
            current_->script_ = nullptr;
            script(FindDialog());
            return 0;
        }
        if (current_ != nullptr && message == WM_TIMER && wparam == kGuardTimer) {
            if (const HWND dialog = FindDialog()) {
                current_->guard_fired_ = true;
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            }
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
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
        if (current_->on_sleep_) current_->on_sleep_(ms);
    }

    std::function<void(HWND)> script_;
    static inline PasswordDialogDriver* current_ = nullptr;
};

}  // namespace test_support
