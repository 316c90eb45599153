#pragma once

// The platform as the internet-radio list loader sees it. Stateless: use
// WindowsRadioServicesInstance. Any thread; touches no render_context.

#include "player/media/radio_list.h"

class WindowsRadioServices final : public player_core::RadioServices {
public:
    player_core::PlaylistServices& PlaylistServices() override;
    std::string WideToUtf8(const std::wstring& text) override;
    std::wstring Utf8ToWide(const std::string& text) override;
    bool IsUrl(const std::wstring& text) override;
    // Empty also for a name that could leave the folder or name something
    // else: ':', characters invalid in file names, a trailing '.' or ' ',
    // a reserved device name (CON, nul.pls, COM1 ...) or over 255
    // characters.
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override;
    std::wstring FileName(const std::wstring& path) override;
    bool EnsureFolder(const std::wstring& path) override;
    // Compared in UTC with the system time.
    bool IsCacheFresh(const std::wstring& path) override;
    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) override;
    // 1 to 16,777,216 bytes through WriteFileAtomically (wide path, flushed,
    // replaced; no temporary file stays).
    bool WriteFileAtomic(const std::wstring& path, const std::vector<uint8_t>& bytes) override;
    bool DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes) override;
    std::string Md5Hex(const std::string& bytes) override;
};

WindowsRadioServices& WindowsRadioServicesInstance();

// The name is one plain file name that stays inside its folder.
bool IsSafeCacheFileName(const std::wstring& name);
