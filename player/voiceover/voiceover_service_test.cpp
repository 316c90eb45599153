/*
 * Exercises the scrambling, the answer readers, the transport, the forms and the two job bodies.
 * The plain tests run pure functions over tables of rows; the fixture tests share a request, a
 * job, a platform and a scripted HTTP server, then look at what the server received and which
 * updates were queued. The usual order is to script the reply, run the call and then take the
 * updates and forms. Two platform subclasses, installed through ScopedWorkerPlatform, replace the
 * transport and the file reader. Cancelling lasts for the rest of a test, so those checks come at
 * the end.
 */
#include "player/voiceover/voiceover_service.h"

#include "player/subtitles/media_fingerprint.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "player/voiceover/voiceover_job_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace player_core {
namespace {

using test_support::FakeVoiceoverService;
using test_support::HttpScriptedResponse;
using test_support::VoiceoverForm;

// The first pinned byte can be traced through ScrambleKey: position 1 gives 29 + 0 + 165 = 194, or
// 0xC2; 'A' is 0x41, their XOR is 0x83, and it is written low digit first as 38. The other two
// follow with the keys 0xDF and 0xFC.
TEST(VoiceoverScramble, TheKeyRuleIsPinnedAndTheOutputIsUpperCaseHexOfTwiceTheLength) {
    // A change here breaks every deployed service.
    EXPECT_EQ(ScrambleToHex("Ab1"), "38DBDC");
    EXPECT_EQ(ScrambleToHex(""), "");
    // With 24 characters the address also reaches the position >> 3 part of the key, which is zero
    // for the three bytes above.
    const std::string email = "jan.kowalski@example.com";
    const std::string scrambled = ScrambleToHex(email);
    ASSERT_EQ(scrambled.size(), 2 * email.size());
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(test_support::DecodeVoiceoverField(scrambled), email);
}

// The rows pin these rules: the words match exactly, including case and a trailing blank; the id
// is digits only; the track is -1 or more and must fit its range; a further field after the track
// is ignored.
TEST(VoiceoverAnswers, OwnedMovieCheckAnswers) {
    struct Case {
        const char* answer;
        bool valid;
        bool found;
        const char* id;
        int track;
    };
    const Case cases[] = {
        {"NONE", true, false, "", -1},
        {"OWNED|123|-1", true, true, "123", -1},
        {"OWNED|7|2|extra", true, true, "7", 2},
        {"OWNED|12a|1", false, false, "", 0},
        {"OWNED|123|", false, false, "", 0},
        {"OWNED|123", false, false, "", 0},
        {"OWNED||1", false, false, "", 0},
        {"OWNED|1|-2", false, false, "", 0},
        {"OWNED|1|99999999999999", false, false, "", 0},
        {"NONE ", false, false, "", 0},
        {"owned|1|1", false, false, "", 0},
        {"", false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::optional<OwnedMovieAnswer> answer = ParseOwnedMovieAnswer(c.answer);
        // An assertion, so a wrongly empty answer ends the test before it is dereferenced. In the
        // refused rows the remaining columns are fillers and are not compared.
        ASSERT_EQ(answer.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(answer->found, c.found);
        EXPECT_EQ(answer->id, c.id);
        EXPECT_EQ(answer->audio_track, c.track);
    }
}

TEST(VoiceoverAnswers, JobUploadAndFieldAnswers) {
    struct JobCase {
        const char* answer;
        JobAnswerKind kind;
        int progress;
    };
    // "OK-0" must stand alone, while "OK-1" and "OK-2" may have a part after the bar. Progress
    // takes the leading digits, so "37%" gives 37 and "x" gives 0; a number that is too large is
    // held at 100000, not refused.
    const JobCase jobs[] = {
        {"ver", JobAnswerKind::OutdatedVersion, 0},   {"nil", JobAnswerKind::LoginProblem, 0},
        {"OK-0", JobAnswerKind::Upload, 0},           {"OK-0|", JobAnswerKind::NotReady, 0},
        {"OK-1", JobAnswerKind::Progress, 0},         {"OK-1|37", JobAnswerKind::Progress, 37},
        {"OK-1|37%", JobAnswerKind::Progress, 37},    {"OK-1|x", JobAnswerKind::Progress, 0},
        {"OK-1|99999999999999999", JobAnswerKind::Progress, 100000},
        {"OK-2", JobAnswerKind::Ready, 0},            {"OK-2|ID3", JobAnswerKind::Ready, 0},
        {"nil ", JobAnswerKind::NotReady, 0},         {"", JobAnswerKind::NotReady, 0},
        {"busy", JobAnswerKind::NotReady, 0},
    };
    for (const JobCase& c : jobs) {
        SCOPED_TRACE(c.answer);
        const JobAnswer answer = ParseJobAnswer(c.answer);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.progress, c.progress);
    }

    // The mark "OK-2|" is cut off only as a whole: without the bar the bytes are kept, and with
    // nothing behind it the result is empty. "ID3!!" is as long as the mark and must pass
    // unchanged.
    EXPECT_EQ(Text(ReadyNarrationBytes({'O', 'K', '-', '2', '|', 'I', 'D', '3'})), "ID3");
    EXPECT_EQ(Text(ReadyNarrationBytes({'O', 'K', '-', '2'})), "OK-2");
    EXPECT_EQ(Text(ReadyNarrationBytes({'O', 'K', '-', '2', '|'})), "");
    EXPECT_EQ(Text(ReadyNarrationBytes({'I', 'D', '3', '!', '!'})), "ID3!!");

    // The status outranks the text, so "OK" with status 500 is a connection error. So is a text
    // that matches no known answer, even by one trailing blank.
    EXPECT_EQ(ParseUploadAnswer(200, "OK"), UploadAnswer::Accepted);
    EXPECT_EQ(ParseUploadAnswer(200, "OK "), UploadAnswer::ConnectionError);
    EXPECT_EQ(ParseUploadAnswer(200, "nil"), UploadAnswer::LoginProblem);
    EXPECT_EQ(ParseUploadAnswer(200, "ver"), UploadAnswer::OutdatedVersion);
    EXPECT_EQ(ParseUploadAnswer(500, "OK"), UploadAnswer::ConnectionError);

    // Fields count from 0. An empty field and one past the end both give an empty text, so a
    // caller cannot tell them apart.
    EXPECT_EQ(AnswerField("a|b||d", 0), "a");
    EXPECT_EQ(AnswerField("a|b||d", 2), "");
    EXPECT_EQ(AnswerField("a|b||d", 3), "d");
    EXPECT_EQ(AnswerField("a|b||d", 4), "");
    EXPECT_EQ(AnswerField("", 0), "");
}

using VoiceoverServiceTest = VoiceoverJobTest;

TEST_F(VoiceoverServiceTest, AFormGoesOutAsExactBytesClosedOnce) {
    service_.Script("Echo.php", "", std::vector<std::string>{"fine"});
    MultipartFormData form;
    form.AddField("w", "");
    // The content ends in a line break of its own, so the expected body has two in a row: the
    // file's, then the one that AddFile adds.
    form.AddFile("sf", "napisy.srt", std::vector<uint8_t>{'1', '\r', '\n'});
    const HttpPostResult result = HttpPostMultipart(request_, "Echo.php", form);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(Text(result.body), "fine");

    const auto requests = service_.server().AllRequests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string boundary = "----DEVUrorovDadoriZI7d4f3b2a9c";
    EXPECT_EQ(requests[0].body, "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"w\"\r\n\r\n\r\n"
                                    "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"sf\"; filename=\"napisy.srt\"\r\n"
                                    "Content-Type: application/octet-stream\r\n\r\n1\r\n\r\n"
                                    "--" + boundary + "--\r\n");
    // The path shows that base address and script name are simply joined, so the base has to end
    // in a slash.
    EXPECT_EQ(requests[0].target, "/ZELAI/Echo.php");
    EXPECT_EQ(requests[0].Header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(requests[0].Header("User-Agent"), "DEVUrorov DadoriZI/5.0");
}

// Records what the transport asks for and answers as scripted.
class ScriptedHttpPlatform : public test_support::voiceover::JobTestPlatform {
public:
    using JobTestPlatform::JobTestPlatform;
    // Nothing goes over the network: the options are kept for the checks, and response is returned
    // as a copy, so it stays set for the next call.
    player::platform::HttpResponse PerformHttpRequest(const player::platform::HttpRequestOptions& options) override {
        // The address is copied into a member and recorded.url is set from it, so it stays
        // readable after HttpPostMultipart and its local string are gone.
        url = std::string(options.url);
        recorded = options;
        recorded.url = url;
        return response;
    }
    std::string url;
    player::platform::HttpRequestOptions recorded;
    player::platform::HttpResponse response;
};

TEST_F(VoiceoverServiceTest, TheTransportAsksForTheServiceSettingsAndMapsEveryStage) {
    ScriptedHttpPlatform scripted(&job_, dir_.path().wstring());
    // Takes the place of the fixture's platform until the test ends, so HttpPostMultipart gets the
    // scripted answers.
    ScopedWorkerPlatform scope(&scripted);
    struct Case {
        player::platform::HttpStage stage;
        bool complete;
        bool truncated;
        const char* error;  // null: status and body
    };
    using player::platform::HttpStage;
    const Case cases[] = {
        {HttpStage::Options, false, false, "HTTP request failed"},
        {HttpStage::Url, false, false, "HTTP URL conversion failed"},
        {HttpStage::CrackUrl, false, false, "HTTP URL conversion failed"},
        {HttpStage::Open, false, false, "HTTP session creation failed"},
        {HttpStage::Connect, false, false, "HTTP connection failed"},
        {HttpStage::OpenRequest, false, false, "HTTP request creation failed"},
        {HttpStage::Send, false, false, "HTTP request failed"},
        {HttpStage::Receive, false, false, "HTTP request failed"},
        {HttpStage::Read, false, false, "HTTP response was incomplete"},
        {HttpStage::None, false, true, "HTTP response was incomplete"},  // over the answer limit
        {HttpStage::None, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        // Cleared for each row, so no flag of the row before is carried over.
        scripted.response = {};
        scripted.response.failed_stage = c.stage;
        scripted.response.complete = c.complete;
        scripted.response.truncated = c.truncated;
        // A status other than 200 shows that the transport passes it on without judging it. The
        // failing rows carry the same status and body and must still throw.
        scripted.response.status = 201;
        scripted.response.body = {'x'};
        // Each row needs its own form, since HttpPostMultipart closes the one it gets.
        MultipartFormData form;
        if (c.error == nullptr) {
            const HttpPostResult result = HttpPostMultipart(request_, "CheckAI.php", form);
            EXPECT_EQ(result.status, 201);
            EXPECT_EQ(Text(result.body), "x");
            continue;
        }
        try {
            HttpPostMultipart(request_, "CheckAI.php", form);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }

    const auto& o = scripted.recorded;
    EXPECT_EQ(scripted.url, service_.BaseUrl() + "CheckAI.php");
    EXPECT_EQ(o.method, "POST");
    EXPECT_TRUE(o.has_body && o.headers_inline && o.set_timeouts && o.stop_on_empty_read && !o.query_in_path);
    EXPECT_EQ(o.proxy_mode, 0);
    EXPECT_EQ(o.max_host_length, 256u);
    EXPECT_EQ(o.max_path_length, 2048u);
    EXPECT_EQ(o.max_query_length, 0u);
    EXPECT_EQ(o.resolve_timeout_ms, 15000);
    EXPECT_EQ(o.connect_timeout_ms, 15000);
    EXPECT_EQ(o.send_timeout_ms, 120000);
    EXPECT_EQ(o.receive_timeout_ms, 60000);
    EXPECT_EQ(o.max_body_bytes, 536870912u);
    EXPECT_FALSE(static_cast<bool>(o.accept_status));
    ASSERT_TRUE(static_cast<bool>(o.is_cancelled));
    EXPECT_FALSE(o.is_cancelled());
    // The kept callback asks the platform anew each time, so the same object turns from false to
    // true once the job is cancelled.
    job_.Cancel();
    EXPECT_TRUE(o.is_cancelled());

    scripted.response = {};
    // This must not throw, because the cancel is looked at before the stage and the completeness.
    scripted.response.cancelled = true;
    MultipartFormData form;
    const HttpPostResult cancelled = HttpPostMultipart(request_, "CheckAI.php", form);
    EXPECT_EQ(cancelled.status, 0);
    EXPECT_TRUE(cancelled.body.empty());
}

TEST_F(VoiceoverServiceTest, ProvokedFailuresGiveTheirTextsAndACancelGivesStatusZero) {
    HttpScriptedResponse reset_mid_body;
    // Eight of the announced 100000 bytes arrive before the reset, so the head is good and the
    // failure falls into the body.
    reset_mid_body.body = {{"OK-2|ID3", 0}, {"", 300}};
    reset_mid_body.content_length = 100000;
    reset_mid_body.end = test_support::HttpResponseEnd::Reset;
    HttpScriptedResponse reset_before_head;
    reset_before_head.reset_at_once = true;
    uint16_t closed_port = 0;
    {
        // The server lives only in this block; its port number is kept, so a later connection to
        // it finds no listener.
        test_support::HttpTestServer gone;
        closed_port = gone.port();
    }
    struct Case {
        const char* name;
        std::string base;
        std::optional<HttpScriptedResponse> answer;
        const char* error;
    };
    // The first two rows end before anything is sent; in the second the host has 303 characters,
    // above the limit of 256. A refused port surfaces with the text of the sending stage, not as
    // "HTTP connection failed".
    const Case cases[] = {
        {"plain http elsewhere never carries the account", "http://192.0.2.1/ZELAI/", {}, "HTTP URL conversion failed"},
        {"a host too long", "https://" + std::string(300, 'h') + ".pl/ZELAI/", {}, "HTTP URL conversion failed"},
        {"a refused port", "http://127.0.0.1:" + std::to_string(closed_port) + "/ZELAI/", {},
         "HTTP request failed"},
        {"a reset before the head", service_.BaseUrl(), reset_before_head, "HTTP request failed"},
        {"a reset in the body", service_.BaseUrl(), reset_mid_body, "HTTP response was incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) service_.Script("CheckAI.php", "", {*c.answer});
        request_.service_base_url = c.base;
        MultipartFormData form;
        form.AddField("w", "");
        try {
            HttpPostMultipart(request_, "CheckAI.php", form);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    EXPECT_EQ(service_.server().AllRequests().size(), 2u);  // only the two loopback answers were asked

    HttpScriptedResponse silent;
    silent.silent = true;
    service_.Script("CheckAI.php", "", {silent});
    request_.service_base_url = service_.BaseUrl();
    // The cancel has to come from another thread, as this one is blocked in the post. It waits
    // until the server holds the request without answering, so the cancel meets a running
    // transfer.
    std::thread canceller([this]() {
        service_.server().server().WaitForStalls(1, 10000);
        job_.Cancel();
    });
    MultipartFormData form;
    form.AddField("w", "");
    HttpPostResult result;
    // An expectation and not an assertion: the test must go on to join(), because destroying a
    // thread that is still joinable ends the program.
    EXPECT_NO_THROW(result = HttpPostMultipart(request_, "CheckAI.php", form));
    canceller.join();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.body.empty());
}

// Reads the file a few bytes at a time.
class DribblingPlatform : public test_support::voiceover::JobTestPlatform {
public:
    using JobTestPlatform::JobTestPlatform;
    class Reader : public DadoriZIFileReader {
    public:
        explicit Reader(std::unique_ptr<DadoriZIFileReader> inner) : inner_(std::move(inner)) {}
        bool GetSize(int64_t* out) override { return inner_->GetSize(out); }
        // Three does not divide eight, so words lie across reads: the third read brings the last
        // two bytes of the first word and the first byte of the second.
        bool Read(void* buffer, int bytes, int* read) override { return inner_->Read(buffer, bytes < 3 ? bytes : 3, read); }

    private:
        std::unique_ptr<DadoriZIFileReader> inner_;
    };
    std::unique_ptr<DadoriZIFileReader> OpenFileReader(const std::wstring& path) override {
        auto inner = JobTestPlatform::OpenFileReader(path);
        // Null is passed on, so a file that cannot be opened looks the same as without the
        // wrapper.
        return inner == nullptr ? nullptr : std::make_unique<Reader>(std::move(inner));
    }
};

TEST_F(VoiceoverServiceTest, FileHashesOnSmallFixturesAlsoReadInPieces) {
    std::string words(8, '\0');
    words[0] = 1;                            // word 1
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The final 0x80 becomes the highest byte of the word.
    words += std::string("\x02\0\0\0\0\0\0\x80", 8);  // word 0x8000000000000002
    struct Case {
        const char* name;
        std::string bytes;
        const char* hash;
    };
    // The sums by hand: seven bytes give only their size, 7; two words give 16 + 1 +
    // 0x8000000000000002 = 0x8000000000000013; three tail bytes raise the size alone, to end in
    // 16. In the wrapping row each word of all ones takes one off, so 16 - 2 = 14, or e.
    const Case cases[] = {
        {"empty", "", "0000000000000000"},
        {"shorter than a word", "1234567", "0000000000000007"},
        {"two words", words, "8000000000000013"},
        {"two words and a tail that does not count", words + "xyz", "8000000000000016"},
        {"wrapping", std::string(8, '\xff') + std::string(8, '\xff'), "000000000000000e"},
    };
    DribblingPlatform dribbling(&job_, dir_.path().wstring());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir_.Write(L"h.bin", c.bytes);
        EXPECT_EQ(ComputeFileHash(path), c.hash);
        // Lasts to the end of this pass, so the next row starts with the fixture's platform again.
        ScopedWorkerPlatform scope(&dribbling);
        EXPECT_EQ(ComputeFileHash(path), c.hash);
    }
    // Empty, and not the sixteen zeros of an empty file, so a caller can tell the two apart.
    EXPECT_EQ(ComputeFileHash(dir_.File(L"missing.bin")), "");
}

TEST_F(VoiceoverServiceTest, TheFilmDescription) {
    MovieDescription movie = DescribeMovie(request_);
    EXPECT_EQ(movie.hash, movie_hash_);
    EXPECT_EQ(movie.size, "70000");
    EXPECT_EQ(movie.duration, "01:02:03");
    EXPECT_EQ(movie.resolution, "1920x1080");
    EXPECT_EQ(movie.extra, "");
    request_.movie_length_ms = 101 * 3600000LL;
    // One zero dimension is enough to drop the resolution, although the width is still set.
    request_.video_height = 0;
    movie = DescribeMovie(request_);
    EXPECT_EQ(movie.duration, "101:00:00");
    EXPECT_EQ(movie.resolution, "");
    request_.movie_length_ms = 0;
    EXPECT_EQ(DescribeMovie(request_).duration, "");
    // Without the file there is no fingerprint, so hash and size go empty too; length and height
    // were already cleared above.
    request_.movie_path = dir_.File(L"gone.mkv");
    movie = DescribeMovie(request_);
    EXPECT_EQ(movie.hash + movie.size + movie.duration + movie.resolution, "");
}

TEST_F(VoiceoverServiceTest, EachFormSendsItsFieldsInOrder) {
    const std::wstring sample = dir_.Write(L"glos.wav", "RIFFsample");
    const std::wstring subtitles = dir_.Write(L"ZELtemp.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHej\r\n");
    request_.use_voice_sample = true;
    request_.voice_sample_path = sample;
    // Takes effect in the account form only; the job and upload forms get rebuild as an argument,
    // true for the first and false for the second.
    request_.request_again = true;
    const MovieDescription movie = DescribeMovie(request_);
    const std::string sample_hash = ComputeFileHash(sample);
    // Both forms go to CheckAI.php and are told apart by "w": "user" and "TrackAI". The 0 in the
    // fourth field makes the account check return false.
    service_.Script("CheckAI.php", "user", std::vector<std::string>{"OK|1|2|0"});
    service_.Script("CheckAI.php", "TrackAI", std::vector<std::string>{"OK-0"});
    service_.Script("CheckAI_Send.php", "", std::vector<std::string>{"OK"});

    EXPECT_FALSE(SendCheckAIRequest(request_, true, nullptr, "00000000000000aa"));
    std::optional<MultipartFormData> job_form = BuildJobForm(request_, movie, "00000000000000aa", true);
    ASSERT_TRUE(job_form.has_value());
    HttpPostMultipart(request_, "CheckAI.php", *job_form);
    std::optional<MultipartFormData> upload = BuildUploadForm(request_, movie, "00000000000000aa", false, subtitles);
    ASSERT_TRUE(upload.has_value());
    HttpPostMultipart(request_, "CheckAI_Send.php", *upload);

    const std::vector<VoiceoverForm> forms = service_.Forms();
    ASSERT_EQ(forms.size(), 3u);
    // A vector of pairs, so the order counts as well as the values. The scrambled fields appear in
    // plain text because the fixture decodes them.
    const std::vector<std::pair<std::string, std::string>> account = {
        {"postAction", "Check"}, {"u", "jan@example.com"}, {"c", "K0D-42"}, {"w", "user"},
        {"hm", movie_hash_}, {"tr", "3"}, {"audioTrack", "1"}, {"hs", "00000000000000aa"}, {"rebuild", "1"},
        {"hashVoice", sample_hash}, {"lang", "en"}, {"ver", "5.0"}};
    EXPECT_EQ(forms[0].fields, account);
    const std::vector<std::pair<std::string, std::string>> job = {
        {"postAction", "Check"}, {"u", "jan@example.com"}, {"c", "K0D-42"}, {"w", "TrackAI"}, {"lang", "en"},
        {"hm", movie_hash_}, {"hs", "00000000000000aa"}, {"tr", "3"}, {"audioTrack", "1"}, {"rebuild", "1"},
        {"hashVoice", sample_hash}, {"ver", "5.0"}};
    EXPECT_EQ(forms[1].fields, job);
    // "rebuild" is absent because it was passed as false, and the two file parts come after the
    // plain fields.
    EXPECT_EQ(forms[2].Names(), "postAction,u,c,hm,hs,tr,lang,audioTrack,ver,hashVoice,fs,tm,dm,fp,fn,sf,vf");
    EXPECT_EQ(forms[2].Field("fs"), "70000");
    EXPECT_EQ(forms[2].Field("tm"), "01:02:03");
    EXPECT_EQ(forms[2].Field("dm"), "1920x1080");
    EXPECT_EQ(forms[2].Field("fp"), "");
    EXPECT_EQ(forms[2].Field("fn"), "film.mkv");
    EXPECT_EQ(forms[2].Field("sf"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHej\r\n");
    EXPECT_EQ(forms[2].file_names.at("sf"), "ZELtemp.srt");
    EXPECT_EQ(forms[2].Field("vf"), "RIFFsample");
    EXPECT_EQ(forms[2].file_names.at("vf"), "glos.wav");

    // The rebuild mark needs a subtitle hash; a missing sample stops the form.
    request_.use_voice_sample = false;
    const std::vector<VoiceoverForm> before = service_.Forms();
    // request_again is still true, so the empty hash alone keeps "rebuild" out of the form.
    SendCheckAIRequest(request_, true, nullptr, "");
    EXPECT_EQ(service_.Forms().back().Names(), "postAction,u,c,w,hm,tr,audioTrack,hs,lang,ver");
    EXPECT_EQ(service_.Forms().back().Field("hs"), "");
    request_.use_voice_sample = true;
    request_.voice_sample_path = dir_.File(L"missing.wav");
    EXPECT_FALSE(BuildJobForm(request_, movie, "", false).has_value());
    try {
        // Switched off again, so the missing sample does not end the form early and the subtitle
        // file is reached.
        request_.use_voice_sample = false;
        BuildUploadForm(request_, movie, "", false, dir_.File(L"missing.srt"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "brak pliku napisów do wysłania");
    }
}

TEST_F(VoiceoverServiceTest, AccountFormAnswers) {
    struct Case {
        const char* name;
        HttpScriptedResponse answer;
        bool quiet;
        bool owned;
        int state;
        std::vector<std::wstring> statuses;
        bool rebuild_shown;
    };
    // An answer without a fourth field counts as owned, just as 1 does. For a problem the first
    // two characters are cut off, so "xxerror" shows "error", but a text as short as "xe" is shown
    // whole.
    const Case cases[] = {
        {"owned without a fourth field", HttpScriptedResponse::Body(200, "OK|a|b"), false, true, 0,
         {L"info:", L"green:Posiadasz już tego Dadoriz - pobierz"}, true},
        {"not owned", HttpScriptedResponse::Body(200, "OK|a|b|0"), false, false, 0, {L"info:"}, false},
        {"owned, quiet", HttpScriptedResponse::Body(200, "OK|a|b|1"), true, true, 0, {}, true},
        {"unknown e-mail", HttpScriptedResponse::Body(200, "nil|x"), false, false, -1,
         {L"red:Brak adresu e-mail w bazie"}, false},
        {"a problem", HttpScriptedResponse::Body(200, "xxerror"), false, false, -1, {L"red:Problem: error"}, false},
        {"a short problem", HttpScriptedResponse::Body(200, "xe"), false, false, -1, {L"red:Problem: xe"}, false},
        {"a problem, quiet", HttpScriptedResponse::Body(200, "xxerror"), true, false, -1, {}, false},
        {"another status", HttpScriptedResponse::Body(500, "OK"), false, false, -1,
         {L"red:Problem z połączeniem, spróbuj za chwilę..."}, false},
        {"another status, quiet", HttpScriptedResponse::Body(500, "OK"), true, false, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Script("CheckAI.php", "user", {c.answer});
        // The function never sets 7, so a state of -1 proves that it was written.
        int state = 7;
        EXPECT_EQ(SendCheckAIRequest(request_, c.quiet, &state, ""), c.owned);
        EXPECT_EQ(state, c.state);
        // Taken once and kept, because Updates() also empties the queue for the next row.
        const std::vector<DadoriZIUpdate> updates = Updates();
        EXPECT_EQ(Statuses(updates), c.statuses);
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.front().kind, DadoriZIUpdateKind::SetVisible);
        EXPECT_EQ(updates.front().control, "chkVorizuRebuild");
        EXPECT_FALSE(updates.front().flag);
        bool shown = false;
        bool unchecked = false;
        for (const DadoriZIUpdate& u : updates) {
            if (u.control != "chkVorizuRebuild") continue;
            if (u.kind == DadoriZIUpdateKind::SetVisible) shown = u.flag;
            if (u.kind == DadoriZIUpdateKind::SetChecked) unchecked = !u.flag;
        }
        EXPECT_EQ(shown, c.rebuild_shown);
        // A quiet check on an owned film shows the box but leaves its tick alone.
        EXPECT_EQ(unchecked, c.rebuild_shown && !c.quiet);
    }

    // Without a language no request goes out, so the number of forms must not change.
    const size_t sent = service_.Forms().size();
    request_.voice_language_code.clear();
    EXPECT_FALSE(SendCheckAIRequest(request_, false, nullptr, ""));
    EXPECT_EQ(service_.Forms().size(), sent);
    request_.voice_language_code = "en";
    request_.use_voice_sample = true;
    // Drops what the call before has queued, so only the voice file message is compared; that
    // message appears even though the next check is quiet.
    Updates();
    EXPECT_FALSE(SendCheckAIRequest(request_, true, nullptr, ""));
    EXPECT_EQ(Statuses(Updates()), std::vector<std::wstring>{L"red:Problem z plikiem głosu"});
    EXPECT_EQ(service_.Forms().size(), sent);
}

TEST_F(VoiceoverServiceTest, TheAccountJobConfirmsTheAccountAndReEnablesItsButton) {
    struct Case {
        const char* name;
        std::string base;
        const char* answer;
        bool quiet;
        bool confirmed;
        std::vector<std::wstring> statuses;
    };
    // Confirmation follows the account, not the film: in the first row the narration is not owned,
    // and the account is still confirmed.
    const Case cases[] = {
        {"accepted", service_.BaseUrl(), "OK|1|2|0", true, true, {}},
        {"refused", service_.BaseUrl(), "nil", true, false, {}},
        {"a transport error", "https://" + std::string(300, 'h') + "/ZELAI/", "OK", false, false,
         {L"red:Nieokreślony błąd..."}},
        {"a transport error, quiet", "https://" + std::string(300, 'h') + "/ZELAI/", "OK", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Script("CheckAI.php", "user", std::vector<std::string>{c.answer});
        request_.service_base_url = c.base;
        RunDadoriZIUserJob(request_, c.quiet, platform_);
        EXPECT_EQ(CurrentWorkerPlatform(), &platform_);  // restored
        const std::vector<DadoriZIUpdate> updates = Updates();
        EXPECT_EQ(Statuses(updates), c.statuses);
        // Guards the size() - 2 below, which would wrap to a huge index on a shorter list.
        ASSERT_GE(updates.size(), 2u);
        EXPECT_EQ(updates[updates.size() - 2].kind, DadoriZIUpdateKind::AccountConfirmed);
        EXPECT_EQ(updates[updates.size() - 2].flag, c.confirmed);
        EXPECT_EQ(updates.back().kind, DadoriZIUpdateKind::SetEnabled);
        EXPECT_EQ(updates.back().control, "btnDadoriZICheck");
    }

    // An embedded track's stream index is looked up first.
    request_.service_base_url = service_.BaseUrl();
    // An unknown stream index together with an embedded track number makes the job do the lookup;
    // the scripted result lets it succeed with 5.
    request_.subtitle_stream_index = -1;
    request_.embedded_subtitle_index = 0;
    fake_vlc::script().extension.subtitle_index = 5;
    fake_vlc::script().extension.result = 0;
    RunDadoriZIUserJob(request_, true, platform_);
    EXPECT_EQ(service_.Forms().back().Field("tr"), "5");

    job_.Cancel();
    // Empties the queue, so the next check sees only what the cancelled run adds, which is
    // nothing: not even the button update.
    Updates();
    RunDadoriZIUserJob(request_, false, platform_);
    EXPECT_TRUE(Updates().empty());
}

TEST_F(VoiceoverServiceTest, OwnedMovieCheckAndDownload) {
    struct Case {
        const char* name;
        bool download;
        HttpScriptedResponse answer;
        // "found:<id>:<track>", "none", "message:<shown>" or "play"
        std::string outcome;
    };
    // The digit after "message:" is the update's flag, 0 for a failed check and 1 for a failed
    // download.
    const Case cases[] = {
        {"none", false, HttpScriptedResponse::Body(200, "NONE"), "none"},
        {"owned", false, HttpScriptedResponse::Body(200, "OWNED|123|-1"), "found:123:-1"},
        {"owned on track 2", false, HttpScriptedResponse::Body(200, "OWNED|9|2"), "found:9:2"},
        {"a letter in the id", false, HttpScriptedResponse::Body(200, "OWNED|12a|1"), "message:0"},
        {"an empty track", false, HttpScriptedResponse::Body(200, "OWNED|123|"), "message:0"},
        {"a failed check stays silent", false, HttpScriptedResponse::Body(500, "NONE"), "message:0"},
        {"a failed download is shown", true, HttpScriptedResponse::Body(500, "ID3"), "message:1"},
        {"an empty download", true, HttpScriptedResponse::Body(200, ""), "message:1"},
        {"a download plays", true, HttpScriptedResponse::Body(200, "ID3narration"), "play"},
    };
    // For the download rows: the id goes out in the form, while track and volume come back in the
    // PlayNarration update.
    request_.owned_narration_id = "123";
    request_.owned_audio_track = 2;
    request_.narrator_volume = 90.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Script("OwnedMovie.php", "", {c.answer});
        RunOwnedMovieRequest(request_, c.download, platform_);
        EXPECT_EQ(CurrentWorkerPlatform(), &platform_);
        const std::vector<DadoriZIUpdate> updates = Updates();
        ASSERT_EQ(updates.size(), 1u);
        const DadoriZIUpdate& u = updates[0];
        std::string outcome;
        if (u.kind == DadoriZIUpdateKind::OwnedNarrationFound) {
            // The ids in these rows are plain digits, so copying the wide characters into a narrow
            // string loses nothing.
            outcome = u.flag ? "found:" + std::string(u.text.begin(), u.text.end()) + ":" +
                                   std::to_string(u.audio_track)
                             : "none";
        } else if (u.kind == DadoriZIUpdateKind::ShowMessage) {
            outcome = "message:" + std::to_string(u.flag);
            EXPECT_EQ(u.text, L"Problem z połączeniem, spróbuj ponownie później...");
        } else if (u.kind == DadoriZIUpdateKind::PlayNarration) {
            outcome = "play";
            EXPECT_TRUE(u.flag);
            EXPECT_EQ(u.value, 90.0);
            EXPECT_EQ(u.audio_track, 2);
            // For this kind the text is the path of the saved file, which is read back and then
            // removed.
            EXPECT_EQ(test_support::ReadAll(u.text), "ID3narration");
            std::filesystem::remove(u.text);
        }
        EXPECT_EQ(outcome, c.outcome);
        const VoiceoverForm form = service_.Forms().back();
        EXPECT_EQ(form.Names(), c.download ? "postAction,u,c,hm,id" : "postAction,u,c,hm");
        EXPECT_EQ(form.Field("postAction"), c.download ? "Download" : "Check");
        EXPECT_EQ(form.Field("hm"), movie_hash_);
        if (c.download) {
            EXPECT_EQ(form.Field("id"), "123");
        }
    }

    job_.Cancel();
    // A job cancelled before it starts sends no form and queues no update, even for a download,
    // whose failures otherwise give a message.
    const size_t sent = service_.Forms().size();
    RunOwnedMovieRequest(request_, true, platform_);
    EXPECT_TRUE(Updates().empty());
    EXPECT_EQ(service_.Forms().size(), sent);
}

}  // namespace
}  // namespace player_core
