/*
 * Checks track lists, selection, slave matching, subtitle settings and language codes against a
 * fake libVLC that holds scripted tracks and slaves and records calls as text. A typical test
 * fills fake_vlc::script(), calls a vlc_lib function with the fixture's player_ and compares the
 * returned data or the recorded call strings. The record grows during a test, so a test that
 * checks it in steps clears it in between. The cases written with plain TEST work on strings alone
 * and need no player.
 */
#include "player/playback/vlc_lib_tracks.h"

#include "player/playback/iso639.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Calls = std::vector<std::string>;
using fake_vlc::Track;

// The MD5 of "file:///C:/Subs/a.srt", the URI of C:\Subs\a.srt.
constexpr const char* kSubsAHash = "7c1f104b58d8d1fa7e3ac48d01d6051a";
// Hashed byte for byte, so a change of case, slashes or escaping here also needs a new kSubsAHash.
constexpr const char* kSubsAUri = "file:///C:/Subs/a.srt";

class VlcLibTracks : public fake_vlc::PlayerTest {
protected:
    // The base class tears down first, so that whatever it still holds is given back before the
    // counting. A count above zero then means a track, slave list or media reference was taken and
    // not released.
    void TearDown() override {
        PlayerTest::TearDown();
        EXPECT_EQ(fake_vlc::LiveTracks(), 0);
        EXPECT_EQ(fake_vlc::LiveSlaveLists(), 0);
        EXPECT_EQ(fake_vlc::LiveMedia(), 0);
    }

    static Track Make(libvlc_track_type_t type, const char* id, const char* name = "", const char* language = "",
                      const char* description = "") {
        Track track;
        track.type = type;
        track.id = id;
        track.name = name;
        track.language = language;
        track.description = description;
        return track;
    }

    // An id is enough here because selection and the slave lookups find their track by id; the
    // other fields keep their defaults.
    static vlc_lib::TrackInfo Entry(const std::string& id) {
        vlc_lib::TrackInfo info;
        info.id = id;
        return info;
    }

    // The player keeps its own reference to the media, so ours is released at once; otherwise
    // LiveMedia() would not reach 0 in TearDown. Clearing the calls keeps this setup out of later
    // comparisons.
    void GiveMedia() {
        libvlc_media_t* media = libvlc_media_new_path("C:\\Movies\\film.mkv");
        libvlc_media_player_set_media(player_, media);
        libvlc_media_release(media);
        fake_vlc::ClearCalls();
    }
};

TEST_F(VlcLibTracks, AudioAndSubtitleNames) {
    // Two ways for a list position to yield no entry: a track whose id is null, and a null track
    // pointer. Both still use up a number, which is why the track in the eighth position is named
    // "Audio #8" although it is only the sixth entry.
    Track skipped = Make(libvlc_track_audio, "x");
    skipped.null_id = true;
    Track null_entry = Make(libvlc_track_audio, "y");
    null_entry.null_entry = true;
    // Name and language differ only in case, so the language is not appended: the result is
    // "English", not "English (english)".
    Track stereo = Make(libvlc_track_audio, "a1", "English", "english");
    stereo.channels = 2;
    stereo.rate = 48000;
    stereo.codec = 0x6134706D;
    stereo.bitrate = 192000;
    stereo.selected = true;
    fake_vlc::script().tracks = {
        stereo,
        Make(libvlc_track_audio, "a2"),
        Make(libvlc_track_audio, "a3", "Commentary", "en"),
        skipped,
        Make(libvlc_track_audio, "a5", "", "pl"),
        Make(libvlc_track_audio, "a6", "", "de", "Director"),
        null_entry,
        Make(libvlc_track_audio, "a8", "", "", ""),
        Make(libvlc_track_text, "s1", "", "", "FORCED"),
        Make(libvlc_track_text, "s2", "Napisy wymuszone", "pol"),
        Make(libvlc_track_text, "s3", "", "forced"),
        Make(libvlc_track_text, "s4"),
        Make(libvlc_track_video, "v1"),
    };

    // The stale entry must be gone afterwards, which shows that the list is cleared and not
    // appended to.
    std::vector<vlc_lib::TrackInfo> audio{Entry("stale")};
    vlc_lib::GetAudioTracks(player_, &audio);
    struct Expected {
        const char* id;
        const wchar_t* name;
        bool forced;
    };
    // The name is the track's name, else its description, with the language in brackets:
    // "Director" and "de" give "Director (de)". With neither, the language alone is the name, as
    // for a5, and with no text at all the type and number are used.
    const Expected audio_expected[] = {
        {"a1", L"English", false},          {"a2", L"Audio #2", false}, {"a3", L"Commentary (en)", false},
        {"a5", L"pl", false},               {"a6", L"Director (de)", false}, {"a8", L"Audio #8", false},
    };
    ASSERT_EQ(audio.size(), std::size(audio_expected));
    for (size_t i = 0; i < audio.size(); ++i) {
        SCOPED_TRACE(audio_expected[i].id);
        EXPECT_EQ(audio[i].id, audio_expected[i].id);
        EXPECT_EQ(audio[i].name, audio_expected[i].name);
        EXPECT_EQ(audio[i].forced, audio_expected[i].forced);
        EXPECT_EQ(audio[i].aspect, 0.0f);
    }
    EXPECT_EQ(audio[0].language, L"english");
    EXPECT_TRUE(audio[0].selected);
    EXPECT_FALSE(audio[1].selected);
    EXPECT_EQ(audio[0].channels, 2u);
    EXPECT_EQ(audio[0].rate, 48000u);
    EXPECT_EQ(audio[0].codec, 0x6134706Du);
    EXPECT_EQ(audio[0].bitrate, 192000u);

    // Numbers count within one type: s4 is the twelfth scripted track but the fourth text track,
    // hence "Subtitle #4". The mark is found whatever its case, and in the description as well as
    // in the name.
    std::vector<vlc_lib::TrackInfo> text;
    vlc_lib::GetSubtitleTracks(player_, &text);
    const Expected text_expected[] = {
        {"s1", L"FORCED", true},
        {"s2", L"Napisy wymuszone (pol)", true},
        {"s3", L"forced", false},  // the language is no mark
        {"s4", L"Subtitle #4", false},
    };
    ASSERT_EQ(text.size(), std::size(text_expected));
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(text_expected[i].id);
        EXPECT_EQ(text[i].name, text_expected[i].name);
        EXPECT_EQ(text[i].forced, text_expected[i].forced);
        EXPECT_EQ(text[i].channels, 0u);
    }
}

// A video track without a name is called by its number and picture size, leaving out the language
// even when there is one. The size is added only when both width and height are known.
TEST_F(VlcLibTracks, VideoNamesAspectAndFrameRate) {
    Track full_hd = Make(libvlc_track_video, "v1", "", "en");
    full_hd.width = 1920;
    full_hd.height = 1080;
    full_hd.frame_rate_num = 25;
    full_hd.frame_rate_den = 1;
    // Non-square pixels count in the aspect: 1440 * 4 / (1080 * 3) = 1.7778, so the picture is
    // shown as 16:9. The rate 24000 / 1001 is about 23.976.
    Track anamorphic = Make(libvlc_track_video, "v2", "Main");
    anamorphic.width = 1440;
    anamorphic.height = 1080;
    anamorphic.sar_num = 4;
    anamorphic.sar_den = 3;
    anamorphic.frame_rate_num = 24000;
    anamorphic.frame_rate_den = 1001;
    // A zero in the sample aspect ratio means square pixels, so the aspect is 720 / 576 = 1.25. A
    // zero frame rate denominator gives the rate 0 instead of a division by zero.
    Track no_sar = Make(libvlc_track_video, "v3");
    no_sar.width = 720;
    no_sar.height = 576;
    no_sar.sar_num = 0;
    no_sar.frame_rate_num = 30;
    no_sar.frame_rate_den = 0;
    // Height stays 0, so there is neither a size in the name nor an aspect.
    Track half_size = Make(libvlc_track_video, "v4");
    half_size.width = 640;
    fake_vlc::script().tracks = {full_hd, anamorphic, no_sar, half_size};

    std::vector<vlc_lib::TrackInfo> video;
    vlc_lib::GetVideoTracks(player_, &video);
    ASSERT_EQ(video.size(), 4u);
    EXPECT_EQ(video[0].name, L"Video #1 (1920x1080)");
    EXPECT_FLOAT_EQ(video[0].aspect, 1920.0f / 1080.0f);
    EXPECT_DOUBLE_EQ(video[0].frame_rate, 25.0);
    EXPECT_EQ(video[0].language, L"en");

    EXPECT_EQ(video[1].name, L"Main");
    EXPECT_FLOAT_EQ(video[1].aspect, 1.7777778f);
    EXPECT_NEAR(video[1].frame_rate, 23.976, 1e-3);
    EXPECT_EQ(video[1].width, 1440u);
    EXPECT_EQ(video[1].height, 1080u);

    EXPECT_EQ(video[2].name, L"Video #3 (720x576)");
    EXPECT_FLOAT_EQ(video[2].aspect, 1.25f);
    EXPECT_EQ(video[2].frame_rate, 0.0);

    EXPECT_EQ(video[3].name, L"Video #4");
    EXPECT_EQ(video[3].aspect, 0.0f);
}

TEST_F(VlcLibTracks, ListsWithoutPlayerOrOut) {
    fake_vlc::script().tracks = {Make(libvlc_track_audio, "a1")};
    std::vector<vlc_lib::TrackInfo> tracks{Entry("stale")};
    vlc_lib::GetTracks(nullptr, libvlc_track_audio, &tracks);
    EXPECT_TRUE(tracks.empty());
    vlc_lib::GetTracks(player_, libvlc_track_audio, nullptr);
    // Covers both calls above: without a player or without a list to fill, libVLC is not asked for
    // its tracks at all.
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_media_player_get_tracklist").empty());
}

TEST_F(VlcLibTracks, Selection) {
    Track playing_audio = Make(libvlc_track_audio, "a1");
    playing_audio.selected = true;
    Track shown_text = Make(libvlc_track_text, "s1");
    shown_text.selected = true;
    // Two tracks share this id, as do the two "dup" tracks. Their names tell them apart, since the
    // fake adds a track's name in brackets to the recorded call.
    const std::string slave_id = std::string(kSubsAHash) + "/0";
    fake_vlc::script().tracks = {
        playing_audio,
        Make(libvlc_track_audio, "a2"),
        shown_text,
        Make(libvlc_track_text, slave_id.c_str(), "first"),
        Make(libvlc_track_text, slave_id.c_str(), "last"),
        Make(libvlc_track_text, "dup", "one"),
        Make(libvlc_track_text, "dup", "two"),
    };
    struct Case {
        libvlc_track_type_t type;
        std::string id;
        bool found;
        Calls selected;
    };
    // A track that is already selected counts as found, but only text is selected again: a1 makes
    // no call, s1 makes one. Of equal ids the slave id takes the last track and "dup" the first.
    // An id that exists under another type is not found.
    const Case cases[] = {
        {libvlc_track_audio, "a1", true, {}},
        {libvlc_track_audio, "a2", true, {"libvlc_media_player_select_track(p1, a2)"}},
        {libvlc_track_text, "s1", true, {"libvlc_media_player_select_track(p1, s1)"}},
        {libvlc_track_text, slave_id, true, {"libvlc_media_player_select_track(p1, " + slave_id + " [last])"}},
        {libvlc_track_text, "dup", true, {"libvlc_media_player_select_track(p1, dup [one])"}},
        {libvlc_track_audio, "s1", false, {}},
        {libvlc_track_video, "a1", false, {}},
        {libvlc_track_text, "missing", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fake_vlc::ClearCalls();
        EXPECT_EQ(vlc_lib::SelectTrack(player_, c.type, Entry(c.id)), c.found);
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_select_track"), c.selected);
    }

    fake_vlc::ClearCalls();
    // An empty id or a null player is turned away before libVLC is called, so the record stays
    // empty.
    EXPECT_FALSE(vlc_lib::SelectSubtitleTrack(player_, Entry("")));
    EXPECT_FALSE(vlc_lib::SelectAudioTrack(nullptr, Entry("a2")));
    EXPECT_TRUE(fake_vlc::Calls().empty());
    EXPECT_TRUE(vlc_lib::SelectAudioTrack(player_, Entry("a2")));

    fake_vlc::ClearCalls();
    vlc_lib::UnselectTrackType(player_);
    vlc_lib::UnselectTrackType(nullptr);
    // The 2 is libvlc_track_text, the default type. There is one entry for two calls, because the
    // null player makes none.
    EXPECT_EQ(fake_vlc::Calls(), Calls{"libvlc_media_player_unselect_track_type(p1, 2)"});
}

TEST_F(VlcLibTracks, AddingSlaves) {
    EXPECT_TRUE(vlc_lib::AddSubtitleSlave(player_, L"C:\\Subs\\b c.srt", true));
    EXPECT_TRUE(vlc_lib::AddAudioSlave(player_, L"D:\\voice.mp3", false));
    // From here on the fake refuses slaves. The third call still reaches it and returns false
    // because of this result.
    fake_vlc::script().add_slave_result = -1;
    EXPECT_FALSE(vlc_lib::AddSubtitleSlave(player_, L"C:\\Subs\\x.srt", true));
    EXPECT_FALSE(vlc_lib::AddSubtitleSlave(player_, L"", true));
    EXPECT_FALSE(vlc_lib::AddSubtitleSlave(nullptr, L"C:\\Subs\\x.srt", true));
    // Five calls leave three entries: an empty path and a null player fail before reaching libVLC.
    // The 0 and 1 are the subtitle and generic slave types, and the space in the path arrives as
    // %20.
    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "libvlc_media_player_add_slave(p1, 0, file:///C:/Subs/b%20c.srt, select)",
                                     "libvlc_media_player_add_slave(p1, 1, file:///D:/voice.mp3, keep)",
                                     "libvlc_media_player_add_slave(p1, 0, file:///C:/Subs/x.srt, select)",
                                 }));
}

TEST(VlcLibSlaveIds, MatchTheMd5OfTheUri) {
    EXPECT_EQ(vlc_lib::Md5Hex(kSubsAUri), kSubsAHash);
    vlc_lib::TrackInfo track;
    track.id = std::string(kSubsAHash) + "/2";
    EXPECT_TRUE(vlc_lib::IsSlaveTrackId(track.id));
    EXPECT_TRUE(vlc_lib::TrackIdMatchesUri(track, kSubsAUri));
    EXPECT_FALSE(vlc_lib::TrackIdMatchesUri(track, "file:///C:/Subs/b.srt"));
    EXPECT_TRUE(vlc_lib::TrackMatchesSlaveFile(track, L"C:\\Subs\\a.srt"));
    EXPECT_FALSE(vlc_lib::TrackMatchesSlaveFile(track, L"C:\\Subs\\b.srt"));
    EXPECT_FALSE(vlc_lib::TrackMatchesSlaveFile(track, L""));

    // The hash is there, but the "/" is not at 32: no slave id.
    track.id = std::string(kSubsAHash) + "x/2";
    EXPECT_FALSE(vlc_lib::IsSlaveTrackId(track.id));
    // TrackIdMatchesUri compares only the first 32 characters, so it still accepts this id.
    // TrackMatchesSlaveFile also wants the slash at index 32 and refuses it.
    EXPECT_TRUE(vlc_lib::TrackIdMatchesUri(track, kSubsAUri));
    EXPECT_FALSE(vlc_lib::TrackMatchesSlaveFile(track, L"C:\\Subs\\a.srt"));

    // One character short of a full hash, so there is nothing to compare.
    track.id = std::string(kSubsAHash).substr(0, 31);
    EXPECT_FALSE(vlc_lib::TrackIdMatchesUri(track, kSubsAUri));
    EXPECT_FALSE(vlc_lib::IsSlaveTrackId("/"));
}

TEST_F(VlcLibTracks, SlaveFilePath) {
    const vlc_lib::TrackInfo slave_track = Entry(std::string(kSubsAHash) + "/0");
    fake_vlc::script().slaves = {{kSubsAUri, libvlc_media_slave_type_subtitle, 0}};
    // The script already has the slave; what is lacking is a media on the player to read the
    // slaves from.
    EXPECT_EQ(vlc_lib::GetSlaveFilePath(player_, slave_track), L"");  // no media

    GiveMedia();
    EXPECT_EQ(vlc_lib::GetSlaveFilePath(player_, slave_track), L"C:\\Subs\\a.srt");
    EXPECT_EQ(vlc_lib::GetSlaveFilePath(player_, Entry("s1")), L"");
    EXPECT_EQ(vlc_lib::GetSlaveFilePath(nullptr, slave_track), L"");

    // An audio slave of the same URI is passed over.
    fake_vlc::script().slaves = {{kSubsAUri, libvlc_media_slave_type_generic, 0},
                                 {"file:///C:/Subs/other.srt", libvlc_media_slave_type_subtitle, 0}};
    // The remaining subtitle slave has a different hash, and its path must not be returned merely
    // because it is the only subtitle.
    EXPECT_EQ(vlc_lib::GetSlaveFilePath(player_, slave_track), L"");

    // A matching URI that is no local file gives nothing.
    fake_vlc::script().slaves = {{"http://example.com/a.srt", libvlc_media_slave_type_subtitle, 0}};
    EXPECT_EQ(vlc_lib::GetSlaveFilePath(player_, Entry("e0c9cd1c7f792b3064082d973e090e11/0")), L"");

    // A slave added through the player is found again by its track id.
    fake_vlc::script().slaves.clear();
    ASSERT_TRUE(vlc_lib::AddSubtitleSlave(player_, L"C:\\Subs\\b c.srt", true));
    // The number after the slash plays no part in the match; only the hash picks the slave.
    EXPECT_EQ(vlc_lib::GetSlaveFilePath(player_, Entry("e35512cb31dff1710f3b34a546374535/1")), L"C:\\Subs\\b c.srt");
}

TEST(VlcLibSlaveIds, UriToLocalPath) {
    struct Case {
        const char* uri;
        const char* path;
    };
    const Case cases[] = {
        {"file:///C:/a%20b/%C5%BC.mkv", "C:\\a b\\\xC5\xBC.mkv"},
        {"file://server/share/f.srt", "\\\\server\\share\\f.srt"},
        {"file://localhost/C:/x.srt", "C:\\x.srt"},
        {"FILE:///C:/x.srt", "C:\\x.srt"},
        {"file:///C:/a.srt?x=1#y", "C:\\a.srt"},
        {"file:///C:/100%25.srt", "C:\\100%.srt"},
        {"file:///C:/bad%zz.srt", "C:\\bad%zz.srt"},
        {"http://example.com/a.srt", ""},
        {"file:/C:/a.srt", ""},
        {"file://", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(vlc_lib::UriToLocalPath(c.uri), c.path) << c.uri;

    // There and back must give the same path. The "#" has to be escaped on the way out, or it
    // would be cut off as a fragment on the way back.
    for (const wchar_t* path : {L"C:\\a b\\\u017C #1.srt", L"\\\\server\\share\\f.srt"}) {
        EXPECT_EQ(vlc_lib::Utf8ToWide(vlc_lib::UriToLocalPath(vlc_lib::PathToFileUri(path)).c_str()), path);
    }
}

TEST_F(VlcLibTracks, DelayScaleAndColour) {
    EXPECT_EQ(vlc_lib::GetSubtitleDelay(nullptr), 0);
    vlc_lib::SetSubtitleDelay(player_, -250000);
    EXPECT_EQ(vlc_lib::GetSubtitleDelay(player_), -250000);
    vlc_lib::SetSubtitleTextScale(player_, 0.05f);
    vlc_lib::SetSubtitleTextScale(player_, 1.5f);
    // NaN compares false with everything, so the lower limit must be written in a way that also
    // catches it; the expected call shows 0.1.
    vlc_lib::SetSubtitleTextScale(player_, std::numeric_limits<float>::quiet_NaN());
    vlc_lib::SetSubtitleTextColor(player_, 0xFF123456u);
    vlc_lib::SetSubtitleDelay(nullptr, 1);
    vlc_lib::SetSubtitleTextScale(nullptr, 1.0f);
    vlc_lib::SetSubtitleTextColor(nullptr, 0);
    // The null player calls add nothing, and the colour 0xFF123456 loses its top byte and is
    // recorded in hex as 123456.
    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "libvlc_video_set_spu_delay(p1, -250000)",
                                     "libvlc_video_set_spu_text_scale(p1, 0.1)",
                                     "libvlc_video_set_spu_text_scale(p1, 1.5)",
                                     "libvlc_video_set_spu_text_scale(p1, 0.1)",
                                     "libvlc_video_set_spu_text_color(p1, 123456)",
                                 }));
}

TEST(VlcLibLanguageCodes, Normalize) {
    struct Case {
        const wchar_t* tag;
        const wchar_t* code;
    };
    // Tags are lower-cased, "_" becomes "-" and an encoding such as ".UTF-8" is dropped. Both
    // three-letter forms, "fre" and "fra", lead to "fr", and "fil" stays because it has no
    // two-letter code. An unknown primary subtag empties the whole result, so "xx-YY" does not
    // become "-yy".
    const Case cases[] = {
        {L"", L""},           {L"-x", L""},             {L"qq", L""},          {L"en-GB", L"en-gb"},
        {L"eng", L"en"},      {L"English", L"en"},      {L"fil", L"fil"},      {L"pt_BR", L"pt-br"},
        {L"iw", L"he"},       {L"fre", L"fr"},          {L"fra-CA", L"fr-ca"}, {L"castilian", L"es"},
        {L"nb-NO", L"no"},    {L"POL", L"pl"},          {L"de.UTF-8", L"de"},  {L"xx-YY", L""},
        {L"Polish-PL", L"pl-pl"},
    };
    // PrintToString makes the wide tag readable in a failure message; a narrow stream would not
    // show it as text.
    for (const Case& c : cases) EXPECT_EQ(vlc_lib::NormalizeLanguageCode(c.tag), c.code) << testing::PrintToString(c.tag);
}

// The second argument decides whether English names are searched as well as codes: "German" is
// found only with true. Case does not matter, and "ger" and "deu" reach the same language.
TEST(VlcLibLanguageCodes, Iso639Lookup) {
    ASSERT_NE(vlc_lib::FindIso639("ger", false), nullptr);
    EXPECT_STREQ(vlc_lib::FindIso639("ger", false)->code_1, "de");
    EXPECT_STREQ(vlc_lib::FindIso639("DEU", false)->code_1, "de");
    EXPECT_EQ(vlc_lib::FindIso639("German", false), nullptr);
    EXPECT_STREQ(vlc_lib::FindIso639("german", true)->code_2t, "deu");
    EXPECT_EQ(vlc_lib::FindIso639("", true), nullptr);
    // ISO 639-2 lists this as a range for local use, not as a code, so it must not match as text.
    EXPECT_EQ(vlc_lib::FindIso639("qaa-qtz", true), nullptr);
}

}  // namespace
