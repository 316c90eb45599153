#include "player/playback/vlc_lib_media.h"

#include "player/playback/vlc_lib.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Calls = std::vector<std::string>;
using vlc_lib::SeekMode;

// Gives a test one instance and one player, and turns a leaked media or track reference into a
// failure at the end of the test.
class VlcLibMedia : public ::testing::Test {
protected:
    // The first reset comes before the instance and player are created, so that they are numbered
    // i1 and p1. The second drops the calls that creating them recorded, so a test's expected list
    // starts with its own first call.
    void SetUp() override {
        fake_vlc::Reset();
        instance_ = vlc_lib::CreateInstance();
        player_ = vlc_lib::CreatePlayer(instance_);
        ASSERT_NE(player_, nullptr);
        Restart();
    }
    // The live counts are read only after the player is released, because the player's State holds
    // a reference to the current media and would otherwise count as a leak. A test that creates
    // media itself must release them before it gets here.
    void TearDown() override {
        vlc_lib::SetCoreFunctions(nullptr);
        vlc_lib::ReleasePlayer(player_);
        vlc_lib::ReleaseInstance(instance_);
        EXPECT_EQ(fake_vlc::LiveMedia(), 0);
        EXPECT_EQ(fake_vlc::LiveTracks(), 0);
    }
    // A fresh script and call record; the player stays p1, media count from m1.
    static void Restart() { fake_vlc::Reset(); }

    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
};

TEST(VlcLibLocations, UriScheme) {
    struct Case {
        const wchar_t* text;
        bool url;
    };
    // "a:b" and the drive path have their colon at index 1, which is too early; "ab:" is the
    // shortest text that passes. "a_b:x" fails on the underscore, and the row starting with U+017C
    // fails because only ASCII letters may open a scheme, whatever the locale says about letters.
    const Case cases[] = {
        {L"C:\\Movies\\a.mkv", false}, {L"dvb-t://frequency=1", true}, {L"a:b", false},
        {L"", false},                  {L"1:x", false},                {L"ab:", true},
        {L"http://example.com", true}, {L"a+b.c-d:x", true},          {L"a_b:x", false},
        {L"movie.mkv", false},         {L"\\\\server\\share", false},  {L"\u017Cab:x", false},
        {L"cdda:///D:/@3", true},
    };
    for (const Case& c : cases) EXPECT_EQ(vlc_lib::HasUriScheme(c.text), c.url) << testing::PrintToString(c.text);
}

TEST(VlcLibLocations, FileUris) {
    struct Case {
        const wchar_t* path;
        const char* uri;
    };
    // A drive or rooted path gives three slashes, while a UNC path gives two, since the server
    // takes the host's place. A bare name is rooted as it stands and not resolved against the
    // current directory. "#" and "%" must be escaped, or a URI reader would take them for a
    // fragment and an escape. Non-ASCII characters are escaped per UTF-8 byte: U+017C becomes
    // %C5%BC. The "\\?\UNC\" form has to end up the same as a plain UNC path.
    const Case cases[] = {
        {L"C:\\a b\\\u017C.mkv", "file:///C:/a%20b/%C5%BC.mkv"},
        {L"\\\\server\\share\\f.mp3", "file://server/share/f.mp3"},
        {L"/x", "file:///x"},
        {L"", ""},
        {L"/", "file:///"},
        {L"movie.mkv", "file:///movie.mkv"},
        {L"C:\\Movies\\#1 100%.avi", "file:///C:/Movies/%231%20100%25.avi"},
        {L"C:\\\u65E5\u672C\\a.mkv", "file:///C:/%E6%97%A5%E6%9C%AC/a.mkv"},
        {L"\\\\?\\C:\\very\\long.mkv", "file:///C:/very/long.mkv"},
        {L"\\\\?\\UNC\\server\\share\\x.mkv", "file://server/share/x.mkv"},
    };
    for (const Case& c : cases) EXPECT_EQ(vlc_lib::PathToFileUri(c.path), c.uri) << testing::PrintToString(c.path);

    // The kept set has to survive unchanged, including ":" and "/", or drive letters and
    // separators in a path would be escaped.
    EXPECT_EQ(vlc_lib::PercentEncodePath("a-b.c/d:e_f~g09"), "a-b.c/d:e_f~g09");
    EXPECT_EQ(vlc_lib::PercentEncodePath("?&=+ \x7F"), "%3F%26%3D%2B%20%7F");
}

TEST_F(VlcLibMedia, FixupUriGoesThroughTheCore) {
    // FixupUri reaches vlc_uri_fixup through the installed core table, so the fake's table must be
    // in place before the first URL.
    vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
    // The stale text shows that a path without a scheme really is copied to the output, and does
    // not merely return true.
    std::wstring out = L"stale";
    EXPECT_TRUE(vlc_lib::FixupUri(L"C:\\a b.mkv", &out));
    EXPECT_EQ(out, L"C:\\a b.mkv");
    EXPECT_TRUE(fake_vlc::Calls().empty()) << "a path is not fixed up";

    fake_vlc::script().uri_fixup = "http://example.com/a%20b";
    EXPECT_TRUE(vlc_lib::FixupUri(L"http://example.com/a b", &out));
    EXPECT_EQ(out, L"http://example.com/a%20b");
    EXPECT_EQ(fake_vlc::Calls(), (Calls{"vlc_uri_fixup(http://example.com/a b)"}));

    // An empty fix-up and an absent one are separate cases for the wrapper; both must return false
    // and leave the earlier URL in the output.
    fake_vlc::script().uri_fixup = "";
    EXPECT_FALSE(vlc_lib::FixupUri(L"http://example.com/x", &out));
    fake_vlc::script().uri_fixup.reset();
    EXPECT_FALSE(vlc_lib::FixupUri(L"http://example.com/x", &out));
    EXPECT_EQ(out, L"http://example.com/a%20b") << "a failed fix-up stores nothing";
    EXPECT_FALSE(vlc_lib::FixupUri(L"", &out));
    EXPECT_FALSE(vlc_lib::FixupUri(L"http://example.com", nullptr));

    // Without libVLC's core (as in this test program) the fix-up fails.
    vlc_lib::SetCoreFunctions(nullptr);
    EXPECT_FALSE(vlc_lib::FixupUri(L"http://example.com/x", &out));
    // The transform is set through core variables, so without the core table it fails even with a
    // valid player.
    EXPECT_FALSE(vlc_lib::SetVideoTransform(player_, "90"));
}

TEST_F(VlcLibMedia, NewMediaForUrlsAndPaths) {
    test_support::TempDir dir;
    const std::string text = "Recorded with a box\n";
    // The explicit lengths are needed because the data contains zero bytes: building a std::string
    // from the bare literal would stop at the first of them. The lengths have to be changed
    // together with the bytes.
    const std::string ps = text + std::string("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x00\x00\x03\xF8", 14) +
                           std::string("\x00\x00\x01\xE0\x00\x02\x01\x02", 8) +
                           std::string("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x00\x00\x03\xF8", 14);
    // NewMedia receives the location as UTF-8 and has to open the file itself to find the
    // fingerprint. With a non-ASCII name, the ":demux=ps" option appears only if that name is
    // converted correctly for the file system.
    const std::string recording = vlc_lib::WideToUtf8(dir.Write(L"nagranie \u0142\u00F3d\u017A.mpg", ps));
    const std::string plain = vlc_lib::WideToUtf8(dir.Write(L"plain.mpg", std::string(100, 'x')));

    EXPECT_EQ(vlc_lib::NewMedia(""), nullptr);
    libvlc_media_t* url = vlc_lib::NewMedia("dvb-t://frequency=1");
    libvlc_media_t* with_text = vlc_lib::NewMedia(recording);
    libvlc_media_t* without = vlc_lib::NewMedia(plain);
    // A file that cannot be read for the fingerprint still gives a media, just without the option;
    // reporting the missing file is left to playback.
    libvlc_media_t* missing = vlc_lib::NewMedia("C:\\no such\\file.mkv");
    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "libvlc_media_new_location(dvb-t://frequency=1) -> m1",
                                     "libvlc_media_new_path(" + recording + ") -> m2",
                                     "libvlc_media_add_option(m2, :demux=ps)",
                                     "libvlc_media_new_path(" + plain + ") -> m3",
                                     "libvlc_media_new_path(C:\\no such\\file.mkv) -> m4",
                                 }));
    // The caller owns what NewMedia returns; without these releases the live media count in
    // TearDown would not be zero.
    for (libvlc_media_t* media : {url, with_text, without, missing}) libvlc_media_release(media);
}

// One row of the OpenAndPlay table. A device without a value means that no id is passed, which
// differs from an empty id; `opened` is the expected result and `calls` the complete expected
// record.
struct OpenCase {
    const char* label;
    std::wstring location;
    std::optional<std::string> device;
    bool spdif = false;
    bool hdmi = false;
    std::vector<std::string> extra;
    int module_result = 0;
    int play_result = 0;
    bool opened = true;
    Calls calls;
};

TEST_F(VlcLibMedia, OpenAndPlaySetsModuleMediaOptionsDeviceAndPlays) {
    const std::string dev = "{0.0.0.00000000}.{dev}";
    // The reference steps of a successful opening: the State retains the media, the player is
    // given it, and only then does OpenAndPlay drop the reference it got on creation. Releasing
    // earlier would leave a moment in which the media depends on fewer owners.
    const Calls play_m1 = {"libvlc_media_retain(m1)", "libvlc_media_player_set_media(p1, m1)",
                           "libvlc_media_release(m1)"};
    // Takes the first list by value, so each row appends to its own copy and the shared play_m1
    // stays as it is.
    const auto join = [](Calls a, const Calls& b, const Calls& c = {}) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    };
    // Options follow a fixed order: CD track, audio, then the extra ones, with empty extra strings
    // skipped. S/PDIF wins over HDMI and adds no device option, yet the device is still set on the
    // player. An empty id causes a device call, no id causes none. A bad CD track ("x", nothing,
    // or 0) is found after the output module is set but before a media is created, so those rows
    // record a single call.
    const OpenCase cases[] = {
        {"local file with device and extra options", L"C:\\Filmy\\a b.mkv", dev, false, false,
         {":start-paused", "", ":file-caching=300"}, 0, 0, true,
         join({"libvlc_audio_output_set(p1, mmdevice)", "libvlc_media_new_path(C:\\Filmy\\a b.mkv) -> m1",
               "libvlc_media_add_option(m1, :mmdevice-audio-device=" + dev + ")",
               "libvlc_media_add_option(m1, :start-paused)", "libvlc_media_add_option(m1, :file-caching=300)"},
              play_m1,
              {"libvlc_audio_output_device_set(p1, " + dev + ")", "libvlc_media_player_play(p1)"})},
        {"S/PDIF ignores HDMI and the id for the options", L"http://radio.example/stream", dev, true, true, {}, 0,
         0, true,
         join({"libvlc_audio_output_set(p1, waveout)", "libvlc_media_new_location(http://radio.example/stream) -> m1",
               "libvlc_media_add_option(m1, :aout=waveout)", "libvlc_media_add_option(m1, :spdif)"},
              play_m1,
              {"libvlc_audio_output_device_set(p1, " + dev + ")", "libvlc_media_player_play(p1)"})},
        {"HDMI passthrough with an id", L"http://tv.example/live", dev, false, true, {}, 0, 0, true,
         join({"libvlc_audio_output_set(p1, mmdevice)", "libvlc_media_new_location(http://tv.example/live) -> m1",
               "libvlc_media_add_option(m1, :mmdevice-passthrough=2)",
               "libvlc_media_add_option(m1, :mmdevice-audio-device=" + dev + ")"},
              play_m1,
              {"libvlc_audio_output_device_set(p1, " + dev + ")", "libvlc_media_player_play(p1)"})},
        {"an empty id selects the default device", L"http://a.example/x", std::string(), false, false, {}, 0, 0,
         true,
         join({"libvlc_audio_output_set(p1, mmdevice)", "libvlc_media_new_location(http://a.example/x) -> m1"},
              play_m1, {"libvlc_audio_output_device_set(p1, )", "libvlc_media_player_play(p1)"})},
        {"no id leaves the device", L"http://a.example/x", std::nullopt, false, false, {}, 0, 0, true,
         join({"libvlc_audio_output_set(p1, mmdevice)", "libvlc_media_new_location(http://a.example/x) -> m1"},
              play_m1, {"libvlc_media_player_play(p1)"})},
        {"audio-CD track", L"cdda:///D:/@3", std::nullopt, false, false, {}, 0, 0, true,
         join({"libvlc_audio_output_set(p1, mmdevice)", "libvlc_media_new_location(cdda:///D:/) -> m1",
               "libvlc_media_add_option(m1, :cdda-track=3)"},
              play_m1, {"libvlc_media_player_play(p1)"})},
        {"audio CD without a track", L"cdda:///D:/", std::nullopt, false, false, {}, 0, 0, true,
         join({"libvlc_audio_output_set(p1, mmdevice)", "libvlc_media_new_location(cdda:///D:/) -> m1"}, play_m1,
              {"libvlc_media_player_play(p1)"})},
        {"track x", L"cdda:///D:/@x", std::nullopt, false, false, {}, 0, 0, false,
         {"libvlc_audio_output_set(p1, mmdevice)"}},
        {"empty track", L"cdda:///D:/@", std::nullopt, false, false, {}, 0, 0, false,
         {"libvlc_audio_output_set(p1, mmdevice)"}},
        {"track 0", L"cdda:///D:/@0", std::nullopt, false, false, {}, 0, 0, false,
         {"libvlc_audio_output_set(p1, mmdevice)"}},
        {"the module is refused", L"C:\\a.mkv", dev, false, false, {}, -1, 0, false,
         {"libvlc_audio_output_set(p1, mmdevice)"}},
        {"play fails, the media stays set", L"http://a.example/x", std::nullopt, false, false, {}, 0, -1, false,
         join({"libvlc_audio_output_set(p1, mmdevice)", "libvlc_media_new_location(http://a.example/x) -> m1"},
              play_m1, {"libvlc_media_player_play(p1)"})},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from a player without media.
        vlc_lib::SetCurrentMedia(player_, nullptr);
        // The State and the player each refer to the media, so both are cleared. Otherwise the
        // previous row's media would be released during this row's opening and appear in its
        // record. The calls made by this clearing are dropped by the restart that follows.
        libvlc_media_player_set_media(player_, nullptr);
        Restart();
        fake_vlc::script().audio_output_set_result = c.module_result;
        fake_vlc::script().play_result = c.play_result;
        std::string opened = "untouched";
        const bool result = vlc_lib::OpenAndPlay(player_, c.location, &opened, c.device ? &*c.device : nullptr,
                                                 c.spdif, c.hdmi, c.extra.empty() ? nullptr : &c.extra);
        EXPECT_EQ(result, c.opened);
        EXPECT_EQ(fake_vlc::Calls(), c.calls);
        // The location is stored only when playback has started, so it stays untouched even in the
        // row where the media was set and play then failed.
        EXPECT_EQ(opened, c.opened ? vlc_lib::WideToUtf8(c.location) : "untouched");
        // Rows that stop early record one call, while a row that gets as far as setting a media
        // records at least six. The check therefore also covers the failed play, whose media must
        // still be on the player.
        if (c.calls.size() > 2) {
            EXPECT_NE(fake_vlc::PlayerMedia(player_), nullptr);
        }
    }

    Restart();
    // An empty location and a null player are turned away before the output module is set, so
    // nothing at all is recorded.
    EXPECT_FALSE(vlc_lib::OpenAndPlay(player_, L"", nullptr, nullptr, false, false, nullptr));
    EXPECT_FALSE(vlc_lib::OpenAndPlay(nullptr, L"C:\\a.mkv", nullptr, nullptr, false, false, nullptr));
    EXPECT_TRUE(fake_vlc::Calls().empty());
}

TEST_F(VlcLibMedia, OpeningStartsANewMediaGeneration) {
    std::vector<vlc_lib::PlayerEvent> events;
    vlc_lib::SetEventCallback(
        player_,
        [](void* user_data, const vlc_lib::PlayerEvent* event) {
            static_cast<std::vector<vlc_lib::PlayerEvent>*>(user_data)->push_back(*event);
        },
        &events);
    ASSERT_TRUE(vlc_lib::OpenAndPlay(player_, L"http://a.example/1", nullptr, nullptr, false, false, nullptr));
    libvlc_media_t* first = fake_vlc::PlayerMedia(player_);
    fake_vlc::ReportMedia(player_, first);
    fake_vlc::FirePlayer(player_, [](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Playing); });
    // The second opening advances the generation, but the player has not yet reported the new
    // media. The Stopped fired next therefore still belongs to the first media and must not reach
    // the callback, where it would look like the end of the second.
    ASSERT_TRUE(vlc_lib::OpenAndPlay(player_, L"http://a.example/2", nullptr, nullptr, false, false, nullptr));
    fake_vlc::FirePlayer(player_, [](auto& cbs, void* o) { cbs.on_state_changed(o, libvlc_Stopped); });
    ASSERT_EQ(events.size(), 1u) << "the stop of the first media is dropped";
    // The Playing event was delivered in time, but it carries the first media's generation, so it
    // no longer counts as current once the second is open. A receiver that handles events later
    // relies on this check.
    EXPECT_FALSE(vlc_lib::IsCurrentEvent(player_, &events[0]));
    // The vector goes out of scope before TearDown releases the player, so the callback has to be
    // removed while the pointer is still valid.
    vlc_lib::SetEventCallback(player_, nullptr, nullptr);
}

TEST_F(VlcLibMedia, ListsSubitemsOfAParsedLocation) {
    fake_vlc::script().parse_status = libvlc_parser_status_done;
    // The empty entry makes libVLC's list return a null item at the second place. The last title
    // is split into two literals because "d" is a hex digit and would otherwise be read as part of
    // the \xB3 escape.
    fake_vlc::script().subitems = {fake_vlc::SubItem{"Track 1", "Artist", "Album"}, std::nullopt,
                                   fake_vlc::SubItem{"\xC5\x81\xC3\xB3" "d\xC5\xBA", "", ""}};
    // The stale entry shows that the list is replaced and not appended to: two items are expected,
    // not three.
    std::vector<vlc_lib::MediaItemInfo> items{{9, L"stale", L"", L""}};
    ASSERT_TRUE(vlc_lib::ListSubitems(instance_, L"cdda:///D:/", &items, 10000));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].index, 1);
    EXPECT_EQ(items[0].title, L"Track 1");
    EXPECT_EQ(items[0].artist, L"Artist");
    EXPECT_EQ(items[0].album, L"Album");
    EXPECT_EQ(items[1].index, 3) << "the null item still counts";
    EXPECT_EQ(items[1].title, L"\u0141\u00F3d\u017A");
    EXPECT_EQ(items[1].artist, L"");

    // The 10000 ms time-out reaches libVLC as 10,000,000 µs. The parser is destroyed before the
    // task is released because destroying it joins its thread; the other order could free the task
    // while that thread still uses it.
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_parser"),
              (Calls{"libvlc_parser_new(i1, timeout 10000000) -> parser1",
                     "libvlc_parser_task_new_parse(parser1, m1, flags 1) -> task1",
                     "libvlc_parser_submit(parser1, task1)", "libvlc_parser_destroy(parser1)",
                     "libvlc_parser_task_release(task1)"}));
    // The sub-item list is read between lock and unlock and then released, since the caller owns
    // it.
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_list"),
              (Calls{"libvlc_media_list_lock", "libvlc_media_list_unlock", "libvlc_media_list_release"}));
}

TEST_F(VlcLibMedia, ParseFailuresReleaseEverything) {
    struct Case {
        const char* label;
        // Without a value the parser never calls back, so only the wrapper's own time-out can end
        // the wait.
        std::optional<libvlc_parser_status_t> status;
        bool parser_fails, task_fails;
        int submit_result;
        Calls parser_calls;
    };
    const Calls full = {"libvlc_parser_new(i1, timeout 1000) -> parser1",
                        "libvlc_parser_task_new_parse(parser1, m1, flags 1) -> task1",
                        "libvlc_parser_submit(parser1, task1)", "libvlc_parser_destroy(parser1)",
                        "libvlc_parser_task_release(task1)"};
    // Cleanup covers exactly what was created: nothing without a parser, only the parser without a
    // task, and both in every other row, even when submitting is refused. The row that never calls
    // back really waits the 1 ms time-out plus the 500 ms margin, so it takes about half a second.
    const Case cases[] = {
        {"parse failed", libvlc_parser_status_failed, false, false, 0, full},
        {"parse timed out", libvlc_parser_status_timeout, false, false, 0, full},
        {"never called back: the wait times out", std::nullopt, false, false, 0, full},
        {"no parser", libvlc_parser_status_done, true, false, 0, {"libvlc_parser_new(i1, timeout 1000) -> null"}},
        {"no task", libvlc_parser_status_done, false, true, 0,
         {"libvlc_parser_new(i1, timeout 1000) -> parser1",
          "libvlc_parser_task_new_parse(parser1, m1, flags 1) -> null", "libvlc_parser_destroy(parser1)"}},
        {"submit refused", libvlc_parser_status_done, false, false, -1, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        fake_vlc::script().parse_status = c.status;
        fake_vlc::script().parser_new_fails = c.parser_fails;
        fake_vlc::script().task_new_fails = c.task_fails;
        fake_vlc::script().submit_result = c.submit_result;
        // A sub-item is on offer in every row, so a wrapper that ignored the failed parse would
        // fill the list and be noticed.
        fake_vlc::script().subitems = {fake_vlc::SubItem{"x", "", ""}};
        std::vector<vlc_lib::MediaItemInfo> items;
        EXPECT_FALSE(vlc_lib::ListSubitems(instance_, L"cdda:///D:/", &items, 1));
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_parser"), c.parser_calls);
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_subitems"), Calls{});
        EXPECT_EQ(fake_vlc::LiveMedia(), 0);
    }

    Restart();
    // With no limit on the wait, this call returns only because the script reports a finished
    // parse; leaving the status unset here would hang the test.
    fake_vlc::script().parse_status = libvlc_parser_status_done;
    libvlc_media_t* media = libvlc_media_new_location("http://a.example/x");
    EXPECT_TRUE(vlc_lib::ParseMediaSync(instance_, media, 0));
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_parser_new"),
              (Calls{"libvlc_parser_new(i1, timeout 0) -> parser1"}));
    EXPECT_FALSE(vlc_lib::ParseMediaSync(nullptr, media, 0));
    EXPECT_FALSE(vlc_lib::ParseMediaSync(instance_, nullptr, 0));
    libvlc_media_release(media);

    std::vector<vlc_lib::MediaItemInfo> items;
    EXPECT_FALSE(vlc_lib::ListSubitems(nullptr, L"cdda:///D:/", &items, 1));
    EXPECT_FALSE(vlc_lib::ListSubitems(instance_, L"", &items, 1));
    EXPECT_FALSE(vlc_lib::ListSubitems(instance_, L"cdda:///D:/", nullptr, 1));
}

TEST_F(VlcLibMedia, SeekRefreshesThePictureWhilePausedWithVideo) {
    struct Case {
        const char* label;
        libvlc_state_t state;
        std::vector<fake_vlc::Track> tracks;
        bool next_frame;
    };
    const fake_vlc::Track video{libvlc_track_video, "video/0", "", "", "", 0, 0, true};
    const fake_vlc::Track audio{libvlc_track_audio, "audio/1", "", "", "", 0, 0, true};
    // Two seeks run per row, one by time and one by position, and each must step one frame: two
    // steps when paused with video, none otherwise. Stepping while playing would disturb playback,
    // and without video there is no picture to refresh.
    const Case cases[] = {
        {"paused with video", libvlc_Paused, {audio, video}, true},
        {"paused audio only", libvlc_Paused, {audio}, false},
        {"playing with video", libvlc_Playing, {video}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        fake_vlc::script().state = c.state;
        fake_vlc::script().tracks = c.tracks;
        vlc_lib::SeekToTime(player_, 5000, SeekMode::Precise);
        vlc_lib::SeekToPosition(player_, SeekMode::Fast, 0.25f);
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_next_frame").size(), c.next_frame ? 2u : 0u);
    }
    // Each row restarts the record, so these are the calls of the last row alone: 5000 ms became
    // 5,000,000 µs, and the position passed through unscaled.
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_"),
              (Calls{"libvlc_media_player_set_time(p1, 5000000, precise)",
                     "libvlc_media_player_set_position(p1, 0.25, fast)"}));

    Restart();
    // A negative time is sent as -1 µs, not as -20,000.
    vlc_lib::SeekToTime(player_, -20, SeekMode::Fast);
    EXPECT_EQ(fake_vlc::Calls(), (Calls{"libvlc_media_player_set_time(p1, -1, fast)"}));
    vlc_lib::SeekToTime(nullptr, 10, SeekMode::Fast);
    vlc_lib::SeekToPosition(nullptr, SeekMode::Fast, 0.5f);
}

TEST_F(VlcLibMedia, ReseekUsesTheInterpolatedTimeThenLibvlcsTime) {
    fake_vlc::script().seekable = false;
    vlc_lib::ReseekToCurrentTime(player_);
    EXPECT_TRUE(fake_vlc::Calls().empty());

    fake_vlc::script().seekable = true;
    // The time is cut to whole milliseconds on the way: 7,500,999 µs becomes 7500 ms and goes back
    // as 7,500,000 µs.
    fake_vlc::script().time_us = 7'500'999;
    vlc_lib::ReseekToCurrentTime(player_);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_time"),
              (Calls{"libvlc_media_player_set_time(p1, 7500000, precise)"}));

    Restart();
    fake_vlc::script().time_us = -1;
    vlc_lib::ReseekToCurrentTime(player_);
    EXPECT_TRUE(fake_vlc::Calls().empty()) << "no time at all";

    ASSERT_TRUE(vlc_lib::OpenAndPlay(player_, L"http://a.example/x", nullptr, nullptr, false, false, nullptr));
    // Time points count only for the media the player has reported, so the report has to come
    // before the update.
    fake_vlc::ReportMedia(player_, fake_vlc::PlayerMedia(player_));
    // The point says 42 s at rate 1.0, taken at clock 1,000,000 µs. With the clock moved to
    // 2,000,000 µs, one second has passed, so the seek goes to 43,000,000 µs. libVLC's own time is
    // still scripted as -1, so the result can only come from the interpolation.
    const libvlc_media_player_time_point_t point{0.5, 1.0, 42'000'000, 84'000'000, 1'000'000};
    fake_vlc::FireWatch(player_, [&](auto& cbs, void* o) { cbs.on_update(o, &point); });
    fake_vlc::SetClock(2'000'000);
    fake_vlc::ClearCalls();
    vlc_lib::ReseekToCurrentTime(player_);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_time"),
              (Calls{"libvlc_media_player_set_time(p1, 43000000, precise)"}));
}

TEST_F(VlcLibMedia, ControlWrappersClampAndGuard) {
    vlc_lib::SetVolume(player_, 250);
    vlc_lib::SetVolume(player_, -5);
    vlc_lib::SetVolumeExtended(player_, 1200);
    vlc_lib::SetVolumeExtended(player_, 700);
    EXPECT_EQ(vlc_lib::GetVolume(player_), 700);
    // Equal, negative and reversed bounds are refused before libVLC is called, so the record below
    // holds only the two valid loops, the second of which libVLC itself turns down.
    EXPECT_FALSE(vlc_lib::SetAbLoop(player_, 5000, 5000));
    EXPECT_FALSE(vlc_lib::SetAbLoop(player_, -1, 5000));
    EXPECT_FALSE(vlc_lib::SetAbLoop(player_, 6000, 5000));
    EXPECT_TRUE(vlc_lib::SetAbLoop(player_, 0, 5000));
    fake_vlc::script().abloop_result = -1;
    EXPECT_FALSE(vlc_lib::SetAbLoop(player_, 1000, 2000));
    vlc_lib::SetVideoAdjustInt(player_, true);
    // The arguments come as brightness, contrast, saturation, and the record shows them sent as
    // options 2, 1 and 4. Distinct values are used so that a swapped option would be noticed.
    vlc_lib::SetVideoAdjustFloat(player_, 1.5f, 1.25f, 0.5f);
    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "libvlc_audio_set_volume(p1, 200)",
                                     "libvlc_audio_set_volume(p1, 0)",
                                     "libvlc_audio_set_volume(p1, 1000)",
                                     "libvlc_audio_set_volume(p1, 700)",
                                     "libvlc_media_player_set_abloop_time(p1, 0, 5000000)",
                                     "libvlc_media_player_set_abloop_time(p1, 1000000, 2000000)",
                                     "libvlc_video_set_adjust_int(p1, 0, 1)",
                                     "libvlc_video_set_adjust_float(p1, 2, 1.5)",
                                     "libvlc_video_set_adjust_float(p1, 1, 1.25)",
                                     "libvlc_video_set_adjust_float(p1, 4, 0.5)",
                                 }));

    fake_vlc::script().mute = -1;
    EXPECT_TRUE(vlc_lib::IsMuted(player_)) << "undefined counts as muted";
    fake_vlc::script().mute = 0;
    EXPECT_FALSE(vlc_lib::IsMuted(player_));
    // 1999 µs is cut to 1 ms. The length of -1 must be passed on as it is: dividing it by 1000
    // would give 0, and an unknown length would look like an empty one.
    fake_vlc::script().time_us = 1999;
    fake_vlc::script().length_us = -1;
    EXPECT_EQ(vlc_lib::GetTimeMs(player_), 1);
    EXPECT_EQ(vlc_lib::GetLengthMs(player_), -1);

    unsigned width = 7, height = 7;
    fake_vlc::script().video_width = 640;
    fake_vlc::script().video_height = 360;
    EXPECT_TRUE(vlc_lib::GetVideoSize(player_, &width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 360u);
    // A call that succeeds but reports no height is still not a usable size, so the result is
    // false.
    fake_vlc::script().video_height = 0;
    EXPECT_FALSE(vlc_lib::GetVideoSize(player_, &width, &height));
    fake_vlc::script().video_size_result = -1;
    EXPECT_FALSE(vlc_lib::GetVideoSize(player_, &width, &height));
    // On failure the outputs are cleared, so the 640 from the earlier call cannot be taken for a
    // current width.
    EXPECT_EQ(width, 0u);
    EXPECT_FALSE(vlc_lib::GetVideoSize(player_, nullptr, &height));
}

// Runs without the fixture, so it resets the fake itself. The empty results are not all alike:
// volume gives -1, rate 1.0, and mute false although libVLC's undefined mute counts as muted. Play
// returns 0, the same as success, so a caller cannot detect a missing player from it.
TEST(VlcLibNullPlayer, EveryWrapperGivesItsEmptyResult) {
    fake_vlc::Reset();
    libvlc_media_player_t* none = nullptr;
    // Starting from 5 shows that the zero checked below was written by GetVideoSize and was not
    // there before.
    unsigned width = 5, height = 5;
    EXPECT_EQ(vlc_lib::Play(none), 0);
    EXPECT_FALSE(vlc_lib::IsPlaying(none));
    EXPECT_EQ(vlc_lib::GetState(none), 0);
    EXPECT_EQ(vlc_lib::GetVolume(none), -1);
    EXPECT_FALSE(vlc_lib::IsMuted(none));
    EXPECT_EQ(vlc_lib::GetAudioDelay(none), 0);
    EXPECT_FALSE(vlc_lib::SetMixMode(none, 2));
    EXPECT_EQ(vlc_lib::GetRate(none), 1.0f);
    EXPECT_EQ(vlc_lib::GetTimeMs(none), 0);
    EXPECT_EQ(vlc_lib::GetLengthMs(none), 0);
    EXPECT_EQ(vlc_lib::GetPosition(none), 0.0f);
    EXPECT_FALSE(vlc_lib::IsSeekable(none));
    EXPECT_FALSE(vlc_lib::SetAbLoop(none, 0, 1));
    EXPECT_FALSE(vlc_lib::ResetAbLoop(none));
    EXPECT_FALSE(vlc_lib::SetVideoTransform(none, "90"));
    EXPECT_FALSE(vlc_lib::GetVideoSize(none, &width, &height));
    EXPECT_EQ(width, 0u);
    EXPECT_FALSE(vlc_lib::SetVideoOutputCallbacks(none, libvlc_video_engine_d3d11, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(vlc_lib::SetCompositionCallback(none, nullptr, nullptr));
    EXPECT_FALSE(vlc_lib::SetSubtitleRegionCallback(none, nullptr, nullptr));
    // These wrappers return nothing, so the test is that they come back without a crash and that
    // the record at the end is still empty.
    vlc_lib::StopAsync(none);
    vlc_lib::SetPause(none, true);
    vlc_lib::SetVolume(none, 5);
    vlc_lib::SetVolumeExtended(none, 5);
    vlc_lib::SetMute(none, true);
    vlc_lib::ToggleMute(none);
    vlc_lib::SetAudioDelay(none, 5);
    vlc_lib::SetRate(none, 2.0f);
    vlc_lib::ReseekToCurrentTime(none);
    vlc_lib::NextFrame(none);
    vlc_lib::SetAspectRatio(none, "16:9");
    vlc_lib::SetVideoAdjustInt(none, true);
    vlc_lib::SetVideoAdjustFloat(none, 1, 1, 1);
    vlc_lib::SetKeyInput(none, false);
    vlc_lib::SetMouseInput(none, false);
    vlc_lib::SetHwnd(none, nullptr);
    vlc_lib::SetCurrentMedia(none, nullptr);
    EXPECT_TRUE(fake_vlc::Calls().empty());
}

TEST(VlcLibTransform, ReplaceTransformFilter) {
    struct Case {
        const char* chain;
        const char* type;
        const char* expected;
    };
    // A colon splits the chain only outside braces, so "a:{x:y}" stays whole, and an unpaired
    // brace leaves the text as it was. The filter name must match in full: "transformer" stays, a
    // bare "transform" goes. Blanks before the name or its brace do not hide a transform, while a
    // kept piece keeps its own leading blanks. Empty pieces, as in "::", disappear. A new
    // transform goes to the end, and an empty type removes it just as null does.
    const Case cases[] = {
        {"adjust:transform{type=90}:deinterlace", "hflip", "adjust:deinterlace:transform{type=hflip}"},
        {"adjust:transform{type=90}:deinterlace", nullptr, "adjust:deinterlace"},
        {"transformer:transform", "90", "transformer:transform{type=90}"},
        {"a:{x:y}", nullptr, "a:{x:y}"},
        {nullptr, "180", "transform{type=180}"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"  adjust:\ttransform {type=90}::b", "", "  adjust:b"},
        {"\r\ntransform{type=90}:x", "vflip", "x:transform{type=vflip}"},
        {"a}:b", "vflip", "a}:b:transform{type=vflip}"},
        {"a{:b", nullptr, "a{:b"},
        {"transform\t{x}", nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vlc_lib::ReplaceTransformFilter(c.chain, c.type), c.expected)
            << (c.chain ? c.chain : "null") << " + " << (c.type ? c.type : "null");
    }
}

TEST_F(VlcLibMedia, VideoTransformOnThePlayerAndEveryLiveOutput) {
    vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
    fake_vlc::script().has_core_player = true;
    fake_vlc::script().vout_count = 2;
    EXPECT_TRUE(vlc_lib::SetVideoTransform(player_, "90"));
    // The player's variable is created before it is read and set, so outputs opened later can take
    // the filter from it. The outputs already running are then changed one by one, and each one
    // held by vlc_player_vout_HoldAll is released after its own change; a missed release would
    // keep it alive.
    EXPECT_EQ(fake_vlc::Calls(), (Calls{
                                     "var_Type(p1, video-filter)",
                                     "var_Create(p1, video-filter, 32832)",
                                     "var_GetChecked(p1, video-filter)",
                                     "var_SetChecked(p1, video-filter, transform{type=90})",
                                     "libvlc_devurorov_get_player_object(p1)",
                                     "vlc_player_vout_HoldAll(core1)",
                                     "var_GetChecked(vout1, video-filter)",
                                     "var_SetChecked(vout1, video-filter, transform{type=90})",
                                     "vout_Release(vout1)",
                                     "var_GetChecked(vout2, video-filter)",
                                     "var_SetChecked(vout2, video-filter, transform{type=90})",
                                     "vout_Release(vout2)",
                                 }));

    const std::vector<void*> vouts = fake_vlc::Vouts();
    // This output's chain now differs from the player's. Each chain is edited from its own current
    // value, so "adjust" must survive here and must not spread to the player.
    fake_vlc::SetCoreVariable(vouts[1], "video-filter", "adjust:transform{type=90}");
    EXPECT_TRUE(vlc_lib::SetVideoTransform(player_, "hflip"));
    EXPECT_EQ(fake_vlc::CoreVariable(player_, "video-filter"), "transform{type=hflip}");
    EXPECT_EQ(fake_vlc::CoreVariable(vouts[1], "video-filter"), "adjust:transform{type=hflip}");

    EXPECT_TRUE(vlc_lib::SetVideoTransform(player_, nullptr));
    EXPECT_EQ(fake_vlc::CoreVariable(player_, "video-filter"), "");
    EXPECT_EQ(fake_vlc::CoreVariable(vouts[1], "video-filter"), "adjust");

    fake_vlc::ClearCalls();
    // A failed set makes the whole call return false but must not end the loop early, or the
    // remaining held outputs would not be released.
    fake_vlc::script().core_set_result = -1;
    EXPECT_FALSE(vlc_lib::SetVideoTransform(player_, "180"));
    EXPECT_EQ(fake_vlc::CallsStartingWith("vout_Release").size(), 2u) << "every output is still visited";

    // The restart also clears the scripted core player. Setting the player's own variable is then
    // enough for success, as there are no live outputs to change.
    Restart();
    vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
    EXPECT_TRUE(vlc_lib::SetVideoTransform(player_, "270"));
    EXPECT_EQ(fake_vlc::CallsStartingWith("vlc_player_vout_HoldAll"), Calls{}) << "no core player object";
}

}  // namespace
