#include "player/media/protected_files.h"

#include "test_support/password_dialog_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using player_windows::password::RunPasswordDialog;

class PasswordDialog : public test_support::PasswordDialogDriver {};

TEST_F(PasswordDialog, AWrongPasswordBeepsAndClearsThenTheRightOneIsAccepted) {
    bool owner_disabled = false;
    RECT client{};
    Script([&](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        owner_disabled = !IsWindowEnabled(owner_);
        GetClientRect(dialog, &client);
        Type(dialog, L"abd");
        Key(dialog, VK_RETURN);
        // Left in the field, this would make "abdabc".
        Type(dialog, L"abc");
        Key(dialog, VK_RETURN);
    });
    std::string password = "old";
    EXPECT_TRUE(RunPasswordDialog(context_.get(), true, "abc", &password));
    EXPECT_EQ(password, "abc");
    EXPECT_EQ(beeps_, 1);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(FindDialog(), nullptr);
    // Unlock mode: one field, 95 design units high.
    EXPECT_EQ(client.bottom, std::lround(95 * GetDpiForWindow(owner_) / 96.0f));
    EXPECT_EQ(client.right, std::lround(309 * GetDpiForWindow(owner_) / 96.0f));
}

TEST_F(PasswordDialog, TabMovesBetweenTheFieldsWhenSettingAPassword) {
    RECT client{};
    Script([&](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        GetClientRect(dialog, &client);
        Type(dialog, L"abc");
        Key(dialog, VK_TAB);
        Type(dialog, L"abc");
        Key(dialog, VK_RETURN);
    });
    std::string password;
    EXPECT_TRUE(RunPasswordDialog(context_.get(), false, "", &password));
    EXPECT_EQ(password, "abc");
    EXPECT_EQ(beeps_, 0);
    EXPECT_EQ(client.bottom, std::lround(130 * GetDpiForWindow(owner_) / 96.0f));
}

TEST_F(PasswordDialog, EveryWayOfCancellingAnswersNothing) {
    const std::function<void(HWND)> cancels[] = {
        [](HWND dialog) { Key(dialog, VK_ESCAPE); },
        [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); },
        [this](HWND) { ::ClosePasswordDialog(context_.get()); },
    };
    for (const auto& cancel : cancels) {
        Script([&](HWND dialog) {
            ASSERT_NE(dialog, nullptr);
            Type(dialog, L"abc");
            Key(dialog, VK_TAB);
            Type(dialog, L"abc");
            cancel(dialog);
        });
        std::string password = "old";
        EXPECT_FALSE(RunPasswordDialog(context_.get(), false, "", &password));
        EXPECT_TRUE(password.empty());
        EXPECT_TRUE(IsWindowEnabled(owner_));
        EXPECT_EQ(FindDialog(), nullptr);
    }
    // Another context's dialog is left alone.
    render_context other;
    Script([&](HWND dialog) {
        ::ClosePasswordDialog(&other);
        EXPECT_TRUE(IsWindow(dialog));
        Key(dialog, VK_ESCAPE);
    });
    EXPECT_FALSE(RunPasswordDialog(context_.get(), true, "abc", nullptr));
}

TEST_F(PasswordDialog, AQuitMessageEndsTheDialogAndIsPostedAgain) {
    Script([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        Type(dialog, L"abc");
        PostQuitMessage(7);
    });
    EXPECT_FALSE(RunPasswordDialog(context_.get(), true, "abc", nullptr));
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(FindDialog(), nullptr);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(PasswordDialog, WithoutItsFormOrOwnerThereIsNoDialog) {
    EXPECT_FALSE(RunPasswordDialog(nullptr, false, "", nullptr));
    render_context no_window;
    EXPECT_FALSE(RunPasswordDialog(&no_window, false, "", nullptr));

    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::filesystem::path form = std::filesystem::path(module).parent_path() / L"fmx" / L"UnitPassword.fmx";
    const std::filesystem::path aside = form.wstring() + L".aside";
    std::filesystem::rename(form, aside);
    const bool shown = RunPasswordDialog(context_.get(), false, "", nullptr);
    std::filesystem::rename(aside, form);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

}  // namespace
