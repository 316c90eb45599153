#pragma once

#include "player/platform/settings_services.h"

#include <map>
#include <string>
#include <vector>

namespace fuzz_support {

// Settings services over an in-memory file map, for the native fuzz
// targets. Text decodes as strict UTF-8, else Latin-1, into UTF-16 units
// (one per wchar_t) as on Windows. Paths join with "\".
class MemorySettingsServices : public player::platform::SettingsServices {
public:
    std::map<std::wstring, std::vector<uint8_t>> files;
    std::wstring exe_folder = L"C:\\Player";
    std::wstring common_app_data = L"C:\\ProgramData";

    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) override;
    bool WriteFileWithBom(const std::wstring& path, const void* data, size_t count) override;
    bool Exists(const std::wstring& path) override;
    bool IsFile(const std::wstring& path) override;
    bool IsDirectory(const std::wstring& path) override;
    bool EnsureDirectory(const std::wstring& path) override;
    bool CommonAppDataFolder(std::wstring* out) override;
    bool ExeFolder(std::wstring* out) override;
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override;
    std::wstring DefaultLanguageName() override { return L"english"; }
    std::wstring UiLanguageCode() override { return L"en"; }
    std::wstring UiLocaleName() override { return L"en-US"; }
    std::wstring LocaleDisplayName(const std::wstring& name) override { return name; }
    std::vector<std::wstring> InstalledFontFamilies() override { return {L"Arial", L"Segoe UI"}; }
    bool DecodeText(const uint8_t* bytes, size_t length, std::wstring* out) override;
    bool AudioOutputDeviceExists(const std::string& device_id_utf8) override { return device_id_utf8 == "speakers"; }
    bool DefaultAudioOutputDeviceName(std::wstring* out) override;
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF)
// to UTF-16 units, one per wchar_t; false at the first invalid sequence.
bool DecodeUtf8(const uint8_t* bytes, size_t length, std::wstring& out);

// The bytes as one file's content.
std::vector<uint8_t> Bytes(const uint8_t* data, size_t size);

}  // namespace fuzz_support
