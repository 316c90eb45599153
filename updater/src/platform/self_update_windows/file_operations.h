#pragma once

// File operations of every writer of the install folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace platform::self_update_windows {

// Writes "<name>.writing" beside the target (the extension replaced),
// flushes it and moves it over the target. A failure leaves the target.
core::Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
// MoveFileExW with replace and write-through.
core::Status move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes the file, read-only files included; a missing file is no error.
core::Status remove_file_if_exists(const std::filesystem::path& path);
// ReplaceFileW, retried every 100 ms for 10 s while the target is held
// (sharing or lock violation).
core::Status replace_file_with_retry(const std::filesystem::path& target, const std::filesystem::path& replacement,
                                     const std::optional<std::filesystem::path>& backup);

// Attribute checks that follow links; false when the path cannot be read.
bool path_exists(const std::filesystem::path& path);
bool is_existing_file(const std::filesystem::path& path);
bool is_existing_folder(const std::filesystem::path& path);

// The whole content of a small file (at most `limit` bytes).
core::Result<std::string> read_small_file(const std::filesystem::path& path, uint64_t limit = 1 << 20);
// The path of the temporary file of an atomic write.
std::filesystem::path writing_path(const std::filesystem::path& path);

// Seam: the clock and sleep of the replacement's deadline; empty functions
// restore the steady clock and Sleep.
struct RetryClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};
void set_retry_clock_for_testing(RetryClock clock);

}  // namespace platform::self_update_windows
