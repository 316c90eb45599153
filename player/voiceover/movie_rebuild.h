#pragma once

// A copy of the film with one more audio track: the chosen film track with
// the narration mixed in. The audio work is done by the libVLC build's file
// operations; this fixes what they get, in which order, and the checks
// around them. Job thread, with the worker platform installed.

#include "player/playback/vlc_lib_extensions.h"
#include "player/voiceover/dadorizi_request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player_core {

class DadoriZIWorkerPlatform;

struct AudioStatistics {
    int64_t duration_us = 0;
    int32_t second_count = 0;
    int32_t channels = 0;
    double level_db = 0.0;
    double peak_db = 0.0;
    std::vector<vlc_lib::AudioProfilePoint> points;  // by time
};

struct MixParameters {
    unsigned channels = 2;
    double channel_offset_db = 0.0;  // C
    double film_level_db = 0.0;      // Lm
    double voice_level_db = 0.0;     // Lv
    double attenuation_db = 0.0;     // A
    double film_gain = 1.0;          // gm
    double voice_gain = 1.0;         // gv
    std::string language;            // three letters, or empty
};

MixParameters ComputeMixParameters(const DadoriZIRequest& request, double film_level_db, double voice_level_db);

// The context of the libVLC callbacks, which may run on libVLC's threads:
// they use the platform pointer taken on the job thread, never the
// thread-local one.
struct AudioJobContext {
    const DadoriZIRequest* request = nullptr;
    DadoriZIWorkerPlatform* platform = nullptr;
};
void ReportAudioJobProgress(void* context, int percent);
bool IsAudioJobCancelled(void* context);

// Threads for analysing or mixing audio of the duration: one less than the
// cores (one below 3), one per 96 MiB of memory above 512 MiB, one per 30 s.
int ChooseAnalysisThreadCount(int64_t duration_us);
// Test seam: the core count; null restores GetActiveProcessorCount.
using ProcessorCountSource = unsigned (*)();
void SetProcessorCountSourceForTesting(ProcessorCountSource source);

// Duration, counts and gated level of track 0 of the file, analysed in
// parallel segments.
bool AnalyzeMovieLoudness(const DadoriZIRequest& request, const std::wstring& audio_path, AudioStatistics* out);

// The 1024-sample frames at 48 kHz that hold the duration.
int64_t MixFrameCount(int64_t duration_us);
// The parts + 1 frame boundaries of a split mix, each inner one at the
// quietest film point within 120 s of the even split, every part at least
// 1406 frames; nothing when no cut can be found.
std::optional<std::vector<int64_t>> ChooseMixBoundaries(int parts, const AudioStatistics& film,
                                                        const AudioStatistics& voice, const MixParameters& mix);

// Mixes in one pass, or in parallel parts joined afterwards. False when the
// single pass fails; the split mix throws its own errors.
bool MixNarrationIntoTrack(const DadoriZIRequest& request, const std::wstring& source_audio,
                           const std::wstring& narration, const std::wstring& mixed_track,
                           const AudioStatistics& film, const AudioStatistics& voice);

// Throw through ThrowDiskSpaceError when the volume lacks the room.
void CheckSpaceForRebuild(const DadoriZIRequest& request, const std::wstring& film_path,
                          const std::wstring& rebuilt_path);
void CheckSpaceForMux(const DadoriZIRequest& request, const std::wstring& film_path, const std::wstring& mixed_track,
                      const std::wstring& rebuilt_path);
[[noreturn]] void ThrowDiskSpaceError(const DadoriZIRequest& request, uint64_t missing_bytes);

// Throws for -1 with libVLC's error message; other values return.
void CheckRemuxResult(const DadoriZIRequest& request, int result);

void PostOpenNarratedMovie(const DadoriZIRequest& request, const std::wstring& rebuilt_path, int64_t position_ms);

// The whole rebuild after the narration was downloaded: writes the
// narration, extracts, analyses, mixes and muxes, moves the outputs into
// place and asks the UI to open the rebuilt film. True on success; false
// when cancelled; a failure throws std::runtime_error with its message.
bool RebuildMovieWithNarration(const DadoriZIRequest& request, const std::vector<uint8_t>& narration_bytes,
                               const std::wstring& narration_path, const std::wstring& rebuilt_path,
                               bool output_folder);

}  // namespace player_core
