#pragma once

// Helpers of the player's start-up used across the shell.

#include <windows.h>

// Switches the process's menus to the dark mode (uxtheme ordinals 135 and
// 136) once the library loaded; missing ordinals are skipped.
// Placeholder: replaced by the start-up's own loader of the three ordinals.
void EnableDarkMenus();

// The DPI of the window (null: the system) divided by 96.
// Placeholder: replaced by the start-up's lookup with its screen-DC fallback.
float GetDpiScale(HWND window);
