#include "player/voiceover/narration_subtitles.h"

#include "test_support/voiceover/job_platform_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace player_core {
namespace {

using test_support::ReadAll;

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kCue[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n";
constexpr char kNote[] = "\xE2\x99\xAA";  // U+266A
constexpr char kOtherNote[] = "\xE2\x99\xAB";
// Must stay equal to the constant in the implementation, which is local to that file and cannot be
// used here.
constexpr uint32_t kPgs = 'b' | ('d' << 8) | ('p' << 16) | (static_cast<uint32_t>('g') << 24);

TEST(NarrationSubtitleText, LooksLikeSrtWantsAnEarlyArrowAndACueZeroOrOne) {
    struct Case {
        const char* name;
        std::string text;
        bool srt;
    };
    // The arrow cases sit on either side of the limit: 3 + 17 puts it at byte 20, which still
    // passes, and 3 + 22 at byte 25, which does not. The digit cases cover the offsets accepted
    // for each kind of line end.
    const std::vector<Case> cases = {
        {"crlf", kCue, true},
        {"bom", std::string(kBom) + kCue, true},
        {"lf and cue 0", "0\n00:00:01,000 --> 00:00:02,000\n", true},
        {"digit lf after one byte", " 1\n00:00:01 --> x\n", true},
        {"digit crlf after two bytes", "  1\r\n00:01,000 --> x\r\n", true},
        {"arrow at byte 20", "1\r\n" + std::string(17, 'x') + "-->", true},
        {"arrow at byte 25", "1\r\n" + std::string(22, 'x') + "-->", false},
        {"first cue 2", "2\r\n00:00:01,000 --> 00:00:02,000\r\n", false},
        {"no arrow", "1\r\n00:00:01,000 00:00:02,000\r\n", false},
        {"digit without a line end", "1 00:00:01,000 --> 00:00:02,000\r\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksLikeSrt(c.text), c.srt) << c.name;
}

TEST(NarrationSubtitleText, LyricFilterCutsSungLinesAndRenumbers) {
    const std::string note = kNote;
    const std::string time = "00:00:01,000 --> 00:00:02,000";
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        int lyric_cues;
    };
    // Expected texts use bare line feeds even where the input has CRLF, because every block is
    // written out anew. In the last case the header block takes no number, so the cue after it
    // becomes number 1.
    const std::vector<Case> cases = {
        {"sung and spoken line", "1\r\n" + time + "\r\n" + note + " la la la " + note + "\r\nHey!\r\n", "1\n" + time + "\nHey!\n\n", 1},
        {"notes around a space", "1\n" + time + "\n" + note + " " + note + "\n", "1\n" + time + "\n" + note + " " + note + "\n\n", 0},
        {"single note", "1\n" + time + "\n" + note + " Hello\n", "1\n" + time + "\n" + note + " Hello\n\n", 0},
        {"sung across lines, tags and dashes", "1\n" + time + "\n" + kOtherNote + " sing\nmore " + note + "\n<i>- Yes</i>\n-\n",
         "1\n" + time + "\n- Yes\n\n", 1},
        {"all sung cue dropped, next renumbered",
         "1\n" + time + "\n" + note + " la " + note + "\n\n2\n" + time + "\nSpoken\n",
         "1\n" + time + "\nSpoken\n\n", 1},
        {"time line first, other blocks copied", "Header\n\n" + time + "\nText\n", "Header\n\n1\n" + time + "\nText\n\n", 0},
    };
    for (const Case& c : cases) {
        const LyricFilterResult result = RemoveLyrics(c.input);
        EXPECT_EQ(result.text, c.output) << c.name;
        EXPECT_EQ(result.lyric_cues, c.lyric_cues) << c.name;
    }
}

TEST(NarrationSubtitleText, LanguageCode3TrimsAndLowerCases) {
    // "IW" and "he" lead to the same code, and "eng" gives nothing because the table is searched
    // by two-letter codes only.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"IW", "heb"}, {" he ", "heb"}, {"en", "eng"}, {"zh", "zho"}, {"pl\t", "pol"}, {"xx", ""}, {"", ""}, {"eng", ""}};
    for (const auto& [code, three] : cases) EXPECT_EQ(LanguageCode3(code), three) << code;
}

class PrepareSubtitlesTest : public test_support::voiceover::FakeVlcJobTest {
protected:
    // The same name as kPreparedSubtitleName, in the fixture's folder, which serves as the
    // temporary folder in these tests.
    std::wstring Prepared() const { return dir.File(L"ZELtemp.srt"); }
};

TEST_F(PrepareSubtitlesTest, PreparesFromExternalFilesAndEmbeddedTracks) {
    // Has no "-->" at all, so LooksLikeSrt rejects it and the extraction has to convert it.
    const std::string ass = "[Script Info]\r\nTitle: x\r\n\r\n[Events]\r\nDialogue: 0,0:00:01.00,0:00:02.00,,Hi\r\n";
    const std::string extracted = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n\r\n";
    struct Case {
        const char* name;
        const wchar_t* external;  // null: the embedded track
        std::string external_bytes;
        int32_t track;
        uint32_t codec;
        // 0 lets the extraction succeed, -1 makes it fail.
        int extract_result;
        bool ok;
        std::string prepared;  // with ok
        std::vector<std::string> extraction_calls;
        std::vector<std::wstring> statuses;
    };
    // The PGS track is not turned away in advance: the extraction is tried, fails, and only then
    // does the codec choose the message. The late-arrow case carries the same codec with an
    // external file to show that it has no influence there.
    const std::vector<Case> cases = {
        {"utf-8 srt with bom used unchanged", L"film.srt", std::string(kBom) + kCue, -1, 0, 0, true,
         std::string(kBom) + kCue, {}, {}},
        {"ass converted by extraction with track 0", L"film.ass", ass, -1, 0, 0, true, extracted,
         {"libvlc_devurorov_extract_subtitle(<dir>\\film.ass, 0, <dir>\\ZELtemp.srt, -1)"}, {L"AI works"}},
        {"embedded text track", nullptr, "", 2, 0, 0, true, extracted,
         {"libvlc_devurorov_extract_subtitle(<dir>\\film.mkv, 2, <dir>\\ZELtemp.srt, -1)"}, {L"AI works"}},
        {"embedded pgs refused", nullptr, "", 1, kPgs, -1, false, "",
         {"libvlc_devurorov_extract_subtitle(<dir>\\film.mkv, 1, <dir>\\ZELtemp.srt, -1)"}, {L"AI works", L"PGS"}},
        {"arrow too late goes to extraction, which fails", L"late.srt", "1\r\n" + std::string(22, 'x') + "-->\r\n", -1,
         kPgs, -1, false, "", {"libvlc_devurorov_extract_subtitle(<dir>\\late.srt, 0, <dir>\\ZELtemp.srt, -1)"},
         {L"AI works", L"SRT only"}},
        {"no subtitles chosen", nullptr, "", -1, 0, 0, false, "", {}, {L"SRT only"}},
        {"external file missing", L"missing.srt", "", -1, 0, 0, false, "", {}, {L"SRT only"}},
    };
    // Short, distinct texts let the expected status lists tell which message was chosen.
    request.translations = {{"AiWorking", L"AI works"}, {"SubtitlePgsUnsupported", L"PGS"}, {"SubtitleSrtOnly", L"SRT only"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_vlc::Reset();
        fake_vlc::script().extension.result = c.extract_result;
        fake_vlc::script().extension.subtitle_text = extracted;
        // The request outlives the loop pass, so an external path from the previous case would
        // otherwise hide the embedded track.
        request.external_subtitle_file.clear();
        if (c.external != nullptr) {
            request.external_subtitle_file = dir.File(c.external);
            // A case without bytes writes no file, which is how the missing external file comes
            // about.
            if (!c.external_bytes.empty()) dir.Write(c.external, c.external_bytes);
        }
        request.embedded_subtitle_index = c.track;
        request.subtitle_codec = c.codec;
        {
            // The inner block ends the context's life before the check that the prepared file is
            // gone.
            NarrationSubtitleContext context;
            context.request = &request;
            EXPECT_EQ(PrepareNarrationSubtitles(context), c.ok);
            EXPECT_EQ(FileOperations(), c.extraction_calls);
            const std::vector<DadoriZIUpdate> updates = Updates();
            EXPECT_EQ(Statuses(updates), c.statuses);
            // The button is enabled again on failure alone; after a successful preparation no such
            // update may have been sent.
            EXPECT_EQ(Enabled(updates, "btnDadoriZIGet"), !c.ok);
            if (c.ok) {
                EXPECT_EQ(ReadAll(Prepared()), c.prepared);
                EXPECT_EQ(context.subtitle_hash.size(), 16u);
                EXPECT_FALSE(context.lyric_free_text.has_value());
            } else {
                EXPECT_TRUE(context.subtitle_hash.empty());
            }
            // Also holds for the ASS file, whose converted text goes into the copy.
            if (c.external != nullptr && !c.external_bytes.empty()) {
                EXPECT_EQ(ReadAll(request.external_subtitle_file), c.external_bytes);
            }
        }
        EXPECT_FALSE(std::filesystem::exists(Prepared()));  // gone with the context
    }
}

TEST_F(PrepareSubtitlesTest, AnsiTextIsConvertedInTheCopyOnly) {
    // The bytes below stand for Polish letters only in code page 1250; elsewhere the conversion
    // would give other characters.
    if (GetACP() != 1250) GTEST_SKIP() << "needs the Central European ANSI code page (LC_ALL=pl_PL.UTF-8)";
    // The byte BF follows "Za" where a lead byte is due. It matches none of the UTF-8 lead
    // patterns, so the file is taken as ANSI.
    const std::string source = "1\r\n00:00:01,000 --> 00:00:02,000\r\nZa\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\r\n";
    request.external_subtitle_file = dir.Write(L"film.srt", source);
    NarrationSubtitleContext context;
    context.request = &request;
    ASSERT_TRUE(PrepareNarrationSubtitles(context));
    EXPECT_EQ(ReadAll(Prepared()),
              "1\r\n00:00:01,000 --> 00:00:02,000\r\nZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 "
              "ja\xC5\xBA\xC5\x84\r\n");
    EXPECT_EQ(ReadAll(request.external_subtitle_file), source);
    // The converted text is already SRT, so no extraction may have been asked for.
    EXPECT_TRUE(FileOperations().empty());
}

TEST_F(PrepareSubtitlesTest, MoreThanFiveLyricCuesGiveTheLyricFreeText) {
    // Each cue has one sung line and, if wanted, a spoken one. The index is written as a single
    // digit of the seconds, so the times are well formed only for up to ten cues.
    const auto cues = [](int sung, bool spoken) {
        std::string text;
        for (int i = 0; i < sung; ++i) {
            text += std::to_string(i + 1) + "\r\n00:00:0" + std::to_string(i) + ",000 --> 00:00:0" + std::to_string(i) +
                    ",500\r\n" + kNote + " la la " + kNote + "\r\n" + (spoken ? "Line " + std::to_string(i) + "\r\n" : "") +
                    "\r\n";
        }
        return text;
    };
    struct Case {
        int sung;
        bool spoken;
        std::optional<std::string> lyric_free;
    };
    // Five and six cues lie on either side of the threshold. Without spoken lines the result must
    // be present but empty, which comparing the optionals tells apart from no value.
    const std::vector<Case> cases = {
        {5, true, std::nullopt},
        {6, true, RemoveLyrics(cues(6, true)).text},
        {6, false, std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sung);
        request.external_subtitle_file = dir.Write(L"songs.srt", cues(c.sung, c.spoken));
        NarrationSubtitleContext context;
        context.request = &request;
        ASSERT_TRUE(PrepareNarrationSubtitles(context));
        EXPECT_EQ(context.lyric_free_text, c.lyric_free);
    }
    // The table takes its expected text from RemoveLyrics itself, so this line checks the content
    // separately: the sixth cue has index 5 and keeps number 6, its time and its spoken line.
    EXPECT_NE(RemoveLyrics(cues(6, true)).text.find("6\n00:00:05,000 --> 00:00:05,500\nLine 5\n"), std::string::npos);
}

}  // namespace
}  // namespace player_core
