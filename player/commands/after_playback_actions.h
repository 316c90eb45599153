#pragma once

// The seven after-playback actions: their menu command ids, text keys and
// Polish labels. The action handler and the menu check marks read the same
// table.

#include <cstdint>

namespace player_core {

struct AfterPlaybackActionRow {
    int32_t command_id;
    int32_t action;  // AfterPlaybackAction
    const char* key;
    const wchar_t* label;  // Polish
};

inline constexpr AfterPlaybackActionRow kAfterPlaybackActions[] = {
    {34, 1, "AfterShutdownAction", L"Wyłącz komputer"},
    {35, 2, "AfterShutdownAction", L"Wyłącz komputer"},
    {36, 3, "AfterHibernateAction", L"Hibernacja"},
    {37, 4, "AfterSuspendAction", L"Uśpij"},
    {38, 5, "AfterLogoffAction", L"Wyloguj"},
    {39, 6, "AfterMonitorAction", L"Wyłącz monitor"},
    {40, 7, "AfterClosePlayerAction", L"Zamknij DEVUrorov"},
};

// The row of the action; null outside 1..7.
inline const AfterPlaybackActionRow* FindAfterPlaybackAction(int32_t action) {
    for (const AfterPlaybackActionRow& row : kAfterPlaybackActions)
        if (row.action == action) return &row;
    return nullptr;
}

}  // namespace player_core
