/*
 * Pins down how libVLC 3 values are turned into the numbers and strings of the libVLC 4 side, and
 * back for parse flags. Tables cover states, player events, times, parse results and track ids.
 * The last test filters options and then starts a real libVLC 3 instance with the rest, so it
 * needs a working libVLC at run time.
 */
#include "standins/vlc/helper/translate.h"

#include <gtest/gtest.h>
#include <vlc/vlc.h>

namespace vlc_standin::helper {
namespace {

TEST(Translate, StatesOfLibVlc3BecomeThoseOfLibVlc4) {
    // The mapping loses detail: Buffering and Playing both give 2, Stopped and Ended both give 4.
    // It can't be reversed from the number alone.
    const std::pair<int, int> cases[] = {
        {libvlc_NothingSpecial, 0}, {libvlc_Opening, 1}, {libvlc_Buffering, 2}, {libvlc_Playing, 2},
        {libvlc_Paused, 3},         {libvlc_Stopped, 4}, {libvlc_Ended, 4},     {libvlc_Error, 6},
    };
    for (auto [from, to] : cases) EXPECT_EQ(StateFrom3(from), to) << from;
}

TEST(Translate, PlayerEventsGiveStoppingReasonThenState) {
    struct Case {
        int event;
        std::optional<int> reason;
        std::optional<int> state;
    };
    // Stopped and EndReached share state 4, so only the stopping reason tells a user's stop from
    // the end of the media. Events that stop nothing carry no reason.
    const Case cases[] = {
        {libvlc_MediaPlayerOpening, std::nullopt, 1},  {libvlc_MediaPlayerPlaying, std::nullopt, 2},
        {libvlc_MediaPlayerPaused, std::nullopt, 3},   {libvlc_MediaPlayerStopped, kStopUser, 4},
        {libvlc_MediaPlayerEndReached, kStopEos, 4},   {libvlc_MediaPlayerEncounteredError, kStopError, 6},
    };
    for (const auto& c : cases) {
        auto e = StateEventFrom3(c.event);
        // Must be an ASSERT, since the next lines dereference the optional.
        ASSERT_TRUE(e) << c.event;
        EXPECT_EQ(e->stopping_reason, c.reason) << c.event;
        EXPECT_EQ(e->state, c.state) << c.event;
    }
    // Events that don't change the state give an empty result instead of a default state.
    EXPECT_FALSE(StateEventFrom3(libvlc_MediaPlayerTimeChanged));
    EXPECT_FALSE(StateEventFrom3(libvlc_MediaPlayerBuffering));
}

TEST(Translate, TimesAndBuffering) {
    EXPECT_EQ(UsFromMs(1999), 1999000);
    EXPECT_EQ(UsFromMs(0), 0);
    EXPECT_EQ(UsFromMs(-1), -1);
    // Any negative time collapses to -1 and is not scaled: -250 ms gives -1, not -250000.
    EXPECT_EQ(UsFromMs(-250), -1);
    EXPECT_EQ(MsFromUs(1999), 1);
    // Plain integer division would turn -5 into 0, a valid time, so negatives need their own
    // branch.
    EXPECT_EQ(MsFromUs(-5), -1);
    EXPECT_FLOAT_EQ(FractionFromPercent(0), 0.0f);
    EXPECT_FLOAT_EQ(FractionFromPercent(50), 0.5f);
    EXPECT_FLOAT_EQ(FractionFromPercent(100), 1.0f);
    // Percentages outside 0 to 100 are clamped to the ends of the range.
    EXPECT_FLOAT_EQ(FractionFromPercent(120), 1.0f);
    EXPECT_FLOAT_EQ(FractionFromPercent(-3), 0.0f);
}

TEST(Translate, ParseStatusAndFlags) {
    EXPECT_EQ(ParseStatusFrom3(libvlc_media_parsed_status_skipped), 0);
    EXPECT_EQ(ParseStatusFrom3(libvlc_media_parsed_status_failed), 0);
    EXPECT_EQ(ParseStatusFrom3(libvlc_media_parsed_status_timeout), 1);
    EXPECT_EQ(ParseStatusFrom3(libvlc_media_parsed_status_done), 3);
    EXPECT_EQ(ParseFlagsTo3(0x01), libvlc_media_parse_network);
    // The flag bits differ between the versions: 0x04 on the way in has to become
    // libvlc_media_fetch_local, which is 0x02 in libVLC 3, so the mask can't be passed through.
    EXPECT_EQ(ParseFlagsTo3(0x01 | 0x04), libvlc_media_parse_network | libvlc_media_fetch_local);
    EXPECT_EQ(ParseFlagsTo3(0), libvlc_media_parse_local);
}

TEST(Translate, TrackIdsRoundTrip) {
    const std::string md5 = "0123456789abcdef0123456789ABCDEF";
    EXPECT_EQ(TrackId(0, 1), "audio/1");
    EXPECT_EQ(TrackId(1, 0), "video/0");
    EXPECT_EQ(TrackId(2, 7), "spu/7");
    EXPECT_EQ(TrackId(2, 7, md5), md5 + "/spu/7");
    // The hash has 32 characters, so the first slash sits at index 32 and splits the prefix from
    // the type.
    EXPECT_EQ(TrackId(2, 7, md5).find('/'), 32u);
    EXPECT_EQ(TrackId(3, 0), "");

    struct Case {
        std::string id;
        bool ok;
        int type;
        int es;
    };
    // The hash prefix is optional when parsing. The number must be present and fill the rest of
    // the id, so "spu/" and "audio/1x" are both refused.
    const Case cases[] = {
        {"audio/1", true, 0, 1},    {"video/0", true, 1, 0},     {"spu/12", true, 2, 12},
        {md5 + "/spu/5", true, 2, 5}, {"spu/", false, 0, 0},    {"spu/x", false, 0, 0},
        {"text/1", false, 0, 0},    {"audio1", false, 0, 0},     {"", false, 0, 0},
        {"audio/1x", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto p = ParseTrackId(c.id);
        ASSERT_EQ(p.has_value(), c.ok) << c.id;
        if (c.ok) {
            EXPECT_EQ(p->type, c.type) << c.id;
            EXPECT_EQ(p->es_id, c.es) << c.id;
        }
    }
}

TEST(Translate, WindowsOnlyOptionsAreLeftOut) {
    auto args = InstanceArgs({"--ignore-config", "--quiet", "--no-volume-save", "--mmdevice-passthrough=0", "--spdif",
                              "--subsdec-encoding=system", "--no-waveout-float32"});
    EXPECT_EQ(args[0], "--ignore-config");
    // The option is dropped together with its "=0", so the match can't rely on the bare name
    // alone.
    EXPECT_EQ(std::count(args.begin(), args.end(), "--mmdevice-passthrough=0"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--no-waveout-float32"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--spdif"), 1);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--subsdec-encoding=system"), 1);

    // libVLC 3 starts with what is left.
    std::vector<const char*> argv;
    // argv only borrows the characters, so args must not change or go away before libvlc_new has
    // returned.
    for (auto& a : args) argv.push_back(a.c_str());
    auto* instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    ASSERT_NE(instance, nullptr);
    libvlc_release(instance);

    // The rules differ from those for instance arguments: "--spdif" was kept above, but ":spdif"
    // on a media is dropped.
    const std::pair<const char*, bool> options[] = {
        {":aout=waveout", false}, {":spdif", false}, {":mmdevice-passthrough=2", false},
        {":mmdevice-audio-device={0.0.0}", false}, {":demux=ps", true}, {":cdda-track=3", true},
        {":start-paused", true},  {":file-caching=300", true},
    };
    for (auto [option, keep] : options) EXPECT_EQ(KeepMediaOption(option), keep) << option;
    EXPECT_TRUE(IsKnownAudioModule("mmdevice"));
    EXPECT_TRUE(IsKnownAudioModule("waveout"));
    EXPECT_FALSE(IsKnownAudioModule("pulse-ish"));
    EXPECT_FALSE(IsKnownAudioModule(""));
}

}  // namespace
}  // namespace vlc_standin::helper
