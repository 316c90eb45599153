/*
 * Exercises the facade against the real Windows services, calling the wrappers unqualified, and
 * checks ListUiLanguages on a temporary folder. Models are built locally, so the tests share only
 * the process-wide services object.
 */
#include "player/settings_ui/settings_facade.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using player::settings::PlayerSettings;

TEST(SettingsFacade, OneServicesObjectForTheProcess) {
    player::platform::SettingsServices& services = player::platform::SettingsServicesInstance();
    EXPECT_EQ(&services, &player::platform::SettingsServicesInstance());
    std::wstring folder;
    EXPECT_TRUE(services.ExeFolder(&folder));
}

TEST(SettingsFacade, FormsWithoutServicesCallTheSettingsFunctions) {
    PlayerSettings model;
    ASSERT_TRUE(InitSettingsPaths(&model));
    EXPECT_FALSE(model.settings_file.empty());
    EXPECT_FALSE(model.language_folder.empty());

    // Unqualified, as the player calls them.
    model.translations["Paused"] = L"Paused";
    // The stored translation wins over the fallback passed as the last argument; "Count" below has
    // no entry and gets its fallback back.
    EXPECT_STREQ(LocalizedText(&model, "Paused", L"Pauza"), L"Paused");
    EXPECT_STREQ(LocalizedFormat(&model, "Count", L"%u"), L"%u");
    EXPECT_TRUE(UseSingleInstance(&model));
    EXPECT_FALSE(TranslateScene(&model, nullptr, "Screen"));
    model.SelLang = L"Polski";
    // Starting from Polish, "english" counts as a change, and a null setup scene is accepted.
    const player::settings::UiLanguageChange change = PlanUiLanguageChange(&model, L"english", nullptr);
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(change.subtitle_code, L"en");
}

TEST(ListUiLanguages, ListsTheLanguageFilesOfTheFolder) {
    test_support::TempDir dir;
    // The mixed-case extension must still match, the text file must drop out, and polski.ini must
    // come back as the leading "Polski".
    for (const wchar_t* name : {L"english.ini", L"Deutsch.INI", L"readme.txt", L"polski.ini"}) dir.Write(name, "");
    // A directory with a matching extension shows that the attribute check, not the name, excludes
    // it.
    ASSERT_TRUE(CreateDirectoryW(dir.File(L"folder.ini").c_str(), nullptr));
    PlayerSettings model;
    model.language_folder = dir.path().wstring() + L"\\";
    EXPECT_EQ(ListUiLanguages(&model), (std::vector<std::wstring>{L"Polski", L"Deutsch", L"english"}));

    // The search fails for a folder that does not exist, which must give the same result as null
    // settings.
    model.language_folder = dir.File(L"missing") + L"\\";
    EXPECT_EQ(ListUiLanguages(&model), std::vector<std::wstring>{L"Polski"});
    EXPECT_EQ(ListUiLanguages(nullptr), std::vector<std::wstring>{L"Polski"});
}

}  // namespace
