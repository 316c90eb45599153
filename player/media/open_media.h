#pragma once

// Opening media, the session's settings save, drag and drop and the
// protected files' relock. UI thread.

#include <windows.h>
#include <shellapi.h>

#include "player/media/protected_files.h"  // the protected files' entry points

#include <string>
#include <vector>

struct render_context;

// The one entry through which every media is opened.
bool OpenMedia(render_context* context, const std::wstring& path, bool skip_resume, bool add_to_history);
// Saves SettingsX.ini with the current playback state.
void SavePlayerSettings(render_context* context);
void HandleDroppedFiles(render_context* context, HDROP drop);

// Placeholders below: the open dialogs replace them.
// The open-file dialog; filter 1 media, 2 video, 3 audio, 4 all. Placeholder.
void ShowOpenMediaDialog(render_context* context, int filter_index);
// The multi-select dialog (0 media files, 1 playlists); empty when
// cancelled. Placeholder.
std::vector<std::wstring> ShowAddFilesDialog(render_context* context, int kind);
// Runs the Open-URL dialog and acts on its answer. Placeholder.
void OpenUrlFromDialog(render_context* context);
