#pragma once

// Small helpers of the application shell: names, text conversion, the DPI
// scale, dark window frames and menus, and the first window size.

#include <windows.h>

#include <cstdint>
#include <string>

// The text after the last '\' or '/'; the whole text when neither occurs;
// "" for null.
const wchar_t* FileNamePart(const wchar_t* path);

// UTF-8 (ANSI code page when UTF-8 gives nothing) to wide; invalid bytes
// become U+FFFD; null or empty gives empty.
std::wstring Utf8ToWide(const char* text);

// uxtheme's dark-mode exports by ordinal (133, 135, 136): the application
// prefers dark and the menu themes are flushed. Once loaded, later calls do
// nothing; missing ordinals are skipped.
void EnableDarkMenus();
// Dark menus, the window allowed dark, and DWM's dark title bar (attribute
// 20, else 19). Failures are ignored.
void UseDarkTitleBar(HWND window);
// Centres the window in its work area, keeping size and Z order.
void CenterInWorkArea(HWND window);
// DPI / 96: of the system for null, else of the window.
float GetDpiScale(HWND window);

struct ClientSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ClientSize&) const = default;
};

// The first client size at DPI scale s: max(lround(704 s), ceil(450 s)) by
// lround(396 s), at least 330 (the floor is not scaled).
ClientSize FirstClientSize(float scale);

// The file the command line names: its second argument when not empty.
std::wstring CommandLineFile(const wchar_t* command_line);

// "DUREzoduvA", the program's title.
inline constexpr wchar_t kProgramTitle[] = L"DUREzoduvA";
