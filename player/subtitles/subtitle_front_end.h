#pragma once

// The subtitle operations the menus call. UI thread.
// Placeholders: the subtitle front end replaces every declaration here.

#include "player/subtitles/subtitle_host.h"

#include "player/subtitles/local_subtitle_candidate.h"

#include <cstddef>
#include <string>
#include <vector>

struct render_context;

namespace player_core {
struct PlayerState;

// Forgets the external subtitle file, keeps the track id and sets
// subtitles_off for "none". Placeholder.
void SetSubtitleTrackChoice(PlayerState& state, const std::string& track_id);
// The subtitle menu commands; each shows its own OSD texts. Placeholders.
void SearchOpenSubtitles(PlayerState& state, SubtitleHost& host);
void DownloadOpenSubtitlesResult(PlayerState& state, SubtitleHost& host, size_t index);
void DownloadNapiProjektSubtitles(PlayerState& state, SubtitleHost& host);
void UploadNapiProjektSubtitles(PlayerState& state, SubtitleHost& host, bool report);

class LocalSubtitleServices;
// The subtitle files in the media's folder. Placeholder.
void FindLocalSubtitles(const std::wstring& media_path, LocalSubtitleServices& services,
                        std::vector<LocalSubtitleCandidate>* out);
// The subtitle file to attach to a new media; empty for none. Placeholder.
std::wstring ChooseLocalSubtitle(const std::wstring& media_path, const std::vector<LocalSubtitleCandidate>& found,
                                 LocalSubtitleServices& services);
// Forgets the previous media's subtitle-service state. Placeholder.
void ResetSubtitleServiceState(PlayerState* state, SubtitleHost& host);
}  // namespace player_core

// ".txt", ".sub", ".srt", ".ssa", ".smi" or ".ass", ignoring case. Placeholder.
bool IsSubtitleFileName(const wchar_t* path);

// The subtitle file dialog. Placeholder.
void ShowOpenSubtitleDialog(render_context* context);
