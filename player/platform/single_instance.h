#pragma once

// One player at a time: the first start holds the named mutex "DEVUrorov";
// a later start writes its file into section StartNew of SettingsX.ini and
// sends the running player's main window the message registered under
// "DEVUrorov", and the running player takes the file from there.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace player::settings {
struct PlayerSettings;
}

namespace player::platform {

class SettingsServices;

// The name of the mutex and of the registered message.
inline constexpr wchar_t kInstanceName[] = L"DEVUrorov";
// The class of the player's main window.
inline constexpr wchar_t kMainWindowClass[] = L"WindowClass";

// Sets [StartNew] NewFile to `location` and NewFilePL to empty in the
// settings file, keeping everything else. False, without writing, when the
// file exists but cannot be read; false when the write fails.
bool WriteHandoffRecord(SettingsServices& services, const std::wstring& settings_file, const std::wstring& location);

// The handed-over NewFile (empty when missing); then both StartNew keys are
// written back empty, without reporting that write. True when a file came;
// false when the settings file cannot be read.
bool TakeHandoffRecord(SettingsServices& services, const std::wstring& settings_file, std::wstring* location);

// What is handed over for a file argument: empty for null or empty, a URL
// as it is, anything else as a full path (as given when that fails), so
// that the running player does not resolve it in its own folder.
std::wstring HandoffLocation(const wchar_t* file);

// The file name of this process's executable ("DEVUrorov.exe").
std::wstring ExecutableFileName();

// The first top-level window of the main window class whose process runs
// an executable of that file name (ignoring case); null when none does, as
// another program may use the same generic class name.
HWND FindPlayerWindow(std::wstring_view executable_file_name);

// Writes the record into `settings_file`, then reaches the running player:
// its window (FindPlayerWindow) is restored or shown, raised and sent the
// message, waiting at most 2000 ms; without one the message is broadcast to
// the applications. True when the send or the broadcast succeeded.
bool HandOffFile(SettingsServices& services, const std::wstring& settings_file, const wchar_t* file,
                 std::wstring_view executable_file_name);

}  // namespace player::platform

// The id of the message registered under "DEVUrorov"; 0 on failure.
UINT RegisterInstanceMessage();

// The mutex "DEVUrorov", created not owned, or null. The caller reads
// GetLastError right after the call: ERROR_ALREADY_EXISTS means another
// player runs. The first handle is also kept for CloseInstanceMutex().
HANDLE CreateInstanceMutex();

// Closes `handle`, or the kept handle when null; the kept handle is
// forgotten when it is the one closed.
void CloseInstanceMutex(HANDLE handle = nullptr);

// The common application data folder + "\DEVUrorov\SettingsX.ini", the
// folder created when missing, independent of the settings model. False
// for a null buffer, a capacity it does not fit, or a folder that cannot be
// made.
bool HandoffSettingsFilePath(wchar_t* buffer, size_t capacity);

// In a second start: hands `file` (null or empty: none, which only brings
// the running player to the front) to the running player. False for null
// settings and when the running player was not reached.
bool HandOffToRunningInstance(const player::settings::PlayerSettings* settings, const wchar_t* file);

// In the running player, on the registered message: the handed-over file,
// with StartNew cleared. False, `path` empty, when none came; false for null
// arguments.
bool TakeHandedOffFile(const player::settings::PlayerSettings* settings, std::wstring* path);
