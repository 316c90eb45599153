// The player program's entry point.

#include "player/app/run_player.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace {

// Points both the C stream and the process's Win32 standard handle at NUL, since changing the
// first alone may leave the second as it was.
void Silence(FILE* stream, DWORD standard_handle) {
    // When the reopen fails, the standard handle is left alone.
    if (std::freopen("NUL", "w", stream) == nullptr) return;
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle != -1) SetStdHandle(standard_handle, reinterpret_cast<HANDLE>(handle));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line, int show_command) {
    Silence(stderr, STD_ERROR_HANDLE);
    Silence(stdout, STD_OUTPUT_HANDLE);
    return RunPlayer(instance, previous_instance, command_line, show_command);
}
