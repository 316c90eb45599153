/* Test support: a parent updater that holds the single-instance mutex like a
   running updater and waits until the test ends it. */
#include <windows.h>

int main(void)
{
    HANDLE mutex = CreateMutexW(NULL, FALSE, L"DEVUrorovUpdate");
    (void) mutex;
    Sleep(INFINITE);
    return 0;
}
