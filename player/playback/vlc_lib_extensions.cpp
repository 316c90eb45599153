/*
 * Wraps file operations of libVLC: each function converts its wide paths to UTF-8, calls one
 * libVLC function and translates the result. Those returning bool check their arguments first and
 * count 0 alone as success; extraction and muxing of audio tracks skip the checks and return
 * libVLC's number, since cancelling has its own value. Converted strings stay in locals until the
 * call returns, because libVLC receives bare pointers into them. Analysis results are collected in
 * locals and copied out only on success, while the subtitle functions write through the caller's
 * pointer and reset it to -1 on failure.
 */
#include "player/playback/vlc_lib_extensions.h"

#include "player/playback/vlc_lib.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace vlc_lib {

namespace {

// Room for libVLC to report more points than the plain division gives: a span of 1200000 in steps
// of 400000 is 3 steps, so the buffer holds 3 + 256 = 259.
constexpr int64_t kProfileSpare = 256;  // points beyond (to - from) / step
constexpr const char* kMuxTrackTitle = "DEVUrorov ZUV";

int TrackOrZero(int track) { return track < 0 ? 0 : track; }

// The result points into `options`, so the string has to outlive the call that uses it.
const char* OptionsOrNull(const std::string& options) { return options.empty() ? nullptr : options.c_str(); }

// The profile buffer comes from calloc and must go back through free; unique_ptr's default deleter
// would use delete.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

}  // namespace

// libVLC fills two floats, which widen to double on the way out. The pair is written only after
// result 0, so a failure leaves the caller's values.
bool AnalyzeAudioLevel(const std::wstring& path, unsigned a, unsigned b, unsigned c, std::pair<double, double>* out,
                       ExtensionProgressCallback progress, void* opaque) {
    if (!out) return false;
    const std::string file = WideToUtf8(path);
    if (file.empty()) return false;
    float levels[2] = {0.0f, 0.0f};
    if (libvlc_devurorov_analyze_audio_level(file.c_str(), a, b, c, levels, progress, opaque) != 0) return false;
    *out = {levels[0], levels[1]};
    return true;
}

bool GetAudioInfo(const std::wstring& path, int track, AudioStreamInfo* out) {
    if (!out) return false;
    const std::string file = WideToUtf8(path);
    if (file.empty()) return false;
    int64_t duration = 0;
    int32_t second = 0;
    int32_t channels = 0;
    // The three values go to locals, so a failed call cannot leave `out` half filled.
    if (libvlc_devurorov_get_audio_info(file.c_str(), TrackOrZero(track), &duration, &second, &channels) != 0) {
        return false;
    }
    *out = {duration, second, channels};
    return true;
}

bool AnalyzeAudioProfileSegment(const std::wstring& path, int track, int64_t from_us, int64_t to_us, int64_t step_us,
                                std::vector<AudioProfilePoint>* out, ExtensionProgressCallback progress,
                                void* opaque) {
    // from_us >= 0 together with to_us > from_us also keeps the subtraction below from
    // overflowing, and step_us >= 1 rules out a division by zero.
    if (from_us < 0 || !out || step_us < 1 || to_us <= from_us) return false;
    const std::string file = WideToUtf8(path);
    if (file.empty()) return false;
    const int64_t steps = (to_us - from_us) / step_us;
    // Compared before the sum, so that capacity fits in an int32_t: 2147483391 steps are the most
    // accepted, giving exactly 2147483647 points.
    if (steps > std::numeric_limits<int32_t>::max() - kProfileSpare) return false;
    const int32_t capacity = static_cast<int32_t>(steps + kProfileSpare);

    // Up to 32 GiB for a long span in short steps: an allocation that fails
    // is a failed analysis. calloc leaves the zero pages to the system.
    const std::unique_ptr<libvlc_devurorov_profile_point_t, FreeDeleter> buffer(
        static_cast<libvlc_devurorov_profile_point_t*>(
            std::calloc(static_cast<size_t>(capacity), sizeof(libvlc_devurorov_profile_point_t))));
    if (!buffer) return false;
    int32_t count = 0;
    if (libvlc_devurorov_analyze_audio_profile_segment(file.c_str(), TrackOrZero(track), from_us, to_us, step_us,
                                                        buffer.get(), capacity, &count, progress, opaque) != 0) {
        return false;
    }
    // The count is libVLC's own report; without this check the copy loop could read past the
    // buffer. 0 is valid and gives an empty list.
    if (count < 0 || count > capacity) return false;

    std::vector<AudioProfilePoint> points;
    // Reserving may throw for a large count, which is turned into a plain failure. With the room
    // already there, the push_backs below do not allocate.
    try {
        points.reserve(static_cast<size_t>(count));
    } catch (const std::exception&) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const libvlc_devurorov_profile_point_t& point = buffer.get()[i];
        points.push_back({point.time_us, point.level_db, point.peak_db});
    }
    // The caller's list changes only here, after every step that can fail.
    out->swap(points);
    return true;
}

bool MixAiAudio(const std::wstring& source, const std::wstring& narration, const std::wstring& output, int track,
                unsigned channels, const std::string& language, ExtensionProgressCallback progress, void* opaque,
                double voice_gain, double film_gain, double film_level_db, double fourth) {
    // The three paths are converted before any is checked, so an empty one stops the call
    // whichever it is. Gains and level are doubles here and narrow to the floats libVLC takes.
    const std::string source_file = WideToUtf8(source);
    const std::string narration_file = WideToUtf8(narration);
    const std::string output_file = WideToUtf8(output);
    if (source_file.empty() || narration_file.empty() || output_file.empty()) return false;
    return libvlc_devurorov_mix_ai_audio(source_file.c_str(), narration_file.c_str(), output_file.c_str(),
                                         TrackOrZero(track), channels, OptionsOrNull(language), progress, opaque,
                                         static_cast<float>(voice_gain), static_cast<float>(film_gain),
                                         static_cast<float>(film_level_db), static_cast<float>(fourth)) == 0;
}

bool MixAiAudioSegment(const std::wstring& source, const std::wstring& narration, const std::wstring& part_output,
                       int track, unsigned channels, const std::string& language, int64_t start_frame,
                       int64_t frame_count, double voice_gain, double film_gain, double film_level_db, double fourth,
                       int64_t lead_in_frames, ExtensionProgressCallback progress, void* opaque) {
    const std::string source_file = WideToUtf8(source);
    const std::string narration_file = WideToUtf8(narration);
    if (source_file.empty() || narration_file.empty()) return false;
    // Frame 0 and a lead-in of 0 are allowed, but the segment must have at least one frame.
    if (lead_in_frames < 0 || frame_count < 1 || start_frame < 0) return false;
    const std::string part_file = WideToUtf8(part_output);
    if (part_file.empty()) return false;
    return libvlc_devurorov_mix_ai_audio_segment(
               source_file.c_str(), narration_file.c_str(), part_file.c_str(), TrackOrZero(track), channels,
               OptionsOrNull(language), start_frame, frame_count, static_cast<float>(voice_gain),
               static_cast<float>(film_gain), static_cast<float>(film_level_db), static_cast<float>(fourth),
               lead_in_frames, progress, opaque) == 0;
}

bool ConcatAiAudioChunkFiles(const std::vector<std::wstring>& part_paths, const std::vector<int64_t>& skip_frames,
                             const std::vector<int64_t>& keep_frames, const std::wstring& output,
                             const std::string& language) {
    if (part_paths.empty() || skip_frames.size() != part_paths.size() || keep_frames.size() != part_paths.size()) {
        return false;
    }
    // The number of parts is passed to libVLC as an int, whose largest value is 2^31 - 1.
    if (part_paths.size() >= (size_t{1} << 31)) return false;
    const std::string output_file = WideToUtf8(output);
    if (output_file.empty()) return false;
    std::vector<std::string> parts;
    parts.reserve(part_paths.size());
    for (const std::wstring& path : part_paths) {
        parts.push_back(WideToUtf8(path));
        if (parts.back().empty()) return false;
    }
    // The pointers are taken only once `parts` is complete. A short string can keep its characters
    // inside the string object, so adding to `parts` afterwards could move them and leave a
    // pointer dangling.
    std::vector<const char*> part_pointers;
    part_pointers.reserve(parts.size());
    for (const std::string& part : parts) part_pointers.push_back(part.c_str());
    return libvlc_devurorov_concat_ai_audio_chunk_files(part_pointers.data(), skip_frames.data(), keep_frames.data(),
                                                        static_cast<int>(parts.size()), output_file.c_str(),
                                                        OptionsOrNull(language)) == 0;
}

int ExtractAudioTrack(const std::wstring& film, unsigned track, const std::wstring& output, int64_t* stream_value,
                      ExtensionProgressCallback progress, ExtensionCancelCallback cancel, void* opaque) {
    // A path that converts to nothing still goes to libVLC as an empty string, so the caller
    // learns of it only from the returned number.
    const std::string film_file = WideToUtf8(film);
    const std::string output_file = WideToUtf8(output);
    return libvlc_devurorov_extract_audio_track(film_file.c_str(), track, output_file.c_str(), stream_value, progress,
                                                cancel, opaque);
}

int MuxAudioTrack(const std::wstring& film, const std::wstring& audio_track, const std::wstring& output,
                  int64_t stream_value, const std::string& language, ExtensionProgressCallback progress,
                  ExtensionCancelCallback cancel, void* opaque) {
    const std::string film_file = WideToUtf8(film);
    const std::string audio_file = WideToUtf8(audio_track);
    const std::string output_file = WideToUtf8(output);
    // The language is passed with c_str() and not through OptionsOrNull, unlike in the mixing
    // functions, so libVLC sees "" and not null.
    return libvlc_devurorov_mux_audio_track(film_file.c_str(), audio_file.c_str(), output_file.c_str(), stream_value,
                                            kMuxTrackTitle, language.c_str(), progress, cancel, opaque);
}

bool GetSubtitleStreamIndex(const std::wstring& path, int track, int32_t* index) {
    if (!index) return false;
    *index = -1;
    const std::string file = WideToUtf8(path);
    if (file.empty()) return false;
    // libVLC writes straight into the caller's index, so any nonzero result is followed by a reset
    // to -1 in case a value was stored before the failure.
    if (libvlc_devurorov_get_subtitle_stream_index(file.c_str(), TrackOrZero(track), index) == 0) return true;
    *index = -1;
    return false;
}

bool ExtractSubtitle(const std::wstring& input, int track, const std::wstring& srt_output, int32_t* out) {
    int32_t local = -1;
    // libVLC gets a valid address even if the caller wants no value; the rest of the function then
    // needs no null checks.
    int32_t* target = out ? out : &local;
    *target = -1;
    const std::string input_file = WideToUtf8(input);
    const std::string output_file = WideToUtf8(srt_output);
    // Comes after the target is set, so a failed path check also leaves -1 with the caller.
    if (input_file.empty() || output_file.empty()) return false;
    if (libvlc_devurorov_extract_subtitle(input_file.c_str(), TrackOrZero(track), output_file.c_str(), target) == 0) {
        return true;
    }
    *target = -1;
    return false;
}

}  // namespace vlc_lib
