/*
 * Passes a file from a second start of the player to the running one. The sender stores the
 * location in the settings file and only then sends or broadcasts the registered message, which
 * carries no data itself; the receiver reads the record on that message and blanks it. A named
 * mutex tells a start whether another one is present, and its first handle is kept in an atomic so
 * that it can be closed without being passed in. The functions inside the namespace take the
 * services and the settings path as parameters, and the global ones supply the real ones.
 */
#include "player/platform/single_instance.h"

#include "player/platform/files.h"
#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/settings_services.h"
#include "player/platform/windows_settings_services.h"

#include <shlobj.h>

#include <atomic>

namespace player::platform {

namespace {

constexpr char kStartNew[] = "StartNew";
constexpr DWORD kSendTimeoutMs = 2000;
// More windows of one class than any desktop has; ends a walk that the
// window list changing under it could otherwise keep going.
constexpr int kMaxWindowsOfClass = 4096;
// Characters of the longest path Windows reports.
constexpr DWORD kLongPath = 32768;

// The handle CloseInstanceMutex() closes when it is given null; null while none is kept.
std::atomic<HANDLE> g_instance_mutex{nullptr};

// A letter, then letters, digits, "+", "-" or ".", then ":" at index 2 or
// later; so "C:\x" is a path.
bool HasUriScheme(std::wstring_view text) {
    const auto ascii_letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    if (text.empty() || !ascii_letter(text[0])) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L':') return i >= 2;
        if (!ascii_letter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.') return false;
    }
    return false;
}

std::wstring_view FileNamePart(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// The executable file name of the process that owns `window`; empty when
// it cannot be learnt.
std::wstring WindowExecutableFileName(HWND window) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (process_id == 0) return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return {};
    std::wstring image(kLongPath, L'\0');
    // In: the buffer's capacity in characters. Out: the length of the path without its terminating
    // zero.
    DWORD size = kLongPath;
    const bool known = QueryFullProcessImageNameW(process, 0, image.data(), &size) != 0 && size < kLongPath;
    CloseHandle(process);
    return known ? std::wstring(FileNamePart(std::wstring_view(image.data(), size))) : std::wstring();
}

}  // namespace

bool WriteHandoffRecord(SettingsServices& services, const std::wstring& settings_file, const std::wstring& location) {
    settings::IniDocument document;
    // A missing file starts from an empty document. Doing the same for an unreadable one would
    // drop its other sections on the write.
    if (services.Exists(settings_file) && !settings::ReadIniFile(services, settings_file.c_str(), &document)) {
        return false;
    }
    document.SetString(kStartNew, "NewFile", location);
    document.SetString(kStartNew, "NewFilePL", L"");
    return settings::WriteIniFile(services, settings_file.c_str(), document);
}

bool TakeHandoffRecord(SettingsServices& services, const std::wstring& settings_file, std::wstring* location) {
    if (location == nullptr) return false;
    location->clear();
    settings::IniDocument document;
    if (!settings::ReadIniFile(services, settings_file.c_str(), &document)) return false;
    *location = document.GetString(kStartNew, "NewFile", L"");
    document.SetString(kStartNew, "NewFile", L"");
    document.SetString(kStartNew, "NewFilePL", L"");
    settings::WriteIniFile(services, settings_file.c_str(), document);
    return !location->empty();
}

std::wstring HandoffLocation(const wchar_t* file) {
    if (file == nullptr || file[0] == L'\0') return {};
    if (HasUriScheme(file)) return file;
    std::wstring full = GetFullPath(file);
    return full.empty() ? std::wstring(file) : full;
}

std::wstring ExecutableFileName() {
    std::wstring path(kLongPath, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), kLongPath);
    // A path that does not fit is cut off and reported with the buffer size as its length, so that
    // value counts as failure.
    if (length == 0 || length >= kLongPath) return {};
    return std::wstring(FileNamePart(std::wstring_view(path.data(), length)));
}

HWND FindPlayerWindow(std::wstring_view executable_file_name) {
    if (executable_file_name.empty()) return nullptr;
    HWND window = nullptr;
    for (int i = 0; i < kMaxWindowsOfClass; ++i) {
        // Continues behind the window found last; the null of the first round starts at the top of
        // the Z order.
        window = FindWindowExW(nullptr, window, kMainWindowClass, nullptr);
        if (window == nullptr) return nullptr;
        if (PathEqualsIgnoreCase(WindowExecutableFileName(window), executable_file_name)) return window;
    }
    return nullptr;
}

bool HandOffFile(SettingsServices& services, const std::wstring& settings_file, const wchar_t* file,
                 std::wstring_view executable_file_name) {
    // The record has to be in the file before the message goes out, because the receiver reads it
    // as soon as the message arrives.
    if (!WriteHandoffRecord(services, settings_file, HandoffLocation(file))) return false;
    const UINT message = RegisterWindowMessageW(kInstanceName);
    if (message == 0) return false;

    if (HWND window = FindPlayerWindow(executable_file_name)) {
        // SW_RESTORE is kept for a minimized window, as it would also shrink a maximized one to
        // its normal size; SW_SHOW leaves the size alone.
        ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
        BringWindowToTop(window);
        SetForegroundWindow(window);
        DWORD_PTR answer = 0;
        // Sent, not posted, so success means that the window's procedure has handled the message.
        // Its answer is not looked at.
        return SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer) != 0;
    }
    DWORD recipients = BSM_APPLICATIONS;
    // A posted broadcast does not wait for the receivers, so success here does not tell whether a
    // player took the file.
    return BroadcastSystemMessageW(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &recipients, message, 0, 0) > 0;
}

}  // namespace player::platform

UINT RegisterInstanceMessage() { return RegisterWindowMessageW(player::platform::kInstanceName); }

HANDLE CreateInstanceMutex() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, player::platform::kInstanceName);
    // Read at once and set again before returning, so that nothing done in between can hide
    // ERROR_ALREADY_EXISTS from the caller.
    const DWORD error = GetLastError();
    if (mutex != nullptr) {
        HANDLE none = nullptr;
        // Stores the handle only while none is kept; a second handle leaves the first in place.
        player::platform::g_instance_mutex.compare_exchange_strong(none, mutex);
    }
    SetLastError(error);
    return mutex;
}

void CloseInstanceMutex(HANDLE handle) {
    HANDLE kept = player::platform::g_instance_mutex.load();
    if (handle == nullptr) handle = kept;
    if (handle == nullptr) return;
    // Forgotten before it is closed, so that a later call with null does not close the same handle
    // again.
    if (handle == kept) player::platform::g_instance_mutex.compare_exchange_strong(kept, nullptr);
    CloseHandle(handle);
}

bool HandoffSettingsFilePath(wchar_t* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    wchar_t common[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE)) return false;
    const std::wstring folder = std::wstring(common) + L"\\DEVUrorov";
    if (folder.size() >= capacity || folder.size() >= MAX_PATH) return false;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Another process may create the folder between the check above and this call, so
        // ERROR_ALREADY_EXISTS counts as success.
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    const std::wstring path = folder + L"\\SettingsX.ini";
    // The terminating zero needs one more place: a path of 40 characters needs a capacity of 41.
    // copy() does not write that zero, so it is set by hand.
    if (path.size() >= capacity) return false;
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    return true;
}

bool HandOffToRunningInstance(const player::settings::PlayerSettings* settings, const wchar_t* file) {
    if (settings == nullptr) return false;
    wchar_t path[MAX_PATH];
    if (!HandoffSettingsFilePath(path, std::size(path))) return false;
    // The running player is looked for under this process's own file name, so a renamed copy
    // passes over the windows of the unrenamed one and falls back to the broadcast.
    return player::platform::HandOffFile(player::platform::SettingsServicesInstance(), path, file,
                                         player::platform::ExecutableFileName());
}

bool TakeHandedOffFile(const player::settings::PlayerSettings* settings, std::wstring* path) {
    if (path == nullptr) return false;
    // Cleared before the other checks, so that a failure does not leave the caller's old value in
    // place.
    path->clear();
    if (settings == nullptr) return false;
    wchar_t file[MAX_PATH];
    if (!HandoffSettingsFilePath(file, std::size(file))) return false;
    return player::platform::TakeHandoffRecord(player::platform::SettingsServicesInstance(), file, path);
}
