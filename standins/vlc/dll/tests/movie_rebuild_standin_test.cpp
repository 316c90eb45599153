// The film rebuild doing real audio work through the stand-in under Wine:
// the rebuilt film carries the narration track, and a mix in two parts
// joins as long as a single pass.

#include "player/voiceover/movie_rebuild.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_extensions.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "test_support/voiceover/job_platform_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace player_core {
namespace {

using namespace std::chrono_literals;
using test_support::ReadAll;
using test_support::voiceover::ScopedProcessorCount;

// Builds the path under which Wine sees a Linux file, as its Z: drive maps to the Unix root: a
// media folder of /m and the name film.mkv give Z:\m\film.mkv. Each char is widened on its own, so
// folder and name must be plain ASCII.
std::wstring Media(const std::string& name) {
    std::wstring out = L"Z:";
    for (char c : std::string(DEVUROROV_VLC_MEDIA) + "/" + name) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return out;
}

// The file jobs run in the helper that an instance starts.
class RebuildStandinTest : public test_support::voiceover::JobPlatformTest {
protected:
    // The instance is already created by its member initializer when this runs. A fatal failure
    // here keeps the test body from running without one.
    void SetUp() override { ASSERT_NE(instance, nullptr); }
    ~RebuildStandinTest() override { vlc_lib::ReleaseInstance(instance); }

    // Working on a copy keeps the generated media untouched and puts the film inside the directory
    // whose entries the tests compare. The copy throws if the target already exists.
    std::wstring CopyIn(const std::string& name) {
        const std::wstring target = dir.File(std::wstring(name.begin(), name.end()));
        std::filesystem::copy_file(Media(name), target);
        return target;
    }
    std::vector<uint8_t> Narration() const {
        const std::string bytes = ReadAll(Media("narration.mp3"));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    libvlc_instance_t* instance = vlc_lib::CreateInstance();
};

TEST_F(RebuildStandinTest, TheRebuiltFilmCarriesTheNarrationTrackInTheVoiceLanguage) {
    ScopedProcessorCount cores(8);
    request.movie_path = CopyIn("film.mkv");
    request.audio_track_index = 0;
    request.voice_language_code = "en";
    // The narration goes in as bytes, and the rebuild itself writes the MP3, which is why the
    // listing below expects that file too.
    ASSERT_TRUE(RebuildMovieWithNarration(request, Narration(), dir.File(L"film_DEVUrorovAIVoice.mp3"),
                                          dir.File(L"film_TTS.mkv"), false))
        << libvlc_errmsg();
    // The comparison is exact, so a leftover temporary file fails the test just as a missing
    // result does.
    EXPECT_EQ(dir.Entries(), (std::vector<std::wstring>{L"film.mkv", L"film_DEVUrorovAIVoice.mp3", L"film_TTS.mkv"}));

    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(vlc_lib::OpenAndPlay(player, dir.File(L"film_TTS.mkv"), nullptr, nullptr, false, false, nullptr));
    std::vector<vlc_lib::TrackInfo> tracks;
    // Tracks may show up only some time after playback starts, so this polls up to 200 times, 50
    // ms apart, about 10 s in all, and stops at the third track.
    for (int i = 0; i < 200 && tracks.size() < 3; ++i) {
        vlc_lib::GetAudioTracks(player, &tracks);
        if (tracks.size() < 3) std::this_thread::sleep_for(50ms);
    }
    // The player is released before the checks, because a failing ASSERT returns at once and would
    // skip the cleanup.
    vlc_lib::StopAsync(player);
    vlc_lib::ReleasePlayer(player);
    // This must be fatal, since the next checks read index 2.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_NE(tracks[2].name.find(L"DEVUrorov ZUV"), std::wstring::npos) << vlc_lib::WideToUtf8(tracks[2].name);
    // The request's two-letter "en" comes back from the film as the three-letter "eng".
    EXPECT_EQ(tracks[2].language, L"eng");
}

// With an output folder the narration is analysed under its partial name,
// which libVLC must take by content.
TEST_F(RebuildStandinTest, AnOutputFolderGetsTheNarrationAndTheFilm) {
    ScopedProcessorCount cores(8);
    request.movie_path = CopyIn("film.mkv");
    const std::filesystem::path out = dir.path() / L"film";
    std::filesystem::create_directory(out);
    ASSERT_TRUE(RebuildMovieWithNarration(request, Narration(), (out / L"film_DEVUrorovAIVoice.mp3").wstring(),
                                          (out / L"film_TTS.mkv").wstring(), true))
        << libvlc_errmsg();
    std::vector<std::wstring> inside;
    for (const auto& entry : std::filesystem::directory_iterator(out)) inside.push_back(entry.path().filename().wstring());
    // Directory iteration has no guaranteed order, so the names are sorted before comparing.
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::wstring>{L"film_DEVUrorovAIVoice.mp3", L"film_TTS.mkv"}));
    // Beside the source film only the output folder may remain, so no work file is left next to
    // it.
    EXPECT_EQ(dir.Entries(), (std::vector<std::wstring>{L"film", L"film.mkv"}));
    vlc_lib::AudioStreamInfo info;
    // Index 2 is the third audio track, so success shows that the narration was added after the
    // film's own two.
    EXPECT_TRUE(vlc_lib::GetAudioInfo((out / L"film_TTS.mkv").wstring(), 2, &info));
}

TEST_F(RebuildStandinTest, ATwoPartMixIsAsLongAsASinglePass) {
    request.movie_path = CopyIn("long.mkv");
    const std::wstring narration = CopyIn("narration.mp3");
    const std::wstring source = dir.File(L"source.mka");
    int64_t stream_value = 0;
    ASSERT_EQ(vlc_lib::ExtractAudioTrack(request.movie_path, 0, source, &stream_value, nullptr, nullptr, nullptr), 0)
        << libvlc_errmsg();
    // Both loudness results are measured once and shared by the two mixes, leaving the processor
    // count as the only difference in their input.
    AudioStatistics film;
    AudioStatistics voice;
    ASSERT_TRUE(AnalyzeMovieLoudness(request, source, &film));
    ASSERT_TRUE(AnalyzeMovieLoudness(request, narration, &voice));
    EXPECT_NEAR(static_cast<double>(film.duration_us), 70e6, 2e5);

    // Mixes under the given processor count, which is overridden only until the lambda returns,
    // and yields the duration read back from the finished file. It uses EXPECT because a fatal
    // ASSERT cannot be used in a function that returns a value.
    const auto mixed_length = [&](unsigned core_count, const wchar_t* name) {
        ScopedProcessorCount cores(core_count);
        EXPECT_TRUE(MixNarrationIntoTrack(request, source, narration, dir.File(name), film, voice)) << libvlc_errmsg();
        vlc_lib::AudioStreamInfo info;
        EXPECT_TRUE(vlc_lib::GetAudioInfo(dir.File(name), 0, &info));
        return info.duration_us;
    };
    const int64_t single = mixed_length(1, L"single.mka");
    // The override inside the lambda has ended by now, so the thread count check needs its own. It
    // proves that the film is long enough for two parts at four processors; otherwise the
    // comparison would set one single pass against another.
    ScopedProcessorCount four(4);
    EXPECT_EQ(ChooseAnalysisThreadCount(film.duration_us), 2);
    const int64_t split = mixed_length(4, L"split.mka");
    // The lengths may differ by about 21 ms either way: 70,000,000 against 70,021,333 microseconds
    // passes, one microsecond more fails.
    EXPECT_LE(std::llabs(split - single), 21333) << single << " " << split;
    // Only the inputs, the extracted track and the two mixes may remain, so partial files of the
    // split mix must be gone.
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::wstring>{L"long.mkv", L"narration.mp3", L"single.mka", L"source.mka", L"split.mka"}));
}

}  // namespace
}  // namespace player_core
