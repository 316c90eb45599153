// The helper's file jobs on the generated films, run in this process.

#include "standins/vlc/helper/media_jobs.h"
#include "standins/vlc/helper/pcm.h"
#include "standins/vlc/helper/subtitles.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace vlc_standin::helper {
namespace {

const std::string kMedia = DEVUROROV_VLC_MEDIA;

// Binary mode keeps "\r\n" as it is, which the subtitle test compares. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct StreamInfo {
    int type;
    int rate;
    std::string title, language;
};
// The streams of a file and its length in µs, through libavformat.
std::vector<StreamInfo> Streams(const std::string& path, int64_t* duration_us = nullptr) {
    AVFormatContext* c = nullptr;
    std::vector<StreamInfo> out;
    // An empty list means that the file could not be opened.
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(c, nullptr);
    for (unsigned i = 0; i < c->nb_streams; ++i) {
        auto* s = c->streams[i];
        auto* title = av_dict_get(s->metadata, "title", nullptr, 0);
        auto* language = av_dict_get(s->metadata, "language", nullptr, 0);
        // The strings are copied here because closing the input frees the metadata they point
        // into.
        out.push_back({s->codecpar->codec_type, s->codecpar->sample_rate, title ? title->value : "",
                       language ? language->value : ""});
    }
    if (duration_us) *duration_us = c->duration;
    avformat_close_input(&c);
    return out;
}

// Sample frames of a file's first stream holding 16-bit PCM.
int64_t PcmFrames(const std::string& path) {
    AVFormatContext* c = nullptr;
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(c, nullptr);
    int64_t bytes = 0;
    int channels = c->streams[0]->codecpar->ch_layout.nb_channels;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(c, packet) >= 0) {
        if (packet->stream_index == 0) bytes += packet->size;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&c);
    // Two bytes per sample and channel: 4096 bytes of stereo are 1024 frames. -1 means that the
    // file did not open or its stream has no channels.
    return channels ? bytes / (2 * channels) : -1;
}

class MediaJobsTest : public ::testing::Test {
protected:
    // One libVLC instance serves all tests of the suite; the jobs get it as an argument.
    static void SetUpTestSuite() {
        const char* args[] = {"--quiet", "--aout=dummy", "--vout=dummy"};
        vlc = libvlc_new(3, args);
    }
    static void TearDownTestSuite() { libvlc_release(vlc); }
    // Gives a path of this process's own, clears what an earlier run or call left there, and notes
    // it for TearDown. Tests also find their files through made, in the order of these calls.
    std::string Out(const std::string& name) {
        std::string path = "/tmp/devurorov-jobs-test-" + std::to_string(getpid()) + "-" + name;
        made.push_back(path);
        unlink(path.c_str());
        return path;
    }
    void TearDown() override {
        for (auto& p : made) unlink(p.c_str());
    }
    static libvlc_instance_t* vlc;
    JobContext job;
    std::vector<std::string> made;
};
libvlc_instance_t* MediaJobsTest::vlc = nullptr;

// The second case gives 0.5 * 4000 + 0.25 * 4000 = 3000. In the third, 6 dB is a factor of
// 10^(6/20) = 1.9953, so the film falls to about 5012 and the sum is 6012.
TEST(MixerTest, GainsDuckingAndClipping) {
    struct Case {
        MixGains gains;
        int16_t film, voice;
        double expected;  // the last sample of a block of that constant input
    } cases[] = {
        {{1.0f, 1.0f, -23.0f, 0.0f}, 1000, 2000, 3000},
        {{0.5f, 0.25f, -23.0f, 0.0f}, 4000, 4000, 3000},
        {{1.0f, 1.0f, -23.0f, 6.0f}, 10000, 1000, 10000 / 1.9953 + 1000},  // speech: film lowered by 6 dB
        {{1.0f, 1.0f, -23.0f, 6.0f}, 10000, 0, 10000},                     // silence: no ducking
        {{1.0f, 1.0f, -23.0f, 0.0f}, 30000, 30000, 32767},                 // clipped
    };
    for (const Case& c : cases) {
        Mixer mixer(c.gains, 2);
        std::vector<int16_t> film(2 * kMixFrame, c.film), voice(2 * kMixFrame, c.voice);
        mixer.MixBlock(film.data(), voice.data(), kMixFrame);
        // The last sample is compared, with 2 to spare for rounding.
        EXPECT_NEAR(film.back(), c.expected, 2) << c.film << " + " << c.voice;
    }
}

TEST(WavTest, WrittenSamplesReadBack) {
    std::string path = "/tmp/devurorov-wav-test-" + std::to_string(getpid()) + ".wav";
    {
        auto w = WavWriter::Create(path, 48000, 2);
        ASSERT_TRUE(w);
        int16_t samples[] = {1, -1, 2, -2, 3, -3};
        ASSERT_TRUE(w->WriteSilence(5));
        ASSERT_TRUE(w->Write(samples, 3));
        ASSERT_TRUE(w->Close());
    }
    auto r = WavReader::Open(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rate(), 48000u);
    EXPECT_EQ(r->channels(), 2u);
    EXPECT_EQ(r->frames(), 8);
    // The file has 5 silent frames and 3 written ones. Skipping 6 passes the silence and (1, -1),
    // so a request for 4 frames gets the remaining 2, starting with (2, -2).
    ASSERT_TRUE(r->Skip(6));
    int16_t got[8] = {};
    EXPECT_EQ(r->Read(got, 4), 2u);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[3], -3);
    unlink(path.c_str());
    EXPECT_FALSE(WavReader::Open(kMedia + "/film_missing.wav"));
}

TEST_F(MediaJobsTest, ExtractsTheChosenTrackOrSaysWhy) {
    std::string out = Out("a1.mka");
    JobResult r = ExtractAudioTrack(vlc, kMedia + "/film.mkv", 1, out, job);
    ASSERT_EQ(r.state, JobState::Done) << r.message;
    // On success the value is the length in microseconds, here about 5 s.
    EXPECT_NEAR(double(r.value), 5e6, 2e5);
    auto streams = Streams(out);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].rate, 44100);  // track 1, not track 0

    r = ExtractAudioTrack(vlc, kMedia + "/film.mkv", 2, Out("none.mka"), job);
    EXPECT_EQ(r.state, JobState::Failed);
    EXPECT_NE(r.message.find("no audio track 2"), std::string::npos);
    r = ExtractAudioTrack(vlc, kMedia + "/missing.mkv", 0, Out("none2.mka"), job);
    EXPECT_EQ(r.state, JobState::Failed);
    // made[1] and made[2] are the outputs of the two failed jobs; a failure must not leave a file
    // behind.
    EXPECT_FALSE(Exists(made[1]) || Exists(made[2]));
}

// The single-pass mix and two joined parts cut as the callers cut them give
// the same length; the mux adds the narration titled and in its language.
TEST_F(MediaJobsTest, MixesJoinsAndMuxes) {
    MixJob mix;
    mix.source = kMedia + "/film.mkv";
    mix.narration = kMedia + "/narration.mp3";
    mix.output = Out("mixed.mka");
    mix.gains = {0.8f, 0.5f, -20.0f, 2.0f};
    JobResult r = MixNarration(vlc, mix, job);
    ASSERT_EQ(r.state, JobState::Done) << r.message;
    auto streams = Streams(mix.output);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].rate, 48000);
    // The lead frame and the film (its decoder may keep some of its priming).
    EXPECT_NEAR(double(PcmFrames(mix.output)), 1024 + 5 * 48000, 1024);

    // 240000 samples are 234.4 frames of 1024, and the division rounds up so that the last partial
    // frame is kept.
    int64_t frames = (5 * 48000 + 1023) / 1024;  // 235
    int64_t split = 120;
    MixJob part0 = mix, part1 = mix;
    part0.output = Out("part-00.mka");
    part0.frame_count = split;
    part1.output = Out("part-01.mka");
    part1.start_frame = split;
    part1.frame_count = frames - split;
    // The second part carries 96 extra frames ahead of its own, which the join has to drop again.
    part1.lead_frames = 96;
    ASSERT_EQ(MixNarration(vlc, part0, job).state, JobState::Done);
    ASSERT_EQ(MixNarration(vlc, part1, job).state, JobState::Done);
    // One lead frame comes on top of the frames asked for: 121 here, and 1 + 96 + 115 = 212 in the
    // second part.
    EXPECT_EQ(PcmFrames(part0.output), (1 + split) * 1024);
    EXPECT_EQ(PcmFrames(part1.output), (1 + 96 + frames - split) * 1024);

    std::string joined = Out("joined.mka");
    // A chunk names a file, the frames to skip and the frames to take. The first gives 121 from
    // its start, the second skips 97 and gives 115, together 236: the whole film and a single lead
    // frame.
    r = ConcatChunks(vlc, {{part0.output, 0, split + 1}, {part1.output, 96 + 1, frames - split}}, joined, "pol",
                     job);
    ASSERT_EQ(r.state, JobState::Done) << r.message;
    EXPECT_EQ(PcmFrames(joined), (frames + 1) * 1024);
    EXPECT_EQ(Streams(joined)[0].language, "pol");

    MuxJob mux{kMedia + "/film.mkv", joined, Out("rebuilt.mkv"), 5000000, "DEVUrorov ZUV", "pol"};
    r = MuxNarrationTrack(vlc, mux, job);
    ASSERT_EQ(r.state, JobState::Done) << r.message;
    streams = Streams(mux.output);
    // The film's own four streams keep their places, and the narration comes last.
    ASSERT_EQ(streams.size(), 5u);
    EXPECT_EQ(streams[1].language, "eng");
    EXPECT_EQ(streams[3].type, AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(streams[4].type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(streams[4].title, "DEVUrorov ZUV");
    EXPECT_EQ(streams[4].language, "pol");
}

TEST_F(MediaJobsTest, ACancelledJobLeavesNoOutput) {
    Jobs jobs;
    std::string out = Out("cancelled.mkv");
    { std::ofstream(out) << ""; }  // the caller's empty partial file
    // The job waits for the cancel before it starts to mux, so the mux surely meets a cancelled
    // context and the outcome does not depend on timing.
    uint32_t id = jobs.Start([&](JobContext& ctx) {
        while (!ctx.cancelled()) usleep(1000);
        MuxJob mux{kMedia + "/film.mkv", kMedia + "/narration.mp3", out, 0, "t", ""};
        return MuxNarrationTrack(vlc, mux, ctx);
    });
    jobs.Cancel(id);
    // Polling ends at the first status other than running, or when the job is not known. That
    // status is handed out once, so the next Poll finds nothing.
    std::optional<JobStatus> status;
    while ((status = jobs.Poll(id)) && status->state == JobState::Running) usleep(1000);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, JobState::Cancelled);
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(jobs.Poll(id)) << "a reported job is forgotten";
}

TEST_F(MediaJobsTest, SubtitleTracksBecomeSrt) {
    std::string why;
    // The result counts all streams of the file, not just subtitles: track 0 is stream 3 in one
    // film and stream 2 in the other.
    EXPECT_EQ(SubtitleStreamIndex(kMedia + "/film.mkv", 0, &why), 3);
    EXPECT_EQ(SubtitleStreamIndex(kMedia + "/film.mp4", 0, &why), 2);
    EXPECT_FALSE(SubtitleStreamIndex(kMedia + "/film.mkv", 1, &why));
    EXPECT_NE(why.find("no subtitle track 1"), std::string::npos);
    EXPECT_FALSE(SubtitleStreamIndex(kMedia + "/missing.mkv", 0, &why));

    // The generated films carry the subtitle 21 ms late (the AAC priming
    // shift of their writer), as libVLC shows it too.
    const std::string expected =
        "1\r\n00:00:00,521 --> 00:00:02,021\r\nHello from the film\r\n\r\n"
        "2\r\n00:00:02,521 --> 00:00:04,021\r\nSecond line\r\n\r\n";
    for (const char* film : {"/film.mkv", "/film.mp4", "/subtitle.srt"}) {
        // The name is the same in each round, and Out removes the previous file, so a stale result
        // cannot pass for a new one.
        std::string out = Out("out.srt");
        JobResult r = ExtractSubtitleTrack(kMedia + film, 0, out, job);
        ASSERT_EQ(r.state, JobState::Done) << film << ": " << r.message;
        std::string text = ReadAll(out);
        if (std::string(film) != "/subtitle.srt") EXPECT_EQ(text, expected) << film;
        else EXPECT_EQ(text, "1\r\n00:00:00,500 --> 00:00:04,500\r\nStand-in subtitle\r\n\r\n");
    }
    JobResult r = ExtractSubtitleTrack(kMedia + "/clip.mp4", 0, Out("none.srt"), job);
    EXPECT_EQ(r.state, JobState::Failed);
    EXPECT_FALSE(Exists(made.back()));
    // Style tags in braces vanish, "\N" becomes a line break and "\h" a space.
    EXPECT_EQ(PlainSubtitleText("{\\i1}Hi{\\i0}\\Nthere\\hnow"), "Hi\nthere now");
}

}  // namespace
}  // namespace vlc_standin::helper
