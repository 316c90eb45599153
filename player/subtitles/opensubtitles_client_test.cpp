/*
 * Runs real search and download jobs against a local fake server, then checks the requests it
 * recorded, the queued updates and the types given to the callback. The fixture points the XML-RPC
 * address at the fake, and Search starts a job, waits until the queue is idle and drains it, so
 * each call returns the updates of its own job. The cancellation tests start the job directly
 * instead and wait for a recorded request, which tells them where the worker is blocked.
 */
#include "player/subtitles/opensubtitles_client.h"

#include "player/subtitles/opensubtitles_service.h"
#include "player/subtitles/subtitle_queues.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/subtitle_jobs.h"
#include "test_support/temp_dir.h"
#include "test_support/zip_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace player::core::subtitle_services;
using opensubtitles::UpdateType;
using test_support::CallbackRecorder;
using test_support::DrainUpdates;
using test_support::FakeOpenSubtitlesResult;
using test_support::HttpScriptedResponse;
using test_support::WaitForIdle;

// The smallest size that gets a movie hash; one byte less makes the search fail.
constexpr size_t kHashedMinimum = 131072;

using Members = std::vector<std::pair<std::string, std::string>>;

// Neither helper escapes its text, so expected values with special characters must be passed in
// already escaped.
std::string StringParam(const std::string& text) { return "<param><value><string>" + text + "</string></value></param>"; }
std::string StringMember(const std::string& name, const std::string& value) {
    return "<member><name>" + name + "</name><value><string>" + value + "</string></value></member>";
}

// Shares one fake server, temporary folder and callback recorder across all searches of a test, so
// recorded requests and callback types add up from one search to the next.
class OpenSubtitlesClient : public ::testing::Test {
protected:
    // Checked here and not in a constructor, because a fatal assertion needs a function that
    // returns void and here it also stops the test body from running.
    void SetUp() override { ASSERT_TRUE(address_.ok()); }
    // A test that stops early on a failed assertion may leave its job running. Cancelling it here
    // comes before the fixture's members, which the job's callback uses, are destroyed.
    void TearDown() override { CancelOpenSubtitles(); }

    // The bytes follow from the position and the name's length, so the same call gives the same
    // content, and names of different length give different content. For "small.mkv", with 9
    // characters, the bytes begin 9, 40, 71.
    std::wstring Movie(const std::wstring& name, size_t size = kHashedMinimum) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + name.size());
        return dir_.Write(name, bytes);
    }

    // Uses EXPECT because a fatal assertion can't be used in a function that returns a value. A
    // failed start therefore still goes on to the drain.
    std::vector<opensubtitles::Update> Search(const OpenSubtitlesInput& input, bool automatic = false,
                                              bool download_first = false) {
        EXPECT_TRUE(StartOpenSubtitlesSearch(input, automatic, download_first, GetSubtitlePlatform(),
                                             recorder_.Callback()));
        EXPECT_TRUE(WaitForIdle(OpenSubtitlesQueue()));
        return DrainUpdates(OpenSubtitlesQueue());
    }

    std::vector<std::string> Methods() const {
        std::vector<std::string> methods;
        for (const auto& request : fake_.XmlRpcRequests()) {
            const size_t start = request.body.find("<methodName>") + 12;
            methods.push_back(request.body.substr(start, request.body.find("</methodName>") - start));
        }
        return methods;
    }

    std::string ArchiveUrl(const std::string& path) const { return fake_.BaseUrl() + path; }

    // Declared before address_, which is built from this server's URL; members are destroyed in
    // reverse, so the server also outlives the address override.
    test_support::FakeOpenSubtitles fake_;
    test_support::ScopedBaseUrl address_{OpenSubtitlesXmlRpcAddress(), fake_.BaseUrl()};
    test_support::TempDir dir_;
    CallbackRecorder<UpdateType> recorder_;
};

// Compares whole request bodies, so a change in parameter order, an extra space or a different tag
// fails the test. The two names cover the optional parts of the second criterion: a year joined to
// the query, and a season with an episode.
TEST_F(OpenSubtitlesClient, ConversationIsExact) {
    struct Case {
        std::wstring name;
        std::string second_struct;
    };
    const std::vector<Case> cases = {
        {L"Movie.Title.2010.mkv",
         "<value><struct>" + StringMember("sublanguageid", "all") + StringMember("query", "Movie Title 2010") +
             "</struct></value>"},
        {L"Show.S01E02.mkv", "<value><struct>" + StringMember("sublanguageid", "all") + StringMember("query", "Show") +
                                 StringMember("season", "1") + StringMember("episode", "2") + "</struct></value>"},
    };
    // The fake's request log is not reset between cases: the first uses entries 0 to 2 and the
    // second entries 3 to 5.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        const std::wstring movie = Movie(c.name);
        const OpenSubtitlesMovieId id = OpenSubtitlesMovieHash(movie);
        ASSERT_EQ(id.hash.size(), 16u);
        EXPECT_EQ(id.size, "131072");
        EXPECT_EQ(OpenSubtitlesHashText(movie), id.hash);

        // The preferred language affects only the order of the results. The bodies expected below
        // ask for "all" languages and have no "pl" in them.
        const auto updates = Search({movie, "", "", "pl"});
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].type, UpdateType::SearchFinished);
        EXPECT_EQ(updates[0].media_path, movie);

        const auto requests = fake_.XmlRpcRequests();
        ASSERT_EQ(requests.size(), seen + 3);
        const std::string head = "<?xml version=\"1.0\"?><methodCall><methodName>";
        // The token in the second and third bodies is the one the fake hands out at LogIn. Season
        // and episode are sent as plain numbers, so S01E02 gives "1" and "2" without leading
        // zeros.
        const std::vector<std::string> bodies = {
            head + "LogIn</methodName><params>" + StringParam("") + StringParam("") + StringParam("en") +
                StringParam("DEVUrorov v10.0") + "</params></methodCall>",
            head + "SearchSubtitles</methodName><params>" + StringParam("fake-token") +
                "<param><value><array><data><value><struct>" + StringMember("sublanguageid", "all") +
                StringMember("moviehash", id.hash) + StringMember("moviebytesize", "131072") + "</struct></value>" +
                c.second_struct + "</data></array></value></param></params></methodCall>",
            head + "LogOut</methodName><params>" + StringParam("fake-token") + "</params></methodCall>",
        };
        for (size_t i = 0; i < 3; ++i) {
            const auto& request = requests[seen + i];
            EXPECT_EQ(request.target, "/xml-rpc");
            EXPECT_EQ(request.Header("User-Agent"), "DEVUrorov/9.7");
            EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=utf-8");
            EXPECT_EQ(request.body, bodies[i]);
        }
        seen += 3;
    }
}

// The characters < and & would break the XML if they were sent raw. Looking for both parameters as
// one piece of text also proves that the password directly follows the user name.
TEST_F(OpenSubtitlesClient, AccountIsEscapedInLogIn) {
    Search({Movie(L"a.mkv"), "us<er", "p&ss", ""});
    const auto requests = fake_.XmlRpcRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].body.find(StringParam("us&lt;er") + StringParam("p&amp;ss")), std::string::npos);
}

// Seven answers become four results. Numbers 2 and 5 are dropped, and 7 merges into 6 because they
// share a link. Polish comes first with 6 as a hash match, then 3; English follows with 4 as a
// hash match, then 1.
TEST_F(OpenSubtitlesClient, ResultsAreFilteredMergedAndOrdered) {
    // The default year equals the one in the movie's file name, so only the results given 2009 are
    // put to the year test.
    auto result = [](std::string id, std::string iso, std::string link, bool hash, std::string year = "2010") {
        FakeOpenSubtitlesResult r;
        r.id = id;
        r.iso639 = iso;
        r.zip_link = link;
        r.matched_by = hash ? "moviehash" : "fulltext";
        r.movie_year = year;
        r.file_name = "sub" + id + ".srt";
        return r;
    };
    fake_.SetResults({
        result("1", "en", "http://x/1", false),
        result("2", "en", "http://x/2", false, "2009"),  // wrong year: dropped
        result("3", "pl", "http://x/3", false),
        result("4", "en", "http://x/4", true, "2009"),  // hash match: kept
        result("5", "pl", "", true),                     // no link: dropped
        result("6", "PL", "http://x/6", false),
        result("7", "pl", "http://x/6", true),  // same link: merged, now a hash match
    });
    const auto updates = Search({Movie(L"Movie.Title.2010.mkv"), "", "", "pl"});
    ASSERT_EQ(updates.size(), 1u);
    const auto& results = updates[0].results;
    std::vector<std::wstring> links;
    for (const auto& r : results) links.push_back(r.zip_link);
    EXPECT_EQ(links, (std::vector<std::wstring>{L"http://x/6", L"http://x/3", L"http://x/4", L"http://x/1"}));
    ASSERT_EQ(results.size(), 4u);
    // The merged entry was sent as "PL", so this also shows that the code is stored in lower case.
    EXPECT_EQ(results[0].iso639, "pl");
    EXPECT_TRUE(results[0].matched_by_hash);
    // The name comes from the first of the two merged answers, while the hash flag comes from the
    // second.
    EXPECT_EQ(results[0].file_name, L"sub6.srt");
    EXPECT_FALSE(results[1].matched_by_hash);
    EXPECT_TRUE(results[2].matched_by_hash);
    EXPECT_EQ(results[3].upload_date, L"2020-01-01 00:00:00");
    EXPECT_FALSE(results[3].language_name.empty());
}

// Each row scripts the server's answers in order and lists the calls that must follow. A failed
// LogIn ends the conversation at once, while a failed search is still followed by LogOut.
TEST_F(OpenSubtitlesClient, FailuresPostFailed) {
    struct Case {
        const char* what;
        std::vector<HttpScriptedResponse> answers;  // for LogIn, SearchSubtitles, LogOut in turn
        std::vector<std::string> methods;
        UpdateType expected;
    };
    using test_support::XmlRpcSearchAnswer;
    using test_support::XmlRpcStatusAnswer;
    const auto login = HttpScriptedResponse::Body(200, XmlRpcStatusAnswer("200 OK", "fake-token"));
    // A good status with no results counts as success, which lets the last row end in
    // SearchFinished with an empty list.
    const auto found = HttpScriptedResponse::Body(200, XmlRpcSearchAnswer("200 OK", {}));
    const auto logout = HttpScriptedResponse::Body(200, XmlRpcStatusAnswer("200 OK", ""));
    // The status text must be exactly "200 OK": a trailing space or a bare "200" is refused even
    // though the HTTP status is 200. The HTTP status counts as well, since a 500 fails with a good
    // text and token inside.
    const std::vector<Case> cases = {
        {"status with a space", {HttpScriptedResponse::Body(200, XmlRpcStatusAnswer("200 OK ", "t"))}, {"LogIn"},
         UpdateType::Failed},
        {"status 200 alone", {HttpScriptedResponse::Body(200, XmlRpcStatusAnswer("200", "t"))}, {"LogIn"},
         UpdateType::Failed},
        {"no token", {HttpScriptedResponse::Body(200, XmlRpcStatusAnswer("200 OK", ""))}, {"LogIn"},
         UpdateType::Failed},
        {"LogIn 500", {HttpScriptedResponse::Body(500, XmlRpcStatusAnswer("200 OK", "t"))}, {"LogIn"},
         UpdateType::Failed},
        {"search failed", {login, HttpScriptedResponse::Body(200, XmlRpcSearchAnswer("401 Unauthorized", {})), logout},
         {"LogIn", "SearchSubtitles", "LogOut"}, UpdateType::Failed},
        {"search 500", {login, HttpScriptedResponse::Body(500, ""), logout}, {"LogIn", "SearchSubtitles", "LogOut"},
         UpdateType::Failed},
        {"LogOut failed", {login, found, HttpScriptedResponse::Body(500, "")}, {"LogIn", "SearchSubtitles", "LogOut"},
         UpdateType::SearchFinished},
    };
    const std::wstring movie = Movie(L"Movie.Title.2010.mkv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each row starts with an empty request log and its own script. The
        // address override is declared after it, so the override is gone before the server is.
        test_support::FakeOpenSubtitles fake;
        fake.server().Route("POST", "/xml-rpc", c.answers);
        test_support::ScopedBaseUrl address(OpenSubtitlesXmlRpcAddress(), fake.BaseUrl());
        const auto updates = Search({movie, "", "", ""});
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].type, c.expected);
        EXPECT_TRUE(updates[0].results.empty());
        std::vector<std::string> methods;
        for (const auto& request : fake.XmlRpcRequests()) {
            for (const char* name : {"LogIn", "SearchSubtitles", "LogOut"}) {
                // The "<" after the name makes the match cover the whole method name and not just
                // its beginning.
                if (request.body.find(std::string("<methodName>") + name + "<") != std::string::npos) {
                    methods.push_back(name);
                }
            }
        }
        EXPECT_EQ(methods, c.methods);
    }
}

// Covers two failures that come before any login answer: a file too small to hash and a server
// that can't be reached.
TEST_F(OpenSubtitlesClient, SmallFileOrRefusedConnectionFails) {
    const auto small = Search({Movie(L"small.mkv", kHashedMinimum - 1), "", "", ""});
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].type, UpdateType::Failed);
    // One byte under the minimum must fail before any network traffic, so not even LogIn may be
    // recorded.
    EXPECT_TRUE(fake_.server().AllRequests().empty());

    // Starting a server and destroying it yields a well-formed local address on which that server
    // no longer listens, so the connection attempt fails.
    std::string closed;
    {
        test_support::FakeServiceServer gone;
        closed = gone.BaseUrl();
    }
    test_support::ScopedBaseUrl address(OpenSubtitlesXmlRpcAddress(), closed);
    const auto refused = Search({Movie(L"big.mkv"), "", "", ""});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].type, UpdateType::Failed);
    // The recorder lives as long as the test, so it holds one Failed from each of the two
    // searches.
    EXPECT_EQ(recorder_.Types(), (std::vector{UpdateType::Failed, UpdateType::Failed}));
}

// Each call breaks one precondition: an empty media path, a null platform, a missing link. The
// link is filled in before the last call so that the null platform is the only reason left to
// refuse, and its address is not contacted.
TEST_F(OpenSubtitlesClient, RefusesToStart) {
    const std::wstring movie = Movie(L"a.mkv");
    opensubtitles::Result result;
    EXPECT_FALSE(StartOpenSubtitlesSearch({L"", "", "", ""}, false, false, GetSubtitlePlatform(), nullptr));
    EXPECT_FALSE(StartOpenSubtitlesSearch({movie, "", "", ""}, false, false, nullptr, nullptr));
    EXPECT_FALSE(StartOpenSubtitlesDownload({movie, "", "", ""}, result, GetSubtitlePlatform(), nullptr));
    result.zip_link = L"http://127.0.0.1:1/x.zip";
    EXPECT_FALSE(StartOpenSubtitlesDownload({movie, "", "", ""}, result, nullptr, nullptr));
}

// Runs the same results through three automatic searches: one offers the match, one downloads it,
// and one prefers a language that no result has.
TEST_F(OpenSubtitlesClient, AutomaticModeOffersOrDownloads) {
    const std::string archive = test_support::BuildZip(Members{{"movie.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n"}});
    fake_.server().Route("GET", "/sub.zip", {HttpScriptedResponse::Body(200, archive)});
    FakeOpenSubtitlesResult other;
    other.iso639 = "pl";
    other.matched_by = "fulltext";
    other.zip_link = ArchiveUrl("/other.zip");
    FakeOpenSubtitlesResult chosen;
    chosen.iso639 = "pl";
    chosen.zip_link = ArchiveUrl("/sub.zip");
    FakeOpenSubtitlesResult english;
    english.zip_link = ArchiveUrl("/en.zip");
    // The wanted result is sent last, so finding it at index 0 proves that the index refers to the
    // sorted list and not to the order of the server's answer.
    fake_.SetResults({english, other, chosen});
    const std::wstring movie = Movie(L"a.mkv");

    const auto offered = Search({movie, "", "", "pl"}, true, false);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].type, UpdateType::ResultOffered);
    EXPECT_TRUE(offered[1].automatic);
    // Fatal, because the checks below read the first result of the list.
    ASSERT_LT(offered[1].result_index, offered[0].results.size());
    // Polish first, the hash match first among them.
    EXPECT_EQ(offered[1].result_index, 0u);
    EXPECT_TRUE(offered[0].results[0].matched_by_hash);
    EXPECT_EQ(offered[0].results[0].iso639, "pl");

    // The list is still posted first; the second update now carries the archive's subtitle in
    // place of an offer.
    const auto downloaded = Search({movie, "", "", "pl"}, true, true);
    ASSERT_EQ(downloaded.size(), 2u);
    EXPECT_EQ(downloaded[1].type, UpdateType::Downloaded);
    EXPECT_EQ(downloaded[1].extension, L".srt");
    EXPECT_EQ(downloaded[1].result_index, 0u);
    EXPECT_TRUE(downloaded[1].automatic);
    // Both searches picked this link, yet only one request was made, which shows that offering a
    // result does not fetch it.
    EXPECT_EQ(fake_.server().RequestsTo("GET", "/sub.zip").size(), 1u);

    // With no German result the job ends after posting the list, and neither an offer nor a
    // failure follows.
    const auto none = Search({movie, "", "", "de"}, true, true);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].type, UpdateType::SearchFinished);
}

// Three links cover a redirect that leads to a good archive, a path with no route, and an archive
// whose only entry is not a subtitle.
TEST_F(OpenSubtitlesClient, DownloadGivesTheSubtitleOrFails) {
    const std::string text = "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n";
    // The entry sits in a folder and has an upper-case extension, so the success case also checks
    // that nested entries are found and that ".SRT" is reported as ".srt".
    test_support::RouteRedirectChain(fake_.server(), {"/moved.zip", "/sub.zip"}, 302,
                                     HttpScriptedResponse::Body(200, test_support::BuildZip(Members{{"a/movie.SRT", text}})));
    fake_.server().Route("GET", "/empty.zip", {HttpScriptedResponse::Body(200, test_support::BuildZip(Members{{"a.nfo", "x"}}))});
    const std::wstring movie = Movie(L"a.mkv");
    struct Case {
        std::string path;
        UpdateType expected;
    };
    for (const Case& c : std::vector<Case>{{"/moved.zip", UpdateType::Downloaded},
                                           {"/missing.zip", UpdateType::Failed},
                                           {"/empty.zip", UpdateType::Failed}}) {
        SCOPED_TRACE(c.path);
        opensubtitles::Result result;
        const std::string url = ArchiveUrl(c.path);
        // Widens the URL one character at a time, which is correct only for ASCII text such as
        // this local address.
        result.zip_link.assign(url.begin(), url.end());
        ASSERT_TRUE(StartOpenSubtitlesDownload({movie, "", "", ""}, result, GetSubtitlePlatform(), nullptr));
        ASSERT_TRUE(WaitForIdle(OpenSubtitlesQueue()));
        const auto updates = DrainUpdates(OpenSubtitlesQueue());
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].type, c.expected);
        if (c.expected != UpdateType::Downloaded) continue;
        EXPECT_EQ(updates[0].extension, L".srt");
        EXPECT_EQ(std::string(updates[0].data.begin(), updates[0].data.end()), text);
        // The update keeps the link that was asked for, not the redirect's target, so a receiver
        // can match it to the result it requested.
        EXPECT_EQ(updates[0].zip_link, result.zip_link);
        EXPECT_FALSE(updates[0].automatic);
    }
    // The download passes no body to HttpRequest, so the XML content type of the service calls
    // must not appear on it.
    EXPECT_TRUE(fake_.server().RequestsTo("GET", "/moved.zip").at(0).Header("Content-Type").empty());
}

// LogIn is answered and the next call is left hanging, so the worker is blocked inside
// SearchSubtitles when the cancel arrives.
TEST_F(OpenSubtitlesClient, CancelDuringTheSearchPostsNothing) {
    HttpScriptedResponse stall;
    stall.silent = true;
    fake_.server().RouteWith("POST", "/xml-rpc", [stall](const test_support::HttpRecordedRequest& request) {
        if (request.body.find("<methodName>LogIn<") != std::string::npos) {
            return HttpScriptedResponse::Body(200, test_support::XmlRpcStatusAnswer("200 OK", "fake-token"));
        }
        return stall;
    });
    ASSERT_TRUE(StartOpenSubtitlesSearch({Movie(L"a.mkv"), "", "", ""}, false, false, GetSubtitlePlatform(),
                                         recorder_.Callback()));
    // The second recorded request is the search. Cancelling before it arrives could end the job
    // earlier and test a different path.
    ASSERT_TRUE(test_support::WaitUntil([&] { return fake_.XmlRpcRequests().size() == 2; }));
    CancelOpenSubtitles();
    EXPECT_FALSE(OpenSubtitlesQueue().IsBusy());
    EXPECT_TRUE(DrainUpdates(OpenSubtitlesQueue()).empty());
    EXPECT_TRUE(recorder_.Types().empty());
    // Still two requests: a cancelled job returns before LogOut.
    EXPECT_EQ(fake_.XmlRpcRequests().size(), 2u);
}

// The search completes and posts its list, then the automatic download stalls. Cancelling there
// must drop only what would have come after the list.
TEST_F(OpenSubtitlesClient, CancelDuringTheAutomaticDownloadKeepsTheList) {
    HttpScriptedResponse stall;
    stall.silent = true;
    fake_.server().Route("GET", "/sub.zip", {stall});
    FakeOpenSubtitlesResult chosen;
    chosen.iso639 = "pl";
    chosen.zip_link = ArchiveUrl("/sub.zip");
    fake_.SetResults({chosen});
    ASSERT_TRUE(StartOpenSubtitlesSearch({Movie(L"a.mkv"), "", "", "pl"}, true, true, GetSubtitlePlatform(),
                                         recorder_.Callback()));
    // The archive request is sent after SearchFinished is posted, so once it is recorded the list
    // is already in the queue.
    ASSERT_TRUE(test_support::WaitUntil([&] { return !fake_.server().RequestsTo("GET", "/sub.zip").empty(); }));
    OpenSubtitlesQueue().Cancel();
    const auto updates = DrainUpdates(OpenSubtitlesQueue());
    // One update means that the interrupted download added neither Downloaded nor Failed, because
    // posting is skipped once the job is cancelled.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].type, UpdateType::SearchFinished);
    EXPECT_EQ(recorder_.Types(), std::vector{UpdateType::SearchFinished});
}

}  // namespace
