/*
 * Exercises the installer's way from download to start against a local scripted HTTP server, with
 * a fake shell and platform that log their calls. The fixture opens a page window so that progress
 * has somewhere to go, then clears both logs, leaving each test to see only its own calls. Its
 * installer check accepts everything, which lets a two-byte body pass. The real signature check is
 * tested on its own, with executables taken from the build output.
 */
#include "updater/src/app/installer.h"

#include <gtest/gtest.h>

#include "test_support/http_server.h"
#include "test_support/temp_dir.h"
#include "test_support/updater/build_paths.h"
#include "test_support/updater/fake_shell.h"
#include "updater/src/app/page.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/windows/installer_trust.h"

namespace app {
namespace {

using test_support::FakeShell;
using test_support::FakeUpdaterClock;
using test_support::FakeUpdaterPlatform;
using test_support::HttpBodyFraming;
using test_support::HttpRecordedRequest;
using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;

std::filesystem::path signed_installer(const char* name) {
    return test_support::build_output(UPDATER_SIGNED_INSTALLERS) / name;
}

// Uses the same access and sharing as the handle download_installer returns, so the signature
// check meets the file under the conditions of a real run.
HANDLE open_read_shared(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(InstallerSignature, OnlyThePinnedSignerPasses) {
    struct Case {
        const char* file;
        std::string_view pin;
        bool passes;
    };
    const std::string_view pin = DEVUROROV_TEST_SIGNER;
    // signed.exe is listed with two pins and passes with only one of them, so the verdict has to
    // depend on the pin as well as on the file.
    const Case cases[] = {
        {"signed.exe", pin, true},       {"unsigned.exe", pin, false}, {"altered.exe", pin, false},
        {"other_signer.exe", pin, false}, {"signed.exe", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        HANDLE file = open_read_shared(signed_installer(c.file));
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        core::Status verdict = platform::windows::verify_installer_signature(file, signed_installer(c.file), c.pin);
        // Closed before the expectation, so the handle is released whatever the verdict is.
        CloseHandle(file);
        EXPECT_EQ(verdict.ok(), c.passes) << (verdict.ok() ? "" : verdict.error().text());
    }
}

struct InstallerFixture : ::testing::Test {
    // The handler reads response_ at each request, so a test changes the server's answer by
    // assigning that member before it downloads.
    InstallerFixture() : server_([this](const HttpRecordedRequest&) { return response_; }) {
        platform_ = std::make_shared<FakeUpdaterPlatform>();
        platform_->installer = dir_.path() / L"DEVUrorov.exe";
        state_ = std::make_shared<AppState>();
        core::Result<core::net::UpdateClients> clients = core::net::build_clients();
        EXPECT_TRUE(clients.ok());
        state_->clients = *clients;
        state_->platform = platform_;
        state_->clock = std::make_shared<FakeUpdaterClock>();
        // Replaces the signature check, since the served bytes are no signed executable. Starts
        // swaps in a refusing check for its last case.
        state_->check_installer = [](void*, const std::filesystem::path&) { return core::Status(); };
        platform::PlayerSnapshot player;
        player.system_language = "EN";
        state_->last_player = player;
        core::protocol::CheckResponse page;
        page.countdown = 0;
        EXPECT_TRUE(show_page_window(shell_, state_, "https://www.devurorov.com/p", page, true).ok());
        // Opening the page may log calls of its own; clearing here lets the tests compare whole
        // logs.
        shell_.log.clear();
        platform_->log.clear();
    }

    // Recovers the percentages from the logged page scripts: the text between the last "(" and the
    // next comma. A script line ending in "(25, ...)" gives "25", and lines of other kinds are
    // skipped.
    std::vector<std::string> progress() {
        std::vector<std::string> values;
        for (const std::string& line : shell_.log.lines()) {
            size_t open = line.rfind('(');
            if (line.starts_with("script ") && open != std::string::npos) {
                values.push_back(line.substr(open + 1, line.find(',', open) - open - 1));
            }
        }
        return values;
    }

    // The result holds the file open with read sharing only. It must be gone before the next
    // download to the same path, or creating the file again fails.
    core::Result<HeldInstaller> download(std::optional<std::string> address) {
        return core::net::download_installer(shell_, state_, address, platform_->installer);
    }

    test_support::TempDir dir_;
    // Declared before server_, so it is built before the server can call the handler and destroyed
    // only after the server is gone.
    HttpScriptedResponse response_ = HttpScriptedResponse::Body(200, "MZ");
    HttpTestServer server_;
    FakeShell shell_;
    std::shared_ptr<FakeUpdaterPlatform> platform_;
    std::shared_ptr<AppState> state_;
};

TEST_F(InstallerFixture, ProgressAfterEveryChunk) {
    response_ = HttpScriptedResponse{};
    // Four chunks of 250 bytes make 1000, so each one adds 25 percent.
    for (int i = 0; i < 4; ++i) response_.body.push_back({std::string(250, 'a' + i), i ? 150u : 0u});
    ASSERT_TRUE(download(server_.Url("/Setup.exe")).ok());
    // The leading 0 is sent when the file is created. The last chunk brings the first 100, and the
    // second one follows the flush.
    EXPECT_EQ(progress(), (std::vector<std::string>{"0", "25", "50", "75", "100", "100"}));

    // Both framings skip the steps in between: chunked transfer announces no length, and the other
    // response has no body, so its length is zero.
    for (HttpBodyFraming framing : {HttpBodyFraming::Chunked, HttpBodyFraming::ContentLength}) {
        shell_.log.clear();
        response_ = HttpScriptedResponse{};
        response_.framing = framing;
        if (framing == HttpBodyFraming::Chunked) response_.body = {{"abc", 0}, {"def", 100}};
        // held is local to the loop body, so the file is closed again before the next round
        // creates it.
        core::Result<HeldInstaller> held = download(server_.Url("/Setup.exe"));
        ASSERT_TRUE(held.ok()) << held.error().text();
        EXPECT_EQ(progress(), (std::vector<std::string>{"0", "100"}));
    }
}

TEST_F(InstallerFixture, DownloadFailures) {
    core::Result<HeldInstaller> missing = download(std::nullopt);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "NEWGET nie zawiera G");
    core::Result<HeldInstaller> bad = download("not a url");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "błąd pobierania instalatora");
    // Both failures above happen before any request is sent or any file is created.
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(platform_->installer));

    response_ = HttpScriptedResponse::Body(404, "");
    core::Result<HeldInstaller> status = download(server_.Url("/Setup.exe"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "serwer instalatora zwrócił błąd HTTP");

    response_ = HttpScriptedResponse::Body(200, "MZ");
    // Share mode 0 makes the download's own attempt to create the file fail, which brings up the
    // message with the path.
    HANDLE locked = CreateFileW(platform_->installer.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    core::Result<HeldInstaller> blocked = download(server_.Url("/Setup.exe"));
    // Closed ahead of the assertions, so a failing one cannot leave the file locked in the
    // temporary folder.
    CloseHandle(locked);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message, "nie można utworzyć " + core::to_utf8(platform_->installer.native()));
}

TEST_F(InstallerFixture, HeldFileCannotBeChanged) {
    core::Result<HeldInstaller> held = download(server_.Url("/Setup.exe"));
    ASSERT_TRUE(held.ok()) << held.error().text();
    // The request itself allows sharing for reading and writing, so the refusal can come only from
    // held, which shares reading alone. held must therefore still be in scope.
    HANDLE writer = CreateFileW(platform_->installer.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

// Four replies run on one fixture: silent, accepted, declined and refused by the check. The
// platform log is cleared between them, so each expected list is the complete set of calls for its
// case.
TEST_F(InstallerFixture, Starts) {
    core::protocol::CheckResponse response;
    response.installer_url = server_.Url("/Setup.exe");

    response.silent = true;
    ASSERT_TRUE(download_and_run_installer(shell_, state_, response).ok());
    EXPECT_EQ(platform_->log.lines(), std::vector<std::string>{"run_installer DEVUrorov.exe [/verysilent] minimized"});
    // The silent start ends the process with code 0 and logs no prompt. The fake shell only
    // records the code, so the test can go on.
    EXPECT_EQ(shell_.exit_codes, std::vector<int>{0});

    response.silent = false;
    platform_->log.clear();
    shell_.log.clear();
    ASSERT_TRUE(download_and_run_installer(shell_, state_, response).ok());
    // "EN" comes from the player snapshot set in the fixture, and "[-]" shows that no arguments
    // were passed.
    EXPECT_EQ(platform_->log.lines(),
              (std::vector<std::string>{"confirm_install EN", "run_installer DEVUrorov.exe [-] normal"}));
    EXPECT_TRUE(shell_.log.contains("hide"));

    // Declining still returns success, but nothing is started and the page stays visible.
    platform_->confirm_result = false;
    platform_->log.clear();
    shell_.log.clear();
    ASSERT_TRUE(download_and_run_installer(shell_, state_, response).ok());
    EXPECT_EQ(platform_->log.lines(), std::vector<std::string>{"confirm_install EN"});
    EXPECT_FALSE(shell_.log.contains("hide"));

    // A refused check starts nothing.
    state_->check_installer = [](void*, const std::filesystem::path&) { return core::Status(core::Error("unsigned")); };
    // Cleared so that an empty log proves there was neither a prompt nor a start.
    platform_->log.clear();
    EXPECT_FALSE(download_and_run_installer(shell_, state_, response).ok());
    EXPECT_TRUE(platform_->log.lines().empty());
}

}  // namespace
}  // namespace app
