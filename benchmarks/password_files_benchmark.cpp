// Locks and unlocks a 2 GiB file (sparse where the file system allows) in
// both protected forms with the player's Windows file services, five times
// each, and prints the medians in ms:
//   password_files_benchmark <folder>  ->  "<trailer lock> <trailer unlock> <avi lock> <avi unlock>"
#include "benchmarks/bench_clock.h"
#include "player/media/protected_files.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The LL suffix makes the product 64-bit: 2,147,483,648 is one more than a 32-bit signed integer
// can hold.
constexpr LONGLONG kSize = 2LL * 1024 * 1024 * 1024;

// Replaces whatever is at the path with a file of kSize bytes that starts with the 16 header
// bytes; what was never written reads as zeros.
bool MakeFile(const std::wstring& path, const char header[16]) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    // Done before the file grows, so the extension need not take up disk space. The result is
    // ignored because a file that is not sparse still works, only slower to make.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    DWORD written = 0;
    LARGE_INTEGER end{};
    end.QuadPart = kSize;
    // SetEndOfFile acts at the current file position, so the pointer has to move to kSize first.
    const bool made = WriteFile(file, header, 16, &written, nullptr) && written == 16 &&
                      SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    // The file was opened without sharing, so this handle must be closed before the lock and
    // unlock calls can open the path.
    CloseHandle(file);
    return made;
}

// Sorts its own copy. Five values give index 2, the middle one; an empty vector is not allowed.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median lock and unlock times; false when an operation fails.
bool Measure(const std::wstring& path, bool avi_form, double* lock_ms, double* unlock_ms) {
    auto& services = player_windows::password::FileServices();
    std::vector<double> locks;
    std::vector<double> unlocks;
    // Each round ends with the file unlocked, so the next one locks it afresh.
    for (int run = 0; run < 5; ++run) {
        const double start = bench::NowMs();
        if (!player_core::ProtectFile(services, path, "abc")) return false;
        // One reading both ends the lock time and starts the unlock time.
        const double locked = bench::NowMs();
        if (!player_core::UnprotectFile(services, path, avi_form)) return false;
        unlocks.push_back(bench::NowMs() - locked);
        locks.push_back(locked - start);
    }
    *lock_ms = Median(locks);
    *unlock_ms = Median(unlocks);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: password_files_benchmark <folder>\n");
        return 2;
    }
    const std::wstring trailer_path = std::wstring(argv[1]) + L"\\protect-trailer.bin";
    const std::wstring avi_path = std::wstring(argv[1]) + L"\\protect-avi.bin";
    const char plain[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    // Begins as an AVI file does, with RIFF, a little-endian size of 0x7F000000, the AVI type and
    // a LIST chunk.
    const char avi[16] = {'R', 'I', 'F', 'F', 0, 0, 0, 0x7F, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'};
    double figures[4] = {};
    // The chain stops at the first failure, and the files are deleted below either way.
    const bool done = MakeFile(trailer_path, plain) && MakeFile(avi_path, avi) &&
                      Measure(trailer_path, false, &figures[0], &figures[1]) &&
                      Measure(avi_path, true, &figures[2], &figures[3]);
    DeleteFileW(trailer_path.c_str());
    DeleteFileW(avi_path.c_str());
    if (!done) {
        std::fprintf(stderr, "cannot make, lock or unlock the 2 GiB files\n");
        return 1;
    }
    std::printf("%.3f %.3f %.3f %.3f\n", figures[0], figures[1], figures[2], figures[3]);
    return 0;
}
