/*
 * Checks how the player settings are loaded and saved, against files and folders that exist only
 * in a fake services object. A test either puts ini text in place, loads it and looks at the
 * model, or changes the model, saves it and looks at the written text. Except in one first-run
 * test the scenes are null, so it is the model's rules that are tested. The fixture keeps one
 * model for the whole test: what a load leaves behind is the start of the next, unless the test
 * resets the model and sets up its paths again.
 */
#include "player/settings_ui/settings_binding.h"

#include "player/platform/player_settings.h"

#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/resume_positions.h"
#include "test_support/fake_secret_protector.h"
#include "test_support/fake_settings_services.h"
#include "ui/fmx/scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using player::settings::IniDocument;
using player::settings::PlayerSettings;
namespace settings = player::settings;

// Must equal the path InitSettingsPaths builds from the fake's folders. PutSettings writes
// straight to this entry, so with a different path Load would find no file and act as on a first
// run.
const std::wstring kSettingsFile = L"C:\\ProgramData\\DEVUrorov\\SettingsX.ini";

// Each test starts with the paths set up, the other values at their defaults and no settings file,
// so a Load without PutSettings is a first run.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings::InitSettingsPaths(services, &model)); }

    // Replaces the whole file if it exists; nothing is merged.
    void PutFile(const std::wstring& path, const std::string& text) { services.files[path] = text; }
    void PutSettings(const std::string& text) { PutFile(kSettingsFile, text); }

    // Only the setup scene can be given; the other five are null, which loading has to accept.
    bool Load(ui::fmx::Scene* setup = nullptr) {
        return settings::LoadSettings(services, &model, nullptr, nullptr, setup, nullptr, nullptr, nullptr, &secrets);
    }
    bool Save(const wchar_t* media = nullptr, int64_t position = 0, int64_t length = 0, bool playing = false) {
        return settings::SaveSettings(services, &model, nullptr, nullptr, media, position, length, playing, &secrets);
    }

    // The raw text, for checks of layout, order and secrets that must not appear anywhere.
    // WrittenDocument() parses the file instead, for checks by section and key.
    std::string Written() const { return services.WrittenText(kSettingsFile); }
    IniDocument WrittenDocument() {
        IniDocument document;
        EXPECT_TRUE(settings::ReadIniFile(services, kSettingsFile.c_str(), &document));
        return document;
    }

    test_support::FakeSettingsServices services;
    // Handed to every load and save of the fixture, so DefaultSecretProtector is not used here.
    test_support::FakeSecretProtector secrets;
    PlayerSettings model;
};

// Later tests lean on these values: an empty Volume leaves 150, an unreadable colour leaves white
// and an empty font name leaves Arial.
TEST(PlayerSettingsModel, StartsAtTheDefaults) {
    const PlayerSettings model;
    EXPECT_FALSE(model.AutoResume);
    EXPECT_TRUE(model.StopAfterMin);
    EXPECT_TRUE(model.ShowPreview);
    EXPECT_TRUE(model.CSubNapisy24Upl);
    EXPECT_FALSE(model.CSubNapiUpl);
    EXPECT_EQ(model.Volume, 150);
    EXPECT_EQ(model.LastUpdate, -1);
    EXPECT_EQ(model.FontColor, 0xFFFFFFFFu);
    EXPECT_EQ(model.Saturation, 1.0);
    EXPECT_EQ(model.FontFamily, L"Arial");
    EXPECT_EQ(model.AudioVisualizationEffect, L"spectrum");
    EXPECT_EQ(model.setup_title, L"DEVUrorov - Ustawienia");
    EXPECT_TRUE(settings::UseSingleInstance(&model));
    // Null gives false although a default model gives true, so the two must not be taken for the
    // same case.
    EXPECT_FALSE(settings::UseSingleInstance(nullptr));
}

TEST(InitSettingsPaths, SetsUpTheFoldersAndResetsTheLanguage) {
    test_support::FakeSettingsServices services;
    services.default_language = L"Polski";
    PlayerSettings model;
    // Leftovers of another language: the call has to put the built-in title back and empty the
    // translations, not just set paths.
    model.setup_title = L"Settings";
    model.translations["Key"] = L"text";
    ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
    EXPECT_EQ(model.settings_folder, L"C:\\ProgramData\\DEVUrorov\\");
    EXPECT_TRUE(services.IsDirectory(model.settings_folder));
    EXPECT_EQ(model.settings_file, kSettingsFile);
    EXPECT_EQ(model.resume_file, L"C:\\ProgramData\\DEVUrorov\\Autoresume.ini");
    EXPECT_EQ(model.playlist_file, L"C:\\ProgramData\\DEVUrorov\\PlayList.pls");
    EXPECT_EQ(model.language_folder, L"C:\\Program Files\\DEVUrorov\\..\\Lang\\") << "no Lang beside the program";
    EXPECT_EQ(model.SelLang, L"Polski");
    EXPECT_EQ(model.setup_title, L"DEVUrorov - Ustawienia");
    EXPECT_TRUE(model.translations.empty());

    // The language folder is chosen anew at each call, so the one beside the program wins as soon
    // as it exists.
    services.directories.insert(L"C:\\Program Files\\DEVUrorov\\Lang");
    ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
    EXPECT_EQ(model.language_folder, L"C:\\Program Files\\DEVUrorov\\Lang\\");
}

TEST(InitSettingsPaths, FailsWithoutAUsableFolder) {
    PlayerSettings model;
    {
        test_support::FakeSettingsServices services;
        EXPECT_FALSE(settings::InitSettingsPaths(services, nullptr));
        // The parent has 3 + 250 = 253 characters and the player's folder with its two separators
        // adds 11, which makes 264. The parent is registered as existing, so the length is the
        // only reason to fail.
        services.common_app_data = L"C:\\" + std::wstring(250, L'x');
        services.directories.insert(services.common_app_data);
        EXPECT_FALSE(settings::InitSettingsPaths(services, &model)) << "folder longer than 259 characters";
        // The failed call must leave no half-built path behind, because an empty path is how a
        // later save sees that the setup is still to be done.
        EXPECT_TRUE(model.settings_folder.empty());
    }
    {
        test_support::FakeSettingsServices services;
        // This parent is not registered as a directory, so the folder below it cannot be made.
        services.common_app_data = L"C:\\Missing\\Parent";
        EXPECT_FALSE(settings::InitSettingsPaths(services, &model)) << "the folder cannot be created";
    }
    {
        test_support::FakeSettingsServices services;
        services.files[services.common_app_data + L"\\DEVUrorov"] = "not a folder";
        EXPECT_FALSE(settings::InitSettingsPaths(services, &model)) << "a file in place of the folder";
    }
    {
        test_support::FakeSettingsServices services;
        services.exe_folder.clear();
        EXPECT_FALSE(settings::InitSettingsPaths(services, &model)) << "no executable folder";
    }
}

TEST_F(SettingsTest, LoadsEachOptionByItsRule) {
    // Volume is held between 25 and 150, so 10 is raised to 25 and 300 lowered to 150. The small
    // FontVol values come out multiplied by 12.5: 8 gives 100, 20 gives 250 and 9 gives 112.5,
    // rounded to 113; 21 is taken as it stands.
    const struct {
        // The colour cases cover $ with hex digits, a name, decimal (4278190080 is 0xFF000000), 0x
        // and a leading zero. Names are case-sensitive, and text that fits no form leaves the
        // default white.
        const char* text;
        std::function<void(const PlayerSettings&)> check;
    } cases[] = {
        {"[General]\r\nVolume=10\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.Volume, 25); }},
        {"[General]\r\nVolume=300\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.Volume, 150); }},
        {"[General]\r\nVolume=\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.Volume, 150); }},
        {"[General]\r\nVolume=90\r\nSkipBackTime=abc\r\n",
         [](const PlayerSettings& s) {
             EXPECT_EQ(s.Volume, 90);
             EXPECT_EQ(s.SkipBackTime, 0) << "no digits gives 0";
         }},
        {"[Subtitle]\r\nFontVol=8\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontVol, 100); }},
        {"[Subtitle]\r\nFontVol=20\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontVol, 250); }},
        {"[Subtitle]\r\nFontVol=21\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontVol, 21); }},
        {"[Subtitle]\r\nFontVol=9\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontVol, 113) << "half away from zero"; }},
        {"[Subtitle]\r\nFontColor=$FF00FF00\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 0xFF00FF00u); }},
        {"[Subtitle]\r\nFontColor=claBlack\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 0xFF000000u); }},
        {"[Subtitle]\r\nFontColor=4278190080\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 0xFF000000u); }},
        {"[Subtitle]\r\nFontColor=0x10\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 16u); }},
        {"[Subtitle]\r\nFontColor=010\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 8u) << "octal"; }},
        {"[Subtitle]\r\nFontColor=$FFZZ00\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 0xFFFFFFFFu); }},
        {"[Subtitle]\r\nFontColor=clablack\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 0xFFFFFFFFu); }},
        {"[Subtitle]\r\nFontColor=$\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontColor, 0xFFFFFFFFu); }},
        {"[Playlist]\r\nPanelWidthRatio=0.5\r\nPanelHeightRatio=x\r\n",
         [](const PlayerSettings& s) {
             EXPECT_EQ(s.PanelWidthRatio, 0.5);
             // Text that does not start with a number gives 0 and does not keep the former value.
             EXPECT_EQ(s.PanelHeightRatio, 0.0);
         }},
        {"[Playlist]\r\nPanelWidthRatio=-2.5e-1 of the window\r\nPanelHeightRatio=0,5\r\n",
         [](const PlayerSettings& s) {
             // Reading stops at the first character that cannot belong to the number: the text
             // after -2.5e-1 is ignored, and 0,5 ends at the comma and gives 0.
             EXPECT_EQ(s.PanelWidthRatio, -0.25) << "the leading number";
             EXPECT_EQ(s.PanelHeightRatio, 0.0) << "the decimal point is always '.'";
         }},
        {"[General]\r\nBright=false\r\n[ColorControl]\r\nBrightness=3\r\nContrast=2\r\nSaturation=0.5\r\n",
         [](const PlayerSettings& s) {
             // With Bright off the stored colour values do not count: the model gets 0, 0 and 1
             // whatever the file says.
             EXPECT_EQ(s.Brightness, 0.0);
             EXPECT_EQ(s.Contrast, 0.0);
             EXPECT_EQ(s.Saturation, 1.0);
         }},
        {"[General]\r\nBright=yes\r\n[ColorControl]\r\nBrightness=0.25\r\nSaturation=1.5\r\n",
         [](const PlayerSettings& s) {
             // The value yes is read as true, like 1 and ON in the cases below. With Bright on, a
             // colour key the file lacks, here Contrast, gives 0.
             EXPECT_TRUE(s.Bright);
             EXPECT_EQ(s.Brightness, 0.25);
             EXPECT_EQ(s.Contrast, 0.0);
             EXPECT_EQ(s.Saturation, 1.5);
         }},
        {"[Subtitle]\r\nFontFamily=\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontFamily, L"Arial"); }},
        {"[Subtitle]\r\nFontFamily=Tahoma\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.FontFamily, L"Tahoma"); }},
        // The empty value is taken; loading the language then makes it the
        // system's default language.
        {"[General]\r\nSelLang=\r\n", [](const PlayerSettings& s) { EXPECT_EQ(s.SelLang, L"english"); }},
        {"[Menu]\r\nMVisualPluginOff=1\r\n",
         [](const PlayerSettings& s) {
             EXPECT_TRUE(s.MVisualPluginOff);
             EXPECT_EQ(s.SelLang, L"english") << "a missing SelLang keeps the current one";
             EXPECT_EQ(s.AudioVisualizationEffect, L"spectrum");
         }},
        {"[General]\r\nShowPreview=maybe\r\nOneWindow=ON\r\n",
         [](const PlayerSettings& s) {
             EXPECT_TRUE(s.ShowPreview) << "unknown text keeps the value";
             EXPECT_TRUE(s.OneWindow);
             // The two are opposites: with OneWindow on, the single instance is not used.
             EXPECT_FALSE(settings::UseSingleInstance(&s));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlayerSettings fresh;
        // A fresh model for each case, because entries that are absent or not understood can keep
        // the current value, and one from the case before would pass for a result. This also
        // empties the paths, so they must be set up again before the load.
        model = fresh;
        ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
        PutSettings(c.text);
        ASSERT_TRUE(Load());
        c.check(model);
    }
}

TEST_F(SettingsTest, MissingKeysEmptyTheirStringsAndKeepTheOthers) {
    // Set before the load to tell cleared values from kept ones. The file holds only Volume: the
    // user name, the station list and the resume position are emptied, while the effect, the font
    // and the key stay.
    model.ESubOSUser = L"user";
    model.RadioStationList = L"list";
    model.AutoResumePos = 77;
    model.AudioVisualizationEffect = L"bars";
    model.FontFamily = L"Tahoma";
    model.ESubOSApiKey = L"0123456789abcdef0123456789abcdef";  // the build's default
    PutSettings("[General]\r\nVolume=100\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.ESubOSApiKey, L"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(model.ESubOSUser, L"");
    EXPECT_EQ(model.RadioStationList, L"");
    EXPECT_EQ(model.AutoResumePos, 0);
    EXPECT_EQ(model.AudioVisualizationEffect, L"bars");
    EXPECT_EQ(model.FontFamily, L"Tahoma");
}

TEST_F(SettingsTest, LoadsTheListsWithTheirOwnRules) {
    std::string text = "[LastOpenList]\r\n";
    // Entry 2 has a key but no file, so it is skipped and the reading goes on. The ten files taken
    // are 1 and 3 to 11, which is why the last one is 11 and not 10.
    for (int i = 1; i <= 15; ++i) {
        const std::wstring path = L"C:\\m\\" + std::to_wstring(i) + L".mkv";
        if (i != 2) PutFile(path, "x");  // 2 was deleted
        text += std::to_string(i) + "=" + player::settings::WideToUtf8(path) + "\r\n";
    }
    text += "17=C:\\m\\1.mkv\r\n";
    // The history looks at keys 1 to 10 and passes over gaps, so 1, 3 and 10 are taken and 11 is
    // out of reach. The addresses below stop at the absent key 3, so 4 is not read.
    text += "[PlaybackHistory]\r\n1=a\r\n3=c\r\n10=j\r\n11=k\r\n";
    text += "[OpenURL]\r\n1=http://a\r\n2=http://b\r\n4=http://d\r\n";
    PutSettings(text);
    ASSERT_TRUE(Load());
    ASSERT_EQ(model.recent_files.size(), 10u) << "deleted files skipped, at most ten";
    EXPECT_EQ(model.recent_files.front(), L"C:\\m\\1.mkv");
    EXPECT_EQ(model.recent_files.back(), L"C:\\m\\11.mkv");
    EXPECT_EQ(model.playback_history, (std::vector<std::wstring>{L"a", L"c", L"j"})) << "gaps skipped";
    EXPECT_EQ(model.url_history, (std::vector<std::wstring>{L"http://a", L"http://b"})) << "the first gap ends";

    // Here every file exists but key 3 does not: an absent key ends the recent list, whereas a
    // deleted file is only skipped. The other two sections are gone, so the lists from the first
    // load must be emptied.
    PutSettings("[LastOpenList]\r\n1=C:\\m\\1.mkv\r\n2=C:\\m\\3.mkv\r\n4=C:\\m\\4.mkv\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.recent_files.size(), 2u) << "key 3 is missing";
    EXPECT_TRUE(model.playback_history.empty());
    EXPECT_TRUE(model.url_history.empty());
}

TEST_F(SettingsTest, DropsAMissingResumeFileAndAnUnknownAudioDevice) {
    services.default_audio_device = L"Speakers";
    services.audio_device_ids = {"{0.0.0}.{known}"};
    PutFile(L"C:\\m\\here.mkv", "x");
    // The fake knows neither the medium nor the device id. The position goes together with the
    // file it belongs to, and the name of the default device replaces the stored one.
    PutSettings(
        "[General]\r\nAutoResumeFile=C:\\m\\gone.mkv\r\nAutoResumePos=5000\r\n"
        "FilterAudioOut=Old headphones\r\nFilterAudioOutId={0.0.0}.{gone}\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.AutoResumeFile, L"");
    EXPECT_EQ(model.AutoResumePos, 0);
    EXPECT_EQ(model.FilterAudioOutId, L"");
    EXPECT_EQ(model.FilterAudioOut, L"Speakers");

    PutSettings(
        "[General]\r\nAutoResumeFile=C:\\m\\here.mkv\r\nAutoResumePos=5000\r\n"
        "FilterAudioOut=USB DAC\r\nFilterAudioOutId={0.0.0}.{known}\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.AutoResumeFile, L"C:\\m\\here.mkv");
    EXPECT_EQ(model.AutoResumePos, 5000);
    // The id is known, so the stored name stays although the default device is called Speakers.
    EXPECT_EQ(model.FilterAudioOut, L"USB DAC");

    services.default_audio_device.clear();
    // An empty id stands for the default device, so the stored name does not survive; with no
    // default device the name becomes empty.
    PutSettings("[General]\r\nFilterAudioOut=USB DAC\r\nFilterAudioOutId=\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.FilterAudioOut, L"") << "no default device";
}

TEST_F(SettingsTest, FirstRunTakesTheLanguagesFromTheLocale) {
    // German can only become the interface language when this file exists, so the cases add and
    // remove it.
    const std::wstring german = model.language_folder + L"german.ini";
    const struct {
        const wchar_t* locale;
        bool german_file;
        const wchar_t* sel_lang;
        const wchar_t* subtitles;
        const wchar_t* voiceover;
    } cases[] = {
        {L"pl-PL", false, L"Polski", L"pl", L"pl"},
        {L"de-DE", false, L"english", L"de", L"de"},
        {L"de-AT", true, L"german", L"de", L"de"},
        {L"ru-RU", false, L"english", L"en", L"en"},
        {L"pt-BR", false, L"english", L"pt", L"pt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        services.ui_locale = c.locale;
        if (c.german_file) PutFile(german, "[Runtime]\r\n");
        else services.files.erase(german);
        // This load writes no file, so the next case is a first run again.
        ASSERT_TRUE(Load());
        EXPECT_EQ(model.SelLang, c.sel_lang);
        EXPECT_EQ(model.CSubLang, c.subtitles);
        EXPECT_EQ(model.cVorizuLang, c.voiceover);
    }
    EXPECT_EQ(services.writes, 0) << "nothing is written before the settings form exists";
    EXPECT_FALSE(services.IsFile(kSettingsFile));
}

TEST_F(SettingsTest, FirstRunWithTheSettingsFormCreatesTheFile) {
    services.ui_locale = L"pl-PL";
    ASSERT_TRUE(Load());
    // The scene is empty: that one is passed, not what it holds, is what makes the load create the
    // file.
    ui::fmx::Scene setup;
    ASSERT_TRUE(Load(&setup));
    ASSERT_TRUE(services.IsFile(kSettingsFile));
    const IniDocument document = WrittenDocument();
    EXPECT_EQ(document.GetString("General", "SelLang", nullptr), L"Polski");
    EXPECT_EQ(document.GetString("Subtitle", "CSubLang", nullptr), L"pl");

    // The new locale would give another language on a first run, so Polski proves that the file
    // now decides.
    services.ui_locale = L"de-DE";
    ASSERT_TRUE(Load(&setup));
    EXPECT_EQ(model.SelLang, L"Polski") << "no longer the first run";
}

TEST_F(SettingsTest, SaveKeepsForeignKeysAndStartNew) {
    // Saving has to merge into the file that is there: a key and a section the player does not
    // know, and the [StartNew] entries, must come through unchanged.
    PutSettings(
        "[General]\r\nVolume=90\r\nFutureKey=kept\r\n[StartNew]\r\nNewFile=C:\\m\\next.mkv\r\nNewFilePL=\r\n"
        "[Plugins]\r\nName=value\r\n");
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Save());
    const IniDocument document = WrittenDocument();
    EXPECT_EQ(document.GetString("General", "FutureKey", nullptr), L"kept");
    EXPECT_EQ(document.GetString("General", "Volume", nullptr), L"90");
    EXPECT_EQ(document.GetString("StartNew", "NewFile", nullptr), L"C:\\m\\next.mkv");
    // The value is empty, so it is the presence of the key that is checked.
    EXPECT_NE(document.FindSection("StartNew")->count("NewFilePL"), 0u);
    EXPECT_EQ(document.GetString("Plugins", "Name", nullptr), L"value");
}

TEST_F(SettingsTest, SaveWritesEveryValueInItsForm) {
    model.PanelWidthRatio = 0.5;
    model.FontColor = 0x80112233;
    model.recent_files = {};
    ASSERT_TRUE(Save());
    const std::string text = Written();
    // An empty list still leaves its section: the header is directly followed by the blank line
    // that ends it.
    EXPECT_NE(text.find("[LastOpenList]\r\n\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[OpenURL]\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("[PlaybackHistory]\r\n\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[ColorControl]"), std::string::npos) << "Bright is off";
    EXPECT_NE(text.find("PanelWidthRatio=0.500000\r\n"), std::string::npos);
    EXPECT_NE(text.find("PanelHeightRatio=0.000000\r\n"), std::string::npos);
    // Always eight hex digits after the $, alpha first, so 0x80112233 becomes $80112233.
    EXPECT_NE(text.find("FontColor=$80112233\r\n"), std::string::npos);
    EXPECT_NE(text.find("StopAfterMin=true\r\n"), std::string::npos);
    EXPECT_NE(text.find("LastUpdate=-1\r\n"), std::string::npos);
    EXPECT_LT(text.find("[General]"), text.find("[LastOpenList]")) << "sections in byte order";
    EXPECT_LT(text.find("[Subtitle]"), text.find("[Vorizu]"));

    model.FontColor = 0xFFFFFFFF;
    model.Bright = true;
    model.Brightness = 0.25;
    ASSERT_TRUE(Save());
    const IniDocument document = WrittenDocument();
    EXPECT_EQ(document.GetString("Subtitle", "FontColor", nullptr), L"$FFFFFFFF");
    EXPECT_EQ(document.GetString("ColorControl", "Brightness", nullptr), L"0.250000");
    // Saturation was never set in this test: with Bright on, the colour values are written even
    // when they are still at their defaults.
    EXPECT_EQ(document.GetString("ColorControl", "Saturation", nullptr), L"1.000000");
}

TEST_F(SettingsTest, ColourKeysGoWhileBrightIsOff) {
    // The three colour keys are removed on saving while Bright is off, and the section goes with
    // them once it is empty.
    PutSettings("[General]\r\nBright=false\r\n[ColorControl]\r\nBrightness=3\r\nContrast=1\r\nSaturation=2\r\n");
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Save());
    EXPECT_EQ(WrittenDocument().FindSection("ColorControl"), nullptr) << "nothing else was in it";

    // Gamma is not a key the player removes, so it stays and keeps its section; only Brightness is
    // taken out, which leaves one entry.
    PutSettings("[General]\r\nBright=false\r\n[ColorControl]\r\nBrightness=3\r\nGamma=2\r\n");
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Save());
    const IniDocument document = WrittenDocument();
    ASSERT_NE(document.FindSection("ColorControl"), nullptr);
    EXPECT_EQ(document.FindSection("ColorControl")->size(), 1u);
    EXPECT_EQ(document.GetString("ColorControl", "Gamma", nullptr), L"2");
}

TEST_F(SettingsTest, SecretsAreStoredProtectedAndLoadBack) {
    model.ESubOSPass = L"hunter2";
    model.eDadoriZIUserCode = L"ZX-81 kod ó";
    ASSERT_TRUE(Save());
    // The whole text is searched, not only the two keys, so a copy of a secret anywhere in the
    // file would be found.
    const std::string text = Written();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("ZX-81"), std::string::npos);
    // The prefix tells a protected value from plain text when loading; the next test shows both.
    EXPECT_NE(text.find("ESubOSPass=dpapi:"), std::string::npos);

    PlayerSettings fresh;
    // A new model makes sure that the secrets can only come from the file.
    model = fresh;
    ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.ESubOSPass, L"hunter2");
    EXPECT_EQ(model.eDadoriZIUserCode, L"ZX-81 kod ó");
}

TEST_F(SettingsTest, PlainSecretsAreReadAndProtectedByTheNextSave) {
    // The first value has no prefix and is taken as plain text. The second has the prefix but
    // cannot be unprotected, so it must load as empty and not as the raw text.
    PutSettings("[Subtitle]\r\nESubOSPass=legacy\r\n[Vorizu]\r\neDadoriZIUserCode=dpapi:not-protected\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.ESubOSPass, L"legacy");
    EXPECT_EQ(model.eDadoriZIUserCode, L"") << "a corrupt protected value loads empty";
    ASSERT_TRUE(Save());
    EXPECT_EQ(Written().find("legacy"), std::string::npos);
    EXPECT_NE(Written().find("eDadoriZIUserCode=\r\n"), std::string::npos) << "empty stays empty";

    // A secret that cannot be protected is written empty and the save still succeeds: losing the
    // stored password is preferred to writing it readable.
    secrets.fail = true;
    ASSERT_TRUE(Save());
    EXPECT_EQ(Written().find("legacy"), std::string::npos) << "never stored in plain text";
    EXPECT_NE(Written().find("ESubOSPass=\r\n"), std::string::npos);
}

TEST_F(SettingsTest, SaveRecordsThePlayingMedium) {
    // The last argument says that something is playing; only then do the path and the position
    // become the resume point.
    ASSERT_TRUE(Save(L"C:\\m\\film.mkv", 1234, 60000, true));
    EXPECT_EQ(model.AutoResumeFile, L"C:\\m\\film.mkv");
    EXPECT_EQ(model.AutoResumePos, 1234);
    EXPECT_EQ(WrittenDocument().GetString("General", "AutoResumePos", nullptr), L"1234");
    EXPECT_FALSE(services.IsFile(model.resume_file)) << "AutoResume is off";

    // The same path and position are passed, but nothing is playing, so the former resume point is
    // cleared.
    ASSERT_TRUE(Save(L"C:\\m\\film.mkv", 1234, 60000, false));
    EXPECT_EQ(model.AutoResumeFile, L"");
    EXPECT_EQ(model.AutoResumePos, 0);
}

TEST_F(SettingsTest, SaveWithoutTheFormTurnsLanguageLabelsIntoCodes) {
    // The code in the brackets is cut out of the label with its case kept: german (DE) gives DE,
    // not de.
    model.CSubLang = L"Polish (pl)";
    model.cVorizuLang = L"german (DE)";
    // An empty font name is replaced by Arial on saving, in the model too.
    model.FontFamily.clear();
    ASSERT_TRUE(Save());
    EXPECT_EQ(model.CSubLang, L"pl");
    EXPECT_EQ(model.cVorizuLang, L"DE");
    EXPECT_EQ(model.FontFamily, L"Arial");
    // Without the closing bracket there is no code to cut out, and the text must not be shortened.
    model.cVorizuLang = L"swahili (sw";
    ASSERT_TRUE(Save());
    EXPECT_EQ(model.cVorizuLang, L"swahili (sw") << "no code and no label: kept as it is";
}

TEST_F(SettingsTest, SaveThenLoadGivesTheSameSettings) {
    // Both files have to exist, or the load would drop them from the recent list and forget the
    // resume file.
    PutFile(L"C:\\m\\film.mkv", "x");
    PutFile(L"C:\\m\\other.avi", "x");
    model.AutoResume = true;
    model.OneWindow = true;
    model.StopAfterMin = false;
    model.Bright = true;
    // The numbers fit the six decimals they are saved with: -0.125 is written as -0.125000 and
    // reads back equal.
    model.Brightness = -0.125;
    model.Contrast = 0.75;
    model.Saturation = 1.5;
    model.SkipBackTime = 30;
    model.Volume = 80;
    // Large enough to be loaded as it stands; a small value such as 8 would be turned into 100 and
    // the second save would differ.
    model.FontVol = 150;
    model.FontColor = 0xFF00FF00;
    model.PanelHeightRatio = 0.3;
    model.SelLang = L"german";
    model.ESubOSUser = L"user";
    model.ESubOSPass = L"pass word";
    model.CSubLang = L"de";
    model.ESubOSApiKey = L"ABCDEFabcdef0123456789ABCDEFabcd";
    model.eDadoriZIUserEmail = L"a@b.c";
    model.eDadoriZIUserCode = L"123456";
    model.cVorizuLang = L"fr";
    model.AudioVisualizationEffect = L"bars";
    model.RadioStationList = L"Jazz|Rock";
    model.SourceLocation = L"D:\\Music";
    model.recent_files = {L"C:\\m\\film.mkv", L"C:\\m\\other.avi"};
    model.playback_history = {L"C:\\m\\other.avi", L"http://stream"};
    model.url_history = {L"http://stream"};
    ASSERT_TRUE(Save(L"C:\\m\\film.mkv", 42000, 90000, true));
    const std::string first = Written();

    PlayerSettings loaded;
    model = loaded;
    ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.AutoResumeFile, L"C:\\m\\film.mkv");
    EXPECT_EQ(model.ESubOSPass, L"pass word");
    EXPECT_EQ(model.ESubOSApiKey, L"ABCDEFabcdef0123456789ABCDEFabcd");
    EXPECT_NE(first.find("ESubOSApiKey=ABCDEFabcdef0123456789ABCDEFabcd"), std::string::npos);
    EXPECT_EQ(model.Brightness, -0.125);
    EXPECT_EQ(model.recent_files.size(), 2u);
    ASSERT_TRUE(Save(L"C:\\m\\film.mkv", 42000, 90000, true));
    // Comparing the whole text covers the fields not checked one by one above. It relies on the
    // fake protector giving the same output for the same secret.
    EXPECT_EQ(Written(), first);
}

// A file that exists but cannot be read (another instance is saving it) must
// not lose what it holds.
TEST_F(SettingsTest, AnUnreadableFileIsNeitherLoadedNorOverwritten) {
    PutSettings("[General]\r\nVolume=90\r\n[Subtitle]\r\nESubOSPass=dpapi:fake-\r\n");
    const std::string before = services.files[kSettingsFile];
    model.ESubOSPass = L"in memory";
    model.recent_files = {L"C:\\m\\film.mkv"};
    // From here the file still exists but every read of it fails, which must not be taken for a
    // first run.
    services.fail_reads = true;
    EXPECT_FALSE(Load());
    // The values set before the load are still there: a failed load leaves the model alone instead
    // of clearing it first.
    EXPECT_EQ(model.ESubOSPass, L"in memory");
    EXPECT_EQ(model.recent_files.size(), 1u);
    EXPECT_EQ(model.Volume, 150);

    // The file can be read again, yet saving is still refused. The model never took in what the
    // file holds, so writing it would replace Volume=90 and the stored password with other values.
    services.fail_reads = false;
    EXPECT_FALSE(Save()) << "the load did not read it in this run";
    EXPECT_FALSE(settings::SavePlaybackHistory(services, &model));
    EXPECT_EQ(services.files[kSettingsFile], before);

    // A load that succeeds lifts the refusal.
    ASSERT_TRUE(Load());
    EXPECT_EQ(model.Volume, 90);
    // Saving reads the file again to merge into it, so it fails when that read fails, even after a
    // good load. Once reading works, the save succeeds without another load.
    services.fail_reads = true;
    EXPECT_FALSE(Save()) << "unreadable at the save";
    EXPECT_EQ(services.files[kSettingsFile], before);
    services.fail_reads = false;
    EXPECT_TRUE(Save());
}

TEST_F(SettingsTest, NullSettingsAndMissingPathsFail) {
    EXPECT_FALSE(settings::LoadSettings(services, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &secrets));
    EXPECT_FALSE(settings::SaveSettings(services, nullptr, nullptr, nullptr, nullptr, 0, 0, false, &secrets));
    // InitSettingsPaths was never called for this model; SaveSettings does so itself when
    // settings_file is empty.
    PlayerSettings unset;
    EXPECT_TRUE(settings::SaveSettings(services, &unset, nullptr, nullptr, nullptr, 0, 0, false, &secrets))
        << "the paths are set up first";
    EXPECT_EQ(unset.settings_file, kSettingsFile);
    test_support::FakeSettingsServices broken;
    // Without the common folder no settings path can be built, so the load fails before there is a
    // file to look for.
    broken.common_app_data.clear();
    PlayerSettings other;
    EXPECT_FALSE(settings::LoadSettings(broken, &other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &secrets));
}

}  // namespace
