/*
 * Runs the loader for real: files in a temporary tree, a local HTTP server, and a message window
 * that receives the posted result. Load drives the whole path from StartPlaylistLoader through the
 * thread to the window message, while the save, restore and download tests call their functions
 * directly. TempTree creates the files and deletes them at the end of each test, so links made by
 * a test and handles it holds must be gone by then.
 */
#include "player/media/playlist_loader.h"

#include "player/app/window_messages.h"
#include "player/media/media_sources.h"
#include "player/media/playlist_files.h"
#include "player/state/render_context.h"
#include "test_support/http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The process id in the folder name keeps test runs at the same time apart. root ends with a
// backslash, so names are simply appended.
class TempTree {
public:
    TempTree() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"devurorov_playlist_loader_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(root.c_str(), nullptr);
    }
    ~TempTree() { Remove(root); }
    // Returns the path without a closing backslash, which also exercises the separator that
    // AppendFolderRows adds.
    std::wstring Folder(const std::wstring& name) {
        CreateDirectoryW((root + name).c_str(), nullptr);
        return root + name;
    }
    // Parent folders must have been made with Folder first. Empty content leaves a file of zero
    // bytes, which ReadWholeFile refuses.
    std::wstring File(const std::wstring& name, const std::string& content = "x") {
        HANDLE handle = CreateFileW((root + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (!content.empty()) WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(handle);
        return root + name;
    }
    // Gives "" for a missing file as well as for an empty one.
    std::string Read(const std::wstring& path) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, &bytes)) return std::string();
        return std::string(bytes.begin(), bytes.end());
    }
    std::wstring root;

private:
    // dir must end with a backslash. Contents go before the folder itself, because
    // RemoveDirectoryW fails on one that is not empty.
    static void Remove(const std::wstring& dir) {
        WIN32_FIND_DATAW data{};
        HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..") continue;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(dir + name + L"\\");
                } else {
                    DeleteFileW((dir + name).c_str());
                }
            } while (FindNextFileW(find, &data));
            // Closed before the folder is removed, since an open search handle can keep the
            // directory in use.
            FindClose(find);
        }
        RemoveDirectoryW(dir.c_str());
    }
};

// Folder listings come in the order of the file system, so titles are sorted before they are
// compared.
std::vector<std::wstring> SortedTitles(const PlaylistLoadResult& result) {
    std::vector<std::wstring> titles;
    for (const auto& row : result.rows) titles.push_back(row.title);
    std::sort(titles.begin(), titles.end());
    return titles;
}

// Starts a loader on a hidden window and pumps until its result arrives.
std::unique_ptr<PlaylistLoadResult> Load(std::vector<std::wstring> paths, bool recursive, int mode) {
    // A message-only window of the system's STATIC class needs no class registration and never
    // appears on screen, yet has a queue for PostMessageW.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    render_context context;
    context.main_hwnd = window;
    std::unique_ptr<PlaylistLoadResult> result;
    if (!StartPlaylistLoader(&context, paths, recursive, mode)) return result;
    // The loader takes the paths over, so the local copy must end empty.
    EXPECT_TRUE(paths.empty());
    // A lost message ends the wait after 20 seconds with a null result, which the callers assert
    // on, instead of hanging the run.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    MSG message;
    while (!result && GetTickCount64() < deadline) {
        // The filter takes out the loader's message alone. Its lParam carries the only pointer to
        // the result, so the unique_ptr takes it over here.
        if (PeekMessageW(&message, window, WM_PLAYER_PLAYLIST_LOADED, WM_PLAYER_PLAYLIST_LOADED, PM_REMOVE)) {
            result.reset(reinterpret_cast<PlaylistLoadResult*>(message.lParam));
        } else {
            Sleep(5);
        }
    }
    context.main_hwnd = nullptr;
    DestroyWindow(window);
    return result;
}

TEST(PlaylistLoaderTest, FolderUnreadableListAndMovie) {
    TempTree tree;
    const std::wstring folder = tree.Folder(L"music");
    tree.File(L"music\\a.MP3");
    tree.File(L"music\\notes.txt");
    tree.Folder(L"music\\sub");
    tree.File(L"music\\sub\\b.flac");
    const std::wstring bad_list = tree.File(L"empty.pls", "");
    const std::wstring movie = tree.File(L"movie.mkv");

    // One call mixes a folder, an empty list, a movie and a stream URL. The list sets failed
    // without costing the other rows, notes.txt is not media, b.flac sits in a subfolder that is
    // not entered, and the URL, being neither a list nor an existing file, adds no row.
    auto result = Load({folder, bad_list, movie, L"http://127.0.0.1:1/stream"}, false, 0);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failed);
    EXPECT_EQ(SortedTitles(*result), (std::vector<std::wstring>{L"a.MP3", L"movie.mkv"}));
    // Paths are handled in the order given, so the movie follows every row of the folder.
    EXPECT_EQ(result->rows.back().path, movie);
    // Mode 0 appends, and appending reports no single path.
    EXPECT_TRUE(result->single_path.empty());

    // The same folder with recursion finds b.flac too, and mode 2 with one path fills single_path.
    result = Load({folder}, true, 2);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->failed);
    EXPECT_EQ(SortedTitles(*result), (std::vector<std::wstring>{L"a.MP3", L"b.flac"}));
    EXPECT_EQ(result->single_path, folder);
}

TEST(PlaylistLoaderTest, FolderLinksAreNotEntered) {
    TempTree tree;
    const std::wstring folder = tree.Folder(L"music");
    tree.File(L"music\\a.mp3");
    const std::wstring elsewhere = tree.Folder(L"elsewhere");
    tree.File(L"elsewhere\\b.mp3");
    const std::wstring link = folder + L"\\link";
    // Creating links can need a privilege or a system setting, so a refusal skips the test instead
    // of failing it.
    if (!CreateSymbolicLinkW(link.c_str(), elsewhere.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
        GTEST_SKIP() << "no directory symbolic links here (error " << GetLastError() << ")";
    }
    // The loader reads the attributes from the folder listing.
    WIN32_FIND_DATAW data{};
    // Without a wildcard the search returns the link's own entry, with the attributes a listing of
    // its parent would show.
    HANDLE find = FindFirstFileW(link.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    if (find == INVALID_HANDLE_VALUE || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        RemoveDirectoryW(link.c_str());
        GTEST_SKIP() << "a directory symbolic link is not reported as a reparse point here";
    }
    auto result = Load({folder}, true, 0);
    // Removed before the assertion, which may leave the test early, and before TempTree cleans up,
    // because Remove enters every directory entry, links included.
    RemoveDirectoryW(link.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(SortedTitles(*result), (std::vector<std::wstring>{L"a.mp3"}));
}

// A list named by a URL: its query is kept for the request, relative
// entries resolve against it, and only network entries are kept.
TEST(PlaylistLoaderTest, UrlListFromTheServer) {
    test_support::HttpTestServer server([](const test_support::HttpRecordedRequest& request) {
        // Anything but the exact target with its query gets a 404, so a loader that lost "?user=1"
        // would report a failed list.
        if (request.target != "/lists/mix.pls?user=1") return test_support::HttpScriptedResponse::Body(404, "");
        return test_support::HttpScriptedResponse::Body(200,
                                                        "[playlist]\r\n"
                                                        "File1=http://127.0.0.1:1/a.mp3\r\nTitle1=A\r\n"
                                                        "File2=rel.mp3\r\n"
                                                        "File3=C:\\x.mp3\r\n"
                                                        "File4=\\\\host\\share\\x.mp3\r\n"
                                                        "File5=rtsp://h/s\r\n"
                                                        "File6=file:///C:/x.mp3\r\n"
                                                        "NumberOfEntries=6\r\n");
    });
    ASSERT_TRUE(server.listening());
    const std::string base = server.Url("/lists/");
    // Widening byte by byte is enough for a URL of plain ASCII.
    const std::wstring base_wide(base.begin(), base.end());
    auto result = Load({base_wide + L"mix.pls?user=1"}, false, 2);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->failed);
    std::vector<std::wstring> paths;
    for (const auto& row : result->rows) paths.push_back(row.path);
    // Of six entries three stay: the http and rtsp URLs, and rel.mp3 put in place of
    // "mix.pls?user=1". The drive path, the UNC path and the file URL are dropped.
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"http://127.0.0.1:1/a.mp3", base_wide + L"rel.mp3", L"rtsp://h/s"}));
    EXPECT_EQ(result->rows[0].title, L"A");

    // The handler answers this name with 404, which must end as a failed list without rows.
    result = Load({base_wide + L"missing.m3u"}, false, 0);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failed);
    EXPECT_TRUE(result->rows.empty());
}

TEST(PlaylistLoaderTest, DownloadStopsAt16MiB) {
    const std::string list = "[playlist]\r\nFile1=http://h/a.mp3\r\nNumberOfEntries=1\r\n";
    // The list takes 53 bytes and newlines fill the rest up to 16,777,216. Both bodies are
    // therefore valid lists, and only the size can make the larger one fail.
    std::string exact = list + std::string(kPlaylistFileMaxBytes - list.size(), '\n');
    test_support::HttpTestServer server([&](const test_support::HttpRecordedRequest& request) {
        // Every target other than /exact.pls gets one byte more than the limit.
        return test_support::HttpScriptedResponse::Body(200, request.target == "/exact.pls" ? exact : exact + "\n");
    });
    ASSERT_TRUE(server.listening());
    const std::string url = server.Url("/exact.pls");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(DownloadUrl(std::wstring(url.begin(), url.end()), &bytes));
    EXPECT_EQ(bytes.size(), kPlaylistFileMaxBytes);

    const std::string over = server.Url("/over.pls");
    auto result = Load({std::wstring(over.begin(), over.end())}, false, 0);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failed);
    EXPECT_TRUE(result->rows.empty());

    // bytes still holds the 16 MiB from above, so the check after this shows that a refused scheme
    // empties the output too.
    EXPECT_FALSE(DownloadUrl(L"ftp://127.0.0.1/x.pls", &bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(PlaylistLoaderTest, NothingStartsWithoutWindowOrPaths) {
    render_context context;
    std::vector<std::wstring> paths = {L"C:\\x.mp3"};
    // Refused for lack of a window before the paths are moved, so the next call still has one and
    // fails because of the null context alone.
    EXPECT_FALSE(StartPlaylistLoader(&context, paths, false, 0));
    EXPECT_FALSE(StartPlaylistLoader(nullptr, paths, false, 0));
}

TEST(PlaylistLoaderTest, UrlPathHasExtension) {
    EXPECT_TRUE(UrlPathHasExtension(L"http://h/list.PLS?x=1.mp3", L".pls"));
    EXPECT_TRUE(UrlPathHasExtension(L"http://h/a.m3u#x.mp3", L".m3u"));
    // The extension must match to its end; ".m3u8" is not taken for ".m3u".
    EXPECT_FALSE(UrlPathHasExtension(L"http://h/a.m3u8", L".m3u"));
    EXPECT_FALSE(UrlPathHasExtension(L"http://h/a.pls", nullptr));
    EXPECT_FALSE(UrlPathHasExtension(L"http://h/stream", L".pls"));
}

TEST(PlaylistLoaderTest, ReadWholeFileBounds) {
    TempTree tree;
    // The limit itself is allowed and one byte more is not.
    const std::wstring exact = tree.File(L"exact.pls", std::string(kPlaylistFileMaxBytes, 'a'));
    const std::wstring over = tree.File(L"over.pls", std::string(kPlaylistFileMaxBytes + 1, 'a'));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(exact, &bytes));
    EXPECT_EQ(bytes.size(), kPlaylistFileMaxBytes);
    EXPECT_FALSE(ReadWholeFile(over, &bytes));
}

TEST(PlaylistLoaderTest, SaveRestoreAndFailedReplace) {
    TempTree tree;
    // The song has to exist, because restoring keeps a local entry only if IsFile finds it.
    const std::wstring song = tree.File(L"song.mp3");
    render_context context;
    context.settings.playlist_file = tree.root + L"PlayList.pls";
    player_core::PlaylistRow row;
    row.title = L"Song";
    row.path = song;
    context.playlist = {row};
    context.settings.SourceLocation = L"C:\\l.pls";
    ASSERT_TRUE(SavePlaylist(&context));
    const std::string saved = tree.Read(context.settings.playlist_file);
    const auto expected = player_core::SerializePls(player_windows::PlaylistServicesInstance(), {row});
    EXPECT_EQ(saved, std::string(expected.begin(), expected.end()));

    render_context restored;
    restored.settings.playlist_file = context.settings.playlist_file;
    // The source location is not part of the .pls, so it is given to the second context by hand;
    // being non-empty, it makes playlist_collapsed 1 after the restore.
    restored.settings.SourceLocation = L"C:\\l.pls";
    RestorePlaylist(&restored);
    ASSERT_EQ(restored.playlist.size(), 1u);
    EXPECT_EQ(restored.playlist[0].path, song);
    EXPECT_EQ(restored.playlist_collapsed, 1);

    // The target held open without delete sharing: the replace fails and
    // the old file stays whole, with no temporary file left.
    HANDLE lock = CreateFileW(context.settings.playlist_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // An empty playlist would write different bytes, so finding the old content afterwards proves
    // that the failed save changed nothing.
    context.playlist.clear();
    EXPECT_FALSE(SavePlaylist(&context));
    CloseHandle(lock);
    EXPECT_EQ(tree.Read(context.settings.playlist_file), saved);
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((tree.root + L"*").c_str(), &data);
    int entries = 0;
    do {
        ++entries;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_EQ(entries, 4);  // ".", "..", song.mp3, PlayList.pls
}

TEST(PlaylistLoaderTest, CdPlaylistWithoutItsDiscIsEmptied) {
    TempTree tree;
    render_context context;
    context.settings.playlist_file =
        tree.File(L"PlayList.pls", "[playlist]\r\nFile1=cdda:///D:@1\r\nNumberOfEntries=1\r\n");
    context.settings.SourceLocation = L"Audio CD";
    RestorePlaylist(&context);
    EXPECT_TRUE(context.playlist.empty());
    EXPECT_TRUE(context.settings.SourceLocation.empty());
    // A list that fails to load also clears SourceLocation but leaves the file alone. The
    // rewritten bytes show that the track was loaded and then given up for want of its disc.
    EXPECT_EQ(tree.Read(context.settings.playlist_file), "[playlist]\r\nNumberOfEntries=0\r\nVersion=2\r\n");

    // An unreadable file clears the header.
    context.settings.playlist_file = tree.root + L"missing.pls";
    context.settings.SourceLocation = L"x";
    // Set to 1 first so that the 0 below must come from the restore.
    context.playlist_collapsed = 1;
    RestorePlaylist(&context);
    EXPECT_TRUE(context.settings.SourceLocation.empty());
    EXPECT_EQ(context.playlist_collapsed, 0);
}

}  // namespace
