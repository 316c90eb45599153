// RUZUpdate.exe: the process entry.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "updater/src/app/entry.h"
#ifdef DEVUROROV_UPDATER_TEST_VARIANT
#include "updater/src/app/shell_test_variant.h"
#include "updater/src/app/test_variant.h"
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    // Index 0 is the program name. If the split fails, words is null and the list stays empty,
    // which parses as a normal start.
    for (int i = 1; words && i < count; ++i) arguments.emplace_back(words[i]);
    // The pointers and strings share one block, so a single LocalFree releases them, after the
    // copies are made.
    if (words) LocalFree(words);
#ifdef DEVUROROV_UPDATER_TEST_VARIANT
    app::apply_test_environment();
    app::apply_shell_test_environment();
#endif
    return app::run_main(arguments);
}
