/*
 * Runs the narration job from end to end against scripted service answers and a scripted media
 * library, then checks the forms sent, the updates posted, the waits and the files left behind.
 * The fixture gives each test a subtitle file; a test scripts its answers, calls Run and reads the
 * result through Collect. Scripts and hooks have to be in place before Run, since the job is
 * finished when it returns. Path building and folder numbering are tested at the end without the
 * fixture.
 */
#include "player/voiceover/narration_job.h"

#include "player/voiceover/voiceover_job_fixture.h"
#include "player/voiceover/voiceover_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace player_core {
namespace {

using test_support::HttpScriptedResponse;
using test_support::VoiceoverForm;

// Two spoken cues without lyrics, so a run with this text asks for the confirmation alone. The
// upload is compared with these exact bytes.
constexpr char kSrt[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\nDzień dobry\r\n\r\n"
                        "2\r\n00:00:03,000 --> 00:00:04,000\r\nDo widzenia\r\n";

class NarrationJobTest : public VoiceoverJobTest {
protected:
    // The base set-up runs first because the directory and the request used here come from it.
    void SetUp() override {
        VoiceoverJobTest::SetUp();
        subtitles_ = dir_.Write(L"film.srt", kSrt);
        // Subtitles are the default for these tests; a test of reuse or of missing subtitles has
        // to clear this field.
        request_.external_subtitle_file = subtitles_;
    }

    // The job takes the request by value, so what it changes does not carry over into a second
    // Run.
    void Run() { RunDadoriZIGetJob(request_, platform_); }

    // What the run left: the status line and whether the get button came back.
    struct Outcome {
        std::vector<std::wstring> statuses;
        bool get_enabled = false;
        bool my_voice_enabled = false;
        std::vector<DadoriZIUpdate> plays;
        std::vector<int> progress;
    };
    // Tests with several runs compare whole status lists, so they rely on each call seeing just
    // the updates of its own run.
    Outcome Collect() {
        Outcome outcome;
        const std::vector<DadoriZIUpdate> updates = Updates();
        outcome.statuses = Statuses(updates);
        for (const DadoriZIUpdate& u : updates) {
            // Later updates overwrite earlier ones, so the flag shows the state in which the run
            // left the button.
            if (u.kind == DadoriZIUpdateKind::SetEnabled && u.control == "btnDadoriZIGet") outcome.get_enabled = u.flag;
            if (u.kind == DadoriZIUpdateKind::SetEnabled && u.control == "btnDadoriZIMyVoice")
                outcome.my_voice_enabled = u.flag;
            if (u.kind == DadoriZIUpdateKind::PlayNarration) outcome.plays.push_back(u);
            if (u.kind == DadoriZIUpdateKind::SetValue && u.control == "ProgressBarDadoriZI")
                outcome.progress.push_back(static_cast<int>(u.value));
        }
        return outcome;
    }

    // Reduces each form to one word so that a whole exchange can be compared as a list. A "?"
    // marks a form without the "w" field.
    std::vector<std::string> FormKinds() const {
        std::vector<std::string> kinds;
        for (const VoiceoverForm& form : service_.Forms())
            kinds.push_back(form.script == "CheckAI_Send.php" ? "send" : form.Field("w").value_or("?"));
        return kinds;
    }

    // The prepared copy is what must vanish; the user's own subtitle file has to survive the
    // cleanup.
    void ExpectPreparedFileGone() { EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ZELtemp.srt")); }

    std::wstring subtitles_;
};

// Follows the longest path: no narration yet, an upload, three progress answers, then the finished
// bytes.
TEST_F(NarrationJobTest, AJobIsUploadedFollowedAndPlayedWithTheRebuildAnnouncedUntilAccepted) {
    // The job replaces a narration beside the film only if one exists beforehand, so the old file
    // is needed to reach that step.
    const std::wstring beside = dir_.Write(L"film_DEVUrorovAIVoice.mp3", "old narration");
    request_.request_again = true;
    request_.play_beside_film = true;
    request_.narrator_volume = 120.0;
    request_.owned_audio_track = 1;
    // The first level is the one that reaches the update; the different second value would expose
    // a mix-up.
    fake_vlc::script().extension.levels[0] = -20.0f;
    fake_vlc::script().extension.levels[1] = -21.0f;
    fake_vlc::script().extension.channels = 2;
    service_.Script("CheckAI.php", "user", std::vector<std::string>{"OK|1|2|1"});
    service_.Script("CheckAI.php", "TrackAI",
                    std::vector<std::string>{"OK-0", "OK-1|3", "OK-1|12", "OK-1|99", "OK-2|ID3 new narration"});
    service_.Script("CheckAI_Send.php", "", std::vector<std::string>{"OK"});
    Run();

    // In order: the account check, a poll answered OK-0, the upload, three progress polls, the
    // poll that delivers, and the account refresh.
    EXPECT_EQ(FormKinds(), (std::vector<std::string>{"user", "TrackAI", "send", "TrackAI", "TrackAI", "TrackAI",
                                                     "TrackAI", "user"}));
    const std::vector<VoiceoverForm> forms = service_.Forms();
    const std::string hash = ComputeFileHash(subtitles_);
    // Equal hashes show that the prepared copy has the same bytes as the source when there are no
    // lyrics to leave out.
    EXPECT_EQ(forms[0].Field("hs"), hash);
    for (size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(i);
        // Forms 0 to 2 are the account check, the first poll and the upload. From form 3 on the
        // upload has been accepted and the field must be gone.
        EXPECT_EQ(forms[i].Field("rebuild").has_value(), i <= 2) << forms[i].Names();
    }
    EXPECT_EQ(forms[2].Field("sf"), kSrt);
    // The closing refresh asks about the account in general, so it carries no subtitle hash.
    EXPECT_EQ(forms.back().Field("hs"), "");
    // One wait of 500 after the accepted upload and 750 after each of the three progress answers;
    // the finished narration causes none.
    EXPECT_EQ(platform_.sleeps, (std::vector<int>{500, 750, 750, 750}));
    ASSERT_EQ(platform_.questions.size(), 1u);  // the confirmation only: no lyrics

    const Outcome outcome = Collect();
    // Progress 3, 12 and 99 each fall into a different message range, and the last line comes from
    // the download.
    EXPECT_EQ(outcome.statuses,
              (std::vector<std::wstring>{L"info:AI: Analizowanie napisów, liczb, nazw własnych...",
                                         L"info:Uruchamiam serwer AI",
                                         L"info:Optymalizacja dźwięku - proszę czekać...",
                                         L"info:Plik Dadoriz AI pobrany"}));
    // The first three values are the service's own; the job adds 100 after the download.
    EXPECT_EQ(outcome.progress, (std::vector<int>{3, 12, 99, 100}));
    EXPECT_TRUE(outcome.get_enabled);
    ASSERT_EQ(outcome.plays.size(), 1u);
    const DadoriZIUpdate& play = outcome.plays[0];
    EXPECT_TRUE(play.flag);  // temporary
    EXPECT_EQ(play.value, 120.0);
    EXPECT_EQ(play.audio_track, 1);
    EXPECT_TRUE(play.follow_loudness);
    // Two channels take about 3.01 off the measured -20, giving about -23.01.
    EXPECT_NEAR(play.level, -20.0 - 10.0 * std::log10(2.0), 1e-4);
    // Playback gets the temporary copy, not the file beside the film, although both hold the same
    // bytes.
    EXPECT_NE(play.text.find(L".partial-"), std::wstring::npos);
    EXPECT_EQ(test_support::ReadAll(play.text), "ID3 new narration");
    EXPECT_EQ(test_support::ReadAll(beside), "ID3 new narration");  // replaced under the rebuild flag
    ExpectPreparedFileGone();
    EXPECT_EQ(test_support::ReadAll(subtitles_), kSrt);
}

TEST_F(NarrationJobTest, ANarrationBesideTheFilmIsReusedWithoutAsking) {
    dir_.Write(L"film_DEVUrorovAIVoice.mp3", "ID3 kept");
    // With subtitles chosen the job would ask the service, so they have to be cleared for the
    // local file to count.
    request_.external_subtitle_file.clear();
    Run();
    // Neither an account check before nor a refresh after the run is sent.
    EXPECT_TRUE(service_.Forms().empty());
    EXPECT_TRUE(platform_.questions.empty());
    const Outcome outcome = Collect();
    EXPECT_EQ(outcome.statuses, std::vector<std::wstring>{L"info:Plik Dadoriz AI pobrany"});
    ASSERT_EQ(outcome.plays.size(), 1u);
    EXPECT_EQ(test_support::ReadAll(outcome.plays[0].text), "ID3 kept");
    // The request did not ask for playback beside the film, so no loudness is measured.
    EXPECT_FALSE(outcome.plays[0].follow_loudness);
}

// Each case stops before the first poll, which is why the account check is the only form expected.
TEST_F(NarrationJobTest, RefusalsEndTheRunWithTheButtonBack) {
    struct Case {
        const char* name;
        bool subtitles;
        const char* account;
        // Answers in the order of the questions. The same single No meets the confirmation in one
        // case and the lyrics question in another.
        std::vector<bool> answers;
        std::string srt;
        std::vector<std::string> forms;
        std::vector<std::wstring> statuses;
    };
    std::string lyrics;
    // Each cue lasts half a second: i = 3 gives 00:00:03,000 to 00:00:03,500. The single digit
    // fits the time format only while i stays below 10. With nothing but lyrics in the cues, the
    // text left after a No is empty.
    for (int i = 1; i <= 6; ++i)
        lyrics += std::to_string(i) + "\r\n00:00:0" + std::to_string(i) + ",000 --> 00:00:0" + std::to_string(i) +
                  ",500\r\n\xE2\x99\xAA la la \xE2\x99\xAA\r\n\r\n";
    const Case cases[] = {
        {"no subtitles and nothing owned", false, "OK|1|2|0", {}, kSrt, {"user"},
         {L"info:Najpierw wybierz napisy do filmu."}},
        {"No to the confirmation", true, "OK|1|2|0", {false}, kSrt, {"user"}, {}},
        {"only lyrics and No to reading them", true, "OK|1|2|0", {false}, lyrics, {"user"},
         {L"info:Po pominięciu słów piosenek nie zostały żadne kwestie do przeczytania."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Script("CheckAI.php", "user", std::vector<std::string>{c.account});
        // No case should get this far; a job that polls by mistake shows up as an extra form.
        service_.Script("CheckAI.php", "TrackAI", std::vector<std::string>{"OK-0"});
        request_.external_subtitle_file = c.subtitles ? dir_.Write(L"film.srt", c.srt) : L"";
        platform_.answers.assign(c.answers.begin(), c.answers.end());
        // The service keeps the forms of earlier cases, so the count before the run marks where
        // this case begins.
        const size_t before = service_.Forms().size();
        Run();
        std::vector<std::string> kinds = FormKinds();
        kinds.erase(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(kinds, c.forms);
        const Outcome outcome = Collect();
        EXPECT_EQ(outcome.statuses, c.statuses);
        // Holds for the plain No as well, which brings the button back without any status line.
        EXPECT_TRUE(outcome.get_enabled);
        EXPECT_TRUE(outcome.plays.empty());
        ExpectPreparedFileGone();
    }
}

// The first group of cases fails on the poll, the next on the upload, and the last through an
// exception.
TEST_F(NarrationJobTest, TerminalAnswersShowTheirMessages) {
    struct Case {
        const char* name;
        std::vector<HttpScriptedResponse> job;
        std::vector<HttpScriptedResponse> upload;
        std::wstring status;
        // True only for the case that ends in an exception, because the other endings enable the
        // get button alone.
        bool my_voice;
    };
    auto body = [](const char* text) { return HttpScriptedResponse::Body(200, text); };
    const Case cases[] = {
        {"another status", {HttpScriptedResponse::Body(503, "OK-2")}, {}, L"red:Problem z połączeniem, spróbuj za chwilę...",
         false},
        {"unknown account", {body("nil")}, {}, L"red:Problem z logowaniem, sprawdź adres e-mail i kod.", false},
        {"old player", {body("ver")}, {}, L"red:Używasz nieaktualnej wersji DEVUrorova, pobierz najnowszą", false},
        {"upload refused", {body("OK-0")}, {body("nil")}, L"red:Problem z logowaniem, sprawdź adres e-mail i kod.",
         false},
        {"upload of an old player", {body("OK-0")}, {body("ver")},
         L"red:Używasz nieaktualnej wersji DEVUrorova, pobierz najnowszą", false},
        {"upload answered oddly", {body("OK-0")}, {body("OK!")}, L"red:Problem z połączeniem, spróbuj za chwilę...",
         false},
        {"a body cut short", {[] {
             // Promises 10000 bytes, sends the 8 of "OK-2|ID3" and then resets the connection. The
             // start looks like a finished narration, so the job must notice the missing rest
             // instead of playing a fragment.
             HttpScriptedResponse cut;
             cut.body = {{"OK-2|ID3", 0}, {"", 300}};
             cut.content_length = 10000;
             cut.end = test_support::HttpResponseEnd::Reset;
             return cut;
         }()},
         {}, L"red:Błąd: HTTP response was incomplete", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Script("CheckAI.php", "user", std::vector<std::string>{"OK|1|2|0"});
        service_.Script("CheckAI.php", "TrackAI", c.job);
        service_.Script("CheckAI_Send.php", "", c.upload);
        Run();
        const Outcome outcome = Collect();
        // Calling back() on an empty list is undefined, so the test has to stop here if nothing
        // was posted.
        ASSERT_FALSE(outcome.statuses.empty());
        EXPECT_EQ(outcome.statuses.back(), c.status);
        EXPECT_TRUE(outcome.get_enabled);
        EXPECT_EQ(outcome.my_voice_enabled, c.my_voice);
        EXPECT_TRUE(outcome.plays.empty());
    }
}

// Two runs on one fixture: the first meets an answer it does not know, the second is cancelled
// during a wait.
TEST_F(NarrationJobTest, AnUnknownAnswerAsksAgainAndACancelInAWaitEndsSilently) {
    service_.Script("CheckAI.php", "user", std::vector<std::string>{"OK|1|2|0"});
    service_.Script("CheckAI.php", "TrackAI", std::vector<std::string>{"working", "OK-2|ID3"});
    Run();
    // An unknown answer counts as not ready: one wait of 500, then a second poll that delivers.
    EXPECT_EQ(platform_.sleeps, std::vector<int>{500});
    EXPECT_EQ(FormKinds(), (std::vector<std::string>{"user", "TrackAI", "TrackAI", "user"}));
    ASSERT_EQ(Collect().plays.size(), 1u);

    service_.Script("CheckAI.php", "TrackAI", std::vector<std::string>{"OK-1|40"});
    // The cancel arrives while the job waits after its progress answer, so the check at the top of
    // the next round has to catch it.
    platform_.on_sleep = [this]() { job_.Cancel(); };
    const size_t before = service_.Forms().size();
    Run();
    EXPECT_EQ(service_.Forms().size(), before + 2);  // the account and one job form
    const Outcome outcome = Collect();
    EXPECT_EQ(outcome.statuses, std::vector<std::wstring>{L"info:AI pracuje - proszę czekać..."});
    // A cancelled run posts no button update, so the flag keeps its initial false.
    EXPECT_FALSE(outcome.get_enabled);
    ExpectPreparedFileGone();
}

TEST_F(NarrationJobTest, AnOutputFolderIsNumberedWhenTakenAndRemovedWhenLeftEmpty) {
    const std::filesystem::path parent = dir_.path() / "out";
    // Takes the plain name in advance, so the job has to go on to "film (2)".
    std::filesystem::create_directories(parent / "film");
    request_.insert_audio_track = true;
    request_.output_folder = parent.wstring();
    service_.Script("CheckAI.php", "user", std::vector<std::string>{"OK|1|2|0"});
    bool numbered = false;
    // The folder exists only for a while: it is made before the confirmation and removed after the
    // No, so it has to be looked for while the question is open.
    platform_.on_ask = [&]() { numbered = std::filesystem::is_directory(parent / "film (2)"); };
    platform_.answers = {false};
    Run();
    EXPECT_TRUE(numbered);
    EXPECT_FALSE(std::filesystem::exists(parent / "film (2)"));
    // This folder is empty too, but the run did not make it and must leave it alone.
    EXPECT_TRUE(std::filesystem::exists(parent / "film"));
    EXPECT_TRUE(Collect().get_enabled);
}

TEST_F(NarrationJobTest, WithInsertAudioTrackTheDownloadFeedsTheRebuildAndTheRebuiltFilmOpens) {
    fake_vlc::Extension& e = fake_vlc::script().extension;
    e.output_bytes = "rebuilt";
    e.duration_us = 50000000;
    e.channels = 2;
    e.levels[0] = -18.0f;
    e.levels[1] = -3.0f;
    e.profile_by_range = true;
    // Spreads 2344 points over the 50 seconds of the film, from 0 to just before its end.
    for (int64_t t = 0; t < e.duration_us; t += 21333) e.profile.push_back({t, -20.0f, -8.0f});
    // No output folder is set, so the narration and the new film are expected beside the original.
    request_.insert_audio_track = true;
    request_.movie_time_ms = 4321;
    service_.Script("CheckAI.php", "user", std::vector<std::string>{"OK|1|2|0"});
    // The first poll already delivers, so no upload appears among the forms.
    service_.Script("CheckAI.php", "TrackAI", std::vector<std::string>{"OK-2|ID3 narration"});
    Run();

    EXPECT_EQ(FormKinds(), (std::vector<std::string>{"user", "TrackAI", "user"}));
    EXPECT_EQ(test_support::ReadAll(dir_.File(L"film_DEVUrorovAIVoice.mp3")), "ID3 narration");
    EXPECT_EQ(test_support::ReadAll(dir_.File(L"film_TTS.mkv")), "rebuilt");
    const std::vector<DadoriZIUpdate> updates = Updates();
    auto opened = std::find_if(updates.begin(), updates.end(), [](const DadoriZIUpdate& u) {
        return u.kind == DadoriZIUpdateKind::OpenNarratedMovie;
    });
    // Must stop the test when nothing was found, since the lines below dereference the iterator.
    ASSERT_NE(opened, updates.end());
    EXPECT_EQ(opened->text, dir_.File(L"film_TTS.mkv"));
    // The new film opens at the position the old one had in the request.
    EXPECT_EQ(opened->position, 4321);
    // Searching from the opening update onwards also checks the order: the box is cleared after
    // the film has been opened.
    EXPECT_TRUE(std::any_of(opened, updates.end(), [](const DadoriZIUpdate& u) {
        return u.kind == DadoriZIUpdateKind::SetChecked && u.control == "chkVorizuRebuild" && !u.flag;
    }));
    // The narration is inside the film here, so playing it separately would sound it twice.
    EXPECT_TRUE(std::none_of(updates.begin(), updates.end(),
                             [](const DadoriZIUpdate& u) { return u.kind == DadoriZIUpdateKind::PlayNarration; }));
    ExpectPreparedFileGone();
}

TEST(NarrationPathsTest, PathsFromTheFilm) {
    struct Case {
        const wchar_t* movie;
        const wchar_t* narration;
        const wchar_t* rebuilt;
        const wchar_t* base;
    };
    // The cases cover a dot in the folder name, a name with two dots of which the last one counts,
    // and a name that is nothing but an extension.
    const Case cases[] = {
        {L"C:\\Filmy\\film.mkv", L"C:\\Filmy\\film_DEVUrorovAIVoice.mp3", L"C:\\Filmy\\film_TTS.mkv", L"film"},
        {L"C:/a.b/film", L"C:/a.b/film_DEVUrorovAIVoice.mp3", L"C:/a.b/film_TTS", L"film"},
        {L"film.x.mp4", L"film.x_DEVUrorovAIVoice.mp3", L"film.x_TTS.mp4", L"film.x"},
        {L"D:\\.mkv", L"D:\\_DEVUrorovAIVoice.mp3", L"D:\\_TTS.mkv", L""},
    };
    for (const Case& c : cases) {
        const NarrationPaths paths = DeriveNarrationPaths(c.movie);
        EXPECT_EQ(paths.narration, c.narration);
        EXPECT_EQ(paths.rebuilt, c.rebuilt);
        EXPECT_EQ(paths.base_name, c.base);
    }
    test_support::TempDir dir;
    // An empty name falls back to the default, and the repeated calls in one fresh directory show
    // the numbering starting at 2.
    EXPECT_EQ(std::filesystem::path(CreateOutputFolder(dir.path().wstring(), L"")).filename(), "DEVUrorov");
    EXPECT_EQ(std::filesystem::path(CreateOutputFolder(dir.path().wstring(), L"")).filename(), "DEVUrorov (2)");
    EXPECT_EQ(std::filesystem::path(CreateOutputFolder(dir.path().wstring(), L"")).filename(), "DEVUrorov (3)");
}

}  // namespace
}  // namespace player_core
