#pragma once

// Opening media, the session's settings save, the open dialogs and drag
// and drop. UI thread.

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include "player/media/protected_files.h"  // the protected files' entry points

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
