/*
 * Turns Win32 failures into the self-update's error values and builds the text and file helpers on
 * top of that. Each helper reports through windows_error_from, directly or by last_windows_error.
 * The thread's last error is overwritten by later calls, so it has to be taken before any cleanup.
 * Transfers run in loops because one Win32 call may move fewer bytes than asked.
 */
#include "updater/src/platform/self_update_windows/windows_errors.h"

#include <vector>

namespace platform::self_update_windows {

using core::self_update::Error;

Error windows_error_from(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer; LocalFree below releases it and accepts null after a failure. IGNORE_INSERTS is
    // needed because no arguments are given for placeholders such as %1.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    // System messages usually end in a full stop and a line break. Cutting them lets the code
    // follow directly, as in "Access is denied (os error 5)".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    std::string message = to_utf8(text);
    if (message.empty()) message = "Windows error";
    return Error(message + " (os error " + std::to_string(code) + ")");
}

// Call it right after the failing function, before anything else can change the thread's last
// error.
Error last_windows_error() { return windows_error_from(GetLastError()); }

std::string to_utf8(std::wstring_view text) {
    // A length of zero is an error to the conversion call, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures, the second converts. The explicit length means no terminator
    // is counted: one "é" measures 2 bytes. A failed measurement gives an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

core::self_update::Status write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in 32 bits, so larger data goes in parts of at most 1 GiB; 2.5 GiB
        // takes at least three calls.
        const DWORD part = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), part, &written, nullptr)) return last_windows_error();
        // Success without progress would otherwise loop forever.
        if (written == 0) return Error("Short write");
        bytes.remove_prefix(written);
    }
    return std::nullopt;
}

core::self_update::Result<std::string> read_file_whole(const std::filesystem::path& path) {
    // Full sharing lets the read succeed while another process has the file open for writing or is
    // about to rename or delete it.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_windows_error();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        // Saved first, because CloseHandle may replace it.
        const DWORD error = GetLastError();
        CloseHandle(h);
        return windows_error_from(error);
    }
    std::string out;
    out.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < out.size()) {
        DWORD got = 0;
        const DWORD want = out.size() - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(out.size() - done);
        if (!ReadFile(h, out.data() + done, want, &got, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(h);
            return windows_error_from(error);
        }
        // The file became shorter after it was measured; the result is cut to what was read. Bytes
        // appended after the measurement are not read.
        if (got == 0) break;
        done += got;
    }
    CloseHandle(h);
    out.resize(done);
    return out;
}

// False for a missing or unreadable path, a folder, and also a symbolic link or junction, which is
// not followed.
bool is_regular_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

core::self_update::Result<std::filesystem::path> running_executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return last_windows_error();
        // A truncated path returns the full buffer size, so only a smaller length proves that it
        // fitted. The buffer doubles from 260 characters and gives up after 33280, the first size
        // above 32768.
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        if (buffer.size() > 32768) return Error("The executable's path is too long");
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform::self_update_windows
