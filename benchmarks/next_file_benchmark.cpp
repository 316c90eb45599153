// The folder search from the end of one file to the next file's open call,
// through WindowsNextFileServices, in a folder of 10,000 files: the listing
// alone and the whole search. Best and median of several runs.
#include "player/app/windows_file_adapters.h"
#include "benchmarks/bench_clock.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 9;

// The files go into a new folder inside `base` (the temporary folder when
// none is given).
std::wstring MakeFolder(const wchar_t* base) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring root = base != nullptr ? base : temp;
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    std::wstring folder = root + L"next_file_bench_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < kFiles; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"clip %05d.%ls", i, i % 3 == 0 ? L"txt" : L"mkv");
        HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return folder;
}

void RemoveFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileW((folder + data.cFileName).c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

template <typename Work>
void Measure(const char* what, Work work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const double start = bench::NowMs();
        work();
        times.push_back(bench::NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: best %.1f ms, median %.1f ms (target 50 ms)\n", what, times.front(), times[times.size() / 2]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring folder = MakeFolder(argc > 1 ? argv[1] : nullptr);
    WindowsNextFileServices& services = WindowsNextFileServicesInstance();
    // The last media file of the listing: the search walks all of it.
    const std::wstring current = folder + L"clip 09998.mkv";
    size_t listed = 0;
    Measure("listing of 10000 files", [&] { listed = services.ListFolder(folder + L"*.*").size(); });
    Measure("folder search of 10000 files",
            [&] { (void)player_core::FindNextFileInFolder(services, current); });
    std::printf("entries listed: %zu\n", listed);
    RemoveFolder(folder);
    return listed >= kFiles ? 0 : 1;
}
