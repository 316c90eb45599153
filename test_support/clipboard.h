#pragma once

// Opens the clipboard, waiting up to 5 s while another program holds it:
// Wine's clipboard manager takes it for a moment after every change.

#include <windows.h>

namespace test_support {

inline bool OpenClipboardPatiently(HWND owner) {
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(20);
    }
    return false;
}

}  // namespace test_support
