#pragma once

// The online subtitle services bound to the player's window: the input
// records built from the player state, the job starts with a callback that
// wakes the main window, and the NapiProjekt desktop program. UI thread;
// only the callbacks run on worker threads.

#include "player/subtitles/napisy24_client.h"
#include "player/subtitles/opensubtitles_client.h"
#include "player/subtitles/opensubtitles_result.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct render_context;

// `current_path`, the account (ESubOSUser, ESubOSPass) and the preferred
// language (CSubLang lower-cased, else the system's).
player::core::subtitle_services::OpenSubtitlesInput MakeOpenSubtitlesInput(
    const render_context* context, const player::core::subtitle_services::SubtitlePlatformServices& platform);
// The media, its subtitle file, the UI language, the length and the video
// size and frame rate (the selected video track's values win).
player::core::subtitle_services::Napisy24Input MakeNapisy24Input(const render_context* context);

// Each start is refused (false) for a null state, an empty media path or a
// URL, and while the service runs a job; a thread that cannot be created
// also gives false.
namespace opensubtitles {
bool StartSearch(render_context* context, bool automatic, bool download_first);
bool StartDownload(render_context* context, const Result& result);
void Cancel();
// 16 lower-case hex digits; empty when the file has no fingerprint or is
// smaller than 131072 bytes.
std::string MovieHashText(const std::wstring& path);
}  // namespace opensubtitles
namespace napisy24 {
bool StartDownload(render_context* context, bool automatic);
// Also refused without a subtitle file. Reports nothing.
bool StartUpload(render_context* context);
void Cancel();
}  // namespace napisy24
namespace napiprojekt {
bool StartAutomaticCheck(render_context* context);
void Cancel();

// The NapiProjekt desktop program ("napisy.exe"): the registry's
// HKCU\SOFTWARE\Napiprojekt "Path" (default view, then the 32-bit view),
// then the two Program Files folders. Its path into `path` when given.
bool FindProgram(std::wstring* path);
// The registry's "Path", opened with KEY_QUERY_VALUE | `flags`; only a
// path of an existing file.
bool ReadRegistryPath(REGSAM flags, std::wstring* path);
// Starts the program with the parameters and the owner window.
bool RunProgram(HWND window, const std::wstring& parameters);
// "<media>" -pobierz -handle=<main window>
bool RunProgramDownload(render_context* context);
// "<media>" "<subtitle>" -dodaj -handle=<main window>
bool RunProgramUpload(render_context* context);
// The ANSI text of a message the program sent with WM_COPYDATA, without
// trailing NULs.
std::wstring ProgramMessageText(const COPYDATASTRUCT* data);
// Ends every running "napisy.exe".
void KillProgram();
}  // namespace napiprojekt

// Writes downloaded subtitle bytes as a file beside the movie.
bool SaveSubtitleNextToMedia(const std::wstring& media_path, const std::wstring& extension,
                             const std::vector<uint8_t>& data, std::wstring* saved_path);
