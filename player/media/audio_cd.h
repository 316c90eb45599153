#pragma once

// Audio-CD track titles and the disc test, behind a drive seam so that
// they run without a CD drive.

#include <cstdint>
#include <string>

namespace player_core {

class AudioCdDrives {
public:
    virtual ~AudioCdDrives() = default;
    // GetLogicalDrives: bit 0 is A.
    virtual uint32_t LogicalDrives() = 0;
    // The root ("D:\") is a CD drive.
    virtual bool IsCdDrive(const std::wstring& root) = 0;
    // The path exists and is no folder.
    virtual bool IsFile(const std::wstring& path) = 0;
};

// "%02u. ", then "artist - " when known, then the title or `track_label`.
std::wstring AudioCdTrackTitle(uint32_t index, const std::wstring& artist, const std::wstring& title,
                               const std::wstring& track_label);
// A "cdda:" MRL whose drive is a CD drive holding "Track01.cda".
bool IsAudioCdInDrive(AudioCdDrives& drives, const std::wstring& mrl);
// Longer than four characters and starting with "cdda:", ignoring case.
bool IsAudioCdMrl(const std::wstring& mrl);

}  // namespace player_core

// The system's drives.
player_core::AudioCdDrives& WindowsAudioCdDrives();
