#pragma once

// Resume positions per medium in Autoresume.ini (unnamed section, key = the
// UTF-8 path or URL as opened, value = milliseconds) and the playback history
// in section PlaybackHistory of SettingsX.ini. UI thread only.

#include <cstdint>

namespace player::platform {
class SettingsServices;
}

namespace player::settings {

struct IniDocument;
struct PlayerSettings;

// The position to resume `media_path` at: its Autoresume.ini entry when that
// is above 0, else AutoResumePos when the path is AutoResumeFile ignoring
// letter case and the position is at least 1. False, with 0, when none is
// known; false without an output.
bool GetResumePosition(platform::SettingsServices& services, const PlayerSettings* settings,
                       const wchar_t* media_path, int64_t* position_ms);

// Stores the position of a medium stopped at `position_ms` of `length_ms`:
// within the last five seconds of a medium longer than that, five seconds
// before its end; never below 0. Nothing is written when Autoresume.ini
// exists but cannot be read, so the other positions are kept. Failures are
// not reported.
void RecordResumePosition(platform::SettingsServices& services, const PlayerSettings& settings,
                          const wchar_t* media_path, int64_t position_ms, int64_t length_ms);

// The position RecordResumePosition stores.
int64_t StoredResumePosition(int64_t position_ms, int64_t length_ms);

// Rewrites SettingsX.ini with the current playback history. False, without
// writing, when the file exists but cannot be read, or could not be read at
// the last load.
bool SavePlaybackHistory(platform::SettingsServices& services, const PlayerSettings* settings);

// Section PlaybackHistory of the document becomes keys "1".."10" of the
// first ten entries of the history; it stays, empty, for an empty history.
void PutPlaybackHistory(IniDocument* document, const PlayerSettings* settings);

}  // namespace player::settings
