/*
 * Drives the voice-over tab through a presenter attached to a loaded form, with a fake host, a
 * fake libvlc and, for the online check, a local HTTP server. The tests put values into form
 * nodes, send an event or a tick, wait for background jobs and then read nodes, settings or the
 * fakes' counters. Job results reach the form only when the test's own thread applies them,
 * through ApplyQueuedUpdates or TickSettings, so waiting alone changes nothing on it. The polling
 * interval follows the fake host's clock, which stands still until a test moves it.
 */
#include "player/voiceover/dadorizi_presenter.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/fmx/fake_services.h"
#include "test_support/http_server.h"
#include "test_support/voiceover/presenter_fakes.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/mouse_input.h"
#include "ui/fmx/node_access.h"
#include "ui/fmx/scene.h"

#include "player/voiceover/file_macros.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player_core {
namespace {

using test_support::voiceover::FakePresenterHost;
using test_support::voiceover::kVoiceoverTabForm;

constexpr wchar_t kFilm[] = L"C:\\films\\First Film.mkv";

class PanelTest : public fake_vlc::PlayerTest {
protected:
    // The form is loaded from the fake services under a made-up path, so no file is read from
    // disk. The scene must exist before Attach, which hands the presenter plain pointers to it and
    // to the context.
    void SetUp() override {
        PlayerTest::SetUp();
        services_.files[L"C:\\forms\\UnitSetup.fmx"] = kVoiceoverTabForm;
        scene_ = ui::fmx::load_scene(&services_, L"C:\\forms\\UnitSetup.fmx", "frmSetup", 640, 480);
        ASSERT_NE(scene_, nullptr);
        context_.vlc_instance = instance_;
        context_.media_player = player_;
        // With the next setting this puts the narrator slider at 150 - 40 = 110, the number
        // several tests below expect.
        context_.settings.Volume = 150;
        context_.settings.AITrackVolumeDiv = 40;
        context_.settings.language_folder = L"C:\\app\\Lang\\";
        presenter_.Attach(&context_, scene_.get(), nullptr);
        // Taken after the fixture's own player exists, so tests can count just the players the
        // presenter adds.
        players_at_start_ = fake_vlc::LivePlayers();
    }
    // The presenter shuts down while the context still holds a live player and instance. The
    // pointers are cleared only then, before the base class tears down its own objects.
    void TearDown() override {
        presenter_.Shutdown();
        // The status address is one static object shared by the whole process, so a base set by
        // one test would otherwise reach the next.
        player_core::VoiceoverStatusAddress().SetBaseUrlForTesting("");
        context_.media_player = nullptr;
        context_.vlc_instance = nullptr;
        PlayerTest::TearDown();
    }
    std::wstring Text(const char* name) {
        std::wstring text;
        ui::fmx::get_node_text(scene_.get(), name, &text);
        return text;
    }
    bool Checked(const char* name) {
        bool checked = false;
        ui::fmx::get_node_checked(scene_.get(), name, &checked);
        return checked;
    }
    ui::fmx::detail::Node* Node(const char* name) { return ui::fmx::detail::find_node(scene_->root.get(), name); }
    // Hands the event straight to the presenter and does not touch the form. A test that needs a
    // box ticked or a text typed must set the node itself first.
    void Event(const char* name, int32_t kind = ui::fmx::InputEvent::Click, double value = 0) {
        ui::fmx::InputEvent event;
        event.kind = kind;
        event.name = name;
        event.value = value;
        presenter_.HandleSettingsEvent(event);
    }
    // Waits for the get job and the status job only. Their queued results are not applied here;
    // the caller does that next.
    void WaitForJobs() {
        for (DadoriZIJob* job : {&presenter_.GetJob(), &presenter_.StatusJob()})
            while (job->IsRunning()) std::this_thread::yield();
    }
    // One poll through a first tick, then the tick that shows its result.
    void PollOnce() {
        // The clock does not move between the two ticks, so the second one shows the answer
        // without starting another poll.
        presenter_.TickSettings(true);
        WaitForJobs();
        presenter_.TickSettings(true);
    }

    // Declaration order matters: members are destroyed in reverse, so presenter_ goes before the
    // host, context and scene it points to, and the scene goes before the services it was loaded
    // with.
    test_support::fmx::FakeServices services_;
    ui::fmx::ScenePtr scene_;
    render_context context_;
    FakePresenterHost host_;
    DadoriZIPresenter presenter_{&host_};
    int players_at_start_ = 0;
};

// Online needs status 200, a complete body and a start of exactly "OK" in upper case. Every other
// row must end as OFFLINE, with the button's second image but the same colour and full opacity.
TEST_F(PanelTest, StatusPollShowsOnlineOnlyForAnOkAnswer) {
    test_support::HttpTestServer server;
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(VoiceoverStatusAddress().SetBaseUrlForTesting(server.Url("")));
    test_support::HttpScriptedResponse stalled = test_support::HttpScriptedResponse::Body(200, "OK");
    // Promises 100 bytes, sends two and then stalls. The bytes received do begin with "OK", so
    // this row proves that an unfinished body does not count as online.
    stalled.content_length = 100;
    stalled.end = test_support::HttpResponseEnd::Stall;
    const struct {
        const char* name;
        test_support::HttpScriptedResponse response;
        bool online;
    } cases[] = {
        {"OK", test_support::HttpScriptedResponse::Body(200, "OK links"), true},
        {"lower case", test_support::HttpScriptedResponse::Body(200, "ok links"), false},
        {"one byte", test_support::HttpScriptedResponse::Body(200, "O"), false},
        {"status 500", test_support::HttpScriptedResponse::Body(500, "OK"), false},
        {"stalled body", stalled, false},
    };
    for (const auto& c : cases) {
        // Hiding the tab makes the next visible tick poll at once. Without it the standing clock
        // would leave the later rows without a request.
        presenter_.TickSettings(false);
        server.RespondAlways(c.response);
        const size_t before = server.RequestCount();
        PollOnce();
        // Exactly one more request shows that the second tick of PollOnce did not poll again.
        EXPECT_EQ(server.RequestCount(), before + 1) << c.name;
        EXPECT_EQ(Text("btnOnline"), c.online ? L"ONLINE" : L"OFFLINE") << c.name;
        ui::fmx::detail::Node* online = Node("btnOnline");
        EXPECT_EQ(online->image_index, c.online ? 0 : 1) << c.name;
        EXPECT_EQ(online->font_color, 0xFFAFFF40u) << c.name;
        EXPECT_FLOAT_EQ(online->opacity, 1.0f) << c.name;
    }
    // The first recorded request stands for the rest, as the rows differ only in the answer: a
    // plain GET without body or content type.
    const test_support::HttpRecordedRequest request = server.Requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/DEVUrorovLinks/links.php");
    // No agent of the player's own (WinHTTP may add its default).
    EXPECT_EQ(request.Header("User-Agent").find("DEVUrorov"), std::string::npos) << request.Header("User-Agent");
    EXPECT_EQ(request.HeaderCount("Content-Type"), 0u);
    EXPECT_TRUE(request.body.empty());
}

// Two conditions govern a poll: the interval has passed on the host's clock and no poll is
// running. Hiding and showing the tab lifts the first one. The request count climbs 1, 2, 3 as
// each is met in turn.
TEST_F(PanelTest, PollsOnceAtATimeAndAgainAtOnceAfterShowing) {
    test_support::HttpTestServer server;
    ASSERT_TRUE(VoiceoverStatusAddress().SetBaseUrlForTesting(server.Url("")));
    test_support::HttpScriptedResponse slow = test_support::HttpScriptedResponse::Body(200, "OK");
    // Long enough for the second tick to arrive while the first answer is still outstanding.
    slow.delay_ms = 600;
    server.RespondAlways(slow);
    presenter_.TickSettings(true);
    // Makes the next poll due by the clock, so only the running job can hold it back. The loop
    // below then waits until the first request has reached the server.
    host_.now_ms += 2000;
    while (server.RequestCount() == 0) std::this_thread::yield();
    presenter_.TickSettings(true);  // the first poll still runs
    WaitForJobs();
    EXPECT_EQ(server.RequestCount(), 1u);
    presenter_.TickSettings(true);  // due again and idle: polls
    WaitForJobs();
    EXPECT_EQ(server.RequestCount(), 2u);
    presenter_.TickSettings(true);  // not due yet
    WaitForJobs();
    EXPECT_EQ(server.RequestCount(), 2u);
    presenter_.TickSettings(false);
    presenter_.TickSettings(true);  // shown again: at once
    WaitForJobs();
    EXPECT_EQ(server.RequestCount(), 3u);
}

// Starts from a tab left dirty by an earlier job and expects a refresh to restore the defaults.
// The second half opens the narrated version of the film, whose refresh must keep the status text,
// and the last part shows that this exemption ends with that opening.
TEST_F(PanelTest, RefreshPanelResetsForANewFilmButNotForTheNarratedFilmItOpens) {
    context_.current_path = kFilm;
    // These three values differ from what a refresh sets, so the checks after it cannot pass by
    // accident.
    ui::fmx::set_node_text(scene_.get(), "LDadoriZIStatus", L"working");
    ui::fmx::set_node_enabled(scene_.get(), "btnDadoriZIGet", false);
    ui::fmx::set_node_visible(scene_.get(), "chkVorizuRebuild", true);
    presenter_.RefreshPanel();
    EXPECT_EQ(Text("LDadoriZIStatus"), L"");
    EXPECT_EQ(Text("LProgressAI"), L"0%");
    EXPECT_EQ(Text("LDadoriZIMovieName"), L"First Film.mkv");
    EXPECT_EQ(Node("LDadoriZIStatus")->font_color, kStatusColourInfo);
    EXPECT_TRUE(Node("btnDadoriZIGet")->enabled);
    EXPECT_FALSE(Node("chkVorizuRebuild")->visible);
    double volume = 0;
    ui::fmx::get_node_value(scene_.get(), "SpeechAIVolume", &volume);
    // The slider shows the film volume less the stored difference: 150 - 40 = 110.
    EXPECT_EQ(volume, 110);

    ui::fmx::set_node_text(scene_.get(), "LDadoriZIStatus", L"rebuilt");
    // Plays the part of the real opening: the path changes and the panel is refreshed while
    // ApplyRecord is still inside the host's call.
    host_.on_open_narrated = [this](const std::wstring& path) {
        context_.current_path = path;
        presenter_.RefreshPanel();
    };
    DadoriZIUpdate open;
    open.kind = DadoriZIUpdateKind::OpenNarratedMovie;
    open.text = L"C:\\FILMS\\First Film.DADORIZ.mkv";
    // The record needs the current film's path and the get job's present generation, otherwise
    // ApplyQueuedUpdates drops it and the host is never called.
    presenter_.GetJob().PostUpdate(kFilm, presenter_.GetJob().Generation(), open, {});
    presenter_.ApplyQueuedUpdates();
    // The status survived the nested refresh, while the name line below did follow the new path.
    EXPECT_EQ(Text("LDadoriZIStatus"), L"rebuilt");
    EXPECT_EQ(Text("LDadoriZIMovieName"), L"First Film.DADORIZ.mkv");

    // An ordinary change of film after the opening clears the status again.
    context_.current_path = L"C:\\films\\Other.mkv";
    presenter_.RefreshPanel();
    EXPECT_EQ(Text("LDadoriZIStatus"), L"");
}

// Walks through the tab's controls in one go; later steps build on the texts and counters left by
// earlier ones.
TEST_F(PanelTest, ControlsOfTheTab) {
    // The slider value is rounded to 121 first, and the setting stores the distance from the film
    // volume: 150 - 121 = 29.
    Event("SpeechAIVolume", ui::fmx::InputEvent::ValueChanged, 120.6);
    EXPECT_EQ(context_.settings.AITrackVolumeDiv, 150 - 121);
    // A value change from another control must not be taken for the volume slider, so the setting
    // stays at 29.
    Event("ProgressBarDadoriZI", ui::fmx::InputEvent::ValueChanged, 3);
    EXPECT_EQ(context_.settings.AITrackVolumeDiv, 150 - 121);

    // An address without '@' is emptied with a beep and starts no job, which the untouched
    // platform count confirms.
    ui::fmx::set_node_text(scene_.get(), "eDadoriZIUserEmail", L"no-at-sign");
    ui::fmx::set_node_text(scene_.get(), "eDadoriZIUserCode", L"secret");
    Event("btnDadoriZICheck");
    EXPECT_EQ(Text("eDadoriZIUserEmail"), L"");
    EXPECT_EQ(host_.beeps, 1);
    EXPECT_EQ(host_.platforms_created.load(), 0);
    ui::fmx::set_node_text(scene_.get(), "eDadoriZIUserEmail", L"a@b.pl");
    Event("btnDadoriZICheck");
    WaitForJobs();
    // One worker platform is created for the started check, and the beep count stays at one.
    EXPECT_EQ(host_.platforms_created.load(), 1);
    EXPECT_EQ(host_.beeps, 1);

    context_.settings.translations["AiAlreadyOwned"] = L"Already owned";
    // Sent while the box is unticked, so the tab says in the success colour that the narration is
    // already owned. Ticking the box and sending the event again clears that line.
    Event("chkVorizuRebuild");
    EXPECT_EQ(Text("LDadoriZIStatus"), L"Already owned");
    EXPECT_EQ(Node("LDadoriZIStatus")->font_color, kStatusColourSuccess);
    ui::fmx::set_node_checked(scene_.get(), "chkVorizuRebuild", true);
    Event("chkVorizuRebuild");
    EXPECT_EQ(Text("LDadoriZIStatus"), L"");
}

// The locale picks the language only when no usable choice is present. "cs" ends at English, an
// existing "Polish (pl)" is kept, and "Bez kodu ()" counts as no choice because its brackets are
// empty.
TEST_F(PanelTest, DefaultVoiceLanguageFollowsTheUserLocale) {
    const struct {
        const char* locale;
        const wchar_t* before;
        const wchar_t* after;
    } cases[] = {{"de", L"", L"German (de)"}, {"cs", L"", L"English (en)"}, {"de", L"Polish (pl)", L"Polish (pl)"},
                 {"de", L"Bez kodu ()", L"German (de)"}};
    for (const auto& c : cases) {
        host_.user_language = c.locale;
        ui::fmx::set_node_text(scene_.get(), "cVorizuLang", c.before);
        presenter_.SelectDefaultVoiceLanguage();
        EXPECT_EQ(Text("cVorizuLang"), c.after) << c.locale;
    }
    // The code is what stands in the brackets; a name without them gives an empty code.
    EXPECT_EQ(presenter_.VoiceLanguageCode(L"English (en)"), "en");
    EXPECT_EQ(presenter_.VoiceLanguageCode(L"English"), "");
}

// The first row meets all the conditions and starts a check; each later row breaks exactly one of
// them and must start none. A disabled check button stands for a check already running.
TEST_F(PanelTest, AccountRefreshNeedsAnUnconfirmedIdleUnfocusedCode) {
    ui::fmx::set_node_text(scene_.get(), "eDadoriZIUserEmail", L"a@b.pl");
    const struct {
        const char* name;
        bool confirmed, enabled, focused;
        const wchar_t* code;
        bool checks;
    } cases[] = {
        {"all hold", false, true, false, L"secret", true},  {"confirmed", true, true, false, L"secret", false},
        {"check running", false, false, false, L"secret", false}, {"no code", false, true, false, L"", false},
        {"code focused", false, true, true, L"secret", false},
    };
    for (const auto& c : cases) {
        DadoriZIUpdate confirmed;
        confirmed.kind = DadoriZIUpdateKind::AccountConfirmed;
        confirmed.flag = c.confirmed;
        // The confirmed flag is set through the queue, the way a job does it, with the present
        // path and generation so that the record is not dropped as stale.
        presenter_.GetJob().PostUpdate(context_.current_path, presenter_.GetJob().Generation(), confirmed, {});
        presenter_.ApplyQueuedUpdates();
        ASSERT_EQ(presenter_.AccountConfirmed(), c.confirmed) << c.name;
        ui::fmx::set_node_enabled(scene_.get(), "btnDadoriZICheck", c.enabled);
        ui::fmx::set_node_text(scene_.get(), "eDadoriZIUserCode", c.code);
        if (c.focused) {
            ASSERT_TRUE(ui::fmx::focus_node(scene_.get(), "eDadoriZIUserCode")) << c.name;
        } else if (scene_->focused != nullptr) {
            // The scene is shared by the rows, so focus is removed by hand on both the node and
            // the scene.
            scene_->focused->focused = false;
            scene_->focused = nullptr;
        }
        const int before = host_.platforms_created.load();
        presenter_.RefreshAccountIfNeeded();
        WaitForJobs();
        // Applies what a started check has queued, so that nothing of it is left for the next row.
        presenter_.ApplyQueuedUpdates();
        // The counter runs on across rows, so only the difference tells whether this row started a
        // job.
        EXPECT_EQ(host_.platforms_created.load() - before, c.checks ? 1 : 0) << c.name;
    }
}

// Covers the size limit from both sides and both ways to open the dialog. A refused or cancelled
// choice unticks the box only when the box was the opener, and only a file that is too large
// brings a message.
TEST_F(PanelTest, VoiceSampleSizeLimitAndUncheckOnlyWhenTheBoxOpenedTheDialog) {
    const std::wstring sample = L"C:\\voice\\me.wav";
    host_.existing_files.insert(sample);
    const struct {
        const char* name;
        uint64_t size;
        bool exists;
        const char* opener;  // the control clicked
        bool accepted;
        bool checked_after;
        size_t messages;
    } cases[] = {
        {"at the limit", 1500000, true, "btnDadoriZIMyVoice", true, true, 0},
        {"too large by the box", 1500001, true, "chkVorizuVoiceSample", false, false, 1},
        {"too large by the button", 1500001, true, "btnDadoriZIMyVoice", false, true, 1},
        {"cancel by the box", 0, false, "chkVorizuVoiceSample", false, false, 0},
        {"cancel by the button", 0, false, "btnDadoriZIMyVoice", false, true, 0},
    };
    for (const auto& c : cases) {
        // A usable sample left over from an earlier row would keep the box from opening the
        // dialog.
        presenter_.SetChosenVoiceSample(L"");
        host_.messages.clear();
        host_.file_sizes.clear();
        if (c.exists) host_.file_sizes[sample] = c.size;
        // An empty choice is how the dialog reports a cancel.
        host_.dialog_choice = c.exists ? sample : L"";
        ui::fmx::set_node_text(scene_.get(), "eVorizuVoiceSample", L"");
        // Event does not toggle the box, so it is set here to the state a click on it would leave.
        ui::fmx::set_node_checked(scene_.get(), "chkVorizuVoiceSample", true);
        Event(c.opener);
        EXPECT_EQ(Checked("chkVorizuVoiceSample"), c.checked_after) << c.name;
        // The field shows the file name alone, not the folder.
        EXPECT_EQ(Text("eVorizuVoiceSample"), c.accepted ? L"me.wav" : L"") << c.name;
        ASSERT_EQ(host_.messages.size(), c.messages) << c.name;
        if (c.messages != 0) {
            EXPECT_EQ(host_.messages[0].kind, kMessageWarning);
        }
    }
    // A checked box with a usable sample opens no dialog.
    presenter_.SetChosenVoiceSample(sample);
    // The counter already holds the rows' dialogs, so the check is that it does not grow. The box
    // is still ticked from the last row.
    const int dialogs = host_.dialogs;
    Event("chkVorizuVoiceSample");
    EXPECT_EQ(host_.dialogs, dialogs);
}

// Follows one preview to the next: each new one must stop and release the one before, so there is
// never more than one extra player alive.
TEST_F(PanelTest, VoicePreviewPlaysTheLanguageFileAndStopsTheLastOne) {
    host_.existing_files.insert(L"C:\\app\\Lang\\english.mp3");
    host_.existing_files.insert(L"C:\\app\\Lang\\Polski.mp3");
    DadoriZIRequest request;
    request.language_folder = L"C:\\app\\Lang\\";
    request.ui_language = L"english";
    presenter_.PlayVoicePreview(request);
    libvlc_media_player_t* first = presenter_.PreviewPlayer();
    ASSERT_NE(first, nullptr);
    // Kept as text now, because the first player is released before its stop call is looked up.
    const std::string first_name = fake_vlc::NameOf(first);
    EXPECT_NE(fake_vlc::MediaLocation(fake_vlc::PlayerMedia(first)).find("english.mp3"), std::string::npos);
    EXPECT_EQ(vlc_lib::GetVolume(first), 110);

    // An empty interface language falls back to "Polski.mp3".
    request.ui_language.clear();
    presenter_.PlayVoicePreview(request);
    ASSERT_NE(presenter_.PreviewPlayer(), nullptr);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_stop_async(" + first_name + ")").size(), 1u);
    EXPECT_NE(fake_vlc::MediaLocation(fake_vlc::PlayerMedia(presenter_.PreviewPlayer())).find("Polski.mp3"),
              std::string::npos);
    // One above the baseline: the second preview is alive and the first is gone.
    EXPECT_EQ(fake_vlc::LivePlayers(), players_at_start_ + 1);
    EXPECT_TRUE(host_.messages.empty());

    // A changed film volume moves the running preview as well: 100 - 40 = 60.
    context_.settings.Volume = 100;
    presenter_.UpdateNarratorVolume();
    EXPECT_EQ(vlc_lib::GetVolume(presenter_.PreviewPlayer()), 60);

    // The file does not exist, so the message names it and the running preview is left for
    // StopNarration to end.
    request.ui_language = L"missing";
    presenter_.PlayVoicePreview(request);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, L"Problem z plikiem głosu \u2014 missing.mp3");
    EXPECT_EQ(host_.messages[0].kind, kMessageWarning);
    presenter_.StopNarration();
    EXPECT_EQ(presenter_.PreviewPlayer(), nullptr);
    EXPECT_EQ(fake_vlc::LivePlayers(), players_at_start_);
}

// With no instance in the context the presenter creates its own and gives up its reference once
// the player exists. The instance must then disappear together with the player.
TEST_F(PanelTest, APreviewWithoutAnInstanceLeavesNoInstanceBehind) {
    context_.vlc_instance = nullptr;
    host_.existing_files.insert(L"C:\\app\\Lang\\english.mp3");
    // The fixture's own instance is still alive and is counted both here and at the end.
    const int instances = fake_vlc::LiveInstances();
    DadoriZIRequest request;
    request.language_folder = L"C:\\app\\Lang\\";
    request.ui_language = L"english";
    presenter_.PlayVoicePreview(request);
    ASSERT_NE(presenter_.PreviewPlayer(), nullptr);
    presenter_.StopNarration();
    EXPECT_EQ(fake_vlc::LiveInstances(), instances);
}

}  // namespace
}  // namespace player_core
