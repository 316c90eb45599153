// OpenMedia's bookkeeping, the previous-file step and the settings save over
// the fake libVLC, with the settings in a folder of the test's own.
#include "player/media/open_media.h"

#include "player/commands/menu_actions_test_fixture.h"
#include "player/media/media_sources.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using menu_actions_test::PlayerFixture;

class OpenMediaTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
    }
    void TearDown() override {
        vlc_lib::SetCoreFunctions(nullptr);
        PlayerFixture::TearDown();
    }
    bool Open(const std::wstring& path, bool skip_resume = false, bool add_to_history = true) {
        if (vlc_lib::HasUriScheme(path)) fake_vlc::script().uri_fixup = vlc_lib::WideToUtf8(path);
        return OpenMedia(player_.get(), path, skip_resume, add_to_history);
    }
    // The outgoing media plays at `seconds` when the next one opens.
    void PlayingAt(int seconds) {
        fake_vlc::script().state = libvlc_Playing;
        fake_vlc::script().time_us = seconds * 1'000'000LL;
        fake_vlc::script().length_us = 600'000'000LL;
    }
    // Every file of the settings folder as one text.
    std::string SettingsFilesText() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            all += text.str();
        }
        return all;
    }
    // A local file must be readable (4 bytes at least) to be opened.
    std::wstring File(int i) const { return folder_.Write(L"clip" + std::to_wstring(i) + L".mkv", "data"); }
    const std::vector<std::wstring>& Recent() const { return player_->settings.recent_files; }
    const std::vector<std::wstring>& History() const { return player_->settings.playback_history; }
};

void ExpectNoRepeatInARow(const std::vector<std::wstring>& history) {
    for (size_t i = 1; i < history.size(); ++i) EXPECT_NE(history[i], history[i - 1]) << i;
}

TEST_F(OpenMediaTest, RecentFilesAndHistoryFollowTheOpens) {
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Open(File(i)));
    ASSERT_EQ(Recent().size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Recent()[i], File(11 - i));
    ASSERT_EQ(History().size(), 10u);
    EXPECT_EQ(History().front(), File(1));
    EXPECT_EQ(History().back(), File(10));

    ASSERT_TRUE(Open(File(5)));  // an older one again: to the front, once
    EXPECT_EQ(Recent().front(), File(5));
    EXPECT_EQ(std::count(Recent().begin(), Recent().end(), File(5)), 1);
    EXPECT_EQ(Recent().size(), 10u);
    EXPECT_EQ(History().back(), File(11));

    std::wstring upper = File(5);
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    const std::vector<std::wstring> history_before = History();
    ASSERT_TRUE(Open(upper));  // the current path in another case
    EXPECT_EQ(History(), history_before);
    EXPECT_EQ(Recent().size(), 10u);
    EXPECT_EQ(std::count_if(Recent().begin(), Recent().end(),
                            [&](const std::wstring& p) { return _wcsicmp(p.c_str(), upper.c_str()) == 0; }),
              1);

    const std::wstring url = L"http://127.0.0.1/stream.mp4";
    ASSERT_TRUE(Open(url));
    ASSERT_TRUE(Open(url));
    EXPECT_EQ(History().back(), upper);
    for (const std::wstring& entry : Recent()) EXPECT_EQ(entry.find(L"://"), std::wstring::npos);
    EXPECT_LE(History().size(), 10u);
    ExpectNoRepeatInARow(History());
    EXPECT_EQ(player_->app_title, L"stream.mp4");

    // A refused open changes no path, title or list.
    const std::vector<std::wstring> recent = Recent();
    const std::vector<std::wstring> history = History();
    fake_vlc::script().play_result = -1;
    EXPECT_FALSE(Open(File(7)));
    EXPECT_EQ(player_->current_path, url);
    EXPECT_EQ(player_->app_title, L"stream.mp4");
    EXPECT_EQ(Recent(), recent);
    EXPECT_EQ(History(), history);
}

TEST_F(OpenMediaTest, PushPlaybackHistoryRules) {
    std::vector<std::wstring> history;
    PushPlaybackHistory(history, L"", L"b");
    PushPlaybackHistory(history, L"b", L"b");
    EXPECT_TRUE(history.empty());
    PushPlaybackHistory(history, L"a", L"b");
    PushPlaybackHistory(history, L"a", L"c");
    EXPECT_EQ(history, (std::vector<std::wstring>{L"a"}));
    PushPlaybackHistory(history, L"rtsp://user:pw@cam/live", L"a");
    EXPECT_EQ(history.back(), L"rtsp://user@cam/live");
    for (int i = 0; i < 20; ++i) PushPlaybackHistory(history, std::to_wstring(i), L"x");
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), L"10");
}

TEST_F(OpenMediaTest, ResumeSeekIsScheduledOnlyWhenItApplies) {
    player_->settings.AutoResume = true;
    ASSERT_TRUE(Open(File(1)));
    PlayingAt(42);
    ASSERT_TRUE(Open(File(2)));  // stores clip1's position before clip2 is set
    EXPECT_EQ(player_->resume_pending, 0);

    struct {
        const char* what;
        bool auto_resume;
        bool skip_resume;
        bool pending;
    } cases[] = {{"resumes", true, false, true}, {"auto resume off", false, false, false}, {"skip", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player_->settings.AutoResume = c.auto_resume;
        fake_vlc::script().state = libvlc_Stopped;  // no new position is stored
        ASSERT_TRUE(Open(File(2)));
        ASSERT_TRUE(Open(File(1), c.skip_resume));
        EXPECT_EQ(player_->resume_pending != 0, c.pending);
        EXPECT_EQ(player_->resume_time_ms, c.pending ? 42000 : 0);
    }
}

TEST_F(OpenMediaTest, UrlPasswordNeverReachesTheSettingsFiles) {
    player_->settings.AutoResume = true;
    const std::wstring url = L"http://viewer:s3cretPW@127.0.0.1:8554/cam.mp4";
    ASSERT_TRUE(Open(url));
    EXPECT_EQ(player_->current_path, url);  // playback keeps the full URL
    PlayingAt(30);
    ASSERT_TRUE(Open(File(1)));
    EXPECT_EQ(History().back(), L"http://viewer@127.0.0.1:8554/cam.mp4");
    SavePlayerSettings(player_.get());  // the shutdown's save, clip1 current

    fake_vlc::script().state = libvlc_Stopped;
    ASSERT_TRUE(Open(url));
    EXPECT_EQ(player_->resume_pending, 1);
    EXPECT_EQ(player_->resume_time_ms, 30000);
    PlayingAt(31);
    SavePlayerSettings(player_.get());  // the URL current and playing

    const std::string stored = SettingsFilesText();
    EXPECT_NE(stored.find("viewer@127.0.0.1"), std::string::npos);
    EXPECT_EQ(stored.find("s3cretPW"), std::string::npos);
}

TEST_F(OpenMediaTest, AppTitleIsTheNamePart) {
    struct {
        const wchar_t* path;
        const wchar_t* title;
    } cases[] = {{L"clip1.mkv", L"clip1.mkv"},
                 {L"http://127.0.0.1/music/b.mp3", L"b.mp3"},
                 {L"http://127.0.0.1/live/", L""}};
    for (const auto& c : cases) {
        const std::wstring path = vlc_lib::HasUriScheme(c.path) ? std::wstring(c.path) : File(1);
        ASSERT_TRUE(Open(path)) << vlc_lib::WideToUtf8(path);
        EXPECT_EQ(player_->app_title, c.title);
    }
}

TEST_F(OpenMediaTest, OpenFromOutsideThePlaylistForgetsThePlayingRow) {
    player_->playlist_playing = 3;
    player_->reopening_current = 1;
    ASSERT_TRUE(Open(File(1)));
    EXPECT_EQ(player_->playlist_playing, 3);
    player_->reopening_current = 0;
    ASSERT_TRUE(Open(File(2)));
    EXPECT_EQ(player_->playlist_playing, -1);
}

TEST_F(OpenMediaTest, PreviousFileStepsBackOrSaysThereIsNone) {
    const std::wstring none = L"Brak wcześniejszych plików";
    PlayPreviousFile(player_.get());
    EXPECT_EQ(player_->osd_text, none);
    EXPECT_TRUE(History().empty());

    player_->settings.playback_history = {folder_.File(L"gone1.mkv"), folder_.File(L"gone2.mkv")};
    player_->osd_text.clear();
    PlayPreviousFile(player_.get());
    EXPECT_EQ(player_->osd_text, none);
    EXPECT_TRUE(History().empty());

    const std::wstring first = folder_.Write(L"first.mkv", "data");
    ASSERT_TRUE(Open(first));
    ASSERT_TRUE(Open(File(2)));
    ASSERT_EQ(History(), (std::vector<std::wstring>{first}));
    player_->osd_text.clear();
    PlayPreviousFile(player_.get());
    EXPECT_EQ(player_->current_path, first);
    EXPECT_TRUE(History().empty());  // stepped back: the entry is gone, nothing pushed
    EXPECT_TRUE(player_->osd_text.empty());
}

}  // namespace
