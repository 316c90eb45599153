#pragma once

// The on-screen display in the main window: OSD texts and the buffering
// notice in the OSD text panel, the panels' auto-hide and slide animation,
// the cursor auto-hide and the cursor over the panels, and the buttons that
// narrow windows hide. The decisions are player_core's (osd_panels.h);
// WindowsOsdHost gives them the window. Every function taking a
// render_context* does nothing (or returns 0) for null.
//
// Locks: ShowOsdText, UpdateBufferingNotice and the three Animate*Panel
// functions take overlay_lock exclusively themselves; SetOsdText,
// KeepControlInClient, UpdateResponsiveButtons, UpdatePanelAutoHide and
// UpdateSpeedPanel run under it (their callers hold it). The slide offsets
// take no lock. UpdateCursorAutoHide takes it shared while it decides.

#include "player/app/osd_panels.h"
#include "player/state/overlay_panel.h"
#include "player/state/overlay_window_functions.h"
#include "ui/fmx/scene.h"

#include <windows.h>

#include <cstdint>

struct render_context;

// The window as OsdHost. Built on the stack next to each call; owns nothing.
class WindowsOsdHost final : public player_core::OsdHost {
public:
    explicit WindowsOsdHost(render_context* context) : context_(context) {}

    uint64_t NowMs() override;
    bool HasPanel(player_core::OsdPanelId panel) override;
    bool GetPanelRect(player_core::OsdPanelId panel, float out[4]) override;
    bool GetPanelContentBounds(player_core::OsdPanelId panel, float out[4]) override;
    bool GetSpeedPanelRect(float out[4]) override;
    bool IsPlaybackIdle() override;
    bool IsColorPanelOpen() override;
    bool IsVolumePanelOpen() override;
    bool IsPanelShown(player_core::OsdPanelId panel) override;
    void SetPanelShown(player_core::OsdPanelId panel, bool shown) override;
    bool HitTestLayer(player_core::OsdHitLayer layer, float x, float y) override;
    int32_t CursorAt(player_core::OsdHitLayer layer, float x, float y) override;

private:
    OverlayPanel* PanelOf(player_core::OsdPanelId panel) const;

    render_context* context_;
};

// Shows a short message over the video, unless the OSD text settings are
// open or the pointer rests on the text (then the text is dropped). UI thread.
void ShowOsdText(render_context* context, const wchar_t* text, unsigned duration_ms);
// Lays the text out in the OSD text panel and shows it until now +
// duration (0: no deadline).
void SetOsdText(render_context* context, const wchar_t* text, unsigned duration_ms);
// Every status tick: `buffering` while a network media waits for data.
void UpdateBufferingNotice(render_context* context, bool buffering);
// Moves the control left or up so that it lies inside the client area.
void KeepControlInClient(render_context* context, ui::fmx::Scene* scene, const char* control);
// Hides some buttons of the menus in narrow windows.
void UpdateResponsiveButtons(render_context* context, unsigned width);
// Keeps the menus shown for a second, after keys, commands and clicks.
void RevealPanels(render_context* context, bool top, bool bottom);
// Every status tick: hides the cursor in full screen once it rests.
void UpdateCursorAutoHide(render_context* context);
// Every status tick and on mouse leave: the menus' targets.
void UpdatePanelAutoHide(render_context* context);
// The speed/size panel; `force` while the pointer is near it or it holds
// the mouse capture.
void UpdateSpeedPanel(render_context* context, bool force);
// One slide step each, before dirty panels are rendered.
void AnimateTopPanel(render_context* context);
void AnimateBottomPanel(render_context* context);
void AnimateSpeedPanel(render_context* context);
// The slides' pixel offsets: top at most 0, the others at least 0.
float TopPanelSlideOffset(render_context* context);
float BottomPanelSlideOffset(render_context* context);
float SpeedPanelSlideOffset(render_context* context);
// The responsive buttons, the three animations and the slide offsets above,
// as the overlay compositing's table; the shell sets
// render_context::overlay_window_functions to it at start-up.
extern const player_core::OverlayWindowFunctions kOsdWindowFunctions;
// The system cursor for a client point over the panels (arrow elsewhere).
HCURSOR OverlayCursorAt(render_context* context, float x, float y);
// The panel is visible, has a scene and a control lies under the point.
bool OverlayPanelHitTest(const OverlayPanel* panel, float x, float y);
