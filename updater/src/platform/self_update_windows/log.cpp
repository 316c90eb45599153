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
    // Appending handles write each line at the end as one piece, so the
    // processes of a transaction never interleave inside a line.
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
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
