#include "player/app/windows_radio_services.h"
#include "player/media/media_sources.h"
#include "player/media/radio_endpoints.h"
#include "player/media/radio_list.h"
#include "test_support/http_server.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

namespace {

using player_core::RadioRequest;

const std::string kList =
    "[playlist]\r\nFile1=http://127.0.0.1:1/jazz\r\nTitle1=Jazz\r\nFile2=C:\\local.mp3\r\nNumberOfEntries=2\r\n";

// The Windows services with a download that waits for the test or throws.
class GatedServices final : public player_core::RadioServices {
public:
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    bool throw_on_download = false;

    player_core::PlaylistServices& PlaylistServices() override { return real().PlaylistServices(); }
    std::string WideToUtf8(const std::wstring& text) override { return real().WideToUtf8(text); }
    std::wstring Utf8ToWide(const std::string& text) override { return real().Utf8ToWide(text); }
    bool IsUrl(const std::wstring& text) override { return real().IsUrl(text); }
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override {
        return real().JoinPath(folder, name);
    }
    std::wstring FileName(const std::wstring& path) override { return real().FileName(path); }
    bool EnsureFolder(const std::wstring& path) override { return real().EnsureFolder(path); }
    bool IsCacheFresh(const std::wstring& path) override { return real().IsCacheFresh(path); }
    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) override {
        return real().ReadWholeFile(path, bytes);
    }
    bool WriteFileAtomic(const std::wstring& path, const std::vector<uint8_t>& bytes) override {
        return real().WriteFileAtomic(path, bytes);
    }
    bool DownloadUrl(const std::wstring&, std::vector<uint8_t>* bytes) override {
        gate.wait();
        if (throw_on_download) throw std::runtime_error("download");
        bytes->assign(kList.begin(), kList.end());
        return true;
    }
    std::string Md5Hex(const std::string& bytes) override { return real().Md5Hex(bytes); }

private:
    static WindowsRadioServices& real() { return WindowsRadioServicesInstance(); }
};

RadioRequest Request(const test_support::TempDir& temp, int64_t serial) {
    RadioRequest request;
    request.settings_folder = temp.path().wstring();
    request.system_language = "en";
    request.day = 12;
    request.last_update_day = 11;
    request.serial = serial;
    return request;
}

class RadioLoaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        RadioLoader::Shutdown();
        RadioLoader::SetServicesForTesting(nullptr);
        player_core::RadioServiceAddress().SetBaseUrlForTesting("");
    }

    // Waits for the completion callable, then takes the result.
    static RadioResult Finish(std::future<void>& done) {
        EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        RadioResult result;
        EXPECT_TRUE(RadioLoader::TakeResult(&result));
        return result;
    }

    test_support::TempDir temp_;
};

TEST_F(RadioLoaderTest, ASecondStartWhileOneRunsIsRefusedAndTheFirstResultArrives) {
    GatedServices services;
    RadioLoader::SetServicesForTesting(&services);
    std::promise<void> first_done;
    std::future<void> first = first_done.get_future();
    ASSERT_TRUE(RadioLoader::Start(Request(temp_, 1), [&first_done] { first_done.set_value(); }));
    EXPECT_FALSE(RadioLoader::Start(Request(temp_, 2), [] { ADD_FAILURE() << "the refused load ran"; }));
    RadioResult nothing;
    EXPECT_FALSE(RadioLoader::TakeResult(&nothing));
    services.release.set_value();
    const RadioResult result = Finish(first);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.serial, 1);
    EXPECT_EQ(result.last_update_day, 12);
    ASSERT_EQ(result.rows.size(), 2u);  // "." and the one allowed station
    EXPECT_EQ(result.rows[1].path, L"http://127.0.0.1:1/jazz");
    EXPECT_FALSE(RadioLoader::TakeResult(&nothing));
}

TEST_F(RadioLoaderTest, AnExceptionInTheLoadIsStatus2) {
    GatedServices services;
    services.throw_on_download = true;
    services.release.set_value();
    RadioLoader::SetServicesForTesting(&services);
    std::promise<void> done_promise;
    std::future<void> done = done_promise.get_future();
    RadioRequest request = Request(temp_, 4);
    request.station = 6;
    ASSERT_TRUE(RadioLoader::Start(std::move(request), [&done_promise] {
        done_promise.set_value();
        throw std::runtime_error("swallowed");
    }));
    const RadioResult result = Finish(done);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.list_name, L"RUZRadio.pls");
    EXPECT_EQ(result.station, 6);
    EXPECT_EQ(result.last_update_day, 11);
    EXPECT_EQ(result.serial, 4);
}

TEST_F(RadioLoaderTest, LoopbackServerFillsTheCacheAndAnOversizedAnswerKeepsIt) {
    test_support::HttpTestServer server;
    ASSERT_TRUE(server.listening());
    server.RespondAlways(test_support::HttpScriptedResponse::Body(200, kList));
    ASSERT_TRUE(player_core::RadioServiceAddress().SetBaseUrlForTesting(server.Url("")));

    std::promise<void> first_done;
    std::future<void> first = first_done.get_future();
    RadioRequest request = Request(temp_, 7);
    request.ui_language = "English";
    ASSERT_TRUE(RadioLoader::Start(request, [&first_done] { first_done.set_value(); }));
    RadioResult result = Finish(first);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.used_stale_cache);
    EXPECT_EQ(result.rows.size(), 2u);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/RUZForm/Radio/radio.php?lang=English&syslang=en&ver=V10.0");
    const std::filesystem::path cache = temp_.path() / "Radio" / "RUZRadio.pls";
    EXPECT_EQ(test_support::ReadAll(cache), kList);

    server.RespondAlways(test_support::HttpScriptedResponse::Body(200, std::string(16u * 1024u * 1024u + 1u, 'z')));
    std::promise<void> second_done;
    std::future<void> second = second_done.get_future();
    request.serial = 8;
    request.last_update_day = 1;  // a new day: downloads again
    ASSERT_TRUE(RadioLoader::Start(request, [&second_done] { second_done.set_value(); }));
    result = Finish(second);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.used_stale_cache);
    EXPECT_EQ(result.last_update_day, 1);
    EXPECT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(test_support::ReadAll(cache), kList);
}

}  // namespace
