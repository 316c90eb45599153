/*
 * Feeds one subtitle text with good and broken blocks to ParseSrt, then looks up cues by time with
 * CueAt. Times are in microseconds.
 */
#include "standins/vlc/dll/srt.h"

#include <gtest/gtest.h>

namespace vlc_standin::dll {
namespace {

TEST(Srt, ReadsCuesAndSkipsMalformedBlocks) {
    const std::string file =
        "\xEF\xBB\xBF"
        "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>First</i> line\r\nsecond line\r\n\r\n"
        "2\r\n00:00:03,000 --> 00:00:02,000\r\nends before it starts\r\n\r\n"
        "3\r\nno timing here\r\n\r\n"
        "4\r\n00:00:0x,000 --> 00:00:05,000\r\nbad digits\r\n\r\n"
        "5\r\n00:00:04,000 --> 00:00:05,000\r\n\r\n"
        "00:01:02.5 --> 01:00:00,000 X1:10 Y1:20\n{\\an8}Unnumbered, \xC5\xBC\n\n\n"
        "7\n00:00:06,000 --> 00:00:07,000\nno blank line at the end";
    auto cues = ParseSrt(file);
    // Blocks 2 to 5 fall out for an end before the start, no timing, a bad digit and no text.
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].start_us, 1'000'000);
    EXPECT_EQ(cues[0].end_us, 2'500'000);
    EXPECT_EQ(cues[0].text, "First line\nsecond line");
    // The fraction ".5" counts as half a second, not 5 ms: 62 s + 0.5 s.
    EXPECT_EQ(cues[1].start_us, 62'500'000);
    EXPECT_EQ(cues[1].end_us, 3'600'000'000);
    EXPECT_EQ(cues[1].text, "Unnumbered, \xC5\xBC");
    EXPECT_EQ(cues[2].text, "no blank line at the end");

    EXPECT_EQ(CueAt(cues, 999'999), nullptr);
    // CueAt returns a pointer into the vector, so cues must stay unchanged while the result is
    // used.
    EXPECT_EQ(CueAt(cues, 1'000'000), &cues[0]);
    EXPECT_EQ(CueAt(cues, 2'500'000), nullptr) << "the end is not shown";
    EXPECT_EQ(CueAt(cues, 6'500'000), &cues[2]);
    EXPECT_TRUE(ParseSrt("").empty());
    EXPECT_TRUE(ParseSrt("\xEF\xBB\xBF\r\n\r\n").empty());
}

}  // namespace
}  // namespace vlc_standin::dll
