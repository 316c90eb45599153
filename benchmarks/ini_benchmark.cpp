// Reads and parses a 1 MiB settings file of 10,000 keys and compares that
// with reading its bytes alone:
//   ini_benchmark <folder>  ->  "<file bytes> <keys> <read ms> <read+parse ms> <ratio>"
// Both times are the best of many runs on the warm file.
#include "benchmarks/bench_clock.h"
#include "player/platform/ini_file.h"
#include "player/platform/windows_settings_services.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSections = 20;
constexpr int kKeysPerSection = 500;
constexpr int kRuns = 60;

// Values of 93 characters, a few of them with Polish letters.
player::settings::IniDocument MakeDocument() {
    player::settings::IniDocument document;
    for (int s = 0; s < kSections; ++s) {
        const std::string section = "Section" + std::to_string(100 + s);
        for (int k = 0; k < kKeysPerSection; ++k) {
            const std::string key = "Key" + std::to_string(10000 + k);
            std::wstring value = L"C:\\Users\\Public\\Videos\\Filmy\\" + std::to_wstring(s * kKeysPerSection + k);
            value += (k % 10 == 0) ? L" Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144" : L" some movie title";
            value.resize(89, L'x');
            value += L".mkv";
            document.SetString(section.c_str(), key.c_str(), value);
        }
    }
    return document;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ini_benchmark <folder>\n");
        return 2;
    }
    player::platform::WindowsSettingsServices services;
    const std::wstring path = std::wstring(argv[1]) + L"\\ini-benchmark.ini";
    const player::settings::IniDocument document = MakeDocument();
    if (!player::settings::WriteIniFile(services, path.c_str(), document)) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }

    double best_read = 1e9;
    double best_parse = 1e9;
    size_t size = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<uint8_t> bytes;
        double start = bench::NowMs();
        if (!services.ReadWholeFile(path, &bytes)) return 1;
        best_read = std::min(best_read, bench::NowMs() - start);
        size = bytes.size();

        player::settings::IniDocument read;
        start = bench::NowMs();
        if (!player::settings::ReadIniFile(services, path.c_str(), &read)) return 1;
        best_parse = std::min(best_parse, bench::NowMs() - start);
        if (read != document) {
            std::fprintf(stderr, "the file did not read back as written\n");
            return 1;
        }
    }
    DeleteFileW(path.c_str());
    std::printf("%zu %d %.3f %.3f %.2f\n", size, kSections * kKeysPerSection, best_read, best_parse,
                best_parse / best_read);
    return 0;
}
