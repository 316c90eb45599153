#pragma once

// Runs the menu entry the user picked in a popup menu or a combo list: the
// argument checks, settings changes, saving, the OSD confirmation and the
// refresh that follows. UI thread.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

struct render_context;

namespace player_core {
struct MenuCommand;
struct PlayerState;

// One after-playback action with the menu command that sets it.
struct AfterPlaybackActionRow {
    int32_t command_id;
    int32_t action;
    const char* text_key;
    const wchar_t* polish_label;
};

// Commands 34..40 and actions 1..7, in that order.
inline constexpr AfterPlaybackActionRow kAfterPlaybackActions[] = {
    {34, 1, "AfterShutdownAction", L"Wyłącz komputer"},
    {35, 2, "AfterShutdownAction", L"Wyłącz komputer"},
    {36, 3, "AfterHibernateAction", L"Hibernacja"},
    {37, 4, "AfterSuspendAction", L"Uśpij"},
    {38, 5, "AfterLogoffAction", L"Wyloguj"},
    {39, 6, "AfterMonitorAction", L"Wyłącz monitor"},
    {40, 7, "AfterClosePlayerAction", L"Zamknij DEVUrorov"},
};

// The platform-free part of the toggles 32, 34-40 and 42-44; false, with
// nothing changed, for any other command.
bool ApplyMenuToggle(PlayerState& state, const MenuCommand& command);

// All digits and within size_t; else none.
std::optional<size_t> ParseWholeNumber(const std::string& text);
// The digits at the start (saturating); 0 when there are none.
size_t LeadingNumber(const std::string& text);
}  // namespace player_core

// Parses the entry id and runs its command.
void RunMenuCommand(render_context* player, const std::string& item_id);

// The settings form's font name becomes FontFamily and the preview's font;
// the subtitle-service options are read back from the form.
void UpdateFontPreview(render_context* player);

// The folder dialog of the playlist commands: true with the chosen folder.
// Tests replace it; null restores the real dialog.
using FolderDialog = bool (*)(HWND owner, const std::wstring& title, std::wstring* folder);
void SetFolderDialogForTesting(FolderDialog dialog);
