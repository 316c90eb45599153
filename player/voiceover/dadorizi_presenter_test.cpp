/*
 * Drives the presenter the way the window does, but with a fake libVLC, a form loaded from memory
 * and a host that records messages, deletions and timers. A Rig holds the player state, the form,
 * the host and the presenter; a test changes the state or the form, calls the presenter and reads
 * back what reached the host or the controls. Worker results are mostly imitated by posting
 * records into a job slot, which take effect only when ApplyQueuedUpdates runs. Owned-narration
 * records are matched against the key that UpdateForMovie last stored, so that call has to come
 * before they are posted.
 */
#include "player/voiceover/dadorizi_presenter.h"

#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/fmx/fake_services.h"
#include "test_support/voiceover/presenter_fakes.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/node_access.h"
#include "ui/fmx/scene.h"

#include "player/voiceover/file_macros.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player_core {
namespace {

using test_support::voiceover::FakePresenterHost;
using test_support::voiceover::kVoiceoverTabControls;
using test_support::voiceover::kVoiceoverTabForm;

constexpr wchar_t kFilm[] = L"C:\\films\\Long Film.mkv";
// A track id of this form is reported as slave_subtitle_id and left out of the embedded count,
// while ids such as "spu/1" count as embedded.
constexpr char kSlaveId[] = "0123456789abcdef0123456789abcdef/sub";

// One presenter over a player state, the fake libVLC and the tab's form.
struct Rig {
    // Volume 150 less AITrackVolumeDiv 40 gives the narrator slider value of 110 that the capture
    // test expects. The volume-slider scene is null in all these tests.
    explicit Rig(libvlc_media_player_t* player) {
        services.files[L"C:\\forms\\UnitSetup.fmx"] = kVoiceoverTabForm;
        scene = ui::fmx::load_scene(&services, L"C:\\forms\\UnitSetup.fmx", "frmSetup", 640, 480);
        context.media_player = player;
        context.settings.Volume = 150;
        context.settings.AITrackVolumeDiv = 40;
        presenter.Attach(&context, scene.get(), nullptr);
    }
    // The player belongs to the fixture and outlives the Rig. This body runs before the members
    // are destroyed, so the presenter's destructor, which shuts it down, already finds a context
    // without a player.
    ~Rig() { context.media_player = nullptr; }

    // Sets up what a loaded film looks like without telling the presenter; it notices the film at
    // its next UpdateForMovie. The fake player counts in microseconds, so 60000 ms is scripted as
    // 60000000. The path also joins the host's files on disk, and earlier paths stay there.
    void OpenFilm(const std::wstring& path, int64_t length_ms) {
        context.current_path = path;
        context.tracks_known = 1;
        fake_vlc::script().length_us = length_ms * 1000;
        host.existing_files.insert(path);
    }
    // Changes only the form. The presenter compares these fields with its stored key when it next
    // ticks or applies updates, which lets a test change the account behind its back.
    void SetAccount(const wchar_t* email, const wchar_t* code) {
        ui::fmx::set_node_text(scene.get(), "eDadoriZIUserEmail", email);
        ui::fmx::set_node_text(scene.get(), "eDadoriZIUserCode", code);
    }
    // "English (en)" carries a language code in its parentheses and "Bez kodu" has none, so the
    // second label stands for a choice that RequestNarration must refuse.
    void SetVoiceLanguage(const wchar_t* label) {
        ui::fmx::set_combo_items(scene.get(), "cVorizuLang", {L"English (en)", L"Bez kodu"});
        ui::fmx::set_node_text(scene.get(), "cVorizuLang", label);
    }
    // Platforms are created on the job threads, so counts such as platforms_created are settled
    // only after this returns. The reference slot is not waited for; a test that starts it needs
    // its own wait.
    void WaitForJobs() {
        for (DadoriZIJob* job : {&presenter.GetJob(), &presenter.OwnedJob(), &presenter.StatusJob()})
            while (job->IsRunning()) std::this_thread::yield();
    }
    std::wstring Text(const char* name) {
        std::wstring text;
        ui::fmx::get_node_text(scene.get(), name, &text);
        return text;
    }
    bool Enabled(const char* name) {
        bool enabled = false;
        ui::fmx::get_node_enabled(scene.get(), name, &enabled);
        return enabled;
    }
    // For this kind of update, flag marks the file as temporary, meaning the presenter deletes it
    // if it is never played. Track -1 asks for no change of audio track; other values are
    // zero-based indexes into the context's audio tracks.
    DadoriZIUpdate Narration(const std::wstring& file, bool temporary, int32_t track = -1) {
        DadoriZIUpdate update;
        update.kind = DadoriZIUpdateKind::PlayNarration;
        update.text = file;
        update.flag = temporary;
        update.audio_track = track;
        update.value = 100;
        return update;
    }
    // The record is stamped with the slot's generation at the moment of posting, so a Cancel
    // afterwards makes it stale. Passing another movie makes a record that belongs to a different
    // film.
    void PostGet(DadoriZIUpdate update, const std::wstring& movie = kFilm) {
        presenter.GetJob().PostUpdate(movie, presenter.GetJob().Generation(), std::move(update), {});
    }
    void PostOwned(DadoriZIUpdate update, const std::wstring& movie = kFilm) {
        presenter.OwnedJob().PostUpdate(movie, presenter.OwnedJob().Generation(), std::move(update), {});
    }

    // The order matters: the presenter is built from the host's address and keeps pointers to the
    // context and the scene, so it comes last and is destroyed first, while all of them still
    // exist.
    test_support::fmx::FakeServices services;
    ui::fmx::ScenePtr scene;
    render_context context;
    FakePresenterHost host;
    DadoriZIPresenter presenter{&host};
};

class PresenterTest : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        rig_ = std::make_unique<Rig>(player_);
        ASSERT_NE(rig_->scene, nullptr);
        // A control missing from the form stops the test here and prints its name, instead of
        // surfacing later as a puzzling wrong value.
        for (const char* name : kVoiceoverTabControls)
            ASSERT_NE(ui::fmx::detail::find_node(rig_->scene->root.get(), name), nullptr) << name;
    }
    // The Rig goes first because its presenter may still be using the player that the base class
    // tears down.
    void TearDown() override {
        rig_.reset();
        PlayerTest::TearDown();
    }
    std::unique_ptr<Rig> rig_;
};

vlc_lib::TrackInfo Track(const std::string& id, bool selected, uint32_t codec = 0, uint32_t channels = 0) {
    vlc_lib::TrackInfo track;
    track.id = id;
    track.selected = selected;
    track.codec = codec;
    track.channels = channels;
    return track;
}

TEST_F(PresenterTest, CaptureRequestReadsTheTabAndTheFilm) {
    // Setup runs on a fresh Rig with kFilm already open, so a case states only what differs from a
    // plain film with video; check then sees the captured request.
    struct Case {
        const char* name;
        std::function<void(Rig&)> setup;
        std::function<void(const DadoriZIRequest&)> check;
    };
    const std::vector<Case> cases = {
        {"plays beside a film with video", [](Rig&) {},
         [](const DadoriZIRequest& r) {
             EXPECT_TRUE(r.play_beside_film);
             EXPECT_TRUE(r.has_video_movie);
             EXPECT_EQ(r.movie_path, kFilm);
             EXPECT_EQ(r.service_base_url.substr(0, 8), "https://");
             EXPECT_EQ(r.service_base_url.substr(r.service_base_url.size() - 7), "/ZELAI/");
         }},
        {"passthrough", [](Rig& rig) { rig.context.settings.AudioHDMIPassthrough = true; },
         [](const DadoriZIRequest& r) { EXPECT_FALSE(r.play_beside_film); }},
        {"no video",
         [](Rig& rig) { rig.context.audio_only = 1; },
         [](const DadoriZIRequest& r) {
             EXPECT_FALSE(r.play_beside_film);
             EXPECT_FALSE(r.has_video_movie);
         }},
        {"insert audio track",
         [](Rig& rig) { ui::fmx::set_node_checked(rig.scene.get(), "chkVorizuInsertAudioTrack", true); },
         [](const DadoriZIRequest& r) {
             EXPECT_TRUE(r.insert_audio_track);
             EXPECT_FALSE(r.play_beside_film);
         }},
        {"selected slave subtitle",
         [](Rig& rig) {
             rig.context.subtitle_tracks = {Track("spu/1", false), Track(kSlaveId, true, 0x72627573)};
         },
         [](const DadoriZIRequest& r) {
             EXPECT_EQ(r.slave_subtitle_id, kSlaveId);
             EXPECT_EQ(r.embedded_subtitle_index, -1);
             EXPECT_EQ(r.subtitle_codec, 0x72627573u);
         }},
        {"selected embedded subtitle counts only embedded tracks",
         [](Rig& rig) {
             // The selected track is third in the list, but the slave is skipped: "spu/1" is index
             // 0 and "spu/2" index 1. An index counted over the whole list would be 2.
             rig.context.subtitle_tracks = {Track(kSlaveId, false), Track("spu/1", false),
                                            Track("spu/2", true, 0x74727373)};
         },
         [](const DadoriZIRequest& r) {
             EXPECT_EQ(r.embedded_subtitle_index, 1);
             EXPECT_TRUE(r.slave_subtitle_id.empty());
             EXPECT_EQ(r.subtitle_codec, 0x74727373u);
         }},
        {"subtitles off",
         [](Rig& rig) {
             // Both an external file and a selected embedded track are present, so this shows that
             // switching subtitles off overrides either source and clears the codec as well.
             rig.context.subtitles_off = 1;
             rig.context.subtitle_file = L"C:\\films\\a.srt";
             rig.context.subtitle_tracks = {Track("spu/1", true, 1)};
         },
         [](const DadoriZIRequest& r) {
             EXPECT_EQ(r.embedded_subtitle_index, -1);
             EXPECT_TRUE(r.external_subtitle_file.empty());
             EXPECT_EQ(r.subtitle_codec, 0u);
         }},
        {"no subtitle selected", [](Rig& rig) { rig.context.subtitle_tracks = {Track("spu/1", false)}; },
         [](const DadoriZIRequest& r) {
             EXPECT_EQ(r.embedded_subtitle_index, -1);
             EXPECT_TRUE(r.slave_subtitle_id.empty());
         }},
        {"external subtitle file wins",
         [](Rig& rig) {
             rig.context.subtitle_file = L"C:\\films\\a.srt";
             rig.context.subtitle_tracks = {Track("spu/1", true, 1)};
         },
         [](const DadoriZIRequest& r) {
             EXPECT_EQ(r.external_subtitle_file, L"C:\\films\\a.srt");
             EXPECT_EQ(r.embedded_subtitle_index, -1);
         }},
        {"zero channels give 2",
         [](Rig& rig) { rig.context.audio_tracks = {Track("a/1", false, 0, 6), Track("a/2", true, 0, 0)}; },
         [](const DadoriZIRequest& r) {
             // The index is the position among the audio tracks, here the second one. Its channel
             // count of 0 means unknown, and the request falls back to stereo rather than passing
             // the zero on or borrowing the 6 of the first track.
             EXPECT_EQ(r.audio_track_index, 1);
             EXPECT_EQ(r.audio_channels, 2);
         }},
        {"selected track's channels",
         [](Rig& rig) { rig.context.audio_tracks = {Track("a/1", true, 0, 6)}; },
         [](const DadoriZIRequest& r) {
             EXPECT_EQ(r.audio_track_index, 0);
             EXPECT_EQ(r.audio_channels, 6);
         }},
        {"narrator volume from the slider", [](Rig&) {},
         [](const DadoriZIRequest& r) { EXPECT_EQ(r.narrator_volume, 110.0); }},
        {"narrator volume default without the form",
         [](Rig& rig) {
             // Without the form the value comes from the settings. Volume is capped at 200 before
             // the subtraction: 200 - 120 = 80, whereas an uncapped 250 would give 130.
             rig.context.settings.Volume = 250;
             rig.context.settings.AITrackVolumeDiv = 120;
             rig.presenter.Attach(&rig.context, nullptr, nullptr);
         },
         [](const DadoriZIRequest& r) { EXPECT_EQ(r.narrator_volume, 80.0); }},
        {"narrator volume default clamps",
         [](Rig& rig) {
             // A negative difference raises the narrator above the film: 200 + 50 = 250, which is
             // then limited to the slider's top of 200.
             rig.context.settings.Volume = 250;
             rig.context.settings.AITrackVolumeDiv = -50;
             rig.presenter.Attach(&rig.context, nullptr, nullptr);
         },
         [](const DadoriZIRequest& r) { EXPECT_EQ(r.narrator_volume, 200.0); }},
        {"no player state", [](Rig& rig) { rig.presenter.Attach(nullptr, nullptr, nullptr); },
         [](const DadoriZIRequest& r) {
             // With no context there are no settings to read, so these are the request's fixed
             // fallbacks, and capturing must still work.
             EXPECT_EQ(r.narrator_volume, 80.0);
             EXPECT_EQ(r.audio_channels, 2);
             EXPECT_EQ(r.owned_audio_track, -1);
             EXPECT_EQ(r.subtitle_stream_index, -1);
             EXPECT_TRUE(r.movie_path.empty());
         }},
        {"chosen voice sample that exists",
         [](Rig& rig) {
             // Both files exist, so only precedence decides, and the sample chosen through the
             // dialog beats the text in the edit box.
             rig.presenter.SetChosenVoiceSample(L"C:\\voice\\me.wav");
             rig.host.existing_files.insert(L"C:\\voice\\me.wav");
             ui::fmx::set_node_text(rig.scene.get(), "eVorizuVoiceSample", L"C:\\voice\\typed.wav");
             rig.host.existing_files.insert(L"C:\\voice\\typed.wav");
         },
         [](const DadoriZIRequest& r) { EXPECT_EQ(r.voice_sample_path, L"C:\\voice\\me.wav"); }},
        {"typed full path when the chosen one is gone",
         [](Rig& rig) {
             rig.presenter.SetChosenVoiceSample(L"C:\\voice\\gone.wav");
             ui::fmx::set_node_text(rig.scene.get(), "eVorizuVoiceSample", L"C:\\voice\\typed.wav");
             rig.host.existing_files.insert(L"C:\\voice\\typed.wav");
         },
         [](const DadoriZIRequest& r) { EXPECT_EQ(r.voice_sample_path, L"C:\\voice\\typed.wav"); }},
        {"a bare typed name is never used",
         [](Rig& rig) {
             // The bare name is listed as an existing file, so it is refused for not being a full
             // path and not for being absent. The request then keeps the chosen path even though
             // that file is gone.
             rig.presenter.SetChosenVoiceSample(L"C:\\voice\\gone.wav");
             ui::fmx::set_node_text(rig.scene.get(), "eVorizuVoiceSample", L"typed.wav");
             rig.host.existing_files.insert(L"typed.wav");
         },
         [](const DadoriZIRequest& r) { EXPECT_EQ(r.voice_sample_path, L"C:\\voice\\gone.wav"); }},
    };
    // Each case gets its own Rig, so form and context changes do not leak into the next one. They
    // all share the fixture's player, which each Rig releases when it ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(player_);
        rig.OpenFilm(kFilm, 5000000);
        c.setup(rig);
        c.check(rig.presenter.CaptureRequest(false));
    }
}

TEST_F(PresenterTest, RequestNarrationNeedsAFilmThenAVoiceLanguage) {
    Rig& rig = *rig_;
    rig.SetVoiceLanguage(L"English (en)");
    rig.presenter.RequestNarration();
    // The path is set directly, without OpenFilm, so the file is not on the host's disk; the
    // request still gets as far as the language check.
    rig.context.current_path = kFilm;
    rig.SetVoiceLanguage(L"Bez kodu");
    rig.presenter.RequestNarration();
    ASSERT_EQ(rig.host.messages.size(), 2u);
    EXPECT_EQ(rig.host.messages[0].text, L"Proszę najpierw włączyć film");
    EXPECT_EQ(rig.host.messages[1].text, L"Wybierz język Dadoriz");
    EXPECT_EQ(rig.host.messages[1].kind, kMessageInformation);
    EXPECT_FALSE(rig.presenter.GetJob().IsRunning());
    // Both refusals happen before anything is started or queued, so the button is never disabled
    // and needs no repair.
    EXPECT_EQ(rig.host.platforms_created.load(), 0);
    EXPECT_TRUE(rig.presenter.GetJob().TakeUpdates().empty());
}

TEST_F(PresenterTest, RequestNarrationThatCannotMakeAThreadReEnablesTheButton) {
    Rig& rig = *rig_;
    rig.OpenFilm(kFilm, 5000000);
    rig.SetVoiceLanguage(L"English (en)");
    // Only the next thread creation fails. RequestNarration has by then queued the record that
    // disables the button, so the failure path must queue a second one to enable it, or the user
    // could not try again.
    DadoriZIJob::FailNextThreadCreationForTesting();
    rig.presenter.RequestNarration();
    // Taking the records straight from the slot shows their order; applying them would leave only
    // the final state of the button.
    const std::vector<DadoriZIUpdate> updates = rig.presenter.GetJob().TakeUpdates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].control, "btnDadoriZIGet");
    EXPECT_FALSE(updates[0].flag);
    EXPECT_EQ(updates[1].control, "btnDadoriZIGet");
    EXPECT_TRUE(updates[1].flag);
    EXPECT_EQ(rig.host.platforms_created.load(), 0);
    EXPECT_TRUE(rig.host.messages.empty());
}

// The limit is exclusive: a film of exactly 1200000 ms is not checked, and one of 1200001 ms is.
// The number of platforms created stands for the number of checks that really ran.
TEST_F(PresenterTest, OwnedCheckRunsOncePerFilmAccountAndOnlyForLongFilms) {
    Rig& rig = *rig_;
    rig.SetAccount(L"a@example.com", L"secret");
    rig.OpenFilm(kFilm, 1200000);
    rig.presenter.UpdateForMovie(false);
    rig.WaitForJobs();
    EXPECT_EQ(rig.host.platforms_created.load(), 0);

    fake_vlc::script().length_us = 1200001000;
    DadoriZIJob::FailNextThreadCreationForTesting();
    rig.presenter.UpdateForMovie(false);  // refused: the next tick tries again
    EXPECT_EQ(rig.host.platforms_created.load(), 0);
    rig.presenter.UpdateForMovie(false);
    rig.WaitForJobs();
    // Same film and same account, so the stored key matches and no second check starts. The new
    // e-mail below changes the key, which brings the count to 2.
    rig.presenter.UpdateForMovie(false);
    rig.WaitForJobs();
    EXPECT_EQ(rig.host.platforms_created.load(), 1);

    rig.SetAccount(L"b@example.com", L"secret");
    rig.presenter.UpdateForMovie(false);
    rig.WaitForJobs();
    EXPECT_EQ(rig.host.platforms_created.load(), 2);

    rig.SetAccount(L"", L"secret");  // no account: no check
    rig.presenter.UpdateForMovie(false);
    rig.OpenFilm(L"C:\\films\\Other.mkv", 5000000);
    rig.host.existing_files.clear();  // not on disk: no check
    rig.presenter.UpdateForMovie(false);
    rig.WaitForJobs();
    EXPECT_EQ(rig.host.platforms_created.load(), 2);
}

// The film is far below the length that starts an owned-narration check, so only the calls made
// here affect the notice. It opens at 100000 and lasts 7000 ms: still visible at 106999, gone at
// 107000.
TEST_F(PresenterTest, NoticeShowsForSevenSecondsWithTheSubtitlesNoticeAndHidesWhileDownloading) {
    Rig& rig = *rig_;
    rig.OpenFilm(kFilm, 60000);
    rig.host.now_ms = 100000;
    EXPECT_FALSE(rig.presenter.UpdateForMovie(false));
    EXPECT_TRUE(rig.presenter.UpdateForMovie(true));
    rig.host.now_ms = 106999;
    EXPECT_TRUE(rig.presenter.UpdateForMovie(true));
    rig.host.now_ms = 107000;
    EXPECT_FALSE(rig.presenter.UpdateForMovie(true));
    // The subtitles notice has to be seen hidden before its next appearance can start a new seven
    // seconds; staying visible past 107000 did not restart them.
    EXPECT_FALSE(rig.presenter.UpdateForMovie(false));
    rig.host.now_ms = 110000;  // the subtitles notice appears again
    EXPECT_TRUE(rig.presenter.UpdateForMovie(true));

    // An owned narration arms it once without the subtitles notice.
    rig.SetAccount(L"a@example.com", L"secret");
    // This tick has to come before the post. It stores the new account as the key, and a record
    // applied against an older key would be dropped.
    rig.presenter.UpdateForMovie(false);  // new key: everything forgotten
    DadoriZIUpdate found;
    found.kind = DadoriZIUpdateKind::OwnedNarrationFound;
    found.flag = true;
    found.text = L"id7";
    found.audio_track = 1;
    rig.PostOwned(found);
    rig.presenter.ApplyQueuedUpdates();
    EXPECT_EQ(rig.presenter.OwnedNarrationId(), "id7");
    EXPECT_EQ(rig.presenter.OwnedAudioTrack(), 1);
    EXPECT_TRUE(rig.presenter.UpdateForMovie(false));
    rig.host.now_ms = 117000;
    EXPECT_FALSE(rig.presenter.UpdateForMovie(false));  // armed once only

    rig.host.now_ms = 120000;
    EXPECT_TRUE(rig.presenter.UpdateForMovie(true));
    // False means the presenter started the download itself. Time is still 120000, well inside the
    // seven seconds, so the next tick hides the notice because of the download and not because it
    // ran out.
    EXPECT_FALSE(rig.presenter.DownloadOwnedNarration());
    EXPECT_FALSE(rig.presenter.UpdateForMovie(true));  // downloading
    rig.WaitForJobs();
    EXPECT_EQ(rig.host.platform_jobs.back(), &rig.presenter.OwnedJob());
}

TEST_F(PresenterTest, ToggleNarratorWithNothingOwnedOpensTheSettings) {
    Rig& rig = *rig_;
    rig.OpenFilm(kFilm, 60000);
    // With nothing owned there is nothing to play or download, and true tells the caller to open
    // the settings. No worker is started by either call.
    EXPECT_TRUE(rig.presenter.ToggleNarrator());
    EXPECT_TRUE(rig.presenter.DownloadOwnedNarration());
    EXPECT_EQ(rig.host.platforms_created.load(), 0);
}

// The records are current and could have been applied, but Shutdown drains the slots instead. It
// handles the owned slot before the get slot, hence the order of deletions, and leaves the
// narration that is not temporary on disk.
TEST_F(PresenterTest, ShutdownDeletesTemporaryNarrationsNeverApplied) {
    Rig& rig = *rig_;
    rig.OpenFilm(kFilm, 60000);
    rig.PostGet(rig.Narration(L"C:\\tmp\\get.mp3", true));
    rig.PostGet(rig.Narration(L"C:\\films\\kept.mp3", false));
    rig.PostOwned(rig.Narration(L"C:\\tmp\\owned.mp3", true));
    rig.presenter.Shutdown();
    EXPECT_EQ(rig.host.deleted, (std::vector<std::wstring>{L"C:\\tmp\\owned.mp3", L"C:\\tmp\\get.mp3"}));
    EXPECT_EQ(rig.presenter.Context(), nullptr);
    EXPECT_EQ(rig.host.timers_stopped, 1);
}

TEST_F(PresenterTest, QueuedUpdatesAreAppliedOnlyWhenCurrent) {
    // Deleted and messages are compared exactly, so an empty list asserts that nothing was deleted
    // or shown. An empty check is skipped.
    struct Case {
        const char* name;
        std::function<void(Rig&)> post;
        std::vector<std::wstring> deleted;
        std::vector<std::wstring> messages;
        std::function<void(Rig&)> check;
    };
    const std::vector<Case> cases = {
        {"stale generation",
         [](Rig& rig) {
             // Cancel moves the slot to a new generation, so the waiting record no longer matches.
             // Dropping it must still delete its temporary file, as nobody else knows about it.
             rig.PostGet(rig.Narration(L"C:\\tmp\\n.mp3", true));
             rig.presenter.GetJob().Cancel();
         },
         {L"C:\\tmp\\n.mp3"}, {}, {}},
        {"other film", [](Rig& rig) { rig.PostGet(rig.Narration(L"C:\\tmp\\n.mp3", true), L"C:\\other.mkv"); },
         {L"C:\\tmp\\n.mp3"}, {}, {}},
        {"owned narration after an account change",
         [](Rig& rig) {
             // The key still holds the first account when the form changes. The comparison is made
             // at apply time, so a narration fetched for one account is not played under another.
             rig.PostOwned(rig.Narration(L"C:\\tmp\\n.mp3", true));
             rig.SetAccount(L"b@example.com", L"secret");
         },
         {L"C:\\tmp\\n.mp3"}, {}, {}},
        {"message and owned narration from the get slot are ignored",
         [](Rig& rig) {
             DadoriZIUpdate message;
             message.kind = DadoriZIUpdateKind::ShowMessage;
             message.flag = true;
             message.text = L"hello";
             rig.PostGet(message);
             DadoriZIUpdate found;
             found.kind = DadoriZIUpdateKind::OwnedNarrationFound;
             found.flag = true;
             found.text = L"id";
             rig.PostGet(found);
         },
         {}, {}, [](Rig& rig) { EXPECT_TRUE(rig.presenter.OwnedNarrationId().empty()); }},
        {"message from the owned slot",
         [](Rig& rig) {
             DadoriZIUpdate message;
             message.kind = DadoriZIUpdateKind::ShowMessage;
             message.flag = true;
             message.text = L"hello";
             rig.PostOwned(message);
             // The second record differs only in its flag; with it cleared nothing is shown, so
             // "hello" appears once.
             message.flag = false;
             rig.PostOwned(message);
         },
         {}, {L"hello"}, {}},
        {"audio track past the end",
         [](Rig& rig) {
             // Two tracks allow indexes 0 and 1, so 2 is out of range. The narration is refused
             // before any track is switched, which is why the first one stays selected.
             rig.context.audio_tracks = {Track("a/1", true), Track("a/2", false)};
             rig.PostGet(rig.Narration(L"C:\\tmp\\n.mp3", true, 2));
         },
         {L"C:\\tmp\\n.mp3"}, {L"Nie można przywrócić ścieżki audio zapisanej z Vorizuem."},
         [](Rig& rig) { EXPECT_TRUE(rig.context.audio_tracks[0].selected); }},
        {"narration that cannot start",
         [](Rig& rig) {
             // The fake player has to know "a/2" as well, so that the switch to index 1 succeeds
             // and the failure comes only when the narrator starts. The track stays switched
             // afterwards, while the error text, the deletion and the re-enabled button undo the
             // rest.
             fake_vlc::Track track;
             track.type = libvlc_track_audio;
             track.id = "a/2";
             fake_vlc::script().tracks = {track};
             rig.context.audio_tracks = {Track("a/1", true), Track("a/2", false)};
             ui::fmx::set_node_enabled(rig.scene.get(), "btnDadoriZIGet", false);
             rig.PostOwned(rig.Narration(L"C:\\tmp\\n.mp3", true, 1));
         },
         {L"C:\\tmp\\n.mp3"}, {L"Nieokreślony błąd..."},
         [](Rig& rig) {
             EXPECT_FALSE(rig.context.audio_tracks[0].selected);
             EXPECT_TRUE(rig.context.audio_tracks[1].selected);
             EXPECT_EQ(rig.Text("LDadoriZIStatus"), L"Nieokreślony błąd...");
             EXPECT_TRUE(rig.Enabled("btnDadoriZIGet"));
         }},
        {"setters reach the form",
         [](Rig& rig) {
             // Progress of 42 reaches two controls, the bar as a number and the label as "42%".
             // The same update object is reused below, which works because PostGet takes its own
             // copy each time.
             rig.presenter.GetJob().PostProgress(kFilm, rig.presenter.GetJob().Generation(), 42, {});
             DadoriZIUpdate update;
             update.kind = DadoriZIUpdateKind::SetText;
             update.control = "LDadoriZIStatus";
             update.text = L"Gotowe";
             rig.PostGet(update);
             update.kind = DadoriZIUpdateKind::SetEnabled;
             update.control = "btnDadoriZICheck";
             update.flag = false;
             rig.PostGet(update);
             update.kind = DadoriZIUpdateKind::SetChecked;
             update.control = "chkVorizuRebuild";
             update.flag = true;
             rig.PostGet(update);
             update.kind = DadoriZIUpdateKind::AccountConfirmed;
             rig.PostGet(update);
         },
         {}, {},
         [](Rig& rig) {
             double value = 0;
             ui::fmx::get_node_value(rig.scene.get(), "ProgressBarDadoriZI", &value);
             EXPECT_EQ(value, 42.0);
             EXPECT_EQ(rig.Text("LProgressAI"), L"42%");
             EXPECT_EQ(rig.Text("LDadoriZIStatus"), L"Gotowe");
             EXPECT_FALSE(rig.Enabled("btnDadoriZICheck"));
             bool checked = false;
             ui::fmx::get_node_checked(rig.scene.get(), "chkVorizuRebuild", &checked);
             EXPECT_TRUE(checked);
             EXPECT_TRUE(rig.presenter.AccountConfirmed());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(player_);
        rig.OpenFilm(kFilm, 60000);
        rig.SetAccount(L"a@example.com", L"secret");
        // The film is short, so this stores the film and account key without starting a real check
        // that could add records of its own.
        rig.presenter.UpdateForMovie(false);  // the owned-check key
        c.post(rig);
        rig.presenter.ApplyQueuedUpdates();
        rig.presenter.ApplyQueuedUpdates();
        rig.presenter.ApplyQueuedUpdates();  // later notifications find nothing
        EXPECT_EQ(rig.host.deleted, c.deleted);
        std::vector<std::wstring> messages;
        for (const auto& message : rig.host.messages) messages.push_back(message.text);
        EXPECT_EQ(messages, c.messages);
        if (c.check) c.check(rig);
        // One repaint per call, including the two that found empty queues.
        EXPECT_EQ(rig.host.invalidations, 3);
    }
}

// A message box runs its own message loop, so ApplyQueuedUpdates can be entered again while the
// outer call is halfway through its records. The outer call must have taken its records out of the
// slots beforehand, or the inner one would show "second" early and again.
TEST_F(PresenterTest, ABatchAppliedInsideAMessageBoxIsAppliedOnce) {
    Rig& rig = *rig_;
    rig.OpenFilm(kFilm, 60000);
    rig.presenter.UpdateForMovie(false);
    DadoriZIUpdate message;
    message.kind = DadoriZIUpdateKind::ShowMessage;
    message.flag = true;
    message.text = L"first";
    rig.PostOwned(message);
    message.text = L"second";
    rig.PostOwned(message);
    DadoriZIUpdate status;
    status.kind = DadoriZIUpdateKind::SetText;
    status.control = "LProgressAI";
    status.text = L"outer";
    rig.PostGet(status);
    bool nested = false;
    rig.host.on_message = [&](const test_support::voiceover::Message&) {
        // The inner call shows "third", which lands here again; without this guard each box would
        // post another message and never finish.
        if (nested) return;
        nested = true;
        DadoriZIUpdate inner = status;
        inner.text = L"inner";
        rig.PostGet(inner);
        message.text = L"third";
        rig.PostOwned(message);
        rig.presenter.ApplyQueuedUpdates();  // the box's message loop
    };
    rig.presenter.ApplyQueuedUpdates();
    rig.presenter.ApplyQueuedUpdates();
    std::vector<std::wstring> messages;
    for (const auto& shown : rig.host.messages) messages.push_back(shown.text);
    // The outer call shows "first", the inner one shows "third" and writes "inner", then the outer
    // one resumes with "second" and its own "outer" text. The second call above finds nothing left
    // to apply.
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"first", L"third", L"second"}));
    EXPECT_EQ(rig.Text("LProgressAI"), L"outer");  // the outer batch's record comes after the inner one
}

}  // namespace
}  // namespace player_core
