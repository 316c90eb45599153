// The build's extension calls, done for real: the helper decodes the audio
// track to 16-bit PCM and the levels are measured here; extraction, mixing,
// joining, muxing and subtitles run as jobs in the helper, followed here.
// Failures give -1 with a reason in libvlc_errmsg, a cancel -2.

#include "standins/vlc/dll/common.h"
#include "standins/vlc/dll/paths.h"
#include "standins/vlc/wire/ops.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

using namespace vlc_standin;
using namespace vlc_standin::dll;

namespace {

int Fail(const std::string& why) {
    SetError(why);
    return -1;
}

// A request naming the instance the helper's job works in; nothing (with the
// reason set) without one.
std::optional<wire::Writer> InstanceWriter() {
    uint32_t instance = AnyInstance();
    if (!instance) {
        SetError("no libVLC instance");
        return std::nullopt;
    }
    wire::Writer w;
    w.U32(instance);
    return w;
}

struct JobOutcome {
    int status = -1;  // 0 done, -1 failed (reason set), -2 cancelled
    int64_t value = 0;
    bool lost = false;  // the helper went away during the job
};

// Starts a helper job and follows it to its end on the calling thread, which
// reports its progress and asks for the cancel. A lost helper ends it at once.
JobOutcome RunJob(uint16_t op, const wire::Writer& start, libvlc_devurorov_progress_cb progress,
                  libvlc_devurorov_cancel_cb cancel, void* opaque) {
    auto& link = HelperLink::Get();
    auto reply = link.Call(op, start);
    uint32_t job = 0;
    if (reply) {
        wire::Reader r(*reply);
        job = r.U32();
    }
    if (!job) {
        SetError("the libVLC helper did not take the job");
        return {};
    }
    int reported = -1;
    bool cancel_sent = false;
    for (;;) {
        wire::Writer w;
        w.U32(job);
        auto status = link.Call(wire::kJobPoll, w);
        if (!status) {
            SetError("the libVLC helper is gone");
            return {-1, 0, true};
        }
        wire::Reader r(*status);
        int state = r.I32();
        int percent = r.I32();
        int64_t value = r.I64();
        std::string message = r.Str();
        if (progress && percent != reported && state != 3) progress(opaque, reported = percent);
        if (state == 1) return {0, value};
        if (state == 2) {
            SetError(message.empty() ? "the job failed" : message);
            return {};
        }
        if (state == 3) return {-2, 0};
        if (!cancel_sent && cancel && cancel(opaque)) {
            cancel_sent = true;
            link.Call(wire::kJobCancel, w);
        }
        Sleep(20);
    }
}

struct Pcm {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads the 16-bit PCM of a WAV file.
std::optional<Pcm> ReadWav(const std::string& windows_path) {
    FILE* f = std::fopen(windows_path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    Pcm pcm;
    unsigned bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const uint8_t* body = bytes.data() + at + 8;
        size_t available = std::min<size_t>(size, bytes.size() - at - 8);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && available >= 16) {
            uint16_t channels, bits_per_sample;
            uint32_t rate;
            std::memcpy(&channels, body + 2, 2);
            std::memcpy(&rate, body + 4, 4);
            std::memcpy(&bits_per_sample, body + 14, 2);
            pcm.channels = channels;
            pcm.rate = rate;
            bits = bits_per_sample;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            pcm.samples.resize(available / 2);
            std::memcpy(pcm.samples.data(), body, pcm.samples.size() * 2);
        }
        at += 8 + size + (size & 1);
    }
    if (bits != 16 || !pcm.channels || !pcm.rate || pcm.samples.empty()) return std::nullopt;
    return pcm;
}

// The audio track decoded by the helper; nothing (with a reason) on failure.
std::optional<Pcm> DecodeTrack(const char* path, int track) {
    if (!path || !*path) {
        SetError("no file");
        return std::nullopt;
    }
    uint32_t instance = AnyInstance();
    if (!instance) {
        SetError("no libVLC instance");
        return std::nullopt;
    }
    wire::Writer w;
    w.U32(instance).Str(HelperPath(path)).I32(std::max(track, 0));
    auto reply = HelperLink::Get().Call(wire::kDecodeAudio, w, std::chrono::hours(1));
    if (!reply) {
        SetError("the libVLC helper did not answer");
        return std::nullopt;
    }
    wire::Reader r(*reply);
    int status = r.I32();
    std::string wav = ToWindowsPath(r.Str());
    if (status != 0) {
        SetError(std::string("cannot decode the audio of ") + path);
        return std::nullopt;
    }
    auto pcm = ReadWav(wav);
    DeleteFileA(wav.c_str());
    if (!pcm) SetError("the decoded audio cannot be read");
    return pcm;
}

double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-12)); }

// Level of frames [begin, end): the mean over frames of the summed channel
// powers, and the peak, both in dB of full scale.
std::pair<float, float> Levels(const Pcm& pcm, size_t begin, size_t end) {
    double sum = 0;
    double peak = 0;
    for (size_t i = begin * pcm.channels; i < end * pcm.channels; ++i) {
        double v = pcm.samples[i] / 32768.0;
        sum += v * v;
        peak = std::max(peak, std::fabs(v));
    }
    size_t frames = end > begin ? end - begin : 0;
    return {static_cast<float>(frames ? Db(sum / double(frames)) : -120.0),
            static_cast<float>(Db(peak * peak))};
}

}  // namespace

extern "C" {

vlc_player_t* libvlc_devurorov_get_player_object(libvlc_media_player_t* player) { return PlayerObjectOf(player); }

int libvlc_devurorov_get_audio_info(const char* path, int track, int64_t* duration_us, int32_t* rate,
                                    int32_t* channels) {
    auto pcm = DecodeTrack(path, track);
    if (!pcm) return -1;
    if (duration_us) *duration_us = static_cast<int64_t>(pcm->frames() * 1000000ull / pcm->rate);
    if (rate) *rate = static_cast<int32_t>(pcm->rate);
    if (channels) *channels = static_cast<int32_t>(pcm->channels);
    return 0;
}

// out[0]: the track's level (channel powers summed), out[1]: its peak.
int libvlc_devurorov_analyze_audio_level(const char* path, unsigned, unsigned, unsigned, float out[2],
                                         libvlc_devurorov_progress_cb progress, void* opaque) {
    if (!out) return -1;
    if (progress) progress(opaque, 0);
    auto pcm = DecodeTrack(path, 0);
    if (!pcm) return -1;
    auto [level, peak] = Levels(*pcm, 0, pcm->frames());
    out[0] = level;
    out[1] = peak;
    if (progress) progress(opaque, 100);
    return 0;
}

// One point per step from `from_us` to `to_us`: the level and peak of that step.
int libvlc_devurorov_analyze_audio_profile_segment(const char* path, int track, int64_t from_us, int64_t to_us,
                                                   int64_t step_us, libvlc_devurorov_profile_point_t* points,
                                                   int32_t capacity, int32_t* count,
                                                   libvlc_devurorov_progress_cb progress, void* opaque) {
    if (!points || !count || step_us < 1 || to_us <= from_us || from_us < 0 || capacity < 0) return -1;
    auto pcm = DecodeTrack(path, track);
    if (!pcm) return -1;
    int32_t n = 0;
    for (int64_t t = from_us; t < to_us && n < capacity; t += step_us, ++n) {
        size_t begin = std::min(pcm->frames(), static_cast<size_t>(t * int64_t{pcm->rate} / 1000000));
        size_t end = std::min(pcm->frames(), static_cast<size_t>(std::min(t + step_us, to_us) * int64_t{pcm->rate} / 1000000));
        auto [level, peak] = Levels(*pcm, begin, end);
        points[n] = {t, level, peak};
        if (progress) progress(opaque, static_cast<int>(100 * (t - from_us) / (to_us - from_us)));
    }
    *count = n;
    if (progress) progress(opaque, 100);
    return 0;
}

// gains[0..3]: voice gain, film gain, film level in dB, extra film lowering
// in dB while the narration speaks; `channels`: the mix's channel count;
// `options`: the written track's language (or null).
int libvlc_devurorov_mix_ai_audio(const char* source, const char* narration, const char* output, int track,
                                  unsigned channels, const char* options, libvlc_devurorov_progress_cb progress,
                                  void* opaque, float voice_gain, float film_gain, float film_level_db, float duck_db) {
    if (!source || !narration || !output) return Fail("missing path");
    auto w = InstanceWriter();
    if (!w) return -1;
    w->Str(HelperPath(source)).Str(HelperPath(narration)).Str(HelperPath(output)).I32(std::max(track, 0));
    w->U32(channels).F32(voice_gain).F32(film_gain).F32(film_level_db).F32(duck_db).I64(0).I64(-1).I64(0);
    w->Str(options ? options : "");
    return RunJob(wire::kJobMixAudio, *w, progress, nullptr, opaque).status;
}

// As above for frames [start - min(start, lead_in), start + count) of 1024
// samples at 48 kHz.
int libvlc_devurorov_mix_ai_audio_segment(const char* source, const char* narration, const char* output, int track,
                                          unsigned channels, const char* options, int64_t start_frame,
                                          int64_t frame_count, float voice_gain, float film_gain, float film_level_db,
                                          float duck_db, int64_t lead_in_frames, libvlc_devurorov_progress_cb progress,
                                          void* opaque) {
    if (!source || !narration || !output) return Fail("missing path");
    if (start_frame < 0 || frame_count < 1 || lead_in_frames < 0) return Fail("bad frame range");
    auto w = InstanceWriter();
    if (!w) return -1;
    w->Str(HelperPath(source)).Str(HelperPath(narration)).Str(HelperPath(output)).I32(std::max(track, 0));
    w->U32(channels).F32(voice_gain).F32(film_gain).F32(film_level_db).F32(duck_db);
    w->I64(start_frame).I64(frame_count).I64(lead_in_frames).Str(options ? options : "");
    return RunJob(wire::kJobMixAudio, *w, progress, nullptr, opaque).status;
}

// Of part i, skip[i] frames of 1024 samples are left out and keep[i] kept.
int libvlc_devurorov_concat_ai_audio_chunk_files(const char* const* paths, const int64_t* skip, const int64_t* keep,
                                                 int count, const char* output, const char* options) {
    if (!paths || !skip || !keep || count < 1 || !output) return Fail("bad parts");
    auto w = InstanceWriter();
    if (!w) return -1;
    w->U32(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!paths[i] || skip[i] < 0 || keep[i] < 0) return Fail("bad part " + std::to_string(i));
        w->Str(HelperPath(paths[i])).I64(skip[i]).I64(keep[i]);
    }
    w->Str(HelperPath(output)).Str(options ? options : "");
    return RunJob(wire::kJobConcatAudio, *w, nullptr, nullptr, nullptr).status;
}

// `length_us` out: the track's length, which the mux cuts the new track to.
int libvlc_devurorov_extract_audio_track(const char* input, unsigned track, const char* output, int64_t* length_us,
                                         libvlc_devurorov_progress_cb progress, libvlc_devurorov_cancel_cb cancel,
                                         void* opaque) {
    if (!input || !*input || !output || !*output) return Fail("missing path");
    auto w = InstanceWriter();
    if (!w) return -1;
    w->Str(HelperPath(input)).U32(track).Str(HelperPath(output));
    JobOutcome outcome = RunJob(wire::kJobExtractAudio, *w, progress, cancel, opaque);
    if (outcome.status == 0 && length_us) *length_us = outcome.value;
    return outcome.status;
}

int libvlc_devurorov_mux_audio_track(const char* film, const char* narration, const char* output, int64_t length_us,
                                     const char* title, const char* language, libvlc_devurorov_progress_cb progress,
                                     libvlc_devurorov_cancel_cb cancel, void* opaque) {
    if (!film || !*film || !narration || !*narration || !output || !*output) return Fail("missing path");
    auto w = InstanceWriter();
    if (!w) return -1;
    w->Str(HelperPath(film)).Str(HelperPath(narration)).Str(HelperPath(output)).I64(length_us);
    w->Str(title ? title : "").Str(language ? language : "");
    JobOutcome outcome = RunJob(wire::kJobMuxAudio, *w, progress, cancel, opaque);
    // The helper writes the film in place and removes it when it fails; a
    // lost helper leaves that to us.
    if (outcome.lost) DeleteFileW(Wide(output).c_str());
    return outcome.status;
}

int libvlc_devurorov_get_subtitle_stream_index(const char* path, int track, int32_t* index) {
    if (index) *index = -1;
    if (!path || !*path || !index) return Fail("missing path");
    if (!AnyInstance()) return Fail("no libVLC instance");
    wire::Writer w;
    w.Str(HelperPath(path)).I32(std::max(track, 0));
    JobOutcome outcome = RunJob(wire::kJobSubtitleIndex, w, nullptr, nullptr, nullptr);
    if (outcome.status == 0) *index = static_cast<int32_t>(outcome.value);
    return outcome.status;
}

// `index` out: the stream index of the track written.
int libvlc_devurorov_extract_subtitle(const char* input, int track, const char* output, int32_t* index) {
    if (index) *index = -1;
    if (!input || !*input || !output || !*output) return Fail("missing path");
    if (!AnyInstance()) return Fail("no libVLC instance");
    wire::Writer w;
    w.Str(HelperPath(input)).I32(std::max(track, 0)).Str(HelperPath(output));
    JobOutcome outcome = RunJob(wire::kJobExtractSubtitle, w, nullptr, nullptr, nullptr);
    if (outcome.status == 0 && index) *index = static_cast<int32_t>(outcome.value);
    return outcome.status;
}

}  // extern "C"
