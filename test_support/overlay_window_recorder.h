#pragma once

// A window-module table for overlay tests: it counts the animation steps,
// records the width given to the responsive buttons and reads the slide
// offsets straight from panel_slides.

#include "player/state/render_context.h"

namespace test_support {

struct OverlayWindowRecorder {
    static inline int animation_steps = 0;
    static inline unsigned responsive_width = 0;

    static void Animate(render_context*) { ++animation_steps; }
    static void Responsive(render_context*, unsigned width) { responsive_width = width; }
    template <player_core::OsdPanelId Panel>
    static float Offset(render_context* context) {
        return context ? context->panel_slides[static_cast<int>(Panel)].offset : 0.0f;
    }
};

inline constexpr player_core::OverlayWindowFunctions kRecordingWindowFunctions = {
    OverlayWindowRecorder::Responsive,
    OverlayWindowRecorder::Animate,
    OverlayWindowRecorder::Animate,
    OverlayWindowRecorder::Animate,
    OverlayWindowRecorder::Offset<player_core::OsdPanelId::TopMenu>,
    OverlayWindowRecorder::Offset<player_core::OsdPanelId::BottomMenu>,
    OverlayWindowRecorder::Offset<player_core::OsdPanelId::SpeedSize>,
};

}  // namespace test_support
