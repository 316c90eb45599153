#pragma once

// Subtitle files beside the movie, as the shell loads them. UI thread.

#include "player/subtitles/local_subtitles.h"

#include <windows.h>
#include <commdlg.h>

#include <string>

struct render_context;

// Adds the file to the playing media as the selected subtitle, lists it in
// local_subtitles and shows its name; false without a player, for a name
// without a subtitle extension or when libVLC refuses it.
bool LoadSubtitleFile(render_context* context, const std::wstring& path);
// Makes an entry of local_subtitles the active subtitle: its track when the
// player has one, else the file added anew.
bool SelectSubtitleFile(render_context* context, const player_core::LocalSubtitleCandidate& entry);
// The open-file dialog for a subtitle file; the chosen file is loaded.
void ShowOpenSubtitleDialog(render_context* context);

// The common open-file dialog (GetOpenFileNameW); tests replace it. Null
// restores the real one.
using OpenFileDialogFunction = BOOL (*)(OPENFILENAMEW* dialog);
void SetOpenFileDialogForTesting(OpenFileDialogFunction dialog);
// Runs the common open-file dialog (or the test's stand-in).
BOOL RunOpenFileDialog(OPENFILENAMEW* dialog);
