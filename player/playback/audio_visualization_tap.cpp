/*
 * Passes libVLC's audio blocks to a level meter and, when enabled, to the analyser. Attach drops
 * any earlier player first, then publishes the meter and the player before it registers the
 * callback. Detach hides the meter, unregisters, waits for running calls and then releases its
 * reference. Attaching a new player leaves analysis off, so SetEnabled(true) has to follow it.
 */
#include "player/playback/audio_visualization_tap.h"

#include <thread>

AudioVisualizationTap::~AudioVisualizationTap() { Detach(); }

bool AudioVisualizationTap::Attach(libvlc_media_player_t* player,
                                   std::shared_ptr<player_core::PcmLevelMeter>&& meter) {
    if (!player) return false;
    {
        std::lock_guard lock(mutex_);
        if (player_ == player) return true;
    }
    // Runs after the lock is released because Detach takes the same non-recursive mutex.
    Detach();
    analyzer_.Reset();
    meter_ = std::move(meter);
    audio_meter_ = meter_.get();
    {
        std::lock_guard lock(mutex_);
        player_ = player;
    }
    enabled_ = false;

    if (libvlc_audio_visualization_set_callback(player, &AudioVisualizationTap::OnAudioSamples, this) == 0) return true;
    {
        std::lock_guard lock(mutex_);
        if (player_ == player) player_ = nullptr;
    }
    enabled_ = false;
    return false;
}

void AudioVisualizationTap::Detach() {
    enabled_ = false;
    libvlc_media_player_t* player = nullptr;
    {
        std::lock_guard lock(mutex_);
        player = player_;
        player_ = nullptr;
    }
    audio_meter_ = nullptr;
    if (player) libvlc_audio_visualization_set_callback(player, nullptr, nullptr);
    // A call that read the meter before it was cleared still counts here.
    while (calls_in_flight_.load() != 0) std::this_thread::yield();
    meter_.reset();
}

void AudioVisualizationTap::SetEnabled(bool enabled) { enabled_ = enabled; }

AudioSpectrumSnapshot AudioVisualizationTap::GetSnapshot() const { return analyzer_.GetSnapshot(); }

void AudioVisualizationTap::OnAudioSamples(void* opaque, const void* samples, uint64_t count, unsigned channels,
                                           unsigned rate, int format) noexcept {
    if (count == 0 || !opaque || !samples || channels == 0) return;
    auto* tap = static_cast<AudioVisualizationTap*>(opaque);
    // The count goes up before the meter is read: a call that still got the meter is thus visible
    // to the wait in Detach, and a later one reads null.
    ++tap->calls_in_flight_;
    try {
        if (player_core::PcmLevelMeter* meter = tap->audio_meter_.load()) {
            meter->ProcessSamples(samples, count, channels, rate, format);
        }
        if (tap->enabled_.load(std::memory_order_relaxed)) {
            switch (format) {
            case player_core::PcmLevelMeter::kFloat32:
                tap->analyzer_.ProcessFloat(static_cast<const float*>(samples), count, channels);
                break;
            case player_core::PcmLevelMeter::kInt16:
                tap->analyzer_.ProcessInt16(static_cast<const int16_t*>(samples), count, channels);
                break;
            case player_core::PcmLevelMeter::kInt32:
                tap->analyzer_.ProcessInt32(static_cast<const int32_t*>(samples), count, channels);
                break;
            default:
                break;
            }
        }
    } catch (...) {
    }
    // Reached after an exception too, since the catch swallows it; a missed decrement would leave
    // Detach spinning forever.
    --tap->calls_in_flight_;
}
