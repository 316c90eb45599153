/*
 * Computes how loud the narrator should play against the film. A background job samples the film's
 * audio, reduces the level points to one gated loudness and posts it as an update; such a level
 * can be given to the follower as its override. On each call the follower compares the film's
 * level with the reference, smooths the difference over time and combines it with both volume
 * settings. Its state between calls is the smoothed offset and the time of the last call.
 */
#include "player/voiceover/narrator_volume.h"

#include "player/voiceover/dadorizi_job.h"

#include <algorithm>
#include <cmath>

namespace player_core {

namespace {

constexpr double kNoLevelDb = -20.0;
constexpr double kRisingSeconds = 1.0;
constexpr double kFallingSeconds = 0.4;
constexpr double kMaxStepSeconds = 0.5;
// From 51.2 s on, duration / 32 is at least 1.6 s, so the last piece, which starts at 31/32 of the
// film, still ends within it. Keep this limit in step with the piece length and count.
constexpr int64_t kWholeFilmLimitUs = 51200000;
constexpr int64_t kPieceUs = 1600000;
constexpr int64_t kStepUs = 400000;
constexpr int kPieces = 16;
constexpr double kAbsoluteGateDb = -70.0;
constexpr double kNoPeakDb = -120.0;
// This is 10 * log10(2), so subtracting it halves the power.
constexpr double kStereoToMonoDb = 3.010299956639812;

double PowerDb(double power) { return 10.0 * std::log10(power); }

}  // namespace

double VolumeCurve(double value, double scale) {
    const double x = scale <= 0.0 ? 0.0 : std::clamp(value / scale, 0.0, 1.0);
    return 16.5 * x - x * x - 6.0;
}

// Also drops the override, so an override must be set after the reference. The next volume takes
// its target at once instead of gliding from the old offset.
void NarratorVolumeFollower::SetReference(double reference_db) {
    override_set_ = false;
    reference_level_db_ = reference_db;
    smoothed_offset_db_ = 0.0;
    last_time_ms_ = 0;
    initialised_ = false;
}

int NarratorVolumeFollower::ComputeVolume(const PcmLevelMeter::Snapshot& snapshot, unsigned film_volume,
                                          int narrator_volume, uint64_t now_ms, bool hold) {
    // Leaves before the logarithm of the film volume, which has no finite value at 0. The time is
    // still stored, so the muted span does not count as smoothing time later.
    if (narrator_volume <= 0 || film_volume == 0) {
        last_time_ms_ = now_ms;
        return 0;
    }
    const double measured =
        override_set_ ? override_level_db_ : (snapshot.valid ? snapshot.long_term_db : kNoLevelDb);
    // Adds up to 2 dB when the short-term level stands out from the long-term one. Below 3 dB
    // there is no bonus; at 10 dB, (10 - 3) * 0.35 = 2.45 is cut to 2. It applies with an override
    // too.
    const double crest =
        snapshot.valid ? std::clamp((snapshot.smoothed_db - snapshot.long_term_db - 3.0) * 0.35, 0.0, 2.0) : 0.0;
    const double target = std::clamp(crest + measured - reference_level_db_, -60.0, 36.0);
    // The first call jumps to the target. Later ones move only when not held and when the clock
    // has not gone back, as the unsigned difference would wrap.
    if (!initialised_) {
        smoothed_offset_db_ = target;
        initialised_ = true;
    } else if (!hold && last_time_ms_ != 0 && last_time_ms_ <= now_ms) {
        const double dt = std::min(static_cast<double>(now_ms - last_time_ms_) / 1000.0, kMaxStepSeconds);
        const double tau = target > smoothed_offset_db_ ? kRisingSeconds : kFallingSeconds;
        // Closes a share of the gap that depends on the elapsed time: 0.5 s when rising closes 39
        // percent, 0.1 s when falling 22 percent.
        smoothed_offset_db_ += (1.0 - std::exp(-dt / tau)) * (target - smoothed_offset_db_);
    }
    last_time_ms_ = now_ms;
    const double u = std::min(narrator_volume / 200.0, 1.0);
    const double r = std::min(film_volume / 200.0, 1.0);
    // Equal settings cancel the two curves and leave 2 dB. With the film at 100, the narrator at
    // 200 and no offset, 9.5 + 2 - 2 = 9.5 dB gives a volume of 144.
    const double db = VolumeCurve(u, 1.0) + 2.0 - VolumeCurve(r, 1.0) + 60.0 * std::log10(film_volume / 100.0) +
                      smoothed_offset_db_;
    const long volume = std::lround(100.0 * std::pow(10.0, db / 60.0));
    return static_cast<int>(std::clamp(volume, 0L, 1000L));
}

std::optional<GatedLevel> GatedLoudness(const std::vector<vlc_lib::AudioProfilePoint>& points) {
    if (points.empty()) return std::nullopt;
    struct Block {
        int64_t number = 0;
        double power_sum = 0.0;
        int count = 0;
    };
    std::vector<Block> blocks;
    double peak = kNoPeakDb;
    for (const vlc_lib::AudioProfilePoint& point : points) {
        const int64_t number = point.time_us / kStepUs;
        // Only neighbouring points share a block, so the points must come in time order.
        if (blocks.empty() || blocks.back().number != number) blocks.push_back({number, 0.0, 0});
        blocks.back().power_sum += std::pow(10.0, point.level_db / 10.0);
        ++blocks.back().count;
        peak = std::max(peak, point.peak_db);
    }
    std::vector<double> powers;
    for (const Block& block : blocks) powers.push_back(block.power_sum / block.count);
    double active_sum = 0.0;
    int active = 0;
    for (double power : powers) {
        if (power > 0.0 && PowerDb(power) > kAbsoluteGateDb) {
            active_sum += power;
            ++active;
        }
    }
    if (active == 0 || peak == kNoPeakDb) return std::nullopt;
    // The second gate lies 10 dB under the mean of the blocks that passed the first, but never
    // below -70 dB.
    const double gate = std::max(PowerDb(active_sum / active) - 10.0, kAbsoluteGateDb);
    double gated_sum = 0.0;
    int gated = 0;
    for (double power : powers) {
        if (power > 0.0 && PowerDb(power) >= gate) {
            gated_sum += power;
            ++gated;
        }
    }
    if (gated == 0) return std::nullopt;
    return GatedLevel{PowerDb(gated_sum / gated), peak};
}

void MeasureMovieReferenceLevel(DadoriZIJob& job, uint64_t token, const std::wstring& film_path, int audio_track) {
    // Failure and cancellation both end the job silently, without an update.
    if (job.IsCancelled(token)) return;
    vlc_lib::AudioStreamInfo info;
    if (!vlc_lib::GetAudioInfo(film_path, audio_track, &info) || info.duration_us <= 0 || info.channels <= 0) return;
    const int64_t duration = info.duration_us;
    std::vector<vlc_lib::AudioProfilePoint> points;
    const auto analyse = [&](int64_t from, int64_t to) {
        return !job.IsCancelled(token) &&
               vlc_lib::AnalyzeAudioProfileSegment(film_path, audio_track, from, to, kStepUs, &points, nullptr,
                                                   nullptr);
    };
    if (duration <= kWholeFilmLimitUs) {
        if (!analyse(0, duration)) return;
    } else {
        for (int k = 0; k < kPieces; ++k) {
            // Pieces sit in the middle of sixteen equal parts. For two hours they start at 225 s
            // and then every 450 s. The 32 and 16 belong to kPieces and must change with it.
            const int64_t start = duration / 32 + k * (duration / 16);
            if (!analyse(start, start + kPieceUs)) return;
        }
    }
    const std::optional<GatedLevel> level = GatedLoudness(points);
    if (!level || job.IsCancelled(token)) return;
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::SetValue;
    update.value = level->level_db - kStereoToMonoDb;
    // The path and token travel with the value, so the receiver can reject a level for another
    // film or an older run.
    job.PostUpdate(film_path, token, std::move(update), {});
}

}  // namespace player_core
