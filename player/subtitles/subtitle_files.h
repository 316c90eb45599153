#pragma once

// Subtitle files beside the movie, as the shell loads them. UI thread.

#include "player/subtitles/local_subtitle_candidate.h"

#include <string>

struct render_context;

// Adds the file to the playing media as a subtitle track.
bool LoadSubtitleFile(render_context* context, const std::wstring& path);
// Makes an entry of local_subtitles the active subtitle track.
bool SelectSubtitleFile(render_context* context, const player_core::LocalSubtitleCandidate& entry);
