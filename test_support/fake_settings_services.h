#pragma once

#include "player/platform/settings_services.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace test_support {

// In-memory settings services for platform-free tests. Files are a map of
// path to bytes (compared exactly, not ignoring case); written files hold the
// byte-order mark as a real write would. Directories are kept without a
// trailing separator. Every answer of the platform is a public field.
class FakeSettingsServices : public player::platform::SettingsServices {
public:
    FakeSettingsServices();

    std::map<std::wstring, std::string> files;
    std::set<std::wstring> directories;  // holds common_app_data and exe_folder at first
    bool fail_reads = false;
    bool fail_writes = false;
    int reads = 0;
    int writes = 0;

    std::wstring common_app_data = L"C:\\ProgramData";
    std::wstring exe_folder = L"C:\\Program Files\\DEVUrorov";
    std::wstring default_language = L"english";
    std::wstring ui_language_code = L"en";
    int ui_language_code_calls = 0;
    std::wstring ui_locale = L"en-US";
    std::map<std::wstring, std::wstring> locale_display_names;
    std::vector<std::wstring> fonts = {L"Arial", L"Segoe UI", L"Tahoma"};
    std::set<std::string> audio_device_ids;
    std::wstring default_audio_device;  // empty: no default device

    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) override;
    bool WriteFileWithBom(const std::wstring& path, const void* data, size_t count) override;
    bool Exists(const std::wstring& path) override;
    bool IsFile(const std::wstring& path) override;
    bool IsDirectory(const std::wstring& path) override;
    // One level, as on Windows: the parent must exist.
    bool EnsureDirectory(const std::wstring& path) override;
    bool CommonAppDataFolder(std::wstring* out) override;
    bool ExeFolder(std::wstring* out) override;
    // Joins as the Windows services do.
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override;
    std::wstring DefaultLanguageName() override;
    std::wstring UiLanguageCode() override;
    std::wstring UiLocaleName() override;
    std::wstring LocaleDisplayName(const std::wstring& name) override;
    std::vector<std::wstring> InstalledFontFamilies() override;
    // Strict UTF-8, else Latin-1, so that tests do not depend on the ANSI
    // code page of the machine.
    bool DecodeText(const uint8_t* bytes, size_t length, std::wstring* out) override;
    bool AudioOutputDeviceExists(const std::string& device_id_utf8) override;
    bool DefaultAudioOutputDeviceName(std::wstring* out) override;

    // The file's content after its byte-order mark; empty when missing.
    std::string WrittenText(const std::wstring& path) const;
};

}  // namespace test_support
