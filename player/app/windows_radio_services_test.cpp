// The radio services: cache names, the cache's age, the folder, the
// crash-safe write and the download from the loopback server.
#include "player/app/windows_radio_services.h"

#include "test_support/http_server.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WindowsRadioServices& Radio() { return WindowsRadioServicesInstance(); }

// An empty joined path means the name was refused. The last three rows guard against refusing too
// much: console and com10 merely begin like device names, and ..a.pls has leading dots but is no
// parent reference.
TEST(RadioServices, JoinPathKeepsEveryCacheFileInsideTheFolder) {
    struct {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    } cases[] = {
        {L"C:\\Radio", L"list.pls", L"C:\\Radio\\list.pls"},
        {L"C:\\Radio\\", L"list.pls", L"C:\\Radio\\list.pls"},
        {L"C:\\Radio", L"..\\x", L""},
        {L"C:\\Radio", L"a/b", L""},
        {L"C:\\Radio", L".", L""},
        {L"C:\\Radio", L"..", L""},
        {L"C:\\Radio", L"CON", L""},
        {L"C:\\Radio", L"nul.pls", L""},
        {L"C:\\Radio", L"com1", L""},
        {L"C:\\Radio", L"LPT9.m3u", L""},
        {L"C:\\Radio", L"x:y", L""},
        {L"C:\\Radio", L"a.", L""},
        {L"C:\\Radio", L"a ", L""},
        {L"C:\\Radio", L"a?b", L""},
        {L"C:\\Radio", L"a\tb", L""},
        {L"C:\\Radio", L"", L""},
        {L"", L"list.pls", L""},
        {L"C:\\Radio", L"console.pls", L"C:\\Radio\\console.pls"},
        {L"C:\\Radio", L"com10.pls", L"C:\\Radio\\com10.pls"},
        {L"C:\\Radio", L"..a.pls", L"C:\\Radio\\..a.pls"},
    };
    for (const auto& c : cases) EXPECT_EQ(Radio().JoinPath(c.folder, c.name), c.joined) << c.name;
    // The limit applies to the name alone, not to the joined path: 255 characters pass, 256 are
    // refused.
    const std::wstring longest(255, L'n');
    EXPECT_EQ(Radio().JoinPath(L"C:\\R", longest), L"C:\\R\\" + longest);
    EXPECT_EQ(Radio().JoinPath(L"C:\\R", longest + L"n"), L"");
}

TEST(RadioServices, TextHelpers) {
    EXPECT_EQ(Radio().FileName(L"http://127.0.0.1/lists/rock.pls"), L"rock.pls");
    EXPECT_EQ(Radio().FileName(L"rock.pls"), L"rock.pls");
    EXPECT_TRUE(Radio().IsUrl(L"http://127.0.0.1/"));
    EXPECT_FALSE(Radio().IsUrl(L"C:\\Radio"));
    // Each accented letter takes two bytes in UTF-8, so the four characters become seven bytes.
    EXPECT_EQ(Radio().WideToUtf8(L"Żółw"), "\xC5\xBB\xC3\xB3\xC5\x82w");
    EXPECT_EQ(Radio().Utf8ToWide("\xC5\xBB\xC3\xB3\xC5\x82w"), L"Żółw");
    EXPECT_EQ(&Radio().PlaylistServices(), &Radio().PlaylistServices());
}

// Sets the last-write time relative to now; a negative offset lies in the past. The other two
// times are passed as null and stay as they are.
void SetWriteTime(const std::wstring& path, int64_t seconds_from_now) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value{};
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    // The sum is done signed so that a negative offset subtracts; one second is 10,000,000 units
    // of 100 ns, so -5 takes off 50,000,000.
    value.QuadPart = static_cast<uint64_t>(static_cast<int64_t>(value.QuadPart) + seconds_from_now * 10'000'000);
    FILETIME time{value.LowPart, value.HighPart};
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

// The first row is 86,340 s old, one minute short of a day. At -24 h the file is at least a day
// old by the time the clock is read again, which is already stale. A file dated an hour ahead is
// stale too.
TEST(RadioServices, CacheIsFreshForLessThanADay) {
    test_support::TempDir temp;
    const std::wstring path = temp.Write(L"RUZRadio.pls", "[playlist]");
    struct {
        int64_t offset;
        bool fresh;
    } cases[] = {{-(23 * 3600 + 59 * 60), true}, {-24 * 3600, false}, {3600, false}, {-5, true}};
    for (const auto& c : cases) {
        SetWriteTime(path, c.offset);
        EXPECT_EQ(Radio().IsCacheFresh(path), c.fresh) << c.offset;
    }
    EXPECT_FALSE(Radio().IsCacheFresh(temp.File(L"missing.pls")));
    EXPECT_FALSE(Radio().IsCacheFresh(L""));
}

// An empty name gives the existing temporary folder itself, which counts as success; a plain file
// in the folder's place does not.
TEST(RadioServices, EnsureFolder) {
    test_support::TempDir temp;
    const std::wstring file = temp.Write(L"file", "x");
    EXPECT_TRUE(Radio().EnsureFolder(temp.File(L"")));
    EXPECT_FALSE(Radio().EnsureFolder(file));
    const std::wstring created = temp.File(L"Radio");
    EXPECT_TRUE(Radio().EnsureFolder(created));
    EXPECT_NE(GetFileAttributesW(created.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(Radio().EnsureFolder(L""));
}

bool HasPartialFile(const test_support::TempDir& temp) {
    for (const std::wstring& name : temp.Entries())
        if (name.find(L".partial-") != std::wstring::npos) return true;
    return false;
}

// Covers what a failed write must leave behind: the previous content and no temporary file.
TEST(RadioServices, WriteFileAtomicReplacesWholeOrNotAtAll) {
    test_support::TempDir temp;
    // Letters outside ASCII in the folder name check that the path stays wide all the way to the
    // file calls.
    const std::wstring folder = temp.File(L"Ustawienia Żółw ĘĄ");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring target = folder + L"\\RUZRadio.pls";
    const std::vector<uint8_t> first{'o', 'l', 'd'};
    ASSERT_TRUE(Radio().WriteFileAtomic(target, first));
    EXPECT_EQ(test_support::ReadAll(target), "old");

    EXPECT_FALSE(Radio().WriteFileAtomic(temp.File(L"empty.pls"), {}));
    EXPECT_EQ(GetFileAttributesW(temp.File(L"empty.pls").c_str()), INVALID_FILE_ATTRIBUTES);
    // One byte above 16 MiB, 16,777,217 in all, is refused and the target keeps its content;
    // further down exactly 16 MiB passes.
    EXPECT_FALSE(Radio().WriteFileAtomic(target, std::vector<uint8_t>(16u * 1024u * 1024u + 1u, 'x')));
    EXPECT_EQ(test_support::ReadAll(target), "old");

    // The target held open without sharing: the old cache stays, nothing
    // partial is left.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Radio().WriteFileAtomic(target, {'n', 'e', 'w'}));
    // Must come before ReadAll, which could not open the file while this handle shares nothing.
    CloseHandle(held);
    EXPECT_EQ(test_support::ReadAll(target), "old");
    for (const std::wstring& name : temp.Entries()) EXPECT_EQ(name.find(L".partial-"), std::wstring::npos) << name;
    WIN32_FIND_DATAW data{};
    // Looks next to the target itself. INVALID_HANDLE_VALUE is the good result here, as it means
    // no match.
    HANDLE find = FindFirstFileW((folder + L"\\*.partial-*").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);

    const std::vector<uint8_t> largest(16u * 1024u * 1024u, 'y');
    EXPECT_TRUE(Radio().WriteFileAtomic(target, largest));
    std::vector<uint8_t> back;
    ASSERT_TRUE(Radio().ReadWholeFile(target, &back));
    EXPECT_EQ(back.size(), largest.size());
    EXPECT_FALSE(HasPartialFile(temp));
}

TEST(RadioServices, DownloadUrlFromTheLoopbackServer) {
    test_support::HttpTestServer server;
    ASSERT_TRUE(server.listening());
    server.RespondAlways(test_support::HttpScriptedResponse::Body(200, "[playlist]\r\n"));
    const std::string url = server.Url("/Radio/rock list.pls");
    std::vector<uint8_t> bytes;
    // The URL is plain ASCII, so widening it character by character is enough; the space in it has
    // to reach the server as %20.
    ASSERT_TRUE(Radio().DownloadUrl(std::wstring(url.begin(), url.end()), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[playlist]\r\n");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/Radio/rock%20list.pls");

    // Other schemes are never asked for.
    EXPECT_FALSE(Radio().DownloadUrl(L"file:///C:/windows/win.ini", &bytes));
    EXPECT_FALSE(Radio().DownloadUrl(L"ftp://127.0.0.1/x", &bytes));
    // Still the one request from above: the refused schemes sent nothing here.
    EXPECT_EQ(server.RequestCount(), 1u);

    // A body above 16 MiB fails and leaves nothing.
    server.RespondAlways(test_support::HttpScriptedResponse::Body(200, std::string(16u * 1024u * 1024u + 1u, 'z')));
    // Three bytes are put in first so that the empty vector below proves the failed download
    // cleared its output.
    bytes.assign(3, 1);
    EXPECT_FALSE(Radio().DownloadUrl(std::wstring(url.begin(), url.end()), &bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
