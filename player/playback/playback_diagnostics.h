#pragma once

// Evidence from libVLC's log lines of how video is decoded and presented
// (GPU or CPU path, hardware decoder starts, rejected GPU frames) and of
// audio failures, which the status tick reports once per media.
//
// AnalyzeLogLine runs on libVLC's logging threads; Reset and
// TakeAudioFailure on the UI thread. The pattern tests run without the lock;
// only lines that match take it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct PlaybackDiagnosticsSnapshot {
    int64_t audio_decode_errors = 0;
    int64_t audio_output_errors = 0;
    int64_t gpu_video_lines = 0;         // GPU chroma or GPU interop marker
    int64_t cpu_video_lines = 0;         // CPU chroma or CPU upload marker
    int64_t software_video_buffers = 0;  // CPU video buffer markers
    int64_t gpu_rejections = 0;
    int64_t hardware_decoder_starts = 0;
    int64_t avcodec_lines = 0;
    std::string last_decoder_evidence;   // "module: message" of the last video evidence
};

class PlaybackDiagnostics {
public:
    // What the JSON summary reports beside the counters.
    struct ReportContext {
        std::string scope;
        std::string render_backend;
        bool hardware_renderer_known = false;
        bool hardware_renderer = false;
        bool interop = false;
        bool fallback = false;
        uint64_t video_frames = 0;
        uint64_t gpu_presentations = 0;
        bool audio_stats_available = false;
        uint64_t decoded_audio = 0;
        uint64_t played_audio_buffers = 0;
        uint64_t lost_audio_buffers = 0;
    };

    // Counts the evidence of one log line (byte-exact, case-sensitive
    // tests). True only for the first CPU video buffer marker since Reset.
    bool AnalyzeLogLine(const char* module, size_t module_length, const char* message, size_t message_length);
    void Reset();
    PlaybackDiagnosticsSnapshot Snapshot() const;
    // 2 for an output failure, then 1 for a decode failure, each once per
    // media; otherwise 0.
    int TakeAudioFailure();

    static bool IsHardwareVideoVerified(const PlaybackDiagnosticsSnapshot& snapshot, uint64_t video_frames,
                                        uint64_t gpu_presentations, bool fallback, bool interop);
    static bool IsCpuVideoVerified(const PlaybackDiagnosticsSnapshot& snapshot, uint64_t video_frames,
                                   uint64_t gpu_presentations, bool fallback, bool interop);
    // One JSON object, keys in a fixed order, no white space.
    static std::string ToJson(const PlaybackDiagnosticsSnapshot& snapshot, const ReportContext& context);

private:
    mutable std::mutex mutex_;  // guards everything below
    PlaybackDiagnosticsSnapshot counters_;
    bool decode_failure_reported_ = false;
    bool output_failure_reported_ = false;
};

// The message for TakeAudioFailure's kind (UTF-8); "" for any other kind.
std::string AudioFailureMessage(int kind);
// "gpu", "cpu", "mixed" or "unknown".
const char* RenderPathName(const PlaybackDiagnosticsSnapshot& snapshot);
// A quoted JSON string: backslash and quote escaped, bytes 0-31 as \u00XX,
// every other byte as it is.
std::string JsonEscape(const char* text, size_t length);
