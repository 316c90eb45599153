/*
 * Checks the exact strings that the text builder returns for a film, an audio-only file and a
 * stream, then the small formatters on their own. Labelled supplies the translated words and Film
 * adds a full set of values on top. The tests change a few fields of such a record and build
 * again, so a wrong string points at the fields just changed.
 */
#include "player/playback/media_info_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts a in the lowest byte and d in the highest, the order FourccText reads. The casts through
// uint8_t matter where char is signed: '\x80' would otherwise widen to 0xFFFFFF80 and overwrite
// the three bytes above it.
constexpr uint32_t Fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// The Polish labels, as the window fills them.
MediaInfoFields Labelled() {
    // Every field not set here keeps its default, so a test that starts from this record has zero
    // sizes, no tracks and empty count texts until it fills them.
    MediaInfoFields r;
    r.info_label = L"Informacje";
    r.video_label = L"Obraz";
    r.audio_label = L"Dźwięk";
    r.no_audio_text = L"brak ścieżki audio";
    r.title_label = L"Tytuł";
    r.subtitle_label = L"Napisy";
    r.video_word = L"video";
    r.audio_word = L"audio";
    return r;
}

MediaInfoFields Film() {
    MediaInfoFields r = Labelled();
    // 62000 ms is 62 s, shown as 00:01:02; the length of 4000000 ms is 4000 s, shown as 01:06:40.
    r.time_ms = 62000;
    r.length_ms = 4000000;
    r.file_name = L"film.mkv";
    r.video_width = 1920;
    r.video_height = 1080;
    r.has_video = true;
    r.video_codec = Fourcc('h', '2', '6', '4');
    r.frame_rate = 23.976;
    // With video_bitrate left at 0, the expected rate is the file's average: 1000000000 bytes x 8
    // / 4000 s = 2000000 bits per second, shown as 2.0 mb/s.
    r.file_size = 1000000000;
    r.has_audio = true;
    r.audio_track_count = 1;
    r.audio_codec = Fourcc('m', 'p', '4', 'a');
    r.audio_channels = 2;
    r.audio_track_count_text = L"1 ścieżka";
    r.subtitle_text = L"brak";
    return r;
}

TEST(MediaInfoText, VideoFile) {
    EXPECT_EQ(BuildMediaInfoText(Film()),
              L"Informacje: 00:01:02/01:06:40\r\n"
              L"Obraz: H264 1920x1080 23.98 fps 2.0 mb/s\r\n"
              L"Dźwięk: MP4A 2ch (1 ścieżka)\r\n"
              L"Napisy: brak");
}

TEST(MediaInfoText, AudioOnlyFile) {
    MediaInfoFields r = Labelled();
    r.audio_only = true;
    // The half second is dropped, not rounded up: 10500 ms must show as 00:00:10.
    r.time_ms = 10500;
    r.length_ms = 180000;
    r.title = L"Piosenka";
    r.file_name = L"song.mp3";
    r.has_audio = true;
    r.audio_track_count = 1;
    r.audio_codec = Fourcc('m', 'p', 'g', 'a');
    r.audio_channels = 2;
    r.video_width = 640;  // cover art: no video line all the same
    r.video_height = 640;
    r.subtitle_text = L"brak";
    EXPECT_EQ(BuildMediaInfoText(r), L"Informacje: 00:00:10/00:03:00\r\nTytuł: Piosenka\r\nDźwięk: MPGA 2ch");
    // An empty title falls back to the file name. Without an audio track this layout drops the
    // audio line, where the video layout prints no_audio_text instead.
    r.title.clear();
    r.has_audio = false;
    EXPECT_EQ(BuildMediaInfoText(r), L"Informacje: 00:00:10/00:03:00\r\nTytuł: song.mp3");
}

TEST(MediaInfoText, Stream) {
    MediaInfoFields r = Labelled();
    r.time_ms = 5000;
    // An unknown length leaves the position alone, without a slash. File size and bit rate are 0
    // as well, so the first expected text ends its video line at the frame rate.
    r.length_ms = 0;
    r.video_width = 1280;
    r.video_height = 720;
    r.has_video = true;
    r.video_codec = Fourcc('h', 'e', 'v', 'c');
    r.frame_rate = 25.0;
    r.subtitle_text = L"wyłączone";
    r.subtitle_track_count = 2;
    r.subtitle_track_count_text = L"2 ścieżki";
    EXPECT_EQ(BuildMediaInfoText(r),
              L"Informacje: 00:00:05\r\n"
              L"Obraz: HEVC 1280x720 25 fps\r\n"
              L"Dźwięk: brak ścieżki audio\r\n"
              L"Napisy: wyłączone (2 ścieżki)");
    // The first line has 20 characters and its line break 2, so the video line starts at 22; it is
    // 36 characters long once 4.5 mb/s is added.
    r.video_bitrate = 4500000;
    EXPECT_EQ(BuildMediaInfoText(r).substr(22, 36), L"Obraz: HEVC 1280x720 25 fps 4.5 mb/s");
}

TEST(MediaInfoText, VideoAndAudioLineVariants) {
    // A null line is not compared, so each case states just the line its change is meant to
    // affect.
    struct Case {
        const char* what;
        std::function<void(MediaInfoFields&)> change;
        const wchar_t* video_line;
        const wchar_t* audio_line;
    };
    // Zeros go only from the decimals: 25.00 becomes 25 and 30.50 becomes 30.5, but 100 stays 100.
    // Without a selected video track the codec word stands in and the frame rate goes, while
    // picture size and bit rate stay.
    const Case cases[] = {
        {"as it is", [](MediaInfoFields&) {}, L"Obraz: H264 1920x1080 23.98 fps 2.0 mb/s", L"Dźwięk: MP4A 2ch (1 ścieżka)"},
        {"25.00 fps", [](MediaInfoFields& r) { r.frame_rate = 25.0; }, L"Obraz: H264 1920x1080 25 fps 2.0 mb/s", nullptr},
        {"30.50 fps", [](MediaInfoFields& r) { r.frame_rate = 30.5; }, L"Obraz: H264 1920x1080 30.5 fps 2.0 mb/s", nullptr},
        {"0.50 fps", [](MediaInfoFields& r) { r.frame_rate = 0.5; }, L"Obraz: H264 1920x1080 0.5 fps 2.0 mb/s", nullptr},
        {"100 fps", [](MediaInfoFields& r) { r.frame_rate = 100.0; }, L"Obraz: H264 1920x1080 100 fps 2.0 mb/s", nullptr},
        {"no frame rate", [](MediaInfoFields& r) { r.frame_rate = 0.01; }, L"Obraz: H264 1920x1080 2.0 mb/s", nullptr},
        {"no video track",
         [](MediaInfoFields& r) { r.has_video = false; }, L"Obraz: video 1920x1080 2.0 mb/s", nullptr},
        {"unprintable FourCC",
         [](MediaInfoFields& r) { r.video_codec = Fourcc('h', '2', '6', '\x1F'); }, L"Obraz: video 1920x1080 23.98 fps 2.0 mb/s",
         nullptr},
        {"no size", [](MediaInfoFields& r) { r.video_height = 0; }, L"Obraz: H264 23.98 fps 2.0 mb/s", nullptr},
        {"no file size: the track bit rate",
         [](MediaInfoFields& r) {
             // No average can be formed without a file size, so the track's own rate counts:
             // 12345678 is shown as 12.3.
             r.file_size = 0;
             r.video_bitrate = 12345678;
         },
         L"Obraz: H264 1920x1080 23.98 fps 12.3 mb/s", nullptr},
        {"no file size, no bit rate",
         [](MediaInfoFields& r) { r.file_size = 0; }, L"Obraz: H264 1920x1080 23.98 fps", nullptr},
        {"no length: the track bit rate",
         [](MediaInfoFields& r) {
             // A length of 0 cannot divide the file size; the track's 800000 gives 0.8.
             r.length_ms = 0;
             r.video_bitrate = 800000;
         },
         L"Obraz: H264 1920x1080 23.98 fps 0.8 mb/s", nullptr},
        {"an average past the largest bit rate saturates",
         [](MediaInfoFields& r) {
             // These bytes within 1 ms exceed what 64 bits can hold as a bit rate. The expected
             // number is the largest uint64_t, 18446744073709551615, divided by a million.
             r.file_size = 0xFFFFFFFFFFFFFFFF;
             r.length_ms = 1;
         },
         L"Obraz: H264 1920x1080 23.98 fps 18446744073709.6 mb/s", nullptr},
        {"no channel count", [](MediaInfoFields& r) { r.audio_channels = 0; }, nullptr, L"Dźwięk: MP4A (1 ścieżka)"},
        {"5.1", [](MediaInfoFields& r) { r.audio_channels = 6; }, nullptr, L"Dźwięk: MP4A 6ch (1 ścieżka)"},
        {"unknown audio codec", [](MediaInfoFields& r) { r.audio_codec = 0; }, nullptr, L"Dźwięk: audio 2ch (1 ścieżka)"},
        {"no audio track selected", [](MediaInfoFields& r) { r.has_audio = false; }, nullptr, L"Dźwięk: brak ścieżki audio"},
        {"no audio tracks", [](MediaInfoFields& r) { r.audio_track_count = 0; }, nullptr, L"Dźwięk: brak ścieżki audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaInfoFields r = Film();
        c.change(r);
        const std::wstring text = BuildMediaInfoText(r);
        // The film text has four lines. Each search starts at the line found before, and adding 2
        // steps over the "\r\n"; the comparisons below subtract it again.
        const size_t video_start = text.find(L"\r\n") + 2;
        const size_t audio_start = text.find(L"\r\n", video_start) + 2;
        const size_t subtitle_start = text.find(L"\r\n", audio_start) + 2;
        if (c.video_line) {
            EXPECT_EQ(text.substr(video_start, audio_start - 2 - video_start), c.video_line);
        }
        if (c.audio_line) {
            EXPECT_EQ(text.substr(audio_start, subtitle_start - 2 - audio_start), c.audio_line);
        }
    }
}

TEST(MediaInfoText, Formatting) {
    EXPECT_EQ(FourccText(Fourcc('a', 'v', 'c', '1'), L"video"), L"AVC1");
    // Space (32) and tilde (126) are the two ends of the printable range and must pass;
    // upper-casing leaves them as they are.
    EXPECT_EQ(FourccText(Fourcc(' ', 'a', '~', 'Z'), L"video"), L" A~Z");
    EXPECT_EQ(FourccText(0, L"audio"), L"audio");
    // 127 is the first value past the range, and a single such byte gives up the whole code for
    // the fallback.
    EXPECT_EQ(FourccText(Fourcc('a', 'b', 'c', '\x7F'), L"audio"), L"audio");
    EXPECT_EQ(FourccText(Fourcc('a', '\x80', 'c', 'd'), L"audio"), L"audio");

    EXPECT_EQ(FormatFixedWide(1, 2.0), L"2.0");
    EXPECT_EQ(FormatFixedWide(2, 23.976), L"23.98");
    EXPECT_EQ(FormatFixedWide(2, 1234567.891), L"1234567.89");
    EXPECT_EQ(FormatFixedWide(0, 7.6), L"8");
    EXPECT_EQ(FormatFixedWide(3, -0.25), L"-0.250");
    // A negative number of decimals counts as 0.
    EXPECT_EQ(FormatFixedWide(-1, 3.2), L"3");

    EXPECT_EQ(FormatChannelCount(0), L"");
    EXPECT_EQ(FormatChannelCount(2), L" 2ch");
    EXPECT_EQ(FormatChannelCount(8), L" 8ch");
}

}  // namespace
