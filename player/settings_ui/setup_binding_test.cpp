/*
 * Drives the settings form's binding against in-memory fakes, with no real settings store or
 * window. Each test starts from a form freshly loaded from fixture text. The usual path is to fill
 * the controls from a PlayerSettings, change a control by name, read the form back and compare.
 * Further tests look at the language lists and the Polish-only groups, and the last one runs the
 * whole load and save, so that values pass from ini text through the scenes and back into ini
 * text. The order matters throughout: a read sees what the last fill or set_node call left in the
 * controls.
 */
#include "player/settings_ui/setup_binding.h"

#include "player/platform/ini_document.h"
#include "player/platform/player_settings.h"
#include "player/settings_ui/settings_binding.h"
#include "setup_form_fixture.h"
#include "test_support/fake_secret_protector.h"
#include "test_support/fake_settings_services.h"
#include "test_support/fmx/fake_services.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/node_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using player::settings::PlayerSettings;
using player::settings::SubtitleLanguageEntry;
namespace settings = player::settings;
namespace fmx = ui::fmx;

// The explicit Min and Max make room for the fractional and negative values the load and save test
// uses: 0.5, -0.25, 0.75 and 1.5.
const char kColourPanel[] = R"(object PanelColorControl: TRectangle
  object SliderBright: TTrackBar
    Min = -1.000000000000000000
    Max = 1.000000000000000000
  end
  object SliderContrast: TTrackBar
    Min = -1.000000000000000000
    Max = 1.000000000000000000
  end
  object SliderSaturation: TTrackBar
    Max = 2.000000000000000000
    Value = 1.000000000000000000
  end
end
)";

// Holds nothing but the repeat button, so it also serves as the scene without a flag list in the
// subtitle language test.
const char kBottomPanel[] = R"(object PanelBottomMenu: TRectangle
  object BtRepeat: TSpeedButton
    StaysPressed = True
  end
end
)";

// Holds the fakes and the loaded settings form that the tests share; gtest builds a new instance
// for each test, so changes to the fakes do not carry over.
class SetupBindingTest : public ::testing::Test {
protected:
    // The display names and fonts are set before any test fills the form, because the language
    // boxes and the font box are built from them. If the form does not load, the fatal assertion
    // keeps the test body from running on a null scene.
    void SetUp() override {
        // A language without an entry here counts as unknown and is not offered. The names sort in
        // another order than the flags, which lets the language test tell the sort order from the
        // flag order.
        services.locale_display_names = {{L"pl", L"polski"},
                                         {L"en", L"English"},
                                         {L"de", L"Deutsch"},
                                         {L"uk", L"ukraiński"},
                                         {L"pt-BR", L"português (Brasil)"}};
        services.fonts = {L"Arial", L"Segoe UI", L"Tahoma"};
        setup = Load(L"C:\\fmx\\UnitSetup.fmx", kSetupFormFixture, "frmSetup");
        ASSERT_NE(setup, nullptr);
    }

    // Puts the text into the fake under `path` first, since load_scene is given only the path and
    // fetches the text through form_services. The returned pointer owns the scene, so a caller has
    // to keep it while it uses scene.get().
    fmx::ScenePtr Load(const std::wstring& path, const char* text, const char* root) {
        form_services.files[path] = text;
        return fmx::load_scene(&form_services, path, root, 640, 480);
    }

    // A failed lookup is recorded with the control's name and the test goes on, so one missing
    // control does not hide the checks after it. The same holds for Value, Text and Visible.
    bool Checked(const char* name) {
        bool checked = false;
        EXPECT_TRUE(fmx::get_node_checked(setup.get(), name, &checked)) << name;
        return checked;
    }
    double Value(fmx::Scene* scene, const char* name) {
        double value = -1;
        EXPECT_TRUE(fmx::get_node_value(scene, name, &value)) << name;
        return value;
    }
    std::wstring Text(const char* name) {
        std::wstring text;
        EXPECT_TRUE(fmx::get_node_text(setup.get(), name, &text)) << name;
        return text;
    }
    // Unlike the other readers this one does not report a failed lookup; the value starts empty,
    // and the caller's comparison has to show the difference.
    std::wstring ComboValue(const char* name) {
        std::wstring value;
        fmx::get_combo_value(setup.get(), name, &value);
        return value;
    }
    bool Visible(const char* name) {
        bool visible = false;
        EXPECT_TRUE(fmx::get_node_visible(setup.get(), name, &visible)) << name;
        return visible;
    }
    // The control must exist, as the result is dereferenced at once. The reference points into the
    // scene held by `setup`, so it must not be kept across a new Load into `setup`.
    const fmx::detail::Node& Node(const char* name) { return *fmx::detail::find_node(setup->root.get(), name); }

    test_support::FakeSettingsServices services;
    test_support::fmx::FakeServices form_services;
    // Declared last and therefore destroyed first, while the form_services it was loaded through
    // still exists.
    fmx::ScenePtr setup;
};

// On the fixture and on the program's own settings form.
TEST_F(SetupBindingTest, FillThenReadBackGivesTheSameSettings) {
    // Both forms have to pass the same round trip, which ties the control names in the fixture to
    // those in the shipped form.
    for (const char* form : {kSetupFormFixture, kShippedSetupForm}) {
        SCOPED_TRACE(form == kSetupFormFixture ? "fixture" : "shipped form");
        // Replaces the scene that SetUp loaded, so the second round does not see controls filled
        // in the first.
        setup = Load(L"C:\\fmx\\UnitSetup.fmx", form, "frmSetup");
        ASSERT_NE(setup, nullptr);
        PlayerSettings shown;
        shown.OneWindow = true;
        shown.StopAfterMin = false;
        shown.FullScreenStart = true;
        shown.Bright = true;
        shown.ShowPreview = false;
        shown.RemoteOn = false;
        shown.SnapShotDest = true;
        shown.AutoStartNextFile = false;
        shown.IQLoadTXT = false;
        shown.CSubOS = false;
        shown.CSubOS2 = true;
        shown.CSubNapisy24Check = false;
        shown.CSubNapisy24Upl = false;
        shown.CSubNapiCheck = false;
        shown.CSubNapiKill = false;
        shown.CSubNapiUpl = true;
        shown.cVorizuInsertAudioTrack = true;
        shown.SkipBackTime = 30;
        // A size that survives the scaling of the font slider: 250 shows as 20 and reads back as
        // 250. A value such as 110 would come back as 113 and break the comparison.
        shown.FontVol = 250;
        shown.Volume = 120;
        shown.AITrackVolumeDiv = 20;
        shown.ESubOSUser = L"user";
        shown.ESubOSPass = L"secret";
        shown.FontFamily = L"Tahoma";
        shown.CSubLang = L"uk";
        shown.cVorizuLang = L"fr";
        shown.eDadoriZIUserEmail = L"a@b.c";
        shown.eDadoriZIUserCode = L"1234";
        settings::FillSetupDialog(services, &shown, setup.get());

        // Starts from the defaults rather than a copy of `shown`, so an option that the form fails
        // to carry shows up wherever its value differs from the default.
        PlayerSettings read;
        // The speech slider holds Volume minus AITrackVolumeDiv, here 120 - 20 = 100. The reader
        // subtracts the slider from Volume again, so it needs the same Volume to get back to 20.
        read.Volume = shown.Volume;
        settings::ReadSetupDialog(services, &read, setup.get());
        EXPECT_EQ(read.OneWindow, shown.OneWindow);
        EXPECT_EQ(read.StopAfterMin, shown.StopAfterMin);
        EXPECT_EQ(read.FullScreenStart, shown.FullScreenStart);
        EXPECT_EQ(read.Bright, shown.Bright);
        EXPECT_EQ(read.ShowPreview, shown.ShowPreview);
        EXPECT_EQ(read.RemoteOn, shown.RemoteOn);
        EXPECT_EQ(read.SnapShotDest, shown.SnapShotDest);
        EXPECT_EQ(read.AutoStartNextFile, shown.AutoStartNextFile);
        EXPECT_EQ(read.IQLoadTXT, shown.IQLoadTXT);
        EXPECT_EQ(read.CSubOS, shown.CSubOS);
        EXPECT_EQ(read.CSubOS2, shown.CSubOS2);
        EXPECT_EQ(read.CSubNapisy24Check, shown.CSubNapisy24Check);
        EXPECT_EQ(read.CSubNapisy24Upl, shown.CSubNapisy24Upl);
        EXPECT_EQ(read.CSubNapiCheck, shown.CSubNapiCheck);
        EXPECT_EQ(read.CSubNapiKill, shown.CSubNapiKill);
        EXPECT_EQ(read.CSubNapiUpl, shown.CSubNapiUpl);
        EXPECT_EQ(read.cVorizuInsertAudioTrack, shown.cVorizuInsertAudioTrack);
        EXPECT_EQ(read.SkipBackTime, shown.SkipBackTime);
        EXPECT_EQ(read.FontVol, shown.FontVol);
        EXPECT_EQ(read.AITrackVolumeDiv, shown.AITrackVolumeDiv);
        EXPECT_EQ(read.ESubOSUser, shown.ESubOSUser);
        EXPECT_EQ(read.ESubOSPass, shown.ESubOSPass);
        EXPECT_EQ(read.FontFamily, shown.FontFamily);
        EXPECT_EQ(read.CSubLang, shown.CSubLang);
        EXPECT_EQ(read.cVorizuLang, shown.cVorizuLang);
        EXPECT_EQ(read.eDadoriZIUserEmail, shown.eDadoriZIUserEmail);
        EXPECT_EQ(read.eDadoriZIUserCode, shown.eDadoriZIUserCode);
        // Both boxes must still be marked as password entry after the form has been filled.
        EXPECT_TRUE(Node("ESubOSPass").password);
        EXPECT_TRUE(Node("eDadoriZIUserCode").password);
    }
}

// Covers controls whose shown number is not the stored one, including the rounding in both
// directions.
TEST_F(SetupBindingTest, ScalesTheNumericControls) {
    const struct {
        int32_t font_vol;
        double shown;
        int32_t read;
    } font_sizes[] = {{100, 8, 100}, {110, 9, 113}, {250, 20, 250}};
    for (const auto& c : font_sizes) {
        PlayerSettings model;
        model.FontVol = c.font_vol;
        settings::FillSetupDialog(services, &model, setup.get());
        EXPECT_EQ(Value(setup.get(), "FontVol"), c.shown) << c.font_vol;
        settings::ReadSetupDialog(services, &model, setup.get());
        EXPECT_EQ(model.FontVol, c.read) << c.font_vol;
    }

    PlayerSettings model;
    model.Volume = 150;
    model.AITrackVolumeDiv = 40;
    settings::FillSetupDialog(services, &model, setup.get());
    // 150 - 40 = 110. Setting the slider above Volume is allowed and gives a negative difference:
    // 150 - 200 = -50.
    EXPECT_EQ(Value(setup.get(), "SpeechAIVolume"), 110);
    fmx::set_node_value(setup.get(), "SpeechAIVolume", 200);
    settings::ReadSetupDialog(services, &model, setup.get());
    EXPECT_EQ(model.AITrackVolumeDiv, -50);

    model.Volume = 100;
    model.AITrackVolumeDiv = 150;
    settings::FillSetupDialog(services, &model, setup.get());
    // 100 - 150 would be -50, but the slider stops at 0.
    EXPECT_EQ(Value(setup.get(), "SpeechAIVolume"), 0);

    fmx::set_node_value(setup.get(), "ButtonSkipBack", 7.6);
    // The seek step is rounded to the nearest whole number, not cut off: 7.6 gives 8. Null
    // settings give 0 even though the control still holds a step.
    EXPECT_EQ(settings::ReadGeneralOptions(&model, setup.get()), 8);
    EXPECT_EQ(settings::ReadGeneralOptions(nullptr, setup.get()), 0);
}

TEST_F(SetupBindingTest, SnapshotPlaceIsTheRadioPair) {
    PlayerSettings model;
    model.SnapShotDest = true;
    settings::FillSetupDialog(services, &model, setup.get());
    EXPECT_TRUE(Checked("SnapShotDest2"));
    EXPECT_FALSE(Checked("SnapShotDest1"));
    // True stands for SnapShotDest2 and false for SnapShotDest1. The test checks only the first
    // button and does not clear the second, yet the read has to give false.
    fmx::set_node_checked(setup.get(), "SnapShotDest1", true);
    settings::ReadGeneralOptions(&model, setup.get());
    EXPECT_FALSE(model.SnapShotDest);
}

// The entries are sorted by display name, while each image index still names the language's place
// in the flag list.
TEST_F(SetupBindingTest, SubtitleLanguagesComeFromTheFlagList) {
    const std::vector<SubtitleLanguageEntry> entries = settings::SubtitleLanguageEntries(services, setup.get());
    // Joins each entry into name/code/index, so one comparison covers order, code and flag and a
    // failure prints readable text.
    const std::vector<std::wstring> names = [&] {
        std::vector<std::wstring> out;
        for (const auto& e : entries) out.push_back(e.name + L"/" + e.code + L"/" + std::to_wstring(e.image_index));
        return out;
    }();
    // "polski" has flag 0 but comes third by name. Brazilian Portuguese is looked up as pt-BR, yet
    // its stored code is "pb".
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Deutsch/de/2", L"English/en/1", L"polski/pl/0",
                                                 L"português (Brasil)/pb/4", L"ukraiński/uk/3"}));
    // Names equal but for letter case keep the flag list's order.
    services.locale_display_names[L"de"] = L"ENGLISH";
    // German is now called "ENGLISH", equal to "English" apart from case. English has flag 1 and
    // German flag 2, so "en" must stay in front.
    const auto same_names = settings::SubtitleLanguageEntries(services, setup.get());
    // Fatal, because the next line indexes the first two entries.
    ASSERT_GE(same_names.size(), 2u);
    EXPECT_EQ(same_names[0].code + L"," + same_names[1].code, L"en,de");

    const fmx::ScenePtr without_flags = Load(L"C:\\fmx\\Bare.fmx", kBottomPanel, "PanelBottomMenu");
    for (fmx::Scene* scene : {static_cast<fmx::Scene*>(nullptr), without_flags.get()}) {
        const auto fallback = settings::SubtitleLanguageEntries(services, scene);
        ASSERT_EQ(fallback.size(), 22u);
        EXPECT_EQ(fallback.front().name, L"Arabic (ar)");
        EXPECT_EQ(fallback.front().code, L"ar");
        EXPECT_EQ(fallback.front().image_index, -1);
    }
    // Without display names no flag can be matched to a language, so even the form with a flag
    // list gets the fallback.
    services.locale_display_names.clear();
    EXPECT_EQ(settings::SubtitleLanguageEntries(services, setup.get()).size(), 22u) << "no known language";
}

// Follows a language from the stored code to the shown text and back, including stored values that
// are not in normal form.
TEST_F(SetupBindingTest, LanguageBoxesShowAndReadBackCodes) {
    const struct {
        const wchar_t* stored;
        const wchar_t* text;
        const wchar_t* read;
    } cases[] = {
        {L"", L"English", L"en"},            // the system's UI language
        {L"DE", L"Deutsch", L"de"},          // found ignoring case
        {L"fi", L"Finnish (fi)", L"fi"},     // not offered: the voice-over label
        {L"qq", L"qq", L"qq"},               // not known at all
    };
    // Reading back can change what was stored: an empty code becomes "en" and "DE" becomes "de". A
    // language that is not offered still keeps its code, since "Finnish (fi)" carries it in
    // parentheses and "qq" is taken as it stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        PlayerSettings model;
        model.CSubLang = c.stored;
        settings::FillSetupDialog(services, &model, setup.get());
        EXPECT_EQ(Text("CSubLang"), c.text);
        settings::ReadServiceOptions(&model, setup.get(), false);
        EXPECT_EQ(model.CSubLang, c.read);
    }

    PlayerSettings model;
    // The setting holds a whole label here instead of a code; filling must still select the item
    // "pl", and the later read stores the short code.
    model.cVorizuLang = L"Polish (pl)";
    settings::FillSetupDialog(services, &model, setup.get());
    EXPECT_EQ(ComboValue("cVorizuLang"), L"pl");
    const fmx::detail::Node& voiceover = Node("cVorizuLang");
    // Fatal, because items 19 and 13 are indexed next. Flag 6 lies beyond the five languages
    // offered for subtitles, which use flags 0 to 4.
    ASSERT_EQ(voiceover.item_image_indexes.size(), 22u);
    EXPECT_EQ(voiceover.item_image_indexes[19], 6) << "Swahili shows the flag TZ";
    EXPECT_EQ(voiceover.item_image_indexes[13], -1) << "no Malay flag";
    EXPECT_EQ(Node("CSubLang").item_image_indexes.size(), 5u);

    // Emptying the text has to drop the selection as well; a selected value that stayed behind
    // would be read in place of the text.
    fmx::set_node_text(setup.get(), "CSubLang", L"");
    settings::ReadServiceOptions(&model, setup.get(), false);
    EXPECT_EQ(model.CSubLang, L"") << "no selection and no text";
    EXPECT_EQ(model.cVorizuLang, L"pl");

    EXPECT_EQ(settings::ReadComboText(nullptr, "CSubLang", L"fallback"), L"fallback");
    EXPECT_EQ(settings::ReadComboText(setup.get(), "NoSuchBox", L"fallback"), L"fallback");
    // The code comes from the parentheses just as written, so "SW" keeps its capitals. Without the
    // closing parenthesis, "GERMAN (DE" holds no code and matches no label, and the whole text
    // comes back.
    EXPECT_EQ(settings::LanguageCodeFromLabel(L"swahili (SW)"), L"SW");
    EXPECT_EQ(settings::LanguageCodeFromLabel(L"GERMAN (DE"), L"GERMAN (DE");
    EXPECT_EQ(settings::LanguageCodeFromLabel(L"Norwegian (no)"), L"no");
}

// Each of the first four rows makes a single source Polish: the system language, SelLang, the
// subtitle code or the voice-over label. In the last row "xpl" and "Polszczyzna" only resemble
// Polish and must not count.
TEST_F(SetupBindingTest, PolishServiceGroupsFollowAnyPolishLanguage) {
    const struct {
        const wchar_t* ui_code;
        const wchar_t* sel_lang;
        const wchar_t* subtitles;
        const wchar_t* voiceover;
        bool visible;
    } cases[] = {
        {L"pl", L"english", L"en", L"en", true},     {L"en", L"Polski", L"en", L"en", true},
        {L"en", L"english", L"pl", L"en", true},     {L"en", L"english", L"en", L"Polish (pl)", true},
        {L"en", L"english", L"en", L"en", false},    {L"de", L"german", L"xpl", L"Polszczyzna", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ui_code << " " << c.sel_lang << " " << c.subtitles);
        // Has to be set before the fill, which takes the system's language from the services. The
        // form is reused for all rows, so the later ones also show that visible groups are hidden
        // again.
        services.ui_language_code = c.ui_code;
        PlayerSettings model;
        model.SelLang = c.sel_lang;
        model.CSubLang = c.subtitles;
        model.cVorizuLang = c.voiceover;
        settings::FillSetupDialog(services, &model, setup.get());
        EXPECT_EQ(Visible("GSubNapisy24"), c.visible);
        EXPECT_EQ(Visible("GSubNapi"), c.visible);
    }
}

// The stored name is matched to the list ignoring case, but the sample panel gets the spelling
// from the settings.
TEST_F(SetupBindingTest, FontBoxListsTheFontsAndNeverStoresEmpty) {
    PlayerSettings model;
    model.FontFamily = L"tahoma";
    settings::FillSetupDialog(services, &model, setup.get());
    EXPECT_EQ(Node("EFontName").items, services.fonts);
    EXPECT_EQ(Text("EFontName"), L"Tahoma") << "the item as listed";
    EXPECT_EQ(Node("PanelWzor").font_family, L"tahoma");
    // An emptied box must read back as Arial; it neither stores an empty name nor keeps "tahoma".
    fmx::set_node_text(setup.get(), "EFontName", L"");
    settings::ReadSetupDialog(services, &model, setup.get());
    EXPECT_EQ(model.FontFamily, L"Arial");
}

// Checks that LoadSettings fills the scenes it is given and that SaveSettings reads them before it
// writes.
TEST_F(SetupBindingTest, SettingsLoadAndSaveCarryTheScenes) {
    test_support::FakeSecretProtector secrets;
    PlayerSettings model;
    // Comes first because it sets model.settings_file, the key under which the ini text is placed
    // and later looked up.
    ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
    const fmx::ScenePtr colours = Load(L"C:\\fmx\\Colour.fmx", kColourPanel, "PanelColorControl");
    const fmx::ScenePtr bottom = Load(L"C:\\fmx\\Bottom.fmx", kBottomPanel, "PanelBottomMenu");
    // The colour values lie within the ranges of the panel's sliders and are exact in binary, so
    // the test can compare them for equality.
    services.files[model.settings_file] =
        "[General]\r\nBright=true\r\nrepeat1=true\r\nrepeat2=true\r\nSkipBackTime=12\r\n"
        "[ColorControl]\r\nBrightness=0.5\r\nContrast=-0.25\r\nSaturation=1.5\r\n";
    ASSERT_TRUE(settings::LoadSettings(services, &model, nullptr, bottom.get(), setup.get(), colours.get(), nullptr,
                                       nullptr, &secrets));
    EXPECT_EQ(Value(colours.get(), "SliderBright"), 0.5);
    EXPECT_EQ(Value(colours.get(), "SliderSaturation"), 1.5);
    EXPECT_EQ(Value(setup.get(), "ButtonSkipBack"), 12);
    bool pressed = false;
    bool pressed2 = false;
    ASSERT_TRUE(fmx::get_button_pressed(bottom.get(), "BtRepeat", &pressed, &pressed2));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(pressed2);

    // Only the controls change, not the model, so the new values can reach the file only if the
    // save reads both scenes.
    fmx::set_node_value(colours.get(), "SliderContrast", 0.75);
    fmx::set_node_checked(setup.get(), "COneWindow", true);
    ASSERT_TRUE(settings::SaveSettings(services, &model, setup.get(), colours.get(), nullptr, 0, 0, false, &secrets));
    EXPECT_TRUE(model.OneWindow);
    const std::string text = services.WrittenText(model.settings_file);
    // The slider value is written with six decimals, whatever its form in the loaded file.
    EXPECT_NE(text.find("Contrast=0.750000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OneWindow=true\r\n"), std::string::npos);
}

}  // namespace
