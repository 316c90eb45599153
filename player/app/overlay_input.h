#pragma once

// Pointer input over the overlay panels, the side panels, the commands of
// the panels' controls, the seek-bar hint with its preview and the OSD text
// and OSD time panels' handling. UI thread only.
//
// Locks: each group says whether its caller holds overlay_lock (always
// exclusively) or the function takes it itself. Order: overlay_lock before
// preview_lock, never the other way.

#include "player/app/overlay_commands.h"
#include "player/state/overlay_panel.h"
#include "ui/fmx/mouse_input.h"

#include <windows.h>

#include <cstdint>
#include <string>

struct render_context;

// --- One layer (caller holds overlay_lock). x and y are client pixels; the
// slide offsets of the menus and the speed panel are applied here.
ui::fmx::InputEvent OverlayMouseMove(render_context* context, OverlayLayerId id, bool left_button, float x, float y);
ui::fmx::InputEvent OverlayMouseDown(render_context* context, OverlayLayerId id, float x, float y);
ui::fmx::InputEvent OverlayMouseUp(render_context* context, OverlayLayerId id, float x, float y);
bool HitTestOverlayLayer(render_context* context, OverlayLayerId id, float x, float y);
// The first event of a kind other than None in hit order; empty when none.
ui::fmx::InputEvent FirstOverlayEvent(const ui::fmx::InputEvent events[kOverlayLayerCount]);
// Some layer of the hit order is hit or holds the capture.
bool AnyOverlayLayerTakes(render_context* context, float x, float y);
// Inside the control's pixel bounds, all edges included; false when it is
// not found.
bool IsPointInControl(ui::fmx::Scene* scene, const char* name, float x, float y);

// --- The playlist's resize grip (caller holds overlay_lock).
// 0 none, 1 the edge grip, 2 the corner grip.
int32_t PlaylistGripAt(render_context* context, float x, float y);
bool BeginPlaylistResize(render_context* context, float x, float y);
bool PlaylistResizeDragStep(render_context* context, float x, float y);
// Ends a drag and stores the size ratios; false when none ran.
bool EndPlaylistResize(render_context* context);

// --- Light dismissal and remapping.
// Pure: left and top inside, right and bottom outside.
bool IsOutsideSidePanel(SidePanel panel, bool shown, ui::fmx::Scene* scene, float x, float y);
bool IsOutsideListPanel(bool armed, bool on_overlay, ui::fmx::Scene* list_scene, float x, float y);
// A "BtStep" click inside "btNext" (which it overlaps) becomes "btNext".
// Takes overlay_lock shared.
ui::fmx::InputEvent RemapOverlappedStep(render_context* context, const ui::fmx::InputEvent& event, float x, float y);
// A press while the after-playback countdown runs cancels it (and shows the
// notice); true then, and the press does nothing else.
bool CancelCountdownOnPress(render_context* context);

// --- Side panels.
// Caller holds overlay_lock. Showing hides the other open side panel.
void ShowSidePanel(render_context* context, SidePanel panel, bool visible);
// Take overlay_lock themselves; refresh and render at once.
void ToggleSidePanel(render_context* context, SidePanel panel);
// The playlist button and menu entry: shows the playlist in the list panel
// or hides it.
void SyncPlaylistPanel(render_context* context);

// Caller holds overlay_lock.
void UpdateSpeedPanelHover(render_context* context, float x, float y);
// The point (screen pixels) lies on the bare video. Takes overlay_lock shared.
bool IsBareVideoPoint(render_context* context, POINT screen_point);
void PublishAndInvalidate(render_context* context);

// --- The mouse messages' overlay side; never called with overlay_lock held.
// WM_MOUSEMOVE: true when a layer or a grip took the point (the cursor is
// set then); false: the pointer is over the bare video.
bool HandleOverlayMouseMove(render_context* context, int32_t x, int32_t y, WPARAM keys);
// WM_LBUTTONDOWN: true when the overlay used the press (no window drag).
bool HandleOverlayButtonDown(render_context* context, int32_t x, int32_t y);
void HandleOverlayButtonUp(render_context* context, int32_t x, int32_t y);
void HandleOverlayMouseLeave(render_context* context);

// --- Commands. Runs the commands of one scene event; never called with
// overlay_lock held.
void HandleOverlayClick(render_context* context, const ui::fmx::InputEvent& event);
// The name a playlist is saved under: ".pls" appended unless it ends so.
std::wstring PlsFileName(const std::wstring& chosen);
// The save-as dialog of the playlist: true with the chosen path, false when
// cancelled. Tests replace it; null restores GetSaveFileNameW.
using PlaylistSaveDialog = bool (*)(render_context* context, std::wstring* chosen);
void SetPlaylistSaveDialogForTesting(PlaylistSaveDialog dialog);

// --- The seek-bar hint and its preview.
// After every overlay move, press and release; never with overlay_lock held.
void UpdateSeekHint(render_context* context, bool dragging_seek_bar, float x, float y);
// Takes overlay_lock itself.
void HideSeekHint(render_context* context);
// At most one request per 50 ms (the shell clock); the last time waits for
// the 50 ms tick. Never with overlay_lock held.
void RequestSeekPreview(render_context* context, int64_t time_ms);
// A new preview generation; the worker forgets the media; the hint hides.
// Takes the locks itself.
void ResetSeekPreview(render_context* context);
// Caller holds overlay_lock (they read preview_lock inside it).
void ClearSeekHintPicture(render_context* context);
void LayoutSeekHint(render_context* context, bool without_picture);
bool SeekHintAnchorX(render_context* context, float* x);
void PlaceSeekHintAt(render_context* context, float x);
// The newest picture laid into the hint, placed over the hovered time of
// "SliderPos". Caller holds overlay_lock.
void PlacePreviewInHint(render_context* context);
// The aspect the picture is shown at: "fill" 0, a forced W:H, else the
// video's, libVLC's size, the client's, 16:9; inverted when rotated.
float EffectiveVideoAspect(render_context* context);
// The selected video track's display aspect; 0 when unknown.
float VideoTrackAspect(render_context* context);

// --- The OSD text and OSD time panels (caller holds overlay_lock, except
// the wheel operations, which take it themselves).
void OsdTextHoverStep(render_context* context, float x, float y);
void OsdTimeHoverStep(render_context* context, float x, float y);
void EndOsdTextHover(render_context* context);
void EndOsdTimeHover(render_context* context);
void BeginOsdTextDrag(render_context* context, float x, float y);
void BeginOsdTimeDrag(render_context* context, float x, float y);
void DragOsdTextStep(render_context* context, float x, float y);
void DragOsdTimeStep(render_context* context, float x, float y);
void SetOsdTextSetupOpen(render_context* context, bool open);
void SetOsdTimeSetupOpen(render_context* context, bool open);
// True when the open settings strip used the wheel for the font size.
bool OsdTextWheel(render_context* context, int delta);
bool OsdTimeWheel(render_context* context, int delta);
void LayoutOsdTextPanel(render_context* context);
void LayoutOsdTimePanel(render_context* context);
// The font step of one wheel message: +-1 below a notch, else whole notches.
int32_t OsdWheelStep(int delta);
