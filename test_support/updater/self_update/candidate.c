/* Test support: a candidate updater with a version resource that exits at
   once, or stays running without confirming when the environment variable
   DEVUROROV_TEST_CANDIDATE_MODE is "stay". */
#include <windows.h>

int main(void)
{
    wchar_t mode[16] = {0};
    GetEnvironmentVariableW(L"DEVUROROV_TEST_CANDIDATE_MODE", mode, 16);
    if (lstrcmpW(mode, L"stay") == 0) {
        Sleep(INFINITE);
    }
    return 0;
}
