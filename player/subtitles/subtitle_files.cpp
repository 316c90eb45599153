#include "player/subtitles/subtitle_files.h"

// Placeholder: the subtitle files beside the movie replace these two.
bool LoadSubtitleFile(render_context*, const std::wstring&) { return false; }
bool SelectSubtitleFile(render_context*, const player_core::LocalSubtitleCandidate&) { return false; }
