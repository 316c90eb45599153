#pragma once

// The settings window "DEVUrorovSettingsWindow", a tool window owned by the
// main window that shows setup_scene, and the About tab's actions. UI
// thread.

#include "ui/fmx/mouse_input.h"

#include <windows.h>

#include <cstdint>
#include <string>

struct render_context;

inline constexpr wchar_t kSettingsWindowClass[] = L"DEVUrorovSettingsWindow";

inline constexpr char kAboutVersion[] = "V10.0";

LRESULT CALLBACK SettingsWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// What a click in the About tab does: 0 nothing, 1 open `url`, 2 open the
// licence-texts folder, 3 show the box of `error_key`.
struct AboutAction {
    int32_t action = 0;
    std::string url;
    const char* error_key = nullptr;
};
AboutAction AboutTabAction(const ui::fmx::InputEvent& event, const std::string& language,
                           const std::string& system_language, const std::string& version);

// Reads the general options back from the form and applies the changes
// that need action now (the remote subscription, the seek preview).
void ApplySettingsForm(render_context* context);
// The 2000 ms refresh while the window is shown.
void RefreshSettingsWindow(render_context* context, HWND window);
// The background pattern and the form, drawn off screen and copied at once.
void PaintSettingsWindow(HWND window, render_context* context, HDC dc);
// The background pattern's grey value at row i, column j.
uint8_t SettingsPatternGrey(uint32_t i, uint32_t j);

// The shell's open call; tests replace it (null restores ShellExecuteW).
using ShellOpenFunction = HINSTANCE (*)(HWND owner, const wchar_t* target);
void SetShellOpenForTesting(ShellOpenFunction open);
