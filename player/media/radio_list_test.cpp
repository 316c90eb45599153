/*
 * Runs the list loader and its helpers against fake platform services that keep files in a map and
 * answer downloads with a preset body. Each test sets the fake's switches, makes the call, then
 * compares the result with the recorded downloads and stored files. List text is parsed by the
 * real playlist services, so the entry filter is exercised as well. Expected statuses are written
 * as the numbers of RadioStatus.
 */
#include "player/media/radio_list.h"

#include "player/media/radio_endpoints.h"
#include "player/platform/text.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using player_core::PlaylistRow;
using player_core::RadioRequest;
using player_core::RadioResult;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each pair is title first, address second, though the File line is written before the Title line.
// Numbering starts at 1: a single pair gives File1, Title1 and NumberOfEntries=1.
std::string Pls(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "[playlist]\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        text += "File" + std::to_string(i + 1) + "=" + entries[i].second + "\r\n";
        text += "Title" + std::to_string(i + 1) + "=" + entries[i].first + "\r\n";
    }
    return text + "NumberOfEntries=" + std::to_string(entries.size()) + "\r\n";
}

// An in-memory cache folder and a scripted download.
class FakeRadioServices final : public player_core::RadioServices {
public:
    // Keyed by the full path that JoinPath builds; a missing key is a missing file.
    std::map<std::wstring, std::vector<uint8_t>> files;
    // One answer for every path, so a test chooses the age of the cache without a clock.
    bool fresh = true;
    bool download_ok = true;
    std::vector<uint8_t> download_body;
    bool ensure_ok = true;
    bool write_ok = true;
    // Every address asked for, including downloads that then fail.
    std::vector<std::wstring> downloads;
    // Still 0 after a call means that the loader returned before using the disk.
    int touched = 0;  // file and folder operations

    player_core::PlaylistServices& PlaylistServices() override { return player_windows::PlaylistServicesInstance(); }
    std::string WideToUtf8(const std::wstring& text) override { return player::platform::WideToUtf8(text); }
    // Widens byte by byte, which is right for ASCII only. The loader passes just the main list's
    // URL here, and its variable parts are percent-encoded.
    std::wstring Utf8ToWide(const std::string& text) override { return std::wstring(text.begin(), text.end()); }
    bool IsUrl(const std::wstring& text) override { return text.find(L"://") != std::wstring::npos; }
    // Keeps the interface's rule that a name holding a separator or a colon gives an empty path.
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override {
        if (folder.empty() || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos) return {};
        return folder + L"\\" + name;
    }
    std::wstring FileName(const std::wstring& path) override {
        const size_t at = path.find_last_of(L"\\/");
        return at == std::wstring::npos ? path : path.substr(at + 1);
    }
    bool EnsureFolder(const std::wstring&) override {
        ++touched;
        return ensure_ok;
    }
    bool IsCacheFresh(const std::wstring&) override { return fresh; }
    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) override {
        ++touched;
        auto it = files.find(path);
        // An empty file is refused like a missing one, and the caller's buffer is left alone.
        if (it == files.end() || it->second.empty()) return false;
        *bytes = it->second;
        return true;
    }
    bool WriteFileAtomic(const std::wstring& path, const std::vector<uint8_t>& bytes) override {
        ++touched;
        // A failed write leaves the stored bytes unchanged, as a crash-safe replacement would.
        if (!write_ok) return false;
        files[path] = bytes;
        return true;
    }
    bool DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes) override {
        // Recorded before the outcome is known, so the download count covers attempts and not
        // successes.
        downloads.push_back(url);
        if (!download_ok) return false;
        *bytes = download_body;
        // An empty body counts as a failed download, not as an empty list.
        return !bytes->empty();
    }
    // Leaves the input readable, so an expected name shows exactly which text was hashed.
    std::string Md5Hex(const std::string& bytes) override { return "md5(" + bytes + ")"; }
};

const std::wstring kMainCache = L"C:\\S\\Radio\\RUZRadio.pls";

// The default days are equal, so a fresh, filled cache is used without a download. Station 3 and
// serial 9 differ from the struct defaults of 0, which makes a field that was not copied visible.
RadioRequest MainRequest(int32_t last_update_day = 5, int32_t day = 5) {
    RadioRequest request;
    request.settings_folder = L"C:\\S";
    request.system_language = "en";
    request.last_update_day = last_update_day;
    request.day = day;
    request.station = 3;
    request.serial = 9;
    return request;
}

std::vector<std::wstring> Titles(const RadioResult& result) {
    std::vector<std::wstring> titles;
    for (const PlaylistRow& row : result.rows) titles.push_back(row.title);
    return titles;
}

// The cached list has two stations and the fresh one has one. With the navigation row that is 3
// rows against 2, so the row count tells which list was used.
const std::string kCachedMain = Pls({{"One", "http://one.example/a.pls"}, {"Jazz", "https://radio.example/jazz"}});
const std::string kFreshMain = Pls({{"Two", "http://two.example/b.pls"}});

TEST(LoadRadioStations, DayRuleFailuresAndStatuses) {
    // The first fields set up the cache, the days and the download; those from status on are the
    // expected outcome. result_day is today's day only if a download was stored, otherwise the day
    // the request came with.
    struct Case {
        const char* name;
        bool cached;
        bool fresh;
        int32_t last_update_day;
        int32_t day;
        bool download_ok;
        std::string body;
        std::wstring station_list;
        int32_t status;
        size_t downloads;
        bool stale;
        int32_t result_day;
        size_t rows;
    };
    // Its cache name is "rock.pls", not the main list's, so a failed download gives status 4
    // instead of 3.
    const std::wstring sub = L"http://lists.example/rock.pls";
    // Three kinds of cases: a download that is due or not, a failure with a cached list (status 0,
    // stale, old day kept), and a failure without one (an error status and no rows). "refused
    // entries only" has two entries, but both are local files, so nothing is left and the status
    // is 6. "mine.pls" has no URL, so it never downloads and ends as unreadable, 5.
    const Case cases[] = {
        {"first load of the day downloads despite a fresh cache", true, true, 4, 5, true, kFreshMain, L"", 0, 1,
         false, 5, 2},
        {"second load of the day uses the cache", true, true, 5, 5, true, kFreshMain, L"", 0, 0, false, 5, 3},
        {"an old cache downloads", true, false, 5, 5, true, kFreshMain, L"", 0, 1, false, 5, 2},
        {"failed download with a cache", true, true, 4, 5, false, "", L"", 0, 1, true, 4, 3},
        {"failed main download without a cache", false, true, 5, 5, false, "", L"", 3, 1, false, 5, 0},
        {"failed sub-list download without a cache", false, true, 5, 5, false, "", sub, 4, 1, false, 5, 0},
        {"empty download keeps the cache", true, true, 4, 5, true, "[playlist]\r\nNumberOfEntries=0\r\n", L"", 0, 1,
         true, 4, 3},
        {"empty download without a cache", false, true, 4, 5, true, "[playlist]\r\nNumberOfEntries=0\r\n", L"", 6, 1,
         false, 4, 0},
        {"refused entries only", false, true, 4, 5, true, Pls({{"x", "C:\\a.mp3"}, {"y", "file:///c:/a.pls"}}), L"",
         6, 1, false, 4, 0},
        {"a local list name without cache", false, true, 5, 5, true, kFreshMain, L"mine.pls", 5, 0, false, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so stored files and the download count do not carry over.
        FakeRadioServices services;
        if (c.cached) {
            services.files[kMainCache] = Bytes(kCachedMain);
            services.files[L"C:\\S\\Radio\\rock.pls"] = Bytes(kCachedMain);
        }
        services.fresh = c.fresh;
        services.download_ok = c.download_ok;
        services.download_body = Bytes(c.body);
        RadioRequest request = MainRequest(c.last_update_day, c.day);
        request.station_list = c.station_list;
        std::atomic<bool> cancel{false};
        const RadioResult result = player_core::LoadRadioStations(services, request, cancel);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(services.downloads.size(), c.downloads);
        EXPECT_EQ(result.used_stale_cache, c.stale);
        EXPECT_EQ(result.last_update_day, c.result_day);
        EXPECT_EQ(result.rows.size(), c.rows);
        // Checked for the failing cases too, because the loader copies these fields before it can
        // return.
        EXPECT_EQ(result.station, 3);
        EXPECT_EQ(result.serial, 9);
        EXPECT_EQ(result.list_name, c.station_list.empty() ? L"RUZRadio.pls" : c.station_list);
        // After a successful download the cache must hold the received bytes exactly, not a
        // rewritten list.
        if (c.status == 0 && !c.stale && c.downloads == 1) {
            EXPECT_EQ(services.files[kMainCache], Bytes(kFreshMain));
        }
        if (c.stale && c.cached) {
            // A failed or empty download must leave the old cache file untouched.
            EXPECT_EQ(services.files[kMainCache], Bytes(kCachedMain));
        }
    }
}

TEST(LoadRadioStations, InvalidCancelledAndFolderFailures) {
    std::atomic<bool> cancel{false};
    FakeRadioServices services;
    // Days 0 and 32 lie just outside the accepted range of 1 to 31.
    EXPECT_EQ(player_core::LoadRadioStations(services, MainRequest(5, 0), cancel).status, 1);
    EXPECT_EQ(player_core::LoadRadioStations(services, MainRequest(5, 32), cancel).status, 1);
    RadioRequest no_folder = MainRequest();
    no_folder.settings_folder.clear();
    EXPECT_EQ(player_core::LoadRadioStations(services, no_folder, cancel).status, 1);
    // Covers all three calls above: none of them may reach the folder, the cache or the network.
    EXPECT_EQ(services.touched, 0);
    EXPECT_TRUE(services.downloads.empty());

    services.ensure_ok = false;
    EXPECT_EQ(player_core::LoadRadioStations(services, MainRequest(), cancel).status, 2);
    services.ensure_ok = true;
    // Now the folder works and the download parses, but the list cannot be saved. With no cached
    // copy to fall back on, the status is again 2.
    services.download_body = Bytes(kFreshMain);
    services.write_ok = false;
    EXPECT_EQ(player_core::LoadRadioStations(services, MainRequest(), cancel).status, 2);

    // Set before the call, so the first check answers 7 ahead of any folder work.
    cancel = true;
    EXPECT_EQ(player_core::LoadRadioStations(services, MainRequest(), cancel).status, 7);
}

TEST(LoadRadioStations, RowsOfTheMainListAndOfASubList) {
    FakeRadioServices services;
    // Only the first two of the six entries pass the filter. The share, the drive path, the
    // capture address and the list on ftp are dropped, while rtsp is accepted for a station.
    services.files[kMainCache] = Bytes(Pls({{"Sub", "http://l.example/dir/Rock.PLS?x=1"},
                                            {"Jazz FM", "rtsp://radio.example/jazz"},
                                            {"Share", "\\\\server\\share\\a.mp3"},
                                            {"Drive", "D:\\music\\a.mp3"},
                                            {"Camera", "dshow://"},
                                            {"Ftp list", "ftp://l.example/a.pls"}}));
    std::atomic<bool> cancel{false};
    RadioResult main = player_core::LoadRadioStations(services, MainRequest(), cancel);
    ASSERT_EQ(main.status, 0);
    // Main list titles come from the addresses: "Jazz FM" shows as "jazz", and "Rock.PLS" keeps
    // its case but loses its query.
    EXPECT_EQ(Titles(main), (std::vector<std::wstring>{L".", L"Rock.PLS", L"jazz"}));
    EXPECT_TRUE(main.rows[0].path.empty());
    EXPECT_EQ(main.rows[0].opens_root_list, 0);
    EXPECT_EQ(main.rows[1].is_list, 1);
    EXPECT_EQ(main.rows[2].is_list, 0);
    for (const PlaylistRow& row : main.rows) EXPECT_EQ(row.radio_entry, 1);

    RadioRequest sub = MainRequest();
    sub.station_list = L"http://l.example/dir/Rock.PLS?x=1";
    // The key has no query because the cache name is cut at '?'. The cache is fresh and the days
    // match, so this text is read without a download.
    services.files[L"C:\\S\\Radio\\Rock.PLS"] =
        Bytes(Pls({{"Rock One", "http://rock.example/one"}, {"Deeper", "https://l.example/deep.pls#frag"}}));
    const RadioResult rows = player_core::LoadRadioStations(services, sub, cancel);
    ASSERT_EQ(rows.status, 0);
    // In a sub-list the station keeps its title "Rock One", but the nested list still shows its
    // file name, "deep.pls", with the fragment cut.
    EXPECT_EQ(Titles(rows), (std::vector<std::wstring>{L"..", L"Rock One", L"deep.pls"}));
    EXPECT_EQ(rows.rows[0].path, L"RUZRadio.pls");
    EXPECT_EQ(rows.rows[0].opens_root_list, 1);
    EXPECT_EQ(rows.rows[2].is_list, 1);
}

TEST(RadioListFileName, KeepsPlainNamesAndHashesTheRest) {
    FakeRadioServices services;
    // Covers each reason for a digest name: a device name with an extension, a colon, a final dot,
    // a space, and 101 characters, one over the limit. An address without a file part gives the
    // main list's name.
    const struct {
        std::wstring url;
        std::wstring name;
    } cases[] = {
        {L"http://h/list.pls", L"list.pls"},
        {L"http://h/a/list.pls?x=1#y", L"list.pls"},
        {L"http://h/COM1.pls", L"md5(http://h/COM1.pls).pls"},
        {L"http://h/nul.txt", L"md5(http://h/nul.txt).pls"},
        {L"http://h/a:b.pls", L"md5(http://h/a:b.pls).pls"},
        {L"http://h/x.pls.", L"md5(http://h/x.pls.).pls"},
        {L"http://h/a b.pls", L"md5(http://h/a b.pls).pls"},
        {L"http://h/" + std::wstring(101, L'a'), L"md5(http://h/" + std::wstring(101, 'a') + L").pls"},
        {L"http://h/", L"RUZRadio.pls"},
        {L"", L"RUZRadio.pls"},
    };
    for (const auto& c : cases) EXPECT_EQ(player_core::RadioListFileName(services, c.url), c.name);
}

TEST(BuildRadioListUrl, EncodesTheLanguageAndSendsTheVersion) {
    // The address object is a function static shared by the whole process, so the base set here
    // must be undone before the test ends.
    ASSERT_TRUE(player_core::RadioServiceAddress().SetBaseUrlForTesting("http://127.0.0.1:4567"));
    RadioRequest request = MainRequest();
    // The literal is split because the 'a' after \xA7 would otherwise be read as another hex
    // digit.
    request.ui_language = "Fran\xC3\xA7" "ais x";
    EXPECT_EQ(player_core::BuildRadioListUrl(request),
              "http://127.0.0.1:4567/RUZForm/Radio/radio.php?lang=Fran%C3%A7ais%20x&syslang=en&ver=V10.0");
    // An empty interface language is sent as "Polski", whatever the system language is.
    request.ui_language.clear();
    request.system_language = "pl";
    EXPECT_EQ(player_core::BuildRadioListUrl(request),
              "http://127.0.0.1:4567/RUZForm/Radio/radio.php?lang=Polski&syslang=pl&ver=V10.0");
    ASSERT_TRUE(player_core::RadioServiceAddress().SetBaseUrlForTesting(""));
    // Searching with rfind from position 0 can match only at the start, so this checks the prefix:
    // the https base is back in use.
    EXPECT_EQ(player_core::BuildRadioListUrl(request).rfind("https://", 0), 0u);
}

TEST(ParseRadioSelection, ListAndStation) {
    const struct {
        std::wstring text;
        std::wstring list;
        int32_t station;
    } cases[] = {
        {L"list.pls|3", L"list.pls", 3}, {L"7", L"old.pls", 7}, {L"", L"old.pls", 5}, {L"x|abc", L"x", 0}};
    for (const auto& c : cases) {
        RadioRequest request;
        // Preset values show what the parser leaves alone: "7" keeps "old.pls", and an empty text
        // keeps both. "x|abc" sets station 0, because no digits are found.
        request.station_list = L"old.pls";
        request.station = 5;
        player_core::ParseRadioSelection(c.text, request);
        EXPECT_EQ(request.station_list, c.list);
        EXPECT_EQ(request.station, c.station);
    }
}

TEST(RadioOpenRequest, FromRowsAndApplied) {
    // Row 2 keeps its defaults; without a path or a flag it must open nothing.
    std::vector<PlaylistRow> rows(5);
    rows[0].opens_root_list = 1;
    rows[1].is_list = 1;
    rows[1].path = L"http://h/x.pls";
    rows[3].path = L"http://h/stream";
    rows[3].title = L"Station";
    rows[4].path = L"http://h/other";
    const auto root = player_core::RadioOpenRequestFromRow(rows, 0);
    EXPECT_EQ(root.kind, 1);
    EXPECT_EQ(root.url, L"RUZRadio.pls");
    const auto list = player_core::RadioOpenRequestFromRow(rows, 1);
    EXPECT_EQ(list.kind, 1);
    EXPECT_EQ(list.url, L"http://h/x.pls");
    EXPECT_EQ(player_core::RadioOpenRequestFromRow(rows, 2).kind, 0);
    const auto station = player_core::RadioOpenRequestFromRow(rows, 3);
    EXPECT_EQ(station.kind, 2);
    // The index counts from row 0, the navigation row included.
    EXPECT_EQ(station.index, 3);
    EXPECT_EQ(station.url, L"http://h/stream");
    EXPECT_EQ(station.name, L"Station");
    // With five rows, -1 and 5 are the nearest positions outside on either side.
    for (int32_t outside : {-1, 5}) {
        const auto none = player_core::RadioOpenRequestFromRow(rows, outside);
        EXPECT_EQ(none.kind, 0);
        EXPECT_EQ(none.index, -1);
    }

    RadioRequest request;
    request.station = 1;
    // A request that opens a list (kind 1) must change neither the station nor the list.
    list.ApplyTo(request);
    EXPECT_EQ(request.station, 1);
    EXPECT_TRUE(request.station_list.empty());
    // A station request sets the index and, as no list was chosen, names the main one.
    station.ApplyTo(request);
    EXPECT_EQ(request.station, 3);
    EXPECT_EQ(request.station_list, L"RUZRadio.pls");
    request.station_list = L"http://h/x.pls";
    // A list that is already set stays, so playing a station does not leave its sub-list.
    station.ApplyTo(request);
    EXPECT_EQ(request.station_list, L"http://h/x.pls");
}

}  // namespace
