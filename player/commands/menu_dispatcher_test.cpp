/*
 * Tests the menu commands from the id string down to the calls that reach a fake libVLC, the
 * player's state and the OSD text. The pure number and toggle functions are tested on their own;
 * the other tests run on a player fixture with a known clock, and the audio ones add fake Windows
 * endpoints. Dialogs are replaced by recording functions that keep their results in globals, so
 * each test that uses them resets the record first and restores the real dialog afterwards.
 */
#include "player/commands/menu_dispatcher.h"

#include "player/app/main_window.h"
#include "player/app/media_events.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/menu_actions_test_fixture.h"
#include "player/commands/menu_command.h"
#include "test_support/fake_core_audio/fake_core_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using menu_actions_test::kNow;
using player_core::MenuCommand;

// Builds a command by number and leaves its argument at the default, which is enough for
// ApplyMenuToggle since it reads only the id.
MenuCommand Command(int32_t id) {
    MenuCommand command;
    command.id = id;
    return command;
}

TEST(ApplyMenuToggle, SetsFlipsAndIgnores) {
    player_core::PlayerState state;
    // The seven ids map to actions 1 to 7 in order, so id 34 gives 1 and id 40 gives 7.
    for (int32_t id = 34; id <= 40; ++id) {
        EXPECT_TRUE(player_core::ApplyMenuToggle(state, Command(id))) << id;
        EXPECT_EQ(state.after_playback_action, id - 33) << id;
    }
    player_core::ApplyMenuToggle(state, player_core::ParseMenuCommand("MCloseForce"));
    player_core::ApplyMenuToggle(state, player_core::ParseMenuCommand("MCloseNormal"));
    EXPECT_EQ(state.after_playback_action, 1) << "never back to none";

    EXPECT_TRUE(player_core::ApplyMenuToggle(state, Command(42)));
    EXPECT_TRUE(player_core::ApplyMenuToggle(state, Command(43)));
    EXPECT_TRUE(player_core::ApplyMenuToggle(state, Command(44)));
    // The second use of 43 undoes the first, which is why the vertical flip is expected at 0 while
    // the other two stay at 1.
    EXPECT_TRUE(player_core::ApplyMenuToggle(state, Command(43)));
    EXPECT_EQ(state.video_transform.flip_horizontal, 1);
    EXPECT_EQ(state.video_transform.flip_vertical, 0);
    EXPECT_EQ(state.video_transform.rotate_90, 1);

    const bool resume = state.settings.AutoResume;
    EXPECT_TRUE(player_core::ApplyMenuToggle(state, Command(32)));
    EXPECT_NE(state.settings.AutoResume, resume);

    // Includes the direct neighbours of the accepted ids, such as 31, 33, 41 and 45, to catch a
    // range that is one too wide. The action set earlier must survive all of them.
    for (int32_t id : {0, 1, 14, 18, 31, 33, 41, 45, 60, 61}) {
        EXPECT_FALSE(player_core::ApplyMenuToggle(state, Command(id))) << id;
    }
    EXPECT_EQ(state.after_playback_action, 1);
}

TEST(MenuNumbers, WholeAndLeading) {
    // Thirty nines exceed a 64-bit size_t, whose maximum has twenty digits. The strict parser has
    // to refuse them and the lenient one to saturate.
    const std::string thirty_digits(30, '9');
    struct Row {
        std::string text;
        std::optional<size_t> whole;
        size_t leading;
    } rows[] = {
        {"12", 12, 12},
        {"0", 0, 0},
        {"1x", std::nullopt, 1},
        {"", std::nullopt, 0},
        {"x1", std::nullopt, 0},
        {"-1", std::nullopt, 0},
        {thirty_digits, std::nullopt, std::numeric_limits<size_t>::max()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(player_core::ParseWholeNumber(row.text), row.whole) << row.text;
        EXPECT_EQ(player_core::LeadingNumber(row.text), row.leading) << row.text;
    }
}

class RunMenuCommandTest : public menu_actions_test::PlayerFixture {
protected:
    // Adds the track to both the fake libVLC and the player's own list. Both are needed: the
    // dispatcher looks the id up in the player's list and then selects it through libVLC.
    void AddTrack(libvlc_track_type_t type, const std::string& id, bool selected = false) {
        fake_vlc::Track track;
        track.type = type;
        track.id = id;
        track.name = id;
        track.selected = selected;
        fake_vlc::script().tracks.push_back(track);
        vlc_lib::TrackInfo info;
        info.id = id;
        info.name = vlc_lib::Utf8ToWide(id.c_str());
        info.selected = selected;
        (type == libvlc_track_audio ? player_->audio_tracks
         : type == libvlc_track_video ? player_->video_tracks
                                      : player_->subtitle_tracks)
            .push_back(info);
    }
    // Compares for equality with the fixture's clock, so it proves that the hold was set by a
    // command at kNow and lasts 1500 ms.
    bool FitHeld() const { return player_->window_fit_hold_until == kNow + 1500; }
};

TEST_F(RunMenuCommandTest, BadArgumentsDoNothing) {
    // Two entries make index 2 the first one out of range.
    player_->local_subtitles = {{L"C:\\m\\a.srt", L"a.srt"}, {L"C:\\m\\b.srt", L"b.srt"}};
    AddTrack(libvlc_track_audio, "audio/1");
    const std::string thirty_digits(30, '1');
    // Covers trailing text, overflow, the placeholder track and an index just past the end. If an
    // oversized number wrapped instead of saturating, it could reach a real entry.
    for (const std::string& id : {std::string("__local_sub:1x"), "__local_sub:" + thirty_digits,
                                 std::string("__track:audio:empty"), std::string("__local_sub:2"),
                                 "__audioout_sys:" + thirty_digits, std::string("__recent:file:" + thirty_digits)}) {
        RunMenuCommand(player_.get(), id);
        // The three call lists are joined, so one comparison shows that no subtitle file, track or
        // media was touched.
        EXPECT_EQ(CallsOf("libvlc_media_player_add_slave") + CallsOf("libvlc_media_player_select_track") +
                      CallsOf("libvlc_media_new"),
                  "")
            << id;
        EXPECT_FALSE(FitHeld()) << id;
    }
}

// The player has no main window here, so the scan cannot start: the entry
// says so, unless a scan already runs.
TEST_F(RunMenuCommandTest, AudioCdEntryExplainsOnlyAFailedStart) {
    RunMenuCommand(player_.get(), "MOpenAudioCD");
    EXPECT_EQ(Osd(), "Nie udało się rozpocząć odczytu płyty Audio CD");
    player_->osd_text.clear();
    // Pretends that a scan is running. The start is refused again, but this time the OSD text must
    // stay empty.
    player_->audio_cd_scan_running = 1;
    RunMenuCommand(player_.get(), "MOpenAudioCD");
    EXPECT_EQ(Osd(), "");
    EXPECT_EQ(CallsOf("libvlc_retain"), "");
}

TEST_F(RunMenuCommandTest, RecentEntryTakesTheLeadingNumber) {
    const std::wstring one = folder_.Write(L"one.mkv", "film");
    // The wanted file is at position 1, so falling back to 0 on the trailing "x" would open the
    // wrong file and fail the test.
    player_->settings.recent_files = {folder_.Write(L"zero.mkv", "film"), one};
    RunMenuCommand(player_.get(), "__recent:file:1x");
    EXPECT_EQ(player_->current_path, one);
}

TEST_F(RunMenuCommandTest, TrackChangeHoldsTheFitAndReseeksOnlyForAudioAndVideo) {
    AddTrack(libvlc_track_audio, "audio/1");
    AddTrack(libvlc_track_audio, "audio/2", true);
    AddTrack(libvlc_track_text, "spu/1");
    // 42 seconds in microseconds. The seek after the audio change must repeat this very time.
    fake_vlc::script().time_us = 42000000;
    RunMenuCommand(player_.get(), "__track:audio:audio/1");
    EXPECT_TRUE(FitHeld());
    EXPECT_EQ(player_->window_fit_tick, 0u);
    EXPECT_EQ(CallsOf("libvlc_media_player_set_time"), "libvlc_media_player_set_time(p1, 42000000, precise)");

    fake_vlc::ClearCalls();
    // The clock stands still, so a hold left by the audio step would equal the one expected next.
    // Clearing it makes the subtitle step prove its own.
    player_->window_fit_hold_until = 0;
    RunMenuCommand(player_.get(), "__track:text:spu/1");
    EXPECT_TRUE(FitHeld());
    EXPECT_EQ(player_->subtitle_track_name, "spu/1");
    EXPECT_EQ(CallsOf("libvlc_media_player_set_time"), "");
}

// Goes through the fallbacks in one player, so each step sets up the state that rules out the
// earlier sources.
TEST_F(RunMenuCommandTest, SubtitlesOnTriesFourFallbacksThenNone) {
    // 1: the remembered track.
    AddTrack(libvlc_track_text, "spu/1");
    AddTrack(libvlc_track_text, "spu/2");
    player_->subtitles_off = 1;
    // The second track is remembered, so selecting "spu/2" shows that the name was used and not
    // simply the first track in the list.
    player_->subtitle_track_name = "spu/2";
    RunMenuCommand(player_.get(), "MTXTOn");
    EXPECT_EQ(player_->subtitles_off, 0);
    EXPECT_NE(CallsOf("libvlc_media_player_select_track").find("spu/2"), std::string::npos);

    // Shown: switched off.
    player_->subtitle_tracks[1].selected = true;
    fake_vlc::ClearCalls();
    RunMenuCommand(player_.get(), "MTXTOn");
    EXPECT_EQ(player_->subtitles_off, 1);
    EXPECT_NE(CallsOf("libvlc_media_player_unselect_track_type"), "");
    player_->subtitle_tracks[1].selected = false;

    // 2 and 3 refused (the file and the first local file): 4, the first track.
    player_->subtitles_off = 1;
    player_->subtitle_file = L"C:\\m\\missing.srt";
    // With a file set and no remembered name the first fallback is skipped, and the next two are
    // refused by the fake.
    player_->subtitle_track_name.clear();
    player_->local_subtitles = {{L"C:\\m\\gone.srt", L"gone.srt"}};
    fake_vlc::script().add_slave_result = -1;  // libVLC refuses both files
    fake_vlc::ClearCalls();
    RunMenuCommand(player_.get(), "MTXTOn");
    // The last fallback drops the refused file and remembers the track instead, which lets a later
    // switch-on start with that track.
    EXPECT_EQ(player_->subtitle_file, L"");
    EXPECT_EQ(player_->subtitle_track_name, "spu/1");
    EXPECT_EQ(player_->subtitles_off, 0);
    EXPECT_NE(CallsOf("libvlc_media_player_select_track").find("spu/1"), std::string::npos);

    // None left: only a refresh.
    player_->subtitles_off = 1;
    player_->subtitle_tracks.clear();
    player_->subtitle_track_name.clear();
    player_->local_subtitles.clear();  // a file's selection reads the tracks again
    // Cleared so that a hold from the steps above cannot be taken for a new one.
    player_->window_fit_hold_until = 0;
    RunMenuCommand(player_.get(), "MTXTOn");
    EXPECT_FALSE(FitHeld());
}

class AudioMenuTest : public RunMenuCommandTest {
protected:
    void SetUp() override {
        RunMenuCommandTest::SetUp();
        // Two endpoints with different names and ids, so a test can tell which was picked;
        // Speakers is the default.
        fake_core_audio::system().endpoints = {{L"{speakers}", false, L"Speakers", 1u, false},
                                               {L"{optical}", false, L"Optical HDMI", 8u, false}};
        fake_core_audio::system().default_index = 0;
    }
    // As a member it is constructed before SetUp fills the endpoint list and stays until the test
    // object is destroyed.
    fake_core_audio::Installed fake_;
};

TEST_F(AudioMenuTest, SystemOutputs) {
    RefreshAudioOutputs(player_.get());
    const auto& names = player_->system_audio_devices;
    // The position is looked up by name, so the test does not depend on the order in which the
    // system list is built.
    const auto optical = std::find(names.begin(), names.end(), L"Optical HDMI");
    ASSERT_NE(optical, names.end());
    const std::string index = std::to_string(optical - names.begin());
    fake_vlc::ClearCalls();
    RunMenuCommand(player_.get(), "__audioout_sys:" + index);
    EXPECT_EQ(player_->settings.FilterAudioOut, L"Optical HDMI");
    EXPECT_EQ(player_->settings.FilterAudioOutId, L"{optical}");
    EXPECT_EQ(CallsOf("libvlc_audio_output_device_set"), "libvlc_audio_output_device_set(p1, {optical})");
    EXPECT_EQ(player_->passthrough_notice_until, kNow + 5000);
    EXPECT_EQ(Osd(), "Optical HDMI");

    // The size of the list is the first position out of range. The earlier choice must remain.
    RunMenuCommand(player_.get(), "__audioout_sys:" + std::to_string(names.size()));
    EXPECT_EQ(player_->settings.FilterAudioOut, L"Optical HDMI") << "out of range";
}

TEST_F(AudioMenuTest, ARefusedDeviceChangesMemoryOnly) {
    RefreshAudioOutputs(player_.get());
    const auto& names = player_->system_audio_devices;
    const auto optical = std::find(names.begin(), names.end(), L"Optical HDMI");
    ASSERT_NE(optical, names.end());
    // Makes libVLC refuse the device. The id is already in the settings by then, but the notice
    // time and the OSD text come after the refusal and must stay unset.
    fake_vlc::script().device_set_result = -1;
    player_->osd_text.clear();
    RunMenuCommand(player_.get(), "__audioout_sys:" + std::to_string(optical - names.begin()));
    EXPECT_EQ(player_->settings.FilterAudioOutId, L"{optical}");
    EXPECT_EQ(player_->passthrough_notice_until, 0u);
    EXPECT_EQ(Osd(), "");
}

TEST_F(AudioMenuTest, PassthroughWithoutMediaStaysInMemory) {
    player_->settings.FilterAudioOutId = L"{optical}";
    player_->osd_text.clear();
    // No media path is set, so the reopen fails after the toggle has been made. That is why the
    // setting is true while the message and notice are missing.
    RunMenuCommand(player_.get(), "MSPDIF");
    EXPECT_TRUE(player_->settings.AudioSPDIF);
    EXPECT_EQ(Osd(), "");
    EXPECT_EQ(player_->passthrough_notice_until, 0u);
}

TEST_F(AudioMenuTest, PassthroughWithMediaReopens) {
    player_->settings.FilterAudioOutId = L"{optical}";
    // A path is what separates this test from the one before: with it the media is opened anew and
    // the confirmation follows.
    player_->current_path = L"C:\\m\\film.mkv";
    RunMenuCommand(player_.get(), "MSPDIF");
    EXPECT_TRUE(player_->settings.AudioSPDIF);
    EXPECT_EQ(Osd(), "SPDIF włączone");
    EXPECT_EQ(player_->passthrough_notice_until, kNow + 5000);
    EXPECT_NE(CallsOf("libvlc_media_new"), "");
}

TEST_F(RunMenuCommandTest, Visualisations) {
    player_->settings.MVisualPluginOff = true;
    // The name lookup respects case, so "Scope" is unknown and must not switch visualisations on.
    RunMenuCommand(player_.get(), "__audio_visual:Scope");
    EXPECT_TRUE(player_->settings.MVisualPluginOff) << "unknown name";
    RunMenuCommand(player_.get(), "__audio_visual:scope");
    EXPECT_FALSE(player_->settings.MVisualPluginOff);
    EXPECT_EQ(player_->settings.AudioVisualizationEffect, L"scope");
    RunMenuCommand(player_.get(), "MVisualPluginOff");
    EXPECT_TRUE(player_->settings.MVisualPluginOff);
    EXPECT_EQ(Osd(), "Wizualizacje wyłączone");
}

// What the replaced message box saw. The answer starts as No, and lock_free stays true only if no
// call found the overlay lock taken.
struct BoxRecord {
    int calls = 0;
    bool lock_free = true;
    std::wstring last_text;
    int answer = IDNO;
};
BoxRecord g_boxes;
// Kept in a global because the seam is a plain function pointer and cannot capture the player.
render_context* g_box_player = nullptr;

int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT) {
    ++g_boxes.calls;
    g_boxes.last_text = text;
    // Trying the lock fails even when the calling thread itself holds it, so a box opened under
    // the lock is noticed without hanging the test.
    if (TryAcquireSRWLockExclusive(&g_box_player->overlay_lock)) {
        ReleaseSRWLockExclusive(&g_box_player->overlay_lock);
    } else {
        g_boxes.lock_free = false;
    }
    return g_boxes.answer;
}

TEST_F(RunMenuCommandTest, PolishAsksSavesAndNotifies) {
    g_boxes = {};
    g_box_player = player_.get();
    // Must stay in scope until the seams are reset below, since only its address is handed over.
    const ShellSeams seams{nullptr, &RecordBox};
    SetShellSeamsForTesting(&seams);
    player_->settings.SelLang = L"English";
    RunMenuCommand(player_.get(), "__language:english");
    EXPECT_EQ(g_boxes.calls, 0) << "the active language, ignoring case";

    RunMenuCommand(player_.get(), "__language:Polski");
    SetShellSeamsForTesting(nullptr);
    // One question about the service languages and one notice about the restart. The recorded text
    // is that of the second box.
    EXPECT_EQ(g_boxes.calls, 2);
    EXPECT_TRUE(g_boxes.lock_free);
    EXPECT_NE(g_boxes.last_text.find(L"ponownym uruchomieniu"), std::wstring::npos);
    EXPECT_EQ(player_->settings.SelLang, L"Polski");
    EXPECT_EQ(Osd(), "Polski");
    EXPECT_NE(test_support::ReadAll(folder_.path() / L"SettingsX.ini").find("SelLang=Polski"), std::string::npos);
}

struct FolderRecord {
    int calls = 0;
    std::wstring title;
    bool choose = false;
};
FolderRecord g_folder;

// Behaves like the real dialog: the folder is written only when the result is true.
bool RecordFolder(HWND, const std::wstring& title, std::wstring* folder) {
    ++g_folder.calls;
    g_folder.title = title;
    if (g_folder.choose) *folder = L"C:\\music";
    return g_folder.choose;
}

TEST_F(RunMenuCommandTest, FolderDialogCancelledAndChosen) {
    g_folder = {};
    SetFolderDialogForTesting(&RecordFolder);
    // The first call is cancelled and the second returns a folder. Both must ask through the
    // replaced dialog, hence two calls in total.
    RunMenuCommand(player_.get(), "PlaylistAddFolder");
    g_folder.choose = true;
    RunMenuCommand(player_.get(), "PlaylistAddFolderRecursive");
    SetFolderDialogForTesting(nullptr);
    EXPECT_EQ(g_folder.calls, 2);
    EXPECT_EQ(g_folder.title, L"Wybierz folder do playlisty");
}

}  // namespace
