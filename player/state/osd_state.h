#pragma once

// Records of the on-screen display and of the sliding panels.

#include <cstdint>

namespace player_core {

// The three panels that slide in and out; also the index of
// PlayerState::panel_slides.
enum class OsdPanelId : int32_t {
    TopMenu = 0,
    BottomMenu = 1,
    SpeedSize = 2,
};

inline constexpr int kOsdPanelCount = 3;

struct PanelSlide {
    uint64_t last_tick = 0;  // tick ms of the last step or target change; 0: never
    float offset = 0.0f;     // pixels moved out of view: top menu <= 0, the others >= 0
    uint8_t shown = 0;       // target: 1 shown, 0 slid out
};

// The notice that a network media is buffering.
struct BufferingNotice {
    int32_t state = 0;   // 0 idle, 1 buffering since `since`, 2 shown, 3 suppressed by another text
    uint64_t since = 0;  // tick ms

    // One status tick: 0 nothing to do, 1 show the notice, 2 hide it.
    // `allowed` false holds the notice back (another text is showing).
    int32_t Update(uint64_t now, bool buffering, bool allowed);
    // Another text replaced the notice or took its place.
    void Suppress();
};

}  // namespace player_core
