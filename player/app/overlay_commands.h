#pragma once

// What the overlay's scene-event router needs of the window. The window
// builds the implementation on the stack next to each call. UI thread.

#include <cstdint>

namespace player_core {

class FmxActionServices {
public:
    virtual ~FmxActionServices() = default;

    // S/PDIF or HDMI passthrough is active: the volume slider is locked.
    virtual bool IsPassthroughActive() = 0;
    // The skip step in milliseconds.
    virtual int32_t SkipStepMs() = 0;
    // The playlist overlay panel is shown.
    virtual bool IsPlaylistPanelVisible() = 0;
};

}  // namespace player_core
