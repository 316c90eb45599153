#pragma once

// vlc_lib: the media library's file operations of the player's libVLC build
// (audio level and profile analysis, AI audio mixing, track extraction and
// muxing, subtitle extraction). They work on files, outside any player, and
// block their caller until they finish; the voice-over runs them on its
// worker threads. Wide paths become UTF-8; a path that converts to nothing
// fails the checks. A failed check returns false without calling libVLC.
// The callbacks are passed through and may run on libVLC's own threads.
// Nothing here throws or keeps state.

#include "player/playback/libvlc4.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vlc_lib {

using ExtensionProgressCallback = libvlc_devurorov_progress_cb;  // (opaque, percent)
using ExtensionCancelCallback = libvlc_devurorov_cancel_cb;      // (opaque) -> true: stop

struct AudioStreamInfo {
    int64_t duration_us = 0;
    int32_t second_count = 0;
    int32_t channels = 0;
};

struct AudioProfilePoint {
    int64_t time_us = 0;
    double level_db = 0.0;
    double peak_db = 0.0;
};

// The two levels (dB) of a file; the voice-over passes a, b, c = 0, 0, 12.
bool AnalyzeAudioLevel(const std::wstring& path, unsigned a, unsigned b, unsigned c, std::pair<double, double>* out,
                       ExtensionProgressCallback progress, void* opaque);
// A negative track counts as 0.
bool GetAudioInfo(const std::wstring& path, int track, AudioStreamInfo* out);
// The level points of [from, to) in steps of `step` (µs), in time order. On
// failure, or when libVLC reports more points than the buffer holds, the
// list is left as it was.
bool AnalyzeAudioProfileSegment(const std::wstring& path, int track, int64_t from_us, int64_t to_us, int64_t step_us,
                                std::vector<AudioProfilePoint>* out, ExtensionProgressCallback progress,
                                void* opaque);
// An empty language is passed as null.
bool MixAiAudio(const std::wstring& source, const std::wstring& narration, const std::wstring& output, int track,
                unsigned channels, const std::string& language, ExtensionProgressCallback progress, void* opaque,
                double voice_gain, double film_gain, double film_level_db, double fourth);
bool MixAiAudioSegment(const std::wstring& source, const std::wstring& narration, const std::wstring& part_output,
                       int track, unsigned channels, const std::string& language, int64_t start_frame,
                       int64_t frame_count, double voice_gain, double film_gain, double film_level_db, double fourth,
                       int64_t lead_in_frames, ExtensionProgressCallback progress, void* opaque);
// Three lists of equal, non-zero length.
bool ConcatAiAudioChunkFiles(const std::vector<std::wstring>& part_paths, const std::vector<int64_t>& skip_frames,
                             const std::vector<int64_t>& keep_frames, const std::wstring& output,
                             const std::string& language);
// libVLC's result unchanged: -1 failure (libvlc_errmsg tells why), -2
// cancelled through the cancel callback, anything else success. No checks.
int ExtractAudioTrack(const std::wstring& film, unsigned track, const std::wstring& output, int64_t* stream_value,
                      ExtensionProgressCallback progress, ExtensionCancelCallback cancel, void* opaque);
// The new track is titled "DEVUrorov ZUV"; an empty language is passed as "".
int MuxAudioTrack(const std::wstring& film, const std::wstring& audio_track, const std::wstring& output,
                  int64_t stream_value, const std::string& language, ExtensionProgressCallback progress,
                  ExtensionCancelCallback cancel, void* opaque);
// `index` is set to -1 first and stays so on failure.
bool GetSubtitleStreamIndex(const std::wstring& path, int track, int32_t* index);
// `out` (may be null) is set to -1 first and stays so on failure.
bool ExtractSubtitle(const std::wstring& input, int track, const std::wstring& srt_output, int32_t* out);

}  // namespace vlc_lib
