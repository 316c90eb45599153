/* Wide entry points for the ARM64 toolchain, whose driver has no -municode:
   the CRT calls main or WinMain, which hand over to wmain or wWinMain. */
#include <windows.h>
#include <shellapi.h>

#ifdef DEVUROROV_ENTRY_WMAIN
int wmain(int argc, wchar_t** argv);

int main(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 1;
    int result = wmain(argc, argv);
    LocalFree(argv);
    return result;
}
#else
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    (void)command_line;
    /* The command line without the program name, as the wide CRT gives it. */
    PWSTR p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p > L' ') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return wWinMain(instance, previous, p, show);
}
#endif
