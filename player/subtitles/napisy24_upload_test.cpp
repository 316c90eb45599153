// Runs twice: under a Polish system locale (code page 1250) and, for the
// negative case, under an English one; DEVUROROV_TEST_LOCALE names which.

#include "player/subtitles/napisy24_client.h"

#include "player/platform/maker_links_service.h"
#include "player/subtitles/napisy24_service.h"
#include "player/subtitles/opensubtitles_service.h"
#include "player/subtitles/subtitle_queues.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/subtitle_jobs.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace player::core::subtitle_services;
using test_support::HttpScriptedResponse;

// An unset variable counts as not Polish. It is tested first because a std::string may not be
// built from a null pointer.
bool PolishRun() {
    const char* locale = std::getenv("DEVUROROV_TEST_LOCALE");
    return locale && std::string(locale) == "pl";
}

// "Zażółć gęślą jaźń" in UTF-8 and in Windows-1250.
const std::string kPolishUtf8 = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
// One byte for each of the 17 characters, against 26 bytes in UTF-8. The encodings test relies on
// this length when it compares the start of a converted text.
const std::string kPolish1250 = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1";

// Gives count lines with count - 1 line feeds: Lines(3, "x") is "x\nx\nx". Writing the bound as i
// + 1 < count keeps a count of zero from wrapping around; it still returns one line.
std::string Lines(size_t count, const std::string& line) {
    std::string text;
    for (size_t i = 0; i + 1 < count; ++i) text += line + "\n";
    return text + line;  // the last line has no LF
}

// A folder outside the temp folder, which the upload refuses. CTest runs the
// Polish and the English program side by side in the same working folder,
// so each process takes its own.
class WorkDir {
public:
    WorkDir()
        : path_(std::filesystem::current_path() /
                (L"napisy24_upload_work_" + std::to_wstring(GetCurrentProcessId()))) {
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // The overload with an error code does not throw, which matters in a destructor; a file that
    // is still open merely stays behind.
    ~WorkDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // The name may contain a subfolder, but that folder must exist already, since none is created
    // here.
    std::wstring Write(const std::wstring& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        // Binary mode keeps LF and the encoded bytes as they are. The unnamed stream closes at the
        // end of the statement, so the file is complete before a job reads it.
        std::ofstream(file, std::ios::binary) << bytes;
        return file.wstring();
    }

private:
    std::filesystem::path path_;
};

// Redirects both services to local fakes and makes one movie. Input() describes an upload that
// passes the checks on a Polish system, and a test changes just the field it is about.
class Napisy24Upload : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine takes the system locale from LC_ALL even where the C library
        // lacks it; anything else makes every Polish case meaningless.
        if (PolishRun()) {
            ASSERT_EQ(GetACP(), 1250u) << "the Polish run needs LC_ALL=pl_PL.UTF-8";
        }
        ResetNapisy24LinksForTesting();
        ASSERT_TRUE(links_.ok());
        ASSERT_TRUE(rest_.ok());
        std::string bytes(300000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 17 + 3);
        // The name has two dots, so a Send form that cut it at the first one would be noticed.
        movie_ = dir_.Write(L"Movie.2010.mkv", bytes);
        fields_ = GetNapisy24MovieFields(movie_);
    }
    void TearDown() override {
        // Cancels before the reset, which must not happen while a job may still use the links.
        CancelNapisy24();
        ResetNapisy24LinksForTesting();
    }

    // On a Polish system these values let the job go through to Send: the right UI language, a
    // known length, size and frame rate, and a key that turns on the IMDb lookup.
    Napisy24Input Input(const std::wstring& subtitle) const {
        Napisy24Input input;
        input.media_path = movie_;
        input.subtitle_path = subtitle;
        input.ui_language = L"Polski";
        input.length_ms = 5400000;
        input.video_width = 1920;
        input.video_height = 1080;
        input.frame_rate = 25;
        input.rest_api_key = std::string(32, 'k');
        return input;
    }

    // The forms the job sent to the send address: Check, then maybe Send.
    std::vector<test_support::MultipartForm> Upload(const Napisy24Input& input) {
        // The fake keeps the forms of every upload in the test. With four recorded earlier and two
        // new ones, the first four are cut off and two are returned.
        const size_t before = napisy24_.Forms("/napisy24/send").size();
        // True even where the upload is then refused: the language, folder and line checks are
        // made inside the job, not by this call.
        EXPECT_TRUE(StartNapisy24Upload(input, GetSubtitlePlatform(), recorder_.Callback()));
        EXPECT_TRUE(test_support::WaitForIdle(Napisy24Queue()));
        // An upload is silent whatever its result, so any update or callback is an error.
        EXPECT_TRUE(test_support::DrainUpdates(Napisy24Queue()).empty());
        EXPECT_TRUE(recorder_.Types().empty());
        auto forms = napisy24_.Forms("/napisy24/send");
        forms.erase(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(before));
        return forms;
    }

    // Stands before links_, whose initializer reads its URL; the same holds for rest_fake_ and
    // rest_.
    test_support::FakeNapisy24 napisy24_{kNapisy24FieldKey};
    test_support::FakeOpenSubtitles rest_fake_;
    test_support::ScopedBaseUrl links_{player::platform::MakerLinksAddress(), napisy24_.BaseUrl()};
    test_support::ScopedBaseUrl rest_{OpenSubtitlesRestAddress(), rest_fake_.BaseUrl()};
    WorkDir dir_;
    test_support::CallbackRecorder<napisy24::UpdateType> recorder_;
    std::wstring movie_;
    Napisy24MovieFields fields_;
};

TEST_F(Napisy24Upload, GatesDecideWhetherToUpload) {
    if (!PolishRun()) {
        // An English system never uploads, whatever the UI language.
        const auto forms = Upload(Input(dir_.Write(L"a.srt", Lines(20, "x"))));
        EXPECT_TRUE(forms.empty());
        // The refusal comes before any network use: even the links page is not asked for.
        EXPECT_TRUE(napisy24_.LinksRequests().empty());
        return;
    }
    // Written in mixed case to show that the folder name is matched without regard to case. It is
    // made here because Write() creates no folders.
    std::filesystem::create_directories(dir_.path() / L"TeMp");
    struct Case {
        const char* what;
        std::wstring ui_language;
        std::wstring subtitle_name;
        size_t lines;
        bool uploads;
    };
    // The minimum is 15 lines, and a last line without LF counts: 15 lines hold 14 line feeds and
    // pass, 14 lines do not. The UI language must be the Polish word for the language, so the
    // English "Polish" is refused.
    const std::vector<Case> cases = {
        {"Polski, 15 lines", L"Polski", L"a.srt", 15, true},
        {"14 lines", L"Polski", L"b.srt", 14, false},
        {"Polish", L"Polish", L"c.srt", 20, false},
        {"a Temp folder", L"POLSKI", L"TeMp\\d.srt", 20, false},
        {"T.DLL", L"polski", L"T.DLL", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Napisy24Input input = Input(dir_.Write(c.subtitle_name, Lines(c.lines, "linia")));
        input.ui_language = c.ui_language;
        // Checks only whether anything was sent; the number of forms depends on the answer to
        // Check.
        EXPECT_EQ(Upload(input).empty(), !c.uploads);
    }
}

TEST_F(Napisy24Upload, EncodingsGiveTheSameBytesAndAdvertisementsAreReplaced) {
    if (!PolishRun()) GTEST_SKIP() << "Polish code page only";
    const std::string body = Lines(15, "tekst");
    const std::string ad_long_utf8 = NapiProjektAdvertisementLong();
    const std::string ad_short_utf8 = NapiProjektAdvertisementShort();
    const std::string text = kPolishUtf8 + "\n" + ad_long_utf8 + "\n" + ad_short_utf8 + "\n" + body;
    // The byte-order mark of little-endian UTF-16.
    std::string utf16 = "\xFF\xFE";
    {
        const std::wstring wide = GetSubtitlePlatform()->Utf8ToWide(text);
        for (wchar_t c : wide) {
            // Low byte first, to match the mark: U+017C is written as 7C 01. A wchar_t has 16 bits
            // on Windows, so two bytes hold it.
            utf16 += static_cast<char>(c & 0xFF);
            utf16 += static_cast<char>(c >> 8);
        }
    }
    // The advertisements hold only characters of code page 1250.
    const auto ansi = GetSubtitlePlatform()->WideToAnsi(GetSubtitlePlatform()->Utf8ToWide(text));
    const std::string cp1250(ansi.begin(), ansi.end());
    // Makes sure the conversion really used code page 1250; otherwise the comparisons below would
    // fail for a reason that has nothing to do with the upload.
    ASSERT_EQ(cp1250.substr(0, kPolish1250.size()), kPolish1250);

    std::vector<std::string> uploaded;
    for (const auto& [name, bytes] : std::vector<std::pair<std::wstring, std::string>>{
             {L"bom.srt", "\xEF\xBB\xBF" + text}, {L"plain.srt", text}, {L"utf16.srt", utf16}, {L"1250.srt", cp1250}}) {
        const auto forms = Upload(Input(dir_.Write(name, bytes)));
        // Check and then Send; the file is in the second form.
        ASSERT_EQ(forms.size(), 2u);
        const auto* file = forms[1].Find("sf");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->file_name.value_or(""), GetSubtitlePlatform()->WideToUtf8(name));
        EXPECT_EQ(file->content_type, "application/octet-stream");
        uploaded.push_back(file->data);
    }
    // Equality with the first file lets the one comparison with the expected text stand for all
    // four encodings.
    for (const std::string& bytes : uploaded) EXPECT_EQ(bytes, uploaded[0]);
    const auto tagline_ansi = GetSubtitlePlatform()->WideToAnsi(GetSubtitlePlatform()->Utf8ToWide(Napisy24Tagline()));
    const std::string tagline(tagline_ansi.begin(), tagline_ansi.end());
    // The upload is in code page 1250 whatever the source encoding was, without a byte-order mark.
    // Each advertisement becomes one tagline, and the lines around it and their LF stay as they
    // were.
    const std::string expected = kPolish1250 + "\n" + tagline + "\n" + tagline + "\n" + body;
    EXPECT_EQ(uploaded[0], expected);
}

TEST_F(Napisy24Upload, CheckAnswersAndSendFields) {
    if (!PolishRun()) GTEST_SKIP() << "Polish system only";
    const std::wstring subtitle = dir_.Write(L"sub.srt", Lines(15, "x"));
    struct Case {
        std::string answer;
        size_t forms;
        bool with_file;
    };
    // OK-0 asks for the whole subtitle, and blanks after it are ignored. OK-1 leads to a Send form
    // without the file, and OK-2 ends the job after Check.
    for (const Case& c : std::vector<Case>{{"OK-0", 2, true}, {"OK-0  ", 2, true}, {"OK-1", 2, false}, {"OK-2", 1, false}}) {
        SCOPED_TRACE(c.answer);
        napisy24_.SetCheckAnswer(c.answer);
        // The value is raw JSON, so the inner quotes make it a string and its leading zeros
        // survive.
        rest_fake_.SetImdbValue("\"0042\"");
        const auto forms = Upload(Input(subtitle));
        ASSERT_EQ(forms.size(), c.forms);
        std::vector<std::string> names;
        for (const auto& part : forms[0].parts) names.push_back(part.name);
        // The IMDb number is already part of Check, so the lookup has to be finished before the
        // first form is sent.
        EXPECT_EQ(names, (std::vector<std::string>{"postAction", "hm", "md", "hs", "fs", "im"}));
        EXPECT_EQ(napisy24_.Decoded(forms[0], "hm"), fields_.movie_hash);
        EXPECT_EQ(napisy24_.Decoded(forms[0], "fs"), "300000");
        EXPECT_EQ(napisy24_.Decoded(forms[0], "im"), "0042");
        if (c.forms == 1) continue;
        EXPECT_EQ(forms[1].Find("postAction")->data, "Send");
        EXPECT_EQ(napisy24_.Decoded(forms[1], "tm"), "01:30:00");
        EXPECT_EQ(napisy24_.Decoded(forms[1], "dm"), "1920x1080");
        EXPECT_EQ(napisy24_.Decoded(forms[1], "fp"), "25");
        // Read without decoding: the movie's file name goes out as plain text, unlike the time,
        // size and frame rate fields.
        EXPECT_EQ(forms[1].Find("fn")->data, "Movie.2010.mkv");
        EXPECT_EQ(forms[1].Find("sf") != nullptr, c.with_file);
    }
    const auto rest = rest_fake_.RestRequests();
    ASSERT_FALSE(rest.empty());
    // The lookup goes by movie hash alone and asks for all languages.
    EXPECT_EQ(rest[0].target, "/api/v1/subtitles?languages=all&moviehash=" + fields_.movie_hash);
    EXPECT_EQ(rest[0].HeaderCount("User-Agent"), 1u);
    // The REST requests carry an agent text of their own, not the "DEVUrorov/9.7" of the Napisy24
    // requests.
    EXPECT_EQ(rest[0].Header("User-Agent"), "DEVUrorov V10.0");
    EXPECT_EQ(rest[0].Header("Api-Key"), std::string(32, 'k'));
}

TEST_F(Napisy24Upload, ImdbNumberForms) {
    if (!PolishRun()) GTEST_SKIP() << "Polish system only";
    // OK-1 gives a Send form without the file, which is enough to look at its fields.
    napisy24_.SetCheckAnswer("OK-1");
    Napisy24Input input = Input(dir_.Write(L"sub.srt", Lines(15, "x")));
    // One missing side makes the whole size unknown: the form holds an empty text and not
    // "1920x0".
    input.video_height = 0;
    input.length_ms = 0;
    // Digits are taken from a JSON string or a bare number. A null gives nothing, and "tt123" is
    // turned down as a whole; its prefix is not cut off.
    for (const auto& [value, expected] : std::vector<std::pair<std::string, std::string>>{
             {"\"0042\"", "0042"}, {"123", "123"}, {"null", ""}, {"\"tt123\"", ""}}) {
        SCOPED_TRACE(value);
        rest_fake_.SetImdbValue(value);
        const auto forms = Upload(input);
        ASSERT_EQ(forms.size(), 2u);
        EXPECT_EQ(napisy24_.Decoded(forms[1], "im"), expected);
        // Without a number the part is left out altogether, while the unknown size and time are
        // still sent as empty parts.
        EXPECT_EQ(forms[1].Find("im") != nullptr, !expected.empty());
        EXPECT_EQ(forms[1].Find("dm")->data, "");
        EXPECT_EQ(forms[1].Find("tm")->data, "");
    }
    // No key: no lookup at all.
    const size_t asked = rest_fake_.RestRequests().size();
    input.rest_api_key.clear();
    const auto forms = Upload(input);
    // A missing key costs only the IMDb number; the upload itself goes on as before.
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[1].Find("im"), nullptr);
    EXPECT_EQ(rest_fake_.RestRequests().size(), asked);
}

}  // namespace
