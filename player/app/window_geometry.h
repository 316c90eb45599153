#pragma once

// Window sizes, sizing, full screen, fitting to the video, aspect ratio and
// zoom. UI thread.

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
// Fits the window to the video's aspect, keeping its centre and height.
void FitWindowToVideo(render_context* context);
// The swap chain and libVLC's output follow the client size; a frame is drawn.
void ResizeVideoAndRender(render_context* context);
// The outer size of `window` for a client size.
void WindowSizeForClient(HWND window, int client_w, int client_h, int* out_w, int* out_h);
// The first window size, doubled on large work areas.
SIZE DoubleInitialWindowSize(SIZE client, SIZE work_area, SIZE frame);

// Placeholders below: window geometry replaces them.
// The aspect ratio after `current` in the cycle; null: the video's own.
// Placeholder.
const char* NextAspectRatio(const char* current);
// All four edges moved by (dx, dy). Placeholder.
void OffsetVideoRect(const int rect[4], int dx, int dy, int out[4]);
// Top and bottom pulled in by `step` (out by a negative one); false, with
// nothing written, when it refuses. Placeholder.
bool StretchVideoRect(int client_h, const int rect[4], int step, int out[4]);
