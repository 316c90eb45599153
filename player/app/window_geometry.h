#pragma once

// Window sizes, sizing, full screen, fitting to the video, aspect ratio and
// zoom. UI thread.

#include "player/app/window_geometry_math.h"

#include <windows.h>

struct render_context;

// WM_SIZE.
void HandleWindowSize(render_context* context, WPARAM wparam, LPARAM lparam);
// WM_PLAYER_OVERLAY_RELAYOUT with its generation.
void HandleOverlayRelayout(render_context* context, WPARAM generation);
void ConstrainSizingToAspect(render_context* context, WPARAM edge, RECT* drag_rect);
void SetFullScreen(render_context* context, bool on);
void StepWindowSize(render_context* context, bool grow);
// Null: the video's own aspect.
void SetAspectRatio(render_context* context, const char* ratio);
void RequestOverlayRelayout(render_context* context);
// Grows (w, h) to the minimum client size at the window's aspect.
void ClientSizeForAspect(render_context* context, int* w, int* h);
// Resizes the window about its centre to the aspect, at least the minimum.
void ResizeWindowToAspect(render_context* context, float aspect);
// In full screen: the window to return to takes the aspect.
void RefitWindowedRect(render_context* context, bool portrait, float aspect);
// Fits the window to the video's aspect, keeping its centre and height.
void FitWindowToVideo(render_context* context);
// The swap chain and libVLC's output follow the client size; a frame is drawn.
void ResizeVideoAndRender(render_context* context);
// The outer size of `window` for a client size.
void WindowSizeForClient(HWND window, int client_w, int client_h, int* out_w, int* out_h);
