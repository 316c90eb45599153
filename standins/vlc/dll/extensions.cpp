// The build's extension calls. What libVLC 3 can do is done for real: the
// helper decodes the audio track to 16-bit PCM and the levels are measured
// here. The rest fails with a reason in libvlc_errmsg.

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

int Unavailable(const char* what) {
    SetError(std::string(what) + " is not available in the libVLC stand-in");
    return -1;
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

int libvlc_devurorov_mix_ai_audio(const char*, const char*, const char*, int, unsigned, const char*,
                                  libvlc_devurorov_progress_cb, void*, float, float, float, float) {
    return Unavailable("audio mixing");
}

int libvlc_devurorov_mix_ai_audio_segment(const char*, const char*, const char*, int, unsigned, const char*,
                                          int64_t, int64_t, float, float, float, float, int64_t,
                                          libvlc_devurorov_progress_cb, void*) {
    return Unavailable("audio mixing");
}

int libvlc_devurorov_concat_ai_audio_chunk_files(const char* const*, const int64_t*, const int64_t*, int,
                                                 const char*, const char*) {
    return Unavailable("audio concatenation");
}

int libvlc_devurorov_extract_audio_track(const char*, unsigned, const char*, int64_t*, libvlc_devurorov_progress_cb,
                                         libvlc_devurorov_cancel_cb, void*) {
    return Unavailable("audio track extraction");
}

int libvlc_devurorov_mux_audio_track(const char*, const char*, const char*, int64_t, const char*, const char*,
                                     libvlc_devurorov_progress_cb, libvlc_devurorov_cancel_cb, void*) {
    return Unavailable("audio track muxing");
}

int libvlc_devurorov_get_subtitle_stream_index(const char*, int, int32_t* index) {
    if (index) *index = -1;
    return Unavailable("subtitle stream lookup");
}

int libvlc_devurorov_extract_subtitle(const char*, int, const char*, int32_t*) {
    return Unavailable("subtitle extraction");
}

}  // extern "C"
