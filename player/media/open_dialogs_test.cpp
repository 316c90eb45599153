// The open-file dialogs through their seam, the Open-URL answer and files
// dropped as a real HDROP read by DragQueryFileW and DragQueryPoint.
#include "player/media/open_media.h"

#include "player/app/window_messages.h"
#include "player/commands/menu_actions_test_fixture.h"
#include "player/media/media_sources.h"
#include "player/media/open_url_dialog.h"
#include "player/media/playlist_files.h"
#include "player/media/playlist_loader.h"
#include "player/playback/vlc_lib_media.h"
#include "player/subtitles/subtitle_files.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using menu_actions_test::PlayerFixture;
using namespace std::string_literals;

// The bound passed is the string's own size, which counts embedded NULs but not the hidden
// terminator after them. A literal without "\0" therefore reaches the parser as a buffer with no
// terminator inside its bound.
std::vector<std::wstring> Parse(const std::wstring& buffer) {
    return ParseMultiSelectBuffer(buffer.data(), buffer.size());
}

TEST(OpenDialogs, MultiSelectBufferParsing) {
    // The s suffix keeps the embedded NULs; without it each literal would be cut at its first one.
    // A lone entry is already a full path and comes back as it is.
    EXPECT_EQ(Parse(L"C:\\a\\one.mkv\0\0"s), (std::vector<std::wstring>{L"C:\\a\\one.mkv"}));
    // With more than one entry the first is the folder and the rest are bare names, so "C:\a" and
    // "x.mkv" join as "C:\a\x.mkv".
    EXPECT_EQ(Parse(L"C:\\a\0x.mkv\0y.mp3\0z.avi\0\0"s),
              (std::vector<std::wstring>{L"C:\\a\\x.mkv", L"C:\\a\\y.mp3", L"C:\\a\\z.avi"}));
    // A drive root already ends in a backslash, so no second one may be added: "C:\" and "x.mkv"
    // give "C:\x.mkv".
    EXPECT_EQ(Parse(L"C:\\\0x.mkv\0y.mp3\0\0"s), (std::vector<std::wstring>{L"C:\\x.mkv", L"C:\\y.mp3"}));
    EXPECT_TRUE(Parse(L"\0\0"s).empty());
    // A null buffer gives an empty list even when the count claims ten characters.
    EXPECT_TRUE(ParseMultiSelectBuffer(nullptr, 10).empty());
    // No terminator within the bound: nothing is read past it.
    EXPECT_TRUE(Parse(L"C:\\abc"s).empty());
}

TEST(OpenDialogs, TheThreeExtensionTestsDiffer) {
    // One row per rule that separates the three functions. For "a.m3u?x" the last dot yields
    // ".m3u?x", which fails the plain test. Without "://" the no-case test does not cut either,
    // and only the URL test reduces the name to "a.m3u". In "dir.x\file" the dot belongs to the
    // folder, so all three must refuse ".x".
    struct {
        const wchar_t* path;
        const wchar_t* extension;
        bool has_extension;   // from the last '.'
        bool no_case;         // cuts at '#'/'?' only with "://"
        bool url_path;        // always cuts at the first '#' or '?'
    } cases[] = {
        {L"a.m3u?x", L".m3u", false, false, true},
        {L"http://h/a.m3u?x", L".m3u", false, true, true},
        {L"http://h/a.m3u#y", L".m3u", false, true, true},
        {L"dir.x\\file", L".x", false, false, false},
        {L"A.PLS", L".pls", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vlc_lib::WideToUtf8(c.path));
        EXPECT_EQ(HasExtension(c.path, c.extension), c.has_extension);
        EXPECT_EQ(player_core::HasExtensionNoCase(c.path, c.extension), c.no_case);
        EXPECT_EQ(UrlPathHasExtension(c.path, c.extension), c.url_path);
    }
    // A null on either side is a plain no, and a name without a dot does not match even an empty
    // extension.
    EXPECT_FALSE(HasExtension(nullptr, L".pls"));
    EXPECT_FALSE(HasExtension(L"a.pls", nullptr));
    EXPECT_FALSE(HasExtension(L"noext", L""));
}

// What the dialog seam saw, and what it answers.
struct DialogSeam {
    // This is a shallow copy: its pointers still refer to the caller's buffers, which may be gone
    // once the dialog function returns. Read only the plain values from it; the filter and title
    // are copied into strings of their own for that reason.
    static inline OPENFILENAMEW seen{};
    static inline std::wstring filter;
    static inline std::wstring title;
    static inline std::wstring answer;  // empty: cancel
    static inline int calls = 0;
    static BOOL Run(OPENFILENAMEW* dialog) {
        ++calls;
        seen = *dialog;
        // Single NULs separate the filter's entries and a pair ends it, so the walk stops at the
        // first pair. Adding 2 keeps both terminators in the copy, which is why the expected
        // literals end in "\0\0". The filter must be non-null and end in such a pair.
        const wchar_t* end = dialog->lpstrFilter;
        while (end[0] != L'\0' || end[1] != L'\0') ++end;
        filter.assign(dialog->lpstrFilter, end + 2);
        title = dialog->lpstrTitle != nullptr ? dialog->lpstrTitle : L"(none)";
        // An answer too long for the caller's buffer is reported like a cancel. The copy adds no
        // terminator, so a single path given without one relies on the zeros already in that
        // buffer.
        if (answer.empty() || answer.size() > dialog->nMaxFile) return FALSE;
        std::copy(answer.begin(), answer.end(), dialog->lpstrFile);
        return TRUE;
    }
};

class OpenDialogsTest : public PlayerFixture {
protected:
    // The base fixture goes first because player_ is used below. The seam's members are static and
    // outlive a test, so the call count and the answer are reset here; the values it recorded are
    // not, and hold only after a new call.
    void SetUp() override {
        PlayerFixture::SetUp();
        vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
        SetOpenFileDialogForTesting(&DialogSeam::Run);
        DialogSeam::calls = 0;
        DialogSeam::answer.clear();
        // A message-only window is never shown but can still own a dialog and receive posted
        // messages, which is how the playlist loader reports back.
        window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        player_->main_hwnd = window_;
    }
    void TearDown() override {
        // The player lets go of the handle before the window is destroyed, so the rest of the
        // teardown cannot use a dead one. The seams are put back while the fixture still exists.
        player_->main_hwnd = nullptr;
        DestroyWindow(window_);
        SetOpenFileDialogForTesting(nullptr);
        vlc_lib::SetCoreFunctions(nullptr);
        PlayerFixture::TearDown();
    }
    // The playlist loader's result posted to the window; null when none
    // arrives within `wait_ms`.
    std::unique_ptr<PlaylistLoadResult> LoaderResult(DWORD wait_ms = 20000) {
        const ULONGLONG deadline = GetTickCount64() + wait_ms;
        MSG message;
        // The queue is checked before the clock, so even a wait of zero looks once.
        do {
            // Equal lower and upper limits take out this one message and leave others queued. Its
            // lParam carries a heap object that belongs to the receiver, so the unique_ptr takes
            // it over at once.
            if (PeekMessageW(&message, window_, WM_PLAYER_PLAYLIST_LOADED, WM_PLAYER_PLAYLIST_LOADED, PM_REMOVE)) {
                return std::unique_ptr<PlaylistLoadResult>(reinterpret_cast<PlaylistLoadResult*>(message.lParam));
            }
            Sleep(5);
        } while (GetTickCount64() < deadline);
        return nullptr;
    }
    HWND window_ = nullptr;
};

TEST_F(OpenDialogsTest, OpenFileDialogAsksAndOpensTheAnswer) {
    player_->settings.open_media_title = L"Open it";
    // The file really exists on disk, and its full path is what the dialog hands back.
    DialogSeam::answer = folder_.Write(L"movie.mkv", "data");
    ShowOpenMediaDialog(player_.get(), 2);
    ASSERT_EQ(DialogSeam::calls, 1);
    EXPECT_EQ(DialogSeam::seen.hwndOwner, window_);
    // The second argument arrives unchanged as the filter index, which Windows counts from 1: 2
    // preselects "Pliki wideo".
    EXPECT_EQ(DialogSeam::seen.nFilterIndex, 2u);
    EXPECT_EQ(DialogSeam::seen.nMaxFile, 260u);
    EXPECT_EQ(DialogSeam::seen.Flags, static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    EXPECT_EQ(DialogSeam::title, L"Open it");
    EXPECT_EQ(DialogSeam::filter,
              L"Pliki multimedialne\0*.mkv;*.mp4;*.avi;*.mov;*.wmv;*.ts;*.m2ts;*.mp3;*.flac;*.wav;*.ogg;*.m4a;*.aac\0"
              L"Pliki wideo\0*.mkv;*.mp4;*.avi;*.mov;*.wmv;*.ts;*.m2ts\0"
              L"Pliki audio\0*.mp3;*.flac;*.wav;*.ogg;*.m4a;*.aac\0"
              L"Wszystkie pliki\0*.*\0\0"s);
    EXPECT_EQ(player_->current_path, DialogSeam::answer);

    // An empty title setting falls back to the built-in one. The cancelled dialog must leave the
    // movie opened above as the current media.
    player_->settings.open_media_title.clear();
    DialogSeam::answer.clear();  // cancel
    ShowOpenMediaDialog(player_.get(), 3);
    EXPECT_EQ(DialogSeam::title, L"DEVUrorov - Otwórz plik");
    EXPECT_EQ(player_->current_path, folder_.File(L"movie.mkv"));
}

TEST_F(OpenDialogsTest, AddFilesDialogReturnsEveryChosenPath) {
    DialogSeam::answer = L"C:\\m\0a.mp3\0b.flac\0\0"s;
    EXPECT_EQ(ShowAddFilesDialog(player_.get(), 0), (std::vector<std::wstring>{L"C:\\m\\a.mp3", L"C:\\m\\b.flac"}));
    // Many names come back in one buffer, hence the far larger limit than the 260 characters of
    // the single-file dialog.
    EXPECT_EQ(DialogSeam::seen.nMaxFile, 65536u);
    EXPECT_EQ(DialogSeam::seen.nFilterIndex, 1u);
    EXPECT_EQ(DialogSeam::seen.Flags,
              static_cast<DWORD>(OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    // "(none)" is the seam's own mark for a null title pointer: this dialog sets no title.
    EXPECT_EQ(DialogSeam::title, L"(none)");
    EXPECT_EQ(DialogSeam::filter,
              L"Pliki multimedialne\0*.mkv;*.mp4;*.avi;*.mov;*.wmv;*.ts;*.m2ts;*.mp3;*.flac;*.wav;*.ogg;*.m4a;*.aac;"
              L"*.ape;*.ac3\0\0"s);

    // Kind 1 switches the filter to playlists. The answer has one entry, so it is returned whole
    // and not treated as a folder.
    DialogSeam::answer = L"C:\\lists\\one.pls\0\0"s;
    EXPECT_EQ(ShowAddFilesDialog(player_.get(), 1), (std::vector<std::wstring>{L"C:\\lists\\one.pls"}));
    EXPECT_EQ(DialogSeam::filter, L"PLS / M3U\0*.pls;*.m3u\0PLS\0*.pls\0M3U\0*.m3u\0\0"s);
    DialogSeam::answer.clear();
    // A null context is accepted: the dialog gets no owner window, and the cancel gives an empty
    // list.
    EXPECT_TRUE(ShowAddFilesDialog(nullptr, 0).empty());
    EXPECT_EQ(DialogSeam::seen.hwndOwner, nullptr);
}

TEST_F(OpenDialogsTest, OpenUrlAnswerPlaysAddsOrLoadsAList) {
    const std::wstring url = L"http://viewer:pw@127.0.0.1/live/cam.mp4";
    // The fake library answers a fix-up with this text. Echoing the URL lets the test see that the
    // user name and password survive in the current path.
    fake_vlc::script().uri_fixup = vlc_lib::WideToUtf8(url);
    ActOnOpenUrlResult(player_.get(), {1, url, false});
    EXPECT_EQ(player_->current_path, url);

    fake_vlc::script().uri_fixup.reset();  // the fix-up fails
    ActOnOpenUrlResult(player_.get(), {1, L"http://127.0.0.1/other.mp4", false});
    EXPECT_EQ(player_->osd_text, L"Nie udało się otworzyć adresu URL");

    // One existing row, marked current, in a collapsed playlist. The add must append after it,
    // make the new row current and expand the list.
    player_->playlist = {player_core::PlaylistRow{L"", L"first", L"C:\\first.mkv"}};
    player_->playlist_current = 0;
    player_->playlist_collapsed = 1;
    ActOnOpenUrlResult(player_.get(), {2, url, false});
    ASSERT_EQ(player_->playlist.size(), 2u);
    EXPECT_EQ(player_->playlist[1].path, url);
    // The row's title is the last part of the address, without host or credentials.
    EXPECT_EQ(player_->playlist[1].title, L"cam.mp4");
    EXPECT_EQ(player_->playlist_current, 1);
    EXPECT_EQ(player_->playlist_collapsed, 0);
    EXPECT_EQ(player_->osd_text, L"Dodano adres do playlisty");
    // The playlist file is read back straight away, which shows that adding a row also saves the
    // list.
    std::ifstream saved(player_->settings.playlist_file.c_str(), std::ios::binary);
    EXPECT_TRUE(saved.good());
    const std::string pls((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(pls.find("cam.mp4"), std::string::npos);

    ActOnOpenUrlResult(player_.get(), {2, L"http://127.0.0.1/radio.m3u", false});
    EXPECT_EQ(player_->playlist.size(), 2u);  // a list URL goes to the loader, not into a row
    EXPECT_EQ(player_->osd_text, L"Wczytywanie playlisty...");
    std::unique_ptr<PlaylistLoadResult> result = LoaderResult();
    ASSERT_NE(result, nullptr);
    // Mode 0 comes from the add answer and mode 1, further down, from the play answer. Only the
    // mode is checked, not whether anything was loaded from the address.
    EXPECT_EQ(result->mode, 0);

    // The query must not hide the list: "radio.m3u?x=1" is cut at '?' and still goes to the
    // loader.
    ActOnOpenUrlResult(player_.get(), {1, L"http://127.0.0.1/radio.m3u?x=1", false});
    result = LoaderResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->mode, 1);

    const std::wstring before = player_->current_path;
    // Answer 0 does nothing even with a usable address, and answer 1 does nothing without one.
    ActOnOpenUrlResult(player_.get(), {0, L"http://127.0.0.1/x.mp4", false});
    ActOnOpenUrlResult(player_.get(), {1, L"", false});
    EXPECT_EQ(player_->current_path, before);
}

// An HDROP as the shell makes it: DROPFILES, wide names, a double NUL.
HDROP MakeDrop(const std::vector<std::wstring>& names, POINT point) {
    // The count starts at 1 for the extra NUL that ends the list, and each name adds its own. The
    // names "ab" and "c" need 1 + 3 + 2 = 6 characters.
    size_t chars = 1;
    for (const std::wstring& name : names) chars += name.size() + 1;
    // GHND returns zeroed memory, so the terminators are in place already and the loop below
    // copies only the characters. It also leaves fNC false, which makes the point one in client
    // coordinates.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // A byte offset from the start of the header, not a count of characters.
    header->pFiles = sizeof(DROPFILES);
    header->pt = point;
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES));
    for (const std::wstring& name : names) {
        std::copy(name.begin(), name.end(), text);
        text += name.size() + 1;
    }
    GlobalUnlock(memory);
    // The handle now belongs to the caller, who frees it with DragFinish.
    return static_cast<HDROP>(memory);
}

// As written, the list covers 400 to 600 across and 50 to 350 down.
constexpr char kPlaylistForm[] = R"(object FormMain: TForm
  ClientHeight = 400
  ClientWidth = 700
  object PanelList: TRectangle
    Position.X = 400
    Position.Y = 50
    Size.Width = 200
    Size.Height = 300
  end
end
)";

TEST_F(OpenDialogsTest, DroppedFilesGoWhereTheirKindSays) {
    // The upper-case extension checks that a dropped list is recognised whatever its case.
    const std::wstring list = folder_.Write(L"Mix.M3U", "#EXTM3U\r\nC:\\x.mp3\r\n");
    const std::wstring movie = folder_.Write(L"movie.mkv", "movie");
    const std::wstring other = folder_.Write(L"other.mp4", "other");
    const std::wstring subtitle = folder_.Write(L"movie.srt", "1");
    const std::wstring torrent = folder_.Write(L"movie.torrent", "t");
    const std::wstring dir = folder_.File(L"album");
    // The folder has to exist before the song can be written into it. That song is the one row
    // expected when the folder is added.
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const std::wstring in_dir = folder_.Write(L"album\\song.mp3", "s");
    const std::wstring missing = folder_.File(L"missing.mkv");

    // The playlist panel, shown, with its list at known bounds.
    const std::wstring form = folder_.Write(L"playlist.fmx", kPlaylistForm);
    OverlayLayer& layer = player_->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
    layer.scene.reset(player_windows::fmx_bridge::load_form_scene(form.c_str(), "PanelList", 700, 400));
    ASSERT_NE(layer.scene, nullptr);
    // The list's bounds as they are at each drop (opening media lays the
    // panel out again): an edge counts as inside.
    enum Where { on_list, elsewhere };
    const auto point_at = [&](Where where) {
        float left = 0, top = 0, right = 0, bottom = 0;
        EXPECT_TRUE(
            player_windows::fmx_bridge::get_node_bounds(layer.scene.get(), "PanelList", &left, &top, &right, &bottom));
        // With the form's own numbers this gives (400, 350), the bottom left corner, as the hit
        // and (395, 50), five pixels left of the edge, as the miss.
        return where == on_list ? POINT{static_cast<LONG>(left), static_cast<LONG>(bottom)}
                                : POINT{static_cast<LONG>(left) - 5, static_cast<LONG>(top)};
    };

    struct Case {
        const char* what;
        std::vector<std::wstring> names;
        Where where;
        bool playlist_visible;
        std::wstring playing;  // current path afterwards ("before" when unchanged)
        int loader_mode;       // -1: the loader is not started
    };
    const std::wstring before = L"before";
    // A single list replaces the playlist even when dropped on the panel, so that rule comes
    // before the position. With company it is opened like other media, in its turn. The panel
    // attracts a drop only while visible. In the long case four entries are passed over,
    // "other.mp4" opens and "movie.mkv" is not reached.
    const std::vector<Case> cases = {
        {"one list anywhere replaces the playlist", {list}, on_list, true, before, 2},
        {"a list among others opens in drop order", {list, movie}, elsewhere, false, list, -1},
        {"a folder outside does nothing", {dir}, elsewhere, true, before, -1},
        {"a folder on the playlist is added", {dir}, on_list, true, before, 0},
        {"names on a hidden playlist play", {dir, movie}, on_list, false, movie, -1},
        {"a subtitle never replaces the movie", {subtitle}, elsewhere, false, before, -1},
        {"a torrent is ignored", {torrent}, elsewhere, false, before, -1},
        {"several: the first that opens", {missing, subtitle, torrent, dir, other, movie}, elsewhere, false, other, -1},
        {"one movie plays", {movie}, elsewhere, false, movie, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases change both the path and the visibility, so each case sets them again.
        player_->current_path = before;
        layer.visible = c.playlist_visible ? 1 : 0;
        const HDROP drop = MakeDrop(c.names, point_at(c.where));
        HandleDroppedFiles(player_.get(), drop);
        // The test frees the drop itself, so the handler must leave the handle alone; freeing it
        // there as well would be a double free.
        DragFinish(drop);
        EXPECT_EQ(player_->current_path, c.playing);
        // That nothing arrives can only be shown by waiting, so those cases get a short 300 ms,
        // while an expected result may take up to 20 seconds.
        std::unique_ptr<PlaylistLoadResult> result = LoaderResult(c.loader_mode < 0 ? 300 : 20000);
        if (c.loader_mode < 0) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->mode, c.loader_mode);
        if (c.loader_mode == 0) {
            ASSERT_EQ(result->rows.size(), 1u);
            // The folder itself does not become a row; the file inside it does.
            EXPECT_EQ(result->rows[0].path, in_dir);
        }
    }
    // A null drop and a null context must both return without harm. In the second call the handle
    // still belongs to the test.
    HandleDroppedFiles(player_.get(), nullptr);
    const HDROP unused = MakeDrop({movie}, point_at(elsewhere));
    HandleDroppedFiles(nullptr, unused);
    DragFinish(unused);
}

}  // namespace
