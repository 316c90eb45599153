/*
 * Checks the rebuild of a film with a narration track at two depths. The first tests call the
 * arithmetic directly: mix levels, thread counts, cut positions and disk space, with hand-worked
 * values in tables. The later ones run the whole rebuild against a scripted fake of the libVLC
 * file operations, then compare the recorded calls, the files left in the temporary folder and the
 * updates posted to the UI. The fake's script, the processor count seam and the platform's fields
 * are set before the call under test, because the scripted duration and the core count together
 * decide between a single pass and a split mix.
 */
#include "player/voiceover/movie_rebuild.h"

#include "player/voiceover/narrator_volume.h"
#include "test_support/voiceover/job_platform_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace player_core {
namespace {

using test_support::ReadAll;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;

using CoreSeam = test_support::voiceover::ScopedProcessorCount;

// The text of what fn throws; empty when it returns.
template <typename Function>
std::string Thrown(Function fn) {
    // Only std::runtime_error, the type the rebuild reports failures with, is turned into text;
    // anything else passes through and gtest reports it as a failure.
    try {
        fn();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(MovieRebuildMix, ParametersFollowTheChannelsAndTheFilmLevel) {
    struct Case {
        int32_t channels;
        double film_level;
        unsigned mix_channels;
        double offset;
        double attenuation;
    };
    // Six and eight channels are kept, while one, two and five become stereo. The attenuation
    // brings a loud film down towards -14 dB by at most 6 dB: -10 gives -4, -12 gives -2, -2 would
    // need -12 but stops at -6, and a film at -14 or below is left alone.
    const std::vector<Case> cases = {
        {6, -10.0, 6, 0.7188200730612544, -4.0}, {8, -30.0, 8, 0.7188200730612544, 0.0},
        {1, -14.0, 2, 3.010299956639812, 0.0},   {2, -40.0, 2, 3.010299956639812, 0.0},
        {2, -2.0, 2, 3.010299956639812, -6.0},   {5, -12.0, 2, 3.010299956639812, -2.0},
    };
    DadoriZIRequest request;
    request.narrator_volume = 80.0;
    // The leading space and the capitals are deliberate: the code has to be trimmed and lowercased
    // before it maps to "eng".
    request.voice_language_code = " EN";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        request.audio_channels = c.channels;
        const MixParameters mix = ComputeMixParameters(request, c.film_level, -18.0);
        EXPECT_EQ(mix.channels, c.mix_channels);
        EXPECT_DOUBLE_EQ(mix.channel_offset_db, c.offset);
        EXPECT_DOUBLE_EQ(mix.attenuation_db, c.attenuation);
        EXPECT_DOUBLE_EQ(mix.film_gain, std::pow(10.0, c.attenuation / 20.0));
        // The narration is placed relative to the attenuated film, after its own level and the
        // channel offset are taken out. For the stereo film at -2 dB that is the curve value - 6 -
        // 2 - (-18 + 3.01), so the curve value plus about 6.99 dB. The comparison is in decibels
        // and near, since the gain went through a power and a logarithm.
        EXPECT_NEAR(20.0 * std::log10(mix.voice_gain),
                    VolumeCurve(80.0, 200.0) + c.attenuation + c.film_level - (-18.0 + c.offset), 1e-9);
        EXPECT_EQ(mix.language, "eng");
    }
    // An unknown language code gives an empty language, not an error.
    request.voice_language_code = "xx";
    EXPECT_EQ(ComputeMixParameters(request, -20.0, -20.0).language, "");
}

// Adds nothing to the base fixture, whose platform, request, job and temporary folder the tests
// below use; it gives them a suite name and RebuildSequenceTest a base.
class MovieRebuildTest : public test_support::voiceover::FakeVlcJobTest {};

TEST_F(MovieRebuildTest, ThreadCountsFollowCoresMemoryAndDuration) {
    struct Case {
        unsigned cores;
        std::optional<uint64_t> memory;
        int64_t seconds;
        int threads;
    };
    // Each row makes a different limit the smallest one. 50 s allows 50 / 30 = 1 thread whatever
    // the cores; 70 s allows 2 although 4 cores would give 3; 512 MiB plus twice 96 MiB allows 2.
    // Memory below 512 MiB and a duration of zero still give one thread, and an unknown memory
    // size sets no limit.
    const std::vector<Case> cases = {
        {8, 64 * kGiB, 50, 1},           {8, 64 * kGiB, 600, 7},          {2, 64 * kGiB, 600, 1},
        {3, 64 * kGiB, 600, 2},          {8, 512 * kMiB + 2 * 96 * kMiB, 600, 2},
        {8, 100 * kMiB, 600, 1},         {8, std::nullopt, 600, 7},       {4, 64 * kGiB, 70, 2},
        {16, 64 * kGiB, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, " << c.seconds << " s");
        // The seam lives for one pass of the loop, so each row runs with its own core count.
        CoreSeam seam(c.cores);
        platform.memory = c.memory;
        EXPECT_EQ(ChooseAnalysisThreadCount(c.seconds * 1000000), c.threads);
    }
}

// Film points every 21,333 us at -20 dB, with a quiet stretch at each dip.
AudioStatistics FilmWithDips(int64_t duration_us, const std::vector<int64_t>& dips_us) {
    AudioStatistics film;
    film.duration_us = duration_us;
    for (int64_t t = 0; t < duration_us; t += 21333) {
        // A dip is 400 ms wide, about 19 points, so a cut counts as being on it when it lies
        // within 200 ms of its centre.
        const bool quiet = std::any_of(dips_us.begin(), dips_us.end(),
                                       [&](int64_t dip) { return std::llabs(t - dip) <= 200000; });
        film.points.push_back({t, quiet ? -70.0 : -20.0, quiet ? -60.0 : -8.0});
    }
    return film;
}

TEST_F(MovieRebuildTest, BoundariesLandOnTheQuietPointNearTheEvenSplit) {
    constexpr int64_t kSecond = 1000000;
    const DadoriZIRequest mix_request;
    const MixParameters mix = ComputeMixParameters(mix_request, -20.0, -20.0);
    // Without voice points the quietest place is decided by the film's points alone, which makes
    // the expected cuts predictable.
    AudioStatistics voice;  // silent narration: no points
    voice.duration_us = 300 * kSecond;
    struct Case {
        const char* name;
        int parts;
        std::vector<int64_t> dips;
        std::vector<int64_t> expected_cuts_us;  // empty: anywhere in the window, away from a dip
    };
    // With two parts the even split is at 150 s and the window runs from 30 s to 270 s, so dips at
    // 180 s and 50 s are reachable and one at 10 s is not. With three parts the splits are at 100
    // s and 200 s: 230 s is 130 s from the first, too far, so the first cut takes 90 s. The second
    // could reach 90 s too, but the minimum part length keeps it away and it takes 230 s.
    const std::vector<Case> cases = {
        {"dip 30 s after the split", 2, {180 * kSecond}, {180 * kSecond}},
        {"dip 100 s before the split", 2, {50 * kSecond}, {50 * kSecond}},
        {"dip outside the window", 2, {10 * kSecond}, {}},
        {"three parts", 3, {90 * kSecond, 230 * kSecond}, {90 * kSecond, 230 * kSecond}},
    };
    const int64_t frames = MixFrameCount(300 * kSecond);
    // 300 s * 48000 / 1024 is 14062.5, rounded up so that the last partial frame is kept.
    EXPECT_EQ(frames, 14063);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<int64_t>> cuts =
            ChooseMixBoundaries(c.parts, FilmWithDips(300 * kSecond, c.dips), voice, mix);
        ASSERT_TRUE(cuts.has_value());
        ASSERT_EQ(cuts->size(), static_cast<size_t>(c.parts + 1));
        EXPECT_EQ(cuts->front(), 0);
        EXPECT_EQ(cuts->back(), frames);
        // 1406 frames are just under 30 s, the same length that allows one more thread.
        for (size_t i = 1; i < cuts->size(); ++i) EXPECT_GE((*cuts)[i] - (*cuts)[i - 1], 1406);
        for (size_t i = 0; i < c.expected_cuts_us.size(); ++i) {
            // Frame index to microseconds; multiplying before dividing keeps the integer division
            // from losing whole frames. The first boundary is 0, hence the i + 1.
            const int64_t cut_us = (*cuts)[i + 1] * 1024 * kSecond / 48000;
            EXPECT_LE(std::llabs(cut_us - c.expected_cuts_us[i]), 200000) << cut_us;
        }
        if (c.expected_cuts_us.empty()) {
            const int64_t cut_us = (*cuts)[1] * 1024 * kSecond / 48000;
            EXPECT_GE(cut_us, 30 * kSecond);
            EXPECT_LE(cut_us, 270 * kSecond);
        }
    }

    AudioStatistics early = FilmWithDips(300 * kSecond, {});
    // The window starts at 30 s, so points that end at 20 s leave nothing to choose from.
    std::erase_if(early.points, [](const vlc_lib::AudioProfilePoint& p) { return p.time_us > 20 * kSecond; });
    EXPECT_FALSE(ChooseMixBoundaries(2, early, voice, mix).has_value());  // no candidate in the window
    AudioStatistics no_points;
    no_points.duration_us = 300 * kSecond;
    EXPECT_FALSE(ChooseMixBoundaries(2, no_points, voice, mix).has_value());
    // 40 s are 1875 frames, while three parts need at least 3 * 1406 = 4218.
    EXPECT_FALSE(ChooseMixBoundaries(3, FilmWithDips(40 * kSecond, {}), voice, mix).has_value());  // parts too short
}

TEST_F(MovieRebuildTest, DiskSpaceChecksNameTheMissingGigabytes) {
    const std::wstring film = dir.File(L"film.mkv");
    const std::wstring rebuilt = dir.File(L"film_TTS.mkv");
    const std::wstring mixed = dir.File(L"DEVUrorov_VXTAI.mka");
    request.translations = {{"AiDiskSpaceError", L"Not enough space:"}};

    platform.sizes = {{film, 1932735283}};  // 1.8 GiB
    platform.free_space = 2 * kGiB;
    // The film alone would fit into the 2 GiB, so the shortage shows that the check asks for more
    // than the film's own size.
    EXPECT_EQ(Thrown([&] { CheckSpaceForRebuild(request, film, rebuilt); }), "Not enough space: 0.3 GB");
    platform.sizes[rebuilt] = 400 * kMiB;  // an earlier rebuilt film counts as free
    EXPECT_EQ(Thrown([&] { CheckSpaceForRebuild(request, film, rebuilt); }), "");

    // Replacing the whole map also drops the earlier rebuilt film, so its size no longer counts as
    // free space here.
    platform.sizes = {{film, kGiB}, {mixed, 256 * kMiB}};
    platform.free_space = kGiB;
    // Film and mixed track make 1.25 GiB, yet 0.5 is reported against 1 GiB free: a reserve is
    // added on top. The 1.5 GiB set next is enough.
    EXPECT_EQ(Thrown([&] { CheckSpaceForMux(request, film, mixed, rebuilt); }), "Not enough space: 0.5 GB");
    platform.free_space = kGiB + 512 * kMiB;
    EXPECT_EQ(Thrown([&] { CheckSpaceForMux(request, film, mixed, rebuilt); }), "");
}

// A film track and narration the fake analyses: 21,333 us points at -20 dB.
class RebuildSequenceTest : public MovieRebuildTest {
protected:
    RebuildSequenceTest() {
        dir.Write(L"film.mkv", "film");
        request.audio_track_index = 1;
        request.voice_language_code = "en";
        request.movie_time_ms = 4321;
        request.translations = {{"AiRemuxError", L"Remux failed"}, {"AiMixSegmentError", L"Mix part failed"}};
        // 50 s allow one thread, so the single pass is the default; tests that want a split mix
        // script a longer duration.
        Script(50);
    }

    // The film track and the narration are analysed from this same script, so both get the same
    // duration and profile. The level analysis has its own values, which lets a test tell which of
    // the two a gain came from. Call it again after fake_vlc::Reset, which discards the script.
    void Script(int64_t seconds) {
        fake_vlc::Extension& e = fake_vlc::script().extension;
        e.output_bytes = "mixed";
        e.duration_us = seconds * 1000000;
        e.channels = 2;
        e.levels[0] = -18.0f;
        e.levels[1] = -3.0f;
        e.stream_value = 77;
        e.profile_by_range = true;
        e.profile.clear();
        for (int64_t t = 0; t < e.duration_us; t += 21333) e.profile.push_back({t, -20.0f, -8.0f});
    }

    bool Rebuild() {
        return RebuildMovieWithNarration(request, narration_, dir.File(L"film_DEVUrorovAIVoice.mp3"),
                                         dir.File(L"film_TTS.mkv"), false);
    }

    // Calls, with the partial film's unique suffix and the capacities cut.
    std::vector<std::string> Operations() const {
        std::vector<std::string> calls;
        for (const std::string& call : FileOperations()) {
            // The suffix of the partial film differs between runs and the capacity is a buffer
            // size, so both are replaced by fixed text before calls are compared.
            std::string text = std::regex_replace(call, std::regex(R"(\.partial-[0-9-]+)"), ".partial");
            calls.push_back(std::regex_replace(text, std::regex(R"(capacity [0-9]+)"), "capacity N"));
        }
        return calls;
    }

    std::vector<std::wstring> Entries() const { return dir.Entries(); }

    const std::vector<uint8_t> narration_{'I', 'D', '3', 1, 2};
    const std::vector<std::wstring> kDone{L"film.mkv", L"film_DEVUrorovAIVoice.mp3", L"film_TTS.mkv"};
};

TEST_F(RebuildSequenceTest, SinglePassCallsInOrderAndLeavesOnlyTheResults) {
    CoreSeam seam(8);
    ASSERT_TRUE(Rebuild());
    const std::vector<std::string> calls = Operations();
    ASSERT_EQ(calls.size(), 8u);
    const std::vector<std::string> expected = {
        "libvlc_devurorov_extract_audio_track(<dir>\\film.mkv, 1, <dir>\\DEVUrorov_SourceAudio.mka, progress, cancel)",
        "libvlc_devurorov_get_audio_info(<dir>\\DEVUrorov_SourceAudio.mka, 0)",
        "libvlc_devurorov_analyze_audio_profile_segment(<dir>\\DEVUrorov_SourceAudio.mka, 0, 0, 50000000, 21333, "
        "capacity N, progress)",
        "libvlc_devurorov_analyze_audio_level(<dir>\\film_DEVUrorovAIVoice.mp3, 0, 0, 12, progress)",
        "libvlc_devurorov_get_audio_info(<dir>\\film_DEVUrorovAIVoice.mp3, 0)",
        "libvlc_devurorov_analyze_audio_profile_segment(<dir>\\film_DEVUrorovAIVoice.mp3, 0, 0, 50000000, 21333, "
        "capacity N, progress)",
    };
    // The first six calls hold no computed gains and can be compared whole. The mix call holds
    // decimal gains, so it is checked by its prefix and its numbers are parsed.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6), expected);
    EXPECT_TRUE(calls[6].starts_with("libvlc_devurorov_mix_ai_audio(<dir>\\DEVUrorov_SourceAudio.mka, "
                                     "<dir>\\film_DEVUrorovAIVoice.mp3, <dir>\\DEVUrorov_VXTAI.mka, 0, 2, eng, progress, "))
        << calls[6];
    // Gains: the voice level is the level analysis' first value.
    double voice_gain = 0, film_gain = 0, film_level = 0, fourth = 0;
    // The gains begin right after the "progress, " argument, which is 10 characters long.
    ASSERT_EQ(std::sscanf(calls[6].c_str() + calls[6].find("progress, ") + 10, "%lf, %lf, %lf, %lf", &voice_gain,
                          &film_gain, &film_level, &fourth),
              4);
    std::vector<vlc_lib::AudioProfilePoint> points;
    for (int64_t t = 0; t < 50000000; t += 21333) points.push_back({t, -20.0, -8.0});
    const double lm = GatedLoudness(points)->level_db;
    EXPECT_NEAR(film_level, lm, 1e-3);
    // The film's level is below -14 dB, so no attenuation applies and the gain stays at 1.
    EXPECT_NEAR(film_gain, 1.0, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(voice_gain), VolumeCurve(80.0, 200.0) + lm - (-18.0 + 3.010299956639812), 1e-3);
    EXPECT_EQ(fourth, 2.0);
    EXPECT_EQ(calls[7],
              "libvlc_devurorov_mux_audio_track(<dir>\\film.mkv, <dir>\\DEVUrorov_VXTAI.mka, <dir>\\film_TTS.mkv.partial, "
              "77, DEVUrorov ZUV, \"eng\", progress, cancel)");

    // The extracted track, the mixed track and the partial film must all be gone, the last one
    // moved to its final name.
    EXPECT_EQ(Entries(), kDone);
    EXPECT_EQ(ReadAll(dir.File(L"film_DEVUrorovAIVoice.mp3")), std::string("ID3\x01\x02"));
    EXPECT_EQ(ReadAll(dir.File(L"film_TTS.mkv")), "mixed");
    const std::vector<DadoriZIUpdate> updates = Updates();
    EXPECT_TRUE(Enabled(updates, "btnDadoriZIGet"));
    EXPECT_TRUE(Enabled(updates, "btnDadoriZIMyVoice"));
    ASSERT_EQ(Statuses(updates).size(), 6u);
    EXPECT_EQ(Statuses(updates).back(), L"Gotowe!");
    // The request to open the film comes last, when the file is already in place, and carries the
    // playback position from the request.
    const DadoriZIUpdate& last = updates.back();
    EXPECT_EQ(last.kind, DadoriZIUpdateKind::OpenNarratedMovie);
    EXPECT_EQ(last.text, dir.File(L"film_TTS.mkv"));
    EXPECT_EQ(last.position, 4321);
    EXPECT_TRUE(std::any_of(updates.begin(), updates.end(), [](const DadoriZIUpdate& u) {
        return u.kind == DadoriZIUpdateKind::SetText && u.control == "LProgressAI" && u.text == L"0 %";
    }));
}

TEST_F(RebuildSequenceTest, SplitMixSkipsTheLeadInAndJoinsTheParts) {
    CoreSeam seam(4);
    // 70 / 30 gives 2, below the 3 threads that 4 cores allow.
    Script(70);  // two parts
    ASSERT_TRUE(Rebuild());
    std::vector<std::string> segments;
    std::string concat;
    for (const std::string& call : Operations()) {
        if (call.starts_with("libvlc_devurorov_mix_ai_audio_segment(")) segments.push_back(call);
        if (call.starts_with("libvlc_devurorov_concat_ai_audio_chunk_files(")) concat = call;
    }
    ASSERT_EQ(segments.size(), 2u);
    // The parts are mixed in parallel, so their calls may be recorded in either order; sorting
    // puts part-00 first because the texts are equal up to the part number.
    std::sort(segments.begin(), segments.end());
    const std::regex segment(
        R"(libvlc_devurorov_mix_ai_audio_segment\(<dir>\\DEVUrorov_SourceAudio\.mka, <dir>\\film_DEVUrorovAIVoice\.mp3, <dir>\\DEVUrorov_VXTAI\.mka\.part-0(\d)\.mka, 0, 2, eng, (\d+), (\d+), [^,]+, [^,]+, [^,]+, 2, 96, progress\))");
    // The matches point into the strings of segments, so that vector must stay unchanged while
    // they are read.
    std::smatch first, second;
    ASSERT_TRUE(std::regex_match(segments[0], first, segment)) << segments[0];
    ASSERT_TRUE(std::regex_match(segments[1], second, segment)) << segments[1];
    const int64_t frames = MixFrameCount(70000000);
    const int64_t cut = std::stoll(second[2]);
    EXPECT_EQ(first[1], "0");
    EXPECT_EQ(std::stoll(first[2]), 0);
    EXPECT_EQ(std::stoll(first[3]), cut);
    EXPECT_EQ(second[1], "1");
    // The second part starts at the cut and covers the rest, so the two ranges meet without a gap
    // or an overlap.
    EXPECT_EQ(std::stoll(second[3]), frames - cut);
    EXPECT_GE(cut, 1406);
    EXPECT_GE(frames - cut, 1406);
    const std::string parts = "<dir>\\DEVUrorov_VXTAI.mka.part-00.mka, <dir>\\DEVUrorov_VXTAI.mka.part-01.mka";
    EXPECT_NE(concat.find(parts), std::string::npos) << concat;
    // The first list holds what is skipped in each part, the second what is kept. Part 0 skips
    // nothing; part 1 skips 97, one more than the 96 passed to the segment mix, so its lead-in is
    // not heard twice. With 3282 frames and a cut at 1641 the lists are [0, 97] and [1642, 1641].
    EXPECT_NE(concat.find("[0, 97], [" + std::to_string(cut + 1) + ", " + std::to_string(frames - cut) +
                          "], 2, <dir>\\DEVUrorov_VXTAI.mka, eng)"),
              std::string::npos)
        << concat;
    EXPECT_EQ(Entries(), kDone);
}

TEST_F(RebuildSequenceTest, FailuresAndCancelsLeaveNoWorkingFiles) {
    struct Case {
        const char* name;
        unsigned cores;
        int64_t seconds;
        std::string failing_output;
        int result;
        std::string error;  // empty: ends quietly
    };
    // Result -1 is a failure and throws, while -2 is a cancel and ends with false and no message.
    // 5 cores and 200 s give min(4, 6) = 4 parts, and the file suffix counts from 0 but the
    // message from 1, so part-01 is reported as 2/4.
    const std::vector<Case> cases = {
        {"extraction fails", 8, 50, "DEVUrorov_SourceAudio.mka", -1, "Remux failed: no such track"},
        {"extraction cancelled", 8, 50, "DEVUrorov_SourceAudio.mka", -2, ""},
        {"part 2 of 4 fails", 5, 200, ".part-01.mka", -1, "Mix part failed 2/4"},
        {"single mix fails", 8, 50, "DEVUrorov_VXTAI.mka", -1, "błąd miksowania dźwięku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the failing output and the recorded calls of the previous case, so it has to come
        // before Script.
        fake_vlc::Reset();
        Script(c.seconds);
        fake_vlc::script().extension.error = "no such track";
        fake_vlc::script().extension.result_by_output[c.failing_output] = c.result;
        CoreSeam seam(c.cores);
        std::string error;
        bool result = false;
        try {
            result = Rebuild();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(error, c.error);
        const std::vector<std::wstring> left{L"film.mkv", L"film_DEVUrorovAIVoice.mp3"};
        EXPECT_EQ(Entries(), left);  // the narration beside the film stays
        const std::vector<DadoriZIUpdate> updates = Updates();
        EXPECT_FALSE(Enabled(updates, "btnDadoriZIGet"));
        EXPECT_NE(updates.back().kind, DadoriZIUpdateKind::OpenNarratedMovie);
        // Neither joining nor muxing may start once an earlier step failed or was cancelled.
        for (const std::string& call : Operations())
            EXPECT_FALSE(call.starts_with("libvlc_devurorov_concat") || call.starts_with("libvlc_devurorov_mux")) << call;
    }
}

TEST_F(RebuildSequenceTest, WithAnOutputFolderTheNarrationMovesInOnlyAtTheEnd) {
    CoreSeam seam(8);
    const std::filesystem::path out = dir.path() / L"out";
    std::filesystem::create_directory(out);
    const std::wstring narration = (out / L"film_DEVUrorovAIVoice.mp3").wstring();
    const std::wstring rebuilt = (out / L"film_TTS.mkv").wstring();

    fake_vlc::script().extension.result_by_output["DEVUrorov_VXTAI.mka"] = -1;  // the mix fails
    EXPECT_THROW(RebuildMovieWithNarration(request, narration_, narration, rebuilt, true), std::runtime_error);
    // With an output folder the narration is kept elsewhere while the work runs, so a failed mix
    // leaves nothing in the folder, and the working copy is removed too.
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"film.mkv", L"out"}));

    // The same request then succeeds, which shows that the failed run left nothing that blocks a
    // retry.
    fake_vlc::script().extension.result_by_output.clear();
    ASSERT_TRUE(RebuildMovieWithNarration(request, narration_, narration, rebuilt, true));
    EXPECT_EQ(ReadAll(narration), std::string("ID3\x01\x02"));
    EXPECT_EQ(ReadAll(rebuilt), "mixed");
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"film.mkv", L"out"}));
    std::vector<std::wstring> inside;
    for (const auto& entry : std::filesystem::directory_iterator(out)) inside.push_back(entry.path().filename().wstring());
    // The directory iterator gives no fixed order.
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::wstring>{L"film_DEVUrorovAIVoice.mp3", L"film_TTS.mkv"}));
}

TEST_F(MovieRebuildTest, CallbacksUseTheirContextAndClampProgress) {
    AudioJobContext context{&request, &platform};
    ReportAudioJobProgress(&context, 150);
    ReportAudioJobProgress(&context, -5);
    std::vector<DadoriZIUpdate> updates = Updates();
    // Each report posts its value first and its text second, so the values are at 0 and 2.
    ASSERT_EQ(updates.size(), 4u);  // value and text per report
    EXPECT_EQ(updates[0].value, 100.0);
    EXPECT_EQ(updates[2].value, 0.0);
    EXPECT_FALSE(IsAudioJobCancelled(&context));
    job.Cancel();
    EXPECT_TRUE(IsAudioJobCancelled(&context));
    ReportAudioJobProgress(&context, 50);
    // Updates hands out what was posted since its last call, so an empty result means that a
    // report after the cancel posts nothing.
    EXPECT_TRUE(Updates().empty());
    // A cancel (-2) and a positive result both return quietly; the caller has to tell them apart
    // itself.
    EXPECT_NO_THROW(CheckRemuxResult(request, -2));
    EXPECT_NO_THROW(CheckRemuxResult(request, 3));
}

}  // namespace
}  // namespace player_core
