#pragma once

// Opening media, the session's settings save, drag and drop and the
// protected files' relock. UI thread.

#include <windows.h>
#include <shellapi.h>

#include <string>

struct render_context;

// The one entry through which every media is opened.
bool OpenMedia(render_context* context, const std::wstring& path, bool skip_resume, bool add_to_history);
// Saves SettingsX.ini with the current playback state.
void SavePlayerSettings(render_context* context);
// Protects again the file that was unlocked for playback.
void RelockProtectedFile(render_context* context);
// Stops playback (bounded by `stop_wait_ms`) and protects the unlocked file
// again; `report` shows a box on failure. True when nothing stays unlocked.
bool StopAndRelockProtectedFile(render_context* context, DWORD stop_wait_ms, bool report);
void HandleDroppedFiles(render_context* context, HDROP drop);
// Placeholder: opening media, its dialogs and the protected files replace
// these (bodies in player/app/input_placeholders.cpp).
void PlayPreviousFile(render_context* context);
// kind 2: video files.
void ShowOpenMediaDialog(render_context* context, int kind);
void TogglePasswordProtection(render_context* context);
