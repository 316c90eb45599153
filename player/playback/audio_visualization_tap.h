#pragma once

// The tap on the decoded audio of the main player: libVLC hands it every
// block it plays; the tap feeds the level meter (always, while attached) and
// the spectrum analyser (while visualisation is enabled).
//
// Attach, Detach and SetEnabled run on the UI thread, GetSnapshot on the
// render thread, OnAudioSamples on libVLC's audio thread. The audio thread
// takes no lock of the tap: it reads the flag and the meter atomically, and
// Detach waits for the calls in flight before the meter is dropped.

#include "player/playback/audio_analyzer.h"
#include "player/playback/libvlc4.h"
#include "player/playback/pcm_level_meter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class AudioVisualizationTap {
public:
    AudioVisualizationTap() = default;
    ~AudioVisualizationTap();  // Detach
    AudioVisualizationTap(const AudioVisualizationTap&) = delete;
    AudioVisualizationTap& operator=(const AudioVisualizationTap&) = delete;

    // Registers the callback on the player with the meter. Attaching the
    // attached player again changes nothing and returns true. On failure the
    // player is forgotten, the meter kept; a null player leaves the meter
    // argument untouched.
    bool Attach(libvlc_media_player_t* player, std::shared_ptr<player_core::PcmLevelMeter>&& meter);
    // Removes the callback, waits for calls in flight and drops the meter.
    void Detach();
    void SetEnabled(bool enabled);
    AudioSpectrumSnapshot GetSnapshot() const;

    // libVLC's visualisation callback; `opaque` is the tap.
    static void OnAudioSamples(void* opaque, const void* samples, uint64_t count, unsigned channels, unsigned rate,
                               int format) noexcept;

private:
    std::mutex mutex_;  // guards player_
    libvlc_media_player_t* player_ = nullptr;
    std::atomic<bool> enabled_{false};
    AudioSpectrumAnalyzer analyzer_;
    std::shared_ptr<player_core::PcmLevelMeter> meter_;
    // What the audio thread reads: the held meter, and its calls in flight.
    std::atomic<player_core::PcmLevelMeter*> audio_meter_{nullptr};
    std::atomic<int> calls_in_flight_{0};
};
