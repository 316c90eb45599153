/*
 * Checks how single log lines turn into counters, evidence text and verdicts about the video path.
 * Most tests push lines through Feed into a PlaybackDiagnostics and read the result back as a
 * snapshot, while the verdict test fills a snapshot by hand. The counter, failure and evidence
 * state lives inside one object, so a test that needs a clean start builds a new one or calls
 * Reset. The text helpers and the JSON report are compared byte for byte, so a changed key order
 * or message breaks them.
 */
#include "player/playback/playback_diagnostics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Passes explicit sizes, as the log callback would, and hands back the "first CPU buffer" result
// so that a test can check it directly.
bool Feed(PlaybackDiagnostics& diagnostics, const std::string& module, const std::string& message) {
    return diagnostics.AnalyzeLogLine(module.data(), module.size(), message.data(), message.size());
}

// The eight counters in declaration order.
std::vector<int64_t> Counters(const PlaybackDiagnosticsSnapshot& s) {
    // The order must stay in step with the expectation lists in LogLines, which are compared by
    // position.
    return {s.audio_decode_errors,    s.audio_output_errors, s.gpu_video_lines,         s.cpu_video_lines,
            s.software_video_buffers, s.gpu_rejections,      s.hardware_decoder_starts, s.avcodec_lines};
}

// Each row gets its own PlaybackDiagnostics, so counts cannot leak from one row to the next and
// every list shows the effect of a single line.
TEST(PlaybackDiagnostics, LogLines) {
    struct Case {
        const char* module;
        const char* message;
        std::vector<int64_t> counters;  // decode, output, gpu, cpu, buffers, rejections, starts, avcodec
        const char* evidence;           // null: unchanged (empty)
    };
    // Many rows are near misses that pin the matching rules: "direct3d11x" shows the module must
    // match exactly, "(audio)" shows case matters, and "Audio) only" shows one half of a pattern
    // is not enough. The row with both the DX11 chroma and the interop marker expects a GPU count
    // of 1, not 2. The avcodec row with an audio error expects two counters to rise, so the module
    // count does not replace the error test.
    const Case cases[] = {
        {"any", "Track (Audio) codec not supported", {1, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"adec", "(Audio) could not decode block", {1, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"adec", "(audio) not supported", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"adec", "Audio) only", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"main", "failed to start audio output", {0, 1, 0, 0, 0, 0, 0, 0}, nullptr},
        {"mmdevice", "stream connection failure (hr=0x1)", {0, 1, 0, 0, 0, 0, 0, 0}, nullptr},
        {"direct3d11", "Using pixel format R8G8 for chroma NV12", {0, 0, 0, 1, 0, 0, 0, 0},
         "direct3d11: Using pixel format R8G8 for chroma NV12"},
        {"direct3d11", "Using pixel format X for chroma DX11", {0, 0, 1, 0, 0, 0, 0, 0}, "direct3d11: Using pixel format X for chroma DX11"},
        {"direct3d11", "Using pixel format X for chroma RV32", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"direct3d11", "pixel format X for chroma NV12", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"direct3d11x", "Using pixel format X for chroma NV12", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"gl", "Using pixel format X for chroma DX11", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"direct3d11", "Using pixel format X for chroma DX11 DEVUROROV_GPU_OPAQUE_INTEROP_READY",
         {0, 0, 1, 0, 0, 0, 0, 0}, "direct3d11: Using pixel format X for chroma DX11 DEVUROROV_GPU_OPAQUE_INTEROP_READY"},
        {"vout", "DEVUROROV_GPU_OPAQUE_INTEROP_READY", {0, 0, 1, 0, 0, 0, 0, 0}, "vout: DEVUROROV_GPU_OPAQUE_INTEROP_READY"},
        {"vout", "DEVUROROV_CPU_VIDEO_GL_UPLOAD_READY", {0, 0, 0, 1, 0, 0, 0, 0}, "vout: DEVUROROV_CPU_VIDEO_GL_UPLOAD_READY"},
        {"vout", "DEVUROROV_CPU_VIDEO_BUFFER", {0, 0, 0, 0, 1, 0, 0, 0}, nullptr},
        {"vout", "DEVUROROV_GPU_REJECT_FORMAT", {0, 0, 0, 0, 0, 1, 0, 0}, "vout: DEVUROROV_GPU_REJECT_FORMAT"},
        {"vout", "devurorov_gpu_reject_format", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"d3d11va", "Using D3D11VA (NVIDIA, vendor 10de)", {0, 0, 0, 0, 0, 0, 1, 0}, "d3d11va: Using D3D11VA (NVIDIA, vendor 10de)"},
        {"dxva2", "Using D3D11VA (NVIDIA)", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"avcodec", "using frame thread mode", {0, 0, 0, 0, 0, 0, 0, 1}, nullptr},
        {"avcodec", "(Audio) not supported", {1, 0, 0, 0, 0, 0, 0, 1}, nullptr},
        {"main", "", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + ": " + c.message);
        PlaybackDiagnostics diagnostics;
        Feed(diagnostics, c.module, c.message);
        const PlaybackDiagnosticsSnapshot snapshot = diagnostics.Snapshot();
        EXPECT_EQ(Counters(snapshot), c.counters);
        // A null expectation means the line must leave the evidence empty, even when it raised a
        // counter, as the CPU buffer marker does.
        EXPECT_EQ(snapshot.last_decoder_evidence, c.evidence ? c.evidence : "");
    }
}

TEST(PlaybackDiagnostics, LengthsAndEvidence) {
    PlaybackDiagnostics diagnostics;
    // The length counts, not the terminating NUL: five bytes are too short.
    const char* line = "Audio) not supported";
    // The return value is false for any audio line, so the real check on the short length is the
    // zero error count read further down.
    EXPECT_FALSE(diagnostics.AnalyzeLogLine("m", 1, line, 5));
    const char* tiny = "Audio)";
    diagnostics.AnalyzeLogLine("m", 1, tiny, 5);
    // Null pointers with non-zero lengths must be tolerated and count nothing.
    diagnostics.AnalyzeLogLine(nullptr, 3, nullptr, 9);
    EXPECT_EQ(diagnostics.Snapshot().audio_decode_errors, 0);
    // A marker beyond the given length does not count.
    const char* marker = "DEVUROROV_GPU_REJECT_X";
    // Ten bytes cover only "DEVUROROV_", so the part that names the rejection lies outside the
    // line.
    diagnostics.AnalyzeLogLine("vout", 4, marker, 10);
    EXPECT_EQ(diagnostics.Snapshot().gpu_rejections, 0);

    // Evidence keeps the first 1024 bytes of the message.
    const std::string long_line = "DEVUROROV_GPU_REJECT_SIZE " + std::string(2000, 'x');
    // The message has 26 + 2000 = 2026 bytes, so the expected evidence holds the 26-byte prefix
    // and 998 of the x characters.
    Feed(diagnostics, "vout", long_line);
    EXPECT_EQ(diagnostics.Snapshot().last_decoder_evidence, "vout: " + long_line.substr(0, 1024));
    // A later non-evidence line keeps it.
    Feed(diagnostics, "avcodec", "hello");
    // The 6 bytes are "vout: ", which shows that the limit of 1024 applies to the message and not
    // to the whole evidence string.
    EXPECT_EQ(diagnostics.Snapshot().last_decoder_evidence.size(), 6u + 1024u);
}

// Follows one object through a media change, because the results depend on what was already
// reported and not only on the counters.
TEST(PlaybackDiagnostics, FirstCpuBufferAndAudioFailures) {
    PlaybackDiagnostics diagnostics;
    EXPECT_TRUE(Feed(diagnostics, "vout", "DEVUROROV_CPU_VIDEO_BUFFER 1"));
    EXPECT_FALSE(Feed(diagnostics, "vout", "DEVUROROV_CPU_VIDEO_BUFFER 2"));
    EXPECT_FALSE(Feed(diagnostics, "avcodec", "anything"));

    EXPECT_EQ(diagnostics.TakeAudioFailure(), 0);
    Feed(diagnostics, "adec", "(Audio) not supported");
    EXPECT_EQ(diagnostics.TakeAudioFailure(), 1);
    // The error count rises again here, but a decode failure that has been taken stays silent
    // until Reset.
    Feed(diagnostics, "adec", "(Audio) not supported");
    EXPECT_EQ(diagnostics.TakeAudioFailure(), 0);
    // An output failure is still reported after a decode failure, since each kind is remembered
    // separately.
    Feed(diagnostics, "main", "failed to start audio output");
    EXPECT_EQ(diagnostics.TakeAudioFailure(), 2);
    EXPECT_EQ(diagnostics.TakeAudioFailure(), 0);

    // Reset has to clear the counters and also rearm the first-buffer result and both failure
    // reports, which the rest of the test relies on.
    diagnostics.Reset();
    EXPECT_EQ(Counters(diagnostics.Snapshot()), std::vector<int64_t>(8, 0));
    EXPECT_TRUE(Feed(diagnostics, "vout", "DEVUROROV_CPU_VIDEO_BUFFER 1"));
    Feed(diagnostics, "adec", "(Audio) could not decode");
    Feed(diagnostics, "mmdevice", "stream connection failure");
    // The decode error was logged first, yet the output failure comes out first: the order is
    // fixed by kind, not by arrival.
    EXPECT_EQ(diagnostics.TakeAudioFailure(), 2);
    EXPECT_EQ(diagnostics.TakeAudioFailure(), 1);
    EXPECT_EQ(diagnostics.TakeAudioFailure(), 0);

    EXPECT_EQ(AudioFailureMessage(1), "Nie można zdekodować wybranej ścieżki audio. Wybierz inną ścieżkę dźwięku.");
    EXPECT_EQ(AudioFailureMessage(2), "Nie można uruchomić wybranego wyjścia dźwięku.");
    EXPECT_EQ(AudioFailureMessage(0), "");
    EXPECT_EQ(AudioFailureMessage(3), "");
}

TEST(PlaybackDiagnostics, VideoPathVerdicts) {
    struct Case {
        int64_t gpu, cpu, buffers, rejections;
        const char* path;
        bool hardware;  // with frames, presentations, interop and no fallback
        bool cpu_verified;
    };
    // The path name and the verdicts follow different rules. Three CPU buffers alone give "cpu"
    // but verify nothing, because a CPU line is needed as well. One GPU line with one buffer is
    // already "mixed". A rejection leaves the name as it is but blocks both verdicts.
    const Case cases[] = {
        {0, 0, 0, 0, "unknown", false, false}, {1, 0, 0, 0, "gpu", true, false},  {0, 1, 0, 0, "cpu", false, true},
        {0, 0, 3, 0, "cpu", false, false},     {0, 1, 3, 0, "cpu", false, true},  {2, 1, 0, 0, "mixed", false, false},
        {1, 0, 1, 0, "mixed", false, false},   {1, 0, 0, 1, "gpu", false, false}, {0, 1, 0, 1, "cpu", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gpu << " " << c.cpu << " " << c.buffers << " " << c.rejections);
        PlaybackDiagnosticsSnapshot s;
        s.gpu_video_lines = c.gpu;
        s.cpu_video_lines = c.cpu;
        s.software_video_buffers = c.buffers;
        s.gpu_rejections = c.rejections;
        EXPECT_STREQ(RenderPathName(s), c.path);
        EXPECT_EQ(PlaybackDiagnostics::IsHardwareVideoVerified(s, 10, 10, false, true), c.hardware);
        EXPECT_EQ(PlaybackDiagnostics::IsCpuVideoVerified(s, 10, 10, false, true), c.cpu_verified);
        // Without frames, presentations or interop, or with a fallback, nothing is verified.
        for (auto [frames, presentations, fallback, interop] :
             {std::tuple{0, 10, false, true}, std::tuple{10, 0, false, true}, std::tuple{10, 10, true, true},
              std::tuple{10, 10, false, false}}) {
            EXPECT_FALSE(PlaybackDiagnostics::IsHardwareVideoVerified(s, frames, presentations, fallback, interop));
            EXPECT_FALSE(PlaybackDiagnostics::IsCpuVideoVerified(s, frames, presentations, fallback, interop));
        }
    }
}

TEST(PlaybackDiagnostics, Json) {
    EXPECT_EQ(JsonEscape("a\tb\"c\\d", 7), "\"a\\u0009b\\\"c\\\\d\"");
    EXPECT_EQ(JsonEscape("", 0), "\"\"");
    EXPECT_EQ(JsonEscape(nullptr, 4), "\"\"");
    // An array with sizeof keeps the embedded NUL inside the input, so the x after it proves that
    // the length decides where the text ends. Byte 0x7f and the two UTF-8 bytes must pass through
    // unchanged.
    const char control[] = {'\x01', '\x1f', '\x7f', '\xc5', '\xbc', '\0', 'x'};
    EXPECT_EQ(JsonEscape(control, sizeof control), std::string("\"\\u0001\\u001f\x7f\xc5\xbc\\u0000x\""));

    PlaybackDiagnostics diagnostics;
    // This evidence is replaced by the interop marker fed next, so its quotes do not show up in
    // the expected report; only the decoder start remains of it.
    Feed(diagnostics, "d3d11va", "Using D3D11VA (Intel \"Iris\")");
    Feed(diagnostics, "vout", "DEVUROROV_GPU_OPAQUE_INTEROP_READY");
    Feed(diagnostics, "adec", "(Audio) not supported");
    PlaybackDiagnostics::ReportContext context;
    context.scope = "main";
    context.render_backend = "d3d11";
    context.interop = true;
    context.video_frames = 240;
    context.gpu_presentations = 239;
    context.audio_stats_available = true;
    context.decoded_audio = 500;
    context.played_audio_buffers = 498;
    context.lost_audio_buffers = 2;
    // hardware_renderer is null because hardware_renderer_known was left false. The GPU path
    // counts as verified although presentations (239) are one short of the frames (240).
    EXPECT_EQ(PlaybackDiagnostics::ToJson(diagnostics.Snapshot(), context),
              "{\"scope\":\"main\",\"render_backend\":\"d3d11\",\"hardware_renderer\":null,"
              "\"observed_video_path\":\"gpu\",\"hardware_video_verified\":true,\"cpu_video_verified\":false,"
              "\"video_frames\":240,\"gpu_presentations\":239,\"opaque_interop_ready\":1,\"cpu_interop_ready\":0,"
              "\"software_video_buffers\":0,\"gpu_rejections\":0,\"hardware_decoder_starts\":1,"
              "\"audio_decode_errors\":1,\"audio_output_errors\":0,\"audio_stats_available\":true,"
              "\"decoded_audio\":500,\"played_audio_buffers\":498,\"lost_audio_buffers\":2,"
              "\"last_decoder_evidence\":\"vout: DEVUROROV_GPU_OPAQUE_INTEROP_READY\"}");
    // Once the flag is known, the untouched default must be printed as false instead of null.
    context.hardware_renderer_known = true;
    EXPECT_NE(PlaybackDiagnostics::ToJson(diagnostics.Snapshot(), context).find("\"hardware_renderer\":false,"),
              std::string::npos);
    context.hardware_renderer = true;
    EXPECT_NE(PlaybackDiagnostics::ToJson(diagnostics.Snapshot(), context).find("\"hardware_renderer\":true,"),
              std::string::npos);
}

}  // namespace
