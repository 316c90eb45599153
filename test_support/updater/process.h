#pragma once

// Running the updater's programs as real processes in tests: start with
// arguments and extra environment, wait, find and answer their message
// boxes; and keeping registry values the tests change.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

// One argument quoted for CommandLineToArgvW.
std::wstring quote_argument(std::wstring_view argument);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // ends a process that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The environment is this process's with `environment` set on top.
    bool Start(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
               const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});
    // The exit code, or nothing when the process still runs after the wait.
    std::optional<DWORD> Wait(DWORD timeout_ms);
    DWORD pid() const { return pid_; }

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

struct MessageBoxSeen {
    HWND window = nullptr;
    std::wstring text;
};

// The first dialog (class "#32770") of that process with that caption.
std::optional<MessageBoxSeen> WaitForMessageBox(DWORD pid, std::wstring_view caption, DWORD timeout_ms);
// Presses a button of a dialog (IDOK, IDYES, ...).
void PressDialogButton(HWND dialog, int id);

// Saves one registry value (or its absence, and whether its key existed)
// and puts it back when it goes.
class RegistryValueKeeper {
public:
    RegistryValueKeeper(HKEY root, std::wstring key, std::optional<std::wstring> value);
    ~RegistryValueKeeper();
    RegistryValueKeeper(const RegistryValueKeeper&) = delete;
    RegistryValueKeeper& operator=(const RegistryValueKeeper&) = delete;

private:
    HKEY root_;
    std::wstring key_;
    std::optional<std::wstring> value_;
    bool key_existed_ = false;
    bool value_existed_ = false;
    DWORD type_ = 0;
    std::vector<unsigned char> data_;
};

// Reads a value: its type and bytes; nothing when missing.
std::optional<std::pair<DWORD, std::vector<unsigned char>>> ReadRegistryValue(HKEY root, const std::wstring& key,
                                                                               const wchar_t* value);
// Sets a value, creating the key.
bool WriteRegistryValue(HKEY root, const std::wstring& key, const wchar_t* value, DWORD type, const void* data,
                        DWORD size);
bool WriteRegistryString(HKEY root, const std::wstring& key, const wchar_t* value, std::wstring_view text,
                         DWORD type = REG_SZ);
bool DeleteRegistryValue(HKEY root, const std::wstring& key, const wchar_t* value);

}  // namespace test_support
