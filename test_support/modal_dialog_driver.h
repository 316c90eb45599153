#pragma once

// Drives one of the player's modal dialogs from its tests: a hidden owner
// window stands in for the player's main window, and a script runs from a
// message posted to it, so it runs inside the dialog's nested loop once the
// dialog exists and posts its input to the real dialog window. A dialog
// still open after 10 s is closed and reported. UI thread only.

#include "player/state/render_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace test_support {

class ModalDialogDriver : public ::testing::Test {
protected:
    static constexpr UINT kRunScript = WM_APP + 1;
    static constexpr UINT_PTR kGuardTimer = 77;

    explicit ModalDialogDriver(const wchar_t* dialog_class) : dialog_class_(dialog_class) {}

    void SetUp() override {
        current_ = this;
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = OwnerProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"DEVUrorovDialogTestOwner";
        RegisterClassW(&window_class);
        owner_ = CreateWindowW(window_class.lpszClassName, L"owner", WS_POPUP, 100, 100, 640, 480, nullptr, nullptr,
                               window_class.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        context_ = std::make_unique<render_context>();
        context_->main_hwnd = owner_;
        SetTimer(owner_, kGuardTimer, 10000, nullptr);
    }
    void TearDown() override {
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
    HWND FindDialog() const {
        struct Search {
            const wchar_t* name;
            HWND found;
        } search{dialog_class_, nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM out) {
                auto* search = reinterpret_cast<Search*>(out);
                wchar_t name[64] = {};
                if (GetClassNameW(window, name, 64) > 0 && std::wstring(name) == search->name) {
                    search->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    static void Type(HWND dialog, const std::wstring& text) {
        for (wchar_t character : text) PostMessageW(dialog, WM_CHAR, character, 0);
    }
    static void Key(HWND dialog, UINT key) { PostMessageW(dialog, WM_KEYDOWN, key, 0); }

    std::unique_ptr<render_context> context_;
    HWND owner_ = nullptr;
    bool guard_fired_ = false;

private:
    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (current_ != nullptr && message == kRunScript && current_->script_) {
            auto script = std::move(current_->script_);
            current_->script_ = nullptr;
            script(current_->FindDialog());
            return 0;
        }
        if (current_ != nullptr && message == WM_TIMER && wparam == kGuardTimer) {
            if (const HWND dialog = current_->FindDialog()) {
                current_->guard_fired_ = true;
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            }
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    const wchar_t* dialog_class_;
    std::function<void(HWND)> script_;
    static inline ModalDialogDriver* current_ = nullptr;
};

}  // namespace test_support
