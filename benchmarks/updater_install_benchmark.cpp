// Times "RUZUpdate.exe --install-user" of the test variant from process
// start to exit, into a fresh install root each run; restores the registry
// values it changes. Prints "best median" in milliseconds.
//   updater_install_benchmark <RUZUpdate.exe of the test variant> [runs]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"
#include "test_support/updater/process.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: updater_install_benchmark <RUZUpdate.exe> [runs]\n");
        return 2;
    }
    int runs = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
    test_support::RegistryValueKeeper run_value(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                                L"RUZUpdate");
    test_support::RegistryValueKeeper version(HKEY_CURRENT_USER, L"Software\\DEVUrorov", L"Version");
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {  // the first run warms the prefix
        test_support::TempDir root;
        std::wstring player = root.Write(L"DEVUrorov.exe", "MZ");
        test_support::ChildProcess child;
        LARGE_INTEGER frequency{}, start{}, end{};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        if (!child.Start(argv[1], {L"--install-user", player, L"V10.0.4"},
                         {{L"DEVUROROV_TEST_INSTALL_ROOT", root.path().native()}})) {
            std::fprintf(stderr, "cannot start the updater\n");
            return 1;
        }
        std::optional<DWORD> code = child.Wait(60000);
        QueryPerformanceCounter(&end);
        if (code != 0u) {
            std::fprintf(stderr, "the installation failed\n");
            return 1;
        }
        if (i > 0) times.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f %.1f\n", times.front(), times[times.size() / 2]);
    return 0;
}
