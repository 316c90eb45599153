/*
 * Runs the Napisy24 download job and its helper functions against a local fake of the service and
 * checks the requests sent and the updates posted. The fixture points the maker's links address at
 * the fake, so a job first reads the links page there and then posts its CheckSub form to the
 * address the page names. Download() starts a job, waits for the queue to go idle and drains the
 * updates; an automatic job ends in Offered with the bytes, a manual one in a saved file or in
 * bytes for the window. The links are kept process-wide, so each test has to forget them before it
 * starts, and no job may be running at that moment.
 */
#include "player/subtitles/napisy24_client.h"

#include "player/platform/maker_links_service.h"
#include "player/subtitles/napisy24_service.h"
#include "player/subtitles/subtitle_queues.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/subtitle_jobs.h"
#include "test_support/temp_dir.h"
#include "test_support/zip_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace player::core::subtitle_services;
using napisy24::UpdateType;
using test_support::CallbackRecorder;
using test_support::DrainUpdates;
using test_support::HttpScriptedResponse;
using test_support::WaitForIdle;
using Members = std::vector<std::pair<std::string, std::string>>;

// Fills in the path alone. The other fields stay at their defaults, which is enough for the
// download jobs here.
Napisy24Input ForMovie(const std::wstring& movie) {
    Napisy24Input input;
    input.media_path = movie;
    return input;
}

// Decides whether the worker may save, else forwards to the real platform.
class SavingPlatform final : public SubtitlePlatformServices {
public:
    explicit SavingPlatform(bool can_save) : can_save_(can_save) {}
    player::platform::HttpResponse PerformHttpRequest(const player::platform::HttpRequestOptions& o) const override {
        return real_->PerformHttpRequest(o);
    }
    std::string WideToUtf8(const std::wstring& t) const override { return real_->WideToUtf8(t); }
    std::wstring Utf8ToWide(const std::string& t) const override { return real_->Utf8ToWide(t); }
    std::wstring LanguageDisplayName(const std::string& c, const std::string& f) const override {
        return real_->LanguageDisplayName(c, f);
    }
    std::string SystemLanguageCode() const override { return real_->SystemLanguageCode(); }
    bool IsSystemLanguagePolish() const override { return real_->IsSystemLanguagePolish(); }
    std::wstring AnsiToWide(const char* b, size_t n) const override { return real_->AnsiToWide(b, n); }
    std::vector<uint8_t> WideToAnsi(const std::wstring& t) const override { return real_->WideToAnsi(t); }
    bool ReadFileUpTo(const std::wstring& p, uint64_t m, std::vector<uint8_t>* o) const override {
        return real_->ReadFileUpTo(p, m, o);
    }
    // The one answer that is not forwarded. With true a manual job writes the file and posts
    // Saved; with false it posts Downloaded and leaves the bytes in the update.
    bool CanSaveFromWorker() const override { return can_save_; }
    // t goes on as the caller's own reference, so a change the real platform makes to it reaches
    // the job.
    bool SaveSubtitleBesideMovie(const std::wstring& m, std::wstring& t, std::span<const uint8_t> b) const override {
        return real_->SaveSubtitleBesideMovie(m, t, b);
    }
    bool WriteNewFile(const std::wstring& p, std::span<const uint8_t> b) const override {
        return real_->WriteNewFile(p, b);
    }
    bool Base64Decode(const std::string& t, std::vector<uint8_t>* o) const override { return real_->Base64Decode(t, o); }

private:
    // Shared ownership keeps the real platform alive for as long as a job holds this wrapper.
    std::shared_ptr<const SubtitlePlatformServices> real_ = GetSubtitlePlatform();
    bool can_save_;
};

TEST(Napisy24Helpers, Table) {
    // 5,400,000 ms are 5400 s, which is one hour and a half.
    EXPECT_EQ(FormatHms(5400000), "01:30:00");
    // No length gives an empty text, not "00:00:00"; negative lengths count as none too.
    EXPECT_EQ(FormatHms(0), "");
    EXPECT_EQ(FormatHms(-5), "");
    // Hours do not wrap at a day: 90061 s are 25 * 3600 + 61, so 25 hours, one minute and one
    // second.
    EXPECT_EQ(FormatHms(90061000), "25:01:01");
    // A whole rate has no decimal point and a fraction no padding zeros; a rate of zero means
    // unknown and gives an empty text.
    EXPECT_EQ(FormatFrameRate(25), "25");
    EXPECT_EQ(FormatFrameRate(29.97), "29.97");
    EXPECT_EQ(FormatFrameRate(23.976), "23.976");
    EXPECT_EQ(FormatFrameRate(0), "");
    // Sixteen digits even for no bytes at all, with leading zeros kept.
    EXPECT_EQ(SubtitleBytesHash({}), "0000000000000000");
    // 9 bytes: the count plus one little-endian word; the ninth byte adds nothing.
    EXPECT_EQ(SubtitleBytesHash({1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF}), "800000000000000a");
    EXPECT_EQ(EncodeNapisy24Field(""), "");
    // Long enough for the squared position to pass 255 many times over, so the reduction to one
    // byte is tested as well.
    std::string value(300, 'a');
    value[0] = 'p';
    const std::string encoded = EncodeNapisy24Field(value);
    ASSERT_EQ(encoded.size(), 600u);
    // The first position, one where the square is exactly 256 and drops out of the key, and the
    // last.
    for (size_t i : {size_t{0}, size_t{15}, size_t{299}}) {
        // Positions count from 1. At i = 0 the key is 1 + 0x5A = 0x5B and 'p' (0x70) becomes 0x2B;
        // at i = 15 it is 256 + 0x5A, cut to 0x5A, and 'a' (0x61) becomes 0x3B.
        const uint8_t key = static_cast<uint8_t>(((i + 1) * (i + 1) + kNapisy24FieldKey) % 256);
        const uint8_t byte = static_cast<uint8_t>(value[i]) ^ key;
        const char* hex = "0123456789ABCDEF";
        // The low half of the byte comes first, the reverse of usual hex: 0x2B is sent as "B2".
        const std::string expected = {hex[byte & 15], hex[byte >> 4]};
        EXPECT_EQ(encoded.substr(2 * i, 2), expected) << i;
    }
    // Decoding the whole text covers the positions that the three samples skip.
    EXPECT_EQ(test_support::DecodeNapisy24Field(encoded, kNapisy24FieldKey), value);
    // Both kinds of slash separate folders, and the last one of either kind decides.
    EXPECT_EQ(FileNameOfPath(L"C:\\a/b\\c.srt"), L"c.srt");
    EXPECT_EQ(FileNameOfPath(L"c.srt"), L"c.srt");
    // Text just put in is not searched again; otherwise replacing "a" with "aa" would find a new
    // match each time and not end.
    EXPECT_EQ(ReplaceAll("aXa", "a", "aa"), "aaXaa");
    EXPECT_EQ(TrimWhitespace(" \t OK-0  \r\n"), "OK-0");
}

// Gives each test its own fake server, folder and recorder, and starts it without a kept copy of
// the links.
class Napisy24Client : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy left by an earlier test would send this job to that test's server, and no links
        // request would be counted here.
        ResetNapisy24LinksForTesting();
        // A failed assertion in SetUp keeps the test body from running, so no job starts without
        // the redirected address.
        ASSERT_TRUE(address_.ok());
    }
    void TearDown() override {
        // The cancel has to come first, because the links may not be reset beside a running job.
        CancelNapisy24();
        ResetNapisy24LinksForTesting();
    }

    // The default of 200,000 bytes is below the 10 MiB limit, so such a movie has an empty md5.
    std::wstring Movie(const std::wstring& name, size_t size = 200000) {
        std::string bytes(size, '\0');
        // The cast keeps the low byte only: index 20 gives 265, stored as 9. The content is
        // therefore the same in every run.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + 5);
        return dir_.Write(name, bytes);
    }

    // Returns what one finished job posted. The checks are EXPECT, since a fatal ASSERT cannot be
    // used in a function that returns a value. The start fails if an earlier job is still running,
    // so calls must follow one another.
    std::vector<napisy24::Update> Download(const std::wstring& movie, bool automatic, bool can_save = true) {
        EXPECT_TRUE(StartNapisy24Download(ForMovie(movie), automatic, std::make_shared<SavingPlatform>(can_save),
                                          recorder_.Callback()));
        EXPECT_TRUE(WaitForIdle(Napisy24Queue()));
        return DrainUpdates(Napisy24Queue());
    }

    std::string Zip(const std::string& text, const std::string& name = "movie.srt") {
        return test_support::BuildZip(Members{{name, text}});
    }

    // Has to stay above address_, which asks it for its URL: members are built in the order of
    // declaration and destroyed in reverse, so the redirect also goes before the server does.
    test_support::FakeNapisy24 fake_{kNapisy24FieldKey};
    test_support::ScopedBaseUrl address_{player::platform::MakerLinksAddress(), fake_.BaseUrl()};
    test_support::TempDir dir_;
    CallbackRecorder<UpdateType> recorder_;
};

TEST_F(Napisy24Client, CheckSubSendsEncodedFieldsAndReusesTheLinks) {
    const std::wstring movie = Movie(L"film.avi");
    const Napisy24MovieFields fields = GetNapisy24MovieFields(movie);
    ASSERT_EQ(fields.movie_hash.size(), 16u);
    EXPECT_TRUE(fields.md5.empty());
    EXPECT_EQ(fields.size, "200000");
    // No archive is registered, so both runs end in NotFound. Two runs must give two forms but a
    // single links request, which shows that the second job used the kept copy.
    for (int run = 0; run < 2; ++run) {
        const auto updates = Download(movie, true);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].type, UpdateType::NotFound);
    }
    EXPECT_EQ(fake_.LinksRequests().size(), 1u);
    EXPECT_EQ(fake_.LinksRequests()[0].Header("User-Agent"), "DEVUrorov/9.7");
    const auto forms = fake_.Forms("/napisy24/get");
    ASSERT_EQ(forms.size(), 2u);
    ASSERT_TRUE(forms[0].ok) << forms[0].error;
    std::vector<std::string> names;
    for (const auto& part : forms[0].parts) names.push_back(part.name);
    // Compared as a list, so the order of the parts is fixed as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"postAction", "postVer", "fh", "md", "fs", "nl"}));
    EXPECT_EQ(forms[0].Find("postAction")->data, "CheckSub");
    EXPECT_EQ(forms[0].Find("postVer")->data, "ZV10.0");
    EXPECT_EQ(fake_.Decoded(forms[0], "fh"), fields.movie_hash);
    // The part is sent although the movie has no md5; an empty value encodes to an empty text.
    EXPECT_EQ(forms[0].Find("md")->data, "");
    EXPECT_EQ(fake_.Decoded(forms[0], "fs"), "200000");
    EXPECT_EQ(fake_.Decoded(forms[0], "nl"), "pl");
    const auto request = fake_.server().RequestsTo("POST", "/napisy24/get")[0];
    EXPECT_EQ(request.Header("User-Agent"), "DEVUrorov/9.7");
    // The boundary is spelled out here, so a change of kNapisy24Boundary shows up as a failure.
    EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=----DEVUrorovNapisy24c7e5b61a");
}

TEST_F(Napisy24Client, LinksPages) {
    struct Case {
        const char* what;
        std::string page;
        bool works;
    };
    const std::string get = fake_.server().Url("/napisy24/get");
    const std::string send = fake_.server().Url("/napisy24/send");
    // A page counts only if it starts with OK and names both addresses; the send address is
    // required although a download does not use it. In the second case the first get address leads
    // to port 1, so the job succeeds only by taking the later line. The byte-order mark spoils the
    // page because OK is no longer at its start.
    const std::vector<Case> cases = {
        {"CR LF and spaces", "OK\r\n  LinkGetSub = " + get + "  \r\n\r\n LinkSendSub=" + send + " \r\n", true},
        {"a later line wins", "OK\nLinkGetSub=http://127.0.0.1:1/x\nLinkGetSub=" + get + "\nLinkSendSub=" + send, true},
        {"byte-order mark", "\xEF\xBB\xBFOK\r\nLinkGetSub=" + get + "\r\nLinkSendSub=" + send + "\r\n", false},
        {"no send line", "OK\r\nLinkGetSub=" + get + "\r\n", false},
        {"OK alone", "OK", false},
    };
    const std::wstring movie = Movie(L"film.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the first good page would be kept and the later cases would not be asked
        // for.
        ResetNapisy24LinksForTesting();
        fake_.server().Route("GET", "/DEVUrorovLinks/links.php", {HttpScriptedResponse::Body(200, c.page)});
        auto updates = Download(movie, true);
        ASSERT_EQ(updates.size(), 1u);
        // NotFound is the good result here: the links were accepted and the get address answered
        // that it has no subtitle.
        EXPECT_EQ(updates[0].type, c.works ? UpdateType::NotFound : UpdateType::Failed);
        if (c.works) continue;
        // Nothing was kept: the next job asks again.
        const size_t asked = fake_.LinksRequests().size();
        updates = Download(movie, true);
        EXPECT_EQ(fake_.LinksRequests().size(), asked + 1);
    }
}

TEST_F(Napisy24Client, CheckSubAnswers) {
    const std::string text = "1\r\n00:00:01,000 --> 00:00:02,000\r\nTekst\r\n";
    const std::string zip = Zip(text);
    struct Case {
        const char* what;
        HttpScriptedResponse answer;
        UpdateType expected;
    };
    // The archive is whatever follows the two bars, and only under the code OK-2: the same archive
    // after OK-1 is ignored. A missing or unreadable archive counts as NotFound, while an HTTP
    // error is Failed even with a good body.
    const std::vector<Case> cases = {
        {"archive", HttpScriptedResponse::Body(200, "OK-2||" + zip), UpdateType::Offered},
        {"text before the bars", HttpScriptedResponse::Body(200, "OK-2 id=5 title||" + zip), UpdateType::Offered},
        {"OK-1", HttpScriptedResponse::Body(200, "OK-1||" + zip), UpdateType::NotFound},
        {"no archive", HttpScriptedResponse::Body(200, "OK-2 nothing"), UpdateType::NotFound},
        {"damaged archive", HttpScriptedResponse::Body(200, "OK-2||PKjunkjunk"), UpdateType::NotFound},
        {"500", HttpScriptedResponse::Body(500, "OK-2||" + zip), UpdateType::Failed},
    };
    const std::wstring movie = Movie(L"film.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.server().Route("POST", "/napisy24/get", {c.answer});
        const auto updates = Download(movie, true);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].type, c.expected);
        EXPECT_TRUE(updates[0].automatic);
        if (c.expected != UpdateType::Offered) continue;
        EXPECT_EQ(updates[0].extension, L".srt");
        // The data is the unpacked file byte for byte, CR LF included, and not the archive.
        EXPECT_EQ(std::string(updates[0].data.begin(), updates[0].data.end()), text);
    }
    // Automatic mode never writes.
    EXPECT_EQ(dir_.Entries(), std::vector<std::wstring>{L"film.avi"});
}

TEST_F(Napisy24Client, ManualDownloadSavesBesideTheMovie) {
    const std::wstring movie = Movie(L"film.avi");
    const std::string hash = GetNapisy24MovieFields(movie).movie_hash;
    // The fake finds archives by movie hash, so a second one added for the same hash takes the
    // place of the first.
    fake_.AddArchive(hash, Zip("first\r\n"));
    auto updates = Download(movie, false);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].type, UpdateType::Saved);
    EXPECT_EQ(updates[0].saved_path, dir_.File(L"film.srt"));
    EXPECT_EQ(test_support::ReadAll(dir_.path() / L"film.srt"), "first\r\n");

    updates = Download(movie, false);  // the same bytes: the same file
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].saved_path, dir_.File(L"film.srt"));

    // film.srt now exists with other content. It is not overwritten; the new text goes to the
    // first numbered name, film.1.srt.
    fake_.AddArchive(hash, Zip("second\r\n"));
    updates = Download(movie, false);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].type, UpdateType::Saved);
    EXPECT_EQ(updates[0].saved_path, dir_.File(L"film.1.srt"));

    updates = Download(movie, false, false);  // the window saves it
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].type, UpdateType::Downloaded);
    EXPECT_EQ(std::string(updates[0].data.begin(), updates[0].data.end()), "second\r\n");

    // The movie itself ends in .srt, so stem plus extension would be the movie's own name. The job
    // refuses to save and reports SaveFailed with no path.
    const std::wstring clip = Movie(L"clip.srt");
    fake_.AddArchive(GetNapisy24MovieFields(clip).movie_hash, Zip("x\r\n"));
    updates = Download(clip, false);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].type, UpdateType::SaveFailed);
    EXPECT_TRUE(updates[0].saved_path.empty());
}

TEST_F(Napisy24Client, CancelDuringCheckSubPostsNothing) {
    HttpScriptedResponse stall;
    // The server takes the request and gives no answer, which holds the job inside its HTTP call.
    stall.silent = true;
    fake_.server().Route("POST", "/napisy24/get", {stall});
    ASSERT_TRUE(StartNapisy24Download(ForMovie(Movie(L"film.avi")), false, GetSubtitlePlatform(), recorder_.Callback()));
    // Cancelling before the request has arrived would test a job that has not reached the network
    // yet.
    ASSERT_TRUE(test_support::WaitUntil([&] { return !fake_.server().RequestsTo("POST", "/napisy24/get").empty(); }));
    CancelNapisy24();
    // A cancelled job drops its updates, so there is neither a NotFound nor a Failed to handle.
    EXPECT_TRUE(DrainUpdates(Napisy24Queue()).empty());
    EXPECT_TRUE(recorder_.Types().empty());
}

TEST_F(Napisy24Client, SaveRefusesBadRequests) {
    const auto platform = GetSubtitlePlatform();
    const std::vector<uint8_t> data = {'x'};
    // The old value shows that a refused save clears the path and does not leave a stale one
    // behind.
    std::wstring saved = L"old";
    EXPECT_FALSE(SaveSubtitleNextToMedia(*platform, dir_.File(L"a.avi"), L".exe", data, &saved));
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(SaveSubtitleNextToMedia(*platform, dir_.File(L"a.avi"), L".srt", {}, &saved));
    // A path that ends in a separator has no file name, so there is no stem to build on.
    EXPECT_FALSE(SaveSubtitleNextToMedia(*platform, dir_.File(L"") + L"\\", L".srt", data, &saved));
    // The movie's own extension is compared without regard to case: .SRT and .srt are the same.
    EXPECT_FALSE(SaveSubtitleNextToMedia(*platform, dir_.File(L"a.SRT"), L".srt", data, &saved));
    EXPECT_FALSE(SaveSubtitleNextToMedia(*platform, dir_.File(L"a.avi"), L".srt", data, nullptr));
    // A leading dot does not start an extension, so the whole ".hidden" is the stem; the new
    // extension is written in lower case.
    EXPECT_TRUE(SaveSubtitleNextToMedia(*platform, dir_.File(L".hidden"), L".SRT", data, &saved));
    EXPECT_EQ(saved, dir_.File(L".hidden.srt"));
}

}  // namespace
