// The helper process playing the generated clip with libVLC 3, driven over
// the protocol the way the DLL drives it.

#include "standins/vlc/tests/helper_process.h"
#include "standins/vlc/wire/layout.h"
#include "standins/vlc/wire/ops.h"
#include "standins/vlc/wire/shared_file.h"
#include "standins/vlc/wire/tracks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <thread>
#include <map>

namespace vlc_standin::testing {
namespace {

using namespace std::chrono_literals;
using wire::Reader;
using wire::Writer;

const std::string kMedia = DEVUROROV_VLC_MEDIA;
const std::string kClip = kMedia + "/clip.mp4";
const std::string kSubtitle = kMedia + "/subtitle.srt";
// 32 hex digits, the form a slave's track ids carry before their "/".
const std::string kPrefix = "00112233445566778899aabbccddeeff";

// A fresh writer for one request, so that its fields can be chained in wire order within a single
// expression.
Writer W() { return Writer(); }

// A payload of one event after its leading player handle.
Reader After(const RecordedEvent& e) {
    Reader r(e.payload);
    r.U32();
    return r;
}

// Gives every test its own helper process with an instance, a player and the clip set as its
// media, but not yet playing. The helpers below turn requests into plain values and search the
// recorded events for this player.
class HelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        helper = HelperProcess::Start();
        ASSERT_TRUE(helper) << "the helper did not start";
        Writer args;
        const char* argv[] = {"--ignore-config", "--quiet", "--no-volume-save", "--mmdevice-passthrough=0",
                              "--spdif", "--subsdec-encoding=system"};
        // The count goes ahead of the strings and must match the length of argv.
        args.U32(6);
        for (auto* a : argv) args.Str(a);
        instance = U32Of(wire::kInstanceNew, args);
        ASSERT_NE(instance, 0u);
        player = U32Of(wire::kPlayerNew, W().U32(instance));
        ASSERT_NE(player, 0u);
        media = U32Of(wire::kMediaNewPath, W().U32(instance).Str(kClip));
        ASSERT_NE(media, 0u);
        ASSERT_TRUE(helper->Call(wire::kPlayerSetMedia, W().U32(player).U32(media)));
    }

    // A call without a reply gives 0, which the tests take as "no handle".
    uint32_t U32Of(uint16_t op, const Writer& w) {
        auto reply = helper->Call(op, w);
        return reply ? Reader(*reply).U32() : 0;
    }
    // -999 stands for a call without a reply; it differs from the 0 and -1 that the tests expect
    // as answers.
    int32_t I32Of(uint16_t op, const Writer& w) {
        auto reply = helper->Call(op, w);
        return reply ? Reader(*reply).I32() : -999;
    }
    int64_t I64Of(uint16_t op, const Writer& w) {
        auto reply = helper->Call(op, w);
        return reply ? Reader(*reply).I64() : -999;
    }

    // A failed ASSERT leaves this function but not the test that called it.
    void Play() { ASSERT_EQ(I32Of(wire::kPlayerPlay, W().U32(player)), 0); }

    // Events of this player with the given op.
    std::vector<RecordedEvent> Of(uint16_t op, const std::vector<RecordedEvent>& all) {
        std::vector<RecordedEvent> out;
        for (auto& e : all)
            if (e.op == op && e.subject() == player) out.push_back(e);
        return out;
    }
    // Searches the whole history, so a state that was reached and left again still counts. To wait
    // for a second visit, a test has to look from a marked index, as WaitTimeAtLeast can.
    bool WaitState(int state, std::chrono::milliseconds timeout = 10s) {
        return helper->WaitFor(
            [&](const std::vector<RecordedEvent>& all) {
                for (auto& e : Of(wire::kEventState, all))
                    if (After(e).I32() == state) return true;
                return false;
            },
            timeout);
    }
    // Waits for a position report at or after `us`; returns its time.
    int64_t WaitTimeAtLeast(int64_t us, size_t after_event = 0, std::chrono::milliseconds timeout = 10s) {
        // Events before index after_event are passed over, which keeps reports from before a seek
        // from satisfying the wait. The result stays -1 when the time runs out.
        int64_t seen = -1;
        helper->WaitFor(
            [&](const std::vector<RecordedEvent>& all) {
                for (size_t i = after_event; i < all.size(); ++i) {
                    if (all[i].op != wire::kEventPosition || all[i].subject() != player) continue;
                    int64_t t = After(all[i]).I64();
                    if (t >= us) {
                        seen = t;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return seen;
    }
    // Type 0 is audio, 1 video and 2 subtitles. A request without a reply gives an empty list, the
    // same as a player without such tracks.
    std::vector<wire::TrackRecord> Tracks(int type) {
        std::vector<wire::TrackRecord> out;
        auto reply = helper->Call(wire::kTracksGet, W().U32(player).I32(type).Bool(false));
        if (!reply) return out;
        Reader r(*reply);
        uint32_t n = r.U32();
        for (uint32_t i = 0; i < n; ++i) out.push_back(wire::ReadTrack(r));
        return out;
    }

    std::unique_ptr<HelperProcess> helper;
    uint32_t instance = 0, player = 0, media = 0;
};

// Plays the 5 s clip through and then checks the finished recording: the order of the first or
// last event of each kind, and the values they carry.
TEST_F(HelperTest, PlaysToTheEndWithEventsInLibVlc4Order) {
    Play();
    ASSERT_TRUE(helper->WaitFor(
        [&](const std::vector<RecordedEvent>& all) {
            for (auto& e : Of(wire::kEventMediaStopping, all))
                if (After(e).U32() == media) return true;
            return false;
        },
        20s));
    // The stopped state follows the stopping event, so the list is copied only after both have
    // arrived; an earlier copy could miss the last one.
    ASSERT_TRUE(WaitState(4));
    auto all = helper->Events();

    // The media change comes first and names our media.
    size_t changed = all.size(), opening = all.size(), playing = all.size(), length = all.size(),
           stopping = all.size(), stopped = all.size();
    // all.size() means "not seen", and it is larger than any real index. If opening never came,
    // the check that it precedes playing fails, because no index exceeds all.size(). The start
    // events keep their first index, while stopping and stopped keep their last.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].subject() != player) continue;
        Reader r = After(all[i]);
        switch (all[i].op) {
        case wire::kEventMediaChanged:
            if (changed == all.size()) {
                changed = i;
                EXPECT_EQ(r.U32(), media);
            }
            break;
        case wire::kEventState: {
            int s = r.I32();
            if (s == 1 && opening == all.size()) opening = i;
            if (s == 2 && playing == all.size()) playing = i;
            if (s == 4) stopped = i;
            break;
        }
        case wire::kEventLength:
            if (length == all.size()) {
                length = i;
                // The length is in microseconds: 5 s, give or take 0.2 s.
                EXPECT_NEAR(r.I64(), 5'000'000, 200'000);
            }
            break;
        case wire::kEventMediaStopping:
            stopping = i;
            EXPECT_EQ(r.U32(), media);
            // 1 is kStopEos; a stop asked for by the user would be 2 and an error 0.
            EXPECT_EQ(r.I32(), 1) << "end of stream";
            break;
        default: break;
        }
    }
    EXPECT_LT(changed, opening);
    EXPECT_LT(opening, playing);
    EXPECT_LT(length, stopping);
    EXPECT_LT(stopping, stopped);

    // Time reports in microseconds that advance, with position and length.
    auto times = Of(wire::kEventPosition, all);
    ASSERT_GE(times.size(), 5u);
    int64_t last = -1;
    for (auto& e : times) {
        Reader r = After(e);
        int64_t t = r.I64();
        double position = r.F64();
        double rate = r.F64();
        // Equal times are allowed, since two reports may carry the same time; a step back is not.
        EXPECT_GE(t, last);
        last = t;
        EXPECT_GE(position, 0.0);
        EXPECT_LE(position, 1.0);
        EXPECT_DOUBLE_EQ(rate, 1.0);
    }
    EXPECT_GT(last, 4'000'000);
    EXPECT_EQ(I32Of(wire::kPlayerGetState, W().U32(player)), 4);
}

TEST_F(HelperTest, PausesAndSeeks) {
    Play();
    ASSERT_GE(WaitTimeAtLeast(500'000), 500'000);
    helper->Call(wire::kPlayerSetPause, W().U32(player).I32(1));
    ASSERT_TRUE(WaitState(3));
    // The time is read twice, 400 ms apart, and must be exactly the same, so a clock that runs on
    // during the pause is noticed.
    int64_t paused_at = I64Of(wire::kPlayerGetTime, W().U32(player));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(I64Of(wire::kPlayerGetTime, W().U32(player)), paused_at);
    EXPECT_EQ(I32Of(wire::kPlayerGetState, W().U32(player)), 3);

    EXPECT_EQ(I32Of(wire::kPlayerSetTime, W().U32(player).I64(3'000'000).Bool(false)), 0);
    // Taken after the seek was answered and before playback resumes, so that the wait below looks
    // only at reports from here on.
    size_t mark = helper->Events().size();
    helper->Call(wire::kPlayerSetPause, W().U32(player).I32(0));
    int64_t t = WaitTimeAtLeast(3'000'000, mark);
    EXPECT_GE(t, 3'000'000);
    // The upper bound lies just short of the clip's 5 s end; a first report beyond it would mean
    // that playback did not resume near the target.
    EXPECT_LT(t, 4'900'000);
    // A negative time is refused with -1.
    EXPECT_EQ(I32Of(wire::kPlayerSetTime, W().U32(player).I64(-5).Bool(true)), -1);
}

// Checks the clip's own tracks first, then adds a subtitle file and follows its track through
// being added, selected, unselected and selected again.
TEST_F(HelperTest, ListsTracksAndSelectsTheSubtitleSlave) {
    Play();
    ASSERT_TRUE(WaitState(2));
    // The wait gives -1 on a timeout, so comparing with 0 is enough to tell that playback got
    // going.
    ASSERT_GE(WaitTimeAtLeast(200'000), 0);

    auto audio = Tracks(0);
    ASSERT_EQ(audio.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a "starts with" test.
    EXPECT_EQ(audio[0].id.rfind("audio/", 0), 0u) << audio[0].id;
    EXPECT_EQ(audio[0].language, "eng");
    EXPECT_EQ(audio[0].channels, 2u);
    EXPECT_EQ(audio[0].rate, 48000u);
    // The letters sit lowest byte first: 0x6d 'm', 0x70 'p', 0x34 '4', 0x61 'a'.
    EXPECT_EQ(audio[0].codec, 0x6134706du) << "mp4a";
    EXPECT_TRUE(audio[0].selected);

    auto video = Tracks(1);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].id.rfind("video/", 0), 0u) << video[0].id;
    EXPECT_EQ(video[0].width, 320u);
    EXPECT_EQ(video[0].height, 240u);
    // Multiplying instead of dividing accepts 25 frames per second in any form, such as 25/1 or
    // 50/2.
    EXPECT_EQ(video[0].frame_rate_num, 25u * video[0].frame_rate_den);
    EXPECT_TRUE(Tracks(2).empty());

    // Selecting the audio track again by its id works; a made-up id does not.
    auto select = [&](int type, const std::string& id) {
        auto reply = helper->Call(wire::kTrackSelect, W().U32(player).I32(type).Str(id));
        return reply && Reader(*reply).Bool();
    };
    EXPECT_TRUE(select(0, audio[0].id));
    EXPECT_FALSE(select(0, "audio/77"));
    // An id that exists is still refused when the type asked for is not its own.
    EXPECT_FALSE(select(1, audio[0].id));

    EXPECT_EQ(I32Of(wire::kPlayerAddSlave, W().U32(player).I32(0).Str("file://" + kSubtitle).Bool(true).Str(kPrefix)),
              0);
    std::string slave_id;
    ASSERT_TRUE(helper->WaitFor(
        [&](const std::vector<RecordedEvent>& all) {
            for (auto& e : Of(wire::kEventTrackList, all)) {
                Reader r = After(e);
                int action = r.I32(), type = r.I32();
                std::string id = r.Str();
                // Action 0 with type 2 is a subtitle track being added. Its id is taken from the
                // event and compared with the track list later.
                if (action == 0 && type == 2) slave_id = id;
            }
            return !slave_id.empty();
        },
        5s));
    EXPECT_EQ(slave_id.find('/'), 32u) << slave_id;
    EXPECT_EQ(slave_id.substr(0, 32), kPrefix);

    std::vector<wire::TrackRecord> subtitles;
    // The slave becomes selected without a select request, but some time after it is listed, so
    // the list is polled up to 50 times with 50 ms between.
    for (int i = 0; i < 50; ++i) {
        subtitles = Tracks(2);
        if (!subtitles.empty() && subtitles[0].selected) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].id, slave_id);
    EXPECT_TRUE(subtitles[0].selected);

    // Unselecting the type keeps the track in the list and clears its selected mark.
    helper->Call(wire::kTrackUnselectType, W().U32(player).I32(2));
    for (int i = 0; i < 50 && !Tracks(2).empty() && Tracks(2)[0].selected; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(Tracks(2).size(), 1u);
    EXPECT_FALSE(Tracks(2)[0].selected);
    EXPECT_TRUE(select(2, slave_id));
    for (int i = 0; i < 50 && !Tracks(2)[0].selected; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(Tracks(2)[0].selected);
}

// Acts as the reader of the video file: it maps the file of the generation a picture names, claims
// the slot, checks some pixels and gives the slot back, until ten pictures have passed.
TEST_F(HelperTest, PicturesArriveInSharedMemoryWithTheTestPattern) {
    Play();
    // libVLC may open more than one output at the start (it tries hardware
    // decoding first); each comes with its own file, and pictures name theirs.
    std::map<uint32_t, std::string> paths;
    std::map<uint32_t, std::array<uint32_t, 3>> sizes;
    std::unique_ptr<wire::SharedFile> file;
    uint32_t mapped = 0;
    int checked = 0;
    uint64_t last_sequence = 0;
    // The predicate runs again on the whole list after new events. This index outlives the runs,
    // so an event is handled once and a slot is not claimed twice for the same picture.
    size_t seen = 0;
    helper->WaitFor(
        [&](const std::vector<RecordedEvent>& all) {
            for (; seen < all.size(); ++seen) {
                const auto& e = all[seen];
                if (e.subject() != player) continue;
                Reader r = After(e);
                if (e.op == wire::kEventVideoFormat) {
                    uint32_t generation = r.U32();
                    paths[generation] = r.Str();
                    uint32_t width = r.U32(), height = r.U32(), pitch = r.U32();
                    sizes[generation] = {width, height, pitch};
                    continue;
                }
                if (e.op != wire::kEventVideoPicture) continue;
                uint32_t generation = r.U32();
                uint32_t slot = r.U32();
                uint64_t sequence = r.U64();
                // A picture of another generation lies in another file, so the file is changed
                // before its slot is touched. 0 stands for nothing mapped yet.
                if (generation != mapped) {
                    EXPECT_EQ(sizes[generation], (std::array<uint32_t, 3>{320, 240, 320 * 4}));
                    file = wire::SharedFile::Open(paths[generation], wire::VideoFileSize(320 * 4, 240));
                    // A file that cannot be opened costs just this picture; mapped stays as it
                    // was, and the next picture tries again.
                    if (!file) continue;
                    mapped = generation;
                    // Tells the helper that the file is mapped. The last check of this test relies
                    // on the file's name going away afterwards.
                    helper->peer().Post(wire::kVideoMapped, W().U32(player).U32(generation));
                }
                auto* header = static_cast<wire::VideoHeader*>(file->data());
                EXPECT_EQ(header->magic, wire::kVideoMagic);
                uint32_t expected = wire::kSlotReady;
                // Claims the slot by changing ready to reading in one atomic step. If the slot is
                // in another state by now, the exchange fails and the picture is skipped, so
                // pixels are not read while they may be written.
                if (!wire::SlotState(header, slot).compare_exchange_strong(expected, wire::kSlotReading)) continue;
                EXPECT_GT(sequence, last_sequence);
                last_sequence = sequence;
                // Grey on the left, red in the sixth bar, blue in the seventh.
                const uint8_t* px = wire::VideoSlotPixels(file->data(), slot);
                // Pixels take 4 bytes with red first. At (300, 40) and a pitch of 1280 the offset
                // is 40 * 1280 + 300 * 4 = 52400. The tolerance of 24 leaves room for what lossy
                // coding and colour conversion change.
                auto near = [&](int x, int y, int r0, int g0, int b0) {
                    const uint8_t* p = px + y * header->pitch + x * 4;
                    EXPECT_NEAR(p[0], r0, 24) << x << "," << y;
                    EXPECT_NEAR(p[1], g0, 24) << x << "," << y;
                    EXPECT_NEAR(p[2], b0, 24) << x << "," << y;
                };
                // Seven bars over 320 pixels are about 45.7 wide each, so x = 20 falls in the
                // first, 250 in the sixth and 300 in the seventh, away from the blurred edges.
                near(20, 40, 192, 192, 192);
                near(250, 40, 192, 0, 0);
                near(300, 40, 0, 0, 192);
                // The slot is freed after the last pixel was read; from then on it may be filled
                // again.
                wire::SlotState(header, slot).store(wire::kSlotFree);
                ++checked;
            }
            return checked >= 10;
        },
        10s);
    EXPECT_GE(checked, 10);
    ASSERT_TRUE(file);
    // Once mapped, the file loses its name.
    std::this_thread::sleep_for(100ms);
    EXPECT_NE(access(paths[mapped].c_str(), F_OK), 0) << paths[mapped];
}

TEST_F(HelperTest, PcmTapSeesTheTone) {
    // The tap is switched on before playback starts, so that the format event comes with the first
    // sound.
    helper->Call(wire::kAudioSetTap, W().U32(player).Bool(true));
    Play();
    std::string path;
    uint64_t capacity = 0;
    ASSERT_TRUE(helper->WaitFor(
        [&](const std::vector<RecordedEvent>& all) {
            auto formats = Of(wire::kEventAudioFormat, all);
            if (formats.empty()) return false;
            // The latest format counts. Its fields are read in wire order: a number that is
            // skipped here, the file's path, the ring's capacity, the sample rate and the
            // channels.
            Reader r = After(formats.back());
            r.U32();
            path = r.Str();
            capacity = r.U64();
            EXPECT_EQ(r.U32(), 48000u);
            EXPECT_EQ(r.U32(), 2u);
            return true;
        },
        10s));
    auto ring = wire::SharedFile::Open(path, wire::AudioFileSize(capacity));
    ASSERT_TRUE(ring);

    std::vector<float> pcm;
    wire::AudioRecord meta{};
    std::vector<uint8_t> block;
    // Gathers up to one second of samples (48000), pausing 10 ms between rounds; 300 rounds are
    // about 3 s, after which the test works with what it has.
    for (int i = 0; i < 300 && pcm.size() < 48000; ++i) {
        while (wire::AudioRingRead(ring->data(), meta, block)) {
            EXPECT_EQ(meta.format, wire::kAudioS16);
            ASSERT_EQ(meta.channels, 2u);
            // A stereo frame of 16-bit samples is 2 * 2 = 4 bytes.
            ASSERT_EQ(block.size(), meta.frames * 4u);
            // The left channel.
            for (size_t i = 0; i + 4 <= block.size(); i += 4) {
                int16_t v;
                std::memcpy(&v, block.data() + i, 2);
                // Scales to -1 up to just below 1: -32768 becomes -1.0 and 16384 becomes 0.5.
                pcm.push_back(v / 32768.0f);
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(pcm.size(), 24000u);
    // Skip the first 100 ms (the coder's start), then count rising zero
    // crossings: a 1 kHz tone has about 1000 per second.
    double energy = 0;
    int crossings = 0;
    for (size_t i = 4800; i < pcm.size(); ++i) {
        energy += double(pcm[i]) * pcm[i];
        if (pcm[i - 1] < 0 && pcm[i] >= 0) ++crossings;
    }
    // With 48000 samples gathered, 43200 are counted, which is 0.9 s; about 900 crossings then
    // give 1000 per second.
    double seconds = double(pcm.size() - 4800) / 48000;
    EXPECT_NEAR(crossings / seconds, 1000, 30);
    // The root mean square must show real loudness, since faint noise could cross zero often
    // enough too.
    EXPECT_GT(std::sqrt(energy / double(pcm.size() - 4800)), 0.03);
}

TEST_F(HelperTest, ParsesMediaAndListsPlaylistItems) {
    // Flag 1 asks for local parsing, and 3 is libVLC 4's "done". A second request must give the
    // same answer although there is nothing left to parse.
    EXPECT_EQ(I32Of(wire::kMediaParse, W().U32(media).I32(1).I64(5'000'000)), 3);
    EXPECT_EQ(I32Of(wire::kMediaParse, W().U32(media).I32(1).I64(5'000'000)), 3) << "parsed already";

    auto list = std::string(::testing::TempDir()) + "/standin-" + std::to_string(getpid()) + ".m3u";
    // The temporary stream is closed at the end of this statement, so the whole playlist is on
    // disk before the helper opens it.
    std::ofstream(list) << "#EXTM3U\n#EXTINF:5,First\n" << kClip << "\n#EXTINF:5,Second\n" << kClip << "\n";
    uint32_t m3u = U32Of(wire::kMediaNewPath, W().U32(instance).Str(list));
    ASSERT_NE(m3u, 0u);
    EXPECT_EQ(I32Of(wire::kMediaParse, W().U32(m3u).I32(1).I64(5'000'000)), 3);
    auto reply = helper->Call(wire::kMediaSubitems, W().U32(m3u));
    ASSERT_TRUE(reply);
    Reader r(*reply);
    // The reply holds the count and then a handle and an address for each item; only the first
    // pair is read here.
    ASSERT_EQ(r.U32(), 2u);
    uint32_t first = r.U32();
    EXPECT_EQ(r.Str(), "file://" + kClip);
    EXPECT_NE(first, 0u);
    auto title = helper->Call(wire::kMediaGetMeta, W().U32(first).I32(0));
    ASSERT_TRUE(title);
    EXPECT_EQ(Reader(*title).OptStr(), "First");
    std::remove(list.c_str());

    // A handle the helper does not know gives no reply value at all, not an empty title.
    EXPECT_FALSE(helper->Call(wire::kMediaGetMeta, W().U32(9999).I32(0))) << "unknown handle";
}

TEST_F(HelperTest, DecodesAnAudioTrackToWav) {
    auto reply = helper->Call(wire::kDecodeAudio, W().U32(instance).Str(kClip).I32(0), 30s);
    ASSERT_TRUE(reply);
    Reader r(*reply);
    ASSERT_EQ(r.I32(), 0);
    std::string wav = r.Str();
    // Opened at the end, so that tellg gives the file's size: 5 * 48000 * 4 = 960000 bytes, with
    // 19200 to spare, which also covers the header.
    std::ifstream in(wav, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(in) << wav;
    // 5 s of 48 kHz stereo 16-bit samples, and a header.
    EXPECT_NEAR(double(in.tellg()), 5 * 48000 * 4, 48000 * 4 * 0.1);
    // The helper chose the name and left the file in place, so the test removes it.
    std::remove(wav.c_str());

    reply = helper->Call(wire::kDecodeAudio, W().U32(instance).Str(kMedia + "/no-such-file.mp4").I32(0), 30s);
    ASSERT_TRUE(reply);
    // A missing source is an answered request with a non-zero status, unlike an unknown handle.
    EXPECT_NE(Reader(*reply).I32(), 0);
}

// These settings must be kept and read back even though nothing plays here, and values out of
// range must be refused without harming the helper.
TEST_F(HelperTest, KeepsTheAudioStateThatLibVlc3LacksHere) {
    EXPECT_EQ(I32Of(wire::kAudioGetVolume, W().U32(player)), 100);
    EXPECT_EQ(I32Of(wire::kAudioSetVolume, W().U32(player).I32(150)), 0);
    EXPECT_EQ(I32Of(wire::kAudioGetVolume, W().U32(player)), 150);
    EXPECT_EQ(I32Of(wire::kAudioSetVolume, W().U32(player).I32(-1)), -1);
    helper->Call(wire::kAudioSetMute, W().U32(player).I32(1));
    EXPECT_EQ(I32Of(wire::kAudioGetMute, W().U32(player)), 1);
    // The Windows output names are accepted because the player may ask for them; a name that is
    // not known gives -1.
    EXPECT_EQ(I32Of(wire::kAudioOutputSet, W().U32(player).Str("mmdevice")), 0);
    EXPECT_EQ(I32Of(wire::kAudioOutputSet, W().U32(player).Str("waveout")), 0);
    EXPECT_EQ(I32Of(wire::kAudioOutputSet, W().U32(player).Str("no-such-output")), -1);
    EXPECT_EQ(I32Of(wire::kAudioSetMixMode, W().U32(player).I32(2)), 0);

    auto device = helper->Call(wire::kAudioDeviceGet, W().U32(player));
    ASSERT_TRUE(device);
    // Until a device is set there is none, which is told apart from an empty name.
    EXPECT_EQ(Reader(*device).OptStr(), std::nullopt);
    EXPECT_EQ(I32Of(wire::kAudioDeviceSet, W().U32(player).OptStr("{0.0.0.00000000}.{abc}")), 0);
    device = helper->Call(wire::kAudioDeviceGet, W().U32(player));
    EXPECT_EQ(Reader(*device).OptStr(), "{0.0.0.00000000}.{abc}");
    EXPECT_TRUE(helper->WaitFor([&](const std::vector<RecordedEvent>& all) { return !Of(wire::kEventAudioDevice, all).empty(); },
                                5s));

    // A loop whose end lies before its start is refused.
    EXPECT_EQ(I32Of(wire::kPlayerSetAbLoop, W().U32(player).I64(2'000'000).I64(1'000'000)), -1);
    EXPECT_EQ(I32Of(wire::kPlayerSetAbLoop, W().U32(player).I64(1'000'000).I64(2'000'000)), 0);
    EXPECT_EQ(I32Of(wire::kPlayerResetAbLoop, W().U32(player)), 0);
    EXPECT_FALSE(helper->Call(9999, W().U32(player))) << "unknown request";
}

TEST_F(HelperTest, AbLoopSeeksBack) {
    ASSERT_EQ(I32Of(wire::kPlayerSetAbLoop, W().U32(player).I64(1'000'000).I64(2'000'000)), 0);
    Play();
    ASSERT_GE(WaitTimeAtLeast(2'000'000), 2'000'000);
    // Marked once the end of the loop was reached. Playing on from 2 s could only report later
    // times, so one below 1.6 s must come from the jump back; the 0.6 s above the start leave room
    // for a late first report.
    size_t mark = helper->Events().size();
    // After passing b it comes back to a and reaches b again.
    bool back = helper->WaitFor(
        [&](const std::vector<RecordedEvent>& all) {
            for (size_t i = mark; i < all.size(); ++i)
                if (all[i].op == wire::kEventPosition && all[i].subject() == player && After(all[i]).I64() < 1'600'000)
                    return true;
            return false;
        },
        5s);
    EXPECT_TRUE(back);
}

TEST_F(HelperTest, KilledHelperFailsCallsAtOnce) {
    Play();
    ASSERT_TRUE(WaitState(2));
    // Kept from before the kill, because Kill resets the stored pid and the file names below need
    // it.
    pid_t pid = helper->pid();
    helper->Kill();
    auto start = std::chrono::steady_clock::now();
    // The calls may take 30 s each, yet both must fail within 5 s together: a lost connection has
    // to end a call without waiting for its timeout.
    EXPECT_FALSE(helper->Call(wire::kPlayerGetTime, W().U32(player), 30s));
    EXPECT_FALSE(helper->Call(wire::kPlayerPlay, W().U32(player), 30s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(helper->peer().alive());
    // Its shared files are gone with it (the launcher cleans up).
    std::string prefix = "/dev/shm/devurorov-vlc-" + std::to_string(pid) + "-";
    // Names are built from kind, player and a running number: for pid 4321 and player 2 the first
    // video file would end in "4321-v2-1".
    for (const char* kind : {"v", "a"})
        for (int g = 1; g < 5; ++g)
            EXPECT_NE(access((prefix + kind + std::to_string(player) + "-" + std::to_string(g)).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vlc_standin::testing
