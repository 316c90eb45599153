// The rebuilt film: disk checks, loudness analysis, the mix (in one pass or
// in parallel parts cut at quiet points) and the mux into a partial copy
// that replaces the target at the end.

#include <windows.h>

#include "player/voiceover/movie_rebuild.h"

#include "player/platform/files.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_update.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/narration_subtitles.h"
#include "player/voiceover/narrator_volume.h"
#include "player/voiceover/voiceover_service.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace player_core {
namespace {

// Turns a film and the bytes of a finished narration into a new film with an added mixed track,
// working on the calling job's thread and spreading only analysis and mixing over helper threads.
// RebuildMovieWithNarration drives the steps in order: the measured loudness of both sounds gives
// the gains, the gains and profile points give the cut frames, and the parts joined at those
// frames give the track to mux. Texts, progress and file work go through the current worker
// platform, so one must be in force. Cancellation ends a run quietly with false, while failures
// are thrown as translated UTF-8 messages.
constexpr uint64_t kRebuildReserve = 536870912;  // 512 MiB
constexpr uint64_t kMuxReserve = 268435456;      // 256 MiB
constexpr uint64_t kMemoryReserve = 536870912;
constexpr uint64_t kMemoryPerThread = 100663296;  // 96 MiB
constexpr int64_t kSecondsPerThreadUs = 30000000;
// One AAC-sized frame of 1024 samples at 48000 Hz lasts 21333.3 µs, so neighbouring profile points
// lie about one mix frame apart.
constexpr int64_t kProfileStepUs = 21333;
constexpr int64_t kFrameSamples = 1024;
constexpr int64_t kSampleRate = 48000;
// About 30 s (1406 x 21.333 ms = 29.995 s), which matches the film time required for each thread,
// so a film long enough for n threads also has room for n parts.
constexpr int64_t kMinPartFrames = 1406;
constexpr int64_t kSearchWindowUs = 120000000;
constexpr int64_t kNearestPointUs = 100000;
// About 2 s of sound mixed ahead of a part's own start; MixNarrationIntoTrack skips these frames
// again when it joins the parts.
constexpr int64_t kLeadInFrames = 96;
constexpr double kMixFourth = 2.0;
constexpr double kNoPeakDb = -120.0;

std::atomic<ProcessorCountSource> g_processor_count_source{nullptr};

// Keeps the trailing separator so that a file name can be appended directly: C:\a\b.mkv gives
// C:\a\. A bare file name gives an empty string, which the caller treats as having no folder.
std::wstring FolderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// Gives UTF-8 rather than wide text because the result ends up in a std::runtime_error message.
std::string Translated(const DadoriZIRequest& request, const char* key, const wchar_t* default_text) {
    return RequireWorkerPlatform().WideToUtf8(LocalizedText(request.translations, key, default_text));
}

void ResetStage(const DadoriZIRequest& request, const wchar_t* text) {
    PostStatus(request, text, kStatusColourInfo);
    RequireWorkerPlatform().QueueProgress(request, 0);
}

// The progress of parallel segments, averaged. `mutex` guards `percents`
// and `last_posted`; it is taken on libVLC's or the segment threads and
// held while the platform queues (the queue's lock comes after it).
struct SharedSegmentProgress {
    AudioJobContext* job = nullptr;
    std::mutex mutex;
    std::vector<int> percents;
    int last_posted = 0;
};

// The opaque pointer handed to one segment's callback. It points into a vector that must keep its
// size and outlive the threads.
struct SegmentContext {
    SharedSegmentProgress* shared = nullptr;
    size_t index = 0;
};

// Stores this segment's percentage and posts the average only when its whole number changes. With
// four segments at 50, 50, 20 and 0 the sum 120 gives 30; a rise of the third to 22 still gives 30
// and posts nothing.
void ReportSegmentProgress(void* opaque, int percent) {
    auto* segment = static_cast<SegmentContext*>(opaque);
    SharedSegmentProgress& shared = *segment->shared;
    const AudioJobContext& job = *shared.job;
    std::lock_guard lock(shared.mutex);
    if (job.platform->IsCancelled(job.request->generation)) return;
    shared.percents[segment->index] = std::clamp(percent, 0, 100);
    int sum = 0;
    for (int value : shared.percents) sum += value;
    const int average = sum / static_cast<int>(shared.percents.size());
    if (average == shared.last_posted) return;
    shared.last_posted = average;
    job.platform->QueueProgress(*job.request, average);
}

// Runs body(i) on n threads of its own and joins them all. A thread that
// cannot be made counts as failed, with every later one.
template <typename Body>
std::vector<char> RunInParallel(int n, Body body) {
    // Chars and not bools: vector<bool> packs its elements into shared words, so threads writing
    // neighbouring results would race. Entries start at 0, so a thread that never started reads as
    // failed.
    std::vector<char> succeeded(static_cast<size_t>(n), 0);
    std::vector<std::thread> threads;
    // With the room reserved, adding a thread cannot reallocate and throw bad_alloc while earlier
    // threads are still joinable, which would end the process.
    threads.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        try {
            // The body runs outside any try block, so it must not throw: an exception leaving a
            // thread function calls std::terminate. The references stay valid because all threads
            // are joined before this function returns.
            threads.emplace_back([&succeeded, &body, i] { succeeded[static_cast<size_t>(i)] = body(i) ? 1 : 0; });
        } catch (const std::system_error&) {
            break;
        }
    }
    for (std::thread& thread : threads) thread.join();
    return succeeded;
}

// Needs points sorted by time, since it uses a binary search. Of two equally distant points the
// earlier one wins. Null means that the list is empty or that the nearest point is more than 100
// ms away.
const vlc_lib::AudioProfilePoint* NearestPoint(const std::vector<vlc_lib::AudioProfilePoint>& points, int64_t t) {
    const auto after = std::lower_bound(points.begin(), points.end(), t,
                                        [](const vlc_lib::AudioProfilePoint& p, int64_t v) { return p.time_us < v; });
    const vlc_lib::AudioProfilePoint* best = nullptr;
    if (after != points.end()) best = &*after;
    if (after != points.begin()) {
        const vlc_lib::AudioProfilePoint* before = &*(after - 1);
        if (best == nullptr || t - before->time_us <= best->time_us - t) best = before;
    }
    if (best == nullptr || std::llabs(best->time_us - t) > kNearestPointUs) return nullptr;
    return best;
}

// Times outside the recording have no point, so a narration shorter than the film adds nothing to
// the score after its end.
const vlc_lib::AudioProfilePoint* PointAt(const AudioStatistics& statistics, int64_t t) {
    if (t < 0 || t > statistics.duration_us) return nullptr;
    return NearestPoint(statistics.points, t);
}

// Multiplies before dividing to keep the fraction until the end: frame 3 starts at 64000 µs,
// whereas three rounded steps of 21333 would give 63999.
int64_t FrameStartUs(int64_t frame) { return frame * kFrameSamples * 1000000 / kSampleRate; }

// The quietness score of a cut at frame f; nothing with 4 windows or fewer.
std::optional<double> ScoreCut(int64_t frame, const AudioStatistics& film, const AudioStatistics& voice,
                               const MixParameters& mix) {
    const double film_gain_db = 20.0 * std::log10(mix.film_gain);
    const double voice_gain_db = 20.0 * std::log10(mix.voice_gain);
    double energy_sum = 0.0;
    int count = 0;
    double highest_peak = kNoPeakDb;
    double largest_jump = 0.0;
    std::optional<double> previous_level;
    // Nine windows centred on the cut, from about 85 ms before it to 85 ms after it.
    for (int k = -4; k <= 4; ++k) {
        const int64_t t = FrameStartUs(frame) + k * kProfileStepUs;
        const vlc_lib::AudioProfilePoint* film_point = PointAt(film, t);
        const vlc_lib::AudioProfilePoint* voice_point = PointAt(voice, t);
        double energy = 0.0;
        double peak = kNoPeakDb;
        if (film_point != nullptr) {
            // Film and voice are added as powers, not as decibels, since the level of a mix
            // follows the sum of the energies. Both levels are first shifted by the gain the mix
            // will apply.
            energy += std::pow(10.0, (film_gain_db + film_point->level_db) / 10.0);
            peak = std::max(peak, film_gain_db + film_point->peak_db);
        }
        if (voice_point != nullptr) {
            energy += std::pow(10.0, (mix.channel_offset_db + voice_gain_db + voice_point->level_db) / 10.0);
            peak = std::max(peak, voice_gain_db + voice_point->peak_db);
        }
        // A window where neither sound has a point, or both are digitally silent, is left out; its
        // logarithm would be minus infinity and would spoil the jump and the score.
        if (!(energy > 0.0)) continue;
        const double level = 10.0 * std::log10(energy);
        // The jump is measured from the last counted window, so a skipped window in between does
        // not break the chain.
        if (previous_level) largest_jump = std::max(largest_jump, std::fabs(level - *previous_level));
        previous_level = level;
        energy_sum += energy;
        ++count;
        highest_peak = std::max(highest_peak, peak);
    }
    if (count <= 4) return std::nullopt;
    // A lower score is a better cut. A mean level of -40 dB with a highest peak of -30 dB and a
    // largest jump of 4 dB gives -40 - 15 + 1 = -54; loud peaks and sudden changes raise it.
    return 10.0 * std::log10(energy_sum / count) + 0.5 * highest_peak + 0.25 * largest_jump;
}

// Deletes its files when it ends.
class WorkingFiles {
public:
    explicit WorkingFiles(DadoriZIWorkerPlatform& platform) : platform_(platform) {}
    // Runs on every way out, including exceptions and cancellation. Empty paths may have been
    // added before their check, so they are passed over here.
    ~WorkingFiles() {
        for (const std::wstring& path : paths_) {
            if (!path.empty()) platform_.DeleteFile(path);
        }
    }
    WorkingFiles(const WorkingFiles&) = delete;
    WorkingFiles& operator=(const WorkingFiles&) = delete;
    void Add(const std::wstring& path) { paths_.push_back(path); }
    // To be called once a partial file has been moved to its final name, so that the destructor no
    // longer tries to delete under the old one.
    void Forget(const std::wstring& path) { std::erase(paths_, path); }

private:
    DadoriZIWorkerPlatform& platform_;
    std::vector<std::wstring> paths_;
};

bool Cancelled(const DadoriZIRequest& request) { return RequireWorkerPlatform().IsCancelled(request.generation); }

}  // namespace

// Film and voice gains are amplitude factors that share one attenuation, so lowering a loud film
// keeps the balance between them. Channel counts other than 6 and 8 are mixed as stereo.
MixParameters ComputeMixParameters(const DadoriZIRequest& request, double film_level_db, double voice_level_db) {
    MixParameters mix;
    mix.channels = request.audio_channels == 6 || request.audio_channels == 8
                       ? static_cast<unsigned>(request.audio_channels)
                       : 2u;
    // The stereo value is 10 x log10(2): the same voice in two channels carries twice the energy
    // of one.
    mix.channel_offset_db = mix.channels == 2 ? 3.010299956639812 : 0.7188200730612544;
    mix.film_level_db = film_level_db;
    mix.voice_level_db = voice_level_db;
    // A film louder than -14 dB is lowered towards that level, by 6 dB at most. -10 dB gives -4,
    // -5 dB would need -9 and gets -6, and -20 dB stays untouched.
    mix.attenuation_db = film_level_db > -14.0 ? std::max(-14.0 - film_level_db, -6.0) : 0.0;
    mix.film_gain = std::pow(10.0, mix.attenuation_db / 20.0);
    // Brings the voice to the film's attenuated level, then shifts it by the user's volume. For a
    // film at -20 dB, a stereo voice at -16 dB and a curve value of 0, the gain is -20 - (-16 +
    // 3.01) = -7.01 dB, a factor of about 0.45.
    mix.voice_gain = std::pow(10.0, (VolumeCurve(request.narrator_volume, request.narrator_volume_scale) +
                                     mix.attenuation_db + film_level_db - (voice_level_db + mix.channel_offset_db)) /
                                        20.0);
    mix.language = LanguageCode3(request.voice_language_code);
    return mix;
}

void ReportAudioJobProgress(void* context, int percent) {
    const auto* job = static_cast<const AudioJobContext*>(context);
    if (job == nullptr || job->platform == nullptr || job->request == nullptr) return;
    if (job->platform->IsCancelled(job->request->generation)) return;
    job->platform->QueueProgress(*job->request, std::clamp(percent, 0, 100));
}

// A missing context counts as cancelled, so a library call without a job behind it is told to stop
// instead of running on.
bool IsAudioJobCancelled(void* context) {
    const auto* job = static_cast<const AudioJobContext*>(context);
    if (job == nullptr || job->platform == nullptr || job->request == nullptr) return true;
    return job->platform->IsCancelled(job->request->generation);
}

void SetProcessorCountSourceForTesting(ProcessorCountSource source) { g_processor_count_source.store(source); }

// The smallest of three limits, and at least 1: processors less one, free memory above a 512 MiB
// reserve at 96 MiB per thread, and one thread per 30 s of film. Eight processors, 1 GiB free and
// a two-minute film give min(7, 5, 4) = 4. When memory cannot be read, that limit is dropped.
int ChooseAnalysisThreadCount(int64_t duration_us) {
    const ProcessorCountSource source = g_processor_count_source.load();
    const int64_t cores = source != nullptr ? source() : GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    int64_t n = cores < 3 ? 1 : cores - 1;
    uint64_t available = 0;
    DadoriZIWorkerPlatform* platform = CurrentWorkerPlatform();
    if (platform != nullptr && platform->AvailablePhysicalMemory(&available)) {
        const uint64_t above = available > kMemoryReserve ? available - kMemoryReserve : 0;
        const int64_t by_memory = std::max<int64_t>(1, static_cast<int64_t>(above / kMemoryPerThread));
        n = std::min(n, by_memory);
    }
    const int64_t by_duration = std::max<int64_t>(1, duration_us / kSecondsPerThreadUs);
    return static_cast<int>(std::max<int64_t>(1, std::min(n, by_duration)));
}

// Profiles the first audio track in n segments side by side, then joins the points and takes one
// gated level over the whole. On false, out may already be partly filled and must not be used.
bool AnalyzeMovieLoudness(const DadoriZIRequest& request, const std::wstring& audio_path, AudioStatistics* out) {
    vlc_lib::AudioStreamInfo info;
    if (!vlc_lib::GetAudioInfo(audio_path, 0, &info) || info.duration_us <= 0) return false;
    out->duration_us = info.duration_us;
    out->second_count = info.second_count;
    out->channels = info.channels;
    out->points.clear();

    const int64_t duration = info.duration_us;
    const int n = ChooseAnalysisThreadCount(duration);
    AudioJobContext job{&request, &RequireWorkerPlatform()};
    SharedSegmentProgress shared;
    shared.job = &job;
    shared.percents.assign(static_cast<size_t>(n), 0);
    std::vector<SegmentContext> segments(static_cast<size_t>(n));
    std::vector<std::vector<vlc_lib::AudioProfilePoint>> points(static_cast<size_t>(n));
    for (size_t i = 0; i < segments.size(); ++i) segments[i] = {&shared, i};

    const std::vector<char> succeeded = RunInParallel(n, [&](int i) {
        const size_t k = static_cast<size_t>(i);
        // Each segment ends exactly where the next begins, because both use the same rounded
        // quotient, and the last one ends at the full duration.
        return vlc_lib::AnalyzeAudioProfileSegment(audio_path, 0, i * duration / n, (i + 1) * duration / n,
                                                   kProfileStepUs, &points[k], ReportSegmentProgress, &segments[k]);
    });
    // One failed segment spoils the whole result, since its gap would distort the level and leave
    // ScoreCut without points there.
    if (std::find(succeeded.begin(), succeeded.end(), 0) != succeeded.end()) return false;

    for (std::vector<vlc_lib::AudioProfilePoint>& segment : points)
        out->points.insert(out->points.end(), segment.begin(), segment.end());
    // NearestPoint searches this list by bisection, so the order in time is required.
    std::stable_sort(out->points.begin(), out->points.end(),
                     [](const auto& a, const auto& b) { return a.time_us < b.time_us; });
    const std::optional<GatedLevel> level = GatedLoudness(out->points);
    if (!level) return false;
    out->level_db = level->level_db;
    out->peak_db = level->peak_db;
    return true;
}

// Rounds up twice, to whole samples and then to whole frames, so the tail of the film is covered:
// 1 s is 48000 samples or 46.875 frames, which gives 47.
int64_t MixFrameCount(int64_t duration_us) {
    const int64_t samples = (duration_us * kSampleRate + 999999) / 1000000;
    return (samples + kFrameSamples - 1) / kFrameSamples;
}

// Returns parts + 1 rising frame numbers from 0 to the frame count; part k runs from entry k up
// to, but not including, entry k + 1. Nothing is returned when some cut has no room or no point
// that can be scored.
std::optional<std::vector<int64_t>> ChooseMixBoundaries(int parts, const AudioStatistics& film,
                                                        const AudioStatistics& voice, const MixParameters& mix) {
    const int64_t duration = film.duration_us;
    if (parts < 1 || duration < 1 || film.points.empty()) return std::nullopt;
    const int64_t frames = MixFrameCount(duration);
    const int64_t n = parts;
    if (frames < n) return std::nullopt;
    constexpr int64_t kFrameUnit = kFrameSamples * 1000000;  // frame number x this = time x 48000
    constexpr int64_t kWindowUnits = kSearchWindowUs * kSampleRate;
    std::vector<int64_t> boundaries{0};
    for (int64_t i = 1; i < n; ++i) {
        // The even split, as a frame and then as a time. In a 240 s film of 11250 frames cut in
        // four, the first ideal cut is frame 2812, near 59.99 s.
        const int64_t ideal_us = (i * frames / n) * kFrameUnit / kSampleRate;
        // The cut must lie within two minutes of the ideal, at least 1406 frames after the
        // previous cut, and leave 1406 frames for each part still to come. In the 11250-frame
        // example the first cut may fall between 1406 and 11250 - 3 x 1406 = 7032.
        const int64_t lowest = std::max((ideal_us * kSampleRate - kWindowUnits) / kFrameUnit,
                                        boundaries.back() + kMinPartFrames);
        const int64_t highest =
            std::min((ideal_us * kSampleRate + kWindowUnits) / kFrameUnit, frames - (n - i) * kMinPartFrames);
        if (lowest >= highest) return std::nullopt;
        std::optional<double> best_score;
        int64_t best_frame = 0;
        for (const vlc_lib::AudioProfilePoint& point : film.points) {
            if (std::llabs(point.time_us - ideal_us) > kSearchWindowUs) continue;
            // Adding half a unit rounds to the nearest frame, since cuts can only fall on frame
            // borders.
            const int64_t frame = (point.time_us * kSampleRate + kFrameUnit / 2) / kFrameUnit;
            if (frame < lowest || frame > highest) continue;
            const std::optional<double> score = ScoreCut(frame, film, voice, mix);
            // The strict comparison keeps the earliest of equally quiet cuts.
            if (score && (!best_score || *score < *best_score)) {
                best_score = score;
                best_frame = frame;
            }
        }
        if (!best_score) return std::nullopt;
        boundaries.push_back(best_frame);
    }
    boundaries.push_back(frames);
    return boundaries;
}

// With one thread the track is mixed in a single pass. Otherwise each part is mixed into a file of
// its own and the parts are joined without their lead-in. All parts use the same gains, computed
// once from the whole film, so the level does not step at a cut.
bool MixNarrationIntoTrack(const DadoriZIRequest& request, const std::wstring& source_audio,
                           const std::wstring& narration, const std::wstring& mixed_track,
                           const AudioStatistics& film, const AudioStatistics& voice) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    const MixParameters mix = ComputeMixParameters(request, film.level_db, voice.level_db);
    const int n = ChooseAnalysisThreadCount(film.duration_us);
    AudioJobContext job{&request, &platform};
    if (n == 1) {
        return vlc_lib::MixAiAudio(source_audio, narration, mixed_track, 0, mix.channels, mix.language,
                                   ReportAudioJobProgress, &job, mix.voice_gain, mix.film_gain, mix.film_level_db,
                                   kMixFourth) &&
               platform.FileExists(mixed_track);
    }

    const std::optional<std::vector<int64_t>> boundaries = ChooseMixBoundaries(n, film, voice, mix);
    if (!boundaries)
        FailWithKey(request, "AiMixBoundariesError", L"błąd miksowania dźwięku: nie można wyznaczyć granic części");
    // FailWithKey throws, so the boundaries are known to exist from here on.
    const std::vector<int64_t>& cut = *boundaries;

    // The part files go away on success and on a throw alike. RunInParallel has joined its threads
    // by then, so none of them is still writing.
    WorkingFiles part_files(platform);
    std::vector<std::wstring> part_paths;
    for (int k = 0; k < n; ++k) {
        wchar_t suffix[32];
        std::swprintf(suffix, 32, L".part-%02d.mka", k);
        part_paths.push_back(mixed_track + suffix);
        part_files.Add(part_paths.back());
        // Clears a part left by an earlier run, which could otherwise be taken for this run's
        // result.
        platform.DeleteFile(part_paths.back());
    }

    SharedSegmentProgress shared;
    shared.job = &job;
    shared.percents.assign(static_cast<size_t>(n), 0);
    std::vector<SegmentContext> segments(static_cast<size_t>(n));
    for (size_t i = 0; i < segments.size(); ++i) segments[i] = {&shared, i};
    const std::vector<char> succeeded = RunInParallel(n, [&](int k) {
        const size_t i = static_cast<size_t>(k);
        return vlc_lib::MixAiAudioSegment(source_audio, narration, part_paths[i], 0, mix.channels, mix.language,
                                          cut[i], cut[i + 1] - cut[i], mix.voice_gain, mix.film_gain,
                                          mix.film_level_db, kMixFourth, kLeadInFrames, ReportSegmentProgress,
                                          &segments[i]);
    });
    for (int k = 0; k < n; ++k) {
        if (succeeded[static_cast<size_t>(k)] != 0) continue;
        // Names the first failed part, counted from 1 for the user: file .part-02 of eight is
        // reported as 3/8.
        throw std::runtime_error(Translated(request, "AiMixSegmentError", L"błąd miksowania dźwięku: część") + " " +
                                 std::to_string(k + 1) + "/" + std::to_string(n));
    }

    platform.DeleteFile(mixed_track);
    std::vector<int64_t> skip;
    std::vector<int64_t> keep;
    for (size_t i = 0; i < part_paths.size(); ++i) {
        const int64_t count = cut[i + 1] - cut[i];
        // Every later part drops its lead-in and one frame more, while the first keeps one frame
        // extra. Cuts at 0, 1500 and 3000 keep 1501 frames from part 0, then skip 97 and keep 1500
        // from part 1. A cut nearer to the start than 96 frames has only that much lead-in to
        // skip.
        skip.push_back(i == 0 ? 0 : std::min<int64_t>(cut[i], kLeadInFrames) + 1);
        keep.push_back(i == 0 ? count + 1 : count);
    }
    if (!vlc_lib::ConcatAiAudioChunkFiles(part_paths, skip, keep, mixed_track, mix.language))
        FailWithKey(request, "AiMixConcatError", L"błąd miksowania dźwięku: łączenie części AAC");
    return platform.FileExists(mixed_track);
}

// Always throws. The amount is counted in units of 1024³ bytes, so 1610612736 missing bytes read
// as 1.5 GB.
void ThrowDiskSpaceError(const DadoriZIRequest& request, uint64_t missing_bytes) {
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.1f GB", static_cast<double>(missing_bytes) / 1073741824.0);
    throw std::runtime_error(
        Translated(request, "AiDiskSpaceError", L"Za mało miejsca na plik wynikowy. Brakujące miejsce:") + " " +
        amount);
}

void CheckSpaceForRebuild(const DadoriZIRequest& request, const std::wstring& film_path,
                          const std::wstring& rebuilt_path) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    const uint64_t needed = platform.FileSize(film_path) + kRebuildReserve;
    uint64_t available = platform.FreeDiskSpace(rebuilt_path);
    // The space held by a file already at the target is counted as available too.
    if (platform.FileExists(rebuilt_path)) available += platform.FileSize(rebuilt_path);
    if (available < needed) ThrowDiskSpaceError(request, needed - available);
}

// Can run only after the mix, because it needs the real size of the mixed track. The partial film
// holds a copy of the movie plus that track, hence the sum.
void CheckSpaceForMux(const DadoriZIRequest& request, const std::wstring& film_path, const std::wstring& mixed_track,
                      const std::wstring& rebuilt_path) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    const uint64_t needed = platform.FileSize(film_path) + platform.FileSize(mixed_track) + kMuxReserve;
    const uint64_t available = platform.FreeDiskSpace(rebuilt_path);
    if (available < needed) ThrowDiskSpaceError(request, needed - available);
}

// Only -1 is an error here; -2 passes through and the caller ends the job quietly.
void CheckRemuxResult(const DadoriZIRequest& request, int result) {
    if (result != -1) return;
    // libVLC keeps its last error per thread, so this must run on the thread that made the failed
    // call, before another libVLC call replaces the text.
    const char* reason = libvlc_errmsg();
    std::string text = Translated(request, "AiRemuxError", L"Błąd zapisu kontenera filmu");
    if (reason != nullptr && *reason != '\0') {
        text += ": ";
        text += reason;
    }
    throw std::runtime_error(text);
}

void PostOpenNarratedMovie(const DadoriZIRequest& request, const std::wstring& rebuilt_path, int64_t position_ms) {
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::OpenNarratedMovie;
    update.text = rebuilt_path;
    update.position = position_ms;
    RequireWorkerPlatform().QueueUpdate(request, std::move(update));
}

// Returns true once the film is in place and its opening has been queued, and false when
// cancelled; other failures throw. With output_folder the working audio goes to temporary files
// and the narration gets its final name only after the mux; without it the audio lies beside the
// film and the narration is put in place at once.
bool RebuildMovieWithNarration(const DadoriZIRequest& request, const std::vector<uint8_t>& narration_bytes,
                               const std::wstring& narration_path, const std::wstring& rebuilt_path,
                               bool output_folder) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    AudioJobContext job{&request, &platform};
    WorkingFiles working(platform);

    // The narration: a partial file first, so that a failed write never
    // damages the one already there.
    const std::wstring partial_narration =
        narration_path.empty() ? std::wstring() : player::platform::CreateUniquePartialFile(narration_path);
    // Registered before the write, so that a half-written file is removed as well.
    working.Add(partial_narration);
    if (partial_narration.empty() || !platform.WriteWholeFile(partial_narration, narration_bytes))
        FailWithKey(request, "AiVoiceWriteError", L"nie można zapisać pliku Dadoriz AI");
    std::wstring narration_file = partial_narration;
    if (!output_folder) {
        if (!player::platform::ReplaceFileAtomically(partial_narration, narration_path))
            FailWithKey(request, "AiVoiceWriteError", L"nie można zapisać pliku Dadoriz AI");
        working.Forget(partial_narration);
        narration_file = narration_path;
    }
    if (Cancelled(request)) return false;

    const std::wstring film_folder = FolderOf(request.movie_path);
    const std::wstring source_audio = output_folder ? platform.TempFilePath(L"DEVUrorov_SourceAudio.mka")
                                      : film_folder.empty() ? std::wstring()
                                                            : film_folder + L"DEVUrorov_SourceAudio.mka";
    const std::wstring mixed_track = output_folder ? platform.TempFilePath(L"DEVUrorov_VXTAI.mka")
                                     : film_folder.empty() ? std::wstring()
                                                           : film_folder + L"DEVUrorov_VXTAI.mka";
    // Beside the film, both paths are empty when the movie path has no folder part.
    if (source_audio.empty() || mixed_track.empty())
        FailWithKey(request, "AiTempMovieError", L"nie można utworzyć pliku tymczasowego filmu");
    working.Add(source_audio);
    working.Add(mixed_track);
    platform.DeleteFile(source_audio);
    platform.DeleteFile(mixed_track);

    ResetStage(request,
               LocalizedText(request.translations, "AiExtractAudio", L"Wyodrębniam wybraną ścieżkę dźwiękową..."));
    int64_t stream_value = 0;
    // A negative track index means the first track. The call also fills stream_value, which the
    // mux needs later.
    const int extracted = vlc_lib::ExtractAudioTrack(
        request.movie_path, static_cast<unsigned>(std::max(request.audio_track_index, 0)), source_audio, &stream_value,
        ReportAudioJobProgress, IsAudioJobCancelled, &job);
    CheckRemuxResult(request, extracted);
    if (extracted == -2 || Cancelled(request)) return false;

    ResetStage(request, LocalizedText(request.translations, "AiAnalyzeMovie", L"Analizuję przeciętną głośność filmu..."));
    AudioStatistics film;
    if (!AnalyzeMovieLoudness(request, source_audio, &film)) {
        // Cancellation is looked at before the failure, so a job the user stopped ends without an
        // error message.
        if (Cancelled(request)) return false;
        FailWithKey(request, "AiMovieAnalysisError", L"błąd analizy głośności filmu");
    }
    if (Cancelled(request)) return false;

    ResetStage(request, LocalizedText(request.translations, "AiAnalyzeVoice", L"Analizuję poziom głosu Dadoriz..."));
    std::pair<double, double> voice_levels{0.0, 0.0};
    AudioStatistics voice;
    // Two measurements of the same file: the first gives the level used for the gains, the second
    // the profile points used to choose the cuts.
    if (!vlc_lib::AnalyzeAudioLevel(narration_file, 0, 0, 12, &voice_levels, ReportAudioJobProgress, &job) ||
        !AnalyzeMovieLoudness(request, narration_file, &voice)) {
        if (Cancelled(request)) return false;
        FailWithKey(request, "AiVoiceAnalysisError", L"błąd analizy głośności Dadoriz");
    }
    // Must follow AnalyzeMovieLoudness, which writes its own gated values into these two fields.
    voice.level_db = voice_levels.first;
    voice.peak_db = voice_levels.second;
    if (Cancelled(request)) return false;

    ResetStage(request, LocalizedText(request.translations, "AiMixAudio",
                                      L"Miksuję głos Dadoriz z wybraną ścieżką dźwiękową..."));
    if (!MixNarrationIntoTrack(request, source_audio, narration_file, mixed_track, film, voice)) {
        if (Cancelled(request)) return false;
        FailWithKey(request, "AiMixError", L"błąd miksowania dźwięku");
    }
    if (Cancelled(request)) return false;

    platform.QueueProgress(request, 0);
    DadoriZIUpdate percent_text;
    percent_text.kind = DadoriZIUpdateKind::SetText;
    percent_text.control = "LProgressAI";
    percent_text.text = L"0 %";
    platform.QueueUpdate(request, std::move(percent_text));
    PostStatus(request,
               LocalizedText(request.translations, "AiMuxAudio", L"Dodaję nową ścieżkę dźwiękową do pliku z filmem..."),
               kStatusColourInfo);
    CheckSpaceForMux(request, request.movie_path, mixed_track, rebuilt_path);
    // The film is built under a name derived from the target, so a failed or cancelled mux leaves
    // an existing target untouched.
    const std::wstring partial_film = player::platform::CreateUniquePartialFile(rebuilt_path);
    working.Add(partial_film);
    if (partial_film.empty()) FailWithKey(request, "AiTempMovieError", L"nie można utworzyć pliku tymczasowego filmu");

    const int muxed = vlc_lib::MuxAudioTrack(request.movie_path, mixed_track, partial_film, stream_value,
                                             LanguageCode3(request.voice_language_code), ReportAudioJobProgress,
                                             IsAudioJobCancelled, &job);
    CheckRemuxResult(request, muxed);
    if (muxed == -2 || Cancelled(request)) return false;

    // The narration is put in place before the film, so if replacing the film fails, the new
    // narration stays.
    if (output_folder) {
        if (!player::platform::ReplaceFileAtomically(partial_narration, narration_path))
            FailWithKey(request, "AiVoiceWriteError", L"nie można zapisać pliku Dadoriz AI");
        working.Forget(partial_narration);
    }
    if (!player::platform::ReplaceFileAtomically(partial_film, rebuilt_path))
        FailWithKey(request, "AiMovieWriteError", L"nie można zapisać gotowego filmu z Vorizuem");
    working.Forget(partial_film);

    // The files are already in place here; cancelling now only withholds the final status, the
    // buttons and the opening of the film.
    if (Cancelled(request)) return false;
    PostStatus(request, LocalizedText(request.translations, "Ready", L"Gotowe!"), kStatusColourInfo);
    PostControlFlag(request, DadoriZIUpdateKind::SetEnabled, "btnDadoriZIGet", true);
    PostControlFlag(request, DadoriZIUpdateKind::SetEnabled, "btnDadoriZIMyVoice", true);
    PostOpenNarratedMovie(request, rebuilt_path, request.movie_time_ms);
    return true;
}

}  // namespace player_core
