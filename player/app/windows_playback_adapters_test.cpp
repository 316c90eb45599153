// The window's playback host and flow services over the fake libVLC: the
// repeat button, reopening and rewinding the current media, the next-file
// notices, and the after-playback countdown with the power actions through
// a recorder.
#include "player/app/windows_playback_adapters.h"

#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/app/power_actions.h"
#include "player/app/shell_clock.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using player_windows::SetShellClockForTesting;

namespace {

namespace bridge = player_windows::fmx_bridge;
using player_core::AfterPlaybackEvent;
using player_core::NextFileCandidate;

// The two panels are separate load roots: PanelBottomMenu holds BtRepeat, PanelNoRepeat has the
// same size but no button. One form file thus gives both a menu whose button can be pressed and a
// menu where the lookup finds nothing.
const char kBottomMenuForm[] = R"(object FormMain: TForm
  ClientHeight = 600
  ClientWidth = 1000
  object PanelBottomMenu: TRectangle
    Size.Width = 400
    Size.Height = 60
    object BtRepeat: TSpeedButton
      Size.Width = 32
      Size.Height = 32
      StaysPressed = True
    end
  end
  object PanelNoRepeat: TRectangle
    Size.Width = 400
    Size.Height = 60
  end
end
)";

// One call of the power seam. Whether the settings file existed is taken down at that moment,
// because looking afterwards could not tell a clean-up before the power call from one after it.
struct Request {
    PowerRequest request;
    bool settings_written;  // SettingsX.ini existed when the request came
};

// The seam takes a plain function pointer, so the recorder has no object to keep state in and uses
// these globals. SetUp empties the list, restores success and points g_settings_file at the test's
// own folder.
std::vector<Request> g_requests;
bool g_power_result = true;
std::wstring g_settings_file;

bool RecordPowerAction(PowerRequest request, HWND) {
    g_requests.push_back({request, GetFileAttributesW(g_settings_file.c_str()) != INVALID_FILE_ATTRIBUTES});
    return g_power_result;
}

uint64_t g_now = 0;
uint64_t TestClock() { return g_now; }

// A render_context around the fake player, with its files in a temporary folder and with the power
// action and the clock replaced. Tests build the adapters over context_ and then read the effects
// back from its fields.
class PlaybackAdapters : public fake_vlc::PlayerTest {
protected:
    // The base runs first because it supplies player_. The settings paths must be in place before
    // a test opens media, as the open already writes to them.
    void SetUp() override {
        fake_vlc::PlayerTest::SetUp();
        vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
        context_ = std::make_unique<render_context>();
        context_->media_player = player_;
        player::settings::PlayerSettings& settings = context_->settings;
        settings.settings_folder = temp_.File(L"");
        settings.settings_file = temp_.File(L"SettingsX.ini");
        settings.resume_file = temp_.File(L"Autoresume.ini");
        settings.playlist_file = temp_.File(L"PlayList.pls");
        g_settings_file = settings.settings_file;
        g_requests.clear();
        g_power_result = true;
        SetPowerActionForTesting(&RecordPowerAction);
        SetShellClockForTesting(&TestClock);
    }
    // Runs roughly backwards through SetUp: the seams go back to null, the scenes and the context
    // are destroyed, and then the fake functions and the base fixture are taken down, since the
    // context still holds player_.
    void TearDown() override {
        SetPowerActionForTesting(nullptr);
        SetShellClockForTesting(nullptr);
        for (ui::fmx::Scene* scene : scenes_) bridge::destroy_scene(scene);
        context_.reset();
        vlc_lib::SetCoreFunctions(nullptr);
        fake_vlc::PlayerTest::TearDown();
    }
    // Loads the panel named root as the scene of the bottom-menu layer. A second call replaces the
    // layer's pointer; the earlier scene stays in scenes_ until TearDown. The null check is an
    // EXPECT because ASSERT macros cannot be used in a function that returns a value.
    ui::fmx::Scene* AttachBottomMenu(const char* root) {
        const std::wstring form = temp_.Write(L"bottom.fmx", kBottomMenuForm);
        ui::fmx::Scene* scene = bridge::load_form_scene(form.c_str(), root, 1000, 600);
        EXPECT_NE(scene, nullptr);
        scenes_.push_back(scene);
        context_->overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].panel->scene = scene;
        return scene;
    }
    // A local file the open can read (4 bytes at least).
    std::wstring Film() { return temp_.Write(L"a.mkv", "film"); }
    bool Open(const wchar_t* path) {
        // The fix-up leaves a URL as it is; a restart opens it again.
        if (vlc_lib::HasUriScheme(path)) fake_vlc::script().uri_fixup = vlc_lib::WideToUtf8(path);
        return WindowsPlaybackHost(context_.get()).OpenMedia(*context_, path);
    }

    test_support::TempDir temp_;
    std::unique_ptr<render_context> context_;
    std::vector<ui::fmx::Scene*> scenes_;
};

TEST_F(PlaybackAdapters, RepeatIsOnOnlyWhenPressedAlone) {
    EXPECT_FALSE(WindowsPlaybackFlowServices(context_.get()).IsRepeatOn());  // no bottom menu
    EXPECT_FALSE(WindowsPlaybackFlowServices(nullptr).IsRepeatOn());
    AttachBottomMenu("PanelNoRepeat");
    EXPECT_FALSE(WindowsPlaybackFlowServices(context_.get()).IsRepeatOn());
    ui::fmx::Scene* scene = AttachBottomMenu("PanelBottomMenu");
    WindowsPlaybackFlowServices services(context_.get());
    EXPECT_FALSE(services.IsRepeatOn());
    // The first flag is pressed, the second is the button's second state. Pressed alone turns
    // repeat on; with both set, as below, it reads as off.
    bridge::set_button_pressed(scene, "BtRepeat", true, false);
    EXPECT_TRUE(services.IsRepeatOn());
    bridge::set_button_pressed(scene, "BtRepeat", true, true);
    EXPECT_FALSE(services.IsRepeatOn());
}

// The planted values separate what a restart keeps from what it resets: row 2 must survive, while
// time 9000, position 0.5 and the paused flag must come back as zero.
TEST_F(PlaybackAdapters, RestartCurrentReopensKeepingThePlayingRow) {
    WindowsPlaybackFlowServices services(context_.get());
    EXPECT_FALSE(services.RestartCurrent());  // nothing open
    ASSERT_TRUE(Open(L"http://127.0.0.1/radio"));
    context_->playlist_playing = 2;
    context_->playback_time_ms = 9000;
    context_->playback_position = 0.5f;
    context_->paused = 1;
    // Open has already made a play call. Clearing the log makes the one found below belong to the
    // restart.
    fake_vlc::ClearCalls();
    EXPECT_TRUE(services.RestartCurrent());
    EXPECT_FALSE(fake_vlc::CallsStartingWith("libvlc_media_player_play").empty());
    EXPECT_EQ(context_->playlist_playing, 2);
    EXPECT_EQ(context_->reopening_current, 0);
    EXPECT_EQ(context_->playback_time_ms, 0);
    EXPECT_EQ(context_->playback_position, 0.0f);
    EXPECT_EQ(context_->paused, 0);
    EXPECT_EQ(context_->osd_text, L"Powtarzanie");
    EXPECT_EQ(context_->current_path, L"http://127.0.0.1/radio");

    // current_path is still set here, so this failure comes from the missing player alone.
    context_->media_player = nullptr;
    EXPECT_FALSE(services.RestartCurrent());
}

TEST_F(PlaybackAdapters, RewindToStartArmsAPausedResumeAtZero) {
    WindowsPlaybackFlowServices services(context_.get());
    services.RewindToStart();  // nothing open: nothing armed
    EXPECT_EQ(context_->resume_pending, 0);
    ASSERT_TRUE(Open(Film().c_str()));
    // 5000 and 77 are planted so that the zeros checked below must come from the rewind.
    context_->playback_time_ms = 5000;
    context_->resume_time_ms = 77;
    services.RewindToStart();
    EXPECT_EQ(context_->resume_pending, 1);
    EXPECT_EQ(context_->resume_time_ms, 0);
    EXPECT_EQ(context_->resume_position, 0.0f);
    EXPECT_EQ(context_->resume_pause, 1);
    EXPECT_EQ(context_->playback_time_ms, 0);
    // The overlay refresh at the end reads the paused flag back from the
    // player, which pauses only when the armed resume is applied.
    EXPECT_EQ(context_->paused, 0);
}

// Kind 1 adds the episode number, kind 2 also the season letter, kind 3 the season number padded
// to two digits (2 gives 02, 12 stays 12), and kind 4 shows the folder label alone. Kinds 0 and 5
// lie just outside the range and give no text.
TEST(NextFileNoticeText, ByKind) {
    const std::wstring n = L"Startuje kolejny odcinek";
    const std::wstring s = L"sezon";
    const std::wstring f = L"Startuje kolejny plik z katalogu";
    struct Case {
        int32_t kind, number, season;
        wchar_t season_char;
        const wchar_t* text;
    } cases[] = {
        {1, 5, 0, L' ', L"Startuje kolejny odcinek 5"},
        {2, 10, 0, L'B', L"Startuje kolejny odcinek 10 (sezon B)"},
        {3, 10, 2, L' ', L"Startuje kolejny odcinek 10 (sezon: 02)"},
        {3, 1, 12, L' ', L"Startuje kolejny odcinek 1 (sezon: 12)"},
        {4, 0, 0, L' ', L"Startuje kolejny plik z katalogu"},
        {0, 3, 0, L' ', L""},
        {5, 3, 0, L' ', L""},
    };
    for (const Case& c : cases) {
        NextFileCandidate candidate;
        candidate.path = L"x";
        candidate.kind = c.kind;
        candidate.number = c.number;
        candidate.season = c.season;
        candidate.season_char = c.season_char;
        EXPECT_EQ(NextFileNoticeText(candidate, n, s, f), c.text) << c.kind;
    }

    // A "%s" in a translation is text; long labels are cut to the buffer.
    EXPECT_EQ(NextFileNoticeText({L"x", 1, 7, 0, L' '}, L"%s%d", s, f), L"%s%d 7");
    // 200 characters exceed each limit tested here, so the results are exactly 63, 95 and 127
    // long. The cut applies to the finished text: the label alone fills it and the number 7 drops
    // off the end.
    const std::wstring long_label(200, L'x');
    EXPECT_EQ(NextFileNoticeText({L"x", 1, 7, 0, L' '}, long_label, s, f).size(), 63u);
    EXPECT_EQ(NextFileNoticeText({L"x", 3, 7, 1, L' '}, long_label, s, f).size(), 95u);
    EXPECT_EQ(AfterPlaybackTickText(long_label, 7).size(), 127u);
}

TEST_F(PlaybackAdapters, NextFileNoticeIsShownForAKindOnly) {
    WindowsPlaybackFlowServices services(context_.get());
    services.ShowNextFileNotice({L"x", 0, 3, 0, L' '});
    EXPECT_EQ(context_->osd_text, L"");
    services.ShowNextFileNotice({L"x", 4, 0, 0, L' '});
    EXPECT_EQ(context_->osd_text, L"Startuje kolejny plik z katalogu");
}

TEST_F(PlaybackAdapters, CountdownTickShowsTheEventsActionLabel) {
    WindowsPlaybackFlowServices services(context_.get());
    // The chosen action is 1 but the tick carries 5, so the log-off label proves that a tick takes
    // its label from the event.
    context_->after_playback_action = 1;
    services.HandleAfterPlaybackAction({player_core::kAfterPlaybackTick, 5, 7});
    EXPECT_EQ(context_->osd_text, L"Wyloguj: 7");
    // Action 9 has no label, which leaves the separator and the seconds.
    services.HandleAfterPlaybackAction({player_core::kAfterPlaybackTick, 9, 7});
    EXPECT_EQ(context_->osd_text, L": 7");
    services.HandleAfterPlaybackAction({player_core::kAfterPlaybackNothing, 1, 3});
    services.HandleAfterPlaybackAction({42, 1, 3});
    EXPECT_EQ(context_->osd_text, L": 7");
    EXPECT_TRUE(g_requests.empty());
}

// Runs the seven actions twice, with a power call that succeeds and one that fails. The rounds
// share one context, so the flags, the text and the request list are put back first.
TEST_F(PlaybackAdapters, CountdownEndPerformsTheChosenAction) {
    const PowerRequest expected[] = {PowerRequest::PowerOff,  PowerRequest::ForcedPowerOff, PowerRequest::Hibernate,
                                     PowerRequest::Suspend,   PowerRequest::LogOff,         PowerRequest::MonitorOff,
                                     PowerRequest::ClosePlayer};
    for (bool succeeds : {true, false}) {
        for (int32_t action = 1; action <= 7; ++action) {
            SCOPED_TRACE(testing::Message() << "action " << action << (succeeds ? " succeeds" : " fails"));
            g_requests.clear();
            g_power_result = succeeds;
            context_->session_cleanup_done = 0;
            context_->stop_requested = 0;
            context_->osd_text.clear();
            ASSERT_TRUE(Open(Film().c_str()));  // the open saves the history
            // With the file from the open deleted, a file found at the power request must come
            // from the clean-up that ran just before it.
            DeleteFileW(g_settings_file.c_str());
            context_->after_playback_action = action;
            context_->after_playback_deadline = 1234;
            context_->after_playback_seconds = 3;
            // The event's action is not the one performed.
            WindowsPlaybackFlowServices(context_.get())
                .HandleAfterPlaybackAction({player_core::kAfterPlaybackFinished, 9, 0});
            ASSERT_EQ(g_requests.size(), 1u);
            EXPECT_EQ(g_requests[0].request, expected[action - 1]);
            // Actions 1, 2 and 5 end the session, so the settings must be on disk before the
            // system is asked; the other four leave the file absent.
            const bool ends_session = action == 1 || action == 2 || action == 5;
            EXPECT_EQ(g_requests[0].settings_written, ends_session);
            // A failed session end leaves the clean-up to the real exit.
            EXPECT_EQ(context_->stop_requested, ends_session && succeeds ? 1 : 0);
            EXPECT_EQ(context_->session_cleanup_done, ends_session && succeeds ? 1 : 0);
            // The countdown is cleared on success and on failure alike, while the chosen action
            // stays selected.
            EXPECT_EQ(context_->after_playback_deadline, 0u);
            EXPECT_EQ(context_->after_playback_seconds, -1);
            EXPECT_EQ(context_->after_playback_action, action);
            // A failure is reported for actions 1 to 5; MonitorOff and ClosePlayer stay silent
            // even when the call returns false.
            const bool error_shown = !succeeds && action <= 5;
            EXPECT_EQ(context_->osd_text, error_shown ? L"Nie udało się wykonać wybranej akcji" : L"");
        }
    }
}

// 0, 8 and -1 lie outside the actions 1 to 7. The event itself carries the valid action 1, so an
// empty request list also proves that the end of the countdown goes by the context's choice. The
// countdown is still cleared: deadline 5 becomes 0.
TEST_F(PlaybackAdapters, NoActionChosenDoesNothing) {
    for (int32_t action : {0, 8, -1}) {
        context_->after_playback_action = action;
        context_->after_playback_deadline = 5;
        WindowsPlaybackFlowServices(context_.get()).HandleAfterPlaybackAction({player_core::kAfterPlaybackFinished, 1, 0});
        EXPECT_EQ(context_->after_playback_deadline, 0u);
        EXPECT_EQ(context_->after_playback_seconds, -1);
    }
    EXPECT_TRUE(g_requests.empty());
    EXPECT_EQ(context_->osd_text, L"");
}

TEST_F(PlaybackAdapters, NowReadsTheShellClock) {
    g_now = 123'456;
    EXPECT_EQ(WindowsPlaybackFlowServices(context_.get()).NowMs(), 123'456u);
}

TEST_F(PlaybackAdapters, HostWithoutStateGivesDefaults) {
    WindowsPlaybackHost host(nullptr);
    EXPECT_STREQ(host.LocalizedText("Repeat", L"Powtarzanie"), L"Powtarzanie");
    EXPECT_FALSE(host.IsPassthroughActive());
    EXPECT_FALSE(host.OpenMedia(*context_, L"C:\\a.mkv"));
    // Starts as true so that the false below proves done was called even though the open was
    // refused. The later true works the same way from false. Both are read right after the call,
    // so done has run by the time OpenMediaThen returns.
    bool reported = true;
    EXPECT_FALSE(host.OpenMediaThen(*context_, L"C:\\a.mkv", [&](bool opened) { reported = opened; }));
    EXPECT_FALSE(reported);
    WindowsPlaybackHost real(context_.get());
    EXPECT_TRUE(real.OpenMediaThen(*context_, Film(), [&](bool opened) { reported = opened; }));
    EXPECT_TRUE(reported);
}

}  // namespace
