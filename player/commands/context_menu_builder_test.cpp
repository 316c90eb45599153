/*
 * Checks how PrepareContextMenu rewrites hand-built menu trees, by comparing text listings that
 * show ids, marks, texts and nesting together. The fixture pins what would vary between machines:
 * the system language, the audio endpoints and the playing file. Preparing can also write to the
 * player's settings, so some tests check those too. One player serves a whole test, so what one
 * step leaves behind is the starting state of the next.
 */
#include "player/commands/context_menu_builder.h"

#include "player/commands/context_menu_test_fixture.h"
#include "player/commands/menu_fillers.h"
#include "player/playback/vlc_lib_media.h"
#include "test_support/fake_core_audio/fake_core_audio.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using context_menu_test::Item;
using context_menu_test::Listing;
using context_menu_test::PlayerWithFlags;
using context_menu_test::Separator;
using context_menu_test::Track;

SystemLanguageNames EnglishSystem() {
    return {L"en", L"en-US"};
}

// An English system with the speakers as the only output.
class ContextMenuBuilder : public testing::Test {
protected:
    void SetUp() override {
        SetSystemLanguageNamesFunctionForTesting(EnglishSystem);
        // The position in this list becomes the number in the generated ids: speakers are
        // "__audioout_sys:0", headphones "__audioout_sys:1".
        fake_core_audio::system().endpoints = {{L"{speakers}", false, L"Speakers", 1u, false},
                                               {L"{phones}", false, L"Headphones", 3u, false}};
        fake_core_audio::system().default_index = 0;
        // SetResults stores this path in another letter case, so its results belong to the film
        // only under a caseless comparison.
        player_->current_path = L"C:\\Movies\\Film.mkv";
    }
    // The language function is set outside the fixture object; without this step later tests in
    // the process would still get EnglishSystem.
    void TearDown() override { SetSystemLanguageNamesFunctionForTesting(nullptr); }

    // Takes the items by value, so one menu constant can be prepared several times from its
    // original entries. The player is not copied: settings changed by a preparation stay changed
    // for the next call.
    std::string Prepared(const char* name, std::vector<MenuItem> items) {
        PopupMenu menu{name, std::move(items)};
        PrepareContextMenu(player_.get(), menu);
        return Listing(menu.items);
    }
    // Builds one result per code and gives some positions a special shape: 1 is matched by name
    // and not by hash, 2 has no language name, so the menu shows its code, and 3 has no file name,
    // so the dash and name are left out.
    void SetResults(std::vector<const char*> codes) {
        auto& state = player_->subtitle_service_state;
        state.opensubtitles_results.clear();
        for (size_t i = 0; i < codes.size(); ++i) {
            opensubtitles::Result result;
            result.iso639 = codes[i];
            result.language_name = i == 2 ? L"" : L"Lang" + std::to_wstring(i);
            result.file_name = i == 3 ? L"" : L"f" + std::to_wstring(i) + L".srt";
            result.zip_link = L"https://dl/" + std::to_wstring(i);
            result.matched_by_hash = i != 1;
            state.opensubtitles_results.push_back(result);
        }
        state.opensubtitles_results_media_path = L"c:\\movies\\FILM.mkv";
    }
    // The entry numbered 7 acts as a leftover of an earlier preparation and has to vanish; new
    // results go in before "LastTXTOS".
    std::vector<MenuItem> OpenSubtitlesMenu() {
        return {Item("MTXTOpenSub", {Item("MTXTOpenSubSearch"), Item("__opensub:result:7"), Separator(),
                                     Item("LastTXTOS")})};
    }

    fake_core_audio::Installed audio_;
    PlayerWithFlags player_;
};

// Without a player the tree must come back untouched. With one, removal reaches two levels down
// and leaves "B" without children.
TEST_F(ContextMenuBuilder, NullPlayerAndUnknownEntries) {
    PopupMenu menu{"Any", {Item("A", {Item("B")}), Item("MTxtNapisy24")}};
    PrepareContextMenu(nullptr, menu);
    EXPECT_EQ(Listing(menu.items), "A\n  B\nMTxtNapisy24\n");
    // The Polish-only entries go on an English system; the rest stays.
    EXPECT_EQ(Prepared("Any", {Item("A", {Item("B", {Item("MNapiprojekt")})}), Item("MTxtNapisy24")}), "A\n  B\n");
    player_->settings.CSubLang = L"pl";
    EXPECT_EQ(Prepared("Any", {Item("A", {Item("MNapiprojekt")})}), "A\n  MNapiprojekt\n");
}

// The fixture's subtitle language is "en", so "en" and "EN" go above the separator, "pl" and "de"
// below it. The separator needs both groups: the later lists, one without English and one with
// nothing else, get none.
TEST_F(ContextMenuBuilder, OpenSubtitlesResultsWithThePreferredGroup) {
    SetResults({"en", "EN", "pl", "de"});
    player_->subtitle_file = L"C:\\Movies\\Film.en.srt";
    // Ties the loaded subtitle file to a download; result 1 is checked because SetResults gave it
    // the same zip_link.
    player_->subtitle_service_state.downloaded_subtitle_sources[L"C:\\Movies\\Film.en.srt"] = L"https://dl/1";
    EXPECT_EQ(Prepared("MenuTXT", OpenSubtitlesMenu()),
              "MTXTOpenSub\n"
              "  MTXTOpenSubSearch\n"
              "  ---\n"
              "  __opensub:result:0 [i] Lang0 \u2014 f0.srt\n"
              "  __opensub:result:1 [x] [i] Lang1 \u2014 f1.srt [dopasowanie po nazwie]\n"
              "  ---__opensub:preferred_separator\n"
              "  __opensub:result:2 [i] pl \u2014 f2.srt\n"
              "  __opensub:result:3 [i] Lang3\n"
              "  LastTXTOS\n");

    player_->subtitles_off = 1;  // no link while subtitles are off
    SetResults({"de", "pl"});
    EXPECT_EQ(Prepared("MenuTXT", OpenSubtitlesMenu()),
              "MTXTOpenSub\n  MTXTOpenSubSearch\n  ---\n"
              "  __opensub:result:0 [i] Lang0 \u2014 f0.srt\n"
              "  __opensub:result:1 [i] Lang1 \u2014 f1.srt [dopasowanie po nazwie]\n  LastTXTOS\n");
    SetResults({"en", "en"});
    EXPECT_EQ(Prepared("MenuTXT", OpenSubtitlesMenu()).find("preferred_separator"), std::string::npos);
}

TEST_F(ContextMenuBuilder, OpenSubtitlesResultsOfAnotherMediaAreHidden) {
    SetResults({"en"});
    // Has to follow SetResults, which writes the film's own path here.
    player_->subtitle_service_state.opensubtitles_results_media_path = L"C:\\Movies\\Other.mkv";
    std::vector<MenuItem> menu = OpenSubtitlesMenu();
    // The listing expected below has no "(d)", so preparing must also enable the submenu again.
    menu[0].children[0].enabled = false;
    menu[0].children.pop_back();  // without "LastTXTOS" results would go to the top
    EXPECT_EQ(Prepared("MenuTXT", menu), "MTXTOpenSub\n  MTXTOpenSubSearch\n  ---\n");
    SetResults({"en"});
    EXPECT_EQ(Prepared("MenuTXT", {Item("MTXTOpenSub", {Item("X")})}),
              "MTXTOpenSub\n  __opensub:result:0 [i] Lang0 \u2014 f0.srt\n  X\n");
}

TEST_F(ContextMenuBuilder, SubtitleFilesTracksAndTheOnMark) {
    const std::wstring first = L"C:\\Movies\\Film.pl.srt";
    const std::wstring second = L"C:\\Movies\\Film.en.srt";
    player_->local_subtitles = {{first, L"Film.pl.srt"}, {second, L"Film.en.srt"}};
    player_->subtitle_file = L"c:\\movies\\film.EN.srt";
    player_->subtitle_track_name = "spu/9";
    // This id, the MD5 of the first file's URI plus "/0", ties the track to that local file.
    const std::string slave = vlc_lib::Md5Hex(vlc_lib::PathToFileUri(first)) + "/0";
    // Only "spu/3" of the four is expected in the menu: "spu/1" is selected while a subtitle file
    // is loaded, the slave belongs to the first local file, and "spu/9" equals
    // subtitle_track_name.
    player_->subtitle_tracks = {Track("spu/1", L"External", L"en", true), Track(slave.c_str(), L"Slave", L"pl"),
                                Track("spu/9", L"Chosen", L"en"), Track("spu/3", L"Embedded", L"de")};
    const std::vector<MenuItem> menu = {Item("MTXTOn"), Item("__local_sub:5"), Item("LastTXT"), Item("MTXTStream")};
    EXPECT_EQ(Prepared("MenuTXT", menu),
              "MTXTOn [x]\n"
              "__local_sub:0 Film.pl.srt\n"
              "__local_sub:1 [x] Film.en.srt\n"
              "LastTXT\n"
              "MTXTStream\n"
              "  __track:text:none Wy\u0142\u0105czone\n"
              "  __track:text:spu/3 [i] Embedded\n");
    // Another menu gets no file entries; without "LastTXT" old ones just go.
    EXPECT_EQ(Prepared("Other", {Item("__local_sub:5"), Item("LastTXT")}), "__local_sub:5\nLastTXT\n");
    EXPECT_EQ(Prepared("MenuTXT", {Item("__local_sub:5"), Item("X")}), "X\n");

    // Both files stay listed, but "MTXTOn" and the loaded file lose their marks.
    player_->subtitles_off = 1;
    EXPECT_EQ(Prepared("MenuTXT", {Item("MTXTOn"), Item("LastTXT")}),
              "MTXTOn\n__local_sub:0 Film.pl.srt\n__local_sub:1 Film.en.srt\nLastTXT\n");
}

TEST_F(ContextMenuBuilder, CheckMarksOfTheFixedEntries) {
    player_->aspect_ratio = "16:9";
    player_->video_transform.flip_vertical = 1;
    player_->settings.AutoResume = true;
    player_->settings.MVisualPluginOff = true;
    // Action 3 is hibernate, since the commands 34..40 stand for actions 1..7; "MCloseSystem" is
    // checked along with it.
    player_->after_playback_action = 3;
    player_->osd_time_mode = 2;
    player_->open_side_panel = SidePanel::ColorControl;
    // The mark is expected with the side panel chosen and its overlay visible. The second half
    // changes only the side panel, leaves this at 1 and expects no mark.
    player_->overlay_layers[static_cast<size_t>(OverlayLayerId::ColorControl)].panel->visible = 1;
    MenuItem disabled_hibernate = Item("MCloseHibernate");
    disabled_hibernate.enabled = false;
    const std::vector<MenuItem> menu = {
        Item("MAspOrg"),          Item("MAsp16x9"),         Item("MAsp4x3"),  Item("MAspManual"),
        Item("MFFlipHorizontal"), Item("MFFlipVertical"),   Item("MFFlip90"), Item("MAutoResume"),
        Item("MVisualPluginOff"), Item("MColorControl"),    Item("MOSDTime1"), Item("MOSDTime3"),
        Item("MCloseSystem"),     Item("MCloseNormal"),     Item("MCloseMonitor"),
        Item("Sub", {disabled_hibernate, Item("MCloseSystem")}), disabled_hibernate, Item("MNarrator"),
        Item("MTXTOn")};
    EXPECT_EQ(Prepared("Any", menu),
              "MAspOrg\nMAsp16x9 [x]\nMAsp4x3\nMAspManual\n"
              "MFFlipHorizontal\nMFFlipVertical [x]\nMFFlip90\nMAutoResume [x]\n"
              "MVisualPluginOff [x]\nMColorControl [x]\nMOSDTime1\nMOSDTime3 [x]\n"
              "MCloseSystem [x]\nMCloseNormal\nMCloseMonitor\n"
              "Sub\n  MCloseHibernate [x]\n  MCloseSystem [x]\nMCloseHibernate [x]\nMNarrator\nMTXTOn\n");
    player_->aspect_ratio = nullptr;
    // Action 6 marks the monitor entry alone, without "MCloseSystem".
    player_->after_playback_action = 6;
    player_->open_side_panel = SidePanel::VolumeSlider;
    EXPECT_EQ(Prepared("Any", {Item("MAspOrg"), Item("MCloseSystem"), Item("MCloseMonitor"), Item("MColorControl")}),
              "MAspOrg [x]\nMCloseSystem\nMCloseMonitor [x]\nMColorControl\n");
}

// With speakers all six entries are disabled; with headphones the headphone and binaural ones
// become available and the passthrough ones stay disabled.
TEST_F(ContextMenuBuilder, AudioEntriesFollowTheChosenOutput) {
    player_->settings.AudioSPDIF = true;
    player_->settings.AudioHeadphoneMode = 2;
    const std::vector<MenuItem> menu = {Item("MSPDIF"), Item("MHDMIPassthrough"), Item("MHeadphone"), Item("MBinaural"),
                                        Item("Sub", {Item("MBinaural2"), Item("MSPDIF2")})};
    EXPECT_EQ(Prepared("Any", menu), "MSPDIF (d)\nMHDMIPassthrough (d)\nMHeadphone (d)\nMBinaural (d)\n"
                                     "Sub\n  MBinaural2 (d)\n  MSPDIF2 (d)\n");
    EXPECT_FALSE(player_->settings.AudioSPDIF) << "the output rules ran";

    player_->settings.FilterAudioOutId = L"{phones}";
    // Set again so that the second half does not depend on what the first preparation left here.
    player_->settings.AudioHeadphoneMode = 2;
    EXPECT_EQ(Prepared("Any", menu), "MSPDIF (d)\nMHDMIPassthrough (d)\nMHeadphone\nMBinaural [x]\n"
                                     "Sub\n  MBinaural2 [x]\n  MSPDIF2 (d)\n");
}

TEST_F(ContextMenuBuilder, OutputSubmenusCheckTheDefaultWithoutASavedId) {
    const auto outputs = [] {
        return std::vector<MenuItem>{Item("MAudioRenderer", {Item("MSPDIF"), Item("MHDMIPassthrough"),
                                                             Item("MHeadphone"), Item("MBinaural"), Separator()}),
                                     Item("Sub", {Item("MAudioRenderer2", {Item("F1"), Item("F2"), Item("F3"),
                                                                           Item("F4"), Item("F5")})})};
    };
    const std::string listing = Prepared("Any", outputs());
    // With no saved id the default endpoint's name is written to the settings, yet the menu marks
    // the Windows default entry and not the speakers.
    EXPECT_EQ(player_->settings.FilterAudioOut, L"Speakers");
    EXPECT_NE(listing.find("  __audioout:default [x] Domy\u015blne Windows\n  __audioout_sys:0 Speakers\n"),
              std::string::npos)
        << listing;
    // Four leading spaces occur only at the deeper level, so the first renderer menu cannot
    // satisfy this search.
    EXPECT_NE(listing.find("    __audioout:default [x]"), std::string::npos) << listing;

    // A saved id moves the mark to endpoint 1, and the saved name must keep its own letter case.
    player_->settings.FilterAudioOutId = L"{phones}";
    player_->settings.FilterAudioOut = L"HEADPHONES";
    const std::string chosen = Prepared("Any", outputs());
    EXPECT_NE(chosen.find("  __audioout:default Domy\u015blne Windows\n  __audioout_sys:0 Speakers\n"
                          "  __audioout_sys:1 [x] Headphones\n"),
              std::string::npos)
        << chosen;
    EXPECT_EQ(player_->settings.FilterAudioOut, L"HEADPHONES");
}

// Missing entries are added both under "MSoundMode" and at the top level, where the "MNarrator"
// already present is not doubled.
TEST_F(ContextMenuBuilder, SoundMenuExtras) {
    EXPECT_EQ(Prepared("PopupMenuAudioTrack", {Item("MSoundMode", {Item("X")}), Item("MNarrator"), Item("Y")}),
              "MSoundMode\n  X\n"
              "  MVisPlugins Efekty wizualne audio\n"
              "    MVisualPluginOff Wy\u0142\u0105czone\n    ---\n"
              "    __audio_visual:spectrum [x] Widmo\n    __audio_visual:scope Oscyloskop\n"
              "    __audio_visual:spectrometer Spektrometr\n    __audio_visual:vuMeter Wska\u017anik VU\n"
              "  MNarrator Vorizu AI\n"
              // Only the first visualisation submenu is filled.
              "MVisPlugins Efekty wizualne audio\n"
              "  MVisualPluginOff Wy\u0142\u0105czone\n"
              "MNarrator\nY\n");
    // A sound menu with the submenu but no narrator gets only the narrator.
    std::vector<MenuItem> list = {Item("MVisPlugins"), Item("Z")};
    EnsureVisualizationAndNarratorItems({L"v", L"off", L"n"}, list);
    EXPECT_EQ(Listing(list), "MVisPlugins\nZ\nMNarrator n\n");
}

// Preparing this menu edits the saved list itself, so entry numbers and list positions agree
// afterwards: the last file moves from position 5 to 1.
TEST_F(ContextMenuBuilder, RecentFilesArePrunedInPlace) {
    const std::wstring a = player_.folder().Write(L"a.mkv", "a");
    const std::wstring b = player_.folder().Write(L"b.mkv", "b");
    // An empty path, a folder, a missing file and a web address lie between the two real files;
    // all four are dropped.
    player_->settings.recent_files = {a, L"", player_.folder().path().wstring(), player_.folder().File(L"gone.mkv"),
                                      L"https://example.invalid/x.mp4", b};
    EXPECT_EQ(Prepared("Any", {Item("MLastOpen")}),
              "MLastOpen\n  __recent:file:0 " + vlc_lib::WideToUtf8(a) + "\n  __recent:file:1 " +
                  vlc_lib::WideToUtf8(b) + "\n  ---\n  __recent:clear Wyczy\u015b\u0107 list\u0119\n");
    EXPECT_EQ(player_->settings.recent_files, (std::vector<std::wstring>{a, b}));

    player_->settings.recent_files = {L"https://example.invalid/x.mp4"};
    EXPECT_EQ(Prepared("Any", {Item("MLastOpen")}),
              "MLastOpen\n  __recent:empty (d) Brak\n  ---\n  __recent:clear (d) Wyczy\u015b\u0107 list\u0119\n");
    player_->settings.recent_files = {L"https://example.invalid/x.mp4"};
    Prepared("Any", {Item("Other")});
    EXPECT_EQ(player_->settings.recent_files.size(), 1u) << "no recent-file entry, no pruning";
}

// Files ending in .ini count in either letter case; the text file and the folder named like a
// language file do not. "Polski" is listed even when the folder cannot be searched.
TEST_F(ContextMenuBuilder, LanguagesFromTheLanguageFolder) {
    const test_support::TempDir languages;
    for (const wchar_t* name : {L"english.ini", L"Deutsch.INI", L"polski.ini", L"notes.txt"}) languages.Write(name, "");
    CreateDirectoryW(languages.File(L"folder.ini").c_str(), nullptr);
    player_->settings.SelLang = L"ENGLISH";
    std::wstring folder = languages.path().wstring() + L"\\";
    player_->settings.language_folder = folder;
    const std::string expected = "MLangMenu\n  __language:Polski Polski\n  __language:Deutsch Deutsch\n"
                                 "  __language:english [x] english\n";
    MenuItem disabled = Item("MLangMenu", {Item("old")});
    disabled.enabled = false;
    EXPECT_EQ(Prepared("Any", {disabled}), expected);

    // The same folder spelled with "." steps: up to 254 characters it is
    // searched, beyond that the pattern does not fit.
    while (folder.size() + 2 <= 254) folder += L".\\";
    // The loop stops at 253 or 254 characters, so this adds one backslash or none. The starting
    // path must not exceed 254, because the subtraction is unsigned.
    folder.append(254 - folder.size(), L'\\');
    ASSERT_EQ(folder.size(), 254u);
    player_->settings.language_folder = folder;
    EXPECT_EQ(Prepared("Any", {Item("MLangMenu")}), expected);
    // At 255 characters "Polski" alone is left, unmarked because the chosen language is still
    // ENGLISH.
    player_->settings.language_folder = folder + L"\\";
    EXPECT_EQ(Prepared("Any", {Item("MLangMenu")}), "MLangMenu\n  __language:Polski Polski\n");
}

}  // namespace
