#pragma once

// Windows errors as the self-update's error texts, and small file helpers of
// the self-update's Windows side.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/src/core/self_update/error.h"

namespace platform::self_update_windows {

// "<system message> (os error N)".
core::self_update::Error windows_error_from(DWORD code);
core::self_update::Error last_windows_error();

std::string to_utf8(std::wstring_view text);
std::wstring to_wide(std::string_view text);

// Writes every byte; a short write is an error.
core::self_update::Status write_all(HANDLE file, std::string_view bytes);
// Reads a whole file.
core::self_update::Result<std::string> read_file_whole(const std::filesystem::path& path);
bool is_regular_file(const std::filesystem::path& path);
core::self_update::Result<std::filesystem::path> running_executable_path();

}  // namespace platform::self_update_windows
