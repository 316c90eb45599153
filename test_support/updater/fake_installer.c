/* A stand-in for the player's installer: appends its command line to the
   file named by DEVUROROV_TEST_INSTALLER_RECORD and exits 0. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    (void)instance;
    (void)previous;
    (void)command;
    (void)show;
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"DEVUROROV_TEST_INSTALLER_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 0;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const wchar_t* line = GetCommandLineW();
    char buffer[4096];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, buffer, sizeof buffer - 2, NULL, NULL);
    if (bytes > 0) {
        buffer[bytes - 1] = '\n';
        DWORD written = 0;
        WriteFile(file, buffer, (DWORD)bytes, &written, NULL);
    }
    CloseHandle(file);
    return 0;
}
