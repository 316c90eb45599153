// Started by the Wine harness with its streams detached. Asking for the
// desktop window starts the desktop process (explorer.exe /desktop) with
// this program's streams, and staying alive keeps that desktop in use, so
// no test program ever starts it: a desktop process started by a test
// inherits the test's output pipes and holds CTest until every other
// program on the desktop has ended.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (GetDesktopWindow() == nullptr) return 1;
    std::puts("ready");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
