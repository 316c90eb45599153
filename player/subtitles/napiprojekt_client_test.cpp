/*
 * Drives whole checks, from the start function to the drained updates, against a fake HTTP server
 * to which the fixture redirects the service address. Each case scripts an answer or prepares a
 * file, starts a check and compares the updates, the recorded callback types or the requests the
 * fake received. The work happens on the queue's worker, so a case waits for the queue to go idle,
 * or for the request to arrive, before it looks.
 */
#include "player/subtitles/napiprojekt_client.h"

#include "player/subtitles/media_fingerprint.h"
#include "player/subtitles/napiprojekt_service.h"
#include "player/subtitles/subtitle_queues.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/subtitle_jobs.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace player::core::subtitle_services;
using test_support::CallbackRecorder;
using test_support::DrainUpdates;
using test_support::WaitForIdle;
using napiprojekt::UpdateType;

constexpr size_t kTenMiB = 10 * 1024 * 1024;

class NapiProjektClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(address_.ok());
        // One byte over 10 MiB, because a file of exactly that length is expected to get no
        // fingerprint.
        std::string bytes(kTenMiB + 1, '\0');
        // Gives varied but repeatable bytes (0, 0, 1, 2, 3, ...), so the movie has the same MD5 in
        // every run.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) >> 3);
        movie_ = dir_.Write(L"movie.avi", bytes);
        const auto fingerprint = media_fingerprint::Get(movie_);
        ASSERT_TRUE(fingerprint);
        // Taken from the function the client itself calls, so the cases prove that the id is
        // passed on, not that the hash is right.
        md5_ = fingerprint->md5;
        ASSERT_EQ(md5_.size(), 32u);
    }
    // Runs before the members are destroyed, so a check left going by an early assertion is
    // cancelled while the fake and the recorder still exist.
    void TearDown() override { CancelNapiProjekt(); }

    // Drains only after the queue is idle, so the result holds what the whole check pushed. EXPECT
    // is used because gtest's ASSERT macros need a function that returns void.
    std::vector<napiprojekt::Update> Run(const std::wstring& path) {
        EXPECT_TRUE(StartNapiProjektCheck({path}, GetSubtitlePlatform(), recorder_.Callback()));
        EXPECT_TRUE(WaitForIdle(NapiProjektQueue()));
        return DrainUpdates(NapiProjektQueue());
    }

    test_support::FakeNapiProjekt fake_;
    // Must follow the fake, whose URL it takes when built. Destruction runs in reverse, so the
    // redirect ends before the server does.
    test_support::ScopedBaseUrl address_{NapiProjektAddress(), fake_.BaseUrl()};
    test_support::TempDir dir_;
    std::wstring movie_;
    std::string md5_;
    CallbackRecorder<UpdateType> recorder_;
};

TEST_F(NapiProjektClient, SendsTheFormAndDecodesTheSubtitle) {
    fake_.AddSubtitle(md5_, "1\r\n00:00:01,000 --> 00:00:02,000\r\nWitaj\r\n");
    const auto updates = Run(movie_);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].type, UpdateType::Found);
    EXPECT_EQ(updates[0].media_path, movie_);
    EXPECT_EQ(std::string(updates[0].data.begin(), updates[0].data.end()),
              "1\r\n00:00:01,000 --> 00:00:02,000\r\nWitaj\r\n");
    EXPECT_EQ(recorder_.Types(), std::vector{UpdateType::Found});

    const auto requests = fake_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/api-napiprojekt3.php");
    EXPECT_EQ(request.Header("User-Agent"), "DUREzoduvA/9.7");
    EXPECT_EQ(request.HeaderCount("Content-Type"), 1u);
    EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=----DEVUrorovNapiProjekt56a7de31");
    // Spelled out by hand instead of built with the form class, so a change to the field order,
    // delimiters or line ends there shows up here.
    std::string expected;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"mode", "1"},
             {"client", "NapiProjekt"},
             {"client_ver", "2.0.0.2151"},
             {"downloaded_subtitles_id", md5_},
             {"downloaded_subtitles_txt", "1"},
             {"downloaded_subtitles_lang", "PL"}}) {
        expected += "------DEVUrorovNapiProjekt56a7de31\r\nContent-Disposition: form-data; name=\"" + name +
                    "\"\r\n\r\n" + value + "\r\n";
    }
    expected += "------DEVUrorovNapiProjekt56a7de31--\r\n";
    EXPECT_EQ(request.body, expected);
}

TEST_F(NapiProjektClient, AnswersGiveTheirOutcome) {
    struct Case {
        const char* what;
        uint32_t status;
        std::string body;
        UpdateType expected;
    };
    const std::string wrapped = test_support::Base64Encode(std::string(120, 'x'));
    // 120 bytes encode to 160 Base64 characters, so the break falls inside the content and leaves
    // lines of 64 and 96.
    std::string split = wrapped.substr(0, 64) + "\r\n" + wrapped.substr(64);
    // The 404 case has a body that would decode, which shows that the status decides first. The
    // case with the content ahead of the status shows that the order of the elements does not
    // matter.
    const std::vector<Case> cases = {
        {"no content", 200, "<result><status>success</status></result>", UpdateType::NotFound},
        {"bad base64", 200, test_support::NapiProjektSuccessAnswer("@@@@!!!!"), UpdateType::NotFound},
        {"empty content", 200, test_support::NapiProjektSuccessAnswer(""), UpdateType::NotFound},
        {"no success", 200, "<result><status>fail</status><content><![CDATA[" + wrapped + "]]></content></result>",
         UpdateType::NotFound},
        {"short", 200, "<status>success", UpdateType::NotFound},
        {"404 with a valid body", 404, test_support::NapiProjektSuccessAnswer(wrapped), UpdateType::Failed},
        {"500", 500, "", UpdateType::Failed},
        {"content before status", 200,
         "<x><content><![CDATA[" + wrapped + "]]></content><status>success</status></x>", UpdateType::Found},
        {"base64 in lines", 200, test_support::NapiProjektSuccessAnswer(split), UpdateType::Found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.server().Route("POST", "/api/api-napiprojekt3.php", {test_support::HttpScriptedResponse::Body(c.status, c.body)});
        const auto updates = Run(movie_);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].type, c.expected);
        if (c.expected == UpdateType::Found) EXPECT_EQ(updates[0].data.size(), 120u);
        else EXPECT_TRUE(updates[0].data.empty());
    }
}

// Both paths fail at the fingerprint, before a form is built, so the fake must have seen nothing.
TEST_F(NapiProjektClient, SmallFileOrNoFileFailsWithoutARequest) {
    const std::wstring small = dir_.Write(L"small.avi", std::string(kTenMiB, 'a'));
    for (const std::wstring& path : {small, dir_.File(L"missing.avi")}) {
        const auto updates = Run(path);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].type, UpdateType::Failed);
    }
    EXPECT_TRUE(fake_.Requests().empty());
}

TEST_F(NapiProjektClient, RefusesToStartWithoutPathOrPlatform) {
    EXPECT_FALSE(StartNapiProjektCheck({L""}, GetSubtitlePlatform(), nullptr));
    EXPECT_FALSE(StartNapiProjektCheck({movie_}, nullptr, nullptr));
}

TEST_F(NapiProjektClient, CancelDuringThePostPostsNothing) {
    test_support::HttpScriptedResponse stall;
    // The server takes the request but does not answer, which holds the worker inside the POST.
    stall.silent = true;
    fake_.server().Route("POST", "/api/api-napiprojekt3.php", {stall});
    ASSERT_TRUE(StartNapiProjektCheck({movie_}, GetSubtitlePlatform(), recorder_.Callback()));
    // Without this wait the cancel could land before the request, and the case would test an
    // earlier exit.
    ASSERT_TRUE(test_support::WaitUntil([&] { return !fake_.Requests().empty(); }));
    CancelNapiProjekt();
    // No wait stands between the cancel and this test: the queue must be free by the time the
    // cancel returns.
    EXPECT_FALSE(NapiProjektQueue().IsBusy());
    EXPECT_TRUE(DrainUpdates(NapiProjektQueue()).empty());
    EXPECT_TRUE(recorder_.Types().empty());
}

}  // namespace
