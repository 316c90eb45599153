#pragma once

// The narrator's level against the film: the volume curve, the follower
// that turns the film's measured loudness into the narrator player's
// volume, the gated loudness of level points and the movie-reference job.

#include "player/playback/pcm_level_meter.h"
#include "player/playback/vlc_lib_extensions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player_core {

class DadoriZIJob;

// Level offset in dB of a volume on a scale: 16.5x - x^2 - 6 with
// x = value / scale clamped to 0..1 (0 when scale <= 0).
double VolumeCurve(double value, double scale);

// UI thread.
class NarratorVolumeFollower {
public:
    void SetReference(double reference_db);
    void ResetClock() { last_time_ms_ = 0; }
    void SetOverride(double level_db) {
        override_level_db_ = level_db;
        override_set_ = true;
    }
    void ClearOverride() {
        override_level_db_ = 0.0;
        override_set_ = false;
    }
    // The narrator player's volume 0..1000.
    int ComputeVolume(const PcmLevelMeter::Snapshot& snapshot, unsigned film_volume, int narrator_volume,
                      uint64_t now_ms, bool hold);

    bool OverrideSet() const { return override_set_; }
    double OverrideLevel() const { return override_level_db_; }
    double SmoothedOffset() const { return smoothed_offset_db_; }

private:
    double override_level_db_ = 0.0;
    bool override_set_ = false;
    double reference_level_db_ = 0.0;
    double smoothed_offset_db_ = 0.0;
    uint64_t last_time_ms_ = 0;
    bool initialised_ = false;
};

struct GatedLevel {
    double level_db = 0.0;
    double peak_db = 0.0;
};

std::optional<GatedLevel> GatedLoudness(const std::vector<vlc_lib::AudioProfilePoint>& points);

// The movie-reference job's body (job thread): posts the film's gated
// loudness minus 3.0103 dB as a SetValue update without a control.
void MeasureMovieReferenceLevel(DadoriZIJob& job, uint64_t token, const std::wstring& film_path, int audio_track);

}  // namespace player_core
