#pragma once

// Keys, application commands, the mouse wheel, pen and touch. UI thread.

#include <windows.h>

struct render_context;

// WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_SYSKEYUP: true when the key had an
// action (the window then returns 0).
bool HandleKeyMessage(render_context* context, UINT message, WPARAM wparam, LPARAM lparam);
// True when the command was one of the player's.
bool HandleAppCommand(render_context* context, LPARAM lparam);
void HandleMouseWheel(render_context* context, WPARAM wparam, LPARAM lparam);
void RevealPanelsOnTouch(render_context* context, POINT screen_point);
void ConfigureGestures(render_context* context, HWND window, const GESTURENOTIFYSTRUCT* notify);
// True when handled (the handle is then closed).
bool HandleGesture(render_context* context, HGESTUREINFO gesture);
void ResetGestureState(render_context* context);

// The three gesture calls, replaceable by tests (no touch reaches Wine).
struct GestureApi {
    BOOL(WINAPI* get_info)(HGESTUREINFO, PGESTUREINFO) = nullptr;
    BOOL(WINAPI* close_handle)(HGESTUREINFO) = nullptr;
    BOOL(WINAPI* set_config)(HWND, DWORD, UINT, PGESTURECONFIG, UINT) = nullptr;
};
// Test support: null restores the system's calls. UI thread.
void SetGestureApiForTesting(const GestureApi* api);
