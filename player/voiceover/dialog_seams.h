#pragma once

// The voice-over's modal calls, replaceable by tests.

#include <windows.h>

#include <commdlg.h>

namespace vorizu_ai {

struct DialogSeams {
    int (*message_box)(HWND owner, const wchar_t* text, const wchar_t* title, UINT type);
    BOOL (*get_open_file_name)(OPENFILENAMEW* record);
};

// The calls in force; null restores the real ones. Tests set them before
// any job runs.
const DialogSeams& CurrentDialogSeams();
void SetDialogSeamsForTesting(const DialogSeams* seams);

}  // namespace vorizu_ai
