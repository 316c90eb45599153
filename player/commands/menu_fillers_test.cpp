/*
 * Runs the submenu fillers and the language and output tests on small hand-built menus and
 * compares the result, mostly as a text listing. In a listing each level is indented by two
 * spaces, [x] marks a checked item, [i] one with an icon, (d) a disabled one and --- a separator.
 * Several tests fill the same entry twice, because replacing an earlier fill is part of what the
 * fillers promise. The language tests swap in made-up system names through a process-wide hook and
 * the output test installs fake audio endpoints, so neither depends on the machine.
 */
#include "player/commands/menu_fillers.h"

#include "player/commands/context_menu_test_fixture.h"
#include "test_support/fake_core_audio/fake_core_audio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using context_menu_test::Item;
using context_menu_test::Listing;
using context_menu_test::PlayerWithFlags;
using context_menu_test::Separator;
using context_menu_test::Track;

// "zh-hant-hk" matches by its beginning and "sr-latn" by its primary subtag. "-de" has an empty
// primary subtag, and "eo" is in no table, so both give nothing. "pt-BR" shows that the function
// does not normalise: the capitals miss the Brazilian rule and the tag falls through to plain
// "pt".
TEST(TrackLanguageLabel, OneRowPerRule) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"pt-br", L"pb"},       {L"pt-latn-br", L"pb"}, {L"zh-tw", L"tw"},  {L"zh-hant-hk", L"tw"},
        {L"zh-hant", L"tw"},     {L"uk", L"ua"},         {L"yue", L"hk"},    {L"cmn", L"zh"},
        {L"zh-cn", L"zh"},       {L"de", L"de"},         {L"pt", L"pt"},     {L"sr-latn", L"sr"},
        {L"eo", L""},            {L"", L""},             {L"-de", L""},      {L"pt-BR", L"pt"},
    };
    for (const auto& [tag, flag] : cases) EXPECT_EQ(TrackLanguageLabel(tag), flag) << vlc_lib::WideToUtf8(tag);
}

TEST(TrackLanguageLabel, FlagNamesOfServiceCodes) {
    EXPECT_EQ(LanguageFlagName(L"ukr"), L"ua");  // a three-letter code is normalised first
    EXPECT_EQ(LanguageFlagName(L"pt-BR"), L"pb");
    EXPECT_EQ(LanguageFlagName(L"en"), L"en");
    EXPECT_EQ(LanguageFlagName(L"xx"), L"xx");  // unknown: the code itself
}

// The "old" child must be gone after the fill. The video entry starts disabled and has no (d) in
// the listing, so a fill also enables the entry, even when there are no tracks.
TEST(FillTrackSubmenu, EmptyListsGiveTheOffOrTheEmptyEntry) {
    PlayerWithFlags player;
    MenuItem text = Item("MTXTStream", {Item("old")});
    FillTrackSubmenu(player.get(), text, {}, "__track:text:", true);
    EXPECT_EQ(Listing({text}), "MTXTStream\n  __track:text:none [x] Wy\u0142\u0105czone\n");

    MenuItem video = Item("MstrVideo");
    video.enabled = false;
    FillTrackSubmenu(player.get(), video, {}, "__track:video:", false);
    EXPECT_EQ(Listing({video}), "MstrVideo\n  __track:video:empty (d) Brak\n");
}

TEST(FillTrackSubmenu, FlagsForAudioAndForTextTracksNotFromFiles) {
    PlayerWithFlags player;
    // 32 characters and then a slash is the id shape FillTrackSubmenu takes for a text track from
    // a file.
    const std::string slave_id = std::string(32, 'a') + "/0";
    // Covers a language with a flag, one without a flag code, an empty language, and "ukr", which
    // reaches the Ukrainian flag only after normalising.
    const std::vector<vlc_lib::TrackInfo> audio = {Track("audio/1", L"Polish", L"pl", true),
                                                   Track("audio/2", L"Esperanto", L"eo"), Track("audio/3", L"None", L""),
                                                   Track("audio/4", L"Ukrainian", L"ukr")};
    MenuItem audio_menu = Item("MstrAudio");
    FillTrackSubmenu(player.get(), audio_menu, audio, "__track:audio:", false);
    EXPECT_EQ(Listing({audio_menu}),
              "MstrAudio\n"
              "  __track:audio:audio/1 [x] [i] Polish\n"
              "  __track:audio:audio/2 Esperanto\n"
              "  __track:audio:audio/3 None\n"
              "  __track:audio:audio/4 [i] Ukrainian\n");
    EXPECT_EQ(audio_menu.children[0].icon_width, 16);
    EXPECT_EQ(audio_menu.children[0].icon_height, 12);

    const std::vector<vlc_lib::TrackInfo> text = {Track(slave_id.c_str(), L"file.srt", L"pl", true),
                                                  Track("spu/2", L"English", L"en")};
    MenuItem text_menu = Item("MTXTStream");
    // The selected track leaves the off entry unchecked. The track from a file has language "pl"
    // but gets no [i], while the "spu/2" track does.
    FillTrackSubmenu(player.get(), text_menu, text, "__track:text:", true);
    EXPECT_EQ(Listing({text_menu}), "MTXTStream\n"
                                    "  __track:text:none Wy\u0142\u0105czone\n"
                                    "  __track:text:" + slave_id + " [x] file.srt\n"
                                    "  __track:text:spu/2 [i] English\n");

    // The language is "pl" again, but the video prefix is neither audio nor text, so no flag is
    // looked up.
    MenuItem video_menu = Item("MstrVideo");
    FillTrackSubmenu(player.get(), video_menu, {Track("video/0", L"Video", L"pl")}, "__track:video:", false);
    EXPECT_EQ(Listing({video_menu}), "MstrVideo\n  __track:video:video/0 Video\n");
}

// The second fill must drop "Old" and the first fill's default entry without touching the five
// fixed ones. The chosen name differs from the output in case alone and is still checked, which
// leaves the default unchecked.
TEST(FillAudioOutputSubmenu, RefillKeepsTheFiveFormEntries) {
    PlayerWithFlags player;
    MenuItem outputs = Item("MAudioRenderer", {Item("MSPDIF"), Item("MHDMIPassthrough"), Item("MHeadphone"),
                                               Item("MBinaural"), Separator()});
    FillAudioOutputSubmenu(player.get(), outputs, {L"Speakers", L"Old"}, L"");
    FillAudioOutputSubmenu(player.get(), outputs, {L"Speakers", L"USB Headset"}, L"usb HEADSET");
    EXPECT_EQ(Listing({outputs}), "MAudioRenderer\n"
                                  "  MSPDIF\n  MHDMIPassthrough\n  MHeadphone\n  MBinaural\n  ---\n"
                                  "  __audioout:default Domy\u015blne Windows\n"
                                  "  __audioout_sys:0 Speakers\n"
                                  "  __audioout_sys:1 [x] USB Headset\n");
    // Five fixed entries, the default and one output make 7, so index 5 is the default, checked
    // again because the chosen name is empty.
    FillAudioOutputSubmenu(player.get(), outputs, {L"Speakers"}, L"");
    EXPECT_EQ(outputs.children.size(), 7u);
    EXPECT_TRUE(outputs.children[5].checked);
}

// The first fill replaces "stale" and shows the clear entry disabled. The second has 12 files and
// a limit of 10, giving 10 files, a separator and the clear entry: 12 children, with the last file
// at index 9.
TEST(FillRecentFilesSubmenu, NoneAndMoreThanTheLimit) {
    MenuItem recent = Item("MLastOpen", {Item("stale")});
    FillRecentFilesSubmenu(recent, {}, L"none", L"clear", 10);
    EXPECT_EQ(Listing({recent}), "MLastOpen\n  __recent:empty (d) none\n  ---\n  __recent:clear (d) clear\n");

    std::vector<std::wstring> files;
    for (int i = 0; i < 12; ++i) files.push_back(L"C:\\m\\" + std::to_wstring(i) + L".mkv");
    FillRecentFilesSubmenu(recent, files, L"none", L"clear", 10);
    ASSERT_EQ(recent.children.size(), 12u);
    EXPECT_EQ(recent.children[9].id, "__recent:file:9");
    EXPECT_EQ(recent.children[9].text, L"C:\\m\\9.mkv");
    EXPECT_TRUE(recent.children[10].separator);
    EXPECT_EQ(recent.children[11].id, "__recent:clear");
    EXPECT_TRUE(recent.children[11].enabled);
}

TEST(FillVisualizationSubmenu, OneSeparatorBeforeTheVisualisations) {
    const std::vector<VisualizationEntry> all = {{"spectrum", L"Widmo"}, {"scope", L"Oscyloskop"}};
    // Starts with two separators and a leftover visualisation after them. Removing the leftover
    // exposes both separators, which must be reduced to one.
    MenuItem menu = Item("MVisPlugins", {Item("MVisualPluginOff"), Separator(), Separator(),
                                         Item("__audio_visual:vuMeter")});
    FillVisualizationSubmenu(menu, all, "scope", false, L"none");
    const std::string filled = "MVisPlugins\n  MVisualPluginOff\n  ---\n"
                               "  __audio_visual:spectrum Widmo\n  __audio_visual:scope [x] Oscyloskop\n";
    EXPECT_EQ(Listing({menu}), filled);
    FillVisualizationSubmenu(menu, all, "scope", false, L"none");
    EXPECT_EQ(Listing({menu}), filled) << "a second fill replaces the first";

    FillVisualizationSubmenu(menu, all, "scope", true, L"none");
    // Index 3 is "scope", after the form's own entry, the separator and "spectrum". It is still
    // the current name, so the mark is missing because of the off argument alone.
    EXPECT_FALSE(menu.children[3].checked);  // switched off: none checked

    // Nothing stands before the empty entry here, so no separator is expected.
    MenuItem bare = Item("MVisPlugins");
    FillVisualizationSubmenu(bare, {}, "", false, L"none");
    EXPECT_EQ(Listing({bare}), "MVisPlugins\n  __audio_visual:empty (d) none\n");
}

// "MInside" disappears with its removed parent, and the match two levels down under "B" is found
// as well. "A" and "B" stay although they end up without children.
TEST(RemovePolishServiceItems, EveryLevelOrNothing) {
    const std::vector<MenuItem> menu = {
        Item("MTxtNapisy24", {Item("MInside")}), Item("A", {Item("MNapiprojekt"), Item("B", {Item("MTxtNapisy24")})}),
        Item("MNapiprojekt")};
    std::vector<MenuItem> kept = menu;
    RemovePolishServiceItems(kept, true);
    EXPECT_EQ(Listing(kept), Listing(menu));
    std::vector<MenuItem> removed = menu;
    RemovePolishServiceItems(removed, false);
    EXPECT_EQ(Listing(removed), "A\n  B\n");
}

// The hook is a plain function pointer and cannot carry captured values, so the names for each
// case travel through this global.
SystemLanguageNames g_names;
SystemLanguageNames FakeNames() {
    return g_names;
}

// Installs the fake names before each test and restores the system's own answers afterwards, so
// that tests outside this fixture are not affected.
class PolishLanguage : public testing::Test {
protected:
    void SetUp() override { SetSystemLanguageNamesFunctionForTesting(FakeNames); }
    void TearDown() override { SetSystemLanguageNamesFunctionForTesting(nullptr); }
};

// The interface language is matched in either case, as "PL" shows. The "plx" rows check that a
// longer language name starting with the same two letters is refused, with and without a region.
// The last two rows have a system that is not Polish and turn the services on through the subtitle
// language, once as a code and once as a name.
TEST_F(PolishLanguage, SystemAndSettings) {
    struct Case {
        const wchar_t* ui_language;
        const wchar_t* locale;
        const wchar_t* subtitle_language;
        bool system;
        bool services;
    };
    const Case cases[] = {
        {L"en", L"pl-PL", L"en", true, true},   {L"PL", L"en-US", L"en", true, true},
        {L"en", L"pl", L"en", true, true},      {L"en", L"plx", L"en", false, false},
        {L"en", L"plx-PL", L"en", false, false}, {L"", L"", L"en", false, false},
        {L"en", L"en-US", L"pl", false, true},  {L"en", L"en-US", L"Polski", false, true},
    };
    for (const Case& c : cases) {
        g_names = {c.ui_language, c.locale};
        // A new player for each case keeps one row's settings from reaching the next.
        PlayerWithFlags player;
        player->settings.CSubLang = c.subtitle_language;
        EXPECT_EQ(IsPolishSystemLanguage(), c.system) << vlc_lib::WideToUtf8(c.locale);
        EXPECT_EQ(PolishServicesEnabled(player.get()), c.services) << vlc_lib::WideToUtf8(c.locale);
    }
    // With a system that is not Polish, the checks below depend on the player's settings.
    g_names = {L"en", L"en-US"};
    PlayerWithFlags player;
    EXPECT_FALSE(PolishServicesEnabled(nullptr));
    player->settings.SelLang = L"Polski";
    EXPECT_TRUE(PolishServicesEnabled(player.get()));
    // Put back so that the interface language cannot be what satisfies the voice-over check.
    player->settings.SelLang = L"English";
    player->settings.cVorizuLang = L"pl";
    EXPECT_TRUE(PolishServicesEnabled(player.get()));
}

// No output is chosen at first, so the answers come from the default endpoint, the speakers.
// Choosing an id then moves the answers to that endpoint although the default has not changed.
TEST(AudioOutputCapabilities, OfTheChosenOutput) {
    fake_core_audio::Installed fake;
    fake_core_audio::system().endpoints = {{L"{speakers}", false, L"Speakers", 1u, false},
                                           {L"{phones}", false, L"Headphones", 3u, false},
                                           {L"{tv}", false, L"TV", 9u, false}};
    fake_core_audio::system().default_index = 0;
    PlayerWithFlags player;
    AudioOutputCapabilities none = GetAudioOutputCapabilities(player.get());
    EXPECT_FALSE(none.headphones || none.spdif || none.hdmi);
    player->settings.FilterAudioOutId = L"{phones}";
    EXPECT_TRUE(GetAudioOutputCapabilities(player.get()).headphones);
    player->settings.FilterAudioOutId = L"{tv}";
    const AudioOutputCapabilities tv = GetAudioOutputCapabilities(player.get());
    EXPECT_TRUE(tv.hdmi);
    EXPECT_FALSE(tv.headphones);
    // The phones become the default here while the player's setting still names the TV. Passing
    // null leaves that setting out, so the headphones answer must come from the default.
    fake_core_audio::system().default_index = 1;
    EXPECT_TRUE(GetAudioOutputCapabilities(nullptr).headphones) << "no player: the default output";
}

}  // namespace
