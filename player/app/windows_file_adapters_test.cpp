// The file, playlist and overlay-action services on a real temporary
// folder under Wine.
#include "player/app/windows_file_adapters.h"

#include "player/media/next_file_search.h"

#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;

// The rows mix both separators because FolderOf must cut after the last one of either kind:
// "C:\x/y\a" gives "C:\x/y\". A path that already ends in a separator comes back whole.
TEST(NextFileServices, PathTables) {
    WindowsNextFileServices& s = WindowsNextFileServicesInstance();
    EXPECT_EQ(&s, &WindowsNextFileServicesInstance());
    struct {
        const wchar_t* path;
        const wchar_t* folder;
    } folders[] = {
        {L"C:\\films\\a.mkv", L"C:\\films\\"}, {L"C:/films/a.mkv", L"C:/films/"}, {L"a.mkv", L""},
        {L"", L""},                             {L"C:\\films\\", L"C:\\films\\"}, {L"C:\\x/y\\a", L"C:\\x/y\\"},
    };
    for (const auto& c : folders) EXPECT_EQ(s.FolderOf(c.path), c.folder) << c.path;
    struct {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    } joins[] = {
        {L"C:\\films", L"b.mkv", L"C:\\films\\b.mkv"}, {L"C:\\films\\", L"b.mkv", L"C:\\films\\b.mkv"},
        {L"C:/films/", L"b.mkv", L"C:/films/b.mkv"},   {L"", L"b.mkv", L"b.mkv"},
    };
    // An empty folder must give the bare name, since a leading backslash would point it at the
    // drive's root.
    for (const auto& c : joins) EXPECT_EQ(s.JoinPath(c.folder, c.name), c.joined) << c.folder;
    struct {
        const wchar_t* path;
        const wchar_t* result;
    } trailing[] = {{L"", L""}, {L"C:/x/", L"C:/x/"}, {L"C:\\x\\", L"C:\\x\\"}, {L"C:\\x", L"C:\\x\\"}, {L"x", L"x\\"}};
    for (const auto& c : trailing) EXPECT_EQ(s.WithTrailingSeparator(c.path), c.result) << c.path;
    EXPECT_TRUE(s.SameName(L"Film.MKV", L"film.mkv"));
    // A name that is one letter shorter must differ, which rules out a prefix comparison.
    EXPECT_FALSE(s.SameName(L"film.mkv", L"film.mk"));
}

// Builds a folder with a plain file, a hidden file and a subfolder: enough to show where the
// subtitle listing and the next-file listing differ.
class FolderFixture : public testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.File(L"");
        // The tests append names straight to folder_, so it must end in a backslash whichever form
        // the helper returns.
        if (!folder_.empty() && folder_.back() != L'\\') folder_ += L'\\';
        temp_.Write(L"b.srt", "1");
        hidden_ = temp_.Write(L"hidden.txt", "2");
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-built folder.
        ASSERT_TRUE(SetFileAttributesW(hidden_.c_str(), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(CreateDirectoryW((folder_ + L"sub").c_str(), nullptr));
    }

    test_support::TempDir temp_;
    std::wstring folder_;
    std::wstring hidden_;
};

TEST_F(FolderFixture, SubtitleListingSkipsFoldersAndListsHiddenFiles) {
    WindowsLocalSubtitleServices& s = WindowsLocalSubtitleServicesInstance();
    // Wine keeps DOS attributes aside; the case needs it to have kept this one.
    ASSERT_NE(GetFileAttributesW(hidden_.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // The stale name must vanish on the first pass, and the second pass must not double the names:
    // both show that the listing clears its output.
    std::vector<std::wstring> names{L"stale"};
    // With and without the final separator, the folder takes both branches of the pattern
    // building.
    std::wstring without_separator = folder_.substr(0, folder_.size() - 1);
    for (const std::wstring& folder : {folder_, without_separator}) {
        ASSERT_TRUE(s.ListFolderFiles(folder, &names));
        // The file system decides the listing order, so the names are sorted before the
        // comparison.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"b.srt", L"hidden.txt"}));
    }
    EXPECT_FALSE(s.ListFolderFiles(folder_ + L"missing", &names));
    // The loop left two names in the vector; a failed listing must still empty it.
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(s.IsFile(folder_ + L"b.srt"));
    EXPECT_FALSE(s.IsFile(folder_ + L"sub"));
    EXPECT_FALSE(s.IsFile(folder_ + L"missing.srt"));
    EXPECT_TRUE(s.SameName(L"B.SRT", L"b.srt"));
}

TEST_F(FolderFixture, NextFileListingKeepsDotEntriesAndMarksFolders) {
    WindowsNextFileServices& s = WindowsNextFileServicesInstance();
    const std::vector<player_core::NextFileEntry> entries = s.ListFolder(folder_ + L"*");
    auto find = [&](const wchar_t* name) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    };
    // The dot entries must be present here, while the subtitle listing drops them as directories.
    ASSERT_NE(find(L"."), entries.end());
    ASSERT_NE(find(L".."), entries.end());
    ASSERT_NE(find(L"sub"), entries.end());
    EXPECT_TRUE(find(L"sub")->is_directory);
    ASSERT_NE(find(L"b.srt"), entries.end());
    EXPECT_FALSE(find(L"b.srt")->is_directory);
    EXPECT_TRUE(s.ListFolder(L"").empty());
    // A folder that cannot be listed gives the same empty result as an empty pattern.
    EXPECT_TRUE(s.ListFolder(folder_ + L"missing\\*").empty());
    EXPECT_TRUE(s.IsDirectory(folder_ + L"sub"));
    EXPECT_FALSE(s.IsDirectory(folder_ + L"b.srt"));
    EXPECT_TRUE(s.IsFile(folder_ + L"b.srt"));
    EXPECT_FALSE(s.IsFile(L""));
    WindowsPlaylistPathServices paths;
    EXPECT_TRUE(paths.IsFile(folder_ + L"b.srt"));
    EXPECT_FALSE(paths.IsFile(folder_ + L"sub"));
    EXPECT_TRUE(paths.IsUrl(L"http://127.0.0.1/a"));
    // A drive letter with its colon has the shape of a one-letter URI scheme, and must still count
    // as a plain path.
    EXPECT_FALSE(paths.IsUrl(L"C:\\a.mkv"));
    EXPECT_TRUE(paths.SamePath(L"C:\\A.mkv", L"c:\\a.MKV"));
}

TEST(NextFileSearchOnDisk, TheThreeSearchesFindTheirFiles) {
    test_support::TempDir temp;
    std::wstring folder = temp.File(L"");
    if (folder.back() != L'\\') folder += L'\\';
    const std::wstring current = temp.Write(L"Show.S01E01.mkv", "1");
    // This folder carries the name of the next episode, so a search that ignored is_directory
    // could pick it instead of the file.
    ASSERT_TRUE(CreateDirectoryW((folder + L"Show.S01E02.dir").c_str(), nullptr));
    // The lower-case name differs from "Show.S01E01.mkv" in case and has an extra part after the
    // episode, so the match cannot depend on either.
    const std::wstring episode = temp.Write(L"show.s01e02.720p.mkv", "2");
    temp.Write(L"notes.txt", "3");
    WindowsNextFileServices& s = WindowsNextFileServicesInstance();
    EXPECT_EQ(player_core::FindNextEpisode(s, current).path, episode);
    const player_core::NextFileCandidate numbered = player_core::FindNextNumberedFile(s, current);
    EXPECT_EQ(numbered.path, episode);
    // Kind 2 is the one for which NextFileNoticeText prints season_char.
    EXPECT_EQ(numbered.kind, 2);
    // Wine lists in the host's order: the expected successor follows the listing.
    std::vector<std::wstring> media;
    bool after_current = false;
    for (const auto& entry : s.ListFolder(folder + L"*.*")) {
        if (entry.is_directory) continue;
        // Only files listed after the current one qualify, and notes.txt is left out because the
        // search must skip files that are not media.
        if (after_current && entry.name != L"notes.txt") media.push_back(folder + entry.name);
        // The flag is raised after the check above, so the current file itself never enters the
        // list.
        after_current = after_current || entry.name == L"Show.S01E01.mkv";
    }
    // When no media file follows the current one in the listing, the expected path is empty: the
    // search must not wrap round to the start.
    EXPECT_EQ(player_core::FindNextFileInFolder(s, current).path, media.empty() ? L"" : media.front());
}

TEST_F(FolderFixture, FilePrefixIsReadWhileAnotherHandleWrites) {
    WindowsLocalSubtitleServices& s = WindowsLocalSubtitleServicesInstance();
    const std::wstring path = temp_.Write(L"movie.srt", "0123456789");
    // The write handle stays open during both reads, so they succeed only if ReadFilePrefix shares
    // write access.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // Two old bytes show that the read replaces the content and does not append to it.
    std::vector<uint8_t> bytes{9, 9};
    EXPECT_TRUE(s.ReadFilePrefix(path, 4, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
    // Asking for far more than the file holds allocates only the file.
    EXPECT_TRUE(s.ReadFilePrefix(path, 0xFFFFFFFFFFull, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    CloseHandle(writer);
    EXPECT_FALSE(s.ReadFilePrefix(folder_ + L"missing.srt", 10, &bytes));
    // The ten bytes of the read before must be gone after a failed open.
    EXPECT_TRUE(bytes.empty());
}

// SkipStepMs looks the value up by the name ButtonSkipBack, so the name must stay. The fraction in
// 2.5 shows that the step is not cut to whole seconds.
const char kSettingsForm[] = R"(object frmSetup: TForm
  ClientHeight = 300
  ClientWidth = 300
  object ButtonSkipBack: TSpinBox
    Min = 0
    Max = 60
    Value = 2.5
    Size.Width = 80
    Size.Height = 20
  end
end
)";

TEST(FmxActionServices, SkipStepFromTheFormElseTheSetting) {
    render_context context;
    // The setting differs from the form's 2.5, so each result below tells which source it came
    // from.
    context.settings.SkipBackTime = 5;
    WindowsFmxActionServices services(&context);
    EXPECT_EQ(services.SkipStepMs(), 5000);  // no settings form
    test_support::TempDir temp;
    const std::wstring form = temp.Write(L"setup.fmx", kSettingsForm);
    context.setup_scene.reset(bridge::load_form_scene(form.c_str(), "frmSetup", 300, 300));
    // Without a scene the step would fall back to 5000, so a form that failed to load is reported
    // here and not as a wrong step.
    ASSERT_NE(context.setup_scene, nullptr);
    EXPECT_EQ(services.SkipStepMs(), 2500);
    // The spin box allows 0, but SkipStepMs treats it as no value and returns to the setting.
    bridge::set_node_value(context.setup_scene.get(), "ButtonSkipBack", 0);
    EXPECT_EQ(services.SkipStepMs(), 5000);
    EXPECT_FALSE(services.IsPassthroughActive());  // no player
    EXPECT_FALSE(services.IsPlaylistPanelVisible());
    // The layer already has a panel at this point, so its flag alone turns the answer from false
    // to true.
    context.overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)].panel->visible = 1;
    EXPECT_TRUE(services.IsPlaylistPanelVisible());
    EXPECT_FALSE(WindowsFmxActionServices(nullptr).IsPlaylistPanelVisible());
}

TEST(PlaylistOpenServices, WithoutStateNothingOpens) {
    WindowsPlaylistOpenServices services(nullptr);
    // Starts as true, so the check below passes only if done was really called with false.
    bool reported = true;
    EXPECT_FALSE(services.OpenMediaThen(L"C:\\a.mkv", true, true, [&](bool opened) { reported = opened; }));
    EXPECT_FALSE(reported);
    // A null callback is not skipped: the exception must reach the caller even when there is no
    // context.
    EXPECT_THROW(services.OpenMediaThen(L"C:\\a.mkv", true, true, nullptr), std::bad_function_call);
}

}  // namespace
