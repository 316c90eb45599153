#pragma once

// Runs the menu entry the user picked in a popup menu or a combo list: the
// argument checks, settings changes, saving, the OSD confirmation and the
// refresh that follows. UI thread.

#include "player/commands/after_playback_actions.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

struct render_context;

namespace player_core {
struct MenuCommand;
struct PlayerState;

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
