/*
 * Scans log lines for known phrases, turns the matches into counters under one mutex, and derives
 * verdicts from a copy of those counters. AnalyzeLogLine feeds the counters, Snapshot copies them
 * out, and the verification, path-name and JSON functions work on that copy without the lock.
 * TakeAudioFailure reads the live counters and remembers what it has reported; its codes are the
 * ones AudioFailureMessage turns into text. Reset clears counts and reports together, so evidence
 * from before it cannot affect later answers.
 */
#include "player/playback/playback_diagnostics.h"

#include "player/platform/text.h"

#include <initializer_list>
#include <string_view>

namespace {

constexpr size_t kEvidenceBytes = 1024;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        if (Contains(text, part)) return true;
    }
    return false;
}

// A null pointer gives an empty view whatever the length says, because a string_view over null
// with a non-zero length is undefined.
std::string_view View(const char* text, size_t length) { return text ? std::string_view(text, length) : std::string_view(); }

const char* Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// Returns true only for the first software video buffer line since the last Reset. Matching runs
// on the caller's text before the lock is taken, so lines of no interest never wait for the mutex.
bool PlaybackDiagnostics::AnalyzeLogLine(const char* module, size_t module_length, const char* message,
                                         size_t message_length) {
    const std::string_view name = View(module, module_length);
    const std::string_view text = View(message, message_length);

    // The shortest phrase tested for audio errors, "Audio)", has six characters, so shorter lines
    // cannot match and skip the searches.
    const bool long_enough = text.size() >= 6;
    const bool decode_error =
        long_enough && Contains(text, "Audio)") && ContainsAny(text, {"not supported", "could not decode"});
    const bool output_error =
        long_enough && ContainsAny(text, {"failed to start audio output", "stream connection failure"});
    const bool gpu_interop = Contains(text, "DEVUROROV_GPU_OPAQUE_INTEROP_READY");
    const bool cpu_upload = Contains(text, "DEVUROROV_CPU_VIDEO_GL_UPLOAD_READY");
    const bool cpu_buffer = Contains(text, "DEVUROROV_CPU_VIDEO_BUFFER");
    const bool gpu_rejection = Contains(text, "DEVUROROV_GPU_REJECT_");
    bool gpu_chroma = false;
    bool cpu_chroma = false;
    if (name == "direct3d11" && Contains(text, "Using pixel format ") && Contains(text, " for chroma ")) {
        // The words " for chroma " tie the match to the chroma and not to the pixel format before
        // it: "Using pixel format NV12 for chroma DX11" counts as GPU, although NV12 is also on
        // the CPU list.
        gpu_chroma = ContainsAny(text, {" for chroma DX11", " for chroma DX10", " for chroma DA11"});
        cpu_chroma = ContainsAny(text, {" for chroma I420", " for chroma NV12", " for chroma P010", " for chroma YV12",
                                        " for chroma IYUV"});
    }
    const bool decoder_start = name == "d3d11va" && Contains(text, "Using D3D11VA (");
    const bool avcodec = name == "avcodec";

    // Software buffer and avcodec lines are counted but left out here, so they do not replace the
    // last decoder evidence.
    const bool video_evidence = cpu_upload || gpu_chroma || decoder_start || cpu_chroma || gpu_interop || gpu_rejection;
    if (!decode_error && !output_error && !video_evidence && !cpu_buffer && !avcodec) return false;

    std::lock_guard lock(mutex_);
    // Must be read before the counter goes up, and under the same lock, so that two threads cannot
    // both see the first buffer.
    const bool first_buffer = cpu_buffer && counters_.software_video_buffers == 0;
    // Each flag adds 0 or 1. Where two flags share a counter they are joined first, so one line
    // never counts twice in it.
    counters_.audio_decode_errors += decode_error;
    counters_.audio_output_errors += output_error;
    counters_.gpu_video_lines += gpu_chroma || gpu_interop;
    counters_.cpu_video_lines += cpu_chroma || cpu_upload;
    counters_.software_video_buffers += cpu_buffer;
    counters_.gpu_rejections += gpu_rejection;
    counters_.hardware_decoder_starts += decoder_start;
    counters_.avcodec_lines += avcodec;
    if (video_evidence) {
        counters_.last_decoder_evidence.assign(name);
        counters_.last_decoder_evidence += ": ";
        // Only the newest evidence is kept, with at most 1024 bytes of its message, which bounds
        // the size of the report.
        counters_.last_decoder_evidence += text.substr(0, kEvidenceBytes);
    }
    return first_buffer;
}

void PlaybackDiagnostics::Reset() {
    std::lock_guard lock(mutex_);
    counters_ = PlaybackDiagnosticsSnapshot{};
    // With the flags cleared too, a failure after the reset is reported again.
    decode_failure_reported_ = false;
    output_failure_reported_ = false;
}

PlaybackDiagnosticsSnapshot PlaybackDiagnostics::Snapshot() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

// Hands out each kind of failure once per Reset, output errors first. With both pending,
// successive calls return 2, then 1, then 0; more errors of a reported kind stay silent until the
// next Reset.
int PlaybackDiagnostics::TakeAudioFailure() {
    std::lock_guard lock(mutex_);
    if (counters_.audio_output_errors > 0 && !output_failure_reported_) {
        output_failure_reported_ = true;
        return 2;
    }
    if (counters_.audio_decode_errors > 0 && !decode_failure_reported_) {
        decode_failure_reported_ = true;
        return 1;
    }
    return 0;
}

// Needs positive proof of the GPU path and no sign of any other: a single CPU line, software
// buffer or GPU rejection makes it false, however many GPU lines there are.
bool PlaybackDiagnostics::IsHardwareVideoVerified(const PlaybackDiagnosticsSnapshot& snapshot, uint64_t video_frames,
                                                  uint64_t gpu_presentations, bool fallback, bool interop) {
    return video_frames != 0 && gpu_presentations != 0 && interop && !fallback && snapshot.gpu_video_lines != 0 &&
           snapshot.cpu_video_lines == 0 && snapshot.software_video_buffers == 0 && snapshot.gpu_rejections == 0;
}

// Software buffers do not count against this verdict, since they belong to the CPU path. It needs
// CPU lines where the hardware verdict forbids them, so the two are never both true.
bool PlaybackDiagnostics::IsCpuVideoVerified(const PlaybackDiagnosticsSnapshot& snapshot, uint64_t video_frames,
                                             uint64_t gpu_presentations, bool fallback, bool interop) {
    return video_frames != 0 && gpu_presentations != 0 && interop && !fallback && snapshot.cpu_video_lines != 0 &&
           snapshot.gpu_video_lines == 0 && snapshot.gpu_rejections == 0;
}

std::string PlaybackDiagnostics::ToJson(const PlaybackDiagnosticsSnapshot& snapshot, const ReportContext& context) {
    auto text = [](const std::string& value) { return JsonEscape(value.data(), value.size()); };
    // An unknown renderer is written as JSON null, which keeps it apart from a known false.
    const char* hardware = context.hardware_renderer_known ? Bool(context.hardware_renderer) : "null";
    std::string json = "{";
    json += "\"scope\":" + text(context.scope);
    json += ",\"render_backend\":" + text(context.render_backend);
    json += std::string(",\"hardware_renderer\":") + hardware;
    // The path name is one of four fixed words, so it needs no escaping.
    json += std::string(",\"observed_video_path\":\"") + RenderPathName(snapshot) + "\"";
    json += std::string(",\"hardware_video_verified\":") +
            Bool(IsHardwareVideoVerified(snapshot, context.video_frames, context.gpu_presentations, context.fallback,
                                         context.interop));
    json += std::string(",\"cpu_video_verified\":") +
            Bool(IsCpuVideoVerified(snapshot, context.video_frames, context.gpu_presentations, context.fallback,
                                    context.interop));
    json += ",\"video_frames\":" + std::to_string(context.video_frames);
    json += ",\"gpu_presentations\":" + std::to_string(context.gpu_presentations);
    // This count covers GPU chroma lines as well as interop-ready lines; the CPU count below
    // likewise includes chroma and upload lines.
    json += ",\"opaque_interop_ready\":" + std::to_string(snapshot.gpu_video_lines);
    json += ",\"cpu_interop_ready\":" + std::to_string(snapshot.cpu_video_lines);
    json += ",\"software_video_buffers\":" + std::to_string(snapshot.software_video_buffers);
    json += ",\"gpu_rejections\":" + std::to_string(snapshot.gpu_rejections);
    json += ",\"hardware_decoder_starts\":" + std::to_string(snapshot.hardware_decoder_starts);
    json += ",\"audio_decode_errors\":" + std::to_string(snapshot.audio_decode_errors);
    json += ",\"audio_output_errors\":" + std::to_string(snapshot.audio_output_errors);
    json += std::string(",\"audio_stats_available\":") + Bool(context.audio_stats_available);
    json += ",\"decoded_audio\":" + std::to_string(context.decoded_audio);
    json += ",\"played_audio_buffers\":" + std::to_string(context.played_audio_buffers);
    json += ",\"lost_audio_buffers\":" + std::to_string(context.lost_audio_buffers);
    json += ",\"last_decoder_evidence\":" + text(snapshot.last_decoder_evidence);
    return json + "}";
}

std::string AudioFailureMessage(int kind) {
    switch (kind) {
    case 1:
        return "Nie można zdekodować wybranej ścieżki audio. Wybierz inną ścieżkę dźwięku.";
    case 2:
        return "Nie można uruchomić wybranego wyjścia dźwięku.";
    // Code 0, meaning nothing to report, ends up here and gives an empty message.
    default:
        return "";
    }
}

// Software buffers alone are enough for the CPU side: two GPU lines and one software buffer give
// "mixed", the buffer alone gives "cpu", and no evidence gives "unknown".
const char* RenderPathName(const PlaybackDiagnosticsSnapshot& snapshot) {
    const bool cpu = snapshot.cpu_video_lines != 0 || snapshot.software_video_buffers != 0;
    if (snapshot.gpu_video_lines != 0) return cpu ? "mixed" : "gpu";
    return cpu ? "cpu" : "unknown";
}

// Returns the text with its surrounding quotes, so callers append it as a complete JSON string.
// Bytes from 0x20 up, including those of multi-byte UTF-8 characters, pass through unchanged
// except for the quote and the backslash.
std::string JsonEscape(const char* text, size_t length) {
    std::string escaped = "\"";
    for (const char c : View(text, length)) {
        // Where char is signed, a byte such as 0xC5 is negative and would pass the
        // control-character test below without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            escaped += "\\u00";
            escaped += player::platform::LowerHex(&byte, 1);
        } else {
            escaped += c;
        }
    }
    return escaped + "\"";
}
