#pragma once

// The window module's part of each overlay frame, as one table, so the
// overlay compositing calls no window-module function by name. The shell
// points render_context::overlay_window_functions at the window module's
// table (kOsdWindowFunctions, osd_window.h) at start-up; tests point it at
// their own. With no table, or a null entry, that step is skipped and its
// slide offset is 0.
//
// The render thread calls the entries while it holds render_lock and not
// overlay_lock: update_responsive_buttons runs inside the panel render,
// which holds overlay_lock exclusively; the others take it themselves.

struct render_context;

namespace player_core {

struct OverlayWindowFunctions {
    void (*update_responsive_buttons)(render_context* context, unsigned width);
    void (*animate_top_panel)(render_context* context);
    void (*animate_bottom_panel)(render_context* context);
    void (*animate_speed_panel)(render_context* context);
    float (*top_panel_slide_offset)(render_context* context);
    float (*bottom_panel_slide_offset)(render_context* context);
    float (*speed_panel_slide_offset)(render_context* context);
};

}  // namespace player_core
