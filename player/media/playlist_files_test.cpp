/*
 * Checks the playlist text and path functions mostly without a real disk: FakeServices answers
 * IsFile from a set and logs each path asked about, while text conversion and path rules go to the
 * Windows services. Tables of inputs pin parsing, URL resolving and name rules, and byte-exact
 * strings pin the written .pls format. Lists reach the code as a name plus bytes, so no list file
 * has to exist. The last test swaps the fake for the Windows services and a temporary folder.
 */
#include "player/media/playlist_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using player_core::PlaylistRow;

// Copies the characters only, with no closing NUL, so parsers must respect the vector's size.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Files from a set, IsFile calls recorded; the rest is the Windows services'.
class FakeServices final : public player_core::PlaylistServices {
public:
    // Full paths compared exactly, case included, so an entry must resolve to this very spelling
    // to count as a file.
    std::set<std::wstring> files;
    // Paths in call order, found or not; empty means the disk was never asked.
    std::vector<std::wstring> probed;

    std::wstring Utf8ToWide(const char* text) override { return real_.Utf8ToWide(text); }
    std::string WideToUtf8(const std::wstring& text) override { return real_.WideToUtf8(text); }
    bool IsUrl(const std::wstring& text) override { return real_.IsUrl(text); }
    bool IsAbsolutePath(const std::wstring& path) override { return real_.IsAbsolutePath(path); }
    bool IsFile(const std::wstring& path) override {
        probed.push_back(path);
        return files.count(path) != 0;
    }
    std::wstring FolderOf(const std::wstring& path) override { return real_.FolderOf(path); }

private:
    // Borrowed, not owned: the instance is shared by the whole process and keeps no state, so
    // fakes in different tests cannot disturb each other.
    player_core::PlaylistServices& real_ = player_windows::PlaylistServicesInstance();
};

// Keeps row order and duplicates, so comparisons with it also pin the order of the list.
std::vector<std::wstring> Paths(const std::vector<PlaylistRow>& rows) {
    std::vector<std::wstring> paths;
    for (const PlaylistRow& row : rows) paths.push_back(row.path);
    return paths;
}

// Indexes decide the order, not the lines: File5 comes before File2 in the text but after it in
// the result. A Title without a File of the same index yields nothing, and a File without a Title
// uses its own text as title. In the strtol case "file 1" reads as 1 and "file3x" as 3, while
// "file-1" gives -1 and "filename" gives 0, both outside 1 to 9999.
TEST(PlaylistFilesTest, ParsePlsText) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::wstring, std::wstring>> entries;  // title, path
    };
    const std::vector<Case> cases = {
        {"entries 2 and 5 only, a title without a file",
         "[playlist]\nFile5=e.mp3\nTitle5=Five\nFile2=b.mp3\nTitle7=none\n",
         {{L"b.mp3", L"b.mp3"}, {L"Five", L"e.mp3"}}},
        {"capitals and blanks", "FILE1 = a.mp3 \r\n", {{L"a.mp3", L"a.mp3"}}},
        {"bounds", "File0=z.mp3\nFile10000=y.mp3\nFile9999=x.mp3\n", {{L"x.mp3", L"x.mp3"}}},
        {"a later line replaces", "File1=a.mp3\nFile1=b.mp3\n", {{L"b.mp3", L"b.mp3"}}},
        {"strtol reading", "file 1=a\nfile-1=b\nfilename=c\nfile3x=d\n", {{L"a", L"a"}, {L"d", L"d"}}},
    };
    FakeServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = player_core::ParsePlsText(services, Bytes(c.text));
        ASSERT_EQ(entries.size(), c.entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].title, c.entries[i].first);
            EXPECT_EQ(entries[i].path, c.entries[i].second);
        }
    }
}

TEST(PlaylistFilesTest, LoadPlaylistFile) {
    FakeServices services;
    services.files = {L"D:\\lists\\sub\\song.mp3", L"D:\\lists\\a.mkv", L"D:\\lists\\notes.txt", L"D:\\b.mp3"};
    std::vector<PlaylistRow> rows;

    // The four entries cover the outcomes: a media file that exists is kept, an existing file that
    // is not media is dropped, so is a missing one, and a URL stays without being in the file set.
    // The byte order mark must not hide the header.
    const std::string pls = "\xEF\xBB\xBF[playlist]\nFile1=sub\\song.mp3\nFile2=notes.txt\nFile3=missing.mp3\n"
                            "File4=http://h/s\nTitle4=Stream\nNumberOfEntries=4\n";
    ASSERT_TRUE(player_core::LoadPlaylistFile(services, L"D:\\lists\\a.pls", Bytes(pls), &rows));
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"D:\\lists\\sub\\song.mp3", L"http://h/s"}));
    EXPECT_EQ(rows[0].title, L"sub\\song.mp3");  // a PLS entry without a title shows its File text
    EXPECT_EQ(rows[1].title, L"Stream");

    const std::string m3u = "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Artist - Song\r\n#EXTVLCOPT:x=y\r\na.mkv\r\nD:\\b.mp3\r\n";
    // The same vector is passed again, and the expected two paths show that a successful load
    // replaces old rows instead of adding to them. The capital extension still selects the M3U
    // reader.
    ASSERT_TRUE(player_core::LoadPlaylistFile(services, L"D:\\lists\\a.M3U", Bytes(m3u), &rows));
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"D:\\lists\\a.mkv", L"D:\\b.mp3"}));
    EXPECT_EQ(rows[0].title, L"Artist - Song");
    // The #EXTINF title belongs to the next entry only; the second one falls back to its file
    // name.
    EXPECT_EQ(rows[1].title, L"b.mp3");

    // One row is put in beforehand to show that a failed load leaves the caller's rows alone.
    rows = {PlaylistRow{}};
    EXPECT_FALSE(player_core::LoadPlaylistFile(services, L"D:\\a.pls", {}, &rows));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_FALSE(player_core::LoadPlaylistFile(services, L"D:\\a.txt", Bytes("File1=D:\\b.mp3\n"), &rows));
    EXPECT_FALSE(player_core::LoadPlaylistFile(services, L"D:\\a.pls", Bytes("File1=D:\\b.mp3\n"), nullptr));

    // The empty list round trip, and what does not count as empty.
    const auto empty = player_core::SerializePls(services, {});
    EXPECT_TRUE(player_core::LoadPlaylistFile(services, L"PlayList.pls", empty, &rows));
    EXPECT_TRUE(rows.empty());
    // An empty list counts as a success only when it says so in full. These three fail in turn for
    // a count of 1 with no entry, a missing [playlist] header, and a File1 key that is present but
    // blank.
    EXPECT_FALSE(player_core::LoadPlaylistFile(services, L"PlayList.pls",
                                               Bytes("[playlist]\r\nNumberOfEntries=1\r\nVersion=2\r\n"), &rows));
    EXPECT_FALSE(player_core::LoadPlaylistFile(services, L"PlayList.pls", Bytes("NumberOfEntries=0\r\n"), &rows));
    EXPECT_FALSE(player_core::LoadPlaylistFile(services, L"PlayList.pls",
                                               Bytes("[playlist]\nNumberOfEntries=0\nFile1=\n"), &rows));
}

TEST(PlaylistFilesTest, NetworkListKeepsOnlyStreamsAndProbesNothing) {
    FakeServices services;
    // The local and UNC paths are made to exist, so their absence from the rows must come from the
    // network rule and not from a failed file check.
    services.files = {L"C:\\x.mp3", L"\\\\host\\share\\x.mp3"};
    const std::string m3u =
        "http://a/1.mp3\nrtsp://cam/s\nC:\\x.mp3\n\\\\host\\share\\x.mp3\nfile:///C:/x.mp3\ndshow://\n";
    std::vector<PlaylistRow> rows;
    ASSERT_TRUE(player_core::LoadPlaylistFile(services, L"https://h/l.m3u?k=1", Bytes(m3u), &rows));
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"http://a/1.mp3", L"rtsp://cam/s"}));
    // The order of checks matters too: the entries have to be turned down before IsFile, since
    // probing a UNC path could contact its host.
    EXPECT_TRUE(services.probed.empty());

    EXPECT_TRUE(player_core::IsAllowedNetworkEntry(L"HTTPS://h/x.pls", true));
    EXPECT_FALSE(player_core::IsAllowedNetworkEntry(L"mms://h/x", true));
    EXPECT_TRUE(player_core::IsAllowedNetworkEntry(L"mms://h/x", false));
    EXPECT_FALSE(player_core::IsAllowedNetworkEntry(L"http://", false));
    EXPECT_FALSE(player_core::IsAllowedNetworkEntry(L"C:\\x.mp3", false));
}

TEST(PlaylistFilesTest, ResolveRelativeUrl) {
    const struct {
        const wchar_t* base;
        const wchar_t* ref;
        const wchar_t* expected;
    } cases[] = {
        {L"http://h/x/y/list.m3u", L"../b/c.mp3", L"http://h/x/b/c.mp3"},
        {L"http://h/x/y/list.m3u", L"/c.mp3", L"http://h/c.mp3"},
        {L"https://h/x/y/list.m3u", L"//cdn/c.mp3", L"https://cdn/c.mp3"},
        {L"http://h/x/list.m3u?k=v", L"sub/", L"http://h/x/sub"},
        {L"http://h/x/list.m3u?k=/v", L"a.mp3?t=1", L"http://h/x/a.mp3?t=1"},
        {L"http://h?q=1", L"a.mp3", L"http://h/a.mp3"},
        {L"http://h/../../a/./b.m3u", L"../../c.mp3", L"http://h/c.mp3"},
        {L"h/list.m3u", L"a.mp3", L""},
        {L"http://h/l.m3u", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(player_core::ResolveRelativeUrl(c.base, c.ref), c.expected) << c.base << L" + " << c.ref;
    }
}

// Only the last dot of the last path segment counts, so a folder called a.mp3 does not make b a
// media file, and the extension must match whole: "mp" is not enough for "mp3".
TEST(PlaylistFilesTest, NamesAndExtensions) {
    const struct {
        const wchar_t* path;
        bool media;
    } cases[] = {
        {L"video.MKV", true},  {L"C:\\a\\x.dvr-ms", true}, {L"archive.tar.gz", false}, {L"C:\\a.mp3\\b", false},
        {L"x.", false},        {L"x.pls", false},          {L"x.m p3", false},         {L"noext", false},
        {L"x.xesc", true},     {L"x.mp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(player_core::IsMediaFileName(c.path), c.media) << c.path;
    EXPECT_TRUE(player_core::HasExtensionNoCase(L"http://h/list.PLS?x=1.m3u", L".pls"));
    EXPECT_FALSE(player_core::HasExtensionNoCase(L"C:\\x.pls\\y", L".pls"));
    EXPECT_EQ(player_core::FileNamePart(L"C:\\a/b\\c.mp3"), L"c.mp3");
    EXPECT_EQ(player_core::FileNamePart(L"c.mp3"), L"c.mp3");
    EXPECT_EQ(player_core::TrimSpaces(" \t\va b\r\n\f"), "a b");
}

TEST(PlaylistFilesTest, SerializePlsGoldenBytes) {
    FakeServices services;
    const auto empty = player_core::SerializePls(services, {});
    EXPECT_EQ(std::string(empty.begin(), empty.end()), "[playlist]\r\nNumberOfEntries=0\r\nVersion=2\r\n");
    // 12 bytes of header, 19 of count and 11 of version, line ends included.
    EXPECT_EQ(empty.size(), 42u);

    PlaylistRow row;
    // A line break in a title would start a new line that reads as a second File entry. CR and LF
    // each become a space, hence the two spaces expected below, and parsing the bytes again finds
    // one entry.
    row.title = L"One\r\nFile2=C:\\evil.mp3";
    row.path = L"C:\\m\\\u00e9.mp3";
    const auto bytes = player_core::SerializePls(services, {row});
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "[playlist]\r\nFile1=C:\\m\\\xC3\xA9.mp3\r\nTitle1=One  File2=C:\\evil.mp3\r\nLength1=-1\r\n"
              "NumberOfEntries=1\r\nVersion=2\r\n");
    EXPECT_EQ(player_core::ParsePlsText(services, bytes).size(), 1u);
}

TEST(PlaylistFilesTest, WindowsServicesOnATemporaryFolder) {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"devurorov_playlist_files_test\\";
    // The result is ignored because the folder may remain from an earlier run.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"a.mp3";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    auto& services = player_windows::PlaylistServicesInstance();
    EXPECT_TRUE(services.IsFile(file));
    EXPECT_FALSE(services.IsFile(folder));
    EXPECT_FALSE(services.IsFile(L""));
    EXPECT_FALSE(services.IsFile(folder + L"missing.mp3"));
    EXPECT_TRUE(services.IsUrl(L"http://h"));
    EXPECT_FALSE(services.IsUrl(L"C:\\x"));
    EXPECT_EQ(services.FolderOf(file), folder);
    std::vector<PlaylistRow> rows;
    // l.m3u is never created; its path only supplies the folder for the relative entries. b.mp3 is
    // dropped because the real IsFile does not find it.
    EXPECT_TRUE(player_core::LoadPlaylistFile(services, folder + L"l.m3u", Bytes("a.mp3\nb.mp3\n"), &rows));
    EXPECT_EQ(Paths(rows), std::vector<std::wstring>{file});
    // The file goes first, as RemoveDirectoryW removes only empty folders.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
