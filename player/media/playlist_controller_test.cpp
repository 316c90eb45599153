/*
 * Checks the playlist controller on a bare PlayerState, with fakes in place of the window and the
 * file system. The larger tests run tables of cases, build a fresh state for each and compare the
 * returned action with the state left behind. The others carry one state through several steps, so
 * the order of their calls matters. FakeOpen runs the completion inside the open call, which lets
 * OpenFileRow be checked during and after an open without real media.
 */
#include "player/media/playlist_controller.h"

#include "player/state/player_state.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using player_core::PlayerState;
using player_core::PlaylistController;
using player_core::PlaylistRow;

// The title differs from the path, so a test can tell which of the two was used.
PlaylistRow Row(const std::wstring& path, bool checked = false) {
    PlaylistRow row;
    row.title = L"t:" + path;
    row.path = path;
    row.checked = checked ? 1 : 0;
    return row;
}

std::vector<std::wstring> Paths(const PlayerState& state) {
    std::vector<std::wstring> paths;
    for (const PlaylistRow& row : state.playlist) paths.push_back(row.path);
    return paths;
}

// Set state before the first open, since OpenMediaThen reads through it without a null test.
class FakeOpen final : public player_core::PlaylistOpenServices {
public:
    bool result = true;
    PlayerState* state = nullptr;
    std::vector<PlaylistRow> rows_during_open;  // replaces the playlist during the open when set
    bool replace_rows = false;
    int reopening_during = -1;
    bool skip_resume_seen = false;
    int refreshes = 0;

    bool OpenMedia(const std::wstring&, bool, bool) override { return result; }
    bool OpenMediaThen(const std::wstring&, bool skip_resume, bool, std::function<void(bool)> done) override {
        // Sampled here because OpenFileRow has cleared the flag again by the time it returns.
        reopening_during = state->reopening_current;
        skip_resume_seen = skip_resume;
        // The swap happens before done, so the completion already meets the new rows.
        if (replace_rows) state->playlist = rows_during_open;
        // Called before returning, because the completion holds references to the caller's state
        // and services.
        done(result);
        return result;
    }
    void RefreshPlaylistPanel() override { ++refreshes; }
    void RefreshOverlay() override {}
};

class FakePaths final : public player_core::PlaylistPathServices {
public:
    std::set<std::wstring> files;
    // Ignores case, as the interface asks, while IsFile below needs the exact spelling of an entry
    // in files.
    bool SamePath(const std::wstring& a, const std::wstring& b) override { return _wcsicmp(a.c_str(), b.c_str()) == 0; }
    bool IsUrl(const std::wstring& path) override { return path.find(L"://") != std::wstring::npos; }
    bool IsFile(const std::wstring& path) override { return files.count(path) != 0; }
};

TEST(PlaylistControllerTest, RemoveSelectedRemapsCurrentAndPlaying) {
    struct Case {
        const char* name;
        std::vector<bool> checked;
        int32_t current, playing;
        std::vector<std::wstring> kept;
        int32_t new_current, new_playing;
    };
    // In the first case a and c are checked while b is selected: both checked rows go, b moves
    // from 1 to 0 and d from 3 to 1. In the second nothing is checked, so the selected b goes and
    // the selection ends at -1. An index of 9 matches no row, removes nothing and is itself reset
    // to -1.
    const std::vector<Case> cases = {
        {"checked rows win over the selection", {true, false, true, false}, 1, 3, {L"b", L"d"}, 0, 1},
        {"selected row alone", {false, false, false, false}, 1, 2, {L"a", L"c", L"d"}, -1, 1},
        {"playing row removed", {false, false, false, false}, 2, 2, {L"a", L"b", L"d"}, -1, -1},
        {"nothing selected removes nothing", {false, false, false, false}, -1, 3, {L"a", L"b", L"c", L"d"}, -1, 3},
        {"out of range selection", {false, false, false, false}, 9, 0, {L"a", L"b", L"c", L"d"}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState state;
        const wchar_t* names[] = {L"a", L"b", L"c", L"d"};
        for (size_t i = 0; i < 4; ++i) state.playlist.push_back(Row(names[i], c.checked[i]));
        state.playlist_current = c.current;
        state.playlist_playing = c.playing;
        state.settings.SourceLocation = L"C:\\l.pls";
        const auto [changed, emptied] = PlaylistController::RemoveSelected(state);
        // Holds for the cases that remove no row as well: a list with rows reports a change in any
        // case.
        EXPECT_TRUE(changed);
        EXPECT_FALSE(emptied);
        EXPECT_EQ(Paths(state), c.kept);
        EXPECT_EQ(state.playlist_current, c.new_current);
        EXPECT_EQ(state.playlist_playing, c.new_playing);
        // Rows that stay come out unchecked, so a later removal starts from the selection again.
        for (const PlaylistRow& row : state.playlist) EXPECT_EQ(row.checked, 0);
    }
}

TEST(PlaylistControllerTest, RemovingTheLastRowEmptiesTheHeader) {
    PlayerState state;
    // An empty list reports neither a change nor an emptying, unlike the removal of its last row
    // below.
    EXPECT_EQ(PlaylistController::RemoveSelected(state), std::make_pair(false, false));
    state.playlist = {Row(L"a", true)};
    state.settings.SourceLocation = L"C:\\l.pls";
    state.playlist_collapsed = 1;
    // Losing the last row also drops the header and the fold, which would otherwise outlive the
    // list they describe.
    EXPECT_EQ(PlaylistController::RemoveSelected(state), std::make_pair(true, true));
    EXPECT_TRUE(state.settings.SourceLocation.empty());
    EXPECT_EQ(state.playlist_collapsed, 0);
}

TEST(PlaylistControllerTest, GridClicks) {
    struct Case {
        const char* name;
        bool header, collapsed;
        int32_t mode, kind, row, column;
        int32_t action, index, current;
        bool refresh;
        uint8_t collapsed_after;
        uint8_t checked1;  // row 1's check flag after
    };
    // The columns follow Case: header, collapsed, mode, kind, row, column, then the expected
    // action, index and selection, the refresh, the fold and the check flag. For the check column
    // with a header, grid row 2 is index 1 and column 1 is the check column, so row 1 gets
    // checked. The same row in column 2 with a double click opens index 1 instead. An opening
    // double click is the one outcome without a refresh.
    const std::vector<Case> cases = {
        {"folded header unfolds", true, true, 0, 1, 0, 1, 0, -1, -1, true, 0, 0},
        {"folded, other row does nothing", true, true, 0, 2, 2, 2, 0, -1, 5, true, 1, 0},
        {"'..' row folds", true, false, 0, 1, 0, 2, 0, -1, -1, true, 1, 0},
        {"'..' double click changes nothing", true, false, 0, 2, 0, 2, 0, -1, 5, true, 0, 0},
        {"grid row 3 with a header is index 2", true, false, 0, 1, 3, 2, 0, -1, 2, true, 0, 0},
        {"check column with a header toggles", true, false, 0, 1, 2, 1, 0, -1, 1, true, 0, 1},
        {"check column without a header toggles", false, false, 0, 1, 1, 0, 0, -1, 1, true, 0, 1},
        {"double click on the check column", false, false, 0, 2, 1, 0, 0, -1, 1, true, 0, 0},
        {"double click opens", false, false, 0, 2, 1, 1, 1, 1, 1, false, 0, 0},
        {"double click opens with a header", true, false, 0, 2, 2, 2, 1, 1, 1, false, 0, 0},
        {"radio click opens the list row", false, false, 1, 1, 2, 1, 2, 2, 5, true, 0, 0},
        {"radio double click does nothing", false, false, 1, 2, 2, 1, 0, -1, 5, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState state;
        state.playlist = {Row(L"a"), Row(L"b"), Row(L"c")};
        if (c.header) state.settings.SourceLocation = L"C:\\l.pls";
        state.playlist_collapsed = c.collapsed ? 1 : 0;
        state.list_panel_mode = c.mode;
        // Outside the three rows on purpose: a 5 afterwards proves that the click left the
        // selection alone.
        state.playlist_current = 5;
        const auto result = PlaylistController::HandleGridClick(state, c.kind, c.row, c.column);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.index, c.index);
        EXPECT_EQ(result.refresh_panel, c.refresh);
        EXPECT_EQ(state.playlist_current, c.current);
        EXPECT_EQ(state.playlist_collapsed, c.collapsed_after);
        EXPECT_EQ(state.playlist[1].checked, c.checked1);
        // radio_current moves for the double click as well, though that opens nothing.
        if (c.mode == 1) {
            EXPECT_EQ(state.radio_current, c.row);
        }
    }
}

TEST(PlaylistControllerTest, NextAndPlaySelected) {
    struct Case {
        const char* name;
        size_t rows;
        int32_t command, current, playing;
        bool wrap, header, collapsed;
        int32_t action, index;
    };
    // Command 3 is next, 2 is play selected, and 7 is no command at all. With row 0 selected and
    // row 1 playing, next gives 2, since the playing row wins. With nothing playing and row 2
    // selected, next would be 3, past the end, so wrap gives 0. Play selected passes on a
    // selection of -1 unchanged.
    const std::vector<Case> cases = {
        {"next from nothing opens row 0", 3, 3, -1, -1, false, false, false, 1, 0},
        {"next follows the playing row", 3, 3, 0, 1, false, false, false, 1, 2},
        {"next at the end without wrap", 3, 3, -1, 2, false, false, false, 0, -1},
        {"next at the end with wrap", 3, 3, 2, -1, true, false, false, 1, 0},
        {"next on an empty list", 0, 3, -1, -1, true, false, false, 0, -1},
        {"play selected", 3, 2, 1, -1, false, true, false, 1, 1},
        {"play selected with nothing selected", 3, 2, -1, -1, false, false, false, 1, -1},
        {"play selected while folded unfolds", 3, 2, 1, -1, false, true, true, 0, -1},
        {"unknown command", 3, 7, 1, -1, false, false, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerState state;
        for (size_t i = 0; i < c.rows; ++i) state.playlist.push_back(Row(std::to_wstring(i)));
        state.playlist_current = c.current;
        state.playlist_playing = c.playing;
        if (c.header) state.settings.SourceLocation = L"C:\\l.pls";
        state.playlist_collapsed = c.collapsed ? 1 : 0;
        const auto result = PlaylistController::RunCommand(state, c.command, c.wrap);
        // True for command 7 too, so handled does not tell a known command from an unknown one.
        EXPECT_TRUE(result.handled);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.index, c.index);
        // Play selected on a folded list spends the command on unfolding and loses the selection.
        if (c.collapsed) {
            EXPECT_EQ(state.playlist_collapsed, 0);
            EXPECT_EQ(state.playlist_current, -1);
        }
    }
}

TEST(PlaylistControllerTest, ReplaceAppendAndClear) {
    PlayerState state;
    // Both effects of a loaded list show here: the stored source has lost its password, and the
    // list is folded with nothing selected.
    PlaylistController::ReplaceRows(state, {Row(L"a"), Row(L"b")}, L"http://u:secret@h/l.pls", false);
    EXPECT_EQ(state.settings.SourceLocation, L"http://u@h/l.pls");
    EXPECT_EQ(state.playlist_current, -1);
    EXPECT_EQ(state.playlist_collapsed, 1);
    // Nothing to append leaves the list folded and the selection at -1, which the next call relies
    // on.
    EXPECT_EQ(PlaylistController::AppendRows(state, {}), std::make_pair(-1, 0));
    // The list holds 2 rows, so the new one is index 2. It becomes the selection because there was
    // none, and the list unfolds.
    EXPECT_EQ(PlaylistController::AppendRows(state, {Row(L"c")}), std::make_pair(2, 1));
    EXPECT_EQ(state.playlist_current, 2);
    EXPECT_EQ(state.playlist_collapsed, 0);
    const auto cleared = PlaylistController::RunCommand(state, 1, false);
    EXPECT_TRUE(cleared.playlist_emptied && cleared.save_playlist && cleared.refresh_panel);
    EXPECT_TRUE(state.playlist.empty() && state.settings.SourceLocation.empty());
    // Three calls cover the flag: a pending mode gives true, the same call again gives false as
    // the mode is now 0, and a hidden panel gives true by itself.
    state.list_panel_mode = 1;
    EXPECT_TRUE(PlaylistController::TakePendingFlag(state, true));
    EXPECT_EQ(state.list_panel_mode, 0);
    EXPECT_FALSE(PlaylistController::TakePendingFlag(state, true));
    EXPECT_TRUE(PlaylistController::TakePendingFlag(state, false));
}

TEST(PlaylistControllerTest, OpenFileRow) {
    PlayerState state;
    state.playlist = {Row(L"a"), Row(L"b"), Row(L"c")};
    state.app_title = L"old";
    FakeOpen open;
    open.state = &state;
    int done_calls = 0;
    bool done_result = false;
    auto done = [&](bool ok) {
        ++done_calls;
        done_result = ok;
    };

    // The flag is 1 during the open and 0 after it, and the title comes from row b.
    EXPECT_TRUE(PlaylistController::OpenFileRow(state, 1, true, open, done));
    EXPECT_EQ(open.reopening_during, 1);
    EXPECT_TRUE(open.skip_resume_seen);
    EXPECT_EQ(state.reopening_current, 0);
    EXPECT_EQ(state.playlist_playing, 1);
    EXPECT_EQ(state.app_title, L"t:b");
    EXPECT_EQ(done_calls, 1);
    EXPECT_TRUE(done_result);

    // The rows changed during the open: the mark is dropped.
    open.replace_rows = true;
    // Row 1 now holds c, not the opened b, so the index is still valid but the path test fails.
    // The null done shows that the callback is optional.
    open.rows_during_open = {Row(L"a"), Row(L"c")};
    EXPECT_TRUE(PlaylistController::OpenFileRow(state, 1, true, open, nullptr));
    EXPECT_EQ(state.playlist_playing, -1);

    // A failed open selects the row and leaves the rest.
    open.replace_rows = false;
    open.result = false;
    state.app_title = L"kept";
    // The selection moves before the open starts, so it stays on row 0 although the open fails.
    EXPECT_FALSE(PlaylistController::OpenFileRow(state, 0, true, open, done));
    EXPECT_EQ(state.playlist_current, 0);
    EXPECT_EQ(state.playlist_playing, -1);
    EXPECT_EQ(state.app_title, L"kept");
    EXPECT_FALSE(done_result);

    // Each refused row must call done once, or a caller waiting for the result would hang. The
    // selection stays at 0.
    done_calls = 0;
    EXPECT_FALSE(PlaylistController::OpenFileRow(state, -1, true, open, done));
    EXPECT_FALSE(PlaylistController::OpenFileRow(state, 5, true, open, done));
    EXPECT_EQ(done_calls, 2);
    EXPECT_EQ(state.playlist_current, 0);
}

TEST(PlaylistControllerTest, FindPreviousFileDropsCurrentAndDeleted) {
    PlayerState state;
    FakePaths paths;
    paths.files = {L"C:\\one.mp3", L"C:\\cur.mp3"};
    state.playlist = {Row(L"x"), Row(L"c:\\ONE.mp3")};
    state.current_path = L"C:\\cur.mp3";
    // Walked from the back: the last entry is the current file in other letters, gone.mp3 is not
    // in files, and one.mp3 is the find. It matches row 1 despite the case, and two entries remain
    // because the find is not removed.
    state.settings.playback_history = {L"C:\\zero.mp3", L"C:\\one.mp3", L"C:\\gone.mp3", L"c:\\CUR.mp3"};
    const auto previous = player_core::FindPreviousFile(state, paths);
    EXPECT_TRUE(previous.found);
    EXPECT_EQ(previous.path, L"C:\\one.mp3");
    EXPECT_EQ(previous.row, 1);
    EXPECT_EQ(state.settings.playback_history.size(), 2u);
    // A failed open keeps the entry; a successful one removes it and leaves zero.mp3.
    player_core::DropLastHistoryEntry(state, false);
    EXPECT_EQ(state.settings.playback_history.size(), 2u);
    player_core::DropLastHistoryEntry(state, true);
    EXPECT_EQ(state.settings.playback_history, std::vector<std::wstring>{L"C:\\zero.mp3"});

    // A stream with a password matches its own stored form.
    state.current_path = L"http://u:pw@h/s";
    // The current path loses its password before the comparison, equals this entry and is dropped,
    // which leaves nothing to find.
    state.settings.playback_history = {L"http://u@h/s"};
    EXPECT_FALSE(player_core::FindPreviousFile(state, paths).found);
    EXPECT_TRUE(state.settings.playback_history.empty());
}

TEST(PlaylistControllerTest, StripUrlPassword) {
    // The '@' in the query stays, as does the port colon.
    EXPECT_EQ(player_core::StripUrlPassword(L"rtsp://me:pw@cam:554/a?b=c@d"), L"rtsp://me@cam:554/a?b=c@d");
    // Here the '@' is in the path, so the colon before it marks a port and not a password. The
    // last two texts have no password and no scheme.
    EXPECT_EQ(player_core::StripUrlPassword(L"http://h:80/a@b"), L"http://h:80/a@b");
    EXPECT_EQ(player_core::StripUrlPassword(L"http://me@h/"), L"http://me@h/");
    EXPECT_EQ(player_core::StripUrlPassword(L"C:\\a:b@c"), L"C:\\a:b@c");
}

}  // namespace
