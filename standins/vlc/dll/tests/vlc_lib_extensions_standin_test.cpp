// The player's extension wrappers doing real file work through the stand-in
// under Wine: a film rebuilt with a narration track, read back by libVLC.

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_extensions.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Turns an absolute Linux path into the one Wine shows on its Z: drive, which maps the Linux root
// by default: "/tmp/a.mka" becomes Z:\tmp\a.mka. Every byte is widened on its own, so the path has
// to be plain ASCII.
std::wstring Win(const std::string& linux_path) {
    std::wstring out = L"Z:";
    for (char c : linux_path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return out;
}

const std::string kMedia = DEVUROROV_VLC_MEDIA;

class ExtensionsStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = vlc_lib::CreateInstance();
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        // GoogleTest gets here after a failed ASSERT in the test body too, so the files go either
        // way. Names that were handed out but never written just make the delete fail, which is
        // ignored.
        for (auto& p : made) DeleteFileW(p.c_str());
        vlc_lib::ReleaseInstance(instance);
    }
    // Hands out a file name that TearDown will delete. The process id keeps two runs at once
    // apart, and the delete here drops a leftover, so a file found later was written by the test
    // itself. The result is a copy, so it stays good when the list grows.
    std::wstring Out(const std::string& name) {
        made.push_back(Win("/tmp/devurorov-ext-test-" + std::to_string(GetCurrentProcessId()) + "-" + name));
        DeleteFileW(made.back().c_str());
        return made.back();
    }
    static bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
    libvlc_instance_t* instance = nullptr;
    std::vector<std::wstring> made;
};

// One object serves as the user pointer of both callbacks: Report writes to it and Cancelled reads
// from it. A last of -1 means that no report came, which 0 percent could not tell.
struct Progress {
    int last = -1;
    int calls = 0;
    bool cancel = false;
    static void Report(void* self, int percent) {
        static_cast<Progress*>(self)->last = percent;
        static_cast<Progress*>(self)->calls++;
    }
    static bool Cancelled(void* self) { return static_cast<Progress*>(self)->cancel; }
};

TEST_F(ExtensionsStandinTest, RebuildsAFilmWithTheNarrationAsANewTrack) {
    std::wstring film = Win(kMedia + "/film.mkv");
    std::wstring source = Out("source.mka"), mixed = Out("mixed.mka"), rebuilt = Out("rebuilt.mkv");
    Progress progress;
    int64_t value = 0;
    ASSERT_EQ(vlc_lib::ExtractAudioTrack(film, 1, source, &value, &Progress::Report, &Progress::Cancelled, &progress), 0)
        << libvlc_errmsg();
    // The extraction hands back the length in microseconds: five seconds, give or take 0.2 s. The
    // same value goes into the mux further down.
    EXPECT_NEAR(double(value), 5e6, 2e5);
    EXPECT_EQ(progress.last, 100);
    vlc_lib::AudioStreamInfo info{};
    ASSERT_TRUE(vlc_lib::GetAudioInfo(source, 0, &info));
    EXPECT_EQ(info.second_count, 44100);  // track 1 of the film

    ASSERT_TRUE(vlc_lib::MixAiAudio(source, Win(kMedia + "/narration.mp3"), mixed, 0, 2, "pol", &Progress::Report,
                                    &progress, 0.8, 0.6, -20.0, 2.0))
        << libvlc_errmsg();
    ASSERT_TRUE(vlc_lib::GetAudioInfo(mixed, 0, &info));
    // The source was checked as 44100 Hz above, so 48000 here shows that the mix resamples instead
    // of keeping the rate of its input.
    EXPECT_EQ(info.second_count, 48000);
    EXPECT_EQ(info.channels, 2);

    // Cleared so that the 100 checked after the mux has to come from the mux and not from the
    // extraction or the mix.
    progress = {};
    ASSERT_EQ(vlc_lib::MuxAudioTrack(film, mixed, rebuilt, value, "pol", &Progress::Report, &Progress::Cancelled,
                                     &progress),
              0)
        << libvlc_errmsg();
    EXPECT_EQ(progress.last, 100);

    // libVLC decodes the new third audio track: the narration mix (the
    // native tests read its title and language back).
    ASSERT_TRUE(vlc_lib::GetAudioInfo(rebuilt, 2, &info)) << libvlc_errmsg();
    EXPECT_NEAR(double(info.duration_us), 5e6, 3e5);
}

// The player's states as its event callback sees them.
struct States {
    // Guards seen, which the player's callback fills while the test thread waits on it.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> seen;
    static void Callback(void* self, const vlc_lib::PlayerEvent* event) {
        auto* s = static_cast<States*>(self);
        if (event->type != vlc_lib::PlayerEventType::StateChanged) return;
        std::lock_guard lock(s->mutex);
        s->seen.push_back(event->player_state);
        s->cv.notify_all();
    }
    // Looks through the whole history, so a state that came before the call counts as well. It
    // can't tell a second visit to a state from the first. False means that 15 s went by without
    // it.
    bool WaitFor(int state) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 15s, [&] { return std::find(seen.begin(), seen.end(), state) != seen.end(); });
    }
};

TEST_F(ExtensionsStandinTest, TheRebuiltFilmPlaysWithTheNarrationTrack) {
    std::wstring film = Win(kMedia + "/film.mkv");
    std::wstring source = Out("play-source.mka"), mixed = Out("play-mixed.mka"), rebuilt = Out("play-rebuilt.mkv");
    int64_t length = 0;
    ASSERT_EQ(vlc_lib::ExtractAudioTrack(film, 0, source, &length, nullptr, nullptr, nullptr), 0) << libvlc_errmsg();
    ASSERT_TRUE(vlc_lib::MixAiAudio(source, Win(kMedia + "/narration.mp3"), mixed, 0, 2, "pol", nullptr, nullptr, 0.8,
                                    0.6, -20.0, 2.0))
        << libvlc_errmsg();
    ASSERT_EQ(vlc_lib::MuxAudioTrack(film, mixed, rebuilt, length, "pol", nullptr, nullptr, nullptr), 0)
        << libvlc_errmsg();

    // Read again after the player is released, so the limit of 10 s covers opening, the wait for
    // tracks, stopping and the release. It is tighter than the 15 s that a single WaitFor allows,
    // so a stop that succeeds late still fails the test.
    auto start = std::chrono::steady_clock::now();
    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);
    ASSERT_NE(player, nullptr);
    States states;
    vlc_lib::SetEventCallback(player, &States::Callback, &states);
    ASSERT_TRUE(vlc_lib::OpenAndPlay(player, rebuilt, nullptr, nullptr, false, false, nullptr));
    EXPECT_TRUE(states.WaitFor(2));
    std::vector<vlc_lib::TrackInfo> tracks;
    // The track list may still be filling when the state arrives, so it is polled for up to 100
    // times 50 ms, about 5 s. Three are expected: the two the film brings and the narration mix.
    for (int i = 0; i < 100 && tracks.size() < 3; ++i) {
        vlc_lib::GetAudioTracks(player, &tracks);
        if (tracks.size() < 3) std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_NE(tracks[2].name.find(L"DEVUrorov ZUV"), std::wstring::npos) << vlc_lib::WideToUtf8(tracks[2].name);
    EXPECT_EQ(tracks[2].language, L"pol");
    EXPECT_EQ(tracks[2].rate, 48000u);
    vlc_lib::StopAsync(player);
    EXPECT_TRUE(states.WaitFor(4));
    // Detached while states still exists: it is a local of this test, and the callback writes to
    // it through a raw pointer.
    vlc_lib::SetEventCallback(player, nullptr, nullptr);
    vlc_lib::ReleasePlayer(player);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(ExtensionsStandinTest, PartsJoinIntoOneTrack) {
    std::wstring source = Win(kMedia + "/film.mkv"), narration = Win(kMedia + "/narration.mp3");
    // The first part takes frames 0 to 119 and the second starts at 120 with the remaining 115, so
    // the parts meet without a gap or an overlap.
    const int64_t frames = 235, split = 120;
    std::wstring p0 = Out("part-00.mka"), p1 = Out("part-01.mka"), joined = Out("joined.mka");
    ASSERT_TRUE(vlc_lib::MixAiAudioSegment(source, narration, p0, 0, 2, "", 0, split, 1, 1, -20, 2, 96, nullptr,
                                           nullptr))
        << libvlc_errmsg();
    ASSERT_TRUE(vlc_lib::MixAiAudioSegment(source, narration, p1, 0, 2, "", split, frames - split, 1, 1, -20, 2, 96,
                                           nullptr, nullptr));
    // The second list holds 121 and 115 frames, 236 together, which is the frames + 1 that the
    // duration check counts with.
    ASSERT_TRUE(vlc_lib::ConcatAiAudioChunkFiles({p0, p1}, {0, 97}, {split + 1, frames - split}, joined, "pol"))
        << libvlc_errmsg();
    vlc_lib::AudioStreamInfo info{};
    ASSERT_TRUE(vlc_lib::GetAudioInfo(joined, 0, &info));
    // 236 frames of 1024 samples at 48000 Hz last about 5.035 s. The room of 25 ms is a little
    // over one frame (21.3 ms), so a join that is two frames off fails.
    EXPECT_NEAR(double(info.duration_us), (frames + 1) * 1024 * 1e6 / 48000, 25000);
}

TEST_F(ExtensionsStandinTest, SubtitleTracksComeOutAsSrt) {
    int32_t index = 0;
    ASSERT_TRUE(vlc_lib::GetSubtitleStreamIndex(Win(kMedia + "/film.mkv"), 0, &index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(vlc_lib::GetSubtitleStreamIndex(Win(kMedia + "/film.mkv"), 1, &index));
    // The index still held 3 from the call before, so -1 shows that a failed lookup overwrites it.
    EXPECT_EQ(index, -1);
    for (const char* input : {"/film.mkv", "/film.mp4"}) {
        // Both rounds use the same name, and Out deletes the file first, so the second round can't
        // pass on the first one's text.
        std::wstring srt = Out("out.srt");
        ASSERT_TRUE(vlc_lib::ExtractSubtitle(Win(kMedia + input), 0, srt, nullptr)) << input;
        // Text mode would turn the CRLF line ends into plain newlines, and the comparison below
        // expects them as written.
        std::ifstream in(std::filesystem::path(srt), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test.
        EXPECT_EQ(text.str().rfind("1\r\n00:00:00,521 --> 00:00:02,021\r\nHello from the film\r\n", 0), 0u) << input;
        EXPECT_NE(text.str().find("Second line"), std::string::npos);
    }
    EXPECT_FALSE(vlc_lib::ExtractSubtitle(Win(kMedia + "/clip.mp4"), 0, Out("none.srt"), nullptr));
}

TEST_F(ExtensionsStandinTest, BadInputFailsWithAReasonAndCancelLeavesNothing) {
    int64_t value = 0;
    std::wstring out = Out("x.mka");
    EXPECT_EQ(vlc_lib::ExtractAudioTrack(Win(kMedia + "/missing.mkv"), 0, out, &value, nullptr, nullptr, nullptr), -1);
    // The message may be null, and building a std::string from null is undefined, hence the
    // fallback to an empty one.
    EXPECT_NE(std::string(libvlc_errmsg() ? libvlc_errmsg() : "").find("missing.mkv"), std::string::npos);
    EXPECT_EQ(vlc_lib::ExtractAudioTrack(Win(kMedia + "/film.mkv"), 7, out, &value, nullptr, nullptr, nullptr), -1);
    EXPECT_FALSE(vlc_lib::MixAiAudio(Win(kMedia + "/missing.mka"), Win(kMedia + "/narration.mp3"), out, 0, 2, "",
                                     nullptr, nullptr, 1, 1, -20, 2));
    // The three failed calls above were given the same output name, so one look covers them all.
    EXPECT_FALSE(Exists(out));

    Progress progress;
    // Set before the call, so the first time the wrapper asks it is told to stop. The result is
    // then -2, apart from the -1 of a real failure.
    progress.cancel = true;
    std::wstring rebuilt = Out("cancelled.mkv");
    { std::ofstream(std::filesystem::path(rebuilt)) << ""; }  // the caller's empty partial file
    EXPECT_EQ(vlc_lib::MuxAudioTrack(Win(kMedia + "/film.mkv"), Win(kMedia + "/narration.mp3"), rebuilt, 0, "pol",
                                     &Progress::Report, &Progress::Cancelled, &progress),
              -2);
    // The file existed before the call, so its absence shows that a cancelled mux removes its
    // output even when the caller created it.
    EXPECT_FALSE(Exists(rebuilt));
    EXPECT_EQ(vlc_lib::ExtractAudioTrack(Win(kMedia + "/film.mkv"), 0, out, &value, &Progress::Report,
                                         &Progress::Cancelled, &progress),
              -2);
    EXPECT_FALSE(Exists(out));
}

// A downloaded narration is kept under a unique partial name that does not
// end in ".mp3"; its level and channels are still found by content.
TEST_F(ExtensionsStandinTest, ANarrationUnderAPartialNameIsMeasuredByContent) {
    const std::wstring copy = Out("DEVUrorovAIVoice.mp3.partial-1-2-3");
    ASSERT_TRUE(CopyFileW(Win(kMedia + "/narration.mp3").c_str(), copy.c_str(), FALSE));
    std::pair<double, double> levels{0.0, 0.0};
    ASSERT_TRUE(vlc_lib::AnalyzeAudioLevel(copy, 0, 0, 12, &levels, nullptr, nullptr));
    EXPECT_TRUE(std::isfinite(levels.first));
    // The pair starts at 0.0, so a call that reported success without storing a level would fail
    // here. Pure silence, at minus infinity, would fail the check for a finite value.
    EXPECT_LT(levels.first, 0.0);
    vlc_lib::AudioStreamInfo info;
    ASSERT_TRUE(vlc_lib::GetAudioInfo(copy, 0, &info));
    EXPECT_GT(info.channels, 0);
    EXPECT_GT(info.duration_us, 0);
}

}  // namespace
