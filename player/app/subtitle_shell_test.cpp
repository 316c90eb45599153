// The window's subtitle calls: the files beside an opened movie and the
// wait for the file the NapiProjekt program writes.
#include "player/app/windows_subtitle_host.h"

#include "player/state/render_context.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using player_core::NapiProjektRequest;

class SubtitleShell : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        fake_vlc::PlayerTest::SetUp();
        context_.media_player = player_;
        movie_ = dir_.Write(L"Movie.mkv", "m");
        context_.current_path = movie_;
    }
    void TearDown() override {
        context_.media_player = nullptr;
        fake_vlc::PlayerTest::TearDown();
    }
    void ArmDownload(uint64_t deadline) {
        auto& service = context_.subtitle_service_state;
        service.napiprojekt_request = NapiProjektRequest::Download;
        service.napiprojekt_media_path = movie_;
        service.napiprojekt_deadline = deadline;
    }
    bool RequestEnded() const {
        const auto& service = context_.subtitle_service_state;
        return service.napiprojekt_request == NapiProjektRequest::None && service.napiprojekt_media_path.empty() &&
               service.napiprojekt_deadline == 0;
    }
    size_t SlaveCalls() { return fake_vlc::CallsStartingWith("libvlc_media_player_add_slave").size(); }

    test_support::TempDir dir_;
    test_support::FakeClock clock_{100'000};
    render_context context_;
    std::wstring movie_;
};

TEST_F(SubtitleShell, AnOpenedMovieGetsTheSubtitleNamedLikeIt) {
    dir_.Write(L"Movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    dir_.Write(L"Other.ass", "[Script Info]\n");
    context_.subtitle_service_state.opensubtitles_search_started = true;
    context_.subtitle_track_name = "spu/1";
    context_.subtitles_off = 1;
    PrepareSubtitlesForOpenedMedia(&context_);
    EXPECT_FALSE(context_.subtitle_service_state.opensubtitles_search_started);
    ASSERT_EQ(context_.local_subtitles.size(), 2u);
    EXPECT_EQ(context_.local_subtitles[0].label, L"Other.ass");
    EXPECT_EQ(context_.subtitle_file, dir_.File(L"Movie.srt"));
    EXPECT_EQ(context_.subtitle_file_pending, 1);
    EXPECT_TRUE(context_.subtitle_track_name.empty());
    EXPECT_EQ(context_.subtitles_off, 0);
    ASSERT_EQ(fake_vlc::script().slaves.size(), 1u);
    EXPECT_NE(fake_vlc::script().slaves[0].uri.find("Movie.srt"), std::string::npos);

    // A URL gets no scan.
    fake_vlc::ClearCalls();
    context_.current_path = L"http://127.0.0.1/Movie.mkv";
    PrepareSubtitlesForOpenedMedia(&context_);
    EXPECT_TRUE(context_.local_subtitles.empty());
    EXPECT_TRUE(context_.subtitle_file.empty());
    EXPECT_EQ(SlaveCalls(), 0u);
}

TEST_F(SubtitleShell, TheProgramsTextFileIsLoadedWhenItAppears) {
    ArmDownload(clock_.Now() + 5000);
    PollPendingSubtitleFile(&context_);
    EXPECT_FALSE(RequestEnded());
    clock_.Advance(3000);
    dir_.Write(L"Movie.srt", "1\n");
    dir_.Write(L"Movie.txt", "{1}{2}a\n");
    PollPendingSubtitleFile(&context_);
    EXPECT_TRUE(RequestEnded());
    EXPECT_EQ(context_.subtitle_file, dir_.File(L"Movie.txt"));
    EXPECT_EQ(SlaveCalls(), 1u);
}

TEST_F(SubtitleShell, NoFileByTheDeadlineIsAnError) {
    ArmDownload(clock_.Now() + 5000);
    clock_.Advance(4999);
    PollPendingSubtitleFile(&context_);
    EXPECT_FALSE(RequestEnded());
    clock_.Advance(1);
    PollPendingSubtitleFile(&context_);
    EXPECT_TRUE(RequestEnded());
    EXPECT_EQ(context_.osd_text, L"Nie udało się wczytać napisów");
}

TEST_F(SubtitleShell, AFileForAnotherMediaOrAnUnarmedWaitLoadsNothing) {
    ArmDownload(0);
    dir_.Write(L"Movie.srt", "1\n");
    PollPendingSubtitleFile(&context_);
    EXPECT_EQ(context_.subtitle_service_state.napiprojekt_request, NapiProjektRequest::Download);

    ArmDownload(clock_.Now() + 5000);
    context_.current_path = dir_.Write(L"Next.mkv", "n");
    PollPendingSubtitleFile(&context_);
    EXPECT_TRUE(RequestEnded());
    EXPECT_TRUE(context_.subtitle_file.empty());
    EXPECT_EQ(SlaveCalls(), 0u);
}

}  // namespace
