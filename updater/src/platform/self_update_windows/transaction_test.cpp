/*
 * Runs the self-update's Windows side against real files in an install folder and, for downloads
 * and the parent's start, against a loopback HTTP server. The tests build up from the checks on
 * one updater file, through the download that feeds them and the record files, to a whole parent
 * start with a fake helper. Expected failures are mostly matched by exact message, because the
 * text shows which check refused. Overrides such as the manifest URL, the time scale and the
 * helper mode live outside the fixtures, so a test that sets them relies on SetUp and TearDown to
 * keep them from later tests.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "test_support/http_server.h"
#include "updater/src/core/text.h"
#include "test_support/updater/build_paths.h"
#include "test_support/updater/self_update/ed25519_signer.h"
#include "updater/src/core/self_update/arch.h"
#include "updater/src/platform/self_update_windows/clock.h"
#include "updater/src/platform/self_update_windows/file_io.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/self_update_windows/self_update_test_support.h"
#include "updater/src/platform/self_update_windows/windows_http_client.h"

namespace platform::self_update_windows::testing {
namespace {

namespace su = core::self_update;
using test_support::HttpBodyFraming;
using test_support::HttpScriptedResponse;
using test_support::ReadAll;

const fs::path kCandidate = test_support::build_output(UPDATER_TEST_CANDIDATE);
const fs::path kOlder = test_support::build_output(UPDATER_TINY_10_0_3_0);
const fs::path kUnversioned = test_support::build_output(UPDATER_TINY_UNVERSIONED);
const fs::path kFakeHelper = test_support::build_output(UPDATER_FAKE_HELPER);

// Overwrites bytes in place: as many are removed as are put in, so the length and the later
// offsets stay valid. The replacement must fit before the end.
std::string patched(std::string bytes, size_t offset, std::string_view replacement) {
    bytes.replace(offset, replacement.size(), replacement);
    return bytes;
}

// Reads the little-endian offset of the PE signature from bytes 60 to 63, so the caller must have
// at least 64 bytes. Each byte goes through uint8_t first, since a plain char of 0x80 or more
// would sign-extend and spoil the upper bits. Bytes 00 01 00 00 give 256.
uint32_t pe_offset(const std::string& b) {
    return static_cast<uint8_t>(b[60]) | (static_cast<uint8_t>(b[61]) << 8) | (static_cast<uint8_t>(b[62]) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[63])) << 24);
}

class UpdaterFile : public InstallFixture {};

TEST_F(UpdaterFile, ChecksRunInOrderAndNameTheFirstFailure) {
    const std::string good = ReadAll(kCandidate);
    // Guards the fixed and computed indexing below; a truncated build output stops the test here.
    ASSERT_GT(good.size(), 1024u);
    const uint32_t pe = pe_offset(good);
    std::string other_machine = good;
    // The machine field follows the four signature bytes and is little-endian: 0x8664 is stored as
    // 64 86 and 0xAA64 as 64 AA. The first byte is the same for both, so only the second decides.
    other_machine[pe + 4] = '\x64';  // 0x8664 <-> 0xAA64
    other_machine[pe + 5] = su::kPeMachine == 0x8664 ? '\xAA' : '\x86';
    // A header of exactly 64 bytes is long enough to be read, but its offset field says 0x10 << 8
    // = 4096, far past the end. That separates a bad offset from a truncated header.
    std::string far_offset(64, '\0');
    far_offset[0] = 'M';
    far_offset[1] = 'Z';
    far_offset[61] = '\x10';  // offset 4096
    const std::string older = ReadAll(kOlder);
    const std::string unversioned = ReadAll(kUnversioned);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<su::Release> release;  // default: the bytes' own
        const char* error;                   // empty: passes
    };
    // Each failing case passes the checks before the one it names. Without an explicit release,
    // size and digest are taken from the damaged bytes themselves, so those two checks agree and
    // the PE or version check has to refuse. The wrong-size case carries the right digest for the
    // same reason.
    const Case cases[] = {
        {"the candidate", good, std::nullopt, ""},
        {"wrong size", good, su::Release{"10.0.5.0", "", good.size() + 1, su::sha256_hex(good)}, "Downloaded updater has the wrong size"},
        {"wrong digest", good, su::Release{"10.0.5.0", "", good.size(), std::string(64, '0')}, "Downloaded updater SHA-256 does not match"},
        {"upper-case digest", good, su::Release{"10.0.5.0", "", good.size(), core::to_upper_ascii(su::sha256_hex(good))}, ""},
        {"no MZ", patched(good, 0, "XZ"), std::nullopt, "Updater is not a PE executable"},
        {"one byte", "M", std::nullopt, "Updater is not a PE executable"},
        {"63 bytes", good.substr(0, 63), std::nullopt, "Truncated PE header"},
        {"offset past the end", far_offset, std::nullopt, "Truncated PE signature"},
        {"bad PE signature", patched(good, pe, "PX"), std::nullopt, "Invalid PE signature"},
        {"the other machine", other_machine, std::nullopt, "Updater PE architecture does not match this process"},
        {"another version", older, std::nullopt, "Executable version differs from signed manifest"},
        {"no version resource", unversioned, std::nullopt, "Missing executable version resource"},
    };
    for (const auto& c : cases) {
        const fs::path path = file(L"check.exe");
        write_bytes(path, c.bytes);
        const su::Release release = c.release ? *c.release : release_of(c.bytes);
        const core::Status result = verify_updater_file(path, release);
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << (result.ok() ? "" : result.error().text());
        } else {
            // Must be fatal: the next line reads the error, which only a failed result has.
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name << ": " << result.error().text();
        }
    }
}

TEST_F(UpdaterFile, AFileOver64MiBIsRefusedBeforeItIsRead) {
    const fs::path path = file(L"huge.exe");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    // One byte over the limit, while the release below claims exactly the limit. The size
    // comparison would therefore fail too, and getting the "too large" text shows that the limit
    // is tested first.
    size.QuadPart = su::kMaxUpdaterBytes + 1;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    // Sets the length without writing 64 MiB of data.
    ASSERT_TRUE(SetEndOfFile(h));
    // The handle was opened with no sharing, so the check could not open the file while it is
    // still held.
    CloseHandle(h);
    const core::Status result = verify_updater_file(path, {"10.0.5.0", "", su::kMaxUpdaterBytes, std::string(64, '0')});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Updater file is too large");
}

// Joins the real WinHTTP client, the real candidate file and a scripted server. Tests vary only
// the response and the release they expect.
class Download : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        auto made = WindowsSelfUpdateHttpClient::create();
        ASSERT_TRUE(made.ok());
        client_ = std::move(*made);
    }
    // Works on a copy of the release, because the server's address is known only at run time. The
    // candidate object ends with this call, so tests look at the file after it is gone; repeated
    // calls reuse the same path.
    core::Status download(const HttpScriptedResponse& response, const su::Release& release) {
        server_.RespondAlways(response);
        su::Release at_server = release;
        at_server.url = server_.Url("/u.exe");
        WindowsCandidateFile candidate(file(L"candidate.exe"));
        return su::download_candidate(*client_, at_server, candidate);
    }
    // Cuts the body into pieces sent one by one, with the delay attached to each. 20000 bytes at
    // the default size become four pieces of 4096 and one of 3616.
    static HttpScriptedResponse parts(const std::string& bytes, HttpBodyFraming framing, size_t part = 4096,
                                      uint32_t delay_ms = 0) {
        HttpScriptedResponse response;
        response.framing = framing;
        for (size_t i = 0; i < bytes.size(); i += part) response.body.push_back({bytes.substr(i, part), delay_ms});
        return response;
    }
    test_support::HttpTestServer server_;
    std::unique_ptr<WindowsSelfUpdateHttpClient> client_;
};

TEST_F(Download, LengthsCountsAndDigestsDecide) {
    std::string body(20000, 'x');
    // Since 7 is odd, the pattern runs through all 256 byte values, zero and line-end bytes
    // included, so any text-style handling would change the body.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    const su::Release release = release_of(body);

    auto announced = parts(body, HttpBodyFraming::ContentLength);
    // Announces 20001 bytes for a release of 20000. The header alone must cause the refusal,
    // before a candidate file is created; the reset ends a response that never delivers its last
    // byte.
    announced.content_length = body.size() + 1;
    announced.end = test_support::HttpResponseEnd::Reset;
    core::Status wrong_length = download(announced, release);
    ASSERT_FALSE(wrong_length.ok());
    EXPECT_EQ(wrong_length.error().message, "Unexpected update Content-Length");
    EXPECT_FALSE(exists(L"candidate.exe"));

    // Chunked framing has no Content-Length, so here only the count of received bytes can confirm
    // the size.
    ASSERT_TRUE(download(parts(body, HttpBodyFraming::Chunked), release).ok());
    EXPECT_EQ(ReadAll(file(L"candidate.exe")), body);
    ASSERT_TRUE(download(parts(body, HttpBodyFraming::ContentLength), release).ok());

    // 30000 bytes against a signed 20000, paced so that they arrive over several reads. Four
    // pieces make 16384 and still fit; the fifth would reach 20480. What was accepted before stays
    // on disk, but never more than the signed size.
    core::Status overrun = download(parts(body + std::string(10000, 'y'), HttpBodyFraming::Chunked, 4096, 20), release);
    ASSERT_FALSE(overrun.ok());
    EXPECT_EQ(overrun.error().message, "Update download exceeds signed size");
    const auto partial = fs::file_size(file(L"candidate.exe"));
    EXPECT_LE(partial, release.size);
    EXPECT_GT(partial, 0u);

    // The chunked body ends properly after 1000 bytes, so the transport sees no error and the
    // shortfall shows only in the final count.
    core::Status fewer = download(parts(body.substr(0, 1000), HttpBodyFraming::Chunked), release);
    ASSERT_FALSE(fewer.ok());
    EXPECT_EQ(fewer.error().message, "Incomplete updater download");

    std::string changed = body;
    // One flipped bit leaves the length right, so the digest is the only check that can notice.
    changed[5] ^= 1;
    core::Status digest = download(parts(changed, HttpBodyFraming::Chunked), release);
    ASSERT_FALSE(digest.ok());
    EXPECT_EQ(digest.error().message, "Downloaded updater SHA-256 does not match");

    // The client itself turns a 404 into an error before the head handler runs; the status must
    // survive into the message.
    core::Status missing = download(HttpScriptedResponse::Body(404, "no"), release);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("404"), std::string::npos) << missing.error().text();
}

TEST_F(Download, TheManifestStopsPast64KiB) {
    // Exactly 65536 bytes pass and one more is refused. Chunked framing makes the limit depend on
    // bytes received, and blanks are enough because fetching does not parse the manifest.
    server_.RespondAlways(parts(std::string(65536, ' '), HttpBodyFraming::Chunked, 10000));
    auto exact = su::fetch_manifest(*client_, server_.Url("/latest.json"));
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact->size(), 65536u);
    server_.RespondAlways(parts(std::string(65537, ' '), HttpBodyFraming::Chunked, 10000));
    auto over = su::fetch_manifest(*client_, server_.Url("/latest.json"));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().message, "Self-update manifest is too large");
}

TEST_F(InstallFixture, RecordFilesRoundTripThroughTheirWriters) {
    const su::Journal journal{"00112233445566778899aabbccddeeff", "10.0.5.0", std::string(64, 'a'), su::Phase::Installed, true};
    ASSERT_TRUE(write_journal(journal_path(install()), journal).ok());
    // The writer's temporary name must not remain once the journal is in place.
    EXPECT_FALSE(exists(L"pending.writing"));
    auto back = read_journal(install());
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(back->phase, su::Phase::Installed);
    EXPECT_TRUE(back->sleep);
    ASSERT_TRUE(write_failure(failure_path(install()), {"10.0.5.0", "ab"}).ok());
    EXPECT_EQ(ReadAll(failure_path(install())), "{\"version\":\"10.0.5.0\",\"sha256\":\"ab\"}");
    // Replaces the valid journal with blanks: a file that exists but holds no journal is an error,
    // not an empty result.
    write_bytes(journal_path(install()), std::string(8192, ' '));
    EXPECT_EQ(read_journal(install()).error().message, "Invalid transaction journal");
    auto token = generate_transaction_id();
    ASSERT_TRUE(token.ok());
    // A token is 32 lower-case hex digits; lowering its case must change nothing, and two calls in
    // a row must differ.
    EXPECT_TRUE(su::is_hex_digits(*token, 32));
    EXPECT_EQ(core::to_lower_ascii(*token), *token);
    EXPECT_NE(*generate_transaction_id(), *token);
}

// The parent's start against the loopback server, with a fake helper as the
// installed updater.
class ParentStart : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        // The start is refused outside the per-user installation, so the test process has to pass
        // for the installed updater.
        set_running_executable_for_testing(installed_executable_path(install()));
        ASSERT_TRUE(CopyFileW(kFakeHelper.c_str(), installed_executable_path(install()).c_str(), FALSE));
        // Loaded before serve(), which puts this content's size and digest into the manifest.
        candidate_ = ReadAll(kCandidate);
        // The loopback server speaks plain HTTP, for the manifest as well as for the candidate.
        su::allow_loopback_http_for_testing(true);
        set_manifest_url_for_testing(server_.Url("/latest.json"));
        serve("10.0.5.0");
    }
    // Undoes the overrides before the base fixture goes. The environment variable is removed
    // because child processes inherit it and a later helper would otherwise misbehave.
    void TearDown() override {
        su::allow_loopback_http_for_testing(false);
        set_manifest_url_for_testing(std::nullopt);
        set_time_scale_for_testing(1.0);
        SetEnvironmentVariableW(L"DEVUROROV_FAKE_HELPER_MODE", nullptr);
        InstallFixture::TearDown();
    }
    // Signs a manifest that offers the loaded candidate under the given version; the bytes stay
    // the same whatever version is claimed. The handler reads the members at request time, and a
    // second call replaces both envelope and handler.
    void serve(const std::string& version) {
        const std::string manifest = "{\"schema\":1,\"releases\":{\"" + std::string(su::kArchitectureKey) +
                                     "\":{\"version\":\"" + version + "\",\"url\":\"" + server_.Url("/candidate.exe") +
                                     "\",\"size\":" + std::to_string(candidate_.size()) + ",\"sha256\":\"" +
                                     su::sha256_hex(candidate_) + "\"}}}";
        envelope_ = updater_test::signed_envelope(updater_test::committed_test_key(), manifest);
        server_.SetHandler([this](const test_support::HttpRecordedRequest& request) {
            if (request.target == "/latest.json") return HttpScriptedResponse::Body(200, envelope_);
            if (request.target == "/candidate.exe") return HttpScriptedResponse::Body(200, candidate_);
            return HttpScriptedResponse::Body(404, "");
        });
    }
    // Tells a start that stopped at the manifest from one that went on to download.
    size_t candidate_requests() const {
        size_t n = 0;
        for (const auto& r : server_.Requests()) n += r.target == "/candidate.exe";
        return n;
    }
    test_support::HttpTestServer server_;
    std::string candidate_;
    std::string envelope_;
};

TEST_F(ParentStart, StagesTheReleaseAndHandsOverToTheHelper) {
    auto started = start_self_update(true);
    ASSERT_TRUE(started.ok()) << started.error().text();
    EXPECT_EQ(*started, StartOutcome::HelperReady);
    auto journal = read_journal(install());
    ASSERT_TRUE(journal.ok());
    EXPECT_EQ(journal->phase, su::Phase::Prepared);
    EXPECT_EQ(journal->version, "10.0.5.0");
    EXPECT_TRUE(journal->sleep);
    // The journal records the digest of the updater being replaced, which here is the fake helper,
    // not the candidate.
    EXPECT_EQ(journal->previous_sha256, su::sha256_hex(ReadAll(kFakeHelper)));
    EXPECT_EQ(ReadAll(staged_manifest_path(install())), envelope_);
    EXPECT_EQ(ReadAll(candidate_path(install())), candidate_);
    // The helper is a copy of the installed updater, so the old program carries out the
    // replacement.
    EXPECT_EQ(ReadAll(helper_path(install())), ReadAll(kFakeHelper));
    // The fake helper leaves its command line in this file. It must name the journal's token and
    // this process's id.
    const std::string command = ReadAll(file(L"helper-command-line.txt"));
    EXPECT_NE(command.find("--apply-self-update " + journal->token + " " + std::to_string(GetCurrentProcessId())),
              std::string::npos) << command;
    // The program path is quoted, so a blank in it cannot split the arguments.
    EXPECT_EQ(command.front(), '"');
    // The lock was released for the helper.
    EXPECT_TRUE(lock_transaction(install()).ok());
}

TEST_F(ParentStart, RefusesWhileATransactionOrAnotherUpdaterIsActive) {
    // Not even a valid journal: its presence alone blocks a new start. It is removed again so that
    // the next refusal has a single cause.
    write_bytes(journal_path(install()), "{}");
    auto unfinished = start_self_update(false);
    ASSERT_FALSE(unfinished.ok());
    EXPECT_EQ(unfinished.error().message, "Unfinished self-update transaction");
    fs::remove(journal_path(install()));
    {
        // Held only within this block; leaving it releases the lock for the checks below.
        auto held = lock_transaction(install());
        ASSERT_TRUE(held.ok());
        auto locked = start_self_update(false);
        ASSERT_FALSE(locked.ok());
        EXPECT_EQ(locked.error().message, "Another updater transaction is active");
    }
    set_elevation_for_testing(true);
    EXPECT_EQ(start_self_update(false).error().message, "Self-update must run without administrator privileges");
    set_elevation_for_testing(false);
    set_running_executable_for_testing(root_.path() / L"RUZUpdate.exe");
    EXPECT_EQ(start_self_update(false).error().message, "Self-update is available only in the per-user installation");
    // All four refusals come before any network traffic.
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(ParentStart, NotNewerOrFailedReleasesEndQuietly) {
    serve("10.0.4.0");
    auto same = start_self_update(false);
    ASSERT_TRUE(same.ok()) << same.error().text();
    EXPECT_EQ(*same, StartOutcome::NoUpdate);
    serve("10.0.5.0");
    // The failure record matches the served release in version and digest, so this newer release
    // is passed over as one that already failed.
    ASSERT_TRUE(write_failure(failure_path(install()), {"10.0.5.0", su::sha256_hex(candidate_)}).ok());
    auto failed = start_self_update(false);
    ASSERT_TRUE(failed.ok()) << failed.error().text();
    EXPECT_EQ(*failed, StartOutcome::NoUpdate);
    // Both starts ended at the manifest; nothing was downloaded.
    EXPECT_EQ(candidate_requests(), 0u);
    EXPECT_FALSE(exists(L"pending.json"));
}

TEST_F(ParentStart, AHelperThatNeverAnswersLeavesThePreparedJournal) {
    // Shortens the wait for the ready record: 10 s at full scale would be half a second at 0.05.
    set_time_scale_for_testing(0.05);
    // No record and a record with another token must end alike: neither counts as ready.
    for (const wchar_t* mode : {L"silent", L"wrong-token"}) {
        SetEnvironmentVariableW(L"DEVUROROV_FAKE_HELPER_MODE", mode);
        // A failed start leaves its journal behind, and the next one would be refused as
        // unfinished.
        fs::remove(journal_path(install()));
        auto started = start_self_update(false);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().message, "Self-update helper did not become ready; keeping the current process running");
        EXPECT_EQ(read_journal(install())->phase, su::Phase::Prepared);
    }
    SetEnvironmentVariableW(L"DEVUROROV_FAKE_HELPER_MODE", L"garbage");
    fs::remove(journal_path(install()));
    // Back to full waits, so the unreadable record has time to appear. It must end the wait with
    // its own error instead of the timeout's.
    set_time_scale_for_testing(1.0);
    auto garbage = start_self_update(false);
    ASSERT_FALSE(garbage.ok());
    EXPECT_NE(garbage.error().message, "Self-update helper did not become ready; keeping the current process running");
}

}  // namespace
}  // namespace platform::self_update_windows::testing
