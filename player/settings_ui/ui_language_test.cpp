/*
 * Checks how a chosen interface language is found on disk, read, applied to form scenes, planned
 * and listed. The fixture keeps language files in fake services and two small forms in scenes. Its
 * tests write a file, load it into the shared model and scenes, then read texts back from both.
 * SetUp must run before a load, because it sets the language folder and builds the scenes. Path
 * and name-ordering checks need no fixture, and the last test reads the real English file from the
 * build's language folder.
 */
#include "player/settings_ui/ui_language.h"

#include "player/platform/ini_document.h"
#include "player/platform/localized_text.h"
#include "player/platform/player_settings.h"
#include "player/platform/windows_settings_services.h"
#include "player/settings_ui/settings_binding.h"
#include "test_support/fake_secret_protector.h"
#include "test_support/fake_settings_services.h"
#include "test_support/fmx/fake_services.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/node_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace settings = player::settings;
using settings::PlayerSettings;

// One control for each section kind, with Polish texts to be replaced. The name MSetup stands in
// two popup menus on purpose, so a test can see which of the two a translation reaches.
const char kPanelForm[] = R"(object PanelTopMenu: TLayout
  object BtOpen: TButton
    Text = 'Otwórz'
  end
  object LabelTime: TLabel
    Text = 'Czas'
  end
  object CheckLoop: TCheckBox
    Text = 'Pętla'
  end
  object ComboMode: TComboBox
    Items.Strings = (
      'Normal'
      'Wide')
    ItemIndex = 0
  end
  object GroupSound: TGroupBox
    Text = 'Dźwięk'
  end
  object Tabs: TTabControl
    object TabMain: TTabItem
      Text = 'Główna'
    end
  end
  object MenuMain: TPopupMenu
    object MSetup: TMenuItem
      Text = 'Ustawienia'
    end
  end
  object MenuMore: TPopupMenu
    object MSetup: TMenuItem
      Text = 'Ustawienia 2'
    end
  end
end
)";

// LabelTime has the same name as on the panel, so a mix-up of the Screen and Setup sections shows
// up as a wrong text. The two combo boxes start empty, and the test of language changes fills
// them.
const char kSetupForm[] = R"(object frmSetup: TLayout
  object LabelTime: TLabel
    Text = 'Czas'
  end
  object CSubLang: TComboBox
  end
  object cVorizuLang: TComboBox
  end
end
)";

// One language file, with every rule of its sections.
const wchar_t kLanguageFile[] =
    L"[Runtime]\r\n"
    L"TwoLines=first|second\r\n"
    L"Polish=Łódź\r\n"
    L"Blank=\r\n"
    L"[Screen_Menu]\r\n"
    L"MSetup=Set|up\r\n"
    L"[Screen_Button]\r\n"
    L"BtOpen=Open\r\n"
    L"LabelTime=from buttons\r\n"
    L"[Screen_Label]\r\n"
    L"LabelTime=Time|left\r\n"
    L"[Screen_Text]\r\n"
    L"ComboMode=wide\r\n"
    L"[Screen_CheckBox]\r\n"
    L"CheckLoop=Loop\r\n"
    L"Unknown=nothing\r\n"
    L"[Screen_GroupBox]\r\n"
    L"GroupSound=Sound\r\n"
    L"[Screen_TabSheet]\r\n"
    L"TabMain=Main\r\n"
    L"[Setup_Label]\r\n"
    L"title=\r\n"
    L"LabelTime=Setup time\r\n"
    L"[Screen_Open_Dialog]\r\n"
    L"OpenMovie=Open a film\r\n"
    L"[Screen_Save_Dialog]\r\n"
    L"SaveSnapShotDialog=Save the picture\r\n"
    L"[OpenFile]\r\n"
    L"Media=\r\n"
    L"Video=Videos\r\n";

// Starts with the UTF-8 byte order mark, as the UTF-16 helper starts with its own mark.
std::string Utf8(const std::wstring& text) { return "\xEF\xBB\xBF" + settings::WideToUtf8(text); }

// Writes each 16-bit unit low byte first after the mark FF FE: "Ł", U+0141, becomes the bytes 41
// 01.
std::string Utf16LittleEndian(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

// Uses at() so that a missing menu or item throws and fails the test instead of reading past the
// end.
std::wstring MenuText(ui::fmx::Scene& scene, size_t menu) { return scene.popup_menus.at(menu)->items.at(0)->text; }

// A control that is not found is reported under its name, and the test goes on with the text as
// the call left it.
std::wstring Text(ui::fmx::Scene* scene, const char* name) {
    std::wstring text;
    EXPECT_TRUE(ui::fmx::get_node_text(scene, name, &text)) << name;
    return text;
}

class UiLanguageTest : public ::testing::Test {
protected:
    // Some tests also call this by hand to get untranslated scenes for another pass. No statement
    // here empties services.files, so a caller that needs an empty disk must clear it first.
    void SetUp() override {
        // The folder has to exist before InitSettingsPaths runs. The check on language_folder then
        // makes sure that the code reads from the place PutLanguage writes to.
        services.directories.insert(L"C:\\Program Files\\DEVUrorov\\Lang");
        ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
        ASSERT_EQ(model.language_folder, kFolder);
        model.SelLang = L"english";
        panel = LoadForm(kPanelForm, "PanelTopMenu");
        setup = LoadForm(kSetupForm, "frmSetup");
    }

    // Stores the form text under a made-up path and loads the object `root` from it. The check is
    // an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    ui::fmx::ScenePtr LoadForm(const char* text, const char* root) {
        // Widens the name character by character, which is right for the plain ASCII root names
        // used here.
        const std::wstring path = L"C:\\forms\\" + std::wstring(root, root + std::char_traits<char>::length(root));
        forms.files[path] = text;
        ui::fmx::ScenePtr scene = ui::fmx::load_scene(&forms, path, root, 400, 300);
        EXPECT_NE(scene, nullptr);
        return scene;
    }

    // Replaces an earlier file of the same name. The name goes into the key unchecked, so a test
    // can also place files under names such as "..\Lang\english".
    void PutLanguage(const std::string& bytes, const wchar_t* name = L"english") {
        services.files[kFolder + name + L".ini"] = bytes;
    }

    // Four of the six scenes are null, so each load through this helper also covers the skipping
    // of null scenes.
    void Load() {
        settings::LoadUiLanguage(services, &model, panel.get(), nullptr, setup.get(), nullptr, nullptr, nullptr);
    }

    // Ends with a backslash because the file name is appended directly; the directory registered
    // in SetUp is the same one without it.
    const std::wstring kFolder = L"C:\\Program Files\\DEVUrorov\\Lang\\";
    test_support::FakeSettingsServices services;
    test_support::fmx::FakeServices forms;
    PlayerSettings model;
    ui::fmx::ScenePtr panel;
    ui::fmx::ScenePtr setup;
};

TEST_F(UiLanguageTest, LoadsTextsTitlesAndScenesInEitherEncoding) {
    for (const std::string& bytes : {Utf8(kLanguageFile), Utf16LittleEndian(kLanguageFile)}) {
        SCOPED_TRACE(bytes.substr(0, 2) == "\xFF\xFE" ? "UTF-16" : "UTF-8");
        // The first pass has already translated the scenes. Without new ones the second encoding
        // could pass on texts left over from the first.
        SetUp();
        PutLanguage(bytes);
        Load();

        EXPECT_STREQ(settings::LocalizedText(&model, "TwoLines", L"d"), L"first\nsecond");
        EXPECT_STREQ(settings::LocalizedText(&model, "Polish", L"d"), L"Łódź");
        // The default "d" would come back if the empty value were treated as a missing key.
        EXPECT_STREQ(settings::LocalizedText(&model, "Blank", L"d"), L"") << "an empty translation stays empty";
        EXPECT_STREQ(settings::LocalizedText(&model, "Screen_Menu.MSetup", L"d"), L"Set|up") << "menu texts as written";
        EXPECT_STREQ(settings::LocalizedText(&model, "Missing", L"Brak"), L"Brak");

        EXPECT_EQ(Text(panel.get(), "BtOpen"), L"Open");
        // Sections go by control name, not by control type: Screen_Button first sets "from
        // buttons" on this label, then Screen_Label replaces it with its own text.
        EXPECT_EQ(Text(panel.get(), "LabelTime"), L"Time\nleft") << "the later section wins";
        EXPECT_EQ(Text(panel.get(), "CheckLoop"), L"Loop");
        EXPECT_EQ(Text(panel.get(), "GroupSound"), L"Sound");
        EXPECT_EQ(Text(panel.get(), "TabMain"), L"Main");
        // The file says "wide" and the item is "Wide", so the match ignores case and the item's
        // own spelling remains. Wide is the second item, hence index 1 below.
        EXPECT_EQ(Text(panel.get(), "ComboMode"), L"Wide") << "a combo selects the matching item";
        int32_t index = -1;
        EXPECT_TRUE(ui::fmx::get_combo_index(panel.get(), "ComboMode", &index));
        EXPECT_EQ(index, 1);
        EXPECT_EQ(MenuText(*panel, 0), L"Set|up");
        EXPECT_EQ(MenuText(*panel, 1), L"Ustawienia 2") << "only the first item of that name";
        EXPECT_EQ(Text(setup.get(), "LabelTime"), L"Setup time") << "the settings form takes the Setup sections";

        EXPECT_EQ(model.setup_title, L"DEVUrorov - Ustawienia") << "an empty title keeps the default";
        EXPECT_EQ(model.open_media_title, L"Open a film");
        EXPECT_EQ(model.snapshot_title, L"Save the picture");
        EXPECT_EQ(model.media_filter_name, L"") << "this one takes an empty text";
        EXPECT_EQ(model.video_filter_name, L"Videos");
        EXPECT_EQ(model.audio_filter_name, L"Pliki audio") << "a missing key keeps the default";
        EXPECT_EQ(model.choose_subtitles_title, L"DEVUrorov - Wybierz napisy");
    }
}

TEST_F(UiLanguageTest, WithoutAReadableFileEverythingStaysPolish) {
    const struct {
        const char* label;
        const wchar_t* sel_lang;
        bool file;
        bool fail_reads;
        // Whether a read should be attempted. The unreadable file gets that far; the built-in
        // language, a missing file and a refused name must leave the read counter alone.
        bool reads_file;
    } cases[] = {
        {"built-in language in capitals", L"POLSKI", true, false, false},
        {"no file", L"english", false, false, false},
        {"unreadable file", L"english", true, true, true},
        {"name leaving the folder", L"..\\Lang\\english", true, false, false},
        {"name with a slash", L"../Lang/english", true, false, false},
        {"name with a drive", L"C:english", true, false, false},
        {"dot dot", L"..", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Files from the case before would otherwise still be there and spoil the "no file" case.
        services.files.clear();
        SetUp();
        // The same text under every name the cases could reach.
        for (const wchar_t* name :
             {L"english", L"POLSKI", L"..\\Lang\\english", L"../Lang/english", L"C:english", L".."}) {
            // With a file present under the odd names too, those cases pass because the name is
            // refused, not because nothing was found.
            if (c.file) PutLanguage(Utf8(kLanguageFile), name);
        }
        services.fail_reads = c.fail_reads;
        model.SelLang = c.sel_lang;
        // Leftovers of an earlier language: loading must clear both this text and the title even
        // when no file can be read.
        model.translations["Left"] = L"over";
        model.setup_title = L"old title";
        // Taken after SetUp, so that reads made while setting up do not count.
        const int reads = services.reads;

        Load();

        EXPECT_EQ(services.reads > reads, c.reads_file);
        EXPECT_TRUE(model.translations.empty());
        EXPECT_STREQ(settings::LocalizedText(&model, "TwoLines", L"Dwie"), L"Dwie");
        EXPECT_EQ(model.setup_title, L"DEVUrorov - Ustawienia");
        EXPECT_EQ(Text(panel.get(), "BtOpen"), L"Otwórz");
        // The choice stays as it was written, even though the interface falls back to Polish.
        EXPECT_EQ(model.SelLang, c.sel_lang);
        EXPECT_FALSE(settings::TranslateScene(services, &model, panel.get(), "Screen"));
    }
}

TEST_F(UiLanguageTest, AnEmptyLanguageBecomesTheSystemDefault) {
    services.default_language = L"english";
    PutLanguage(Utf8(kLanguageFile));
    model.SelLang.clear();
    Load();
    EXPECT_EQ(model.SelLang, L"english");
    EXPECT_STREQ(settings::LocalizedText(&model, "TwoLines", L"d"), L"first\nsecond");
    // Null settings must simply return; reaching the end of the test is the check.
    settings::LoadUiLanguage(services, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(UiLanguageTest, TranslateSceneReadsTheFileOnEveryCall) {
    const char kDialog[] = R"(object frmOpenURL: TLayout
  object LabelURL: TLabel
    Text = 'Adres'
  end
  object BtOK: TButton
    Text = 'OK'
  end
end
)";
    ui::fmx::ScenePtr dialog = LoadForm(kDialog, "frmOpenURL");
    PutLanguage(Utf8(L"[OpenURL_Label]\r\nLabelURL=Address\r\n[Screen_Button]\r\nBtOK=Screen\r\n"));
    EXPECT_TRUE(settings::TranslateScene(services, &model, dialog.get(), "OpenURL"));
    EXPECT_EQ(Text(dialog.get(), "LabelURL"), L"Address");
    EXPECT_EQ(Text(dialog.get(), "BtOK"), L"OK") << "only the sections of the given scene section";
    EXPECT_TRUE(model.translations.empty()) << "the translations are left alone";

    // A different text under the same name shows that the second call reads the file again and
    // keeps nothing from the first.
    PutLanguage(Utf8(L"[OpenURL_Label]\r\nLabelURL=URL\r\n"));
    EXPECT_TRUE(settings::TranslateScene(services, &model, dialog.get(), "OpenURL"));
    EXPECT_EQ(Text(dialog.get(), "LabelURL"), L"URL");

    EXPECT_FALSE(settings::TranslateScene(services, nullptr, dialog.get(), "OpenURL"));
    EXPECT_FALSE(settings::TranslateScene(services, &model, nullptr, "OpenURL"));
    EXPECT_FALSE(settings::TranslateScene(services, &model, dialog.get(), nullptr));
}

TEST(LanguageFilePath, KeepsTheWholePathWithin259Characters) {
    // The name "english" has 7 characters and ".ini" has 4, so a folder of 248 gives exactly 259
    // and fits, while 249 gives 260 and does not. With an empty name, 259 fails on the extension
    // alone and 260 is too long already.
    const struct {
        size_t folder_length;
        const wchar_t* sel_lang;
        bool fits;
    } cases[] = {
        {240, L"english", true},
        {248, L"english", true},   // 255 before ".ini"
        {249, L"english", false},  // 256 before ".ini"
        {250, L"english", false},
        {259, L"", false},
        {260, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder_length);
        PlayerSettings model;
        // The closing backslash counts towards folder_length, hence one "f" fewer.
        model.language_folder = std::wstring(c.folder_length - 1, L'f') + L"\\";
        model.SelLang = c.sel_lang;
        std::wstring path;
        EXPECT_EQ(settings::LanguageFilePath(&model, &path), c.fits);
        if (c.fits) {
            EXPECT_EQ(path, model.language_folder + c.sel_lang + L".ini");
            EXPECT_LE(path.size(), 259u);
        }
    }
    std::wstring path;
    EXPECT_FALSE(settings::LanguageFilePath(nullptr, &path));
}

TEST_F(UiLanguageTest, PlansAndAppliesALanguageChange) {
    // Each entry has a shown text and a code. The plan carries codes, so the boxes are later
    // compared by value, "en", and not by "English".
    ui::fmx::set_combo_items_with_values(setup.get(), "CSubLang", {L"English", L"Polski", L"Deutsch"},
                                         {L"en", L"pl", L"de"});
    ui::fmx::set_combo_items_with_values(setup.get(), "cVorizuLang", {L"English", L"Polski"}, {L"en", L"pl"});
    model.SelLang = L"Polski";
    model.CSubLang = L"pl";
    model.cVorizuLang = L"pl";

    // Differs from SelLang in case alone, so the plan is unchanged and its codes stay empty.
    // Applying it must also keep the spelling "Polski".
    const settings::UiLanguageChange same = settings::PlanUiLanguageChange(services, &model, L"polski", nullptr);
    EXPECT_FALSE(same.changed);
    EXPECT_TRUE(same.subtitle_code.empty());
    settings::ApplyUiLanguageChange(&model, setup.get(), same, true);
    EXPECT_EQ(model.SelLang, L"Polski") << "an unchanged plan does nothing";

    const settings::UiLanguageChange unknown = settings::PlanUiLanguageChange(services, &model, L"klingon", nullptr);
    EXPECT_TRUE(unknown.changed);
    EXPECT_TRUE(unknown.subtitle_code.empty());
    EXPECT_TRUE(unknown.voiceover_code.empty());

    // No settings form is passed, and both codes are still found.
    const settings::UiLanguageChange english = settings::PlanUiLanguageChange(services, &model, L"english", nullptr);
    EXPECT_TRUE(english.changed);
    EXPECT_EQ(english.name, L"english");
    EXPECT_EQ(english.subtitle_code, L"en");
    EXPECT_EQ(english.voiceover_code, L"en");
    EXPECT_EQ(model.SelLang, L"Polski") << "planning changes nothing";

    settings::ApplyUiLanguageChange(&model, setup.get(), english, false);
    EXPECT_EQ(model.SelLang, L"english");
    EXPECT_EQ(model.CSubLang, L"pl") << "without the flag the content languages stay";

    // Put back so that the second apply, now with the content languages, has a change to make.
    model.SelLang = L"Polski";
    settings::ApplyUiLanguageChange(&model, setup.get(), english, true);
    EXPECT_EQ(model.SelLang, L"english");
    EXPECT_EQ(model.CSubLang, L"en");
    EXPECT_EQ(model.cVorizuLang, L"en");
    std::wstring value;
    ASSERT_TRUE(ui::fmx::get_combo_value(setup.get(), "CSubLang", &value));
    EXPECT_EQ(value, L"en");
    ASSERT_TRUE(ui::fmx::get_combo_value(setup.get(), "cVorizuLang", &value));
    EXPECT_EQ(value, L"en");

    // This plan has empty codes, which must not overwrite the "en" set just before.
    settings::ApplyUiLanguageChange(&model, setup.get(), unknown, true);
    EXPECT_EQ(model.SelLang, L"klingon");
    EXPECT_EQ(model.CSubLang, L"en") << "a language no service offers keeps the earlier choice";
    EXPECT_EQ(model.cVorizuLang, L"en");
}

// Of names that differ in case alone the first one met is kept: "english" before "English", but
// "A" before "a". A bare ".ini" has no stem and gives no entry.
TEST(OrderUiLanguageNames, ListsEachLanguageOnceAfterPolish) {
    const struct {
        std::vector<std::wstring> files;
        std::vector<std::wstring> names;
    } cases[] = {
        {{L"english.ini", L"Deutsch.INI", L"polski.ini", L"readme.txt", L".ini", L"English.ini"},
         {L"Polski", L"Deutsch", L"english"}},
        {{}, {L"Polski"}},
        {{L"b.ini", L"A.ini", L"a.ini", L"x.inix", L"y.in", L"ini", L"POLSKI.Ini"}, {L"Polski", L"A", L"b"}},
        {{L"portugues-br.ini", L"portugues.ini"}, {L"Polski", L"portugues", L"portugues-br"}},
    };
    // The last case shows that stems are sorted, not file names: "-" comes before "." in character
    // order, so whole file names would put portugues-br.ini ahead of portugues.ini.
    for (const auto& c : cases) {
        EXPECT_EQ(settings::OrderUiLanguageNames(c.files), c.names);
    }
}

TEST_F(UiLanguageTest, SettingsLoadBringsInTheLanguage) {
    test_support::FakeSecretProtector secrets;
    // Must be in place before LoadSettings, which loads the language as part of its own work.
    PutLanguage(Utf8(kLanguageFile));
    services.ui_locale = L"en-GB";
    // First run, without SettingsX.ini.
    ASSERT_TRUE(settings::LoadSettings(services, &model, panel.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &secrets));
    EXPECT_EQ(model.SelLang, L"english");
    EXPECT_STREQ(settings::LocalizedText(&model, "TwoLines", L"d"), L"first\nsecond");
    EXPECT_EQ(Text(panel.get(), "BtOpen"), L"Open");

    // Switching to the built-in language on the same model must drop the English texts of the
    // first load.
    services.files[model.settings_file] = "[General]\r\nSelLang=Polski\r\n";
    ASSERT_TRUE(settings::LoadSettings(services, &model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &secrets));
    EXPECT_TRUE(model.translations.empty());

    services.files[model.settings_file] = "[General]\r\nSelLang=english\r\n";
    ASSERT_TRUE(settings::LoadSettings(services, &model, nullptr, nullptr, setup.get(), nullptr, nullptr, nullptr,
                                       &secrets));
    EXPECT_STREQ(settings::LocalizedText(&model, "TwoLines", L"d"), L"first\nsecond");
    EXPECT_EQ(Text(setup.get(), "LabelTime"), L"Setup time");
}

TEST(ShippedLanguageFiles, EnglishLoadsFromTheBuiltLanguageFolder) {
    player::platform::WindowsSettingsServices services;
    PlayerSettings model;
    // Comes from the build and must end with a separator, since the file name is appended to it
    // directly.
    model.language_folder = DEVUROROV_LANGUAGE_DIR;
    model.SelLang = L"english";
    settings::LoadUiLanguage(services, &model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // Stops here when nothing was loaded, as the checks below would then fail without showing the
    // cause.
    ASSERT_FALSE(model.translations.empty()) << "no english.ini in the built language folder";
    const std::wstring question = settings::LocalizedText(&model, "ChangeServiceLanguages", L"");
    EXPECT_NE(question.find(L'\n'), std::wstring::npos) << "two lines";
    // The default equals the Polish text, so a missing key and an untranslated one both fail.
    EXPECT_STRNE(settings::LocalizedText(&model, "Screen_Menu.MSetup", L"Ustawienia"), L"Ustawienia");
    EXPECT_EQ(model.setup_title, L"DEVUrorov - Settings");
    EXPECT_EQ(model.all_files_filter_name, L"All files");
    EXPECT_STRNE(settings::LocalizedFormat(&model, "TrackCountFormat", L"%u ścieżki"), L"%u ścieżki")
        << "its count format has the conversion the program passes";
}

}  // namespace
