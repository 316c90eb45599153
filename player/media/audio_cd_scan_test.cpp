// The audio-CD scan over the fake libVLC's sub-items and fake drives: the
// rows it builds, the thread's result and its libVLC reference, and the
// playlist rows it opens.
#include "player/media/media_sources.h"

#include "player/app/window_messages.h"
#include "player/commands/menu_actions_test_fixture.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/fake_audio_cd_drives.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using menu_actions_test::PlayerFixture;
using test_support::FakeAudioCdDrives;

// Same layout as LogicalDrives: A is bit 0, so Drive(L'C') is 1 << 2 = 4.
constexpr uint32_t Drive(wchar_t letter) { return 1u << (letter - L'A'); }

// The items carry no text of their own, so their titles fall back to the track label. An empty
// optional in such a list stands for a null sub-item.
std::vector<std::optional<fake_vlc::SubItem>> Tracks(int count) {
    std::vector<std::optional<fake_vlc::SubItem>> tracks;
    for (int i = 0; i < count; ++i) tracks.push_back(fake_vlc::SubItem{});
    return tracks;
}

// Routes both outside dependencies, the drives and the libVLC core functions, to fakes for the
// length of one test. Each test then sets drives_ and the fake's script before it scans.
class AudioCdScan : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        fake_vlc::script().parse_status = libvlc_parser_status_done;
        SetAudioCdDrivesForTesting(&drives_);
        vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
    }
    // The overrides are plain pointers, one of them to the member drives_, so they are reset
    // before the fixture object goes away.
    void TearDown() override {
        vlc_lib::SetCoreFunctions(nullptr);
        SetAudioCdDrivesForTesting(nullptr);
        if (window_ != nullptr) DestroyWindow(window_);
        PlayerFixture::TearDown();
    }
    // A message-only window as the main window; the scan posts to it.
    void CreateMainWindow() {
        // The window is never shown, but it belongs to the test's thread, so what the scan thread
        // posts waits in this thread's queue until WaitForResult takes it out.
        window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        player_->main_hwnd = window_;
    }
    // The posted result, or null after 10 s.
    std::unique_ptr<AudioCdScanResult> WaitForResult() {
        const ULONGLONG deadline = GetTickCount64() + 10000;
        MSG msg;
        while (GetTickCount64() < deadline) {
            // The filter's minimum and maximum are the same message, so other messages stay
            // queued. The lParam carries a heap object whose ownership passes to the receiver,
            // hence the unique_ptr.
            if (PeekMessageW(&msg, window_, WM_PLAYER_AUDIO_CD_TRACKS, WM_PLAYER_AUDIO_CD_TRACKS, PM_REMOVE))
                return std::unique_ptr<AudioCdScanResult>(reinterpret_cast<AudioCdScanResult*>(msg.lParam));
            // Polls in short sleeps, so a scan that never posts fails the test and doesn't hang
            // it.
            Sleep(5);
        }
        return nullptr;
    }
    std::vector<std::string> ListedLocations() const {
        std::vector<std::string> listed;
        for (const std::string& call : fake_vlc::CallsStartingWith("libvlc_media_new_location(")) {
            const size_t open = call.find('(') + 1;
            listed.push_back(call.substr(open, call.find(')') - open));
        }
        return listed;
    }

    FakeAudioCdDrives drives_;
    HWND window_ = nullptr;
};

// Runs the scan directly on the test's thread, so no window or message is involved. Each case
// compares the drives tried with the rows built.
TEST_F(AudioCdScan, TakesTheTracksOfTheFirstDriveWithADisc) {
    struct Case {
        const char* what;
        uint32_t logical;
        std::set<std::wstring> cd_roots;
        bool drive_found;
        std::vector<std::string> listed;
        std::vector<std::wstring> paths;
    };
    fake_vlc::script().subitems = {};  // any other location lists nothing
    // E has two tracks and F one, so a scan that went past E would show a third row and a third
    // listed location.
    fake_vlc::script().subitems_at = {{"cdda:///E:", Tracks(2)}, {"cdda:///F:", Tracks(1)}};
    const Case cases[] = {
        {"no drives", 0, {}, false, {}, {}},
        {"no CD drive", Drive(L'C') | Drive(L'Z'), {}, false, {}, {}},
        {"an empty CD drive", Drive(L'C') | Drive(L'D'), {L"D:\\"}, true, {"cdda:///D:"}, {}},
        {"D empty, E with tracks, F not looked at",
         Drive(L'C') | Drive(L'D') | Drive(L'E') | Drive(L'F'),
         {L"D:\\", L"E:\\", L"F:\\"},
         true,
         {"cdda:///D:", "cdda:///E:"},
         {L"cdda:///E:@1", L"cdda:///E:@2"}},
        {"a CD root whose letter is not present", Drive(L'F'), {L"E:\\", L"F:\\"}, true, {"cdda:///F:"},
         {L"cdda:///F:@1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls pile up across cases; without this, ListedLocations would also return those of the
        // cases before.
        fake_vlc::ClearCalls();
        drives_.logical_drives = c.logical;
        drives_.cd_roots = c.cd_roots;
        const AudioCdScanResult result = ScanAudioCdDrives(drives_, instance_, L"Track");
        // An empty CD drive still counts as found, which tells "no CD drive" apart from "no
        // tracks".
        EXPECT_EQ(result.drive_found, c.drive_found);
        EXPECT_EQ(ListedLocations(), c.listed);
        std::vector<std::wstring> paths;
        for (const player_core::PlaylistRow& row : result.rows) {
            paths.push_back(row.path);
            EXPECT_TRUE(row.label.empty());
            EXPECT_FALSE(row.radio_entry || row.is_list || row.opens_root_list || row.checked);
        }
        EXPECT_EQ(paths, c.paths);
        // Checked in every case, since the media made for a drive must be released even when it
        // lists nothing.
        EXPECT_EQ(fake_vlc::LiveMedia(), 0);
    }
}

// Three sub-items with a null in the middle give two rows, numbered 1 and 3. The number comes from
// the item's own index, not from its place in the result; counting rows would give "02." and "@2"
// and play the wrong track.
TEST_F(AudioCdScan, TitlesComeFromTheCdText) {
    drives_.logical_drives = Drive(L'E');
    drives_.cd_roots = {L"E:\\"};
    fake_vlc::script().subitems_at = {
        {"cdda:///E:", {fake_vlc::SubItem{"Intro", "Band", "Album"}, std::nullopt, fake_vlc::SubItem{}}}};
    // The label is used only for the third item, which has no title; the first takes its title and
    // artist from the sub-item.
    const AudioCdScanResult result = ScanAudioCdDrives(drives_, instance_, L"Utw\u00f3r");
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].title, L"01. Band - Intro");
    EXPECT_EQ(result.rows[1].title, L"03. Utw\u00f3r") << "a null item still counts";
    EXPECT_EQ(result.rows[1].path, L"cdda:///E:@3");
}

// Follows one scan from start to posted result. The test takes the message out of the queue
// itself, so no handler runs and the running flag keeps its value to the end.
TEST_F(AudioCdScan, TheThreadPostsItsResultAndReleasesItsReference) {
    CreateMainWindow();
    drives_.logical_drives = Drive(L'D') | Drive(L'E');
    drives_.cd_roots = {L"D:\\", L"E:\\"};
    fake_vlc::script().subitems_at = {{"cdda:///E:", Tracks(3)}};
    player_->settings.translations["TrackLabel"] = L"Track";

    ASSERT_TRUE(StartAudioCdScan(player_.get()));
    EXPECT_EQ(player_->audio_cd_scan_running, 1);
    EXPECT_EQ(Osd(), "Odczytywanie płyty Audio CD...");
    // Emptied so that the check after the second request can tell a new text from the one left by
    // the first.
    player_->osd_text.clear();
    EXPECT_FALSE(StartAudioCdScan(player_.get())) << "one scan at a time";
    EXPECT_EQ(Osd(), "") << "a second request shows nothing";

    const std::unique_ptr<AudioCdScanResult> result = WaitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->drive_found);
    ASSERT_EQ(result->rows.size(), 3u);
    EXPECT_EQ(result->rows[2].title, L"03. Track");
    EXPECT_EQ(result->rows[2].path, L"cdda:///E:@3");
    // The prefix matches both retain and release, so this checks that they pair up and come in
    // that order. The thread releases before it posts, so once the result is here the call list is
    // complete.
    EXPECT_EQ(CallsOf("libvlc_re"), "libvlc_retain(i1); libvlc_release(i1)");
    EXPECT_EQ(fake_vlc::LiveInstances(), 1) << "only the player's own reference is left";
    EXPECT_EQ(player_->audio_cd_scan_running, 1) << "cleared by the result's handler";
}

// Takes the start conditions away one at a time: the context, the window, then the instance.
TEST_F(AudioCdScan, DoesNotStartWithoutAWindowOrAnInstance) {
    EXPECT_FALSE(StartAudioCdScan(nullptr));
    EXPECT_FALSE(StartAudioCdScan(player_.get())) << "no main window";
    CreateMainWindow();
    // Kept and put back below, so the fixture gets its own instance back before teardown.
    libvlc_instance_t* instance = player_->vlc_instance;
    player_->vlc_instance = nullptr;
    EXPECT_FALSE(StartAudioCdScan(player_.get())) << "no libVLC instance";
    player_->vlc_instance = instance;
    // A refused start must leave no trace: a flag left at 1 would block later scans, and a
    // retained reference would have no thread to release it.
    EXPECT_EQ(player_->audio_cd_scan_running, 0);
    EXPECT_EQ(CallsOf("libvlc_retain"), "");
    EXPECT_EQ(Osd(), "");
}

TEST_F(AudioCdScan, PlaysAPlaylistRowWithItsTrack) {
    player_->playlist.resize(2);
    player_->playlist[0].path = L"cdda:///E:@1";
    player_->playlist[1].path = L"cdda:///E:@2";
    player_->playlist[1].title = L"02. Track";
    fake_vlc::script().uri_fixup = "cdda:///E:@2";
    // Rows count from 0, so 2 is one past the end of this two-row list.
    EXPECT_FALSE(PlayPlaylistRow(player_.get(), 2, true)) << "no such row";
    EXPECT_FALSE(PlayPlaylistRow(nullptr, 0, true));
    // The last argument is add_to_history; false is why the history is still empty at the end.
    ASSERT_TRUE(PlayPlaylistRow(player_.get(), 1, false));
    EXPECT_EQ(player_->playlist_playing, 1);
    EXPECT_EQ(player_->playlist_current, 1);
    EXPECT_EQ(player_->current_path, L"cdda:///E:@2");
    EXPECT_EQ(player_->app_title, L"02. Track");
    libvlc_media_t* media = fake_vlc::PlayerMedia(player_->media_player);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(fake_vlc::MediaLocation(media), "cdda:///E:");
    const std::vector<std::string> options = fake_vlc::MediaOptions(media);
    EXPECT_NE(std::find(options.begin(), options.end(), ":cdda-track=2"), options.end());
    EXPECT_TRUE(player_->settings.playback_history.empty()) << "not added to the history";
}

}  // namespace
