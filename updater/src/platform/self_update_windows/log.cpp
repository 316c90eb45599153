#include "updater/src/platform/self_update_windows/log.h"

#include <windows.h>

#include <climits>

#include "updater/src/platform/self_update_windows/install_dir.h"

namespace platform::self_update_windows {

std::string format_log_line(const core::LocalInstant& at, std::string_view text) {
    std::string line = core::format_rfc3339(at);
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

void append_line_to_log_file(const std::filesystem::path& file, std::string_view text) {
    std::string line = format_log_line(core::local_now(), text);
    if (line.size() > UINT_MAX) return;
    // Appending handles write each line at the end as one piece; the lock
    // on a byte far past any real end orders the writers of every process
    // (Wine appends by seeking to the end, so two writers can overlap).
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    const bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    if (locked) UnlockFileEx(handle, 0, 1, 0, &at);
    CloseHandle(handle);
}

void append_log(const std::filesystem::path& install_folder, std::string_view text) {
    append_line_to_log_file(install_folder / L"self-update.log", text);
}

void log_event(const core::Error& error) {
    Result<std::filesystem::path> folder = prepare_install_dir();
    if (!folder) return;
    append_log(*folder, error.text());
}

}  // namespace platform::self_update_windows
