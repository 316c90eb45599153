/*
 * Checks the presentation helpers with fixed inputs and exact expected results, without any player
 * or window. Table-driven tests stream the failing row's input into the message, so one can tell
 * which case broke. Texts are compared in Polish through a lookup that returns the default it is
 * handed. The geometry tests use a 185 px hint as their reference, where the scale is 1 and the
 * numbers are easy to follow.
 */
#include "player/state/presentation_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>

namespace {

TEST(PresentationHelpers, FormatHms) {
    struct Case {
        int64_t ms;
        const wchar_t* text;
    };
    // Covers truncation below one second, negative input down to INT64_MIN, the last second of a
    // day and an hour field of three digits.
    const Case cases[] = {
        {0, L"00:00:00"},          {-5, L"00:00:00"},       {999, L"00:00:00"},
        {62000, L"00:01:02"},      {4000000, L"01:06:40"},  {360000000, L"100:00:00"},
        {86399999, L"23:59:59"},   {INT64_MIN, L"00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatHms(c.ms), c.text) << c.ms;
}

// Ignores the key, so the expected strings are the defaults written in the helpers.
std::wstring Polish(const char*, const wchar_t* text) { return text; }

TEST(PresentationHelpers, FormatTimeLabel) {
    EXPECT_EQ(FormatTimeLabel(3599000, 3599000), L"59:59");
    // The time is under an hour, but the length reaches it and forces the hour field.
    EXPECT_EQ(FormatTimeLabel(3599000, 3600000), L"00:59:59");
    EXPECT_EQ(FormatTimeLabel(-1, 0), L"00:00");
    EXPECT_EQ(FormatTimeLabel(3600000, 0), L"01:00:00");
}

TEST(PresentationHelpers, SeekFeedbackText) {
    struct Case {
        int delta;
        int64_t time, length;
        const wchar_t* text;
    };
    // The rows cover a step raised to 1 s, halves rounded up in both directions, a time past the
    // end held at 100%, and INT_MIN, whose magnitude does not fit an int.
    const Case cases[] = {
        {400, 0, 0, L"Do przodu 1 s (0%)"},
        {-1500, 30000, 60000, L"Do tyłu 2 s (50%)"},
        {2500, 0, 60000, L"Do przodu 3 s (0%)"},
        {0, 0, 60000, L""},
        {5000, 90000, 60000, L"Do przodu 5 s (100%)"},
        {INT_MIN, 0, 60000, L"Do tyłu 2147484 s (0%)"},
    };
    for (const Case& c : cases) EXPECT_EQ(SeekFeedbackText(c.delta, c.time, c.length, Polish), c.text) << c.delta;
}

TEST(PresentationHelpers, FeedbackTexts) {
    EXPECT_EQ(AspectFeedbackText("4:3", Polish), L"Proporcje: 4x3");
    EXPECT_EQ(AspectFeedbackText(nullptr, Polish), L"Proporcje: Oryginalne");
    EXPECT_EQ(AspectFeedbackText("", Polish), L"Proporcje: Oryginalne");
    EXPECT_EQ(AspectFeedbackText("fill", Polish), L"Proporcje: Dowolne");
    struct Case {
        int mode;
        bool osd;
        int code;
    };
    // The codes are plain numbers, so a changed kFeedback constant shows up here. OSD mode 4 and
    // label mode 3 are out of range and expect the fallback.
    const Case cases[] = {{1, true, 15}, {2, true, 16}, {3, true, 17}, {0, true, 14}, {4, true, 14},
                          {1, false, 11}, {2, false, 12}, {0, false, 13}, {3, false, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(TimeModeFeedback(c.mode, c.osd, Polish), FeedbackMessage(c.code, Polish)) << c.mode << c.osd;
    EXPECT_EQ(FeedbackMessage(16, Polish), L"Czas OSD: czas odtwarzania");
    // The table has 18 entries, so 18 is the first code past its end.
    EXPECT_EQ(FeedbackMessage(18, Polish), L"");
    EXPECT_EQ(FeedbackMessage(-1, Polish), L"");
    // The radio text wins even when playback had started.
    EXPECT_EQ(PlaybackErrorText(true, true, Polish), L"Stacja radiowa jest niedostępna.");
    EXPECT_EQ(PlaybackErrorText(false, true, Polish), L"Odtwarzanie zostało przerwane.");
    EXPECT_EQ(PlaybackErrorText(false, false, Polish), L"Nie można otworzyć adresu URL.");
}

TEST(PresentationHelpers, TimeLabelTexts) {
    // Consistent times: 61000 + 2939000 = 3000000 ms, all below an hour, so the labels have two
    // fields.
    const TimeDisplay display{61000, 3000000, 2939000};
    // A nonzero time with no length shows that the length alone decides on the "00:00" text.
    const TimeDisplay unknown{5000, 0, 0};
    EXPECT_EQ(LongTimeLabelText(0, display, L"12:00"), L"01:01/50:00");
    EXPECT_EQ(LongTimeLabelText(1, display, L"12:00"), L"01:01/-48:59");
    EXPECT_EQ(LongTimeLabelText(2, display, L"12:00"), L"12:00");
    EXPECT_EQ(LongTimeLabelText(7, display, L"12:00"), L"01:01/50:00");
    EXPECT_EQ(ShortTimeLabelText(0, display), L"01:01");
    EXPECT_EQ(ShortTimeLabelText(1, display), L"-48:59");
    EXPECT_EQ(ShortTimeLabelText(2, display), L"50:00");
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_EQ(LongTimeLabelText(mode, unknown, L"12:00"), L"00:00");
        EXPECT_EQ(ShortTimeLabelText(mode, unknown), L"00:00");
    }
    // OSD playback times keep the hour field even for media shorter than an hour.
    EXPECT_EQ(OsdTimeText(display, 2, L"12:00"), L"00:01:01");
    EXPECT_EQ(OsdTimeText(display, 3, L"12:00"), L"00:48:59");
    EXPECT_EQ(OsdTimeText(display, 1, L"12:00"), L"12:00");
    EXPECT_EQ(OsdTimeText(unknown, 3, L"12:00"), L"12:00");
    EXPECT_EQ(NormalizeTimeLabelMode(2), 2);
    EXPECT_EQ(NormalizeTimeLabelMode(3), 0);
    EXPECT_EQ(NormalizeTimeLabelMode(-1), 0);
}

TEST(PresentationHelpers, Logo) {
    EXPECT_TRUE(ShouldShowLogo(false, false, false));
    EXPECT_TRUE(ShouldShowLogo(true, true, true));
    EXPECT_FALSE(ShouldShowLogo(true, true, false));
    EXPECT_FALSE(ShouldShowLogo(true, false, true));
}

TEST(PresentationHelpers, SeekHintGeometry) {
    EXPECT_EQ(ClampPreviewHeight(500), 420);
    EXPECT_EQ(ClampPreviewHeight(100), 125);
    EXPECT_EQ(DefaultPreviewHeight(0.5f), 125);
    EXPECT_EQ(StepPreviewHeight(185, 120, 1.7f), 199);
    // Already at the lower limit, so a step down changes nothing.
    EXPECT_EQ(StepPreviewHeight(125, -120, 1.7f), 125);
    EXPECT_EQ(StepPreviewHeight(185, 0, 1.7f), 185);
    const SeekHintMetrics design = SeekPreviewHintLayout(185, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(design.scale, 1);
    EXPECT_FLOAT_EQ(design.picture_margin, 6);
    EXPECT_FLOAT_EQ(design.label_height, 22);
    EXPECT_FLOAT_EQ(design.label_bottom_margin, 22);
    EXPECT_FLOAT_EQ(design.picture_height, 129);
    EXPECT_FLOAT_EQ(design.width, 242);
    EXPECT_FLOAT_EQ(design.font_size, 18);
    // An aspect of 0 falls back to 16:9 and must match the width above.
    EXPECT_FLOAT_EQ(SeekPreviewHintLayout(185, 0).width, 242);
    // 129 * 0.5 + 12 is 76.5, well under the minimum width of 140.
    EXPECT_FLOAT_EQ(SeekPreviewHintLayout(185, 0.5f).width, 140);
    EXPECT_FLOAT_EQ(TimeHintLayout(40).width, 74);
    EXPECT_FLOAT_EQ(TimeHintLayout(10).width, 72);
    // Centring would put the left edge at 5 - 121 = -116, so it stops at 8. The callout offset
    // would then be negative and stops at 0.
    const SeekHintPlace left = PlaceSeekHint(5, 600, 242, 185, 1280);
    EXPECT_FLOAT_EQ(left.left, 8);
    EXPECT_FLOAT_EQ(left.top, 415);
    EXPECT_FLOAT_EQ(left.callout_offset, 0);
    const SeekHintPlace right = PlaceSeekHint(1275, 600, 242, 185, 1280);
    EXPECT_FLOAT_EQ(right.left, 1030);
    EXPECT_FLOAT_EQ(right.callout_offset, 233.5f);
}

TEST(PresentationHelpers, IsNetworkSource) {
    struct Case {
        const wchar_t* path;
        bool network;
    };
    // Pairs that differ in one detail sit together: extended paths with and without UNC, file URLs
    // with a remote, local or empty host, and schemes in either letter case. "dvd" is a valid
    // scheme but not a network one.
    const Case cases[] = {
        {L"\\\\server\\share\\film.mkv", true}, {L"\\\\?\\UNC\\server\\x", true}, {L"\\\\?\\C:\\film.mkv", false},
        {L"file:///C:/film.mkv", false},       {L"file://LOCALHOST/x", false},   {L"file://nas/x", true},
        {L"RTSP://host/x", true},              {L"C:\\film.mkv", false},         {L"dvd://x", false},
        {L"\\\\.\\pipe\\x", false},            {L"ab", false},                   {L"x://h", false},
        {L"https://radio.example/stream", true}, {L"\\\\a", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNetworkSource(c.path, std::wcslen(c.path)), c.network) << c.path;
    // A null path must be refused before the length is used.
    EXPECT_FALSE(IsNetworkSource(nullptr, 5));
}

}  // namespace
