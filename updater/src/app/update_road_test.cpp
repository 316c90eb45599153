// The whole update road in the test variant of RUZUpdate.exe against a
// loopback update server: the first check, a silent installer start that
// only a signed installer gets, the question before an installer, the
// self-update to 10.0.5.0, and the page in the fake browser's app window.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support/http_server.h"
#include "test_support/temp_dir.h"
#include "test_support/updater/build_paths.h"
#include "test_support/updater/process.h"
#include "test_support/updater/self_update/ed25519_signer.h"
#include "test_support/updater/self_update/processes.h"
#include "updater/src/core/self_update/arch.h"
#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/self_update/update_server.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/browser_windows/browser_window.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::HttpRecordedRequest;
using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;
using test_support::RegistryValueKeeper;

const std::wstring kPlayerKey = L"Software\\DEVUrorov";

// Gives an empty string for a file that is missing or cannot be opened. The polling loops below
// rely on this to wait for files that another process has yet to write.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the real program as a child process and watches it from outside, through the server's
// requests, the registry, files and windows. The handler reads the answer strings without a lock,
// so a test sets them before start() and changes them only when no child is asking.
class UpdateRoad : public testing::Test {
protected:
    UpdateRoad()
        : server_([this](const HttpRecordedRequest& request) {
              if (request.target == "/DEVUrorovLinks/links.php") return HttpScriptedResponse::Body(200, "OK\nWaitHour=6\n");
              if (request.target == "/RUZUpdate/check.php") return HttpScriptedResponse::Body(200, reply_);
              if (request.target == "/Setup.exe") return HttpScriptedResponse::Body(200, installer_);
              if (request.target == core::self_update::kManifestPath) return HttpScriptedResponse::Body(200, manifest_);
              if (request.target == "/candidate.exe") return HttpScriptedResponse::Body(200, candidate_);
              if (request.target.starts_with("/RUZUpdate/show.php")) return HttpScriptedResponse::Body(200, "<p>page</p>");
              return HttpScriptedResponse::Body(404, "");
          }) {}

    // Puts the registry in the state of a player that has never checked: without a stored check
    // time the first check is due at once. Without SelLang the form is expected to say polish.
    void SetUp() override {
        ASSERT_TRUE(test_support::WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, L"Version", L"4.2.0.1"));
        test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"SelLang");
        test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay");
        ASSERT_TRUE(test_support::WriteRegistryString(HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", nullptr,
                                                      L"\"C:\\Apps\\DEVUrorov\\DEVUrorov.exe\",0"));
        // The child's TMP and TEMP point to this folder, so it must exist before start().
        fs::create_directories(temp());
    }

    // The self-update leaves processes that child_ does not stand for. They are ended here, before
    // the fixture's members are destroyed and the temporary folder with them.
    void TearDown() override { updater_test::end_processes_under(root_.path()); }

    fs::path temp() const { return root_.path() / L"temp"; }
    fs::path updater_folder() const { return root_.path() / L"DEVUrorov" / L"Updater"; }
    fs::path browser_record() const { return root_.path() / L"browser-record.txt"; }
    fs::path record() const { return root_.path() / L"installer-record.txt"; }

    // By default the program runs in background mode with the self-update's waits cut to a
    // hundredth. A test that needs normal mode or real deadlines passes its own arguments or
    // scale.
    bool start(const fs::path& program = test_support::build_output(UPDATER_TEST_VARIANT),
               std::vector<std::wstring> arguments = {L"sleep"}, const wchar_t* time_scale = L"0.01") {
        return child_.Start(program, arguments,
                            {{L"DEVUROROV_TEST_INSTALL_ROOT", root_.path().native()},
                             {L"DEVUROROV_TEST_ELEVATED", L"0"},
                             {L"DEVUROROV_FAKE_BROWSER_RECORD", browser_record().native()},
                             {L"DEVUROROV_TEST_UPDATE_SERVER", core::to_utf16(server_.Url(""))},
                             {L"DEVUROROV_TEST_TIME_SCALE", time_scale},
                             {L"DEVUROROV_TEST_INSTALLER_RECORD", record().native()},
                             {L"LANG", L"en_US.UTF-8"},
                             {L"TMP", temp().native()},
                             {L"TEMP", temp().native()}});
    }

    // Tells only whether a time is stored, not which one.
    bool stored_check_time() const {
        return test_support::ReadRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay").has_value();
    }

    // The folder is declared before the child, so it is destroyed after it. The answer strings
    // likewise come before the server whose handler reads them.
    test_support::TempDir root_;
    std::string reply_ = "NEW00:NEWEND";
    std::string installer_;
    std::string manifest_;
    std::string candidate_;
    HttpTestServer server_;
    ChildProcess child_;
    // The keepers are constructed before SetUp makes its first write to these values. A test that
    // touches a further value declares a keeper of its own, as the last two tests do.
    RegistryValueKeeper classes_{HKEY_CLASSES_ROOT, L"DEVUrorovFile", L"-"};
    RegistryValueKeeper icon_{HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", std::nullopt};
    RegistryValueKeeper version_{HKEY_CURRENT_USER, kPlayerKey, L"Version"};
    RegistryValueKeeper language_{HKEY_CURRENT_USER, kPlayerKey, L"SelLang"};
    RegistryValueKeeper last_{HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay"};
};

TEST_F(UpdateRoad, FirstCheckPostsTheFormAndStoresTheTime) {
    ASSERT_TRUE(start());
    // The first request is the configuration and the second the check, the order in which the loop
    // sends them. The limit of 60 seconds leaves room for the 15 second wait before the first
    // iteration.
    ASSERT_TRUE(server_.WaitForRequests(2, 60000));
    std::vector<HttpRecordedRequest> requests = server_.Requests();
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/DEVUrorovLinks/links.php");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible)");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].Header("User-Agent"), "Mozilla/4.0 (compatible; ICS)");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    const std::string& form = requests[1].body;
    // The system language and the processor architecture depend on the machine, so the form is
    // compared only up to syslang= and up to windows-.
    EXPECT_TRUE(form.starts_with("ver=4.2.0.1&lang=polish&syslang=")) << form;
    EXPECT_NE(form.find("&RUZUpdate=3&UpdaterVersion=10.0.4.0&UpdaterArch=windows-"), std::string::npos) << form;
    EXPECT_TRUE(form.ends_with("&SelfUpdateProtocol=1")) << form;
    // Waits up to 100 times 100 ms, or 10 seconds. The loop stores the time before it posts, so
    // the value is normally there already.
    for (int i = 0; i < 100 && !stored_check_time(); ++i) Sleep(100);
    EXPECT_TRUE(stored_check_time());
    // NEW00: nothing more; the updater keeps running.
    EXPECT_EQ(child_.Wait(500), std::nullopt);
}

// Runs the same silent offer twice, first with an unsigned and then with a signed installer. Only
// the second may leave a record and end the updater.
TEST_F(UpdateRoad, SilentInstallerStartsOnlyWhenSigned) {
    reply_ = "NEWGET:G=" + server_.Url("/Setup.exe") + "|:S=1:B=1:NEWEND";
    installer_ = read_file(test_support::build_output(UPDATER_SIGNED_INSTALLERS) / L"unsigned.exe");
    ASSERT_TRUE(start());
    ASSERT_TRUE(server_.WaitForRequests(3, 60000));
    EXPECT_EQ(child_.Wait(3000), std::nullopt) << "an unsigned installer ends nothing";
    EXPECT_FALSE(fs::exists(record()));
    // Destroys the first child and builds a new one in the same member. The two lines belong
    // together, because the fixture's destructor will destroy child_ once more and needs a live
    // object there.
    child_.~ChildProcess();
    new (&child_) ChildProcess();

    // The first run stored its check time. Left in place, it would keep the second run from
    // checking for 6 hours.
    test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay");
    installer_ = read_file(test_support::build_output(UPDATER_SIGNED_INSTALLERS) / L"signed.exe");
    ASSERT_TRUE(start());
    EXPECT_EQ(child_.Wait(60000), 0u);
    // The installer is a process of its own and may write its record after the updater has exited.
    for (int i = 0; i < 100 && read_file(record()).empty(); ++i) Sleep(100);
    EXPECT_NE(read_file(record()).find("/verysilent"), std::string::npos) << read_file(record());
}

// The same offer without S=1: a message box asks first, and after Yes the installer runs without
// /verysilent while the updater goes on running.
TEST_F(UpdateRoad, AskedInstallerStartsOnYesAndTheUpdaterStays) {
    reply_ = "NEWGET:G=" + server_.Url("/Setup.exe") + "|:B=1:NEWEND";
    installer_ = read_file(test_support::build_output(UPDATER_SIGNED_INSTALLERS) / L"signed.exe");
    ASSERT_TRUE(start());
    std::optional<test_support::MessageBoxSeen> box = test_support::WaitForMessageBox(child_.pid(), L"DEVUrorov Update", 90000);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"I have downloaded the latest version of DEVUrorov\nInstall?");
    test_support::PressDialogButton(box->window, IDYES);
    for (int i = 0; i < 100 && read_file(record()).empty(); ++i) Sleep(100);
    const std::string line = read_file(record());
    EXPECT_NE(line.find("DEVUrorov.exe"), std::string::npos) << line;
    EXPECT_EQ(line.find("/verysilent"), std::string::npos) << line;
    EXPECT_EQ(child_.Wait(500), std::nullopt) << "the updater stays";
}

// The installed copy asks for the self-update; the helper replaces it with
// the 10.0.5.0 build, which confirms its health and keeps running.
TEST_F(UpdateRoad, SelfUpdateCommitsTheNewBuild) {
    fs::create_directories(updater_folder() / L"staging");
    const fs::path installed = updater_folder() / L"RUZUpdate.exe";
    // The self-update replaces the file it runs from, so the test works on a copy and leaves the
    // build output alone.
    ASSERT_TRUE(CopyFileW(test_support::build_output(UPDATER_TEST_VARIANT).c_str(), installed.c_str(), FALSE));
    const fs::path player = root_.Write(L"DEVUrorov.exe", "MZ");
    // Backslashes must be doubled inside a JSON string: C:\T becomes C:\\T.
    std::string escaped;
    for (char c : core::to_utf8(player.native())) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::ofstream(updater_folder() / L"installation.json", std::ios::binary) << "{\"player\":\"" << escaped << "\"}";
    candidate_ = read_file(test_support::build_output(UPDATER_CANDIDATE));
    // Size and digest are computed from the very bytes the server will hand out, so candidate_
    // must be loaded first and must not change afterwards.
    const std::string manifest = "{\"schema\":1,\"releases\":{\"" + std::string(core::self_update::kArchitectureKey) +
                                 "\":{\"version\":\"10.0.5.0\",\"url\":\"" + server_.Url("/candidate.exe") +
                                 "\",\"size\":" + std::to_string(candidate_.size()) + ",\"sha256\":\"" +
                                 core::self_update::sha256_hex(candidate_) + "\"}}}";
    // Signed last, over the finished manifest text; a later change to that text would no longer
    // match the signature.
    manifest_ = updater_test::signed_envelope(updater_test::committed_test_key(), manifest);
    reply_ = "NEWZEL:SelfUpdate=1:NEWEND";
    RegistryValueKeeper run_value{HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"RUZUpdate"};

    // Real time: the scale also shortens the helper's deadlines.
    ASSERT_TRUE(start(installed, {L"sleep"}, L"1"));
    // Exit code 0 is how the loop ends once the self-update reports HelperReady.
    EXPECT_EQ(child_.Wait(90000), 0u) << "the helper took over";
    const fs::path log = updater_folder() / L"self-update.log";
    // The commit happens in other processes after the child has exited, so the log is polled for
    // up to 600 times 100 ms, or one minute.
    for (int i = 0; i < 600 && read_file(log).find("Self-update 10.0.5.0 committed") == std::string::npos; ++i) Sleep(100);
    EXPECT_NE(read_file(log).find("Self-update 10.0.5.0 committed"), std::string::npos) << read_file(log);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole executables.
    EXPECT_TRUE(read_file(installed) == candidate_);
    EXPECT_TRUE(updater_test::image_is_running(installed));
}

// B=1 in normal mode: the fake browser (the default http handler) gets the
// page's size, is placed and measured, and then loads the page.
TEST_F(UpdateRoad, BrowserWindowReachesThePage) {
    const wchar_t* command = L"Software\\Classes\\http\\shell\\open\\command";
    RegistryValueKeeper browser{HKEY_LOCAL_MACHINE, command, std::nullopt};
    const fs::path chrome = test_support::build_output(UPDATER_FAKE_BROWSER_DIR) / L"chrome.exe";
    ASSERT_TRUE(test_support::WriteRegistryString(HKEY_LOCAL_MACHINE, command, nullptr, L"\"" + chrome.native() + L"\" \"%1\""));
    reply_ = "NEWZEL:B=1:W=500:H=300:NEWEND";
    // An empty argument list leaves out sleep, so the program runs in normal mode.
    ASSERT_TRUE(start(test_support::build_output(UPDATER_TEST_VARIANT), {}));
    bool page = false;
    for (int i = 0; i < 900 && !page; ++i) {
        // Looks through all requests so far, since the page comes after the configuration and the
        // check. The wait is limited to 900 times 100 ms, or 90 seconds.
        for (const HttpRecordedRequest& request : server_.Requests()) page |= request.target.starts_with("/RUZUpdate/show.php?");
        if (!page) Sleep(100);
    }
    EXPECT_TRUE(page) << read_file(browser_record());
    const std::string record = read_file(browser_record());
    // W=500 and H=300 from the reply must show up twice: in the browser's command line and in the
    // client area it measured.
    EXPECT_NE(record.find("--window-size=500,300"), std::string::npos) << record;
    EXPECT_NE(record.find("client 500x300"), std::string::npos) << record;
    EXPECT_NE(record.find("target " + server_.Url("/RUZUpdate/show.php?")), std::string::npos) << record;
    EXPECT_EQ(child_.Wait(200), std::nullopt) << "the updater stays";
    // The fake browser runs from the build output and not from the temporary folder, so TearDown
    // does not reach it; its windows are asked to close here.
    if (core::Result<std::set<platform::NativeWindow>> windows = platform::browser_windows::enumerate_process_windows(chrome.native())) {
        for (platform::NativeWindow window : *windows) PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0);
    }
}

}  // namespace
}  // namespace app
