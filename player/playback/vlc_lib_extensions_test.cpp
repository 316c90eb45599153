/*
 * Drives the file operations against a scripted libVLC and compares three things: the returned
 * values, what happens to the outs on failure, and the recorded calls as text. The script sets the
 * result, the values to hand back and the progress steps; an Observer passed as the opaque pointer
 * collects what the callbacks receive. The recorded text shows how arguments were changed on the
 * way, such as negative tracks, empty languages and non-ASCII paths. Tests keep one call list from
 * start to end, so the indexes used in the final comparisons follow the order of the calls above
 * them.
 */
#include "player/playback/vlc_lib_extensions.h"

#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using Calls = std::vector<std::string>;
using namespace vlc_lib;

const std::wstring kFilm = L"C:\\Filmy\\\u017Caba.mkv";
// U+017C is the two bytes C5 BC in UTF-8. The literal is split because a \x escape takes in every
// hex digit that follows, and "aba" consists of hex digits.
const std::string kFilmUtf8 = "C:\\Filmy\\\xC5\xBC" "aba.mkv";

// What the callbacks saw, and on which threads.
struct Observer {
    // The callbacks run on threads other than the test's, so they lock before touching the lists
    // and counters.
    std::mutex mutex;
    std::vector<int> percents;
    std::vector<std::thread::id> threads;
    int cancel_questions = 0;
    int cancel_after = -1;  // answer true from this question on; -1 never

    // Static, so it fits a C function pointer; the object comes back through `opaque`, which must
    // therefore be the Observer.
    static void OnProgress(void* opaque, int percent) {
        auto* self = static_cast<Observer*>(opaque);
        std::lock_guard lock(self->mutex);
        self->percents.push_back(percent);
        self->threads.push_back(std::this_thread::get_id());
    }
    static bool OnCancel(void* opaque) {
        auto* self = static_cast<Observer*>(opaque);
        std::lock_guard lock(self->mutex);
        // Questions are numbered from 0: with cancel_after = 1 the first is answered false and the
        // second, and all later ones, true. The counter is not reset between operations.
        const int question = self->cancel_questions++;
        return self->cancel_after >= 0 && question >= self->cancel_after;
    }
    bool AllOnOtherThreads() {
        std::lock_guard lock(mutex);
        for (std::thread::id id : threads) {
            if (id == std::this_thread::get_id()) return false;
        }
        // Without any recorded call the loop proves nothing, so an empty list counts as a failure.
        return !threads.empty();
    }
};

class Extensions : public ::testing::Test {
protected:
    void SetUp() override { fake_vlc::Reset(); }
};

TEST_F(Extensions, FailedChecksCallNothing) {
    // The outs start with recognisable values, so the checks at the end can tell an untouched out
    // from one that was set to -1.
    std::pair<double, double> levels{7.0, 7.0};
    AudioStreamInfo info;
    std::vector<AudioProfilePoint> points;
    int32_t index = 5;
    int32_t out = 5;
    const std::vector<std::wstring> two_parts{L"a.m4a", L"b.m4a"};
    const std::vector<int64_t> two{0, 1};
    const std::vector<int64_t> one{0};
    // 2147483647 - 255 = 2147483392. From 0 in steps of 1 that is one step more than the function
    // accepts, so the case fails on the limit and not on an allocation.
    const int64_t too_many = std::numeric_limits<int32_t>::max() - 255;

    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"level without out", [&] { return AnalyzeAudioLevel(kFilm, 0, 0, 12, nullptr, nullptr, nullptr); }},
        {"level without path", [&] { return AnalyzeAudioLevel(L"", 0, 0, 12, &levels, nullptr, nullptr); }},
        {"info without out", [&] { return GetAudioInfo(kFilm, 0, nullptr); }},
        {"info without path", [&] { return GetAudioInfo(L"", 0, &info); }},
        {"profile from = to", [&] { return AnalyzeAudioProfileSegment(kFilm, 0, 5, 5, 1, &points, nullptr, nullptr); }},
        {"profile to < from", [&] { return AnalyzeAudioProfileSegment(kFilm, 0, 5, 4, 1, &points, nullptr, nullptr); }},
        {"profile step 0", [&] { return AnalyzeAudioProfileSegment(kFilm, 0, 0, 9, 0, &points, nullptr, nullptr); }},
        {"profile negative from",
         [&] { return AnalyzeAudioProfileSegment(kFilm, 0, -1, 9, 1, &points, nullptr, nullptr); }},
        {"profile without out", [&] { return AnalyzeAudioProfileSegment(kFilm, 0, 0, 9, 1, nullptr, nullptr, nullptr); }},
        {"profile without path", [&] { return AnalyzeAudioProfileSegment(L"", 0, 0, 9, 1, &points, nullptr, nullptr); }},
        {"profile over capacity",
         [&] { return AnalyzeAudioProfileSegment(kFilm, 0, 0, too_many, 1, &points, nullptr, nullptr); }},
        {"mix without source",
         [&] { return MixAiAudio(L"", L"n", L"o", 0, 2, "pol", nullptr, nullptr, 1, 1, 0, 2); }},
        {"mix without narration",
         [&] { return MixAiAudio(L"s", L"", L"o", 0, 2, "pol", nullptr, nullptr, 1, 1, 0, 2); }},
        {"mix without output",
         [&] { return MixAiAudio(L"s", L"n", L"", 0, 2, "pol", nullptr, nullptr, 1, 1, 0, 2); }},
        {"segment without source",
         [&] { return MixAiAudioSegment(L"", L"n", L"p", 0, 2, "", 0, 10, 1, 1, 0, 2, 96, nullptr, nullptr); }},
        {"segment without narration",
         [&] { return MixAiAudioSegment(L"s", L"", L"p", 0, 2, "", 0, 10, 1, 1, 0, 2, 96, nullptr, nullptr); }},
        {"segment without part",
         [&] { return MixAiAudioSegment(L"s", L"n", L"", 0, 2, "", 0, 10, 1, 1, 0, 2, 96, nullptr, nullptr); }},
        {"segment negative start",
         [&] { return MixAiAudioSegment(L"s", L"n", L"p", 0, 2, "", -1, 10, 1, 1, 0, 2, 96, nullptr, nullptr); }},
        {"segment without frames",
         [&] { return MixAiAudioSegment(L"s", L"n", L"p", 0, 2, "", 0, 0, 1, 1, 0, 2, 96, nullptr, nullptr); }},
        {"segment negative lead-in",
         [&] { return MixAiAudioSegment(L"s", L"n", L"p", 0, 2, "", 0, 10, 1, 1, 0, 2, -1, nullptr, nullptr); }},
        {"concat without parts", [&] { return ConcatAiAudioChunkFiles({}, {}, {}, L"o.m4a", ""); }},
        {"concat skip list short", [&] { return ConcatAiAudioChunkFiles(two_parts, one, two, L"o.m4a", ""); }},
        {"concat keep list short", [&] { return ConcatAiAudioChunkFiles(two_parts, two, one, L"o.m4a", ""); }},
        {"concat without output", [&] { return ConcatAiAudioChunkFiles(two_parts, two, two, L"", ""); }},
        {"concat empty part", [&] { return ConcatAiAudioChunkFiles({L"a.m4a", L""}, two, two, L"o.m4a", ""); }},
        {"stream index without out", [&] { return GetSubtitleStreamIndex(kFilm, 0, nullptr); }},
        {"stream index without path", [&] { return GetSubtitleStreamIndex(L"", 0, &index); }},
        {"subtitle without input", [&] { return ExtractSubtitle(L"", 0, L"o.srt", &out); }},
        {"subtitle without output", [&] { return ExtractSubtitle(kFilm, 0, L"", &out); }},
    };
    // The call list is not cleared between cases, so a call that slips through also fails every
    // case after it; the first trace printed names the culprit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(fake_vlc::Calls().empty());
    }
    // Levels keep their 7.0 because they are written only on success, while index and out go from
    // 5 to -1 even when a check fails.
    EXPECT_EQ(levels, (std::pair<double, double>{7.0, 7.0}));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(out, -1);
}

TEST_F(Extensions, LevelAndInformation) {
    fake_vlc::Extension& e = fake_vlc::script().extension;
    // Both levels are exact in binary, so the floats compare equal to the double literals after
    // widening.
    e.levels[0] = -23.5f;
    e.levels[1] = -1.25f;
    e.progress = {0, 50, 100};
    Observer observer;
    std::pair<double, double> levels;
    EXPECT_TRUE(AnalyzeAudioLevel(kFilm, 0, 0, 12, &levels, &Observer::OnProgress, &observer));
    EXPECT_EQ(levels, (std::pair<double, double>{-23.5, -1.25}));
    EXPECT_EQ(observer.percents, (std::vector<int>{0, 50, 100}));
    EXPECT_TRUE(observer.AllOnOtherThreads());

    // Larger than a 32-bit integer can hold, so a duration narrowed on the way would show up here.
    e.duration_us = 5400000000;
    e.second_count = 48000;
    e.channels = 6;
    AudioStreamInfo info;
    // The track -3 appears as 0 in the recorded call; the track 2 further down goes through
    // unchanged.
    EXPECT_TRUE(GetAudioInfo(kFilm, -3, &info));
    EXPECT_EQ(info.duration_us, 5400000000);
    EXPECT_EQ(info.second_count, 48000);
    EXPECT_EQ(info.channels, 6);
    EXPECT_TRUE(GetAudioInfo(kFilm, 2, &info));

    // The script still holds the levels and channel count from above, so the old values staying in
    // place shows that a failure copies nothing out.
    e.result = -1;
    levels = {1.0, 2.0};
    info = {};
    EXPECT_FALSE(AnalyzeAudioLevel(kFilm, 0, 0, 12, &levels, nullptr, nullptr));
    EXPECT_FALSE(GetAudioInfo(kFilm, 0, &info));
    EXPECT_EQ(levels, (std::pair<double, double>{1.0, 2.0}));
    EXPECT_EQ(info.channels, 0);

    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "libvlc_devurorov_analyze_audio_level(" + kFilmUtf8 + ", 0, 0, 12, progress)",
                                     "libvlc_devurorov_get_audio_info(" + kFilmUtf8 + ", 0)",
                                     "libvlc_devurorov_get_audio_info(" + kFilmUtf8 + ", 2)",
                                     "libvlc_devurorov_analyze_audio_level(" + kFilmUtf8 + ", 0, 0, 12, null)",
                                     "libvlc_devurorov_get_audio_info(" + kFilmUtf8 + ", 0)",
                                 }));
}

TEST_F(Extensions, ProfilePoints) {
    fake_vlc::Extension& e = fake_vlc::script().extension;
    e.profile = {{0, -20.5f, -3.25f}, {400000, -18.0f, -2.0f}, {800000, -99.0f, -60.0f}};
    // Starts with one point, so a size of 3 afterwards shows that the list is replaced and not
    // extended.
    std::vector<AudioProfilePoint> points{{1, 1, 1}};
    // 1200000 / 400000 = 3 steps plus 256 spare gives the capacity of 259 recorded below.
    EXPECT_TRUE(AnalyzeAudioProfileSegment(kFilm, -1, 0, 1200000, 400000, &points, nullptr, nullptr));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].time_us, 400000);
    EXPECT_EQ(points[1].level_db, -18.0);
    EXPECT_EQ(points[0].peak_db, -3.25);
    EXPECT_EQ(points[2].level_db, -99.0);
    EXPECT_EQ(fake_vlc::Calls(),
              Calls{"libvlc_devurorov_analyze_audio_profile_segment(" + kFilmUtf8 +
                    ", 0, 0, 1200000, 400000, capacity 259, null)"});

    // A count beyond the capacity, a negative count or a failure leave the
    // list as it was.
    const std::vector<AudioProfilePoint> before = points;
    // 260 is one more than the buffer holds. The script's result is still 0 here, so the count
    // alone causes the refusal.
    for (int32_t count : {260, -1}) {
        e.profile_count = count;
        EXPECT_FALSE(AnalyzeAudioProfileSegment(kFilm, 0, 0, 1200000, 400000, &points, nullptr, nullptr)) << count;
        EXPECT_EQ(points.size(), before.size());
    }
    // A count equal to the capacity is still accepted. The script has only three points, so the
    // entry at index 3 was not filled in by it.
    e.profile_count = 259;
    EXPECT_TRUE(AnalyzeAudioProfileSegment(kFilm, 0, 0, 1200000, 400000, &points, nullptr, nullptr));
    EXPECT_EQ(points.size(), 259u);
    EXPECT_EQ(points[3].time_us, 0);  // the buffer starts zeroed

    e.profile_count.reset();
    // A positive result is a failure too, since only 0 counts as success.
    e.result = 3;
    // Puts back the three points, as the list holds 259 after the full-buffer case.
    points = before;
    EXPECT_FALSE(AnalyzeAudioProfileSegment(kFilm, 0, 0, 1200000, 400000, &points, nullptr, nullptr));
    EXPECT_EQ(points[0].time_us, before[0].time_us);

    e.result = 0;
    e.profile.clear();
    // The shortest valid range, one step from 7 to 8. No points reported is a success and empties
    // the list, unlike the failures above.
    EXPECT_TRUE(AnalyzeAudioProfileSegment(kFilm, 0, 7, 8, 1, &points, nullptr, nullptr));
    EXPECT_TRUE(points.empty());
}

TEST_F(Extensions, MixingAndJoining) {
    fake_vlc::script().extension.progress = {10, 90};
    Observer observer;
    // Covers the conversions together: the track -2 becomes 0, the empty language null, and the
    // non-ASCII path UTF-8. Four different numbers at the end would expose swapped gains or
    // levels.
    EXPECT_TRUE(MixAiAudio(L"src.m4a", kFilm, L"mix.m4a", -2, 6, "", &Observer::OnProgress, &observer, 1.5, 0.25, -20.0,
                           2.0));
    EXPECT_TRUE(MixAiAudio(L"src.m4a", L"n.mp3", L"mix.m4a", 1, 2, "pol", nullptr, nullptr, 1, 1, 0, 2));
    EXPECT_TRUE(MixAiAudioSegment(L"src.m4a", L"n.mp3", L"part1.m4a", -1, 2, "eng", 4800, 1000, 1, 0.5, -18.5, 2.0, 96,
                                  &Observer::OnProgress, &observer));
    // The smallest accepted values: start frame 0, one frame and no lead-in.
    EXPECT_TRUE(MixAiAudioSegment(L"src.m4a", L"n.mp3", L"part0.m4a", 0, 2, "", 0, 1, 1, 1, 0, 2, 0, nullptr, nullptr));
    // The second part's name holds U+0105, which is C4 85 in UTF-8, so the conversion of the list
    // entries is checked as well.
    EXPECT_TRUE(ConcatAiAudioChunkFiles({L"p0.m4a", L"p\u0105.m4a"}, {0, 97}, {1001, 1000}, L"mix.m4a", ""));
    EXPECT_TRUE(ConcatAiAudioChunkFiles({L"p0.m4a"}, {0}, {5}, L"mix.m4a", "pol"));
    // Two of the four mixing calls were given this observer, and each reports 10 and 90; the ones
    // with null callbacks add nothing.
    EXPECT_EQ(observer.percents, (std::vector<int>{10, 90, 10, 90}));
    EXPECT_TRUE(observer.AllOnOtherThreads());

    // These arguments pass the checks, so false can only come from libVLC's nonzero result.
    fake_vlc::script().extension.result = 5;
    EXPECT_FALSE(MixAiAudio(L"s", L"n", L"o", 0, 2, "", nullptr, nullptr, 1, 1, 0, 2));
    EXPECT_FALSE(MixAiAudioSegment(L"s", L"n", L"p", 0, 2, "", 0, 1, 1, 1, 0, 2, 0, nullptr, nullptr));
    EXPECT_FALSE(ConcatAiAudioChunkFiles({L"p"}, {0}, {1}, L"o", ""));

    const Calls calls = fake_vlc::Calls();
    // Six successful calls and three failing ones: the failing ones reached libVLC too, although
    // their text is not compared.
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0], "libvlc_devurorov_mix_ai_audio(src.m4a, " + kFilmUtf8 +
                            ", mix.m4a, 0, 6, (null), progress, 1.5, 0.25, -20, 2)");
    EXPECT_EQ(calls[1], "libvlc_devurorov_mix_ai_audio(src.m4a, n.mp3, mix.m4a, 1, 2, pol, null, 1, 1, 0, 2)");
    EXPECT_EQ(calls[2], "libvlc_devurorov_mix_ai_audio_segment(src.m4a, n.mp3, part1.m4a, 0, 2, eng, 4800, 1000, 1, "
                        "0.5, -18.5, 2, 96, progress)");
    EXPECT_EQ(calls[3], "libvlc_devurorov_mix_ai_audio_segment(src.m4a, n.mp3, part0.m4a, 0, 2, (null), 0, 1, 1, 1, "
                        "0, 2, 0, null)");
    EXPECT_EQ(calls[4], "libvlc_devurorov_concat_ai_audio_chunk_files([p0.m4a, p\xC4\x85.m4a], [0, 97], [1001, 1000], "
                        "2, mix.m4a, (null))");
    EXPECT_EQ(calls[5], "libvlc_devurorov_concat_ai_audio_chunk_files([p0.m4a], [0], [5], 1, mix.m4a, pol)");
}

TEST_F(Extensions, ExtractionAndMuxingResults) {
    fake_vlc::Extension& e = fake_vlc::script().extension;
    // The value goes round: extraction hands it out, and both muxing calls below pass it back in
    // and record it as 1234567.
    e.stream_value = 1234567;
    e.progress = {25, 50, 75};
    Observer observer;
    int64_t stream_value = 0;
    EXPECT_EQ(ExtractAudioTrack(kFilm, 3, L"src.m4a", &stream_value, &Observer::OnProgress, &Observer::OnCancel,
                                &observer),
              0);
    EXPECT_EQ(stream_value, 1234567);
    EXPECT_EQ(observer.percents, (std::vector<int>{25, 50, 75}));
    // One cancel question for each of the three progress steps, all answered false because
    // cancel_after is still -1.
    EXPECT_EQ(observer.cancel_questions, 3);
    EXPECT_TRUE(observer.AllOnOtherThreads());
    EXPECT_EQ(MuxAudioTrack(kFilm, L"mix.m4a", L"out.mkv", stream_value, "", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(MuxAudioTrack(kFilm, L"mix.m4a", L"out.mkv", stream_value, "pol", nullptr, nullptr, nullptr), 0);

    // Cancelled through the callback.
    Observer cancelling;
    // Question 0 is answered false and 25 is reported; question 1 is answered true, so the call
    // ends with -2 before 50.
    cancelling.cancel_after = 1;
    EXPECT_EQ(ExtractAudioTrack(kFilm, 0, L"src.m4a", &stream_value, &Observer::OnProgress, &Observer::OnCancel,
                                &cancelling),
              -2);
    // The same observer has already counted two questions, so this call's first one, number 2,
    // cancels at once and no further percent is recorded.
    EXPECT_EQ(MuxAudioTrack(kFilm, L"mix.m4a", L"out.mkv", 1, "eng", &Observer::OnProgress, &Observer::OnCancel,
                            &cancelling),
              -2);
    EXPECT_EQ(cancelling.percents, (std::vector<int>{25}));

    // A failure with libVLC's error text on the calling thread; other values
    // come back unchanged.
    e.progress.clear();
    e.result = -1;
    e.error = "cannot write out.mkv";
    EXPECT_EQ(MuxAudioTrack(kFilm, L"mix.m4a", L"out.mkv", 1, "eng", nullptr, nullptr, nullptr), -1);
    ASSERT_NE(libvlc_errmsg(), nullptr);
    EXPECT_STREQ(libvlc_errmsg(), "cannot write out.mkv");
    // The error text is kept per thread: another thread sees none, so it has to be read on the
    // thread that made the failing call.
    std::thread([] { EXPECT_EQ(libvlc_errmsg(), nullptr); }).join();
    EXPECT_EQ(ExtractAudioTrack(kFilm, 0, L"src.m4a", &stream_value, nullptr, nullptr, nullptr), -1);
    e.result = 5;
    // Empty paths and a null stream_value get through, because this function checks nothing and
    // returns libVLC's 5 as it is.
    EXPECT_EQ(ExtractAudioTrack(L"", 0, L"", nullptr, nullptr, nullptr, nullptr), 5);
    // The message of the earlier failure is gone after a call that did not return -1, so it must
    // be read before the next operation.
    EXPECT_EQ(libvlc_errmsg(), nullptr);

    const Calls calls = fake_vlc::Calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0], "libvlc_devurorov_extract_audio_track(" + kFilmUtf8 + ", 3, src.m4a, progress, cancel)");
    EXPECT_EQ(calls[1], "libvlc_devurorov_mux_audio_track(" + kFilmUtf8 +
                            ", mix.m4a, out.mkv, 1234567, DEVUrorov ZUV, \"\", null, null)");
    EXPECT_EQ(calls[2], "libvlc_devurorov_mux_audio_track(" + kFilmUtf8 +
                            ", mix.m4a, out.mkv, 1234567, DEVUrorov ZUV, \"pol\", null, null)");
    // The gaps around the 0 are the two empty paths, recorded as empty strings.
    EXPECT_EQ(calls[7], "libvlc_devurorov_extract_audio_track(, 0, , null, null)");
}

TEST_F(Extensions, SubtitleOperations) {
    fake_vlc::Extension& e = fake_vlc::script().extension;
    // The two scripted values differ, so mixing up the index and the subtitle result would show.
    e.subtitle_index = 4;
    e.subtitle_out = 2;
    int32_t index = 0;
    int32_t out = 0;
    EXPECT_TRUE(GetSubtitleStreamIndex(kFilm, -1, &index));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(ExtractSubtitle(kFilm, 2, L"out.srt", &out));
    EXPECT_EQ(out, 2);
    // With a null out the value goes to a local inside the function; the call still succeeds, and
    // the track -5 becomes 0.
    EXPECT_TRUE(ExtractSubtitle(L"subs.txt", -5, L"out.srt", nullptr));

    // A failed call leaves -1, whatever libVLC wrote.
    e.result = -1;
    EXPECT_FALSE(GetSubtitleStreamIndex(kFilm, 0, &index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(ExtractSubtitle(kFilm, 0, L"out.srt", &out));
    EXPECT_EQ(out, -1);

    // The last argument of each extraction is what the target held when libVLC was entered. It is
    // -1 even where `out` still had 2 from the earlier call or was null.
    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "libvlc_devurorov_get_subtitle_stream_index(" + kFilmUtf8 + ", 0)",
                                     "libvlc_devurorov_extract_subtitle(" + kFilmUtf8 + ", 2, out.srt, -1)",
                                     "libvlc_devurorov_extract_subtitle(subs.txt, 0, out.srt, -1)",
                                     "libvlc_devurorov_get_subtitle_stream_index(" + kFilmUtf8 + ", 0)",
                                     "libvlc_devurorov_extract_subtitle(" + kFilmUtf8 + ", 0, out.srt, -1)",
                                 }));
}

}  // namespace
