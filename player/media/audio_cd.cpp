/*
 * Builds playlist titles for audio-CD tracks and tells from a "cdda:" MRL whether its disc is in
 * the drive. The drive test checks the scheme, then picks the drive letter out of the text, and
 * only then asks the AudioCdDrives object it was given, so a malformed MRL is refused without
 * touching a drive. The Win32 form of that interface is at the end.
 */
#include "player/media/audio_cd.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>

namespace player_core {

std::wstring AudioCdTrackTitle(uint32_t index, const std::wstring& artist, const std::wstring& title,
                               const std::wstring& track_label) {
    wchar_t number[16];
    std::swprintf(number, 16, L"%02u. ", index);
    std::wstring text = number;
    // With artist "Artist" and title "Title", track 7 becomes "07. Artist - Title"; with both
    // empty it is "07. " and the label.
    if (!artist.empty()) text += artist + L" - ";
    text += title.empty() ? track_label : title;
    return text;
}

bool IsAudioCdMrl(const std::wstring& mrl) {
    if (mrl.size() <= 4) return false;
    static const wchar_t kScheme[] = L"cdda:";
    // The size check above guarantees the five characters read here.
    for (size_t i = 0; i < 5; ++i)
        if (std::towlower(mrl[i]) != kScheme[i]) return false;
    return true;
}

bool IsAudioCdInDrive(AudioCdDrives& drives, const std::wstring& mrl) {
    if (!IsAudioCdMrl(mrl)) return false;
    size_t at = 5;
    while (at < mrl.size() && mrl[at] == L'/') ++at;
    if (at + 1 >= mrl.size() || mrl[at + 1] != L':') return false;
    const wchar_t letter = static_cast<wchar_t>(std::towupper(mrl[at]));
    if (letter < L'A' || letter > L'Z') return false;
    const std::wstring root = std::wstring(1, letter) + L":\\";
    return drives.IsCdDrive(root) && drives.IsFile(root + L"Track01.cda");
}

}  // namespace player_core

namespace {

class SystemAudioCdDrives final : public player_core::AudioCdDrives {
public:
    uint32_t LogicalDrives() override { return GetLogicalDrives(); }
    bool IsCdDrive(const std::wstring& root) override { return GetDriveTypeW(root.c_str()) == DRIVE_CDROM; }
    bool IsFile(const std::wstring& path) override {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
};

}  // namespace

player_core::AudioCdDrives& WindowsAudioCdDrives() {
    // Created on first use and kept until the program exits, so a scan thread can hold a pointer
    // to it.
    static SystemAudioCdDrives drives;
    return drives;
}
