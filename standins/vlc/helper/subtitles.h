#pragma once

// Subtitle tracks of films and subtitle files, read with libavformat (libVLC
// 3 has no way to hand out subtitle text, and its MP4 writer loses cues).

#include "standins/vlc/helper/jobs.h"

#include <optional>
#include <string>

namespace vlc_standin::helper {

// The index among all the file's streams of its subtitle track `track`
// (0-based among its subtitle streams); nothing, with a reason, otherwise.
std::optional<int> SubtitleStreamIndex(const std::string& path, int track, std::string* why);

// Text subtitle track `track` of a film or subtitle file written as SRT
// (UTF-8, CR LF, cues numbered from 1 in time order, styling dropped). The
// value is the stream index of the track.
JobResult ExtractSubtitleTrack(const std::string& input, int track, const std::string& output, JobContext& job);

// "{\i1}Hi\Nthere" -> "Hi\nthere": the text of an ASS dialogue line's text field.
std::string PlainSubtitleText(const std::string& ass_text);

}  // namespace vlc_standin::helper
