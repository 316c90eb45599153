#pragma once

// Pointer input over the overlay panels, the side panels, and the commands
// of the panels' controls. UI thread; none of these is called under
// overlay_lock (they take it themselves).

#include "player/state/overlay_panel.h"
#include "ui/fmx/mouse_input.h"

#include <windows.h>

#include <cstdint>

struct render_context;

// 0 none, 1 the playlist's edge grip, 2 its corner grip. Caller holds
// overlay_lock (shared is enough).
int32_t PlaylistGripAt(render_context* context, float x, float y);
// A press while the after-playback countdown runs cancels it (and shows the
// notice); true then, and the press does nothing else.
bool CancelCountdownOnPress(render_context* context);
// The overlay side of WM_MOUSEMOVE; true when a layer or a grip took the
// point.
bool HandleOverlayMouseMove(render_context* context, int32_t x, int32_t y, WPARAM keys);
// WM_LBUTTONDOWN; true when a layer or a grip took the press.
bool HandleOverlayButtonDown(render_context* context, int32_t x, int32_t y);
void HandleOverlayButtonUp(render_context* context, int32_t x, int32_t y);
void HandleOverlayMouseLeave(render_context* context);
// Runs the commands of one scene event.
void HandleOverlayClick(render_context* context, const ui::fmx::InputEvent& event);
// Shows or hides one side panel (the others close); takes overlay_lock.
void ShowSidePanel(render_context* context, SidePanel panel, bool visible);

// The seek-bar hint and its preview.
// The aspect the picture is shown at: the forced ratio, else the video's;
// 0 when unknown.
float EffectiveVideoAspect(render_context* context);
// At most one preview request per 50 ms.
void RequestSeekPreview(render_context* context, int64_t time_ms);
// A new preview generation; the worker forgets the media; the hint hides.
void ResetSeekPreview(render_context* context);
// Puts the newest preview picture into the hint and places the hint over
// "SliderPos". Caller holds overlay_lock.
void PlacePreviewInHint(render_context* context);
// Lays the OSD time panel out. Caller holds overlay_lock.
void LayoutOsdTimePanel(render_context* context);
// Shows or hides side panel 1..4. Placeholder: the side panels replace this.
void ToggleSidePanel(render_context* context, SidePanel panel);
// The playlist button and menu entry: shows the playlist in the list panel
// or hides it. Placeholder: the side panels replace this.
void SyncPlaylistPanel(render_context* context);

// Placeholder: overlay pointer input, the seek-bar preview and the OSD
// panels replace these (bodies in input_placeholders.cpp).
// The point (screen pixels) lies on the bare video.
bool IsBareVideoPoint(render_context* context, POINT screen_point);
// The selected video track's aspect; 0 when unknown.
float VideoTrackAspect(render_context* context);
// True when the OSD panel under the pointer used the wheel.
bool OsdTextWheel(render_context* context, int delta);
bool OsdTimeWheel(render_context* context, int delta);
