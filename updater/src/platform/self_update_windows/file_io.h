#pragma once

// Whole-file reads and checked writes of the self-update's Windows side.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace platform::self_update_windows {

// Writes every byte; a short write is an error.
core::Status write_all(HANDLE file, std::string_view bytes);
// The whole file (executables and records; at most 1 GiB).
core::Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace platform::self_update_windows
