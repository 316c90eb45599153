#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace player::platform {

// Everything the settings core needs of the platform: files, folders, locale
// data, fonts, text decoding and audio endpoints. A null output pointer makes
// an operation return false without doing anything.
class SettingsServices {
public:
    virtual ~SettingsServices() = default;

    virtual bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) = 0;
    virtual bool WriteFileWithBom(const std::wstring& path, const void* data, size_t count) = 0;
    virtual bool Exists(const std::wstring& path) = 0;
    virtual bool IsFile(const std::wstring& path) = 0;
    virtual bool IsDirectory(const std::wstring& path) = 0;
    virtual bool EnsureDirectory(const std::wstring& path) = 0;
    virtual bool CommonAppDataFolder(std::wstring* out) = 0;
    virtual bool ExeFolder(std::wstring* out) = 0;
    // Always ends with a backslash.
    virtual std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) = 0;
    virtual std::wstring DefaultLanguageName() = 0;
    // ISO 639 code of the user's UI language ("en" when unknown).
    virtual std::wstring UiLanguageCode() = 0;
    virtual std::wstring UiLocaleName() = 0;
    virtual std::wstring LocaleDisplayName(const std::wstring& name) = 0;
    virtual std::vector<std::wstring> InstalledFontFamilies() = 0;
    virtual bool DecodeText(const uint8_t* bytes, size_t length, std::wstring* out) = 0;
    virtual bool AudioOutputDeviceExists(const std::string& device_id_utf8) = 0;
    virtual bool DefaultAudioOutputDeviceName(std::wstring* out) = 0;
};

}  // namespace player::platform
