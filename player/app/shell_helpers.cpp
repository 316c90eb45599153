/*
 * Win32 helpers that look up some system functions at run time through Export, so a missing one
 * means a skipped step or a fallback. UseDarkTitleBar goes through EnableDarkMenus, which fills
 * the two globals. The other functions keep no state here and work from their arguments and the
 * system's answers.
 */
#include "player/app/shell_helpers.h"

#include "player/playback/vlc_lib.h"

#include <dwmapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>

namespace {

using AllowDarkModeForWindow = BOOL(WINAPI*)(HWND, BOOL);
using SetPreferredAppMode = int(WINAPI*)(int);
using FlushMenuThemes = void(WINAPI*)();

// UI thread.
HMODULE g_uxtheme = nullptr;
AllowDarkModeForWindow g_allow_dark_for_window = nullptr;

template <typename Function>
Function Export(HMODULE module, const char* name) {
    // The step through void (*)() keeps compilers from warning about a cast between unrelated
    // function types.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

const wchar_t* FileNamePart(const wchar_t* path) {
    if (path == nullptr) return L"";
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at != L'\0'; ++at)
        if (*at == L'\\' || *at == L'/') name = at + 1;
    return name;
}

std::wstring Utf8ToWide(const char* text) { return vlc_lib::Utf8ToWide(text); }

void EnableDarkMenus() {
    if (g_uxtheme != nullptr) return;
    // The module stays loaded, as g_allow_dark_for_window points into it and the non-null handle
    // marks the work as done. After a failed load the next call tries again.
    g_uxtheme = LoadLibraryW(L"uxtheme.dll");
    if (g_uxtheme == nullptr) return;
    g_allow_dark_for_window = Export<AllowDarkModeForWindow>(g_uxtheme, MAKEINTRESOURCEA(133));
    if (auto prefer = Export<SetPreferredAppMode>(g_uxtheme, MAKEINTRESOURCEA(135))) {
        prefer(2);
        if (auto flush = Export<FlushMenuThemes>(g_uxtheme, MAKEINTRESOURCEA(136))) flush();
    }
}

void UseDarkTitleBar(HWND window) {
    EnableDarkMenus();
    if (g_allow_dark_for_window != nullptr) g_allow_dark_for_window(window, TRUE);
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (dwm == nullptr) return;
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    if (auto set = Export<SetAttribute>(dwm, "DwmSetWindowAttribute")) {
        const BOOL dark = TRUE;
        if (FAILED(set(window, 20, &dark, sizeof dark))) set(window, 19, &dark, sizeof dark);
    }
    FreeLibrary(dwm);
}

void CenterInWorkArea(HWND window) {
    RECT work{};
    RECT frame{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(window, &frame)) return;
    // A work area from 0 to 1920 and an 800 wide frame give 0 + (1920 - 800) / 2 = 560. Adding
    // work.left matters when a taskbar takes the left edge.
    const int left = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
    const int top = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

float GetDpiScale(HWND window) {
    UINT dpi = 0;
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 != nullptr) {
        if (window == nullptr) {
            if (auto system_dpi = Export<UINT(WINAPI*)()>(user32, "GetDpiForSystem")) dpi = system_dpi();
        } else if (auto window_dpi = Export<UINT(WINAPI*)(HWND)>(user32, "GetDpiForWindow")) {
            dpi = window_dpi(window);
        }
    }
    if (dpi == 0) dpi = 96;
    // 96 may also mean that the export was missing or returned 0, so the screen DC is asked as
    // well. A LOGPIXELSX of 120 then gives a scale of 1.25.
    if (dpi == 96) {
        if (HDC screen = GetDC(nullptr)) {
            const int logical = GetDeviceCaps(screen, LOGPIXELSX);
            ReleaseDC(nullptr, screen);
            dpi = logical >= 1 ? static_cast<UINT>(logical) : 96;
        }
    }
    return static_cast<float>(dpi) / 96.0f;
}

ClientSize FirstClientSize(float scale) {
    ClientSize size;
    size.width = std::max(static_cast<int32_t>(std::lround(704.0f * scale)),
                          static_cast<int32_t>(std::ceil(450.0f * scale)));
    size.height = static_cast<int32_t>(std::lround(396.0f * scale));
    // At scale 0.8 the height is lround(316.8) = 317, which is raised to 330.
    if (size.height <= 330) size.height = 330;
    return size;
}

std::wstring CommandLineFile(const wchar_t* command_line) {
    if (command_line == nullptr) return {};
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(command_line, &count);
    if (arguments == nullptr) return {};
    std::wstring file;
    // Argument 0 is the program itself. The text is copied because LocalFree releases the array
    // and its strings together.
    if (count >= 2 && arguments[1] != nullptr) file = arguments[1];
    LocalFree(arguments);
    return file;
}
