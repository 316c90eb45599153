/*
 * Applies clicks and commands to the playlist in PlayerState and tells the caller what to open
 * next. HandleGridClick and RunCommand open nothing themselves: they return an action and an
 * index, and OpenFileRow opens a playlist row. The selection and the playing mark are indices into
 * state.playlist, with -1 for none, so code that replaces or drops rows must reset or remap both.
 * A non-empty SourceLocation gives the grid a header at row 0 and shifts the playlist rows down by
 * one. FindPreviousFile leaves its find on the history until DropLastHistoryEntry takes it off
 * after a successful open.
 */
#include "player/media/playlist_controller.h"

#include "player/state/player_state.h"

namespace player_core {
namespace {

bool HasHeader(const PlayerState& state) { return !state.settings.SourceLocation.empty(); }

// Signed, so that an index of -1 compares as less than the count; against a size_t it would become
// a huge value.
int32_t RowCount(const PlayerState& state) { return static_cast<int32_t>(state.playlist.size()); }

void ClearAll(PlayerState& state) {
    state.playlist.clear();
    state.playlist_current = -1;
    state.playlist_playing = -1;
    state.settings.SourceLocation.clear();
    state.playlist_collapsed = 0;
}

}  // namespace

bool PlaylistController::TakePendingFlag(PlayerState& state, bool panel_visible) {
    const int32_t old_mode = state.list_panel_mode;
    // Reset after the read, so a second call reports only whether the panel is hidden.
    state.list_panel_mode = 0;
    return old_mode != 0 || !panel_visible;
}

void PlaylistController::ReplaceRows(PlayerState& state, std::vector<PlaylistRow> rows, std::wstring source,
                                     bool opened_single) {
    state.playlist = std::move(rows);
    // A single opened file is row 0 and already counts as playing. A loaded list starts folded
    // with nothing selected.
    state.playlist_current = opened_single ? 0 : -1;
    state.playlist_playing = opened_single ? 0 : -1;
    state.settings.SourceLocation = StripUrlPassword(source);
    state.playlist_collapsed = opened_single ? 0 : 1;
    state.list_panel_mode = 0;
}

std::pair<int32_t, int32_t> PlaylistController::AppendRows(PlayerState& state,
                                                           const std::vector<PlaylistRow>& rows) {
    if (rows.empty()) return {-1, 0};
    const int32_t first = RowCount(state);
    // rows must not be state.playlist itself: a vector cannot insert its own range.
    state.playlist.insert(state.playlist.end(), rows.begin(), rows.end());
    // An existing selection stays. With 2 rows and none selected, appending 1 selects index 2 and
    // returns {2, 1}.
    if (state.playlist_current < 0) state.playlist_current = first;
    state.playlist_collapsed = 0;
    return {first, static_cast<int32_t>(rows.size())};
}

PlaylistClickResult PlaylistController::HandleGridClick(PlayerState& state, int32_t kind, int32_t grid_row,
                                                        int32_t grid_column) {
    PlaylistClickResult result;
    result.refresh_panel = true;
    if (state.list_panel_mode != 0) {
        // The other list has no header, so the grid row is its index as it stands. A double click
        // moves the radio mark but opens nothing.
        state.radio_current = grid_row;
        if (kind == 1) {
            result.action = kOpenListRow;
            result.index = grid_row;
        }
        return result;
    }
    const bool header = HasHeader(state);
    // While folded, only a single click on row 0 has an effect; other clicks must not select a row
    // that is hidden.
    if (header && state.playlist_collapsed) {
        if (kind == 1 && grid_row == 0) {
            state.playlist_collapsed = 0;
            state.playlist_current = -1;
        }
        return result;
    }
    if (header && grid_row == 0) {
        if (kind == 1) {
            state.playlist_collapsed = 1;
            state.playlist_current = -1;
        }
        return result;
    }
    // The header shifts both axes: with it, grid row 3 is index 2 and the check column is 1;
    // without it, the check column is 0.
    const int32_t h = header ? 1 : 0;
    const int32_t index = grid_row - h;
    // Stored before any range test. The toggle below tests the range itself, and OpenFileRow
    // refuses an index outside the list.
    state.playlist_current = index;
    if (kind == 2 && grid_column != h) {
        result.refresh_panel = false;
        result.action = kOpenPlaylistRow;
        result.index = index;
        return result;
    }
    if (kind == 1 && grid_column == h && index >= 0 && index < RowCount(state)) {
        PlaylistRow& row = state.playlist[static_cast<size_t>(index)];
        row.checked = row.checked ? 0 : 1;
    }
    return result;
}

PlaylistCommandResult PlaylistController::RunCommand(PlayerState& state, int32_t command, bool wrap) {
    PlaylistCommandResult result;
    // Stays true for an unknown command too, which then changes nothing.
    result.handled = true;
    switch (command) {
    case kPlaylistRemoveSelected: {
        const auto [changed, emptied] = RemoveSelected(state);
        result.refresh_panel = changed;
        result.save_playlist = changed;
        result.playlist_emptied = emptied;
        break;
    }
    case kPlaylistClear:
        ClearAll(state);
        result.refresh_panel = true;
        result.playlist_emptied = true;
        result.save_playlist = true;
        break;
    case kPlaylistPlaySelected:
        // A folded list shows no selection to play, so the command unfolds it first and a second
        // one is needed to play.
        if (HasHeader(state) && state.playlist_collapsed) {
            state.playlist_collapsed = 0;
            state.playlist_current = -1;
            result.refresh_panel = true;
        } else {
            result.action = kOpenPlaylistRow;
            result.index = state.playlist_current;
        }
        break;
    case kPlaylistNext: {
        // Without this exit, wrap would ask for row 0 of an empty list.
        if (state.playlist.empty()) break;
        // The playing row wins over the selection, and with neither the -1 leads to row 0. With 3
        // rows and row 2 playing, next is 3, so wrap gives 0 and no wrap gives no action.
        int32_t start = -1;
        if (state.playlist_playing >= 0) {
            start = state.playlist_playing;
        } else if (state.playlist_current >= 0) {
            start = state.playlist_current;
        }
        const int32_t next = start + 1;
        if (next < RowCount(state)) {
            result.action = kOpenPlaylistRow;
            result.index = next;
        } else if (wrap) {
            result.action = kOpenPlaylistRow;
            result.index = 0;
        }
        break;
    }
    default:
        break;
    }
    return result;
}

std::pair<bool, bool> PlaylistController::RemoveSelected(PlayerState& state) {
    if (state.playlist.empty()) return {false, false};
    const int32_t old_size = RowCount(state);
    bool any_checked = false;
    for (const PlaylistRow& row : state.playlist) any_checked = any_checked || row.checked != 0;

    // Old index to new index, -1 for a removed row. Removing a and c from a, b, c, d gives {-1, 0,
    // -1, 1}, so playing row 3 becomes 1.
    std::vector<int32_t> new_index(state.playlist.size(), -1);
    std::vector<PlaylistRow> kept;
    kept.reserve(state.playlist.size());
    for (int32_t i = 0; i < old_size; ++i) {
        PlaylistRow& row = state.playlist[static_cast<size_t>(i)];
        // Checked rows take precedence; the selection counts only when no row is checked.
        const bool remove = any_checked ? row.checked != 0 : i == state.playlist_current;
        if (remove) continue;
        row.checked = 0;
        new_index[static_cast<size_t>(i)] = static_cast<int32_t>(kept.size());
        kept.push_back(std::move(row));
    }
    state.playlist = std::move(kept);
    // Also turns an index that was outside the old list into -1.
    auto remap = [&](int32_t index) {
        return index < 0 || index >= old_size ? -1 : new_index[static_cast<size_t>(index)];
    };
    state.playlist_current = remap(state.playlist_current);
    state.playlist_playing = remap(state.playlist_playing);
    if (state.playlist.empty()) {
        state.settings.SourceLocation.clear();
        state.playlist_collapsed = 0;
        return {true, true};
    }
    return {true, false};
}

std::pair<bool, bool> PlaylistController::Clear(PlayerState& state) {
    ClearAll(state);
    return {true, true};
}

bool PlaylistController::OpenFileRow(PlayerState& state, int32_t row, bool add_to_history,
                                     PlaylistOpenServices& services, std::function<void(bool)> done) {
    // The range tests come first because they guard the indexing. A refused row still reports
    // through done and leaves the selection alone.
    if (row < 0 || row >= RowCount(state) || state.playlist[static_cast<size_t>(row)].path.empty()) {
        if (done) done(false);
        return false;
    }
    state.playlist_current = row;
    // Copied, because the open may replace the playlist and a reference into it would dangle.
    std::wstring path = state.playlist[static_cast<size_t>(row)].path;
    std::wstring title = state.playlist[static_cast<size_t>(row)].title;
    state.reopening_current = 1;
    // The Windows open calls the completion before it returns, so the
    // captured references outlive it.
    auto completion = [&state, &services, row, path, title = std::move(title),
                       done = std::move(done)](bool opened) {
        state.reopening_current = 0;
        if (opened) {
            // The list may have shrunk or changed during the open, so both the index and the path
            // are tested before the row is marked.
            const bool same = row < RowCount(state) && state.playlist[static_cast<size_t>(row)].path == path;
            state.playlist_playing = same ? row : -1;
            state.app_title = title;
            services.RefreshPlaylistPanel();
            services.RefreshOverlay();
        }
        if (done) done(opened);
    };
    const bool opened = services.OpenMediaThen(path, true, add_to_history, std::move(completion));
    // Repeated here so the flag cannot stay set if the completion has not run.
    state.reopening_current = 0;
    return opened;
}

std::wstring StripUrlPassword(const std::wstring& location) {
    const size_t scheme_end = location.find(L"://");
    if (scheme_end == std::wstring::npos) return location;
    const size_t authority = scheme_end + 3;
    const size_t authority_end = location.find_first_of(L"/?#", authority);
    // Searching back from the end of the authority ignores an '@' in the path or query and copes
    // with one inside the password.
    const size_t at = location.rfind(L'@', authority_end == std::wstring::npos ? location.size() : authority_end);
    if (at == std::wstring::npos || at < authority) return location;
    const size_t colon = location.find(L':', authority);
    if (colon == std::wstring::npos || colon > at) return location;
    return location.substr(0, colon) + location.substr(at);
}

PreviousFile FindPreviousFile(PlayerState& state, PlaylistPathServices& paths) {
    PreviousFile result;
    std::vector<std::wstring>& history = state.settings.playback_history;
    // Compared without its password, so that it matches a history entry stored in that form.
    const std::wstring current = StripUrlPassword(state.current_path);
    while (!history.empty()) {
        const std::wstring& entry = history.back();
        // The URL test comes first, which spares a URL the file test.
        if (!paths.SamePath(entry, current) && (paths.IsUrl(entry) || paths.IsFile(entry))) {
            result.found = true;
            result.path = entry;
            for (size_t i = 0; i < state.playlist.size(); ++i) {
                if (paths.SamePath(state.playlist[i].path, entry)) {
                    result.row = static_cast<int32_t>(i);
                    break;
                }
            }
            return result;
        }
        // Drops the current file and entries that are gone for good, so the history shrinks even
        // when nothing is found.
        history.pop_back();
    }
    return result;
}

void DropLastHistoryEntry(PlayerState& state, bool opened) {
    // Call it while the entry from FindPreviousFile is still last. After a failed open the entry
    // stays.
    if (opened && !state.settings.playback_history.empty()) state.settings.playback_history.pop_back();
}

}  // namespace player_core
