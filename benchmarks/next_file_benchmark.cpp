// The folder search from the end of one file to the next file's open call,
// through WindowsNextFileServices, in a folder of 10,000 files: the listing
// alone and the whole search; the three searches at the end of a media in a
// folder of 5,000 files; and OpenMedia of a local file over the fake libVLC.
// Best and median of several runs.
#include "player/app/windows_file_adapters.h"
#include "benchmarks/bench_clock.h"
#include "player/media/next_file_search.h"
#include "player/media/open_media.h"
#include "player/playback/vlc_lib.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kEndOfMediaFiles = 5000;
constexpr int kRuns = 9;

// `count` files go into a new folder `tag` inside `base` (the temporary
// folder when none is given).
std::wstring MakeFolder(const wchar_t* base, const wchar_t* tag, int count) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring root = base != nullptr ? base : temp;
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    std::wstring folder = root + tag + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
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
void Measure(const char* what, double target_ms, Work work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const double start = bench::NowMs();
        work();
        times.push_back(bench::NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: best %.1f ms, median %.1f ms (target %.0f ms)\n", what, times.front(), times[times.size() / 2],
                target_ms);
}

// OpenMedia of local files, one after another, with the settings saved in
// `folder`.
void MeasureOpenMedia(const std::wstring& folder) {
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    auto context = std::make_unique<render_context>();
    context->vlc_instance = instance;
    context->media_player = vlc_lib::CreatePlayer(instance);
    player::settings::PlayerSettings& settings = context->settings;
    settings.settings_folder = folder;
    settings.settings_file = folder + L"SettingsX.ini";
    settings.resume_file = folder + L"Autoresume.ini";
    settings.playlist_file = folder + L"PlayList.pls";
    settings.language_folder = folder;
    settings.AutoResume = true;
    fake_vlc::script().state = libvlc_Playing;
    fake_vlc::script().time_us = 30'000'000;
    fake_vlc::script().length_us = 600'000'000;
    int opened = 0;
    Measure("OpenMedia of a local file", 100, [&] {
        opened += OpenMedia(context.get(), folder + L"clip 0000" + std::to_wstring(1 + opened % 2) + L".mkv", false,
                            true);
    });
    vlc_lib::ReleasePlayer(context->media_player);
    context->media_player = nullptr;
    context.reset();
    vlc_lib::ReleaseInstance(instance);
    DeleteFileW((folder + L"SettingsX.ini").c_str());
    DeleteFileW((folder + L"Autoresume.ini").c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const wchar_t* base = argc > 1 ? argv[1] : nullptr;
    const std::wstring folder = MakeFolder(base, L"next_file_bench_", kFiles);
    WindowsNextFileServices& services = WindowsNextFileServicesInstance();
    // The last media file of the listing: the search walks all of it.
    const std::wstring current = folder + L"clip 09998.mkv";
    size_t listed = 0;
    Measure("listing of 10000 files", 50, [&] { listed = services.ListFolder(folder + L"*.*").size(); });
    Measure("folder search of 10000 files", 50,
            [&] { (void)player_core::FindNextFileInFolder(services, current); });
    std::printf("entries listed: %zu\n", listed);
    RemoveFolder(folder);

    // The end of the last media file of 5,000: every search runs to its end.
    const std::wstring end_folder = MakeFolder(base, L"end_of_media_bench_", kEndOfMediaFiles);
    const std::wstring last = end_folder + L"clip 04999.mkv";
    Measure("episode, numbered and folder search of 5000 files", 50, [&] {
        (void)player_core::FindNextEpisode(services, last);
        (void)player_core::FindNextNumberedFile(services, last);
        (void)player_core::FindNextFileInFolder(services, last);
    });
    MeasureOpenMedia(end_folder);
    RemoveFolder(end_folder);
    return listed >= kFiles ? 0 : 1;
}
