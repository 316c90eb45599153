#pragma once

// The platform-free playback commands: stop, pause and resume, volume,
// playback rate, subtitle delay, relative seek, A-B repeat, the pending
// resume seek and the choice of tracks in the preferred language. They
// drive libVLC through vlc_lib and tell the user what they did through the
// PlaybackHost, one OSD text each. UI thread only; no lock of their own.
//
// Every command does nothing (returns false or -1) without a media player;
// those that take the state by pointer also accept null.

#include "player/state/player_state.h"
#include "player/commands/playback_host.h"
#include "player/playback/vlc_lib_tracks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace player_core {

// Clears the pending resume, the seek acceleration and the A-B loop, stops
// the narration and leaves the media paused at its start, marked stopped.
void StopPlayback(PlayerState* state, PlaybackHost& host);
// A stopped or failed media with a path is reopened; otherwise the pause
// toggles with the narration.
void TogglePause(PlayerState* state, PlaybackHost& host);
// The Volume setting plus delta, within 0..200; an increase unmutes.
void ChangeVolume(PlayerState& state, PlaybackHost& host, int delta);
// libVLC's rate (1 when it reports none) plus delta, within 0.5..4.
void ChangePlaybackRate(PlayerState& state, PlaybackHost& host, float delta);
// Unbounded, in whole seconds.
void ChangeSubtitleDelay(PlayerState& state, PlaybackHost& host, int delta_seconds);
// Seeks by delta from base_ms (a negative base: the current time), within
// 0..length; cancels a pending resume. The target, or -1 when nothing was
// done (no player, or the media is not seekable).
long long SeekPlaybackRelative(PlayerState& state, PlaybackHost& host, int delta_ms,
                               const std::function<void(long long)>& on_seek, long long base_ms);
// Sets A, then B (the loop starts at A), then switches the loop off.
void CycleRepeatFragment(PlayerState* state, PlaybackHost& host, const std::function<void(long long)>& on_seek);
// Applies a pending resume point once the media is seekable; on_seek gets
// the time sought to, or -1 for a seek by position.
bool ApplyResumeSeek(PlayerState* state, const std::function<void(long long)>& on_seek);
// Once per media: the audio track in the preferred language, and forced
// subtitles in it (audio in that language) or its subtitles (audio in
// another). True when a track changed.
bool AutoSelectPreferredTracks(PlayerState* state, uint64_t now_ms);

// Lower-cased, then only '0'-'9' and 'a'-'z' kept.
std::wstring NormalizeTrackText(const std::wstring& text);
// The aliases of a language setting: its table row, else the normalised
// text alone; empty for an empty setting.
std::vector<std::wstring> LanguageAliases(const std::wstring& language);
// The first track whose language or whole name is an alias; else the first
// whose name holds an alias of at least 3 characters. Only forced tracks
// when `forced_only`. Null when none matches.
const vlc_lib::TrackInfo* FindPreferredTrack(const std::vector<vlc_lib::TrackInfo>& tracks,
                                             const std::vector<std::wstring>& aliases, bool forced_only);

}  // namespace player_core

// The first selected track, or null.
const vlc_lib::TrackInfo* FindSelectedTrack(const std::vector<vlc_lib::TrackInfo>& tracks);
