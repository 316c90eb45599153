#pragma once

// Drives for the audio-CD code: chosen letters, CD roots and files.

#include "player/media/audio_cd.h"

#include <cstdint>
#include <set>
#include <string>

namespace test_support {

class FakeAudioCdDrives final : public player_core::AudioCdDrives {
public:
    uint32_t logical_drives = 0;    // bit 0 is A
    std::set<std::wstring> cd_roots;  // "D:\"
    std::set<std::wstring> files;     // "D:\Track01.cda"

    uint32_t LogicalDrives() override { return logical_drives; }
    bool IsCdDrive(const std::wstring& root) override { return cd_roots.count(root) != 0; }
    bool IsFile(const std::wstring& path) override { return files.count(path) != 0; }
};

}  // namespace test_support
