#pragma once

// The online subtitle services as the shell calls them. UI thread.

#include "player/subtitles/opensubtitles_result.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct render_context;

// Each service runs one job at a time: a start while it runs returns false.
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
bool StartUpload(render_context* context);
void Cancel();
}  // namespace napisy24
namespace napiprojekt {
// The external NapiProjekt program is installed; its path into `path`
// when given.
bool FindProgram(std::wstring* path);
bool StartAutomaticCheck(render_context* context);
bool RunProgramDownload(render_context* context);
bool RunProgramUpload(render_context* context);
void Cancel();
// The status text of a message the program sent with WM_COPYDATA.
std::wstring ProgramMessageText(const COPYDATASTRUCT* data);
// Ends the running program.
void KillProgram();
}  // namespace napiprojekt

// Writes downloaded subtitle bytes as a file beside the movie.
bool SaveSubtitleNextToMedia(const std::wstring& media_path, const std::wstring& extension,
                             const std::vector<uint8_t>& data, std::wstring* saved_path);

// WM_PLAYER_NAPISY24_UPDATE, WM_PLAYER_NAPIPROJEKT_UPDATE and
// WM_PLAYER_OPENSUBTITLES_UPDATE: the matching service's queued results.
void ApplySubtitleServiceUpdates(render_context* context, UINT message);
// Every status tick: the automatic search and upload rules, through the
// window's subtitle host.
void RunAutomaticSubtitleServices(render_context* context);
// Every status tick: the file the NapiProjekt program is to write.
void PollPendingSubtitleFile(render_context* context);
