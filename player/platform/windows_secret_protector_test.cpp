/*
 * Runs the protector against the real DPAPI: round trips, refused input and null outputs. The last
 * test saves and reloads a settings model through fake file services, to see that the password
 * reaches the file only in protected form.
 */
#include "player/platform/windows_secret_protector.h"

#include "player/platform/player_settings.h"
#include "test_support/fake_settings_services.h"

#include <gtest/gtest.h>

namespace {

using player::platform::WindowsSecretProtector;

TEST(WindowsSecretProtector, RoundTripsWithoutShowingTheSecret) {
    WindowsSecretProtector protector;
    // ASCII, letters beyond ASCII, and a text long enough that ordinary Base64 output would be
    // broken into lines.
    for (const std::wstring& plain : {std::wstring(L"hunter2"), std::wstring(L"zażółć gęślą jaźń"), std::wstring(300, L'x')}) {
        std::wstring text;
        ASSERT_TRUE(protector.Protect(plain, &text));
        EXPECT_EQ(text.find(plain.substr(0, 4)), std::wstring::npos);
        EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos) << "one line";
        std::wstring back;
        ASSERT_TRUE(protector.Unprotect(text, &back));
        EXPECT_EQ(back, plain);
    }
}

TEST(WindowsSecretProtector, RefusesWhatItDidNotProtect) {
    WindowsSecretProtector protector;
    std::wstring text;
    ASSERT_TRUE(protector.Protect(L"secret", &text));
    std::wstring flipped = text;
    // Swaps in a different Base64 letter whatever stood there, so decoding still works and DPAPI
    // has to refuse the bytes.
    flipped[text.size() / 2] = flipped[text.size() / 2] == L'A' ? L'B' : L'A';
    std::wstring plain = L"untouched";
    // A changed text, one cut in half, one that is not Base64, an empty one, and well-formed
    // Base64 that holds no protected blob.
    for (const std::wstring& bad : {flipped, text.substr(0, text.size() / 2), std::wstring(L"***"), std::wstring(),
                                    std::wstring(L"aGVsbG8=")}) {
        EXPECT_FALSE(protector.Unprotect(bad, &plain)) << bad.size();
        // Each failure must leave the output alone.
        EXPECT_EQ(plain, L"untouched");
    }
    EXPECT_FALSE(protector.Protect(L"x", nullptr));
    EXPECT_FALSE(protector.Unprotect(text, nullptr));
}

TEST(WindowsSecretProtector, IsWhatTheSettingsUseByDefault) {
    test_support::FakeSettingsServices services;
    player::settings::PlayerSettings model;
    ASSERT_TRUE(player::settings::InitSettingsPaths(services, &model));
    model.ESubOSPass = L"open sesame";
    ASSERT_TRUE(player::settings::WriteSettingsModel(services, &model, nullptr, 0, 0, false));
    const std::string text = services.WrittenText(model.settings_file);
    EXPECT_EQ(text.find("sesame"), std::string::npos);
    EXPECT_NE(text.find("ESubOSPass=dpapi:"), std::string::npos);
    // Cleared first, so the value checked below can only come from the file.
    model.ESubOSPass.clear();
    ASSERT_EQ(player::settings::ReadSettingsModel(services, &model), player::settings::SettingsFileRead::Read);
    EXPECT_EQ(model.ESubOSPass, L"open sesame");
}

}  // namespace
