/*
 * Runs programs from a test and restores the registry values it touches. The usual path is Start,
 * WaitForMessageBox with the child's pid, PressDialogButton on the window found, then Wait for the
 * exit code; the ChildProcess destructor ends what still runs. RegistryValueKeeper saves through
 * ReadRegistryValue and restores through the write and delete helpers, so it must be created
 * before the test changes the value.
 */
#include "test_support/updater/process.h"

#include <map>

namespace test_support {

std::wstring quote_argument(std::wstring_view argument) {
    // An empty argument must be quoted too, or it would vanish from the command line and shift
    // those after it.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) return std::wstring(argument);
    std::wstring out = L"\"";
    size_t slashes = 0;
    // Backslashes are special only in front of a quote, so a run is counted and written once the
    // next character is known. Before a quote, one backslash becomes three: two for itself and one
    // for the quote. Before other characters the run stays unchanged.
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') out.append(slashes * 2 + 1, L'\\');
        else out.append(slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    out += L'"';
    return out;
}

ChildProcess::~ChildProcess() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        // TerminateProcess returns before the process is gone. This wait gives it up to five
        // seconds to end and release its files.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

bool ChildProcess::Start(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                         const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    // The program comes first because the started process takes the first word as its own name.
    std::wstring command = quote_argument(program.native());
    for (const std::wstring& argument : arguments) command += L" " + quote_argument(argument);

    // Case-insensitive names, as Windows compares them.
    std::map<std::wstring, std::wstring> variables;
    auto upper = [](std::wstring text) {
        for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
        return text;
    };
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose
            // names begin with an equals sign.
            size_t equals = entry.find(L'=', 1);
            if (equals == std::wstring::npos) continue;
            variables[upper(entry.substr(0, equals))] = entry;
        }
        FreeEnvironmentStringsW(block);
    }
    // Only the map key is in upper case; the entry keeps its spelling. A given "PATH" thus
    // replaces an inherited "Path" instead of standing beside it.
    for (const auto& [name, value] : environment) variables[upper(name)] = name + L"=" + value;
    std::wstring block;
    for (const auto& [key, entry] : variables) {
        block += entry;
        block += L'\0';
    }
    // Each entry ends with a null and the block with one more, as in A=1, null, B=2, null, null.
    // The map has already put the names in sorted order.
    block += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The flag
    // tells it that the environment block holds wide characters.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), nullptr, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    // The open handle also keeps Windows from giving the process id to another process, so pid()
    // stays valid for finding windows.
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    return true;
}

std::optional<DWORD> ChildProcess::Wait(DWORD timeout_ms) {
    // Also nothing when no process was started. The code is read only after the wait succeeds,
    // since a running process would report STILL_ACTIVE.
    if (!process_ || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

namespace {

struct BoxSearch {
    DWORD pid;
    std::wstring caption;
    HWND found = nullptr;
};

// Returning TRUE goes on to the next window; FALSE ends the enumeration at the first match.
BOOL CALLBACK find_box(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid) return TRUE;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    if (std::wstring_view(name) == L"#32770" && search->caption == caption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Looks again every 100 ms until the time is up. A timeout of 0 returns nothing without looking.
std::optional<MessageBoxSeen> WaitForMessageBox(DWORD pid, std::wstring_view caption, DWORD timeout_ms) {
    ULONGLONG end = GetTickCount64() + timeout_ms;
    while (GetTickCount64() < end) {
        BoxSearch search{pid, std::wstring(caption)};
        EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            MessageBoxSeen seen;
            seen.window = search.found;
            // The message is read from the control with this id. When it is missing, the box is
            // still returned, with empty text.
            HWND text = GetDlgItem(search.found, 0xFFFF);
            if (text) {
                wchar_t buffer[4096] = {};
                // WM_GETTEXT is sent directly because GetWindowTextW cannot read a control in
                // another process.
                SendMessageW(text, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
                seen.text = buffer;
            }
            return seen;
        }
        Sleep(100);
    }
    return std::nullopt;
}

void PressDialogButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    // SendMessageW returns after the button has handled the click. A dialog without this button is
    // left alone.
    if (button) SendMessageW(button, BM_CLICK, 0, 0);
}

std::optional<std::pair<DWORD, std::vector<unsigned char>>> ReadRegistryValue(HKEY root, const std::wstring& key,
                                                                               const wchar_t* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<std::pair<DWORD, std::vector<unsigned char>>> out;
    // The first query only learns the size and the second fills the buffer. The second also
    // updates size, to which the data is then cut.
    if (RegQueryValueExW(opened, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<unsigned char> data(size);
        if (RegQueryValueExW(opened, value, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            data.resize(size);
            out = std::make_pair(type, std::move(data));
        }
    }
    RegCloseKey(opened);
    return out;
}

bool WriteRegistryValue(HKEY root, const std::wstring& key, const wchar_t* value, DWORD type, const void* data,
                        DWORD size) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok = RegSetValueExW(opened, value, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return ok;
}

bool WriteRegistryString(HKEY root, const std::wstring& key, const wchar_t* value, std::wstring_view text, DWORD type) {
    std::wstring data(text);
    // The size is in bytes and includes the terminating null: "abc" takes (3 + 1) * 2 = 8.
    return WriteRegistryValue(root, key, value, type, data.c_str(), static_cast<DWORD>((data.size() + 1) * 2));
}

bool DeleteRegistryValue(HKEY root, const std::wstring& key, const wchar_t* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return false;
    bool ok = RegDeleteValueW(opened, value) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return ok;
}

RegistryValueKeeper::RegistryValueKeeper(HKEY root, std::wstring key, std::optional<std::wstring> value)
    : root_(root), key_(std::move(key)), value_(std::move(value)) {
    HKEY opened = nullptr;
    // Kept apart from the value's existence, because it decides whether the destructor removes the
    // whole key or restores one value.
    key_existed_ = RegOpenKeyExW(root_, key_.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS;
    if (opened) RegCloseKey(opened);
    // A null name stands for the key's default value.
    if (auto saved = ReadRegistryValue(root_, key_, value_ ? value_->c_str() : nullptr)) {
        value_existed_ = true;
        type_ = saved->first;
        data_ = std::move(saved->second);
    }
}

RegistryValueKeeper::~RegistryValueKeeper() {
    const wchar_t* name = value_ ? value_->c_str() : nullptr;
    // A key that was not there before is removed with its subkeys and whatever values were added
    // to it.
    if (!key_existed_) {
        RegDeleteTreeW(root_, key_.c_str());
        return;
    }
    if (value_existed_) {
        WriteRegistryValue(root_, key_, name, type_, data_.data(), static_cast<DWORD>(data_.size()));
    } else {
        DeleteRegistryValue(root_, key_, name);
    }
}

}  // namespace test_support
