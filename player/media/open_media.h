#pragma once

// Opening media, the session's settings save, drag and drop and the
// protected files' relock. UI thread.

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <string>
#include <vector>

struct render_context;
struct OpenUrlDialogResult;

// The one entry through which every media is opened: true when libVLC
// accepted and started it. `skip_resume` turns the resume lookup off;
// `add_to_history` lets the outgoing path enter the playback history.
bool OpenMedia(render_context* context, const std::wstring& path, bool skip_resume, bool add_to_history);
// Appends the outgoing path (its password stripped) to the playback
// history unless it is empty, the new path or already the last entry;
// keeps the 10 newest.
void PushPlaybackHistory(std::vector<std::wstring>& history, const std::wstring& previous_path,
                         const std::wstring& new_path);
// Saves SettingsX.ini with the current playback state (the resume position
// under the password-stripped path). Never waits on a worker.
void SavePlayerSettings(render_context* context);
// Protects again the file that was unlocked for playback.
void RelockProtectedFile(render_context* context);
// Stops playback (bounded by `stop_wait_ms`) and protects the unlocked file
// again; `report` shows a box on failure. True when nothing stays unlocked.
bool StopAndRelockProtectedFile(render_context* context, DWORD stop_wait_ms, bool report);
// Placeholder: protected files replace this; true while a protected file
// is unlocked for playback.
bool HasUnlockedFile(render_context* context);
// Placeholder: protected files replace this; 0 the file may be opened,
// 1 refused, 2 failed.
int UnlockProtectedFile(render_context* context, const std::wstring& path, const std::string& previous_password);
// Placeholder: protected files replace this; cancels an open password dialog.
void ClosePasswordDialog(render_context* context);

// Files dropped on the main window; the caller releases the drop.
void HandleDroppedFiles(render_context* context, HDROP drop);

// The open-file dialog; filter 1 media, 2 video, 3 audio, 4 all.
void ShowOpenMediaDialog(render_context* context, int filter_index);
// The multi-select dialog (0 media files, 1 playlists); empty when
// cancelled.
std::vector<std::wstring> ShowAddFilesDialog(render_context* context, int kind);
// Runs the Open-URL dialog and acts on its answer.
void OpenUrlFromDialog(render_context* context);
// What OpenUrlFromDialog does with an answer: plays, enqueues or hands a
// playlist URL to the loader.
void ActOnOpenUrlResult(render_context* context, const OpenUrlDialogResult& result);
// False when either is null or the path has no '.'; else the text from the
// last '.' equals `extension` ignoring case.
bool HasExtension(const wchar_t* path, const wchar_t* extension);

// The open-file dialogs' filter strings: name and pattern pairs, each
// NUL-terminated, with an extra NUL at the end.
std::wstring OpenMediaDialogFilter(render_context* context);
std::wstring AddFilesDialogFilter(render_context* context, int kind);
// The paths a multi-select dialog's buffer names: one path, or a folder and
// the file names after it. `size` bounds the read.
std::vector<std::wstring> ParseMultiSelectBuffer(const wchar_t* buffer, size_t size);
// GetOpenFileNameW, or the test's stand-in; null restores the system's.
using OpenFileDialogFunction = BOOL (*)(OPENFILENAMEW* dialog);
void SetOpenFileDialogForTesting(OpenFileDialogFunction function);
// Placeholder: protected files replace this (body in player/app/input_placeholders.cpp).
void TogglePasswordProtection(render_context* context);
