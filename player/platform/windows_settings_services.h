#pragma once

#include "player/platform/settings_services.h"

#include <cstdint>

namespace player::platform {

// The largest file ReadWholeFile takes (64 MiB).
inline constexpr uint64_t kMaxSettingsFileBytes = 64ull << 20;

// The settings services on Windows. Stateless: every operation may run on
// any thread and opens and closes its handles within the call. The audio
// operations need COM initialised on the calling thread.
class WindowsSettingsServices final : public SettingsServices {
public:
    // Reads with read, write and delete sharing, so that a concurrent save
    // can replace the file; retries briefly while a writer locks it.
    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) override;
    // Writes EF BB BF and the data to a temporary file beside the target and
    // replaces the target with it. Only when another program holds the
    // target open is it rewritten in place instead.
    bool WriteFileWithBom(const std::wstring& path, const void* data, size_t count) override;
    bool Exists(const std::wstring& path) override;
    bool IsFile(const std::wstring& path) override;
    bool IsDirectory(const std::wstring& path) override;
    // Creates one level; an existing directory counts as success.
    bool EnsureDirectory(const std::wstring& path) override;
    bool CommonAppDataFolder(std::wstring* out) override;
    // The executable's folder, without a trailing backslash.
    bool ExeFolder(std::wstring* out) override;
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override;
    std::wstring DefaultLanguageName() override;
    std::wstring UiLanguageCode() override;
    std::wstring UiLocaleName() override;
    // The language's name in the UI language; empty when unresolvable.
    std::wstring LocaleDisplayName(const std::wstring& name) override;
    // Sorted ignoring case, without vertical ("@") faces and duplicates;
    // never empty.
    std::vector<std::wstring> InstalledFontFamilies() override;
    // Text up to the first zero byte, as UTF-8 when it is valid UTF-8,
    // otherwise in the ANSI code page. False for empty text.
    bool DecodeText(const uint8_t* bytes, size_t length, std::wstring* out) override;
    bool AudioOutputDeviceExists(const std::string& device_id_utf8) override;
    bool DefaultAudioOutputDeviceName(std::wstring* out) override;
};

// "Polski" for a Polish UI language id, otherwise "english".
std::wstring DefaultLanguageNameFor(uint16_t ui_language_id);

// The process's one Windows settings services object: made on first use
// (safely from any thread) and never destroyed.
SettingsServices& SettingsServicesInstance();

}  // namespace player::platform
