// The window's subtitle calls: the files beside an opened movie and the
// wait for the file the NapiProjekt program writes.
#include "player/app/windows_subtitle_host.h"

#include "player/app/window_messages.h"
#include "player/state/render_context.h"
#include "player/subtitles/opensubtitles_client.h"
#include "player/subtitles/opensubtitles_service.h"
#include "player/subtitles/subtitle_queues.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/temp_dir.h"
#include "test_support/test_window.h"
#include "test_support/zip_writer.h"

#include <gtest/gtest.h>

namespace {

using player_core::NapiProjektRequest;

// Ties a render_context to the fake libvlc player, a temporary folder with Movie.mkv and a clock
// that starts at 100,000 ms. The tests write subtitle files beside the movie, call the window's
// functions and check the context and the recorded libvlc calls.
class SubtitleShell : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        fake_vlc::PlayerTest::SetUp();
        context_.media_player = player_;
        movie_ = dir_.Write(L"Movie.mkv", "m");
        context_.current_path = movie_;
    }
    void TearDown() override {
        // Cleared before the base class tears down, as context_ is a member and lives on after
        // that.
        context_.media_player = nullptr;
        fake_vlc::PlayerTest::TearDown();
    }
    // Sets the three fields of a running NapiProjekt download by hand, so no program has to be
    // started. The deadline is a time of the fake clock; 0 stands for a wait that is not armed.
    void ArmDownload(uint64_t deadline) {
        auto& service = context_.subtitle_service_state;
        service.napiprojekt_request = NapiProjektRequest::Download;
        service.napiprojekt_media_path = movie_;
        service.napiprojekt_deadline = deadline;
    }
    // A request has ended only when its kind, path and deadline are all reset; a leftover in one
    // of them makes this false.
    bool RequestEnded() const {
        const auto& service = context_.subtitle_service_state;
        return service.napiprojekt_request == NapiProjektRequest::None && service.napiprojekt_media_path.empty() &&
               service.napiprojekt_deadline == 0;
    }
    // Counts the recorded calls that attach a subtitle file to the libvlc player.
    size_t SlaveCalls() { return fake_vlc::CallsStartingWith("libvlc_media_player_add_slave").size(); }

    test_support::TempDir dir_;
    test_support::FakeClock clock_{100'000};
    render_context context_;
    std::wstring movie_;
};

TEST_F(SubtitleShell, AnOpenedMovieGetsTheSubtitleNamedLikeIt) {
    dir_.Write(L"Movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    dir_.Write(L"Other.ass", "[Script Info]\n");
    // Leftovers of an earlier movie: the search flag, the chosen track and the switched-off
    // subtitles must all be reset by the call below.
    context_.subtitle_service_state.opensubtitles_search_started = true;
    context_.subtitle_track_name = "spu/1";
    context_.subtitles_off = 1;
    PrepareSubtitlesForOpenedMedia(&context_);
    EXPECT_FALSE(context_.subtitle_service_state.opensubtitles_search_started);
    ASSERT_EQ(context_.local_subtitles.size(), 2u);
    // Other.ass stands first in the list, yet Movie.srt is loaded, so the choice follows the
    // movie's name and not the position.
    EXPECT_EQ(context_.local_subtitles[0].label, L"Other.ass");
    EXPECT_EQ(context_.subtitle_file, dir_.File(L"Movie.srt"));
    EXPECT_EQ(context_.subtitle_file_pending, 1);
    EXPECT_TRUE(context_.subtitle_track_name.empty());
    EXPECT_EQ(context_.subtitles_off, 0);
    ASSERT_EQ(fake_vlc::script().slaves.size(), 1u);
    EXPECT_NE(fake_vlc::script().slaves[0].uri.find("Movie.srt"), std::string::npos);

    // A URL gets no scan.
    fake_vlc::ClearCalls();
    // The context still holds the list and file of the local movie, so the empty results show that
    // opening a URL drops them.
    context_.current_path = L"http://127.0.0.1/Movie.mkv";
    PrepareSubtitlesForOpenedMedia(&context_);
    EXPECT_TRUE(context_.local_subtitles.empty());
    EXPECT_TRUE(context_.subtitle_file.empty());
    EXPECT_EQ(SlaveCalls(), 0u);
}

TEST_F(SubtitleShell, TheProgramsTextFileIsLoadedWhenItAppears) {
    ArmDownload(clock_.Now() + 5000);
    // With no file there yet the poll must leave the request running.
    PollPendingSubtitleFile(&context_);
    EXPECT_FALSE(RequestEnded());
    clock_.Advance(3000);
    // Both files exist at the next poll, 2000 ms before the deadline, and the .txt is the one that
    // must be loaded.
    dir_.Write(L"Movie.srt", "1\n");
    dir_.Write(L"Movie.txt", "{1}{2}a\n");
    PollPendingSubtitleFile(&context_);
    EXPECT_TRUE(RequestEnded());
    EXPECT_EQ(context_.subtitle_file, dir_.File(L"Movie.txt"));
    EXPECT_EQ(SlaveCalls(), 1u);
}

TEST_F(SubtitleShell, NoFileByTheDeadlineIsAnError) {
    ArmDownload(clock_.Now() + 5000);
    // One millisecond before the deadline the wait goes on; at exactly 5000 ms it ends, so the
    // deadline itself already counts as too late.
    clock_.Advance(4999);
    PollPendingSubtitleFile(&context_);
    EXPECT_FALSE(RequestEnded());
    clock_.Advance(1);
    PollPendingSubtitleFile(&context_);
    EXPECT_TRUE(RequestEnded());
    EXPECT_EQ(context_.osd_text, L"Nie udało się wczytać napisów");
}

TEST_F(SubtitleShell, AFileForAnotherMediaOrAnUnarmedWaitLoadsNothing) {
    // With deadline 0 the poll neither loads the Movie.srt that is there nor ends the request.
    ArmDownload(0);
    dir_.Write(L"Movie.srt", "1\n");
    PollPendingSubtitleFile(&context_);
    EXPECT_EQ(context_.subtitle_service_state.napiprojekt_request, NapiProjektRequest::Download);

    ArmDownload(clock_.Now() + 5000);
    // The request still names Movie.mkv while Next.mkv is open, so the poll ends it at once, with
    // 5000 ms left and Movie.srt in the folder.
    context_.current_path = dir_.Write(L"Next.mkv", "n");
    PollPendingSubtitleFile(&context_);
    EXPECT_TRUE(RequestEnded());
    EXPECT_TRUE(context_.subtitle_file.empty());
    EXPECT_EQ(SlaveCalls(), 0u);
}

// The automatic search of a long film through the window's calls, the
// real client and the loopback OpenSubtitles fake.
class AutomaticSearch : public SubtitleShell {
protected:
    void SetUp() override {
        SubtitleShell::SetUp();
        // The OpenSubtitles job posts its wake-ups to this window, from where RunUntil takes them.
        window_ = test_support::CreateTestWindow(L"AutomaticSubtitleSearch", 10, 10);
        ASSERT_NE(window_, nullptr);
        context_.main_hwnd = window_;
        // The OpenSubtitles hash is built from the first and last 64 KiB of a file, so 300,000
        // bytes leave room for both blocks.
        context_.current_path = dir_.Write(L"Long film.mkv", std::string(300'000, 'f'));
        context_.tracks_known = 1;
        context_.settings.CSubLang = L"en";
        context_.settings.SelLang = L"English";
        // The 3000 ms before the automatic search are counted from this tick.
        context_.media_open_tick = clock_.Now();
        fake_vlc::script().length_us = 1'260'000'000;  // 21 minutes
        test_support::FakeOpenSubtitlesResult result;
        result.zip_link = fake_.BaseUrl() + "/sub.zip";
        fake_.SetResults({result});
        fake_.server().Route("GET", "/sub.zip",
                             {test_support::HttpScriptedResponse::Body(200, test_support::BuildZip(std::vector<std::pair<std::string, std::string>>{{"movie.srt", kCue}}))});
    }
    void TearDown() override {
        // The job is cancelled while the window it wakes still exists.
        player::core::subtitle_services::CancelOpenSubtitles();
        DestroyWindow(window_);
        SubtitleShell::TearDown();
    }
    // Hands each wake-up of the OpenSubtitles job to the window's handler
    // until the predicate holds.
    template <typename Predicate>
    bool RunUntil(Predicate predicate) {
        // At most 1000 rounds with a real pause of 10 ms, so a lost wake-up fails the test after
        // some ten seconds instead of hanging it. The fake clock does not move here.
        for (int i = 0; i < 1000 && !predicate(); ++i) {
            MSG message;
            while (PeekMessageW(&message, window_, WM_PLAYER_OPENSUBTITLES_UPDATE, WM_PLAYER_OPENSUBTITLES_UPDATE,
                                PM_REMOVE))
                ApplySubtitleServiceUpdates(&context_, message.message);
            Sleep(10);
        }
        return predicate();
    }

    static constexpr const char* kCue = "1\r\n00:00:01,000 --> 00:00:02,000\r\nFound\r\n";
    test_support::FakeOpenSubtitles fake_;
    // Declared after fake_, whose address it needs; it is also destroyed first, while the fake
    // server still exists.
    test_support::ScopedBaseUrl address_{player::core::subtitle_services::OpenSubtitlesXmlRpcAddress(),
                                         fake_.BaseUrl()};
    HWND window_ = nullptr;
};

TEST_F(AutomaticSearch, TheOfferIsShownAndItsClickLoadsTheSubtitle) {
    // At 2999 ms after opening nothing may start; the one further millisecond reaches the 3000 ms.
    clock_.Advance(2999);
    RunAutomaticSubtitleServices(&context_);
    EXPECT_FALSE(context_.subtitle_service_state.opensubtitles_search_started);
    clock_.Advance(1);
    RunAutomaticSubtitleServices(&context_);
    ASSERT_TRUE(context_.subtitle_service_state.opensubtitles_search_started);
    // A reference, so the checks below see each change the message handler makes.
    const auto& service = context_.subtitle_service_state;
    ASSERT_TRUE(RunUntil([&] { return service.offer_kind == player_core::SubtitleOfferKind::OpenSubtitlesResult; }));
    EXPECT_NE(service.subtitles_notice_until, 0u);
    EXPECT_EQ(service.opensubtitles_results.size(), 1u);

    AcceptFoundSubtitles(&context_);
    ASSERT_TRUE(RunUntil([&] { return !context_.subtitle_file.empty(); }));
    // The file takes its name from the film and not from the archive, where the entry is called
    // movie.srt.
    EXPECT_EQ(context_.subtitle_file, dir_.File(L"Long film.srt"));
    EXPECT_EQ(test_support::ReadAll(dir_.File(L"Long film.srt")), kCue);
    EXPECT_EQ(service.offer_kind, player_core::SubtitleOfferKind::None);
    const std::string link = fake_.BaseUrl() + "/sub.zip";
    // The link is plain ASCII, so widening it character by character gives the right text.
    EXPECT_EQ(service.downloaded_subtitle_sources.at(context_.subtitle_file), std::wstring(link.begin(), link.end()));
    EXPECT_EQ(SlaveCalls(), 1u);
}

TEST_F(AutomaticSearch, DownloadFirstLoadsTheBestResultAtOnce) {
    // With this setting the file must arrive without AcceptFoundSubtitles being called and without
    // an offer left over.
    context_.settings.CSubOS2 = true;
    clock_.Advance(3000);
    RunAutomaticSubtitleServices(&context_);
    ASSERT_TRUE(RunUntil([&] { return !context_.subtitle_file.empty(); }));
    EXPECT_EQ(context_.subtitle_file, dir_.File(L"Long film.srt"));
    EXPECT_EQ(context_.subtitle_service_state.offer_kind, player_core::SubtitleOfferKind::None);
    const auto requests = fake_.XmlRpcRequests();
    ASSERT_FALSE(requests.empty());
    // The film's hash is looked for in the second XML-RPC request, so a change in the order of
    // requests breaks this check.
    EXPECT_NE(requests[1].body.find(player::core::subtitle_services::OpenSubtitlesHashText(context_.current_path)),
              std::string::npos);
}

}  // namespace
