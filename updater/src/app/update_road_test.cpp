// The whole update road in the test variant of RUZUpdate.exe against a
// loopback update server: the first check, and a silent installer start
// that only a signed installer gets.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support/http_server.h"
#include "test_support/temp_dir.h"
#include "test_support/updater/build_paths.h"
#include "test_support/updater/process.h"
#include "updater/src/core/text.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::HttpRecordedRequest;
using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;
using test_support::RegistryValueKeeper;

const std::wstring kPlayerKey = L"Software\\DEVUrorov";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class UpdateRoad : public testing::Test {
protected:
    UpdateRoad()
        : server_([this](const HttpRecordedRequest& request) {
              if (request.target == "/DEVUrorovLinks/links.php") return HttpScriptedResponse::Body(200, "OK\nWaitHour=6\n");
              if (request.target == "/RUZUpdate/check.php") return HttpScriptedResponse::Body(200, reply_);
              if (request.target == "/Setup.exe") return HttpScriptedResponse::Body(200, installer_);
              return HttpScriptedResponse::Body(404, "");
          }) {}

    void SetUp() override {
        ASSERT_TRUE(test_support::WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, L"Version", L"4.2.0.1"));
        test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"SelLang");
        test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay");
        ASSERT_TRUE(test_support::WriteRegistryString(HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", nullptr,
                                                      L"\"C:\\Apps\\DEVUrorov\\DEVUrorov.exe\",0"));
        fs::create_directories(temp());
    }

    fs::path temp() const { return root_.path() / L"temp"; }
    fs::path record() const { return root_.path() / L"installer-record.txt"; }

    bool start() {
        return child_.Start(test_support::build_output(UPDATER_TEST_VARIANT), {L"sleep"},
                            {{L"DEVUROROV_TEST_INSTALL_ROOT", root_.path().native()},
                             {L"DEVUROROV_TEST_UPDATE_SERVER", core::to_utf16(server_.Url(""))},
                             {L"DEVUROROV_TEST_TIME_SCALE", L"0.01"},
                             {L"DEVUROROV_TEST_INSTALLER_RECORD", record().native()},
                             {L"LANG", L"en_US.UTF-8"},
                             {L"TMP", temp().native()},
                             {L"TEMP", temp().native()}});
    }

    bool stored_check_time() const {
        return test_support::ReadRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay").has_value();
    }

    test_support::TempDir root_;
    std::string reply_ = "NEW00:NEWEND";
    std::string installer_;
    HttpTestServer server_;
    ChildProcess child_;
    RegistryValueKeeper classes_{HKEY_CLASSES_ROOT, L"DEVUrorovFile", L"-"};
    RegistryValueKeeper icon_{HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", std::nullopt};
    RegistryValueKeeper version_{HKEY_CURRENT_USER, kPlayerKey, L"Version"};
    RegistryValueKeeper language_{HKEY_CURRENT_USER, kPlayerKey, L"SelLang"};
    RegistryValueKeeper last_{HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay"};
};

TEST_F(UpdateRoad, FirstCheckPostsTheFormAndStoresTheTime) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(server_.WaitForRequests(2, 60000));
    std::vector<HttpRecordedRequest> requests = server_.Requests();
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/DEVUrorovLinks/links.php");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible)");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].Header("User-Agent"), "Mozilla/4.0 (compatible; ICS)");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    const std::string& form = requests[1].body;
    EXPECT_TRUE(form.starts_with("ver=4.2.0.1&lang=polish&syslang=")) << form;
    EXPECT_NE(form.find("&RUZUpdate=3&UpdaterVersion=10.0.4.0&UpdaterArch=windows-"), std::string::npos) << form;
    EXPECT_TRUE(form.ends_with("&SelfUpdateProtocol=1")) << form;
    for (int i = 0; i < 100 && !stored_check_time(); ++i) Sleep(100);
    EXPECT_TRUE(stored_check_time());
    // NEW00: nothing more; the updater keeps running.
    EXPECT_EQ(child_.Wait(500), std::nullopt);
}

TEST_F(UpdateRoad, SilentInstallerStartsOnlyWhenSigned) {
    reply_ = "NEWGET:G=" + server_.Url("/Setup.exe") + "|:S=1:B=1:NEWEND";
    installer_ = read_file(test_support::build_output(UPDATER_SIGNED_INSTALLERS) / L"unsigned.exe");
    ASSERT_TRUE(start());
    ASSERT_TRUE(server_.WaitForRequests(3, 60000));
    EXPECT_EQ(child_.Wait(3000), std::nullopt) << "an unsigned installer ends nothing";
    EXPECT_FALSE(fs::exists(record()));
    child_.~ChildProcess();
    new (&child_) ChildProcess();

    test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay");
    installer_ = read_file(test_support::build_output(UPDATER_SIGNED_INSTALLERS) / L"signed.exe");
    ASSERT_TRUE(start());
    EXPECT_EQ(child_.Wait(60000), 0u);
    for (int i = 0; i < 100 && read_file(record()).empty(); ++i) Sleep(100);
    EXPECT_NE(read_file(record()).find("/verysilent"), std::string::npos) << read_file(record());
}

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

}  // namespace
}  // namespace app
