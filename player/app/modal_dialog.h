#pragma once

// What the player's form-based modal dialogs share: the form file beside
// the program, the frame centred on the main window, the double-buffered
// paint of the scene and the nested message loop. UI thread only.

#include "ui/fmx/scene.h"

#include <windows.h>

#include <string>

// The program's folder + "\fmx\" + `file_name`; empty when the program's
// path cannot be read.
std::wstring FormFileBesideProgram(const wchar_t* file_name);

// The outer frame of a client area of width x height design units at the
// owner's DPI scale, centred on the owner's rectangle.
RECT CenteredDialogFrame(HWND owner, float width, float height, DWORD style, DWORD ex_style);

// A window procedure from which no exception escapes: one thrown by
// `handler` falls back to DefWindowProcW.
template <LRESULT (*handler)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK GuardedWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return handler(window, message, wparam, lparam);
    } catch (...) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Registers the class on first use: double clicks, the arrow cursor, no
// background brush.
bool RegisterDialogWindowClass(HINSTANCE instance, const wchar_t* class_name, WNDPROC procedure);

// The scene's viewport: the client size at the window's DPI scale.
void SetDialogViewport(HWND window, ui::fmx::Scene* scene);

inline constexpr UINT_PTR kDialogCaretTimer = 1;  // 500 ms, while an edit has the focus

// The messages every form dialog handles alike: size, DPI change, paint,
// cursor, hover, the press that may capture, and the caret timer. True with
// `result` set when handled.
bool HandleDialogSceneMessage(HWND window, ui::fmx::Scene* scene, UINT message, WPARAM wparam, LPARAM lparam,
                              LRESULT* result);

// The window's WM_PAINT: the scene drawn on a dark background into a memory
// bitmap of the client size, copied to the window.
void PaintDialogScene(HWND window, ui::fmx::Scene* scene);

struct ModalLoopEnd {
    bool quit = false;  // the loop took WM_QUIT; post it again with `code`
    WPARAM code = 0;
};

// Disables the owner, shows the dialog and dispatches messages until
// `closing` is set or a quit or error ends the loop; then destroys the
// dialog window if `live_window` still names it, and enables and raises the
// owner.
ModalLoopEnd RunModalLoop(HWND owner, HWND dialog, const bool& closing, HWND const& live_window);
