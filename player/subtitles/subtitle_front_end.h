#pragma once

// The subtitle front end: when the online subtitle services run, what the
// user is offered and how found subtitles are saved and loaded. Platform-
// free; everything platform-bound goes through SubtitleHost. Every
// operation but SetSubtitleTrackChoice does nothing and returns false for a
// null state. UI thread.

#include "player/subtitles/subtitle_host.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace player_core {
struct PlayerState;

// Subtitles are on and an external file is loaded or a track selected.
bool HasActiveSubtitles(const PlayerState* state);
// The menu's choice of a subtitle track: forgets the external file; "none"
// switches subtitles off.
void SetSubtitleTrackChoice(PlayerState* state, const std::string& track_id);
// A new media: offers, results, requests and started flags are forgotten
// (not subtitles_notice_until) and the notice hides.
void ResetSubtitleServiceState(PlayerState* state, SubtitleHost& host);
bool TryAutomaticOpenSubtitlesSearch(PlayerState* state, SubtitleHost& host);
bool TryAutomaticNapiProjektCheck(PlayerState* state, SubtitleHost& host);
// Every status tick: the automatic search 3 s after opening a long local
// film without subtitles, and the automatic uploads after 60 s.
void RunAutomaticSubtitleServices(PlayerState* state, SubtitleHost& host);

// The menu commands; each shows its own on-screen texts.
bool SearchOpenSubtitles(PlayerState* state, SubtitleHost& host);
bool DownloadOpenSubtitlesResult(PlayerState* state, SubtitleHost& host, size_t index);
bool DownloadNapiProjektSubtitles(PlayerState* state, SubtitleHost& host);
bool UploadNapiProjektSubtitles(PlayerState* state, SubtitleHost& host, bool report);

// Writes the bytes beside the movie and loads the file; a non-empty source
// link is remembered for the saved path.
bool SaveAndLoadSubtitle(PlayerState* state, SubtitleHost& host, const std::wstring& media_path,
                         const std::wstring& extension, const std::vector<uint8_t>& data,
                         const std::wstring& source_link);
// The click on the found-subtitles notice.
void AcceptFoundSubtitles(PlayerState* state, SubtitleHost& host);

// Drain the service's queued updates, oldest first.
void ApplyNapisy24Updates(PlayerState* state, SubtitleHost& host);
void ApplyNapiProjektUpdates(PlayerState* state, SubtitleHost& host);
void ApplyOpenSubtitlesUpdates(PlayerState* state, SubtitleHost& host);

}  // namespace player_core
