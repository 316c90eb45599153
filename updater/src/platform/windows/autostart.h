#pragma once

// The per-user autostart value "RUZUpdate" of
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::windows {

inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kAutostartValueName[] = L"RUZUpdate";

// Writes the value as REG_SZ with its terminating zero; the Windows error
// code (ERROR_SUCCESS on success).
LONG set_autostart(HKEY run_key, std::wstring_view command);
// Deletes the value; a missing value gives ERROR_FILE_NOT_FOUND.
LONG delete_autostart(HKEY run_key);
// The value's text when it is a string; nothing when missing or unreadable.
std::optional<std::wstring> read_autostart(HKEY run_key);

// A string value of a key: REG_SZ, REG_EXPAND_SZ (not expanded) or
// REG_MULTI_SZ, as stored without its terminating zeros. Nothing when the
// value is missing or of another type.
std::optional<std::wstring> read_string_value(HKEY key, const wchar_t* name);

// Closes the key when it goes.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : key_(key) {}
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }
    HKEY* receive() { return &key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace platform::windows
