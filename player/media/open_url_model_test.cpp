#include "player/media/open_url_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using player_core::AddUrlToHistory;

class FakeOpenUrlHost final : public player_core::OpenUrlHost {
public:
    std::set<std::wstring> files;
    bool normalize_ok = true;

    bool HasUriScheme(const wchar_t* text, size_t length) override {
        return std::wstring(text, length).find(L"://") != std::wstring::npos;
    }
    bool IsFile(const wchar_t* text, size_t length) override { return files.count(std::wstring(text, length)) != 0; }
    bool NormalizeUrl(const wchar_t* text, size_t length, std::wstring* out) override {
        if (!normalize_ok) return false;
        *out = std::wstring(text, length);
        for (size_t at = out->find(L' '); at != std::wstring::npos; at = out->find(L' ')) out->replace(at, 1, L"%20");
        return true;
    }
};

player_core::AddUrlResult Add(player_core::OpenUrlModel& model, const std::wstring& text, int32_t action = 1) {
    return AddUrlToHistory(model, text.c_str(), text.size(), action);
}

TEST(AddUrlToHistory, ChecksTrimsNormalisesAndReportsErrors) {
    FakeOpenUrlHost host;
    host.files.insert(L"C:\\film.mkv");
    std::vector<std::wstring> history;
    player_core::OpenUrlModel model{&host, &history};
    const struct {
        std::wstring text;
        int32_t action;
        bool normalize_ok;
        int32_t error;
        std::wstring url;
    } cases[] = {
        {L"  http://h/a b.mp3 \t", 1, true, 0, L"http://h/a%20b.mp3"},
        {L"C:\\film.mkv", 2, true, 0, L"C:\\film.mkv"},
        {L" \r\n ", 1, true, 1, L""},
        {L"C:\\missing.mkv", 1, true, 2, L""},
        {L"C:\\", 1, true, 2, L""},
        {L"http://h/x", 1, false, 3, L""},
        {L"http://h/y", 0, true, 0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        history.clear();
        host.normalize_ok = c.normalize_ok;
        const auto result = Add(model, c.text, c.action);
        const bool accepted = c.action != 0 && c.error == 0;
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.accepted, accepted);
        EXPECT_EQ(result.history_changed, accepted);
        EXPECT_EQ(result.url, c.url);
        EXPECT_EQ(history, accepted ? std::vector<std::wstring>{c.url} : std::vector<std::wstring>{});
    }
}

TEST(AddUrlToHistory, MovesToTheFrontKeepsTenAndStoresNoPassword) {
    FakeOpenUrlHost host;
    std::vector<std::wstring> history;
    player_core::OpenUrlModel model{&host, &history};
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Add(model, L"http://h/" + std::to_wstring(i)).accepted);
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), L"http://h/9");

    ASSERT_TRUE(Add(model, L"http://h/3").accepted);
    EXPECT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), L"http://h/3");
    EXPECT_EQ(std::count(history.begin(), history.end(), L"http://h/3"), 1);

    ASSERT_TRUE(Add(model, L"http://h/new").accepted);
    EXPECT_EQ(history.size(), 10u);
    EXPECT_EQ(std::find(history.begin(), history.end(), L"http://h/0"), history.end());
    EXPECT_EQ(Add(model, L"HTTP://H/NEW").accepted, true);
    EXPECT_EQ(history[1], L"http://h/new");  // compared with case

    const auto secret = Add(model, L"rtsp://user:pass@camera/live");
    EXPECT_EQ(secret.url, L"rtsp://user:pass@camera/live");
    EXPECT_EQ(history.front(), L"rtsp://user@camera/live");
    ASSERT_TRUE(Add(model, L"rtsp://user:other@camera/live").accepted);
    EXPECT_EQ(std::count(history.begin(), history.end(), L"rtsp://user@camera/live"), 1);
    EXPECT_EQ(history.front(), L"rtsp://user@camera/live");
}

TEST(OpenUrlModel, AcceptHistoryAtAndClear) {
    FakeOpenUrlHost host;
    host.files.insert(L"D:\\a.mp3");
    std::vector<std::wstring> history{L"http://h/1", L"http://h/2"};
    player_core::OpenUrlModel model{&host, &history};
    const std::wstring clip = L"  D:\\a.mp3\r\n";
    EXPECT_EQ(player_core::AcceptUrlInput(model, clip.c_str(), clip.size()), L"D:\\a.mp3");
    const std::wstring text = L"just some words";
    EXPECT_EQ(player_core::AcceptUrlInput(model, text.c_str(), text.size()), L"");

    std::wstring out;
    EXPECT_TRUE(player_core::HistoryUrlAt(model, 1, &out));
    EXPECT_EQ(out, L"http://h/2");
    EXPECT_FALSE(player_core::HistoryUrlAt(model, 2, &out));
    EXPECT_FALSE(player_core::HistoryUrlAt(model, -1, &out));
    EXPECT_FALSE(player_core::HistoryUrlAt(model, 0, nullptr));
    EXPECT_TRUE(player_core::ClearUrlHistory(model));
    EXPECT_TRUE(history.empty());
    EXPECT_FALSE(player_core::ClearUrlHistory(model));
}

}  // namespace
