#pragma once

// A voice-over job run on the Windows worker platform over a temp folder:
// the temporary folder is the test's own, and disk sizes, free space and
// memory can be set. Updates are read back from the job slot.

#include "player/voiceover/windows_worker_platform.h"

#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/movie_rebuild.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/temp_dir.h"

#include "player/voiceover/file_macros.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support::voiceover {

class TestJobPlatform : public player::platform::windows::DadoriZIWorkerPlatform {
public:
    using Base = player::platform::windows::DadoriZIWorkerPlatform;
    TestJobPlatform(player_core::DadoriZIJob* job, std::wstring temp_folder)
        : Base(job, nullptr, nullptr), temp_folder_(std::move(temp_folder)) {}

    std::wstring TempFilePath(const wchar_t* name) override { return temp_folder_ + name; }
    uint64_t FileSize(const std::wstring& path) override {
        const auto found = sizes.find(path);
        return found != sizes.end() ? found->second : Base::FileSize(path);
    }
    bool FileExists(const std::wstring& path) override { return sizes.count(path) != 0 || Base::FileExists(path); }
    uint64_t FreeDiskSpace(const std::wstring& path) override {
        return free_space ? *free_space : Base::FreeDiskSpace(path);
    }
    bool AvailablePhysicalMemory(uint64_t* out) override {
        if (!memory) return false;
        *out = *memory;
        return true;
    }

    std::map<std::wstring, uint64_t> sizes;  // pretended files and sizes
    std::optional<uint64_t> free_space = uint64_t{1} << 40;
    std::optional<uint64_t> memory = uint64_t{64} << 30;

private:
    std::wstring temp_folder_;
};

// The core count the audio work's thread choice sees, for the scope.
class ScopedProcessorCount {
public:
    explicit ScopedProcessorCount(unsigned cores) {
        cores_ = cores;
        player_core::SetProcessorCountSourceForTesting(&Cores);
    }
    ~ScopedProcessorCount() { player_core::SetProcessorCountSourceForTesting(nullptr); }
    ScopedProcessorCount(const ScopedProcessorCount&) = delete;
    ScopedProcessorCount& operator=(const ScopedProcessorCount&) = delete;

private:
    static unsigned Cores() { return cores_; }
    static inline unsigned cores_ = 1;
};

class JobPlatformTest : public testing::Test {
protected:
    JobPlatformTest() {
        request.movie_path = dir.File(L"film.mkv");
        request.generation = job.Generation();
    }

    std::vector<player_core::DadoriZIUpdate> Updates() { return job.TakeUpdates(); }
    // The status texts shown, in order.
    static std::vector<std::wstring> Statuses(const std::vector<player_core::DadoriZIUpdate>& updates) {
        std::vector<std::wstring> texts;
        for (const player_core::DadoriZIUpdate& update : updates) {
            if (update.kind == player_core::DadoriZIUpdateKind::SetText && update.control == "LDadoriZIStatus")
                texts.push_back(update.text);
        }
        return texts;
    }
    static bool Enabled(const std::vector<player_core::DadoriZIUpdate>& updates, const std::string& control) {
        for (const player_core::DadoriZIUpdate& update : updates) {
            if (update.kind == player_core::DadoriZIUpdateKind::SetEnabled && update.control == control && update.flag)
                return true;
        }
        return false;
    }

    TempDir dir;
    player_core::DadoriZIJob job;
    TestJobPlatform platform{&job, dir.path().wstring() + L"\\"};
    player_core::ScopedWorkerPlatform scope{&platform};
    player_core::DadoriZIRequest request;
};

// The same over the fake libVLC, with a fresh script.
class FakeVlcJobTest : public JobPlatformTest {
protected:
    FakeVlcJobTest() { fake_vlc::Reset(); }

    // The media library's file operations called, paths in the folder as "<dir>".
    std::vector<std::string> FileOperations() const {
        const std::string folder = dir.path().string();
        std::vector<std::string> calls;
        for (std::string call : fake_vlc::Calls()) {
            if (!call.starts_with("libvlc_devurorov_")) continue;
            for (size_t at = call.find(folder); at != std::string::npos; at = call.find(folder, at))
                call.replace(at, folder.size(), "<dir>");
            calls.push_back(call);
        }
        return calls;
    }
};

}  // namespace test_support::voiceover
