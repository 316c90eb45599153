// Hashes one file with the player's MD5 and reports the throughput:
//   md5_benchmark <file>  ->  "<hex digest> <seconds> <MiB/s>"
#include "player/platform/files.h"
#include "player/platform/md5.h"

#include <windows.h>

#include <cstdio>
#include <vector>

// Returns 2 for a wrong argument count, 1 when opening, reading or hashing fails, and 0 once the
// result line is printed.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: md5_benchmark <file>\n");
        return 2;
    }
    using namespace player::platform;
    const uint64_t size = GetRegularFileSize(argv[1]);
    auto file = OpenReadFile(argv[1]);
    auto md5 = CreateMd5();
    // A size of 0 is turned away here as well, so the loop below runs at least once.
    if (!file || !md5 || size == 0) {
        std::fprintf(stderr, "cannot open the file or MD5\n");
        return 1;
    }
    std::vector<unsigned char> buffer(1 << 20);
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // ReadExact gets the exact count still due, so the last block is cut to the rest: 2.5 MiB goes
    // as 1 MiB, 1 MiB and 512 KiB.
    for (uint64_t left = size; left > 0;) {
        const size_t n = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
        if (!file->ReadExact(buffer.data(), n) || !md5->Update(buffer.data(), n)) {
            std::fprintf(stderr, "read or hash failed\n");
            return 1;
        }
        left -= n;
    }
    uint8_t digest[16];
    if (!md5->Finish(digest)) return 1;
    // Stopped after Finish, so the time covers reading and the final block too.
    QueryPerformanceCounter(&stop);
    const double seconds = double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    for (uint8_t b : digest) std::printf("%02x", b);
    std::printf(" %.3f %.1f\n", seconds, double(size) / (1024.0 * 1024.0) / seconds);
    return 0;
}
