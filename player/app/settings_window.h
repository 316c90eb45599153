#pragma once

// The settings window "DEVUrorovSettingsWindow", a tool window owned by the
// main window that shows setup_scene.

#include <windows.h>

inline constexpr wchar_t kSettingsWindowClass[] = L"DEVUrorovSettingsWindow";

LRESULT CALLBACK SettingsWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
