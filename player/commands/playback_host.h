#pragma once

// player_core::PlaybackHost: the window side of the platform-free playback
// commands. The window module builds its implementation on the stack next
// to each command and passes it by reference; it owns nothing. UI thread.

#include <functional>
#include <string>

namespace player_core {

struct PlayerState;

class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;

    // Stops the voice-over narration player.
    virtual void StopNarration() = 0;
    // S/PDIF or HDMI passthrough is active: the volume cannot change.
    virtual bool IsPassthroughActive() = 0;
    // The notice shown in place of a volume change under passthrough.
    virtual void ShowNoVolumeControl() = 0;
    // Re-applies the narration volume after the film's volume changed.
    virtual void UpdateNarratorVolume() = 0;
    // The translation of the ASCII key, else the Polish default; callers
    // copy it at once.
    virtual const wchar_t* LocalizedText(const char* key, const wchar_t* fallback) = 0;
    // OSD text for 2200 ms.
    virtual void ShowOsdText(const wchar_t* text) = 0;
    // Opens the media, skipping the resume lookup.
    virtual bool OpenMedia(PlayerState& state, const std::wstring& path) = 0;
    // OpenMedia, then `done` with its result, then that result. `done` must
    // be set.
    virtual bool OpenMediaThen(PlayerState& state, const std::wstring& path, std::function<void(bool)> done) = 0;
    // Pauses or resumes the narration with the film.
    virtual void SetNarratorPaused(bool paused) = 0;
    virtual void RefreshOverlay() = 0;
};

}  // namespace player_core
