#include "player/app/settings_window.h"

LRESULT CALLBACK SettingsWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Placeholder: the settings window replaces this.
    return DefWindowProcW(window, message, wparam, lparam);
}
