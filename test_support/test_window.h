#pragma once

// A plain popup window for tests that need an HWND: no minimum size, so its
// client area is the whole window.

#include <windows.h>

namespace test_support {

// Registers `class_name` with DefWindowProc once and creates a hidden popup
// of that class; null on failure. The caller destroys it.
inline HWND CreateTestWindow(const wchar_t* class_name, int width, int height) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    RegisterClassW(&window_class);  // fails harmlessly when already registered
    return CreateWindowW(class_name, class_name, WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         window_class.hInstance, nullptr);
}

}  // namespace test_support
