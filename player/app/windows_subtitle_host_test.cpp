// The subtitle host: the media length without a player, the choice of a
// local entry by path, and the take operations on the service queues.
#include "player/app/windows_subtitle_host.h"

#include "player/state/render_context.h"
#include "player/subtitles/subtitle_queues.h"

#include <gtest/gtest.h>

namespace {

// A fresh context has no media player, so the host falls back to playback_length_ms. The 5'400'000
// ms (90 minutes) must come back unchanged.
TEST(SubtitleHost, MediaLengthWithoutAPlayerIsTheLastKnown) {
    render_context context;
    context.playback_length_ms = 5'400'000;
    EXPECT_EQ(WindowsSubtitleHost(&context).MediaLengthMs(), 5'400'000);
    EXPECT_EQ(WindowsSubtitleHost(nullptr).MediaLengthMs(), 0);
}

TEST(SubtitleHost, LocalEntryIsFoundIgnoringCase) {
    const std::vector<player_core::LocalSubtitleCandidate> entries = {
        {L"C:\\Films\\Movie.pl.srt", L"Movie.pl.srt"},
        {L"C:\\Films\\Movie.en.srt", L"Movie.en.srt"},
    };
    const player_core::LocalSubtitleCandidate* entry = FindLocalSubtitleEntry(entries, L"c:\\films\\MOVIE.EN.SRT");
    ASSERT_NE(entry, nullptr);
    // The result must point into the caller's vector, not at a copy, so it stays valid only while
    // that vector lives and is not changed.
    EXPECT_EQ(entry, &entries[1]);
    // The whole path has to match: Movie.srt in the same folder picks up neither the .pl nor the
    // .en entry.
    EXPECT_EQ(FindLocalSubtitleEntry(entries, L"C:\\Films\\Movie.srt"), nullptr);
    EXPECT_EQ(FindLocalSubtitleEntry({}, L"C:\\Films\\Movie.srt"), nullptr);
}

TEST(SubtitleHost, TakeOnAnEmptyQueueLeavesTheRecord) {
    render_context context;
    WindowsSubtitleHost host(&context);
    opensubtitles::Update open_update;
    // The path is a marker set beforehand. If it is still there after the take returned false,
    // nothing was written to the record.
    open_update.media_path = L"C:\\kept.mkv";
    EXPECT_FALSE(host.TakeOpenSubtitlesUpdate(&open_update));
    EXPECT_EQ(open_update.media_path, L"C:\\kept.mkv");
    napisy24::Update napisy_update;
    napisy_update.media_path = L"C:\\kept.mkv";
    EXPECT_FALSE(host.TakeNapisy24Update(&napisy_update));
    EXPECT_EQ(napisy_update.media_path, L"C:\\kept.mkv");
    napiprojekt::Update napi_update;
    EXPECT_FALSE(host.TakeNapiProjektUpdate(&napi_update));
    EXPECT_FALSE(host.IsOpenSubtitlesBusy());
    EXPECT_TRUE(host.SamePath(L"C:\\A.mkv", L"c:\\a.MKV"));
    EXPECT_TRUE(host.IsUrl(L"https://127.0.0.1/a"));
    EXPECT_EQ(WindowsSubtitleHost(nullptr).LocalizedText("Repeat", L"Powtarzanie"), L"Powtarzanie");
}

}  // namespace

namespace {

namespace queues = player::core::subtitle_services;

// The queues are reached without a context, so their contents outlive this test's host. Each
// update pushed here is taken out again before the end, which keeps a later test that expects
// empty queues working.
TEST(SubtitleHost, TakeMovesTheOldestUpdateOut) {
    render_context context;
    WindowsSubtitleHost host(&context);
    opensubtitles::Update first;
    first.media_path = L"C:\\first.mkv";
    opensubtitles::Update second;
    second.media_path = L"C:\\second.mkv";
    queues::OpenSubtitlesQueue().Push(std::move(first));
    queues::OpenSubtitlesQueue().Push(std::move(second));
    opensubtitles::Update out;
    ASSERT_TRUE(host.TakeOpenSubtitlesUpdate(&out));
    EXPECT_EQ(out.media_path, L"C:\\first.mkv");
    ASSERT_TRUE(host.TakeOpenSubtitlesUpdate(&out));
    EXPECT_EQ(out.media_path, L"C:\\second.mkv");
    // The third take fails because the first two removed their updates instead of only reading
    // them.
    EXPECT_FALSE(host.TakeOpenSubtitlesUpdate(&out));

    napisy24::Update napisy;
    napisy.media_path = L"C:\\n24.mkv";
    queues::Napisy24Queue().Push(std::move(napisy));
    // Without a context the host must return false and also leave the update queued; the take
    // below still has to find it.
    EXPECT_FALSE(WindowsSubtitleHost(nullptr).TakeNapisy24Update(&napisy));
    napisy24::Update napisy_out;
    ASSERT_TRUE(host.TakeNapisy24Update(&napisy_out));
    EXPECT_EQ(napisy_out.media_path, L"C:\\n24.mkv");

    napiprojekt::Update napi;
    napi.media_path = L"C:\\napi.mkv";
    queues::NapiProjektQueue().Push(std::move(napi));
    napiprojekt::Update napi_out;
    ASSERT_TRUE(host.TakeNapiProjektUpdate(&napi_out));
    EXPECT_EQ(napi_out.media_path, L"C:\\napi.mkv");
}

}  // namespace
